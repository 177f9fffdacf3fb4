#include "dstandby.h"

#include "ddx.h"
#include "dmsgbox.h"
#include "help.h"

namespace {

constexpr char kHelpFile[] = "zarnaksql.hlp";

}  // namespace

void DStandby::onInitDialog() {
  fixSize();
  DFciDialog::onInitDialog();
  if (wxWindow* editP = control(IDC_STANDBY_FILE)) editP->SetFocus();
}

void DStandby::doDataExchange(zkui::DataExchange& dx) {
  dx.text(IDC_STANDBY_FILE, m_undoFile);
  dx.maxChars(IDC_STANDBY_FILE, m_undoFile, DSTANDBY_MAX_CHARS);
  refuseLongerThan(dx, IDC_STANDBY_FILE, m_undoFile, DSTANDBY_MAX_BYTES,
                   zmsg::GUI_UNDO_FILE_TOO_LONG);
}

bool DStandby::onCommand(int id) {
  if (id != IDC_STANDBY_HELP) return DFciDialog::onCommand(id);
  zkui::help({kHelpFile, zkui::HelpCommand::Key, 0, messageText(zmsg::GUI_HELPKEY_STANDBY)});
  return true;
}

// A name of blanks alone is no file: it takes the standby away as an empty one does.
void DStandby::onOK() {
  if (!updateData(true)) return;
  m_undoFile.erase(0, m_undoFile.find_first_not_of(' '));
  endDialog(zkui::kIdOk);
}
