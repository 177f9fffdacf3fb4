// CSqlApi::BackupSqlDatabase and CSqlApi::RestoreSqlDatabase against the emulated server:
// what is sent, cancels, and how failures become codes and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "msgids.h"
#include "msgout.h"
#include "sqlapi_testenv.h"

namespace {

// One stripe of a backup or restore: the name of the virtual device it goes through, which the
// BACKUP statement lists as VIRTUAL_DEVICE=N'...'.
struct Stripe {
  char vdevName[300];
};

// A stored backup as the query of stored backups lists it.
struct Entry {
  // The restore helper fills hl with the database and ll with the backup kind; the 4306 cases show
  // that "\log" marks a log restore and "\full" does not.
  struct {
    char hl[1025];
    char ll[257];
  } objName;
  // Set from the restore helper's dbP, which stays null unless a test passes an element such as
  // one with an into-name.
  void* hublorDbElemP;
};

class SqlStmtExecTest : public sqlapitest::SqlApiObjectFixture {
 protected:
  void SetUp() override {
    SqlApiObjectFixture::SetUp();
    // Groups are separated by ';' and each group's files by ','. So PRIMARY holds sales_data with
    // 2048, and G2 holds g2_a with 1024 and g2_b with 64.
    createDatabase("sales", "PRIMARY:sales_data:2048;G2:g2_a:1024,g2_b:64");
    loadDatabase(m_Db, "sales");
    // Two devices are listed. The backup helper asks for 2 stripes by default, so both appear in
    // the statement.
    for (const char* name : {"ZARNAKSQL-000004D2-0001", "ZARNAKSQL-000004D2-0002"}) {
      Stripe s{};
      strcpy(s.vdevName, name);
      m_Stripes.addTail(&s);
    }
    m_Server.lSqlVersionMajor = 8;
  }

  // The database's element with its groups and files in the fixture's lists.
  void loadDatabase(SqlDatabaseElement& db, const char* nameP) {
    // Zeroed so that every selection flag starts clear; each test sets only the flags it needs.
    memset(&db, 0, sizeof db);
    strcpy(db.szSqlDatabaseName, nameP);
    // The element points at the fixture's shared lists, so GetSqlDatabaseInfo fills them and
    // group() and file() can search them. A second loadDatabase adds to the same lists.
    db.pDbMessageList = &m_Messages;
    db.pDbGroupList = &m_Groups;
    db.pDbFileList = &m_Files;
    SqlDatabaseElement* dbP = &db;
    uint32_t* noCancelP = nullptr;
    // An ASSERT in a void helper ends only the helper, so the calling test goes on even if the
    // database did not load.
    ASSERT_EQ(m_Api->GetSqlDatabaseInfo(&dbP, &noCancelP), 0) << m_Api->ErrorText();
  }

  // m_Msg is cleared first so that a test reads only this call's text. The info is taken by value
  // and its address is passed.
  int backup(uint32_t type, SqlDbInfo info, uint32_t* cancelP = nullptr, uint32_t stripes = 2) {
    char* msgP = m_Msg;
    m_Msg[0] = 0;
    return m_Api->BackupSqlDatabase(m_BackupParms, &info, m_Stripes, stripes, type, m_Status,
                                    cancelP, msgP);
  }
  // A null msgP with a length of 0 is allowed; the last check of the buffer test shows the call
  // still returns its code.
  int restore(const char* ll, uint32_t* cancelP = nullptr, char* msgP = nullptr,
              uint16_t msgLen = 0, SqlHublorDbElement* dbP = nullptr) {
    Entry entry{};
    strcpy(entry.objName.hl, "\\sales");
    strcpy(entry.objName.ll, ll);
    entry.hublorDbElemP = dbP;
    // The restore is of one stored backup, with m_Status passed by address.
    return m_Api->RestoreSqlDatabase(m_RestoreParms, m_Stripes, &m_Server, &entry, 1, &m_Status,
                                     cancelP, msgP, msgLen);
  }
  // Makes the emulated server fail the next statement of the given target ("backup" or "restore")
  // with that message number and text.
  void armStatementFault(const char* kind, int message, const std::string& text = "") {
    sqlengine::Fault fault;
    fault.kind = "statement";
    fault.target = kind;
    fault.message = message;
    fault.text = text;
    ASSERT_TRUE(instance().addFault(fault).ok());
  }
  // A linear search that returns nullptr for an unknown name. Callers dereference the result at
  // once, so the name must belong to a loaded database.
  SqlGroupElement* group(const char* name) {
    for (auto* g = m_Groups.getFirst(); g != nullptr; g = m_Groups.getNext(g))
      if (strcmp(g->szGroupName, name) == 0) return g;
    return nullptr;
  }
  SqlFileElement* file(const char* name) {
    for (auto* f = m_Files.getFirst(); f != nullptr; f = m_Files.getNext(f))
      if (strcmp(f->szFileLogicalName, name) == 0) return f;
    return nullptr;
  }

