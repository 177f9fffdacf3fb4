/*
 * Runs the SQL Server login dialog: it labels the controls from the message catalogue, opens with
 * the choice that sqlLoginStart derives from the options record, exchanges user, password and
 * authentication with the controls, and on OK hands the choice to storeSqlLogin. Clicking a radio
 * button switches the user and password edits on or off.
 */
#include "dsqllogin.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "agttrc.h"
#include "controls.h"
#include "ddx.h"
#include "dmsgbox.h"
#include "help.h"
#include "optinfo.h"

namespace {

constexpr char kHelpFile[] = "zarnaksql.hlp";

// Caps how many characters the edit accepts while typing; the data exchange checks the length
// again on OK.
void limitEdit(wxWindow* windowP, int maxChars) {
  zkui::limitEditText(dynamic_cast<wxTextCtrl*>(windowP), static_cast<unsigned long>(maxChars));
}

}  // namespace

DSqlLogin::DSqlLogin(wxWindow* parentP, OptionsInfo* optionsP)
    : DFciDialog(DSQLLOGIN_TEMPLATE_ID, parentP), m_optionsP(optionsP) {}

void DSqlLogin::onInitDialog() {
  fixSize();
  if (auto* topP = dynamic_cast<wxTopLevelWindow*>(window()))
    topP->SetTitle(messageText(zmsg::GUI_SQL_LOGIN_TITLE));
  setItemText(IDC_SQLLOGIN_SERVER_LABEL, messageText(zmsg::GUI_SQL_SERVER_LABEL));
  const char* serverP = m_optionsP->szSqlServer;
  setItemText(IDC_SQLLOGIN_SERVER,
              serverP[0] != '\0' ? serverP : messageText(zmsg::GUI_SQL_LOGIN_DEFAULT_SERVER));
  setItemText(IDC_SQLLOGIN_INTEGRATED, messageText(zmsg::GUI_SQL_LOGIN_INTEGRATED));
  setItemText(IDC_SQLLOGIN_SQLUSERID, messageText(zmsg::GUI_SQL_LOGIN_SQLUSERID));
  setItemText(IDC_SQLLOGIN_USER_LABEL, messageText(zmsg::GUI_SQL_LOGIN_USER));
  setItemText(IDC_SQLLOGIN_PASSWORD_LABEL, messageText(zmsg::GUI_SQL_LOGIN_PASSWORD));
  limitEdit(control(IDC_SQLLOGIN_USER), DSQLLOGIN_USER_MAX);
  limitEdit(control(IDC_SQLLOGIN_PASSWORD), DSQLLOGIN_PASSWORD_MAX);
  DSqlLoginStart start = sqlLoginStart(*m_optionsP);
  m_choice = start.choice;
  // The start choice's flag is cleared, so an OK with an untouched field keeps the stored
  // password.
  m_choice.passwordChanged = false;
  enableEdits(start.editsEnabled);
  DFciDialog::onInitDialog();  // pushes the values into the controls
  // From now on a change of the field is the user's: only then is the password replaced.
  if (wxWindow* editP = control(IDC_SQLLOGIN_PASSWORD)) {
    editP->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
      m_choice.passwordChanged = true;
      event.Skip();
    });
  }
}

void DSqlLogin::doDataExchange(zkui::DataExchange& dx) {
  dx.text(IDC_SQLLOGIN_USER, m_choice.user);
  dx.maxChars(IDC_SQLLOGIN_USER, m_choice.user, DSQLLOGIN_USER_MAX);
  refuseLongerThan(dx, IDC_SQLLOGIN_USER, m_choice.user, DSQLLOGIN_USER_MAX,
                   zmsg::GUI_TEXT_TOO_LONG);
  dx.text(IDC_SQLLOGIN_PASSWORD, m_choice.password);
  dx.maxChars(IDC_SQLLOGIN_PASSWORD, m_choice.password, DSQLLOGIN_PASSWORD_MAX);
  refuseLongerThan(dx, IDC_SQLLOGIN_PASSWORD, m_choice.password, DSQLLOGIN_PASSWORD_MAX,
                   zmsg::GUI_TEXT_TOO_LONG);
  // dx.radio takes an int reference; the value is the index within the group that starts at the
  // integrated button, which matches 0 integrated and 1 SQL user id.
  int choice = m_choice.authentication;
  dx.radio(IDC_SQLLOGIN_INTEGRATED, choice);
  m_choice.authentication = choice;
}

bool DSqlLogin::onCommand(int id) {
  switch (id) {
    // Clicks set the authentication at once, so the edits' enabled state and m_choice agree before
    // OK reads the radio buttons again.
    case IDC_SQLLOGIN_INTEGRATED:
      enableEdits(false);
      m_choice.authentication = OPT_SQLAUTH_INTEGRATED;
      return true;
    case IDC_SQLLOGIN_SQLUSERID:
      enableEdits(true);
      m_choice.authentication = OPT_SQLAUTH_SQLUSERID;
      return true;
    case IDC_SQLLOGIN_HELP:
      zkui::help({kHelpFile, zkui::HelpCommand::Key, 0, messageText(zmsg::GUI_HELPKEY_SQL_LOGIN)});
      return true;
    default:
      return DFciDialog::onCommand(id);
  }
}

// A refused entry keeps the dialog open with its message, so that the user corrects it.
void DSqlLogin::onOK() {
  // Saving runs doDataExchange, whose length checks fail it before anything is stored.
  if (!updateData(true)) return;
  storeSqlLogin(m_optionsP, m_choice);
  // The dialog's copy of the password is overwritten with zeros once it is stored, before the
  // dialog ends.
  m_choice.password.assign(m_choice.password.size(), '\0');
  endDialog(zkui::kIdOk);
}

void DSqlLogin::enableEdits(bool enable) {
  enableItem(IDC_SQLLOGIN_USER, enable);
  enableItem(IDC_SQLLOGIN_PASSWORD, enable);
}

int showSqlLoginDialog(OptionsInfo* optionsP) {
  // The dialog has no parent; doModal returns the end code, which is kIdOk after a stored OK.
  DSqlLogin dialog(nullptr, optionsP);
  return dialog.doModal();
}
