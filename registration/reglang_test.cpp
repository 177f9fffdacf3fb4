// The language choice from locale names and given names, its library, and the language
// object's answers.
#include "reglang.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <set>
#include <vector>

#include "regcustom.h"
#include "reglocale.h"

namespace {

// Each language and territory pair that the table knows becomes Language_Country, and the codeset
// and any @ modifier carry over, as de_CH.UTF-8@euro shows. sr_RS@latin comes out as sr_RS,
// unmapped. A bare language such as en gives only the language name, and an unknown pair such as
// xx_YY passes through unchanged.
TEST(LocaleNames, PosixNamesTakeTheFormTheTablesKnow) {
  const std::pair<const char*, const char*> cases[] = {
      {"fr_CA.UTF-8", "French_Canada.UTF-8"},
      {"pt_BR", "Portuguese_Brazil"},
      {"zh_TW.UTF-8", "Chinese_Taiwan.UTF-8"},
      {"de_CH.UTF-8@euro", "German_Switzerland.UTF-8@euro"},
      {"sr_RS@latin", "sr_RS"},
      {"en", "English"},
      {"C", "C"},
      {"xx_YY.UTF-8", "xx_YY.UTF-8"},
  };
  for (const auto& [posix, mapped] : cases) EXPECT_EQ(regMapLocaleName(posix), mapped) << posix;
}

// The language part of a locale in table form leads to its index, and C or an unknown language
// gives -1. The same index also gives the three-letter code, and the library name for index 18
// ends in that code and kResourceLibrarySuffix.
TEST(LanguageTable, LocaleNamesAndGivenNamesFindTheirIndex) {
  const std::pair<const char*, int> locales[] = {
      {"French_Canada.1252", 9},
      {"Portuguese_Brazil.1252", 22},
      {"Portuguese_Portugal.1252", 21},
      {"Chinese_Taiwan.950", 12},
      {"Chinese_People's Republic of China.936", 5},
      {"English_United States.1252", 18},
      {"Spanish - Modern Sort_Spain.1252", 10},
      {"C", -1},
      {"Klingon_Space.1252", -1},
  };
  for (const auto& [locale, index] : locales) {
    // languageIndex gets the language part that regLanguageNameOfLocale finds, so the sort-order
    // name "Spanish - Modern Sort" still finds index 10.
    EXPECT_EQ(languageIndex(regLanguageNameOfLocale(locale)), index) << locale;
  }
  EXPECT_EQ(languageIndex("german"), 11);
  EXPECT_EQ(languageIndex("German"), -1);  // names compare exactly
  EXPECT_EQ(languageIndex("endoflist"), -1);
  EXPECT_EQ(languageCode(22), "PTB");
  EXPECT_EQ(languageLibraryName(18, "Orbenix"),
            std::string("TamrelOrbENU") + kResourceLibrarySuffix);
}

// The country part of a locale picks its index in the country table. A country the table lacks,
// and C, which has none, both give 158, the United States index of reglocale.h. A bare lowercase
// name like japan still finds Japan.
TEST(LanguageTable, TheCountryOfALocale) {
  const std::pair<const char*, int> cases[] = {
      {"English_United States.1252", 158},
      {"French_Canada.UTF-8", 27},
      {"German_Switzerland", 143},
      {"Chinese_People's Republic of China.936", 33},
      {"English_Atlantis.1252", 158},
      {"C", 158},
      {"japan", 76},
  };
  for (const auto& [locale, country] : cases)
    EXPECT_EQ(regCountryOfLocale(locale), country) << locale;
}

// A language library that holds one string.
class CFakeLibrary : public CRegResourceModule {
 public:
  // Only id 313 is known and any other id reports failure, so a test can tell this library's
  // answer from the program's own strings.
  bool loadString(int id, std::string& text) const override {
    if (id != 313) return false;
    text = "Enregistrement";
    return true;
  }
};

// Each test sets LC_ALL and the variant, and installs a loader that records every library file
// asked for and builds a library only for names in m_Present. TearDown puts back LC_ALL, the C
// run-time locale, the loader and the resource module.
class LanguageChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("LC_ALL");
    m_HadLcAll = old != nullptr;
    m_OldLcAll = m_HadLcAll ? old : "";
    // Copied into a string because the name that setlocale returns may be overwritten by the
    // locale calls the tests make.
    m_OldLocale = std::setlocale(LC_ALL, nullptr);
    CProductCustomization::selectVariant("orbenix");
    regSetLibraryLoader([this](const std::string& fileName) -> std::unique_ptr<CRegResourceModule> {
      m_Asked.push_back(fileName);
      if (m_Present.count(fileName) == 0) return nullptr;
      return std::make_unique<CFakeLibrary>();
    });
  }
  void TearDown() override {
    if (m_HadLcAll) setenv("LC_ALL", m_OldLcAll.c_str(), 1);
    if (!m_HadLcAll) unsetenv("LC_ALL");
    std::setlocale(LC_ALL, m_OldLocale.c_str());
    regSetLibraryLoader(nullptr);
    regSetResourceModule(nullptr);
  }
  // LC_ALL is set with overwrite, so it outranks LC_CTYPE and LANG when the rules read the user's
  // locale.
  CLanguageRules& fromLocale(const char* posix) {
    setenv("LC_ALL", posix, 1);
    return CLanguageRules::chooseFromLocale();
  }
  std::set<std::string> m_Present;
  std::vector<std::string> m_Asked;
  bool m_HadLcAll = false;
  std::string m_OldLcAll, m_OldLocale;
};

