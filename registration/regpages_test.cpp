// The contact and system information pages' logic on fake controls: the checks on leaving a
// field and on Next, the answers to their questions, the country's effects on the address
// block, the name's free prefix for Japanese, and the system page's choice.
#include <gtest/gtest.h>

#include "regcontact.h"
#include "regcustom.h"
#include "regfields.h"
#include "reglang.h"
#include "regpages_testutil.h"
#include "regquestion.h"
#include "regregistrant.h"
#include "regres.h"
#include "regsysinfo.h"
#include "regsyspage.h"

namespace {

using regtest::FakeControls;

// Each test starts from English rules, the product of companyProduct and an emptied registrant. It
// then declares the contact controls, with the prefix and suffix as edits when the language index
// is 4.
class ContactPage : public ::testing::Test {
 protected:
  void SetUp() override {
    CLanguageRules::load("english");
    CProductCustomization::install(regtest::companyProduct());
    resetRegistrant();
    regtest::declareContactControls(m_controls, CLanguageRules::instance().index() == 4);
  }
  void TearDown() override { CProductCustomization::install(nullptr); }

  // The registrant is one instance shared across tests, so its name affixes, country, state and
  // French box are cleared as well as released.
  static void resetRegistrant() {
    CRegistrant& r = CRegistrant::instance();
    r.release();
    r.name().setPrefix("", -1);
    r.name().setSuffix("", -1);
    r.address().setCountry("", -1);
    r.address().setState("", "");
    r.address().setFrenchCorrespondence(0);
  }

  // A page whose every field passes the checks, for Canada.
  CContactInfoPage& open() {
    // The page is rebuilt on each call, so a test that opens again gets a fresh page over the same
    // controls.
    m_page = std::make_unique<CContactInfoPage>(m_controls);
    m_page->load();
    m_page->init();
    return *m_page;
  }
  // Fills every field that a Canadian address needs with text that passes the page's checks, so a
  // test can spoil one field and see only that field's effect.
  CContactInfoPage& openFilled() {
    open();
    m_controls.choose(kNamePrefix, "Ms.");
    m_controls.setText(kNameFirst, "Ada");
    m_controls.setText(kNameLast, "Lovelace");
    m_controls.setText(kAddrStreet, "12 King Street");
    m_controls.setText(kAddrCity, "Toronto");
    chooseCountry("Canada");
    m_controls.choose(kAddrState, "Ontario");
    m_controls.setText(kAddrPostalCode, "M5V 2T6");
    m_controls.setText(kPhoneNumber, "416 555 0199");
    m_controls.setText(kContactEmail, "ada@example.com");
    return *m_page;
  }
  void chooseCountry(const std::string& name) {
    // Choosing on FakeControls only moves the selection, so countryChanged is called to let the
    // page react. A name missing from the list fails the test.
    ASSERT_TRUE(m_controls.choose(kAddrCountry, name)) << name;
    m_page->countryChanged();
  }
  std::vector<std::string> items(int id) {
    std::vector<std::string> texts;
    for (int i = 0; i < m_controls.itemCount(id); ++i) texts.push_back(m_controls.itemText(id, i));
    return texts;
  }

