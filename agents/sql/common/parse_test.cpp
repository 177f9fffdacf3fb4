/*
 * Tests the command-line parser through tables of command lines, each run through the Parse
 * fixture and checked for its return code, command id, the word left for messages and chosen
 * fields of OptionsInfo. Separate loops cover name and path limits, the STOPAT and AFTER date
 * checks, refused empty database words, the masking of passwords in echoed words, and trace
 * switching. The tests share the process-wide gTrace, so the trace tests turn every flag off again
 * before they end. The echo test fills the option matrix with initializeParse before it shows any
 * word.
 */
#include "parse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "parse_testutil.h"
#include "psutil.h"
#include "root.h"

namespace {

// An empty line gives CMD_HELP. A first word that matches no command, such as "frobnicate" or the
// too short "inact", leaves command at CMD_HELP. Help topics get their own ids between 8 and 45:
// "h b d" is 10 and "help query hublor types" is 37. HELP has no row in kAllowed, so "/quiet" is
// refused for it while the three options of every command would pass.
TEST_F(Parse, CommandWordsFollowTheAbbreviationRuleAndTableOrder) {
  // A missing or unknown word after "q" or "inactiv db" leaves command on the parent id
  // (CMD_QUERY, CMD_INACTIVATE), which comes before its object.
  run({
      {"", RC_OK, CMD_HELP, nullptr, nullptr},
      {"q sql", RC_OK, CMD_QUERY_SQL, "sql", nullptr},
      {"quer sql", RC_OK, CMD_QUERY_SQL, "sql", nullptr},
      {"Q ZARNAK", RC_OK, CMD_QUERY_ZARNAK, "ZARNAK", nullptr},
      {"q", RC_PARSE_MISSING_WORD, CMD_QUERY, "q", nullptr},
      {"q nothing", RC_PARSE_UNKNOWN_KEYWORD, CMD_QUERY, "nothing", nullptr},
      {"inact db *", RC_PARSE_UNKNOWN_KEYWORD, CMD_HELP, "inact", nullptr},
      {"inactiv db *", RC_OK, CMD_INACTIVATE_ALL, "*", nullptr},
      {"inactiv db", RC_PARSE_MISSING_WORD, CMD_INACTIVATE, "db", nullptr},
      {"inactiv db bogus", RC_PARSE_UNKNOWN_KEYWORD, CMD_INACTIVATE, "bogus", nullptr},
      {"b db", RC_OK, CMD_BACKUP_FULL, "db",
       [](OptionsInfo& o) { EXPECT_EQ(testNames(o.dbNameList), Names{"db"}); }},
      {"?", RC_OK, CMD_HELP, "?", nullptr},
      {"??", RC_OK, CMD_HELP_HELP, "??", nullptr},
      {"h *", RC_OK, CMD_HELP, "*", nullptr},
      {"h ??", RC_PARSE_UNKNOWN_KEYWORD, CMD_HELP, "??", nullptr},
      {"h b d", RC_OK, 10, "d", nullptr},
      {"help query hublor types", RC_OK, 37, "types", nullptr},
      {"? inactiv *", RC_OK, 19, "*", nullptr},
      {"h q", RC_OK, 26, "q", nullptr},
      {"h /quiet", RC_PARSE_NOT_ALLOWED, CMD_HELP, "/quiet", nullptr},
      {"frobnicate", RC_PARSE_UNKNOWN_KEYWORD, CMD_HELP, "frobnicate", nullptr},
  });
}

// An option word matches when it is at least the capitals of its keyword. "/filei" reaches
// FILEInfo, and "/f" is shorter than any capital prefix, so it is unknown. A plain word after the
// options is an unknown option, and a flag option given a value is a bad value.
TEST_F(Parse, OptionWordsFollowTheAbbreviationRuleAndTableOrder) {
  run({
      {"r db /file=f1", RC_OK, CMD_RESTORE_FULL, "/file=f1",
       [](OptionsInfo& o) { EXPECT_EQ(testNames(o.fileNameList), Names{"f1"}); }},
      {"q hublor db full /filei", RC_OK, CMD_QUERY_HUBLOR_FULL, "/filei",
       [](OptionsInfo& o) { EXPECT_EQ(o.bFileInfo, 1u); }},
      {"r db log=* /stopat=12:00", RC_OK, CMD_RESTORE_LOG, "/stopat=12:00",
       [](OptionsInfo& o) {
         // STOPAT stores its text and raises bStopAt.
         EXPECT_STREQ(o.szStopAt, "12:00");
         EXPECT_EQ(o.bStopAt, 1u);
       }},
      {"r db log=* /stopatm=m1", RC_OK, CMD_RESTORE_LOG, "/stopatm=m1",
       [](OptionsInfo& o) {
         // "/stopatm" is longer than STOPAT's capitals but matches STOPATMark's "STOPATM", so only
         // the mark fields are set and bStopAt stays 0.
         EXPECT_STREQ(o.szMarkName, "m1");
         EXPECT_EQ(o.bStopAtMark, 1u);
         EXPECT_EQ(o.bStopAt, 0u);
       }},
      {"b db -quiet /q", RC_OK, CMD_BACKUP_FULL, "/q",
       [](OptionsInfo& o) { EXPECT_EQ(o.bQuiet, 1u); }},
      {"b db /f", RC_PARSE_UNKNOWN_OPTION, CMD_BACKUP_FULL, "/f", nullptr},
      {"b db /quiet stray", RC_PARSE_UNKNOWN_OPTION, CMD_BACKUP_FULL, "stray", nullptr},
      {"b db /quiet=yes", RC_PARSE_BAD_VALUE, CMD_BACKUP_FULL, "/quiet=yes", nullptr},
      {"b db /LOGFile=", RC_OK, CMD_BACKUP_FULL,
       "/LOGFile=", [](OptionsInfo& o) { EXPECT_STREQ(o.szLogFile, "zarnaksql.log"); }},
      {"b db /BUFF= /buffersi=64", RC_OK, CMD_BACKUP_FULL, "/buffersi=64",
       [](OptionsInfo& o) {
         // The empty value of "/BUFF=" leaves the default of 3 buffers, as "/LOGFile=" above gives
         // the default log file name.
         EXPECT_EQ(o.nBuffers, 3);
         EXPECT_EQ(o.nBufferSize, 64);
       }},
      {"b db /buff=9", RC_PARSE_BAD_VALUE, CMD_BACKUP_FULL, "/buff=9", nullptr},
      {"b db /buff=2x", RC_PARSE_BAD_VALUE, CMD_BACKUP_FULL, "/buff=2x", nullptr},
      {"b db /old=30,5", RC_OK, CMD_BACKUP_FULL, "/old=30,5",
       [](OptionsInfo& o) { EXPECT_EQ(o.nOlderthan, 30); }},
      {"b db /old", RC_PARSE_NO_VALUE, CMD_BACKUP_FULL, "/old", nullptr},
      {"b db /adjustkb=-12,7 /adjustper", RC_OK, CMD_BACKUP_FULL, "/adjustper",
       [](OptionsInfo& o) {
         EXPECT_EQ(o.nAdjustKbEstimate, -12);
         EXPECT_EQ(o.nAdjustPercentEstimate, 0);
       }},
      {"b db /stripes=4", RC_OK, CMD_BACKUP_FULL, "/stripes=4",
       [](OptionsInfo& o) {
         EXPECT_EQ(o.nStripes, 4);
         EXPECT_EQ(o.bStripes, 1u);  // an explicit count is given as much as a bare /STRIPes
       }},
      {"b db /logprune=no", RC_OK, CMD_BACKUP_FULL, "/logprune=no",
       [](OptionsInfo& o) {
         // LOGPrune=No is stored as -1, and a bare LOGPrune is stored as 60; both raise
         // bLogPruneSpecified.
         EXPECT_EQ(o.nLogPrune, -1);
         EXPECT_EQ(o.bLogPruneSpecified, 1u);
       }},
      {"b db /logprune", RC_OK, CMD_BACKUP_FULL, "/logprune",
       [](OptionsInfo& o) {
         EXPECT_EQ(o.nLogPrune, 60);
         EXPECT_EQ(o.bLogPruneSpecified, 1u);
       }},
      {"b db /sqlauth=sql /sqlus=u /sqlp=p", RC_OK, CMD_BACKUP_FULL, "/sqlp=p",
       [](OptionsInfo& o) {
         // SQLAUTHentication=sql maps to OPT_SQLAUTH_SQLUSERID, and each of the three options sets
         // its own flag to 1.
         EXPECT_EQ(o.enumSqlAuth, OPT_SQLAUTH_SQLUSERID);
         EXPECT_STREQ(o.szSqlUser, "u");
         EXPECT_EQ(o.bSqlUser + o.bSqlPassword + o.bSqlAuthentication, 3u);
       }},
      {"q hublor db full /mountw=no", RC_OK, CMD_QUERY_HUBLOR_FULL, "/mountw=no",
       [](OptionsInfo& o) {
         // For a query, MOUNTWait=No goes to bQueryMountWait and bMountWait keeps 1. For a restore
         // (below) it clears bMountWait itself.
         EXPECT_EQ(o.bQueryMountWait, 0u);
         EXPECT_EQ(o.bMountWait, 1u);
       }},
      {"r db /mountw=no /obj=abc", RC_OK, CMD_RESTORE_FULL, "/obj=abc",
       [](OptionsInfo& o) {
         EXPECT_EQ(o.bMountWait, 0u);
         // Object names are stored in capitals.
         EXPECT_EQ(testNames(o.objectNameList), Names{"ABC"});
         EXPECT_EQ(o.bAll, 1u);  // a named backup is restored even when inactive
       }},
      {"inactiv db * /obj=abc", RC_OK, CMD_INACTIVATE_ALL, "/obj=abc",
       [](OptionsInfo& o) { EXPECT_EQ(o.bAll, 0u); }},
  });
}

// Database names are checked in bytes here: 512 bytes pass and 513 are refused. Object names pass
// at 23 characters, and paths given to TO and STANDby pass at 260; one more character refuses
// each. A trailing comma adds nothing, but an empty name at the front or in the middle is a bad
// value.
TEST_F(Parse, ListsAndNamesAtTheirLimits) {
  const std::string name512(512, 'd');  // 128 characters of 4 bytes in UTF-8
  const std::string object23(23, 'o');
  const std::string path260(260, 'p');
  const std::vector<Case> cases = {
      {"b db1,db2,", RC_OK, CMD_BACKUP_FULL, "db1,db2,",
       [](OptionsInfo& o) {
         EXPECT_EQ(testNames(o.dbNameList), (Names{"db1", "db2"}));
       }},
      {"b db1,,db2", RC_PARSE_BAD_VALUE, CMD_BACKUP_FULL, "db1,,db2", nullptr},
      {"b ,db1", RC_PARSE_BAD_VALUE, CMD_BACKUP_FULL, ",db1", nullptr},
  };
  // The table rows run first, then each limit line alone.
  run(cases);
  struct Limit {
    std::string line;
    int rc;
  };
  const Limit limits[] = {
      {"b " + name512, RC_OK},
      {"b " + name512 + "d", RC_PARSE_BAD_VALUE},
      {"r db /obj=" + object23, RC_OK},
      {"r db /obj=" + object23 + "o", RC_PARSE_BAD_VALUE},
      {"r db log=" + object23, RC_OK},
      {"r db log=" + object23 + "o", RC_PARSE_BAD_VALUE},
      {"r db /reloc=f /to=" + path260, RC_OK},
      {"r db /reloc=f /to=" + path260 + "p", RC_PARSE_BAD_VALUE},
      {"r db /standby=" + path260, RC_OK},
      {"r db /standby=" + path260 + "p", RC_PARSE_BAD_VALUE},
  };
  for (const Limit& limit : limits) {
    // The list parsers append, so the lists are cleared before each line and no name stays from
    // the line before.
    clearLists();
    // The line's length is printed on failure, which shows the limit case that failed.
    EXPECT_EQ(parse(limit.line), limit.rc) << limit.line.size();
  }
}

// STOPAT and AFTER take a date and time for SQL Server: one whose date or time has a field out
// of its range, or a word that is no month name nor AM or PM ("yesterday"), is refused before
// anything is restored; the month names SQL Server reads pass.
TEST_F(Parse, AStopPointThatIsNoDateOrTimeIsRefused) {
  // Example: "02/29/2028" passes because 2028 is a leap year, while "2026-02-29" is refused.
  // "13/01/2026" is refused because the first field is read as the month, and "24:00:00" and
  // "13PM" put an hour out of range.
  const struct {
    const char* value;
    int rc;
  } cases[] = {
      {"2026-12-01 10:45:00", RC_OK},
      {"2026-12-01T10:45:00.123", RC_OK},
      {"12/01/2026 10:45", RC_OK},
      {"02/29/2028 11:59:59PM", RC_OK},
      {"20261201", RC_OK},
      {"Dec 1 2026 10:45AM", RC_OK},
      {"December 1, 2026 10:45 PM", RC_OK},
      {"1 dec. 2026 10AM", RC_OK},
      {"10:45", RC_OK},
      {"noon", RC_PARSE_BAD_DATE_TIME},
      {"yesterday", RC_PARSE_BAD_DATE_TIME},
      {"2026-12-01 now", RC_PARSE_BAD_DATE_TIME},
      {"Decem 1 2026", RC_PARSE_BAD_DATE_TIME},
      {"2026-12-01 13PM", RC_PARSE_BAD_DATE_TIME},
      {"2026-13-45 99:00:00", RC_PARSE_BAD_DATE_TIME},
      {"2026-02-29", RC_PARSE_BAD_DATE_TIME},
      {"2026-12-01 24:00:00", RC_PARSE_BAD_DATE_TIME},
      {"2026-12-01 10:60", RC_PARSE_BAD_DATE_TIME},
      {"2026-12-01 10:45:61", RC_PARSE_BAD_DATE_TIME},
      {"13/01/2026", RC_PARSE_BAD_DATE_TIME},
      {"20261301", RC_PARSE_BAD_DATE_TIME},
      {"2026-12", RC_PARSE_BAD_DATE_TIME},
      {"Dec 1 2026 13:00PM", RC_PARSE_BAD_DATE_TIME},
  };
  // Each value is tried once as STOPAT and once as AFTER. AFTER comes after a STOPATMark word
  // because checkRestoreLog refuses AFTER without a mark. The value is appended to the last word
  // of the set.
  const std::vector<std::string> options[] = {{"/stopat="}, {"/stopatmark=m", "/after="}};
  for (const auto& c : cases) {
    for (const std::vector<std::string>& option : options) {
      std::vector<std::string> words = {"r", "db", "log=*"};
      words.insert(words.end(), option.begin(), option.end());
      words.back() += c.value;
      SCOPED_TRACE(words.back());
      TestCommandLine line(words);
      // m_Options is reset for every line, so no flag or list carries over between the two option
      // sets.
      initializeOptions(&m_Options);
      EXPECT_EQ(parseClcCmdLine(line.argc(), line.argv(), &m_Options), c.rc);
      // Only refused values have an error word to compare.
      if (c.rc == RC_OK) continue;
      ASSERT_NE(m_Options.pszErrorArg, nullptr);
      EXPECT_EQ(std::string(m_Options.pszErrorArg), words.back());  // the option shown
    }
  }
}

// An empty word where database names go names nothing: refused for every command that takes
// them, never a list that matches no database.
TEST_F(Parse, AnEmptyDatabaseNameIsRefused) {
  // Each word list keeps the empty string as a word of its own, which a blank-split text line
  // could not carry.
  const std::vector<std::vector<std::string>> lines = {
      {"backup", ""},          {"backup", "", "full"},  {"restore", ""},
      {"inactivate", "", "*"}, {"query", "hublor", ""}, {"query", "sql", ""},
  };
  for (const std::vector<std::string>& words : lines) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    // The line is kept in m_Line for the whole iteration, so its words are not freed while the
    // parse still points at them.
    m_Line = std::make_unique<TestCommandLine>(words);
    clearLists();
    initializeOptions(&m_Options);
    EXPECT_EQ(parseClcCmdLine(m_Line->argc(), m_Line->argv(), &m_Options), RC_PARSE_BAD_VALUE);
    // A refused empty word appends nothing to dbNameList.
    EXPECT_EQ(m_Options.dbNameList.getFirst(), nullptr);
  }
}

