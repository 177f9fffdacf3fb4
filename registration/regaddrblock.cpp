/*
 * Holds the registrant's postal address on the wizard's address page. The constructor copies it
 * from the CRegistrant instance into members; load and initLists then put it into the controls
 * through CRegControls, and countryChanged refills the states and the French-correspondence box
 * when the country changes. Each getter reads its control's text back into its member, and each
 * setter writes both. store copies the controls into a CRegistrant, while leaveField and focusFor
 * check fields and move focus for messages. initLists must fill the country list before
 * selectedCountry, countryRules, store or panel can see a country.
 */
#include "regaddrblock.h"

#include "regcustom.h"
#include "regexcept.h"
#include "regfields.h"
#include "reglang.h"
#include "regregistrant.h"
#include "regres.h"

namespace {

// The message ids that focusFor treats as postal-code questions rather than as a plain control to
// focus.
bool isPostalQuestion(int id) {
  return id == 224 || id == 225 || id == 1516 || id == 1517;
}

// A country name that is empty or a single space is left out of the country list.
bool isBlankName(const std::string& text) {
  return text.empty() || text == " ";
}

}  // namespace

CAddressBlock::CAddressBlock(CRegControls& controls, const CLanguageRules& language,
                             const CProductCustomization& product)
    : m_controls(controls), m_language(language), m_product(product) {
  const CPostalAddress& address = CRegistrant::instance().address();
  m_poBox = address.getPoBox();
  m_street = address.getStreet();
  m_postalCode = address.getPostalCode();
  m_city = address.getCity();
  m_country = address.getCountryText();
  m_state = address.getStateText();
  m_french = address.frenchCorrespondence();
}

// Each entry refers to its member, so the controls get the values held now; showPair shows or
// hides the label together with its control.
void CAddressBlock::load() {
  struct Field {
    int id;
    const std::string& value;
    int maxChars;
    int labelId;
    bool shown;
  };
  const Field fields[] = {
      {kAddrPoBox, m_poBox, 50, kAddrPoBoxLabel, m_language.showPoBox()},
      {kAddrStreet, m_street, 50, kAddrStreetLabel, m_language.showStreet()},
      {kAddrPostalCode, m_postalCode, 10, kAddrPostalCodeLabel, m_language.showPostalCode()},
      {kAddrCity, m_city, 40, kAddrCityLabel, m_language.showCity()},
  };
  for (const Field& f : fields) {
    m_controls.setLimitedText(f.id, f.value, f.maxChars);
    m_controls.showPair(f.labelId, f.id, f.shown);
  }
  m_controls.showPair(kAddrCountryLabel, kAddrCountry, m_language.showCountry());
  // Only the value 1 checks the box; any other stored value leaves it clear.
  m_controls.setChecked(kAddrFrench, m_french == 1 ? 1 : 0);
}

// A negative number means no country is selected, and such a country never has states.
bool CAddressBlock::countryHasStates(int number) const {
  return number >= 0 && m_language.showState(number);
}

// Offered only for Canada, and only when both the language rules and the product allow it.
bool CAddressBlock::frenchOffered(int number) const {
  return number == kCountryCanada && m_language.offerFrenchCorrespondence() &&
         m_product.frenchCorrespondenceAllowed();
}

void CAddressBlock::showFrench(bool shown) {
  m_frenchShown = shown;
  m_controls.show(kAddrFrench, shown);
  m_controls.enable(kAddrFrench, shown);
  // Hiding also clears the box, so store writes 0 for a country without the offer.
  if (!shown) m_controls.setChecked(kAddrFrench, 0);
}

// Each item carries its country number as data. Blank names are skipped, so a list position can
// differ from the number, and findData maps one to the other.
void CAddressBlock::initLists() {
  m_controls.clearItems(kAddrCountry);
  for (int number = 0; number < kCountryCount; ++number) {
    std::string name = regLoadString(kCountryNames + number);
    if (isBlankName(name)) continue;
    m_controls.addItem(kAddrCountry, name, number, true);
  }
  // The kept country text is matched by prefix. Otherwise the locale's country is selected if it
  // is in the list; if not, number stays -1 and nothing is selected.
  int number = -1;
  if (!m_country.empty() && m_controls.selectPrefix(kAddrCountry, m_country)) {
    number = selectedCountry();
  } else {
    int fallback = regCountryOfTheLocale().countryIndex();
    int at = m_controls.findData(kAddrCountry, fallback);
    if (at >= 0) {
      m_controls.select(kAddrCountry, at);
      number = fallback;
    }
  }
  showFrench(frenchOffered(number));
  // showFrench just cleared the box, so the kept choice is put back only when the box is offered.
  if (m_frenchShown) m_controls.setChecked(kAddrFrench, m_french == 1 ? 1 : 0);
  fillStates(number);
  if (countryHasStates(number)) {
    m_controls.selectPrefix(kAddrState, m_state);
  } else {
    m_controls.showPair(kAddrStateLabel, kAddrState, false);
  }
}

void CAddressBlock::countryChanged() {
  int number = selectedCountry();
  bool states = countryHasStates(number);
  m_controls.showPair(kAddrStateLabel, kAddrState, states);
  if (states) fillStates(number);
  showFrench(frenchOffered(number));
}

// Every state with a name is offered, one-word names ("Texas") included.
void CAddressBlock::fillStates(int number) {
  // No country or no states leaves the state list as it was; callers hide it in that case.
  if (!countryHasStates(number)) return;
  const CAddressRules& rules = regRulesForCountry(number);
  // Only the language code JPN turns off addItem's last flag for states; the country list always
  // passes true.
  bool countryOrder = m_language.languageCodeText() == "JPN";
  m_controls.clearItems(kAddrState);
  for (int i = 0; i < rules.stateCount(); ++i) {
    std::string name = rules.stateName(i);
    if (name.empty()) continue;
    m_controls.addItem(kAddrState, name, i, !countryOrder);
  }
}