  FakeControls m_controls;
  regtest::ScriptedPresenter m_presenter;
  std::unique_ptr<CContactInfoPage> m_page;
};

TEST_F(ContactPage, AFilledPageSavesIntoTheRegistrant) {
  CContactInfoPage& page = openFilled();
  m_controls.setText(kContactCompany, "Analytical Engines");
  ASSERT_TRUE(page.next());
  EXPECT_TRUE(m_presenter.shown.empty());
  CRegistrant& r = CRegistrant::instance();
  EXPECT_EQ(r.get("firstName"), "Ada");
  // The record holds codes, not the shown texts: the prefix Ms. is kept as MS, Canada as CA and
  // Ontario as ON.
  EXPECT_EQ(r.get("prefix"), "MS");
  EXPECT_EQ(r.get("company"), "Analytical Engines");
  EXPECT_EQ(r.get("country"), "CA");
  EXPECT_EQ(r.get("stateProv"), "ON");
  EXPECT_EQ(r.get("zip"), "M5V 2T6");
  EXPECT_EQ(r.get("email"), "ada@example.com");
  EXPECT_EQ(r.get("q10"), "9");
  EXPECT_EQ(r.get("q4"), "5");
}

TEST_F(ContactPage, APipeInTheCompanyIsRefusedOnLeavingItAndAgainOnNext) {
  CContactInfoPage& page = openFilled();
  m_controls.setText(kContactCompany, "Engines | Co");
  // leaveField reports message 217 and puts the focus back on the company field. Next checks it
  // again even though the focus has moved to the e-mail.
  page.leaveField(kContactCompany);
  EXPECT_EQ(m_presenter.shown, std::vector<int>{217});
  EXPECT_EQ(m_controls.focused(), kContactCompany);
  m_controls.focus(kContactEmail);
  EXPECT_FALSE(page.next());
  EXPECT_EQ(m_presenter.shown, (std::vector<int>{217, 217}));
  EXPECT_EQ(m_controls.focused(), kContactCompany);
}

TEST_F(ContactPage, APipeInTheFirstNameIsReportedBeforeTheAddressIsChecked) {
  CContactInfoPage& page = openFilled();
  m_controls.setText(kNameFirst, "A|da");
  // The empty street would fail too, but Next stops at the first failing field, so only one
  // message appears.
  m_controls.setText(kAddrStreet, "");
  EXPECT_FALSE(page.next());
  EXPECT_EQ(m_presenter.shown, std::vector<int>{217});
  EXPECT_EQ(m_controls.focused(), kNameFirst);
}

TEST_F(ContactPage, FieldsAreCheckedWhenTheFocusLeavesThem) {
  // A message of 0 means the text passes: no message is shown and the focus stays where it was, on
  // id 0.
  struct Case {
    int id;
    const char* text;
    int message;
  } cases[] = {
      {kNameFirst, "Ada2", 221},      {kNameLast, "Love\\lace", 217},
      {kAddrCity, "To|ronto", 217},   {kAddrPostalCode, "M5V#2T6", 246},
      {kContactJobTitle, "a|b", 217}, {kContactEmail, "a|b", 217},
      {kPhoneExtension, "12x", 246},  {kNameFirst, "Ada", 0},
      {kAddrPostalCode, "M5V", 0},
  };
  CContactInfoPage& page = openFilled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    m_presenter.shown.clear();
    // The focus is set to 0 before leaving the field, so a failing check shows as the focus moving
    // back to the field.
    m_controls.focus(0);
    std::string before = m_controls.text(c.id);
    m_controls.setText(c.id, c.text);
    page.leaveField(c.id);
    EXPECT_EQ(m_presenter.shown, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    EXPECT_EQ(m_controls.focused(), c.message ? c.id : 0);
    // The earlier text is put back, so every case starts from a page that passes.
    m_controls.setText(c.id, before);
  }
}

TEST_F(ContactPage, NoToAShortPostalCodeKeepsItAndTheChecksRunAgainWithoutIt) {
  CContactInfoPage& page = openFilled();
  m_controls.setText(kAddrPostalCode, "M5V");
  m_controls.setText(kContactEmail, "");
  // Yes to the short-postal-code question, 1516, keeps the page open and focuses the field, and
  // the empty e-mail is never reached.
  m_presenter.answers = {kRegIdYes};
  EXPECT_FALSE(page.next());
  EXPECT_EQ(m_presenter.shown, std::vector<int>{1516});
  EXPECT_EQ(m_controls.focused(), kAddrPostalCode);

  // No keeps the code; the run starts again, passes the postal code and goes on to the e-mail.
  m_presenter.shown.clear();
  m_presenter.answers = {kRegIdNo, kRegIdNo};
  m_controls.focus(0);
  EXPECT_TRUE(page.next());
  EXPECT_EQ(m_presenter.shown, (std::vector<int>{1516, 213}));
  EXPECT_EQ(m_controls.focused(), 0);
  EXPECT_EQ(CRegistrant::instance().get("zip"), "M5V");
}

TEST_F(ContactPage, LeavingThePostalCodeAsksAboutItAgainOnNext) {
  CContactInfoPage& page = openFilled();
  m_controls.setText(kAddrPostalCode, "M5V");
  m_presenter.answers = {kRegIdNo};
  EXPECT_TRUE(page.next());
  // Leaving the field again makes Next ask about the same short code once more.
  page.leaveField(kAddrPostalCode);
  m_presenter.shown.clear();
  m_presenter.answers = {kRegIdNo};
  EXPECT_TRUE(page.next());
  EXPECT_EQ(m_presenter.shown, std::vector<int>{1516});
}

TEST_F(ContactPage, NoToTheEmailQuestionGoesOnUntilTheEmailIsEdited) {
  CContactInfoPage& page = openFilled();
  m_controls.setText(kContactEmail, "");
  m_presenter.answers = {kRegIdYes};
  EXPECT_FALSE(page.next());
  EXPECT_EQ(m_controls.focused(), kContactEmail);
  m_presenter.answers = {kRegIdNo};
  EXPECT_TRUE(page.next());
  EXPECT_TRUE(page.emailDeclined());
  EXPECT_EQ(CRegistrant::instance().get("email"), "");

  m_presenter.shown.clear();
  EXPECT_TRUE(page.next());  // declined: not asked again
  EXPECT_TRUE(m_presenter.shown.empty());

  // Editing the e-mail and leaving the field clears the declined state, so Next checks the new
  // text and shows message 216.
  m_controls.setText(kContactEmail, "ada at home");
  page.leaveField(kContactEmail);
  EXPECT_FALSE(page.emailDeclined());
  m_presenter.answers = {kRegIdYes};
  EXPECT_FALSE(page.next());
  EXPECT_EQ(m_presenter.shown, std::vector<int>{216});
}

TEST_F(ContactPage, AShortPhoneNumberIsAskedAboutOnLeavingAndKeptWithNo) {
  CContactInfoPage& page = openFilled();
  // leaveField asks question 1515 about this number without waiting for Next.
  m_controls.setText(kPhoneNumber, "555 0199");
  m_presenter.answers = {kRegIdYes};
  m_controls.focus(0);
  page.leaveField(kPhoneNumber);
  EXPECT_EQ(m_presenter.shown, std::vector<int>{1515});
  EXPECT_EQ(m_controls.focused(), kPhoneNumber);

  m_presenter.answers = {kRegIdNo};
  m_controls.focus(0);
  page.leaveField(kPhoneNumber);
  // No keeps the number and lets the focus go, and Next then asks nothing more about it.
  EXPECT_EQ(m_controls.focused(), 0);
  m_presenter.shown.clear();
  EXPECT_TRUE(page.next());
  EXPECT_TRUE(m_presenter.shown.empty());
}

TEST_F(ContactPage, TheCountryDecidesTheStateListAndTheFrenchBox) {
  open();
  // The French box is checked first, so the test can see a country without the box clear it.
  m_controls.setChecked(kAddrFrench, 1);
  chooseCountry("United States");
  EXPECT_FALSE(m_controls.shown(kAddrFrench));
  EXPECT_EQ(m_controls.checked(kAddrFrench), 0);
  EXPECT_TRUE(m_controls.shown(kAddrState) && m_controls.shown(kAddrStateLabel));
  std::vector<std::string> states = items(kAddrState);
  EXPECT_EQ(states.size(), 51u);
  EXPECT_EQ(states.front(), "Alabama");
  EXPECT_NE(std::find(states.begin(), states.end(), "Texas"), states.end());

  chooseCountry("Canada");
  EXPECT_TRUE(m_controls.shown(kAddrFrench) && m_controls.enabled(kAddrFrench));
  states = items(kAddrState);
  EXPECT_EQ(states.size(), 12u);
  EXPECT_NE(std::find(states.begin(), states.end(), "Ontario"), states.end());
  m_controls.setChecked(kAddrFrench, 1);

  // Germany shows neither the state list nor its label, and clears the French box that was checked
  // under Canada.
  chooseCountry("Germany");
  EXPECT_FALSE(m_controls.shown(kAddrFrench));
  EXPECT_EQ(m_controls.checked(kAddrFrench), 0);
  EXPECT_FALSE(m_controls.shown(kAddrState) || m_controls.shown(kAddrStateLabel));
}

TEST_F(ContactPage, TheSavedCountryAndStateAreSelectedAgain) {
  // The country is set by name and by table index, 27 for Canada, and the state by name and code.
  CRegistrant::instance().address().setCountry("Canada", 27);
  CRegistrant::instance().address().setState("Quebec", "QC");
  CRegistrant::instance().address().setFrenchCorrespondence(1);
  open();
  EXPECT_EQ(m_controls.text(kAddrCountry), "Canada");
  EXPECT_EQ(m_controls.text(kAddrState), "Quebec");
  EXPECT_EQ(m_controls.checked(kAddrFrench), 1);
  // 169 is kCountryCount of reglocale.h, the whole country table.
  EXPECT_EQ(items(kAddrCountry).size(), 169u);
}

TEST_F(ContactPage, TheNameListsHoldThePrefixesAndSuffixes) {
  CRegistrant::instance().name().setSuffixText("Jr.");
  open();
  EXPECT_EQ(items(kNamePrefix), (std::vector<std::string>{"Mr.", "Ms.", "Mrs.", "Miss", "Dr."}));
  EXPECT_EQ(items(kNameSuffix).size(), 10u);
  EXPECT_EQ(m_controls.text(kNameSuffix), "Jr.");
  EXPECT_EQ(m_controls.at(kNamePrefix).maxChars, 20);
  EXPECT_EQ(m_controls.at(kNameFirst).maxChars, 30);
}

TEST_F(ContactPage, AJobTitleThatHoldsAnswer22HidesTheCompany) {
  // Selecting the variant here puts in a product whose job-title field holds answer 22, which
  // companyProduct's does not. The record's old company then stays out of what is saved.
  CProductCustomization::selectVariant("orbenix");
  CRegistrant::instance().setCompany("Old Company");
  CContactInfoPage& page = openFilled();
  EXPECT_FALSE(m_controls.shown(kContactCompany) || m_controls.shown(kContactCompanyLabel));
  EXPECT_EQ(m_controls.text(kContactJobTitleLabel), "Customer Reference:");
  // The job-title field widens to the company field's right edge: left 200 plus width 250 gives
  // 450, as declareContactControls lays them out.
  EXPECT_EQ(m_controls.right(kContactJobTitle), 450);
  EXPECT_EQ(m_controls.at(kContactJobTitle).maxChars, 60);
  m_controls.setText(kContactJobTitle, "REF-0042");
  ASSERT_TRUE(page.next());
  EXPECT_EQ(CRegistrant::instance().get("q22"), "REF-0042");
  EXPECT_EQ(CRegistrant::instance().get("company"), "");
  EXPECT_EQ(CRegistrant::instance().get("jobTitle"), "");
}

// A text of n characters whose last one takes two bytes, so that a limit counted in bytes
// would show.
std::string fullText(int n) {
  // For n = 5 this gives four a characters and one two-byte character, 5 characters in 6 bytes. n
  // must be at least 1.
  return std::string(static_cast<std::size_t>(n - 1), 'a') + "\xC3\xA9";
}

// Each field shows a text of the record up to its limit whole, and the page saves what it
// shows: the page that opens again from the record (on Back, or on the next run from the saved
// answers) has it all. A longer text keeps its head, whole characters.
TEST_F(ContactPage, EveryFieldKeepsATextUpToItsLimit) {
  struct Field {
    const char* key;
    int id;
    int maxChars;
  };
  const Field fields[] = {
      {"firstName", kNameFirst, 30},     {"initial", kNameInitial, 1},
      {"lastName", kNameLast, 30},       {"phone", kPhoneNumber, 20},
      {"extension", kPhoneExtension, 5}, {"addr2", kAddrPoBox, 50},
      {"addr1", kAddrStreet, 50},        {"city", kAddrCity, 40},
      {"zip", kAddrPostalCode, 10},      {"jobTitle", kContactJobTitle, 30},
      {"company", kContactCompany, 50},  {"email", kContactEmail, 60},
  };
  // With extra 0 each field gets exactly its limit. With extra 1 it gets one character more, and
  // the head kept is maxChars plain a's, because the dropped last character is the two-byte one.
  // For the initial, whose limit is 1, "a" followed by the two-byte character is kept as "a".
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    resetRegistrant();
    CRegistrant& r = CRegistrant::instance();
    for (const Field& f : fields) r.set(f.key, fullText(f.maxChars + extra));
    CContactInfoPage& page = open();
    // save writes the shown texts back, so the record ends up holding exactly what the fields
    // show.
    page.save();
    for (const Field& f : fields) {
      SCOPED_TRACE(f.key);
      EXPECT_EQ(m_controls.at(f.id).maxChars, f.maxChars);
      std::string head = extra == 0 ? fullText(f.maxChars) : std::string(f.maxChars, 'a');
      EXPECT_EQ(m_controls.text(f.id), head);
      EXPECT_EQ(r.get(f.key), head);
    }
  }
}