TEST_F(LanguageChoice, FromTheLocaleLoadsThatLanguagesLibrary) {
  m_Present = {"TamrelOrbFRA.res", "TamrelOrbPTB.res"};
  CLanguageRules& french = fromLocale("fr_CA.UTF-8");
  EXPECT_EQ(french.index(), 9);
  EXPECT_TRUE(french.hasLibrary());
  EXPECT_EQ(regLoadString(313), "Enregistrement");
  EXPECT_EQ(regLocaleName(), "French_Canada.UTF-8");
  EXPECT_EQ(&CLanguageRules::instance(), &french);

  // Choosing again replaces the earlier choice, and the last file asked for is the one for
  // Brazilian Portuguese.
  EXPECT_EQ(fromLocale("pt_BR.UTF-8").index(), 22);
  EXPECT_EQ(m_Asked.back(), "TamrelOrbPTB.res");
}

TEST_F(LanguageChoice, AnUnknownLanguageOrAMissingLibraryFallsBackToEnglish) {
  m_Present = {"TamrelOrbENU.res"};
  // The English library is erased before each locale, so none of the three finds one. German's
  // missing library falls back to index 18 without a request for the English file, which is why
  // only three names are recorded.
  for (const char* posix : {"xx_YY.UTF-8", "C", "de_DE.UTF-8"}) {
    m_Present.erase("TamrelOrbENU.res");
    CLanguageRules& rules = fromLocale(posix);
    EXPECT_EQ(rules.index(), 18) << posix;
    EXPECT_FALSE(rules.hasLibrary());
    EXPECT_EQ(regLoadString(313), "Veltrona Product Registration");  // the program's own
  }
  EXPECT_EQ(m_Asked,
            (std::vector<std::string>{"TamrelOrbENU.res", "TamrelOrbENU.res", "TamrelOrbDEU.res"}));
  // Under another variant the file name changes with it, and swiss asks for the German library
  // before falling back.
  CProductCustomization::selectVariant("veltrona");
  EXPECT_EQ(CLanguageRules::load("swiss").index(), 18);
  EXPECT_EQ(m_Asked.back(), "TamrelVelDEU.res");
}

TEST_F(LanguageChoice, TheLanguageObjectAnswersByLanguageAndCountry) {
  m_Present = {"TamrelOrbENU.res", "TamrelOrbFRA.res", "TamrelOrbJPN.res",
               "TamrelOrbPTB.res", "TamrelOrbDEU.res", "TamrelOrbKOR.res"};
  // Collects the country indices, out of these six, for which the rules show a state list.
  auto statesShown = [&](const CLanguageRules& rules) {
    std::vector<int> shown;
    for (int country : {21, 27, 51, 76, 143, 158}) {
      if (rules.showState(country)) shown.push_back(country);
    }
    return shown;
  };
  CLanguageRules& english = fromLocale("en_CA.UTF-8");
  EXPECT_EQ(english.languageCodeText(), "en_CA");
  EXPECT_EQ(statesShown(english), (std::vector<int>{21, 27, 76, 158}));
  EXPECT_EQ(fromLocale("en_US.UTF-8").languageCodeText(), "en_US");
  // en_GB gets no territory form and answers the language code instead.
  EXPECT_EQ(fromLocale("en_GB.UTF-8").languageCodeText(), "ENU");

  CLanguageRules& french = CLanguageRules::load("french");
  EXPECT_EQ(french.languageCodeText(), "fr_CA");
  EXPECT_EQ(statesShown(french), (std::vector<int>{27}));
  EXPECT_TRUE(french.offerFrenchCorrespondence());
  EXPECT_EQ(statesShown(CLanguageRules::load("japanese")), (std::vector<int>{76}));
  EXPECT_EQ(statesShown(CLanguageRules::load("ptb")), (std::vector<int>{21}));
  CLanguageRules& german = CLanguageRules::load("german");
  EXPECT_EQ(german.languageCodeText(), "DEU");
  EXPECT_TRUE(statesShown(german).empty());
  EXPECT_TRUE(german.showSuffix());
  EXPECT_FALSE(german.showInitial());
  EXPECT_FALSE(CLanguageRules::load("korean").showFirstName());
  EXPECT_FALSE(CLanguageRules::load("ptb").showPoBox());
}

}  // namespace