// A second object type is refused and names the later word, so "full diff" reports
// CMD_BACKUP_DIFF, while repeating "full" is accepted. "full=x" is unknown, since FULL takes no
// value. "log" without "=" is a missing word. Log and set object names are stored in capitals,
// while file and group names are kept as given. Repeated "file=" words append to one list.
TEST_F(Parse, OneObjectTypePerCommand) {
  run({
      {"b db full diff", RC_PARSE_BAD_VALUE, CMD_BACKUP_DIFF, "diff", nullptr},
      {"b db full full", RC_OK, CMD_BACKUP_FULL, "full", nullptr},
      {"b db full=x", RC_PARSE_UNKNOWN_KEYWORD, CMD_BACKUP_FULL, "full=x", nullptr},
      {"r db log=*", RC_OK, CMD_RESTORE_LOG, "log=*",
       [](OptionsInfo& o) { EXPECT_EQ(testNames(o.logObjectNameList), Names{"*"}); }},
      {"r db log", RC_PARSE_MISSING_WORD, CMD_RESTORE_LOG, "log", nullptr},
      {"r db log=ab,cd", RC_OK, CMD_RESTORE_LOG, "log=ab,cd",
       [](OptionsInfo& o) {
         EXPECT_EQ(testNames(o.logObjectNameList), (Names{"AB", "CD"}));
       }},
      {"inactiv db set=x1", RC_OK, CMD_INACTIVATE_SET, "set=x1",
       [](OptionsInfo& o) { EXPECT_EQ(testNames(o.setObjectNameList), Names{"X1"}); }},
      {"b db group=g1 /quiet", RC_OK, CMD_BACKUP_GROUP, "/quiet",
       [](OptionsInfo& o) { EXPECT_EQ(testNames(o.groupNameList), Names{"g1"}); }},
      {"r db file=f1 file=f2", RC_OK, CMD_RESTORE_FILE, "file=f2",
       [](OptionsInfo& o) {
         EXPECT_EQ(testNames(o.fileNameList), (Names{"f1", "f2"}));
       }},
      {"q hublor db types", RC_OK, CMD_QUERY_HUBLOR_TYPES, "types", nullptr},
      {"q hublor db", RC_OK, CMD_QUERY_HUBLOR_ALL, "db", nullptr},
      {"q hublor", RC_OK, CMD_QUERY_HUBLOR, "hublor", nullptr},
  });
}