// The job-title field that holds answer 22 (the Customer Reference) takes 60 characters, and
// they stay whole when the page opens again after Back and is sent again.
TEST_F(ContactPage, ACustomerReferenceKeepsItsSixtyCharactersAcrossBack) {
  CProductCustomization::selectVariant("orbenix");
  // 4 + 56 = 60 characters, the field's limit when it holds answer 22.
  const std::string reference = "REF-" + std::string(56, '7');
  CContactInfoPage& page = openFilled();
  m_controls.setText(kContactJobTitle, reference);
  ASSERT_TRUE(page.next());
  EXPECT_EQ(CRegistrant::instance().get("q22"), reference);
  // New controls play the page built again after Back, which is filled only from the record.
  m_controls = FakeControls();
  regtest::declareContactControls(m_controls, false);
  ASSERT_TRUE(open().next());
  EXPECT_EQ(m_controls.text(kContactJobTitle), reference);
  EXPECT_EQ(CRegistrant::instance().get("q22"), reference);
  EXPECT_TRUE(m_presenter.shown.empty());
}

class JapaneseContactPage : public ContactPage {
 protected:
  void SetUp() override {
    ContactPage::SetUp();
    // The Japanese rules are loaded after the base SetUp, and the controls are declared again with
    // the prefix and suffix as free edits.
    m_language = std::make_unique<regtest::ScopedLanguage>("japanese");
    regtest::declareContactControls(m_controls, true);
  }
  void TearDown() override {
    // ScopedLanguage's destructor resets the library loader and loads English again.
    ContactPage::TearDown();
    m_language.reset();
  }
  std::unique_ptr<regtest::ScopedLanguage> m_language;
};

