/*
 * Connects the name and phone groups and the customer-type questionnaire of a registration form to
 * a CRegControls facade. Each group copies the stored registrant's values when constructed and
 * writes them to the controls in load, with length limits and visibility set by the language
 * rules. When focus leaves a field, leaveField checks it, and focusFor moves focus to the field an
 * exception names; store writes the controls back to a CRegistrant. Failed checks go through
 * regReportAndFocus, which reports first and then refocuses. CCustomerType keeps a use code and
 * swaps which of two question sets, home or business, is bound to three shared choice lists.
 */
#include "regfields.h"

#include <cstdint>

#include "regcustom.h"
#include "regexcept.h"
#include "reglang.h"
#include "regquestion.h"
#include "regregistrant.h"
#include "regres.h"
#include "regtextchk.h"
#include "regtextutil.h"

namespace {

const CLanguageRules& language() {
  return CLanguageRules::instance();
}

// Language flag columns of the name fields.
bool languageShows(int flag) {
  const CLanguageRules& l = language();
  switch (flag) {
    case 0:
      return l.showFirstName();
    case 1:
      return l.showLastName();
    case 2:
      return l.showPrefix();
    case 3:
      return l.showSuffix();
    // Any flag other than 0 to 3 reads the initial column; load passes 4 for it.
    default:
      return l.showInitial();
  }
}

}  // namespace

bool regRefuseBadCharacters(CRegControls& controls, int id, RegField field) {
  // findPipeOrBackslash gives a negative result when neither character is present. Otherwise the
  // field is reported as kMsgBadCharacter and refocused, and true tells the caller that the field
  // has been dealt with.
  if (findPipeOrBackslash(controls.text(id)) < 0) return false;
  regReportAndFocus(controls, CRegException(kMsgBadCharacter, field), id);
  return true;
}

// Returns the presenter's answer, which is 0 when nothing is shown. A fieldId of 0 reports without
// moving focus.
int regReportAndFocus(CRegControls& controls, const CRegException& e, int fieldId) {
  int answer = reportRegException(e);
  if (fieldId != 0) controls.focus(fieldId);
  return answer;
}

// Turns a RegField, such as the one carried in an exception's value, into its control id.
// kFieldNone and any value not listed give 0, which callers read as no field.
int regControlOfField(RegField field) {
  switch (field) {
    case kFieldFirstName:
      return kNameFirst;
    case kFieldLastName:
      return kNameLast;
    case kFieldInitial:
      return kNameInitial;
    case kFieldPrefix:
      return kNamePrefix;
    case kFieldSuffix:
      return kNameSuffix;
    case kFieldPoBox:
      return kAddrPoBox;
    case kFieldStreet:
      return kAddrStreet;
    case kFieldCity:
      return kAddrCity;
    case kFieldState:
      return kAddrState;
    case kFieldPostalCode:
      return kAddrPostalCode;
    case kFieldCountry:
      return kAddrCountry;
    case kFieldPhone:
      return kPhoneNumber;
    case kFieldExtension:
      return kPhoneExtension;
    case kFieldNone:
      break;
  }
  return 0;
}

// ---- name group ----

CNameGroup::CNameGroup(CRegControls& controls) : m_controls(controls) {
  // The copies only seed load; from then on, edits live in the controls.
  CPersonName& name = CRegistrant::instance().name();
  m_first = name.getFirstName();
  m_initial = name.getInitial();
  m_last = name.getLastName();
  m_prefix = name.getPrefixText();
  m_suffix = name.getSuffixText();
}

// With Japanese rules, the prefix and suffix are free text: the limits are longer, no lists are
// filled, and store saves no list numbers.
bool CNameGroup::freeAffixes() {
  return language().index() == kLanguageJapanese;
}

