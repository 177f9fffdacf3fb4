/*
 * Checks the statements the restore plan yields once sqlBuildRestoreStatement has written them.
 * Each case sets parameters and a selection of database sales, builds the plan over three listed
 * stripes, and compares the text with a golden statement; the emulated server of the case's
 * version must also accept it. Further tests cover quoting read back by the server, cancelling,
 * statements without devices, matching of low-level names, a missing database record, stop-time
 * forms and texts with no terminator.
 */
#include "sqlrestoreplan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sqlstmt_testutil.h"
#include "sqltime.h"
#include "tsql.h"

namespace {

// The restore selection of database sales: groups g1 (files f1a, f1b) and g2 (f2a, f2b).
class Selection {
 public:
  // The record points at this object's own lists, so a Selection must outlive any plan built from
  // its record.
  Selection() {
    db.usVersion = 1;
    db.pGroupList = &groups;
    db.pFileList = &files;
    db.pRelocateList = &moves;
    for (const char* name : {"g1", "g2"}) {
      SqlMetaGroupInfo g{};
      strcpy(g.szGroupName, name);
      g.lGroupNumFiles = 2;
      groups.addTail(&g);
    }
    SqlMetaGroupInfo* g1 = groups.getFirst();
    SqlMetaGroupInfo* g2 = groups.getNext(g1);
    // Each file is linked to its group by pointer, the same link addSelection matches on.
    for (auto [group, name] : {std::pair{g1, "f1a"}, {g1, "f1b"}, {g2, "f2a"}, {g2, "f2b"}}) {
      SqlMetaFileInfo f{};
      f.peFileGroup = group;
      strcpy(f.szFileLogicalName, name);
      files.addTail(&f);
    }
  }
  // Counts from 0 in insertion order: groups g1 and g2, files f1a, f1b, f2a and f2b.
  SqlMetaGroupInfo* group(int i) {
    SqlMetaGroupInfo* g = groups.getFirst();
    while (i-- > 0) g = groups.getNext(g);
    return g;
  }
  SqlMetaFileInfo* file(int i) {
    SqlMetaFileInfo* f = files.getFirst();
    while (i-- > 0) f = files.getNext(f);
    return f;
  }
  // The database-level flag is set as well, because build looks at the lists only when that flag
  // is set.
  void selectGroup(int i) {
    group(i)->bGroupIsSelected = 1;
    db.bDbGroupIsSelected = 1;
  }
  // Also marks the file's group and the database, the two flags addSelection needs before it looks
  // at a group's files at all.
  void selectFile(int i) {
    file(i)->bFileIsSelected = 1;
    file(i)->peFileGroup->bGroupFileIsSelected = 1;
    db.bDbFileIsSelected = 1;
  }
  void move(const char* logical, const char* physical) {
    SqlRelocatePair p{};
    strcpy(p.szLogicalName, logical);
    strcpy(p.szPhysicalName, physical);
    moves.addTail(&p);
  }

