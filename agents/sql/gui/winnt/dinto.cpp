/*
 * Runs the restore-into dialog: it focuses the name edit on opening, caps and checks the name's
 * length on exchange, and opens the keyed help topic for its help button.
 */
#include "dinto.h"

#include "ddx.h"
#include "dmsgbox.h"
#include "help.h"

namespace {

constexpr char kHelpFile[] = "zarnaksql.hlp";

}  // namespace

void DInto::onInitDialog() {
  fixSize();
  DFciDialog::onInitDialog();
  if (wxWindow* editP = control(IDC_INTO_NAME)) editP->SetFocus();
}

void DInto::doDataExchange(zkui::DataExchange& dx) {
  dx.text(IDC_INTO_NAME, m_intoName);
  dx.maxChars(IDC_INTO_NAME, m_intoName, DINTO_MAX_CHARS);
  refuseLongerThan(dx, IDC_INTO_NAME, m_intoName, DINTO_MAX_BYTES, zmsg::GUI_INTO_NAME_TOO_LONG);
}

bool DInto::onCommand(int id) {
  // Every other command goes to the base dialog.
  if (id != IDC_INTO_HELP) return DFciDialog::onCommand(id);
  zkui::help({kHelpFile, zkui::HelpCommand::Key, 0, messageText(zmsg::GUI_HELPKEY_INTO)});
  return true;
}
