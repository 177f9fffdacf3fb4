/*
 * Checks the command-line parser against expected outcomes. Each run row parses one command line
 * and compares the return code, the command chosen, a word and, where given, a further check on
 * the options record. The combination rows also compare the conflict text that the checks leave
 * behind. Other tests read the options record directly after parse. The last test walks the option
 * table against the allowed-option matrix, after initializeParse.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "agtrc.h"
#include "agttrc.h"
#include "parse.h"
#include "parse_testutil.h"

namespace {

// The conflict text of a combination error, and no word in error.
Check conflict(const char* text) {
  // The returned check captures only the pointer, which holds for the string literals passed here.
  // EXPECT_STREQ compares the whole text, so the leading blanks must match too.
  return [text](OptionsInfo& o) { EXPECT_STREQ(o.szConflictText, text); };
}

// Each row expects one rule that ties options together: one option needed among several, options
// that exclude each other, a single database for INTO, STANDby or RELocate, equal RELocate and TO
// counts, no wildcard in targets, and no file named twice among the TO targets.
TEST_F(Parse, CombinationChecks) {
  // In the expected conflict texts, rows refused as RC_PARSE_EXCLUSIVE lead with eight blanks and
  // the other refusals with nine, since parseSetConflict prefixes the count it is given;
  // recoveryStandbyConflict, for one, passes 8. The same-target rows expect spellings that differ
  // only in case and slash, c:\x.mdf against C:/X.MDF, to count as one file, and the text names
  // the later spelling.
  run({
      {"b db set", RC_PARSE_REQUIRED, CMD_BACKUP_SET, nullptr, conflict("         FIles GRoups")},
      {"b db set /groups=g", RC_OK, CMD_BACKUP_SET, "/groups=g", nullptr},
      {"r db set=*", RC_OK, CMD_RESTORE_SET, "set=*",
       [](OptionsInfo& o) {
         // A set=* restore fills both the file list and the group list with the single name "*".
         EXPECT_EQ(testNames(o.fileNameList), Names{"*"});
         EXPECT_EQ(testNames(o.groupNameList), Names{"*"});
       }},
      {"r db log=* /stopat=12:00 /recov=no", RC_PARSE_EXCLUSIVE, CMD_RESTORE_LOG, nullptr,
       conflict("        STOPAT RECOVery=No")},
      {"r db log=* /stopat=12:00 /after=12:00 /standby=s /stopatmark=m", RC_PARSE_EXCLUSIVE,
       CMD_RESTORE_LOG, nullptr, conflict("        STOPAT AFTER STANDby STOPATMark")},
      {"r db log=* /stopatmark=a /stopbeforemark=b", RC_PARSE_EXCLUSIVE, CMD_RESTORE_LOG, nullptr,
       conflict("        STOPATMark STOPBEFOREMark")},
      {"r db log=* /after=12:00", RC_PARSE_REQUIRED, CMD_RESTORE_LOG, nullptr,
       conflict("         STOPATMark STOPBEFOREMark")},
      {"r db log=* /after=12:00 /stopbeforemark=m", RC_OK, CMD_RESTORE_LOG, "/stopbeforemark=m",
       nullptr},
      {"r db1,db2 full /standby=u", RC_PARSE_ONE_DATABASE, CMD_RESTORE_FULL, nullptr,
       conflict("         STANDby db1,db2")},
      {"r db full /standby=u /files=f /partial", RC_PARSE_EXCLUSIVE, CMD_RESTORE_FULL, nullptr,
       conflict("        STANDby FIles PARTial")},
      {"r db full /recov=yes /groups=g", RC_PARSE_EXCLUSIVE, CMD_RESTORE_FULL, nullptr,
       conflict("        RECOVery GRoups")},
      {"r db full /recov=yes /partial", RC_PARSE_EXCLUSIVE, CMD_RESTORE_FULL, nullptr,
       conflict("        RECOVery PARTial")},
      {"r db* diff /standby=u", RC_PARSE_ONE_DATABASE, CMD_RESTORE_DIFF, nullptr, nullptr},
      {"r db diff /standby=u", RC_OK, CMD_RESTORE_DIFF, "/standby=u", nullptr},
      {"r db* /reloc=a /to=b", RC_PARSE_ONE_DATABASE, CMD_RESTORE_FULL, nullptr,
       conflict("         RELocate db*")},
      {"r db /reloc=a,b /to=x", RC_PARSE_RELOCATE_COUNT, CMD_RESTORE_FULL, nullptr, nullptr},
      {"r db /reloc=a*,b*,c /to=x,y*,z", RC_PARSE_WILDCARD, CMD_RESTORE_FULL, nullptr,
       conflict("         RELocate TO")},
      // One file named twice in TO, in two or three targets, as the same file is written.
      {"r db /reloc=a,b /to=/d/x.dat,/d/x.dat", RC_PARSE_SAME_TARGET, CMD_RESTORE_FULL, nullptr,
       conflict("         TO /d/x.dat")},
      {"r db /reloc=a,b,c /to=c:\\x.mdf,c:\\y.ldf,C:/X.MDF", RC_PARSE_SAME_TARGET, CMD_RESTORE_FULL,
       nullptr, conflict("         TO C:/X.MDF")},
      {"r db /reloc=a,b,c /to=x,y,z", RC_OK, CMD_RESTORE_FULL, "/to=x,y,z", nullptr},
      {"r db /reloc=a,b /to=x,y", RC_OK, CMD_RESTORE_FULL, "/to=x,y",
       [](OptionsInfo& o) { EXPECT_EQ(o.bRelocate, 1u); }},
      {"r db /into=x*", RC_PARSE_WILDCARD, CMD_RESTORE_FULL, nullptr,
       conflict("         dbname INTO")},
      {"r db1,db2 /into=x", RC_PARSE_ONE_DATABASE, CMD_RESTORE_FULL, nullptr,
       conflict("         INTO db1,db2")},
      {"r sales /into=a,b", RC_PARSE_ONE_DATABASE, CMD_RESTORE_FULL, nullptr,
       conflict("         INTO a,b")},
      {"r db /into=x", RC_OK, CMD_RESTORE_FULL, "/into=x",
       [](OptionsInfo& o) { EXPECT_EQ(testNames(o.intoNameList), Names{"x"}); }},
      {"r db /standby=u /recov=no", RC_PARSE_EXCLUSIVE, CMD_RESTORE_FULL, nullptr,
       conflict("        RECOVery STANDby")},
      {"r db log=* /recov /standby=u", RC_PARSE_EXCLUSIVE, CMD_RESTORE_LOG, nullptr,
       conflict("        RECOVery STANDby")},
  });
}

TEST_F(Parse, ARestoreReadsTheBackupsOfItsTargetServer) {
  // parseFromSqlServerArguments upper-cases its value, so "src" is expected back as "SRC". Without
  // /fromsqlserv the value of /sqlserv is expected, upper-cased as well.
  run({
      {"r db /sqlserv=srv2", RC_OK, CMD_RESTORE_FULL, "/sqlserv=srv2",
       [](OptionsInfo& o) { EXPECT_STREQ(o.szFromSqlServer, "SRV2"); }},
      {"r db /sqlserv=srv2 /fromsqlserv=src", RC_OK, CMD_RESTORE_FULL, "/fromsqlserv=src",
       [](OptionsInfo& o) { EXPECT_STREQ(o.szFromSqlServer, "SRC"); }},
      // also after a check failed, so that the report names the right server
      {"r db* /sqlserv=srv3 /reloc=a /to=b", RC_PARSE_ONE_DATABASE, CMD_RESTORE_FULL, nullptr,
       [](OptionsInfo& o) { EXPECT_STREQ(o.szFromSqlServer, "SRV3"); }},
  });
  // A backup with /sqlserv leaves szFromSqlServer at the computer name the fixture keeps in
  // m_Computer, so only restores take the target as their source.
  ASSERT_EQ(parse("b db /sqlserv=srv2"), RC_OK);
  EXPECT_EQ(m_Options.szFromSqlServer, m_Computer);
}

// A trace file name is refused when the trace could not keep it whole, as a log file name
// too long for its field is.
TEST_F(Parse, ATraceFileNameLongerThanTheTraceKeepsIsRefused) {
  // traceFileValue refuses a value whose length reaches TRC_FILE_NAME_SIZE, so TRC_FILE_NAME_SIZE
  // - 1 characters is the longest name kept. Extra 0 is accepted. Extra 1 gives exactly
  // TRC_FILE_NAME_SIZE characters and is refused. Extra 100 shows that a longer name is refused
  // rather than cut.
  const std::string kept(TRC_FILE_NAME_SIZE - 1, 't');
  for (size_t extra : {0, 1, 100}) {
    std::string word = "/tracefi=" + kept + std::string(extra, 'x');
    // Tags any failure with the extra count of the current pass.
    SCOPED_TRACE(extra);
    if (extra == 0) {
      ASSERT_EQ(parse("q zarnak " + word), RC_OK);
      EXPECT_EQ(std::string(m_Options.szTraceFile), kept);
    } else {
      ASSERT_EQ(parse("q zarnak " + word), RC_PARSE_BAD_VALUE);
      // The error argument is the whole option word, prefix and keyword included, not just the
      // value.
      ASSERT_NE(m_Options.pszErrorArg, nullptr);
      EXPECT_EQ(std::string(m_Options.pszErrorArg), word);
    }
  }
  // A log file name of OPT_LOG_FILE_SIZE characters is expected to be refused as well.
  const std::string longLog(OPT_LOG_FILE_SIZE, 'l');
  EXPECT_EQ(parse("q zarnak /logfile=" + longLog), RC_PARSE_BAD_VALUE);
}

TEST_F(Parse, OptionsOutsideTheirCommandsAreRefused) {
  // The help row passes because STATUSInterval and TRACEFIle are among the options every command
  // accepts. In each refused row, the word compared is the option that is not allowed.
  run({
      {"r db diff /partial", RC_PARSE_NOT_ALLOWED, CMD_RESTORE_DIFF, "/partial", nullptr},
      {"r db log=* /replace", RC_PARSE_NOT_ALLOWED, CMD_RESTORE_LOG, "/replace", nullptr},
      {"q hublor db diff /mountw", RC_PARSE_NOT_ALLOWED, CMD_QUERY_HUBLOR_DIFF, "/mountw", nullptr},
      {"q hublor db types /compat", RC_PARSE_NOT_ALLOWED, CMD_QUERY_HUBLOR_TYPES, "/compat",
       nullptr},
      {"b db /vol=c", RC_PARSE_NOT_ALLOWED, CMD_BACKUP_FULL, "/vol=c", nullptr},
      {"r db /pick", RC_PARSE_NOT_ALLOWED, CMD_RESTORE_FULL, "/pick", nullptr},
      {"changehublorp /hublorp=x", RC_PARSE_NOT_ALLOWED, CMD_CHANGE_PASSWORD, "/hublorp=x",
       nullptr},
      {"h /statusi=10 /tracefi=t.trc", RC_OK, CMD_HELP, "/tracefi=t.trc", nullptr},
  });
}

// Every row of the option matrix: the options each command accepts besides the three that
// every command accepts, as written in the command reference.
TEST(OptionMatrix, RowsOfAllowedOptions) {
  ASSERT_EQ(initializeParse(), RC_OK);
  // Lists the keywords the matrix allows for one command, less the three common ones.
  auto allowed = [](uint32_t command) {
    std::set<std::string> names;
    // Walks the table up to its row with a null keyword. The matrix is indexed by each row's id,
    // not by its position, since ids do not follow row order: FILEInfo with 13 stands before FIles
    // with 12.
    for (const ParseOptionRow* rowP = gParseOptions; rowP->keywordP != nullptr; rowP++) {
      if (optionAllowed[command][rowP->id] == 1) names.insert(rowP->keywordP);
    }
    for (const char* always : {"STATUSInterval", "TRACEFIle", "TRACEFLags"}) {
      // erase returns 1 only when the name was present, so this also checks that the command
      // allows each of the three.
      EXPECT_EQ(names.erase(always), 1u) << command << " " << always;
    }
    return names;
  };
  using S = std::set<std::string>;
  // Options shared by the backup commands 1, 3, 5 and 6; each adds its own through with.
  const S backup = {"ADJUSTKBhublorestimate",
                    "ADJUSTPERcenthublorestimate",
                    "BUFFers",
                    "BUFFERSIze",
                    "CONFIGfile",
                    "DEBUGBACKUPPATH",
                    "LOGFile",
                    "LOGPrune",
                    "MOUNTWait",
                    "OLDerthan",
                    "Quiet",
                    "SQLAUTHentication",
                    "SQLBUFFers",
                    "SQLBUFFERSIze",
                    "SQLPassword",
                    "SQLSERVer",
                    "SQLUSer",
                    "STRIPes",
                    "HUBLORNODe",
                    "HUBLOROPTFile",
                    "HUBLORPassword"};
  // base is taken by value, so backup, query and restore stay unchanged for later expectations.
  auto with = [](S base, std::initializer_list<const char*> more) {
    for (const char* nameP : more) base.insert(nameP);
    return base;
  };
  EXPECT_EQ(allowed(0), (S{"CONFIGfile", "SQLSERVer", "HUBLOROPTFile"}));
  EXPECT_EQ(allowed(1), with(backup, {"DIFFESTimate"}));
  EXPECT_EQ(allowed(3), backup);
  EXPECT_EQ(allowed(5), with(backup, {"LOGESTimate", "TRUNCate"}));
  EXPECT_EQ(allowed(6), with(backup, {"FIles", "GRoups", "INCLUDELOGBackup"}));
  EXPECT_EQ(allowed(7), (S{"CONFIGfile", "LOGFile", "LOGPrune", "HUBLORNODe", "HUBLOROPTFile"}));
  // These commands are expected to accept only the three common options.
  for (uint32_t command : {8u, 30u, 46u, 54u, 58u, 71u, 78u, 84u, 96u}) {
    EXPECT_EQ(allowed(command), S{}) << command;
  }
  const S inactivate = {"CONFIGfile",    "FROMSQLSERVer", "LOGFile", "LOGPrune",
                        "OBJect",        "OLDerthan",     "Quiet",   "HUBLORNODe",
                        "HUBLOROPTFile", "HUBLORPassword"};
  // Seven commands, 47 through 53, share one set.
  for (uint32_t command = 47; command <= 53; command++) EXPECT_EQ(allowed(command), inactivate);
  // Shared by the query commands 60 to 70, each adding its own options.
  const S query = {"BUFFers",    "BUFFERSIze",        "CONFIGfile",    "LOGFile",
                   "LOGPrune",   "SQLAUTHentication", "SQLPassword",   "SQLUSer",
                   "HUBLORNODe", "HUBLOROPTFile",     "HUBLORPassword"};
  EXPECT_EQ(allowed(60), with(query, {"COMPATibilityinfo", "SQLSERVer"}));
  EXPECT_EQ(allowed(62), with(query, {"COMPATibilityinfo", "FROMSQLSERVer"}));
  EXPECT_EQ(allowed(66), with(query, {"COMPATibilityinfo", "ACtive", "ALl", "FROMSQLSERVer",
                                      "OBJect", "FILEInfo", "MOUNTWait"}));
  EXPECT_EQ(allowed(68), with(query, {"COMPATibilityinfo", "ACtive", "ALl", "FROMSQLSERVer",
                                      "OBJect", "FILEInfo"}));
  EXPECT_EQ(allowed(70), with(query, {"ACtive", "ALl", "FROMSQLSERVer", "OBJect"}));
  // Shared by commands 74, 75 and 76. Among them, only 74 accepts PARTial and GRoups, and only 76
  // accepts AFTER, STOPAT and the mark options.
  const S restore = {"BUFFers",     "BUFFERSIze",        "CONFIGfile",    "DEBUGBACKUPPATH",
                     "DBOonly",     "FROMSQLSERVer",     "INTO",          "LOGFile",
                     "LOGPrune",    "MOUNTWait",         "OBJect",        "Quiet",
                     "RELocate",    "SQLAUTHentication", "SQLBUFFers",    "SQLBUFFERSIze",
                     "SQLPassword", "SQLSERVer",         "SQLUSer",       "STRIPes",
                     "TO",          "HUBLORNODe",        "HUBLOROPTFile", "HUBLORPassword"};
  EXPECT_EQ(allowed(74),
            with(restore, {"FIles", "GRoups", "PARTial", "RECOVery", "REPlace", "STANDby"}));
  EXPECT_EQ(allowed(75), with(restore, {"FIles", "REPlace"}));
  EXPECT_EQ(allowed(76), with(restore, {"AFTER", "RECOVery", "STANDby", "STOPAT", "STOPATMark",
                                        "STOPBEFOREMark"}));
  EXPECT_EQ(allowed(83), S{"CONFIGfile"});
  EXPECT_EQ(allowed(85), S{"CONFIGfile"});
}

}  // namespace
