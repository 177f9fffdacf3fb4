/*
 * Asks the user for the storage-server password and runs the password change. The three modal
 * dialogs share one pattern: data exchange limits each entry to DPASSWORD_MAX_CHARS, and OK
 * rereads the entries and checks them in order, ending the dialog only when all pass. Help opens
 * the help file on a message key. The storage-manager callbacks go through
 * askPasswordOnMainWindow, which has the user-interface thread run the dialog that the request
 * selects. DPasswordChange's OK calls eriChangeMoxtarPassword with passwordChangeCallback, so that
 * callback may run while the change is in progress.
 */
#include "dpasswd.h"

#include <wx/textctrl.h>

#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "dappctl.h"
#include "ddx.h"
#include "dfcidlg.h"
#include "erifunc.h"
#include "help.h"
#include "msgout.h"
#include "pelkapi.h"
#include "uiapp.h"

namespace {

// The codes of the password-change callback's requests that the storage-manager interface's
// return codes do not name (pelkapi.h: 52 the password expired, 137 a password is needed).
enum : int {
  CODE_TEXT = 109,
  CODE_NONE_ENTERED = 111,
};

constexpr char kHelpFile[] = "zarnaksql.hlp";
// The buffer that eriChangeMoxtarPassword fills with its message, which onOK prints on success and
// traces on failure.
constexpr size_t kMessageBufferSize = ERI_MSG_BUFFER_LEN + 1;

void showHelp(int msgNum) {
  zkui::help({kHelpFile, zkui::HelpCommand::Key, 0, messageText(msgNum)});
}

// Copies at most size - 1 bytes and always ends the text.
void copyBounded(char* bufferP, int bufferSize, const std::string& text) {
  // A null buffer or a size of zero or less is left untouched. Example: size 4 with the text
  // "abcdef" leaves "abc" and a terminating null.
  if (bufferP == nullptr || bufferSize <= 0) return;
  std::snprintf(bufferP, static_cast<size_t>(bufferSize), "%s", text.c_str());
}

void focusEntry(zkui::Dialog& dialog, int id) {
  wxWindow* c = dialog.control(id);
  if (c != nullptr) c->SetFocus();
}

void wipe(std::string& text) {
  // Overwrites the characters with zero bytes in place before the string is emptied.
  text.assign(text.size(), '\0');
  text.clear();
}

// Asks for one request and answers as the storage-manager client expects: 0 with a password in
// the buffer, 101 without.
int askAndAnswer(int request, char* bufferP, int bufferSize) {
  askPasswordOnMainWindow(request, bufferP, bufferSize);
  // Only the buffer's first byte decides the answer: an empty or unusable buffer counts as
  // cancelled.
  return bufferP != nullptr && bufferSize > 0 && bufferP[0] != '\0' ? 0 : PELK_PW_CANCELLED;
}

}  // namespace

DPasswordPrompt::DPasswordPrompt(wxWindow* parentP)
    : zkui::Dialog(DPASSWORD_PROMPT_TEMPLATE_ID, parentP) {}

void DPasswordPrompt::onInitDialog() {
  fixDialogSize(*this);
  zkui::Dialog::onInitDialog();
  focusEntry(*this, IDC_PWPROMPT_PASSWORD);
}

void DPasswordPrompt::doDataExchange(zkui::DataExchange& dx) {
  dx.text(IDC_PWPROMPT_PASSWORD, m_password);
  dx.maxChars(IDC_PWPROMPT_PASSWORD, m_password, DPASSWORD_MAX_CHARS);
  refuseLongerThan(dx, IDC_PWPROMPT_PASSWORD, m_password, DPASSWORD_MAX_CHARS,
                   zmsg::GUI_TEXT_TOO_LONG);
}

bool DPasswordPrompt::onCommand(int id) {
  if (id != IDC_PWPROMPT_HELP) return zkui::Dialog::onCommand(id);
  showHelp(zmsg::GUI_HELPKEY_PASSWORD);
  return true;
}

void DPasswordPrompt::onOK() {
  // updateData(true) reads the entry and applies the length check; when it fails the dialog stays
  // open and nothing more is shown here.
  if (!updateData(true)) return;
  if (m_password.empty()) {
    nlprintf(zmsg::GUI_STORAGE_LOGON_FAILED);
    return focusEntry(*this, IDC_PWPROMPT_PASSWORD);
  }
  endDialog(zkui::kIdOk);
}

DPasswordVerify::DPasswordVerify(wxWindow* parentP)
    : zkui::Dialog(DPASSWORD_VERIFY_TEMPLATE_ID, parentP) {}

void DPasswordVerify::onInitDialog() {
  fixDialogSize(*this);
  zkui::Dialog::onInitDialog();
  focusEntry(*this, IDC_PWVERIFY_PASSWORD);
}