// In the place of a database list a word led by "-" or "/" is an option, also when it names
// no known option: a mistyped option must not become a database that matches nothing.
TEST_F(Parse, AnOptionWordIsNeverADatabaseName) {
  // "b /quiet" fails on the missing database list and names "b", not the option. "q sql /typo"
  // stays CMD_QUERY_SQL with an empty list, whereas a real name moves the command to
  // CMD_QUERY_SQL_DATABASES.
  run({
      {"b /quiet", RC_PARSE_MISSING_WORD, CMD_BACKUP_FULL, "b", nullptr},
      {"r -typo", RC_PARSE_MISSING_WORD, CMD_RESTORE_FULL, "r", nullptr},
      {"q sql /typo", RC_PARSE_UNKNOWN_OPTION, CMD_QUERY_SQL, "/typo",
       [](OptionsInfo& o) { EXPECT_EQ(o.dbNameList.getCount(), 0u); }},
      {"q sql db1", RC_OK, CMD_QUERY_SQL_DATABASES, "db1", nullptr},
      {"q hublor -typo", RC_PARSE_UNKNOWN_OPTION, CMD_QUERY_HUBLOR, "-typo", nullptr},
  });
}

// Both "." and "(local)", and a bare SQLSERVer, become m_Computer, the computer name the fixture
// holds. Any instance part after them is kept, and any other server name is stored as given.
TEST_F(Parse, SqlServerNamesThisComputer) {
  const std::string computer = m_Computer;
  run({
      {"b db /sqlserv=.", RC_OK, CMD_BACKUP_FULL, "/sqlserv=.",
       [computer](OptionsInfo& o) {
         EXPECT_EQ(o.szSqlServer, computer);
         EXPECT_EQ(o.bSqlServer, 1u);
       }},
      {"b db /sqlserv", RC_OK, CMD_BACKUP_FULL, "/sqlserv",
       [computer](OptionsInfo& o) { EXPECT_EQ(o.szSqlServer, computer); }},
      {"b db /sqlserv=(local)\\INST2", RC_OK, CMD_BACKUP_FULL, "/sqlserv=(local)\\INST2",
       [computer](OptionsInfo& o) { EXPECT_EQ(o.szSqlServer, computer + "\\INST2"); }},
      {"b db /sqlserv=prod\\x", RC_OK, CMD_BACKUP_FULL, "/sqlserv=prod\\x",
       [](OptionsInfo& o) { EXPECT_STREQ(o.szSqlServer, "prod\\x"); }},
  });
  // A joined name longer than the field is refused, not cut.
  ASSERT_GE(computer.size(), 2u);
  // The computer name has at least 2 characters and replaces the 1-character ".", so the joined
  // name is longer than the word given. Both this 32-character word and the next, one longer, are
  // refused.
  std::string value = ".\\" + std::string(30, 'i');
  EXPECT_EQ(parse("b db /sqlserv=" + value), RC_PARSE_BAD_VALUE);
  EXPECT_EQ(parse("b db /sqlserv=" + value + "i"), RC_PARSE_BAD_VALUE);
}

