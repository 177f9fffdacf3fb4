/*
 * Builds the modal pages the registration wizard shows when the user leaves early, after a failed
 * transmission, for telephone registration and for the privacy statement, and chains them into
 * sequences. Each page reads and writes the shared CRegistrant singleton. The exit page keeps the
 * state of its prompt-later check box there. The connection-failure page stores the chosen
 * follow-up as an outcome number as soon as a radio button is clicked. The sequence functions
 * build each page afresh, run it with doModal, act on the result and close the wizard's current
 * additional page when the flow ends; regInstallFlow hands them to the window presenter.
 */
#include "regflowpages.h"

#include <wx/toplevel.h>

#include "regaddress.h"
#include "regaddwin.h"
#include "regexcept.h"
#include "regpagewin.h"
#include "regprint.h"
#include "regregistrant.h"
#include "regres.h"
#include "regstate.h"
#include "regswitch.h"
#include "regsysinfo.h"
#include "regwinapp.h"

namespace {

constexpr int kPrintOrFaxString = 2120;
constexpr int kNoPrinterString = 218;
constexpr int kPhoneIntro = 234;
constexpr int kPhoneIntroMore = 235;
// Days ahead at which promptLater asks addRunEntry to schedule the re-prompt.
constexpr int kRepromptDays = 14;

// When regSetPrintRoutine has set this, printRegistration calls it instead of
// regPrintRegistration, and a nonzero result counts as a failed print.
std::function<int()> gPrintRoutine;  // user-interface thread

void setTitle(zkui::Dialog& dialog) {
  dialog.window()->SetLabel(wxString::FromUTF8(regLoadString(kRegCaptionString)));
}

bool registerLaterRefused() {
  return regSwitchIs(kSwitchRegisterLater, "no");
}

// The connection outcome the registrant keeps for each choice.
int outcomeOf(RegFollowUp choice) {
  // PromptLater and None both map to 0, SubmitAgain to -1 and Print to -2.
  return choice == RegFollowUp::SubmitAgain ? -1 : choice == RegFollowUp::Print ? -2 : 0;
}

// Sets the page's first selection from the registrant's flags: a failed connection preselects
// submitting again, a cancelled one preselects printing, and anything else preselects prompting
// later.
RegFollowUp choiceOfOutcome(const CRegistrant& registrant) {
  if (registrant.connectionFailed()) return RegFollowUp::SubmitAgain;
  if (registrant.connectionCancelled()) return RegFollowUp::Print;
  return RegFollowUp::PromptLater;
}

int radioOf(RegFollowUp choice) {
  switch (choice) {
    case RegFollowUp::PromptLater:
      return kFailPromptLater;
    case RegFollowUp::SubmitAgain:
      return kFailSubmitNow;
    case RegFollowUp::Print:
      return kFailPrint;
    case RegFollowUp::None:
      break;
  }
  // None maps to 0, which equals none of the three radio ids, so onInitDialog leaves all three
  // unchecked.
  return 0;
}

// A string the current language may lack.
bool stringOf(int id, std::string& text) {
  // Returns false both when the load fails and when it yields an empty string, so callers can
  // simply skip that part.
  return regResourceModule().loadString(id, text) && !text.empty();
}

int printRegistration() {
  // Without a routine, the print is parented to the current additional page's window, or to no
  // window when no page is open.
  if (gPrintRoutine) return gPrintRoutine();
  CAdditionalInfoDlg* pageP = regCurrentAdditionalPage();
  return regPrintRegistration(pageP != nullptr ? pageP->window() : nullptr);
}

// The re-prompt entry the user asked for; when it cannot be written the user is told, since no
// reminder will come.
void promptLater() {
  // A result of 1 means the entry was written; any other result falls through to the message.
  if (addRunEntry(kRepromptDays, 0, 0) == 1) return;
  // A language library that lacks the message shows the program's own text.
  std::string own;
  // own stays empty when the current language has the message, so the exception then shows that
  // language's text.
  if (regLoadString(kMsgRepromptNotWritten).empty())
    regOwnResources().loadString(kMsgRepromptNotWritten, own);
  reportRegException(CRegException(kMsgRepromptNotWritten, RegStringFirst{own}, 0));
}

// The current page closes without asking (the wizard ends with it); then, once it is off the
// screen, `then` runs (at once without a page).
void closeCurrentPage(std::function<void()> then = {}) {
  if (CAdditionalInfoDlg* pageP = regCurrentAdditionalPage()) {
    pageP->closeQuietly(std::move(then));
  } else if (then) {
    then();
  }
}

}  // namespace

// ---- exit confirmation ----

CExitConfirmPage::CExitConfirmPage(wxWindow* parentP) : Dialog(kExitConfirmTemplate, parentP) {}