void DPasswordVerify::doDataExchange(zkui::DataExchange& dx) {
  dx.text(IDC_PWVERIFY_PASSWORD, m_password);
  dx.maxChars(IDC_PWVERIFY_PASSWORD, m_password, DPASSWORD_MAX_CHARS);
  refuseLongerThan(dx, IDC_PWVERIFY_PASSWORD, m_password, DPASSWORD_MAX_CHARS,
                   zmsg::GUI_TEXT_TOO_LONG);
  dx.text(IDC_PWVERIFY_VERIFY, m_verify);
  dx.maxChars(IDC_PWVERIFY_VERIFY, m_verify, DPASSWORD_MAX_CHARS);
  refuseLongerThan(dx, IDC_PWVERIFY_VERIFY, m_verify, DPASSWORD_MAX_CHARS, zmsg::GUI_TEXT_TOO_LONG);
}

bool DPasswordVerify::onCommand(int id) {
  if (id != IDC_PWVERIFY_HELP) return zkui::Dialog::onCommand(id);
  showHelp(zmsg::GUI_HELPKEY_NEW_PASSWORD);
  return true;
}

void DPasswordVerify::onOK() {
  if (!updateData(true)) return;
  // The checks run in entry order, so an empty first entry is reported before an empty second one;
  // a mismatch puts the focus back on the first entry.
  if (m_password.empty()) {
    nlprintf(zmsg::GUI_STORAGE_LOGON_FAILED);
    return focusEntry(*this, IDC_PWVERIFY_PASSWORD);
  }
  if (m_verify.empty()) {
    nlprintf(zmsg::GUI_STORAGE_LOGON_FAILED);
    return focusEntry(*this, IDC_PWVERIFY_VERIFY);
  }
  if (m_password != m_verify) {
    nlprintf(zmsg::GUI_PASSWORD_VERIFY_DIFFERS);
    return focusEntry(*this, IDC_PWVERIFY_PASSWORD);
  }
  endDialog(zkui::kIdOk);
}

DPasswordChange::DPasswordChange(wxWindow* parentP)
    : zkui::Dialog(DPASSWORD_CHANGE_TEMPLATE_ID, parentP) {}

DPasswordChange::DPasswordChange(char* passwordBufP, const char* optionFileP, wxWindow* parentP)
    : zkui::Dialog(DPASSWORD_CHANGE_TEMPLATE_ID, parentP),
      m_passwordBufP(passwordBufP),
      m_optionFileP(optionFileP) {}

void DPasswordChange::onInitDialog() {
  fixDialogSize(*this);
  zkui::Dialog::onInitDialog();
  focusEntry(*this, IDC_PWCHANGE_OLD);
}

void DPasswordChange::doDataExchange(zkui::DataExchange& dx) {
  // ids and fields are parallel arrays: element i of one belongs to element i of the other.
  const int ids[] = {IDC_PWCHANGE_OLD, IDC_PWCHANGE_NEW, IDC_PWCHANGE_VERIFY};
  std::string* fields[] = {&m_oldPassword, &m_newPassword, &m_verifyPassword};
  for (int i = 0; i < 3; i++) {
    dx.text(ids[i], *fields[i]);
    dx.maxChars(ids[i], *fields[i], DPASSWORD_MAX_CHARS);
    refuseLongerThan(dx, ids[i], *fields[i], DPASSWORD_MAX_CHARS, zmsg::GUI_TEXT_TOO_LONG);
  }
}

bool DPasswordChange::onCommand(int id) {
  if (id != IDC_PWCHANGE_HELP) return zkui::Dialog::onCommand(id);
  showHelp(zmsg::GUI_HELPKEY_CHANGE_PASSWORD);
  return true;
}

bool DPasswordChange::refuse(int msgNum, int id) {
  nlprintf(msgNum);
  focusEntry(*this, id);
  return false;
}

void DPasswordChange::onOK() {
  if (!updateData(true)) return;
  // Old, new and verify are checked for emptiness in that order, then new against verify; each
  // refusal keeps the dialog open.
  if (m_oldPassword.empty()) return (void)refuse(zmsg::GUI_STORAGE_LOGON_FAILED, IDC_PWCHANGE_OLD);
  if (m_newPassword.empty()) return (void)refuse(zmsg::GUI_STORAGE_LOGON_FAILED, IDC_PWCHANGE_NEW);
  if (m_verifyPassword.empty())
    return (void)refuse(zmsg::GUI_STORAGE_LOGON_FAILED, IDC_PWCHANGE_VERIFY);
  if (m_newPassword != m_verifyPassword)
    return (void)refuse(zmsg::PASSWORD_MISMATCH, IDC_PWCHANGE_VERIFY);
  char oldPassword[DPASSWORD_BUFFER_SIZE] = "";
  char newPassword[DPASSWORD_BUFFER_SIZE] = "";
  copyBounded(oldPassword, sizeof oldPassword, m_oldPassword);
  copyBounded(newPassword, sizeof newPassword, m_newPassword);
  // Without a caller buffer, the local copy of the old password takes its place, so the change
  // request always gets a writable current-password buffer. The caller's buffer holds the old
  // password until the change succeeds.
  char* passwordP = m_passwordBufP != nullptr ? m_passwordBufP : oldPassword;
  copyBounded(passwordP, DPASSWORD_BUFFER_SIZE, m_oldPassword);
  pelkApiLogonInfo logon = {"", passwordP, newPassword, m_optionFileP, passwordChangeCallback};
  char message[kMessageBufferSize] = "";
  // passwordChangeCallback may be called during this request to ask for further passwords.
  int rc = eriChangeMoxtarPassword(&logon, message);
  std::memset(oldPassword, 0, sizeof oldPassword);
  // On failure the entries are kept, so the user can correct them and press OK again; the
  // request's message goes only to the trace.
  if (rc != RC_OK) {
    TRACE_LINE(TRC_GUI, "The password change failed, rc = %u: %s\n", rc, message);
    std::memset(newPassword, 0, sizeof newPassword);
    nlprintf(zmsg::GUI_STORAGE_LOGON_FAILED);
    return;
  }
  nlprintf(zmsg::TEXT_PLAIN, message);
  // Only on success does the password buffer get the new password, cut to DPASSWORD_BUFFER_SIZE -
  // 1 characters.
  copyBounded(passwordP, DPASSWORD_BUFFER_SIZE, newPassword);
  std::memset(newPassword, 0, sizeof newPassword);
  wipe(m_oldPassword);
  wipe(m_newPassword);
  wipe(m_verifyPassword);
  endDialog(zkui::kIdOk);
}