  SqlHublorDbElement db{};
  CLinkedList<SqlMetaGroupInfo> groups;
  CLinkedList<SqlMetaFileInfo> files;
  CLinkedList<SqlRelocatePair> moves;
};

// ll is the low-level name and version the server's major version. stripes is the count given to
// sqlCollectDevices, and setup fills the parameters and the selection before the build.
struct RestoreCase {
  const char* what;
  const char* ll;
  long version;
  int stripes;
  void (*setup)(SqlRestoreParameters&, Selection&);
  const char* expected;
};

// Each expected text is read with recovery in mind: RECOVERY comes from bRecovery, or from a stop
// flag on a log.
const RestoreCase kRestoreCases[] = {
    {"full, recovery", "\\full", 8, 1, [](SqlRestoreParameters& p, Selection&) { p.bRecovery = 1; },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "RECOVERY"},
    {"three stripes, two commas", "\\full", 8, 3, [](SqlRestoreParameters&, Selection&) {},
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1',VIRTUAL_DEVICE=N'd2',"
     "VIRTUAL_DEVICE=N'd3' WITH BLOCKSIZE=512, NORECOVERY"},
    {"a stripe count beyond the list leaves no trailing comma", "\\full", 8, 5,
     [](SqlRestoreParameters&, Selection&) {},
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1',VIRTUAL_DEVICE=N'd2',"
     "VIRTUAL_DEVICE=N'd3' WITH BLOCKSIZE=512, NORECOVERY"},
    {"buffers", "\\difffull", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       p.ulNumSqlBuffers = 4;
       p.ulSqlBufferSize = 65;
       p.bReplace = 1;
       p.bRecovery = 1;
     },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "BUFFERCOUNT=4, MAXTRANSFERSIZE=131072, RECOVERY, REPLACE"},
    {"restricted user", "\\full", 8, 1,
     [](SqlRestoreParameters& p, Selection&) { p.bRestrictedUserOnly = 1; },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "RESTRICTED_USER, NORECOVERY"},
    {"version 7: dbo only, no partial", "\\full", 7, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // On version 7, DBO_ONLY takes the place of RESTRICTED_USER and PARTIAL is dropped.
       p.bRestrictedUserOnly = 1;
       p.bPartial = 1;
       p.bRecovery = 1;
     },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "DBO_ONLY, RECOVERY"},
    {"partial full with a group keeps recovery", "\\full", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       // A partial restore of a full backup keeps RECOVERY despite its group selection.
       p.bPartial = 1;
       p.bRecovery = 1;
       s.selectGroup(0);
     },
     "USE master RESTORE DATABASE [sales] FILEGROUP=N'g1' from VIRTUAL_DEVICE=N'd1' WITH "
     "BLOCKSIZE=512, PARTIAL, RECOVERY"},
    {"partial only for a full backup", "\\difffull", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // A differential is not a full backup, so PARTIAL is dropped; with no selection, RECOVERY
       // stays.
       p.bPartial = 1;
       p.bRecovery = 1;
     },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "RECOVERY"},
    {"group selection forces norecovery", "\\group", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       // Without PARTIAL, the group selection turns bRecovery 1 into NORECOVERY.
       p.bRecovery = 1;
       s.selectGroup(1);
     },
     "USE master RESTORE DATABASE [sales] FILEGROUP=N'g2' from VIRTUAL_DEVICE=N'd1' WITH "
     "BLOCKSIZE=512, NORECOVERY"},
    {"whole group then files of another", "\\set", 8, 1,
     [](SqlRestoreParameters&, Selection& s) {
       // g1 is listed as a whole. File 0 is g1's f1a, so it is not listed again; files 2 and 3 are
       // g2's f2a and f2b.
       s.selectGroup(0);
       s.selectFile(0);  // of the whole group: not listed again
       s.selectFile(2);
       s.selectFile(3);
     },
     "USE master RESTORE DATABASE [sales] FILEGROUP=N'g1', FILE=N'f2a', FILE=N'f2b' from "
     "VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, NORECOVERY"},
    {"files only", "\\file", 8, 1, [](SqlRestoreParameters&, Selection& s) { s.selectFile(1); },
     "USE master RESTORE DATABASE [sales] FILE=N'f1b' from VIRTUAL_DEVICE=N'd1' WITH "
     "BLOCKSIZE=512, NORECOVERY"},
    {"move pairs", "\\full", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       // MOVE pairs come in list order, between BLOCKSIZE and the recovery clause.
       p.bRelocate = 1;
       p.bRecovery = 1;
       s.move("sales_data", "/data/sales.mdf");
       s.move("sales_log", "/data/sales.ldf");
     },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "MOVE N'sales_data' TO N'/data/sales.mdf', MOVE N'sales_log' TO N'/data/sales.ldf', "
     "RECOVERY"},
    {"moves only when asked", "\\full", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       // The pair is in the record, but without bRelocate no MOVE is written.
       p.bRecovery = 1;
       s.move("sales_data", "/data/sales.mdf");
     },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "RECOVERY"},
    {"standby", "\\full", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       // The standby file replaces RECOVERY even though bRecovery is set.
       p.bStandby = 1;
       p.bRecovery = 1;
       strcpy(s.db.szStandbyFile, "/data/undo.dat");
     },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "STANDBY=N'/data/undo.dat'"},
    {"standby without a file falls back", "\\full", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // With no standby file named, the statement falls back to bRecovery.
       p.bStandby = 1;
       p.bRecovery = 1;
     },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "RECOVERY"},
    {"into another database", "\\full", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       p.bRecovery = 1;
       strcpy(s.db.szIntoDbName, "sales_copy");
     },
     "USE master RESTORE DATABASE [sales_copy] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "RECOVERY"},
    {"log, norecovery", "\\log", 8, 1, [](SqlRestoreParameters&, Selection&) {},
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, NORECOVERY"},
    {"log ignores the selection", "\\log", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       // A log restore ignores the group selection and PARTIAL, and keeps RECOVERY.
       s.selectGroup(0);
       p.bPartial = 1;
       p.bRecovery = 1;
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, RECOVERY"},
    {"stopat forces recovery", "\\log", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // bRecovery is left 0; the stop flag forces RECOVERY, and the time is written as the agent
       // read it.
       p.bStopAt = 1;
       strcpy(p.szDateTime, "2026-12-10 12:00:00");
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, RECOVERY, "
     "STOPAT=N'2026-12-10T12:00:00.000'"},
    {"stopat also on version 7", "\\log", 7, 1,
     [](SqlRestoreParameters& p, Selection&) {
       p.bStopAt = 1;
       strcpy(p.szDateTime, "2026-12-10 12:00:00");
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, RECOVERY, "
     "STOPAT=N'2026-12-10T12:00:00.000'"},
    // SQL Server reads a date in the login's date order: it is given the time the agent read.
    {"stopat month first, as the agent reads it", "\\log", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // Month first, with a two-digit year and a 12-hour clock: 10:45:07.5 PM becomes
       // 22:45:07.500.
       p.bStopAt = 1;
       strcpy(p.szDateTime, "01/02/26 10:45:07.5PM");
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, RECOVERY, "
     "STOPAT=N'2026-01-02T22:45:07.500'"},
    {"after a time as the agent reads it", "\\log", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // The AFTER time is rewritten the same way; a date alone gives midnight.
       p.bStopBeforeMark = 1;
       strcpy(p.szMarkName, "m1");
       p.bAfter = 1;
       strcpy(p.szAfter, "Feb 3 2026");
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, RECOVERY, "
     "STOPBEFOREMARK=N'm1' AFTER N'2026-02-03T00:00:00.000'"},
    {"stopatmark with after", "\\log", 8, 2,
     [](SqlRestoreParameters& p, Selection&) {
       // Two stripes give two devices, separated by a comma.
       p.bStopAtMark = 1;
       strcpy(p.szMarkName, "m1");
       p.bAfter = 1;
       strcpy(p.szAfter, "t1");
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1',VIRTUAL_DEVICE=N'd2' WITH "
     "BLOCKSIZE=512, RECOVERY, STOPATMARK=N'm1' AFTER N't1'"},
    {"stopbeforemark, after without a time", "\\log", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // bAfter with no time adds no AFTER clause.
       p.bStopBeforeMark = 1;
       strcpy(p.szMarkName, "m1");
       p.bAfter = 1;
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, RECOVERY, "
     "STOPBEFOREMARK=N'm1'"},
    {"stopat without a time gives the mark", "\\log", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // bStopAt with no time falls through to the mark.
       p.bStopAt = 1;
       p.bStopAtMark = 1;
       strcpy(p.szMarkName, "m1");
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, RECOVERY, "
     "STOPATMARK=N'm1'"},
    {"no marks on version 7", "\\log", 7, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // No mark clause on version 7, but the mark flag still forces RECOVERY.
       p.bStopAtMark = 1;
       strcpy(p.szMarkName, "m1");
     },
     "USE master RESTORE LOG [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, RECOVERY"},
    {"no stop clauses outside a log restore", "\\full", 8, 1,
     [](SqlRestoreParameters& p, Selection&) {
       // Stop flags count only for a log: this full backup stays NORECOVERY, since bRecovery is 0.
       p.bStopAt = 1;
       strcpy(p.szDateTime, "2026-12-10 12:00:00");
     },
     "USE master RESTORE DATABASE [sales] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "NORECOVERY"},
    {"quoting of every name and text", "\\log", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       // A ']' in the bracketed name is doubled, and a quote in each N'...' text is doubled.
       // STANDBY wins over the mark's RECOVERY.
       strcpy(s.db.szIntoDbName, "a]b");
       p.bStandby = 1;
       strcpy(s.db.szStandbyFile, "/u'ndo");
       p.bStopAtMark = 1;
       strcpy(p.szMarkName, "it's");
       p.bAfter = 1;
       strcpy(p.szAfter, "t'1");
     },
     "USE master RESTORE LOG [a]]b] from VIRTUAL_DEVICE=N'd1' WITH BLOCKSIZE=512, "
     "STANDBY=N'/u''ndo', STOPATMARK=N'it''s' AFTER N't''1'"},
    {"quoting of moves and items", "\\set", 8, 1,
     [](SqlRestoreParameters& p, Selection& s) {
       // Quotes are doubled in FILEGROUP names and in both sides of MOVE as well.
       strcpy(s.group(0)->szGroupName, "g'1");
       s.selectGroup(0);
       p.bRelocate = 1;
       s.move("l'1", "/p'1");
     },
     "USE master RESTORE DATABASE [sales] FILEGROUP=N'g''1' from VIRTUAL_DEVICE=N'd1' WITH "
     "BLOCKSIZE=512, MOVE N'l''1' TO N'/p''1', NORECOVERY"},
};

// A stripe as the device collection reads it: only its virtual device name, which appears as
// VIRTUAL_DEVICE=N'...'.
struct Stripe {
  const char* vdevName;
};

class RestoreStatementTest : public ::testing::Test {
 protected:
  // Builds the statement of one case: the stripe list always holds three devices.
  int build(const RestoreCase& c, std::string& text, uint32_t* cancelledP = nullptr) {
    // Three stripes every time, so a case's stripe count above three still yields only d1 to d3.
    for (const char* name : {"d1", "d2", "d3"}) {
      Stripe s = {name};
      stripes.addTail(&s);
    }
    SqlRestoreParameters parms{};
    Selection selection;
    c.setup(parms, selection);
    CSqlRestorePlan plan;
    // The devices are collected before build, as build requires.
    EXPECT_EQ(sqlCollectDevices(stripes, c.stripes, plan.m_Devices), 0);
    EXPECT_EQ(plan.build(parms, c.version, "\\sales", c.ll, &selection.db), 0);
    CSqlCommand command;
    char errorText[200];
    int rc = sqlBuildRestoreStatement(command, plan.m_Statement, cancelledP, errorText,
                                      sizeof errorText);
    text = statementText(command);
    // The stripe list belongs to the fixture and is reused by each case in a loop; clearing it
    // keeps every build at three stripes.
    stripes.freeAll();
    return rc;
  }
  CLinkedList<Stripe> stripes;
};

TEST_F(RestoreStatementTest, GoldenStatementsForEveryShape) {
  for (const RestoreCase& c : kRestoreCases) {
    std::string text;
    ASSERT_EQ(build(c, text), 0) << c.what;
    EXPECT_EQ(text, c.expected) << c.what;
    // The emulated server of the case's version accepts it.
    sqlengine::ParseResult parsed =
        sqlengine::parseStatement(std::u16string(text.begin(), text.end()), int(c.version));
    EXPECT_EQ(parsed.error.number, 0) << c.what << ": " << parsed.error.text;
  }
}

TEST_F(RestoreStatementTest, TheServerReadsQuotedNamesBack) {
  std::string text;
  // The second-to-last case is the quoting case.
  ASSERT_EQ(build(kRestoreCases[std::size(kRestoreCases) - 2], text), 0);
  sqlengine::ParseResult parsed =
      sqlengine::parseStatement(std::u16string(text.begin(), text.end()), 8);
  ASSERT_EQ(parsed.error.number, 0) << parsed.error.text;
  // std::get throws if the server parsed anything other than a RESTORE statement.
  const auto& r = std::get<sqlengine::RestoreStatement>(parsed.statement);
  EXPECT_EQ(r.database, "a]b");
  EXPECT_EQ(r.standbyFile, "/u'ndo");
  EXPECT_EQ(r.markName, "it's");
  EXPECT_EQ(r.after.value_or(""), "t'1");
}

// A nonzero cancel flag stops the build with 415 and leaves the command empty.
TEST_F(RestoreStatementTest, CancelBeforeTheBuildGives415) {
  uint32_t cancelled = 1;
  std::string text;
  EXPECT_EQ(build(kRestoreCases[0], text, &cancelled), 415);
  EXPECT_EQ(text, "");
}

// Without devices the statement reads no backup: it only ends the restore sequence, with
// recovery or on standby, and the emulated server reads it so.
TEST(RestoreStatement, WithoutDevicesItOnlyEndsTheSequence) {
  // With no device list, only the target, the recovery state and the standby file are written.
  const struct {
    uint32_t recovery;
    const char* standbyFileP;
    const char* expected;
  } cases[] = {
      {SQL_RECOVERY, nullptr, "USE master RESTORE DATABASE [a]]b] WITH RECOVERY"},
      {SQL_STANDBY, "/u'ndo", "USE master RESTORE DATABASE [a]]b] WITH STANDBY=N'/u''ndo'"},
  };
  for (const auto& c : cases) {
    SqlRestoreStatement s{};
    s.databaseNameP = "a]b";
    s.recovery = c.recovery;
    s.standbyFileP = c.standbyFileP;
    CSqlCommand command;
    char errorText[200];
    ASSERT_EQ(sqlBuildRestoreStatement(command, s, nullptr, errorText, sizeof errorText), 0);
    std::string text = statementText(command);
    EXPECT_EQ(text, c.expected);
    sqlengine::ParseResult parsed =
        sqlengine::parseStatement(std::u16string(text.begin(), text.end()), 8);
    ASSERT_EQ(parsed.error.number, 0) << parsed.error.text;
    const auto& r = std::get<sqlengine::RestoreStatement>(parsed.statement);
    EXPECT_EQ(r.database, "a]b");
    EXPECT_TRUE(r.devices.empty());
    EXPECT_EQ(r.recovery, c.recovery == SQL_STANDBY ? sqlengine::RestoreStatement::kStandby
                                                    : sqlengine::RestoreStatement::kRecovery);
  }
}

// Only the whole word matches, after at most one leading character.
TEST(RestorePlan, LowLevelNamesAreMatchedExactly) {
  EXPECT_TRUE(sqlIsBackupTypeLl("\\log", "log"));
  EXPECT_TRUE(sqlIsBackupTypeLl("log", "log"));
  EXPECT_FALSE(sqlIsBackupTypeLl("\\logX", "log"));
  EXPECT_FALSE(sqlIsBackupTypeLl("\\Log", "log"));
  EXPECT_FALSE(sqlIsBackupTypeLl("\\full.20261210", "full"));
}

// With no record there is no into name, selection, relocation or standby file. The name comes from
// the high-level name's first part, and recovery follows bRecovery.
TEST(RestorePlan, NoSelectionRecordMeansTheWholeDatabase) {
  SqlRestoreParameters parms{};
  parms.bRecovery = 1;
  parms.bRelocate = 1;
  parms.bStandby = 1;
  CSqlRestorePlan plan;
  ASSERT_EQ(plan.build(parms, 8, "\\sales\\PRIMARY", "\\group", nullptr), 0);
  EXPECT_STREQ(plan.m_Statement.databaseNameP, "sales");
  EXPECT_EQ(plan.m_Statement.recovery, SQL_RECOVERY);
  EXPECT_EQ(plan.m_Items.getCount(), 0u);
  EXPECT_EQ(plan.m_Moves.getCount(), 0u);
}

// Every form the agent accepts reaches the emulated server as a time it reads, the one the
// agent read: none fails there, whatever the login's date order.
TEST(RestorePlan, EveryAcceptedStopTimeIsReadByTheServerAsTheAgentReadsIt) {
  // Each form is given as written, and the server must read the same instant. Two-digit years such
  // as 26 and 28 become 2026 and 2028, and a time alone falls on 1900-01-01.
  const struct {
    const char* text;
    const char* read;
  } cases[] = {
      {"2026-12-14 03:08:56", "2026-12-14 03:08:56.000"},
      {" 2026-12-14t03:08:56.25 ", "2026-12-14 03:08:56.250"},
      {"01/02/2026 10:00 PM", "2026-01-02 22:00:00.000"},
      {"02-29-28 11:59:59PM", "2028-02-29 23:59:59.000"},
      {"2028/02/29", "2028-02-29 00:00:00.000"},
      {"December 14, 2026 10AM", "2026-12-14 10:00:00.000"},
      {"14 Dec 26", "2026-12-14 00:00:00.000"},
      {"20261214 03:08", "2026-12-14 03:08:00.000"},
      {"10:45", "1900-01-01 10:45:00.000"},
  };
  for (const auto& c : cases) {
    SqlRestoreParameters parms{};
    parms.bStopAt = 1;
    strcpy(parms.szDateTime, c.text);
    CSqlRestorePlan plan;
    ASSERT_EQ(plan.build(parms, 8, "\\sales", "\\log", nullptr), 0);
    // parseSqlTime gives no value for text it cannot read, so an unreadable time fails the ASSERT.
    std::optional<std::int64_t> read = sqlengine::parseSqlTime(plan.m_Statement.stopTextP);
    ASSERT_TRUE(read) << c.text << ": " << plan.m_Statement.stopTextP;
    EXPECT_EQ(sqlengine::formatSqlTime(*read), c.read) << c.text;
  }
}

// The mark name fills its field with no terminator; build cuts it to the field's size less one
// byte.
TEST(RestorePlan, UnterminatedTextsAreCutAtTheirFields) {
  SqlRestoreParameters parms{};
  parms.bStopAtMark = 1;
  memset(parms.szMarkName, 'm', sizeof parms.szMarkName);
  CSqlRestorePlan plan;
  ASSERT_EQ(plan.build(parms, 8, "\\sales", "\\log", nullptr), 0);
  EXPECT_EQ(strlen(plan.m_Statement.stopTextP), sizeof parms.szMarkName - 1);
}

}  // namespace
