/*
 * Reads, checks and saves the contact page. The constructor takes the registrant's saved job title
 * (or answer 22), company, email and consent, and load puts them in the controls and shows or
 * hides fields by language and product. next runs the country rules' name, address and phone
 * checks and then the page's own field checks, and reports the first failure. decide then either
 * keeps the page open or accepts the warning and checks again. A clean run ends in save, which
 * writes every panel and field back to the registrant.
 */
#include "regcontact.h"

#include "regcustom.h"
#include "regexcept.h"
#include "reglang.h"
#include "regregistrant.h"
#include "regres.h"
#include "regtextchk.h"
#include "regtextutil.h"

namespace {

// Each acceptance turns one check off, so a run ends after a few rounds; the bound only
// guards against a check that throws again after being accepted.
constexpr int kMostRounds = 16;

// The most characters of the page's own fields.
constexpr int kJobTitleChars = 30;
constexpr int kAnswer22Chars = 60;
constexpr int kEmailChars = 60;
constexpr int kCompanyChars = 50;

// The page's own fields travel in the exception's value as their control id.
[[noreturn]] void failOnControl(int id, int controlId) {
  // The control id takes the place of a RegField, and focusNamed falls back to it when no field
  // maps.
  throw CRegException(id, controlId);
}

void checkMsgBadCharacters(const std::string& text, int controlId) {
  if (findPipeOrBackslash(text) >= 0) failOnControl(kMsgBadCharacter, controlId);
}

}  // namespace

CContactInfoPage::CContactInfoPage(CRegControls& controls)
    : m_controls(controls),
      m_name(controls),
      m_address(controls, CLanguageRules::instance(), CProductCustomization::instance()),
      m_phone(controls) {
  CRegistrant& registrant = CRegistrant::instance();
  m_jobTitleIsAnswer22 = CProductCustomization::instance().jobTitleHoldsAnswer22();
  // With answer 22 in the job title, the company is never read, so load fills the hidden company
  // field with "".
  if (m_jobTitleIsAnswer22) {
    m_jobTitle = registrant.get("q22");
  } else {
    m_jobTitle = registrant.get("jobTitle");
    m_company = registrant.get("company");
  }
  m_email = registrant.get("email");
  m_consent = registrant.marketingConsent();
}

void CContactInfoPage::load() {
  const CLanguageRules& language = CLanguageRules::instance();
  const CProductCustomization& product = CProductCustomization::instance();
  m_name.load();
  m_address.load();
  m_phone.load();
  // The field that holds answer 22 takes the longer answer from the start, so that no lower
  // limit before it cuts what was saved.
  int jobTitleChars = m_jobTitleIsAnswer22 ? kAnswer22Chars : kJobTitleChars;
  m_controls.setLimitedText(kContactJobTitle, m_jobTitle, jobTitleChars);
  m_controls.setLimitedText(kContactEmail, m_email, kEmailChars);
  m_controls.setLimitedText(kContactCompany, m_company, kCompanyChars);
  // Only a stored 1 ticks the box; any other value shows it unticked.
  m_controls.setChecked(kContactConsent, m_consent == 1 ? 1 : 0);
  m_controls.showPair(kContactJobTitleLabel, kContactJobTitle, language.showJobTitle());
  m_controls.showPair(kContactCompanyLabel, kContactCompany, language.showCompany());
  m_controls.show(kContactPrivacy, product.privacyButtonOffered());
  // The company field is hidden whatever the language says, and the job title field is stretched
  // to the company's right edge to hold the longer answer.
  if (m_jobTitleIsAnswer22) {
    m_controls.showPair(kContactCompanyLabel, kContactCompany, false);
    m_controls.setText(kContactJobTitleLabel, regLoadString(kJobTitleAsAnswerLabel));
    m_controls.setRight(kContactJobTitle, m_controls.right(kContactCompany));
  }
}

void CContactInfoPage::init() {
  if (CLanguageRules::instance().boldPageTitles()) m_controls.setBold(kContactTitle);
  m_name.initLists();
  m_address.initLists();
}