// The getters read every control, so the members are refreshed as a side effect.
DAddressPanel CAddressBlock::panel() {
  DAddressPanel panel;
  panel.poBox = poBox();
  panel.street = street();
  panel.city = city();
  panel.stateText = stateText();
  panel.postalCode = postalCode();
  panel.countryIndex = selectedCountry();
  panel.postalCodeAccepted = m_postalCodeAnswered;
  return panel;
}

const CAddressRules& CAddressBlock::countryRules() const {
  // A static rule set for -1 gives callers a reference that stays valid when nothing is selected.
  static const CAddressRules noCountry(-1);
  int number = selectedCountry();
  return number >= 0 ? regRulesForCountry(number) : noCountry;
}

void CAddressBlock::store(CRegistrant& registrant) {
  CPostalAddress& address = registrant.address();
  address.setPoBox(poBox());
  address.setStreet(street());
  address.setCity(city());
  address.setPostalCode(postalCode());
  int number = selectedCountry();
  address.setCountry(countryText(), number);
  address.setFrenchCorrespondence(m_controls.checked(kAddrFrench) == 1 ? 1 : 0);
  registrant.setLanguageCode(m_language.languageCodeText());
  // State items carry their index in the country's rules. No selection gives -1, and no country
  // gives an empty code.
  int at = m_controls.selection(kAddrState);
  int state = at < 0 ? -1 : static_cast<int>(m_controls.itemData(kAddrState, at));
  std::string code = number >= 0 ? regRulesForCountry(number).stateCode(state) : "";
  address.setState(stateText(), code);
}

// True for the four address edits, even after refusing bad characters; false for any other id,
// which this block does not handle.
bool CAddressBlock::leaveField(int id) {
  RegField field = kFieldNone;
  switch (id) {
    case kAddrCity:
      field = kFieldCity;
      break;
    case kAddrPoBox:
      field = kFieldPoBox;
      break;
    case kAddrStreet:
      field = kFieldStreet;
      break;
    case kAddrPostalCode:
      field = kFieldPostalCode;
      break;
    default:
      return false;
  }
  if (regRefuseBadCharacters(m_controls, id, field)) return true;
  if (id != kAddrPostalCode) return true;
  int number = selectedCountry();
  if (number >= 0) {
    try {
      // Only bad- or invalid-character failures are reported and focused; every other postal-code
      // failure is ignored here.
      regRulesForCountry(number).validatePostalCode(postalCode());
    } catch (const CRegException& e) {
      if (e.id() == kMsgBadCharacter || e.id() == kMsgInvalidCharacter) {
        regReportAndFocus(m_controls, e, kAddrPostalCode);
      }
    }
  }
  // Any edit of the postal code withdraws an earlier acceptance, so final validation asks again.
  m_postalCodeAnswered = false;
  return true;
}

int CAddressBlock::focusFor(int messageId, int context) {
  int id = 0;
  switch (messageId) {
    case 203:
    case 222:
      id = kAddrStreet;
      break;
    case 204:
      id = kAddrCity;
      break;
    case 205:
      id = kAddrState;
      break;
    case 206:
      id = kAddrPostalCode;
      break;
    case 207:
      id = kAddrCountry;
      break;
    case 247:
      id = kAddrPoBox;
      break;
    default:
      // During final validation a postal question is marked answered and 1 is returned; otherwise
      // the postal code gets focus.
      if (!isPostalQuestion(messageId)) return 0;
      if (context == kFinalValidation) {
        m_postalCodeAnswered = true;
        return 1;
      }
      id = kAddrPostalCode;
      break;
  }
  // Hidden controls are never focused. 0 means the message was not answered here.
  if (m_controls.shown(id)) m_controls.focus(id);
  return 0;
}

int CAddressBlock::selectedCountry() const {
  int at = m_controls.selection(kAddrCountry);
  return at < 0 ? -1 : static_cast<int>(m_controls.itemData(kAddrCountry, at));
}

// The text is kept even when the number is missing from the list, and the selection is then left
// unchanged.
void CAddressBlock::setCountry(const std::string& text, int number) {
  m_country = text;
  int at = m_controls.findData(kAddrCountry, number);
  if (at >= 0) m_controls.select(kAddrCountry, at);
}

void CAddressBlock::setCountryText(const std::string& text) {
  m_country = text;
  m_controls.setText(kAddrCountry, text);
}

std::string CAddressBlock::countryText() {
  m_country = m_controls.text(kAddrCountry);
  return m_country;
}

// Defines each field's setter, which writes member and control, and its getter, which refreshes
// the member from the control.
#define REG_ADDRESS_FIELD(Getter, Setter, member, id)   \
  void CAddressBlock::Setter(const std::string& text) { \
    member = text;                                      \
    m_controls.setText(id, text);                       \
  }                                                     \
  std::string CAddressBlock::Getter() {                 \
    member = m_controls.text(id);                       \
    return member;                                      \
  }

REG_ADDRESS_FIELD(stateText, setStateText, m_state, kAddrState)
REG_ADDRESS_FIELD(city, setCity, m_city, kAddrCity)
REG_ADDRESS_FIELD(street, setStreet, m_street, kAddrStreet)
REG_ADDRESS_FIELD(poBox, setPoBox, m_poBox, kAddrPoBox)
REG_ADDRESS_FIELD(postalCode, setPostalCode, m_postalCode, kAddrPostalCode)
#undef REG_ADDRESS_FIELD