void runPasswordDialog(int request, wxWindow* parentP, char* bufferP, int bufferSize) {
  copyBounded(bufferP, bufferSize, "");
  // Only DPASSWORD_ASK_NEW gets the two-entry dialog; every other request, DPASSWORD_ASK_CURRENT
  // included, gets the single prompt.
  if (request == DPASSWORD_ASK_NEW) {
    DPasswordVerify verify(parentP);
    if (verify.doModal() == zkui::kIdOk) copyBounded(bufferP, bufferSize, verify.m_password);
    // The dialog's copies are wiped whether it ended with OK or with Cancel.
    wipe(verify.m_password);
    wipe(verify.m_verify);
    return;
  }
  DPasswordPrompt prompt(parentP);
  if (prompt.doModal() == zkui::kIdOk) copyBounded(bufferP, bufferSize, prompt.m_password);
  wipe(prompt.m_password);
}

void askPasswordOnMainWindow(int request, char* bufferP, int bufferSize) {
  // The buffer is emptied before the request goes to the user-interface thread, so a handler that
  // fills nothing leaves an empty password.
  copyBounded(bufferP, bufferSize, "");
  // The lambda refers to this call's arguments by reference; they stay alive because the call
  // waits for the lambda to finish.
  zkui::callOnUiThread(zkui::appCallTarget(), [&] {
    // When there is no main frame, or it is not a DPasswordAsker, the dialog runs without a
    // parent.
    auto* frameP = dynamic_cast<DPasswordAsker*>(DApplicationController::getMainFrame());
    if (frameP != nullptr) return frameP->onPasswordRequest(request, bufferP, bufferSize);
    runPasswordDialog(request, nullptr, bufferP, bufferSize);
  });
}

int passwordChangeCallback(int code, int flag, const char* textP, const char*, char* bufferP,
                           int bufferSize, const char*) {
  TRACE_LINE(TRC_GUI, "passwordChangeCallback(%d, %d)\n", code, flag);
  switch (code) {
    case CODE_TEXT:
      // The stored password is the client's own and read-only here: only the buffer gets it.
      if (flag == 0 && textP != nullptr) copyBounded(bufferP, bufferSize, textP);
      return 0;
    case PELK_RC_PASSWORD_EXPIRED:
      copyBounded(bufferP, bufferSize, "");
      nlprintf(zmsg::PASSWORD_EXPIRED);
      return askAndAnswer(DPASSWORD_ASK_NEW, bufferP, bufferSize);
    case PELK_RC_BAD_PASSWORD:
      return askAndAnswer(DPASSWORD_ASK_CURRENT, bufferP, bufferSize);
    case CODE_NONE_ENTERED:
      if (flag == 1) nlprintf(zmsg::GUI_PASSWORD_CLIENT_KEEPS);
      return 0;
    // Any other code returns 0 and leaves the buffer as it was.
    default:
      return 0;
  }
}

int guiPasswordCallback(int reason, int, const char* currentPwP, const char*, char* outputP,
                        int outputSize, const char* storedPwP) {
  TRACE_LINE(TRC_GUI, "guiPasswordCallback(%d)\n", reason);
  if (reason == PELK_RC_PASSWORD_EXPIRED) {
    nlprintf(zmsg::PASSWORD_EXPIRED);
    return askAndAnswer(DPASSWORD_ASK_NEW, outputP, outputSize);
  }
  // Worked cases: with stored "p1" and current null, the output gets "p1" and 0 comes back without
  // a dialog. With stored "p1" and current "p1", the server refused that password, so the dialog
  // asks. With stored null or empty, the dialog asks.
  bool accepted = storedPwP != nullptr && storedPwP[0] != '\0';
  bool refused = accepted && currentPwP != nullptr && std::strcmp(currentPwP, storedPwP) == 0;
  if (accepted && !refused) {
    copyBounded(outputP, outputSize, storedPwP);
    return 0;
  }
  return askAndAnswer(DPASSWORD_ASK_CURRENT, outputP, outputSize);
}