// The first check that fails throws, so name faults come before address, phone and the page's
// fields. Job title and company are checked even when hidden.
void CContactInfoPage::runChecks() {
  const CAddressRules& rules = m_address.countryRules();
  rules.validateName(m_name.panel());
  rules.validateAddress(m_address.panel());
  rules.validatePhone(m_phone.panel());
  checkMsgBadCharacters(m_controls.text(kContactJobTitle), kContactJobTitle);
  checkMsgBadCharacters(m_controls.text(kContactCompany), kContactCompany);
  // After a No to an email question, the email is not checked again until leaving the email field
  // clears the flag.
  if (m_emailDeclined) return;
  std::string email = m_controls.text(kContactEmail);
  checkMsgBadCharacters(email, kContactEmail);
  if (regTrimBlanks(email).empty()) failOnControl(kMsgEmailWanted, kContactEmail);
  bool shaped = email.find('@') != std::string::npos && email.find('.') != std::string::npos &&
                email.find(' ') == std::string::npos;
  if (!shaped) failOnControl(kMsgEmailMalformed, kContactEmail);
}

bool CContactInfoPage::next() {
  // Each round reruns every check from the start. An accepted warning sets a flag (postal code,
  // phone or email) so that the same check passes next time. Without a clean run after
  // kMostRounds, the page stays open unsaved.
  for (int round = 0; round < kMostRounds; ++round) {
    try {
      runChecks();
    } catch (const CRegException& e) {
      if (decide(e, reportRegException(e)) == Decision::Stay) return false;
      continue;
    }
    save();
    return true;
  }
  return false;
}

CContactInfoPage::Decision CContactInfoPage::decide(const CRegException& e, int answer) {
  // Only the question messages read the answer: No keeps the entry and checks again, and any other
  // answer goes back to the field.
  bool no = answer == kRegIdNo;
  switch (e.id()) {
    case 201:
    case 202:
    case 1519:
    case 1520:
      m_name.focusFor(e);
      return Decision::Stay;
    case 224:
    case 225:
    case 1516:
    case 1517:
      if (no) {
        m_address.focusFor(e.id(), kFinalValidation);
        return Decision::Accept;
      }
      m_controls.focus(kAddrPostalCode);
      return Decision::Stay;
    case 203:
    case 222:
    case 204:
    case 205:
    case 206:
    case 207:
    case 247:
      m_address.focusFor(e.id(), 0);
      return Decision::Stay;
    case kMsgEmailWanted:
    case kMsgEmailMalformed:
      if (no) {
        m_emailDeclined = true;
        return Decision::Accept;
      }
      m_controls.focus(kContactEmail);
      return Decision::Stay;
    case kMsgBadCharacter:
    case 221:
    case 246:
      focusNamed(e);
      return Decision::Stay;
    case kMsgPhoneRequired:
      m_phone.focusFor(e);
      return Decision::Stay;
    case kMsgPhoneQuestion:
    case kMsgPhoneTooShort:
      if (no) {
        m_phone.setAccepted(true);
        return Decision::Accept;
      }
      m_phone.focusFor(e);
      return Decision::Stay;
    // Unknown ids keep the page open without moving the focus.
    default:
      return Decision::Stay;
  }
}

void CContactInfoPage::focusNamed(const CRegException& e) {
  int id = regControlOfField(static_cast<RegField>(e.value()));
  // When no field maps to the value (0), the value itself is taken as a control id.
  if (id == 0) id = static_cast<int>(e.value());
  if (id != 0 && m_controls.has(id) && m_controls.shown(id)) m_controls.focus(id);
}

void CContactInfoPage::leaveField(int id) {
  // Each part answers true when it owns the id, so only the first owner handles it.
  if (m_name.leaveField(id) || m_address.leaveField(id)) return;
  if (m_phone.leaveField(id, m_address.countryRules())) return;
  if (id == kContactEmail) m_emailDeclined = false;
  if (id == kContactEmail || id == kContactCompany || id == kContactJobTitle) {
    regRefuseBadCharacters(m_controls, id, kFieldNone);
  }
}

void CContactInfoPage::save() {
  CRegistrant& registrant = CRegistrant::instance();
  m_name.store(registrant);
  m_address.store(registrant);
  m_phone.store(registrant);
  std::string jobTitle = m_controls.text(kContactJobTitle);
  // Answer 22 is saved, and the job title and company are cleared in the registrant.
  if (m_jobTitleIsAnswer22) {
    registrant.setAnswer22(jobTitle);
    registrant.setJobTitle("");
    registrant.setCompany("");
  } else {
    registrant.setJobTitle(jobTitle);
    registrant.setCompany(m_controls.text(kContactCompany));
  }
  registrant.setEmail(m_controls.text(kContactEmail));
  registrant.setMarketingConsent(m_controls.checked(kContactConsent) == 1 ? 1 : 0);
  registrant.setFixedAnswers();
}