TEST_F(JapaneseContactPage, PrefixAndSuffixAreFreeEditsOfFiftyCharacters) {
  ASSERT_EQ(CLanguageRules::instance().index(), 4);
  std::string fifty(50, 'k');
  CRegistrant::instance().name().setSuffixText(fifty);
  CContactInfoPage& page = open();
  EXPECT_EQ(m_controls.at(kNamePrefix).maxChars, 50);
  EXPECT_EQ(m_controls.at(kNameSuffix).maxChars, 50);
  EXPECT_EQ(page.name().suffix(), fifty);
  // The prefix is read straight from its edit, with no list to choose from.
  m_controls.setText(kNamePrefix, fifty);
  EXPECT_EQ(page.name().prefix(), fifty);
  EXPECT_FALSE(m_controls.shown(kNameInitial));
  // Canada shows no French box for this language, and Japan's prefectures keep their order.
  chooseCountry("Canada");
  EXPECT_FALSE(m_controls.shown(kAddrFrench));
  chooseCountry("Japan");
  std::vector<std::string> prefectures = items(kAddrState);
  ASSERT_EQ(prefectures.size(), 47u);
  EXPECT_EQ(prefectures.front(), "Hokkaido");
  EXPECT_EQ(prefectures.back(), "Okinawa");
}