void CExitConfirmPage::onInitDialog() {
  Dialog::onInitDialog();
  setTitle(*this);
  CDialogControls controls(*this);
  // The check box starts checked only when the stored exit confirmation is exactly 1.
  controls.setChecked(kExitPromptLater, CRegistrant::instance().exitConfirmation() == 1 ? 1 : 0);
  if (registerLaterRefused()) controls.show(kExitPromptLater, false);
}

bool CExitConfirmPage::onCommand(int id) {
  CDialogControls controls(*this);
  bool offered = controls.shown(kExitPromptLater);
  // A hidden check box counts as unchecked, so Yes then schedules nothing.
  int checked = offered ? controls.checked(kExitPromptLater) : 0;
  if (id == kExitYes) {
    if (checked == 1) promptLater();
    endDialog(kExitYes);
    return true;
  }
  if (id == kExitNo) {
    // Only No records the check box, and only when it was shown; Yes acts on it without storing
    // it.
    if (offered) CRegistrant::instance().setExitConfirmation(checked);
    endDialog(kExitNo);
    return true;
  }
  return Dialog::onCommand(id);
}

// ---- connection failure ----

CConnectFailPage::CConnectFailPage(const std::string& text, wxWindow* parentP)
    : Dialog(kConnectFailTemplate, parentP), m_text(text) {
  CRegistrant& registrant = CRegistrant::instance();
  // The stored outcome is reset to 0 before choiceOfOutcome reads the registrant.
  registrant.setConnectionOutcome(0);
  m_choice = choiceOfOutcome(registrant);
}

// With registerLater=no the prompt-later choice is hidden and none is taken in its place.
void CConnectFailPage::onInitDialog() {
  Dialog::onInitDialog();
  setTitle(*this);
  setItemText(kFailText, m_text);
  const DCountryRow* row = regCountryRow(CRegistrant::instance().address().getCountryIndex());
  // In countries whose row has faxFlag 1, the print choice is relabelled with the print-or-fax
  // string.
  if (row != nullptr && row->faxFlag == 1)
    setItemText(kFailPrint, regLoadString(kPrintOrFaxString));
  CDialogControls controls(*this);
  if (registerLaterRefused()) {
    controls.show(kFailPromptLater, false);
    // The choice becomes None rather than another option, so nothing is preselected, and OK then
    // leads to no follow-up in the sequence.
    if (m_choice == RegFollowUp::PromptLater) m_choice = RegFollowUp::None;
  }
  for (int id : {kFailPromptLater, kFailSubmitNow, kFailPrint})
    controls.setChecked(id, id == radioOf(m_choice) ? 1 : 0);
}

bool CConnectFailPage::onCommand(int id) {
  switch (id) {
    case kFailPromptLater:
    case kFailSubmitNow:
    case kFailPrint:
      m_choice = id == kFailPromptLater ? RegFollowUp::PromptLater
                 : id == kFailSubmitNow ? RegFollowUp::SubmitAgain
                                        : RegFollowUp::Print;
      // The outcome is stored on each click, not on OK, so it stays in the registrant even if the
      // page is then cancelled.
      CRegistrant::instance().setConnectionOutcome(outcomeOf(m_choice));
      return true;
    case kFailOk:
    case kFailCancel:
      endDialog(id);
      return true;
    default:
      return Dialog::onCommand(id);
  }
}

bool CConnectFailPage::onClose() {
  // The close box ends the page like Cancel, while the empty onCancel swallows Escape.
  endDialog(kFailCancel);
  return true;
}

// ---- telephone registration ----

CPhoneSummaryPage::CPhoneSummaryPage(wxWindow* parentP) : Dialog(kPhoneSummaryTemplate, parentP) {}

void CPhoneSummaryPage::onInitDialog() {
  Dialog::onInitDialog();
  setTitle(*this);
  CRegistrant& registrant = CRegistrant::instance();
  CSystemInfo& info = CSystemInfo::instance();
  const std::pair<int, std::string> texts[] = {
      {2278, info.getProductListText()},
      {2287, registrant.get("q11")},
      {2279, registrant.get("email")},
      {2282, ""},
      {2286, registrant.get("q10")},
      {2283, ""},
      {2281, ""},
      {2307, info.get("prodName")},
      {2310, registrant.get("q13")},
      {2311, getVersionBanner()},
  };
  // Items paired with an empty string are cleared.
  for (const auto& [id, text] : texts) setItemText(id, text);
  int country = registrant.address().getCountryIndex();
  // Without a country, the introduction item keeps its template text, since the phone number comes
  // from the country's rules.
  if (country < 0) return;
  std::string intro = regLoadString(kPhoneIntro), more;
  // The continuation is appended only when the current language has a non-empty one.
  if (stringOf(kPhoneIntroMore, more)) intro += more;
  setItemText(kPhoneSummaryText, intro + regRulesForCountry(country).phoneNumber1());
}