void CNameGroup::load() {
  bool free = freeAffixes();
  struct Field {
    int id;
    const std::string& value;
    int maxChars;
  };
  // Each entry refers to a member instead of copying it. Prefix and suffix allow 50 characters
  // with free affixes, and 20 and 10 otherwise.
  const Field fields[] = {{kNameFirst, m_first, 30},
                          {kNameInitial, m_initial, 1},
                          {kNameLast, m_last, 30},
                          {kNamePrefix, m_prefix, free ? 50 : 20},
                          {kNameSuffix, m_suffix, free ? 50 : 10}};
  for (const Field& f : fields) m_controls.setLimitedText(f.id, f.value, f.maxChars);
  m_controls.showPair(kNameFirstLabel, kNameFirst, languageShows(0));
  m_controls.show(kNameInitial, languageShows(4));
  m_controls.showPair(kNameLastLabel, kNameLast, languageShows(1));
  m_controls.showPair(kNamePrefixLabel, kNamePrefix, languageShows(2));
  m_controls.showPair(kNameSuffixLabel, kNameSuffix, languageShows(3));
}

void CNameGroup::initLists() {
  // Free-text affixes keep whatever the user types, so the lists stay empty.
  if (freeAffixes()) return;
  fillList(kNamePrefix, kPrefixStrings, kPrefixCount, m_prefix);
  fillList(kNameSuffix, kSuffixStrings, kSuffixCount, m_suffix);
}

// Each kept item's data is its offset i within the string block, not its row in the list, so store
// can recover the string number. For example, if string firstString+1 is empty, the items carry 0,
// 2, 3 and so on.
void CNameGroup::fillList(int id, int firstString, int count, const std::string& selected) {
  m_controls.clearItems(id);
  for (int i = 0; i < count; ++i) {
    std::string text = regLoadString(firstString + i);
    // The suffix list's first entry is a blank: the choice of no suffix.
    bool keep =
        !text.empty() && (!regTrimBlanks(text).empty() || firstString + i == kSuffixStrings);
    if (keep) m_controls.insertItem(id, -1, text, i);
  }
  // Selection happens after the list is refilled, because clearItems dropped the old items.
  m_controls.selectPrefix(id, selected);
}

std::string CNameGroup::shownText(int id, int languageFlag) const {
  // A field the language hides reads as empty, so text left in a hidden control never reaches
  // panel or store.
  return languageShows(languageFlag) ? m_controls.text(id) : "";
}

DNamePanel CNameGroup::panel() const {
  return DNamePanel{firstName(), lastName(), initial(), prefix(), suffix()};
}

// Returns false for controls outside this group, so the caller can offer the id to another group.
// True means handled, even when a check failed and focus was pulled back.
bool CNameGroup::leaveField(int id) {
  RegField field = kFieldNone;
  switch (id) {
    case kNameFirst:
      field = kFieldFirstName;
      break;
    case kNameLast:
      field = kFieldLastName;
      break;
    case kNameInitial:
      field = kFieldInitial;
      break;
    case kNamePrefix:
      field = kFieldPrefix;
      break;
    case kNameSuffix:
      field = kFieldSuffix;
      break;
    default:
      return false;
  }
  // When the bad-character check fires, the digit check is skipped, so the user sees only one
  // message.
  if (regRefuseBadCharacters(m_controls, id, field)) return true;
  bool personName = id == kNameFirst || id == kNameLast;
  // Only first and last names are checked for digits. The report refocuses the field but still
  // returns true.
  if (personName && firstDigit(m_controls.text(id)) > 0) {
    regReportAndFocus(m_controls, CRegException(kMsgNotAlphabetic, field), id);
  }
  return true;
}

// First maps ids 201, 202, 1519 and 1520 to their controls; a name control named in the
// exception's value then takes precedence. For example, id 1519 with value kFieldNone maps to 0
// and keeps the prefix. Returns false when neither step finds a name control, so another group can
// take the exception.
bool CNameGroup::focusFor(const CRegException& e) {
  int id = 0;
  switch (e.id()) {
    case 201:
      id = kNameFirst;
      break;
    case 202:
      id = kNameLast;
      break;
    case 1519:
      id = kNamePrefix;
      break;
    case 1520:
      id = kNameSuffix;
      break;
    default:
      break;
  }
  // A check names the field it refused (201 also stands for a missing initial).
  int named = regControlOfField(static_cast<RegField>(e.value()));
  if (named == kNameFirst || named == kNameLast || named == kNameInitial || named == kNamePrefix ||
      named == kNameSuffix) {
    id = named;
  }
  if (id == 0) return false;
  m_controls.focus(id);
  return true;
}