  // On before the logon, so that the server's events (the statement sent) reach the trace.
  sqlapitest::TraceCapture m_Trace;
  SqlDatabaseElement m_Db;
  CLinkedList<SqlDbMessage> m_Messages;
  CLinkedList<SqlGroupElement> m_Groups;
  CLinkedList<SqlFileElement> m_Files;
  CLinkedList<Stripe> m_Stripes;
  SqlBackupParameters m_BackupParms{};
  SqlRestoreParameters m_RestoreParms{};
  SqlServerElement m_Server{};
  // No initializer; the first test checks that the backup leaves inApiCall at 0 and apiNameP set,
  // even when it fails.
  DPelkApiStatus m_Status;
};

TEST_F(SqlStmtExecTest, SetBackupSendsItsSelectionAndReportsTheServersFailure) {
  // PRIMARY is chosen whole, and g2_b is chosen on its own. The expected statement names the
  // filegroup once and the single file once.
  group("PRIMARY")->bGroupIsSelected = 1;
  m_Db.bDbGroupIsSelected = 1;
  file("g2_b")->bFileIsSelected = 1;
  file("sales_data")->bFileIsSelected = 1;  // inside a whole group: not listed again
  group("PRIMARY")->bGroupFileIsSelected = 1;
  group("G2")->bGroupFileIsSelected = 1;
  m_Db.bDbFileIsSelected = 1;
  // This value shows up as BUFFERCOUNT=3 in the statement.
  m_BackupParms.ulNumSqlBuffers = 3;
  armStatementFault("backup", 3201, "Cannot open backup device 'x'.");
  // A statement the server refuses comes back as 1914, with the server's text placed in m_Msg.
  EXPECT_EQ(backup(BACKUP_TYPE_SET, {&m_Db, nullptr, nullptr, 0}), 1914);
  EXPECT_TRUE(m_Trace.contains(
      "USE master BACKUP DATABASE [sales] FILEGROUP=N'PRIMARY', FILE=N'g2_b' TO "
      "VIRTUAL_DEVICE=N'ZARNAKSQL-000004D2-0001', VIRTUAL_DEVICE=N'ZARNAKSQL-000004D2-0002' "
      "WITH BLOCKSIZE=512, BUFFERCOUNT=3, NAME=N'set', "
      "DESCRIPTION=N'ZARNAKSQL-000004D2-0001 (Zarnak MS SQL V2)'"));
  EXPECT_NE(std::string(m_Msg).find("Cannot open backup device 'x'."), std::string::npos) << m_Msg;
  EXPECT_NE(std::string(m_Api->FailedCall()).find("Server.ExecuteImmediate(USE master BACKUP"),
            std::string::npos)
      << m_Api->FailedCall();
  // The API status is reset after the call even though the statement failed.
  EXPECT_EQ(m_Status.inApiCall, 0u);
  EXPECT_STREQ(m_Status.apiNameP, "SQL-DMO");
}

TEST_F(SqlStmtExecTest, GroupAndFileBackupsNameTheirObjectAndTheStripeCountHolds) {
  // Only one stripe is asked for, so only the first device is named.
  backup(BACKUP_TYPE_GROUP, {&m_Db, group("G2"), nullptr, 0}, nullptr, 1);
  EXPECT_TRUE(
      m_Trace.contains("BACKUP DATABASE [sales] FILEGROUP=N'G2' TO "
                       "VIRTUAL_DEVICE=N'ZARNAKSQL-000004D2-0001' WITH"));
  // Asking for 5 stripes with only two listed still names just the two devices. A file backup
  // names the file alone, not its group.
  backup(BACKUP_TYPE_FILE, {&m_Db, group("G2"), file("g2_a"), 0}, nullptr, 5);
  EXPECT_TRUE(
      m_Trace.contains("BACKUP DATABASE [sales] FILE=N'g2_a' TO "
                       "VIRTUAL_DEVICE=N'ZARNAKSQL-000004D2-0001', "
                       "VIRTUAL_DEVICE=N'ZARNAKSQL-000004D2-0002' WITH"));
  // A group backup that names no group fails with 419.
  EXPECT_EQ(backup(BACKUP_TYPE_GROUP, {&m_Db, nullptr, nullptr, 0}), 419);
}

TEST_F(SqlStmtExecTest, BackupCancelledBeforeSendingGives415AndSendsNothing) {
  uint32_t cancelled = 1;
  // The trace is cleared so that the check below sees only this call.
  m_Trace.texts.clear();
  EXPECT_EQ(backup(BACKUP_TYPE_FULL, {&m_Db, nullptr, nullptr, 0}, &cancelled), 415);
  EXPECT_FALSE(m_Trace.contains("USE master"));
  EXPECT_STREQ(m_Api->RcName(), "RC_CANCELED_BY_USER");
  EXPECT_NE(m_Msg[0], 0);
  // The cancel leaves no half-built command behind for the next backup.
  EXPECT_EQ(m_Api->mCommand.length(), 0u);
  // The next backup starts with an empty statement.
  backup(BACKUP_TYPE_FULL, {&m_Db, nullptr, nullptr, 0});
  EXPECT_TRUE(m_Trace.contains("USE master BACKUP DATABASE [sales] TO"));
}

// A set backup of many long-named files: the statement outgrows its first buffers and reaches
// the server whole (a cut statement would be refused as a syntax error, 102 or 105).
TEST_F(SqlStmtExecTest, ALongStatementIsSentWhole) {
  // The BIG group gets 60 files. Each name is 100 'f' followed by 1000 to 1059, so every name is
  // 104 characters long.
  std::string groups = "PRIMARY:big_data:64;BIG:";
  for (int i = 0; i < 60; i++) {
    groups += (i ? "," : "") + std::string(100, 'f') + std::to_string(1000 + i) + ":64";
  }
  createDatabase("big", groups);
  SqlDatabaseElement big;
  loadDatabase(big, "big");
  for (auto* f = m_Files.getFirst(); f != nullptr; f = m_Files.getNext(f)) {
    // The lists also hold sales' files, so only big's non-log files are selected, and each one
    // marks its group as having files selected.
    if (f->peFileGroup->peGroupDatabase != &big || f->bFileIsLog) continue;
    f->bFileIsSelected = 1;
    f->peFileGroup->bGroupFileIsSelected = 1;
  }
  big.bDbFileIsSelected = 1;
  EXPECT_EQ(backup(BACKUP_TYPE_SET, {&big, nullptr, nullptr, 0}), 1914);
  // The command buffer has grown to at least 8192.
  EXPECT_GE(m_Api->mCommand.muiCommandSize, 8192u);
  // The statement still fails, but with no parse error and with a text that names the first
  // device; this shows the whole statement was read.
  EXPECT_EQ(std::string(m_Msg).find("Incorrect syntax"), std::string::npos) << m_Msg;
  EXPECT_EQ(std::string(m_Msg).find("Unclosed quotation"), std::string::npos) << m_Msg;
  EXPECT_NE(std::string(m_Msg).find("ZARNAKSQL-000004D2-0001"), std::string::npos) << m_Msg;
}

TEST_F(SqlStmtExecTest, BackupFailuresBeforeTheStatement) {
  // A failure in a call made before the statement is built also gives 1914 and is recorded as the
  // failed call.
  failCall("Server.GetNetPacketSize", 1);
  EXPECT_EQ(backup(BACKUP_TYPE_FULL, {&m_Db, nullptr, nullptr, 0}), 1914);
  EXPECT_NE(std::string(m_Api->FailedCall()).find("Server.GetNetPacketSize()"), std::string::npos);
  memset(m_BackupParms.szDebugBackupPath, 'p', SQL_MAX_PATH_LENGTH + 1);
  // An overlong debug backup path is refused with 1908, and its rc name is the unevaluated
  // expression.
  EXPECT_EQ(backup(BACKUP_TYPE_FULL, {&m_Db, nullptr, nullptr, 0}), 1908);
  EXPECT_STREQ(m_Api->RcName(), "( 1900 + 8 )");
  EXPECT_NE(m_Msg[0], 0);
  // Clearing the path lets the next backup get as far as converting the device names.
  m_BackupParms.szDebugBackupPath[0] = 0;
  // A device name with a byte that does not convert fails in the wide-character conversion, and
  // the error text names MultiByteToWideChar.
  strcpy(m_Stripes.getFirst()->vdevName, "bad\xff");
  EXPECT_EQ(backup(BACKUP_TYPE_FULL, {&m_Db, nullptr, nullptr, 0}), 1914);
  EXPECT_NE(std::string(m_Api->ErrorText()).find("MultiByteToWideChar"), std::string::npos);
}

struct Rule4306Case {
  const char* what;
  const char* ll;
  // Each flag of the case is copied into the restore parameters.
  uint32_t previousWasLog, stopAt, stopAtMark, stopBeforeMark;
  int expected;
};

TEST_F(SqlStmtExecTest, Message4306Gives1917OnlyUnderAllItsConditions) {
  const Rule4306Case cases[] = {
      {"log, previous log, stopat", "\\log", 1, 1, 0, 0, 1917},
      {"log, previous log, stopatmark", "\\log", 1, 0, 1, 0, 1917},
      {"log, previous log, stopbeforemark", "\\log", 1, 0, 0, 1, 1917},
      {"previous restore not a log", "\\log", 0, 1, 0, 0, 1914},
      {"no point in time or mark", "\\log", 1, 0, 0, 0, 1914},
      {"not a log restore", "\\full", 1, 1, 0, 0, 1914},
  };
  armStatementFault("restore", 4306);
  for (const Rule4306Case& c : cases) {
    // The parameters are reset so that no flag carries over from the previous case.
    m_RestoreParms = SqlRestoreParameters{};
    m_RestoreParms.bPreviousRestoreWasLog = c.previousWasLog;
    m_RestoreParms.bStopAt = c.stopAt;
    // A date and a mark name are set in every case, so only the flags decide the outcome.
    strcpy(m_RestoreParms.szDateTime, "2026-12-10 12:00:00");
    m_RestoreParms.bStopAtMark = c.stopAtMark;
    m_RestoreParms.bStopBeforeMark = c.stopBeforeMark;
    strcpy(m_RestoreParms.szMarkName, "m1");
    // The preset text shows that a 1917 leaves the caller's buffer untouched, while a 1914 writes
    // the server's text.
    char msg[512] = "untouched";
    EXPECT_EQ(restore(c.ll, nullptr, msg, sizeof msg), c.expected) << c.what;
    if (c.expected == 1914) {
      EXPECT_NE(std::string(msg).find("preceding restore"), std::string::npos) << msg;
    } else {
      EXPECT_STREQ(msg, "untouched") << c.what;
    }
  }
}

// A log that SQL Server refuses as no restore sequence waits for it (4306 without a stop point
// a log passed) says, after SQL Server's text, that it went to the database of its own name,
// and what the log of a copy restored into another name needs; a log restored into another
// name, and a full backup, get SQL Server's text alone.
TEST_F(SqlStmtExecTest, ALogRefusedInTheDatabaseOfItsOwnNameSaysWhereItWent) {
  struct Case {
    const char* what;
    const char* ll;
    const char* into;
    bool note;
  };
  const Case cases[] = {
      {"a log into its own name", "\\log", "", true},
      {"a log into another name", "\\log", "sales_copy", false},
      {"a full backup", "\\full", "", false},
  };
  char note[512];
  nlsprintf(note, sizeof note, zmsg::RESTORE_LOG_WENT_TO_OWN_NAME, "sales", "sales");
  // An empty note would be found in any text, so the check below would mean nothing.
  ASSERT_NE(note[0], '\0');
  armStatementFault("restore", 4306);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SqlHublorDbElement db{};
    // An empty into-name restores into the database's own name; only that case, for a log, gets
    // the note.
    strcpy(db.szIntoDbName, c.into);
    char msg[2048] = "";
    EXPECT_EQ(restore(c.ll, nullptr, msg, sizeof msg, &db), 1914);
    std::string text = msg;
    EXPECT_NE(text.find("preceding restore"), std::string::npos) << text;
    EXPECT_EQ(text.find(note) != std::string::npos, c.note) << text;
  }
}