// The words after the command fill the old, new and verify passwords in order. An option ends
// them, leaving the new password empty, and the command alone is accepted.
TEST_F(Parse, ChangePasswordTakesUpToThreeWords) {
  run({
      {"changehublorp old new new2", RC_OK, CMD_CHANGE_PASSWORD, "new2",
       [](OptionsInfo& o) {
         EXPECT_STREQ(o.szHublorPassword, "old");
         EXPECT_STREQ(o.szNewHublorPassword, "new");
         EXPECT_STREQ(o.szVerifyHublorPassword, "new2");
       }},
      {"changehublorp old /hublornod=n1", RC_OK, CMD_CHANGE_PASSWORD, "/hublornod=n1",
       [](OptionsInfo& o) {
         EXPECT_STREQ(o.szNewHublorPassword, "");
         EXPECT_STREQ(o.szHublorNode, "n1");
       }},
      {"changehublorp", RC_OK, CMD_CHANGE_PASSWORD, "changehublorp", nullptr},
  });
  // A 65-character password word is refused.
  EXPECT_EQ(parse("changehublorp " + std::string(65, 'p')), RC_PARSE_BAD_VALUE);
}

// The words a refused command line is echoed with: every password, given as an option or as an
// argument of CHANGEHUBLORPassword, is a star, and so is every word that may be one on a mistyped
// line (after an unknown option, a password option without its value, or with ':' for '=', an
// option misspelled).
TEST_F(Parse, EchoedWordsNeverShowAPassword) {
  // "changehublo" names no command, so its argument is not masked. "/sqlp /sqlauth=sql" shows the
  // next word because it is an option, not a value. "/bogus=pw" and "hublorpw=pw" are masked
  // because an unknown option, or a name holding "PW", may carry a password.
  const std::pair<const char*, const char*> kLines[] = {
      {"changehublorpassword old new new2 extra", "changehublorpassword * * * extra"},
      {"CHANGEHUBLORP old /hublornod=n1 new", "CHANGEHUBLORP * /hublornod=n1 *"},
      {"traceparser changehublorp old new", "traceparser changehublorp * *"},
      {"changehublorp /hublorpassword=old", "changehublorp /hublorpassword=*"},
      {"b db /sqlp=pw /HUBLORP=pw stray", "b db /sqlp=* /HUBLORP=* stray"},
      {"q hublor old new", "q hublor old new"},
      {"changehublo old", "changehublo old"},  // no such command: nothing is a password
      {"changehublorpassword old /bogus new1 new2", "changehublorpassword * * * *"},
      {"changehublorpassword /bogus=x old new new2 /hublornod=n1",
       "changehublorpassword * * * * /hublornod=n1"},
      {"b db /sqlpassword:pw", "b db /sqlpassword:*"},
      {"b db /sqlpassword= pw", "b db /sqlpassword=* *"},
      {"b db -HUBLORP pw /sqlauth=sql", "b db -HUBLORP * /sqlauth=sql"},
      {"b db /sqlp /sqlauth=sql", "b db /sqlp /sqlauth=sql"},
      {"set sqlpassword=pw", "set sqlpassword=*"},
      {"b sqlprod /sqlauth=sql c:x", "b sqlprod /sqlauth=sql c:x"},
      // A misspelled password option, or any word of a name a password may go under.
      {"b db /sqlpasword=pw", "b db /sqlpasword=*"},
      {"b db -hublorpasswrd:pw", "b db -hublorpasswrd:*"},
      {"b db /sqlserv=.\\ins /bogus=pw", "b db /sqlserv=.\\ins /bogus=*"},
      {"set hublorpw=pw", "set hublorpw=*"},
  };
  // The option matrix is filled before the words are shown, and a table error stops the test here.
  ASSERT_EQ(initializeParse(), RC_OK);
  for (const auto& [line, shown] : kLines) {
    TestCommandLine words(line);
    std::string echo;
    // Word 0 is the program name, so the echo starts at 1 and joins words with one blank.
    for (int i = 1; i < words.argc(); i++) {
      echo += (i > 1 ? " " : "") + parseShownArgument(words.argc(), words.argv(), i);
    }
    EXPECT_EQ(echo, shown) << line;
  }
}