class SystemPage : public ::testing::Test {
 protected:
  // Sending the BIOS facts is switched on first, so each test loads a page whose choice starts at
  // Yes. TearDown drops any preset facts.
  void SetUp() override {
    regtest::declareSystemControls(m_controls);
    CSystemInfo::instance().setSendBios(true);
  }
  void TearDown() override { CSystemInfoPage::forgetBiosFacts(); }
  FakeControls m_controls;
};

TEST_F(SystemPage, TheChoiceLivesInTheRecordAndNoSendsNoOperatingSystem) {
  CSystemInfoPage::presetBiosFacts("Orbenix", "ZX-1", "SN123");
  {
    CSystemInfoPage page(m_controls);
    page.load();
    // load shows the record's choice as a click on the Yes button.
    EXPECT_EQ(m_controls.clicks, std::vector<int>{kSystemYes});
    EXPECT_EQ(m_controls.text(kSystemModel), "ZX-1");
    EXPECT_TRUE(m_controls.enabled(kSystemSerialLabel));
    EXPECT_EQ(m_controls.text(kSystemOs), getOsName() + " " + getOsVersion());
    // Choosing No and saving clears the operating-system answers q2 and q3 in the record.
    page.choose(false);
    page.save();
  }
  EXPECT_FALSE(CSystemInfo::instance().sendBios());
  EXPECT_EQ(CSystemInfo::instance().get("q2"), "");
  EXPECT_EQ(CSystemInfo::instance().get("q3"), "");

  m_controls.clicks.clear();
  // A new page reads the saved No back from the record.
  CSystemInfoPage again(m_controls);
  again.load();
  EXPECT_EQ(m_controls.clicks, std::vector<int>{kSystemNo});
  again.choose(true);
  again.save();
  EXPECT_EQ(CSystemInfo::instance().get("q2"), getOsName());
}