TEST_F(SqlStmtExecTest, RestoreFailureTextIsBoundedByTheCallersBuffer) {
  armStatementFault("restore", 3013, std::string(600, 'x'));
  char msg[40];
  memset(msg, 'y', sizeof msg);
  // The 600-character text is cut to fit 20 bytes: 19 characters and a terminator.
  EXPECT_EQ(restore("\\full", nullptr, msg, 20), 1914);
  EXPECT_EQ(strlen(msg), 19u);
  EXPECT_EQ(msg[20], 'y');                                  // nothing written past the given length
  EXPECT_EQ(restore("\\full", nullptr, nullptr, 0), 1914);  // an internal buffer stands in
}

TEST_F(SqlStmtExecTest, RestoreOnAServerThatRefusesTheLogonGivesItsCodeAndText) {
  // A fresh API object, so that this restore has to log on itself and meets the refused connect.
  m_Api = makeApi();
  sqlengine::Fault refuse;
  refuse.kind = "connect";
  ASSERT_TRUE(instance().addFault(refuse).ok());
  char msg[64];
  // A refused logon gives 1900, with a text that fits the 64-byte buffer.
  EXPECT_EQ(restore("\\full", nullptr, msg, sizeof msg), 1900);
  EXPECT_GT(strlen(msg), 0u);
  EXPECT_LT(strlen(msg), sizeof msg);
}

TEST_F(SqlStmtExecTest, RestoreCancelledBeforeSendingGives200) {
  uint32_t cancelled = 1;
  m_Trace.texts.clear();
  // A restore cancelled before sending returns 200, not the 415 of a cancelled backup.
  EXPECT_EQ(restore("\\full", &cancelled), 200);
  EXPECT_FALSE(m_Trace.contains("USE master RESTORE"));
}

}  // namespace