// An accepted SET names its value word ("4", "AMeng") in the error word, while a refused one names
// the whole keyword=value word. Commands 85 to 95 accept only CONFIGfile beyond the options of
// every command, so "/quiet" is not allowed with SET STRIPes.
TEST_F(Parse, SetKeywordsAndTheirValues) {
  run({
      {"set", RC_PARSE_MISSING_WORD, CMD_SET, "set", nullptr},
      {"set buffers", RC_PARSE_MISSING_WORD, CMD_SET_BUFFERS, "buffers", nullptr},
      {"set buffers=9", RC_PARSE_BAD_VALUE, CMD_SET_BUFFERS, "buffers=9", nullptr},
      {"set buffers=4", RC_OK, CMD_SET_BUFFERS, "4",
       [](OptionsInfo& o) { EXPECT_STREQ(o.pszSetValue, "4"); }},
      {"set frob=1", RC_PARSE_UNKNOWN_KEYWORD, CMD_SET, "frob=1", nullptr},
      {"set language=german", RC_PARSE_BAD_VALUE, CMD_SET_LANGUAGE, "language=german", nullptr},
      {"set lang=AMeng", RC_OK, CMD_SET_LANGUAGE, "AMeng", nullptr},
      {"set sqlauth=sql", RC_OK, CMD_SET_SQLAUTH, "sql",
       [](OptionsInfo& o) { EXPECT_EQ(o.enumSqlAuth, OPT_SQLAUTH_SQLUSERID); }},
      {"set sqlauth=other", RC_PARSE_BAD_VALUE, CMD_SET_SQLAUTH, "sqlauth=other", nullptr},
      {"set logprune=no", RC_OK, CMD_SET_LOGPRUNE, "no", nullptr},
      {"set logprune=10000", RC_PARSE_BAD_VALUE, CMD_SET_LOGPRUNE, "logprune=10000", nullptr},
      {"set mountw=maybe", RC_PARSE_BAD_VALUE, CMD_SET_MOUNTWAIT, "mountw=maybe", nullptr},
      {"set fromsqlserver=abcdefghijklmnop", RC_PARSE_BAD_VALUE, CMD_SET_FROMSQLSERVER,
       "fromsqlserver=abcdefghijklmnop", nullptr},
      {"set timeformat=4 /configfile=x.cfg", RC_OK, CMD_SET_TIMEFORMAT, "/configfile=x.cfg",
       [](OptionsInfo& o) { EXPECT_STREQ(o.szConfigFile, "x.cfg"); }},
      {"set stripes=4 /quiet", RC_PARSE_NOT_ALLOWED, CMD_SET_STRIPES, "/quiet", nullptr},
  });
}