TEST_F(SystemPage, MissingBiosFactsDisableTheirLabels) {
  CSystemInfoPage::presetBiosFacts("", "", "");
  CSystemInfoPage page(m_controls);
  page.load();
  for (int label : {kSystemManufacturerLabel, kSystemModelLabel, kSystemSerialLabel}) {
    EXPECT_FALSE(m_controls.enabled(label)) << label;
  }
  EXPECT_EQ(m_controls.text(kSystemManufacturer), "");
}

}  // namespace

namespace {

class CustomerType : public ::testing::Test {
 protected:
  // Declares the three question label and list pairs as controls, after selecting the variant and
  // emptying the registrant.
  void SetUp() override {
    CProductCustomization::selectVariant("orbenix");
    CRegistrant::instance().release();
    for (int q = 0; q < 3; ++q) {
      m_controls.edit(kQuestionLabels[q]);
      m_controls.combo(kQuestionLists[q]);
    }
  }
  FakeControls m_controls;
};

TEST_F(CustomerType, SwitchingFromBusinessToHomeClearsTheBusinessAnswersInTheRecord) {
  CQuestionnaire questions;
  CCustomerType type(m_controls, questions);
  type.open();
  EXPECT_EQ(type.kind(), "BUSI");
  EXPECT_EQ(m_controls.clicks, std::vector<int>{kUseBusiness});
  EXPECT_EQ(m_controls.text(kQuestionLabels[0]), regLoadString(750));
  ASSERT_TRUE(m_controls.choose(kQuestionLists[0], regLoadString(755)));  // Finance
  // The first business answer goes into the query as q27, with the chosen item's code.
  EXPECT_NE(type.queryText().find("&q27=" + questions.business(0).selectedCode()),
            std::string::npos);

  ASSERT_TRUE(type.choose(kUseHome));
  EXPECT_EQ(m_controls.text(kQuestionLabels[0]), regLoadString(900));
  // Switching to home relabels the first question and clears its selection, which is -1 on
  // FakeControls.
  EXPECT_EQ(m_controls.selection(kQuestionLists[0]), -1);
  std::string query = type.queryText();
  // rfind from position 0 checks that the query begins with the home kind followed by q19.
  EXPECT_EQ(query.rfind("&q18=HOME&q19=", 0), 0u) << query;
  EXPECT_NE(query.find("&q27=%20"), std::string::npos) << query;  // not in use: a blank
  type.store(CRegistrant::instance());
  // store writes 1 under 7518 and nothing under 7527, so the business answer given earlier does
  // not reach the record.
  EXPECT_EQ(CRegistrant::instance().getThird("7518"), "1");
  EXPECT_EQ(CRegistrant::instance().getThird("7527"), "");

  // Back to business: the earlier choice is there again.
  ASSERT_TRUE(type.choose(kUseBusiness));
  EXPECT_EQ(m_controls.text(kQuestionLists[0]), regLoadString(755));
  // An id that is neither customer-type button is refused.
  EXPECT_FALSE(type.choose(kContactNext));
}

}  // namespace

namespace {

TEST_F(ContactPage, WithoutACountryNextAsksForOne) {
  CContactInfoPage& page = openFilled();
  // Selecting -1 leaves no country chosen, so message 207 asks for one and the focus goes to the
  // list.
  m_controls.select(kAddrCountry, -1);
  EXPECT_FALSE(page.next());
  EXPECT_EQ(m_presenter.shown, std::vector<int>{207});
  EXPECT_EQ(m_controls.focused(), kAddrCountry);
}

}  // namespace