void CNameGroup::store(CRegistrant& registrant) const {
  CPersonName& name = registrant.name();
  name.setFirstName(firstName());
  name.setInitial(initial());
  name.setLastName(lastName());
  // Free affixes are stored with -1 as their list number, because their lists were never filled.
  if (freeAffixes()) {
    name.setPrefix(prefix(), -1);
    name.setSuffix(suffix(), -1);
    return;
  }
  auto number = [&](int id) {
    int at = m_controls.selection(id);
    // Item data is the offset that fillList stored, so a selected prefix yields its position in
    // the prefix string block. No selection gives -1.
    return at < 0 ? -1 : static_cast<int>(m_controls.itemData(id, at));
  };
  // A hidden prefix or suffix is stored with -1 instead of a list number.
  name.setPrefix(prefix(), languageShows(2) ? number(kNamePrefix) : -1);
  name.setSuffix(suffix(), languageShows(3) ? number(kNameSuffix) : -1);
}

// ---- phone group ----

CPhoneGroup::CPhoneGroup(CRegControls& controls) : m_controls(controls) {
  CPhoneNumber& phone = CRegistrant::instance().phone();
  m_phone = phone.getPhone();
  m_extension = phone.getExtension();
}

void CPhoneGroup::load() {
  // Both pairs are shown or hidden together by the single phone flag of the language rules.
  m_controls.setLimitedText(kPhoneNumber, m_phone, 20);
  m_controls.setLimitedText(kPhoneExtension, m_extension, 5);
  bool shown = language().showPhone();
  m_controls.showPair(kPhoneLabel, kPhoneNumber, shown);
  m_controls.showPair(kExtensionLabel, kPhoneExtension, shown);
}

DPhonePanel CPhoneGroup::panel() const {
  DPhonePanel panel;
  panel.phone = m_controls.text(kPhoneNumber);
  panel.extension = m_controls.text(kPhoneExtension);
  // Passes the user's earlier acceptance of a short number into validation.
  panel.phoneAccepted = m_accepted;
  return panel;
}

bool CPhoneGroup::leaveField(int id, const CAddressRules& country) {
  if (id != kPhoneNumber && id != kPhoneExtension) return false;
  RegField field = id == kPhoneNumber ? kFieldPhone : kFieldExtension;
  if (regRefuseBadCharacters(m_controls, id, field)) return true;
  // A number the user changes is asked about again.
  if (id == kPhoneNumber) m_accepted = false;
  // Validates what the controls hold now, through panel. Errors other than the ones handled below
  // are not reported when leaving a field.
  try {
    country.validatePhone(panel());
  } catch (const CRegException& e) {
    int named = regControlOfField(static_cast<RegField>(e.value()));
    // Character errors focus the field the exception names, falling back to the field being left.
    if (e.id() == kMsgInvalidCharacter || e.id() == kMsgBadCharacter) {
      regReportAndFocus(m_controls, e, named != 0 ? named : id);
    } else if (e.id() == kMsgPhoneTooShort && id == kPhoneNumber) {
      // A too-short number is asked about only when leaving the number field. Answering kRegIdNo
      // accepts the number until it is edited again, and any other answer returns focus to it.
      if (reportRegException(e) == kRegIdNo) {
        m_accepted = true;
      } else {
        m_controls.focus(kPhoneNumber);
      }
    }
  }
  return true;
}

// Takes only the phone messages. Focus goes to the extension only when the exception names it;
// every other named field lands on the number.
bool CPhoneGroup::focusFor(const CRegException& e) {
  if (e.id() != kMsgPhoneRequired && e.id() != kMsgPhoneQuestion && e.id() != kMsgPhoneTooShort &&
      e.id() != kMsgInvalidCharacter && e.id() != kMsgBadCharacter) {
    return false;
  }
  int named = regControlOfField(static_cast<RegField>(e.value()));
  m_controls.focus(named == kPhoneExtension ? kPhoneExtension : kPhoneNumber);
  return true;
}