TEST_F(Parse, TraceFlagsSwitchTheTrace) {
  // "ALL,-NLS" turns every flag on and then turns NLS off again, as the checks below show.
  ASSERT_EQ(parse("q zarnak -TRACEFL=ALL,-NLS"), RC_OK);
  gTraceEchoP = nullptr;
  ASSERT_EQ(gTrace.open(""), RC_OK);  // active without a file: the flags show
  EXPECT_TRUE(gTrace.isOn(TRC_PARSE));
  EXPECT_TRUE(gTrace.isOn(TRC_CONFIG));
  EXPECT_FALSE(gTrace.isOn(TRC_NLS));
  // The trace is process-wide, so its flags are cleared before the next parses and tests.
  gTrace.setFlag(TRC_ALL, 0);
  gTrace.close();
  // One unknown flag name refuses the whole value.
  EXPECT_EQ(parse("q zarnak -TRACEFL=ALL,bogus"), RC_PARSE_BAD_VALUE);
  EXPECT_EQ(parse("q zarnak -TRACEFL"), RC_PARSE_NO_VALUE);
  gTrace.setFlag(TRC_ALL, 0);
}

TEST_F(Parse, TraceParserWordsOpenTheDefaultTraceFile) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory is moved to the fixture's root, where the default trace file is created.
  std::filesystem::current_path(m_Root.path());
  // Any number of TRACEPARSER words in any case may lead the line.
  ASSERT_EQ(parse("TRACEPARSER traceparser q sql"), RC_OK);
  EXPECT_EQ(m_Options.command, CMD_QUERY_SQL);
  EXPECT_STREQ(m_Options.szTraceFile, "zarnaksql.trc");
  // TRACEPARSER alone leaves the line empty after it, which gives CMD_HELP.
  ASSERT_EQ(parse("TRACEPARSER"), RC_OK);
  EXPECT_EQ(m_Options.command, CMD_HELP);
  gTrace.setFlag(TRC_ALL, 0);
  // The trace is closed before the file's size is read.
  gTrace.close();
  EXPECT_GT(std::filesystem::file_size(m_Root.path() / "zarnaksql.trc"), 0u);
  std::filesystem::current_path(before);
}

}  // namespace