bool CPhoneSummaryPage::onCommand(int id) {
  if (id != kPhoneSummaryNext) return Dialog::onCommand(id);
  // regPhoneSequence ignores this result.
  endDialog(1);
  return true;
}

CPhoneExitPage::CPhoneExitPage(wxWindow* parentP) : Dialog(kPhoneExitTemplate, parentP) {}

void CPhoneExitPage::onInitDialog() {
  Dialog::onInitDialog();
  setTitle(*this);
}

bool CPhoneExitPage::onCommand(int id) {
  if (id != kPhoneExitBack && id != kPhoneExitNext) return Dialog::onCommand(id);
  // The page ends with the pressed id so that regPhoneSequence can tell Back from Next.
  endDialog(id);
  return true;
}

// ---- privacy statement ----

CPrivacyPage::CPrivacyPage(wxWindow* parentP) : Dialog(kPrivacyTemplate, parentP) {}

void CPrivacyPage::onInitDialog() {
  Dialog::onInitDialog();
  setTitle(*this);
  setItemText(kPrivacyText, regPrivacyText());
}

bool CPrivacyPage::onCommand(int id) {
  if (id != kPrivacyOk) return Dialog::onCommand(id);
  endDialog(kPrivacyOk);
  return true;
}

std::string regPrivacyText() {
  std::string text, part;
  // Strings 244, 237 and 239 are optional and are skipped when missing or empty. The others are
  // always appended, with a blank line before 238, 241, 242 and 243.
  if (stringOf(244, part)) text += part;
  text += regLoadString(236);
  if (stringOf(237, part)) text += part;
  text += "\n\n" + regLoadString(238);
  if (stringOf(239, part)) text += part;
  text += regLoadString(240);
  for (int id : {241, 242, 243}) text += "\n\n" + regLoadString(id);
  return text;
}

// ---- the sequences ----

// Each pass shows a new page; a failed print shows it again with string 218, so the loop stays
// on one stack frame however often printing fails.
int regConnectionFailureSequence(const std::string& text) {
  std::string shown = text;
  for (;;) {
    // The page is rebuilt on each pass, so its constructor resets the stored outcome and works out
    // the preselected choice again.
    CConnectFailPage page(shown, nullptr);
    int rc = page.doModal();
    // Cancel and the close box return kFailCancel with no follow-up.
    if (rc != kFailOk) return rc;
    switch (page.choice()) {
      case RegFollowUp::Print:
        if (printRegistration() != 0) {
          // A failed print shows the page again with the no-printer text in place of the original
          // failure text.
          shown = regLoadString(kNoPrinterString);
          continue;
        }
        closeCurrentPage();
        return rc;
      case RegFollowUp::PromptLater:
        promptLater();
        // finishWithoutConnect runs only after the current page has left the screen, or at once
        // when there is no page.
        closeCurrentPage(finishWithoutConnect);
        return rc;
      case RegFollowUp::SubmitAgain:
        // Submitting again leaves the current page open, and the sequence returns OK even when no
        // page exists.
        if (CAdditionalInfoDlg* pageP = regCurrentAdditionalPage()) pageP->submitAgain();
        return rc;
      case RegFollowUp::None:
        // With no choice, OK returns without any follow-up.
        return rc;
    }
  }
}

// Back on the exit page shows the summary again, as often as the user likes.
int regPhoneSequence() {
  for (;;) {
    CPhoneSummaryPage summary(nullptr);
    summary.doModal();
    CPhoneExitPage exit(nullptr);
    int rc = exit.doModal();
    // Any result other than Back runs the thank-you step and is returned.
    if (rc == kPhoneExitBack) continue;
    regRunThankYou();
    return rc;
  }
}

int regExitConfirmation() {
  CExitConfirmPage page(nullptr);
  return page.doModal();
}

void regSetPrintRoutine(std::function<int()> print) {
  gPrintRoutine = std::move(print);
}

void regInstallFlow() {
  CRegWindowPresenter& presenter = regWindowPresenter();
  // The presenter keeps plain function targets. The privacy callback builds a fresh modal page on
  // every call and discards its result.
  presenter.m_connectionFailure = regConnectionFailureSequence;
  presenter.m_phoneRegistration = regPhoneSequence;
  presenter.m_exitConfirmation = regExitConfirmation;
  regSetPrivacyPage([] {
    CPrivacyPage page(nullptr);
    page.doModal();
  });
}