void CPhoneGroup::store(CRegistrant& registrant) const {
  registrant.phone().setPhone(m_controls.text(kPhoneNumber));
  registrant.phone().setExtension(m_controls.text(kPhoneExtension));
}

// ---- questionnaire fields and the customer type ----

namespace {

// The pointer travels as the list item's integer data, and dataAt converts it back.
long dataOf(const DChoice* choice) {
  return static_cast<long>(reinterpret_cast<std::intptr_t>(choice));
}

}  // namespace

int CControlChoiceList::add(const std::string& text, const DChoice* data, bool sorted) {
  return m_controls.addItem(m_listId, text, dataOf(data), sorted);
}

void CControlChoiceList::insertAt(int index, const std::string& text, const DChoice* data) {
  m_controls.insertItem(m_listId, index, text, dataOf(data));
}

const DChoice* CControlChoiceList::dataAt(int index) const {
  long data = m_controls.itemData(m_listId, index);
  // Item data of -1 reads as no choice.
  return data == -1 ? nullptr : reinterpret_cast<const DChoice*>(static_cast<std::intptr_t>(data));
}

CCustomerType::CCustomerType(CRegControls& controls, CQuestionnaire& questions)
    : m_controls(controls), m_questions(questions) {
  // One choice list per question slot, each tied by index q to its label and list control.
  for (int q = 0; q < 3; ++q) {
    m_lists.push_back(
        std::make_unique<CControlChoiceList>(controls, kQuestionLabels[q], kQuestionLists[q]));
  }
}

void CCustomerType::open() {
  // A stored use code other than the three known ones is replaced by the product customization's
  // code.
  m_kind = CRegistrant::instance().getSecond(kUseKey);
  if (m_kind != "HOME" && m_kind != "BUSI" && m_kind != "HOBU") {
    m_kind = CProductCustomization::instance().useCode();
  }
  // Any code other than HOME or HOBU selects the business radio. If the posted click later reaches
  // choose, the kind already matches and choose returns at once.
  m_controls.postClick(m_kind == "HOME"   ? kUseHome
                       : m_kind == "HOBU" ? kUseHomeBusiness
                                          : kUseBusiness);
  showSet();
}

void CCustomerType::showSet() {
  // For each slot, the set not in use is hidden if it is showing, both questions are bound to the
  // slot's list, and the set in use is shown.
  bool home = CQuestionnaire::usesHomeSet(m_kind);
  for (int q = 0; q < 3; ++q) {
    CQuestion& hidden = home ? m_questions.business(q) : m_questions.home(q);
    CQuestion& shown = home ? m_questions.home(q) : m_questions.business(q);
    if (hidden.shown()) hidden.hide();
    shown.bind(m_lists[static_cast<std::size_t>(q)].get());
    hidden.bind(m_lists[static_cast<std::size_t>(q)].get());
    shown.show();
  }
}

bool CCustomerType::choose(int radioId) {
  if (radioId != kUseHome && radioId != kUseBusiness && radioId != kUseHomeBusiness) return false;
  std::string kind = radioId == kUseHome ? "HOME" : radioId == kUseBusiness ? "BUSI" : "HOBU";
  // Picking the current kind again leaves the shown questions as they are.
  if (kind == m_kind) return true;
  m_kind = kind;
  showSet();
  return true;
}

std::string CCustomerType::queryText() {
  bool home = CQuestionnaire::usesHomeSet(m_kind);
  // Starts with "&", the use key, "=" and the kind. Each of the three slots then adds a home pair
  // and a business pair, each preceded by "&", with the flag true only for the set in use.
  std::string text = std::string("&") + kUseKey + "=" + m_kind;
  for (int q = 0; q < 3; ++q) {
    text += "&" + m_questions.home(q).requestPair(home);
    text += "&" + m_questions.business(q).requestPair(!home);
  }
  return text;
}

void CCustomerType::store(CRegistrant& registrant) {
  m_questions.store(registrant, m_kind);
}
