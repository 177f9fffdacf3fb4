// CSqlApi::GetSqlDatabaseInfo: numbering, sizes and the links between the records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlapi_testenv.h"

namespace {

// Sizes are written as kilobytes times this constant to compare with byte counts.
constexpr uint64_t kKb = 1024;

class SqlDbInfoTest : public sqlapitest::SqlApiObjectFixture {
 protected:
  void SetUp() override {
    SqlApiObjectFixture::SetUp();
    // PRIMARY and G2 hold files; EMPTY holds none and is left out.
    createDatabase("sales", "PRIMARY:sales_data:2048;EMPTY;G2:g2_a:1024,g2_b:64");
    // The third argument sets hr's log to 2048 KB; sales gets the 1024 KB log that the
    // expectations show.
    createDatabase("hr", "PRIMARY:hr_data:512", 2048);
  }
  // The message list is always attached. With keepLists false, the group and file lists stay null
  // so nothing is appended.
  SqlDatabaseElement element(const char* nameP, bool keepLists = true) {
    SqlDatabaseElement db;
    memset(&db, 0, sizeof db);
    snprintf(db.szSqlDatabaseName, sizeof db.szSqlDatabaseName, "%s", nameP);
    db.pDbMessageList = &m_Messages;
    db.pDbGroupList = keepLists ? &m_Groups : nullptr;
    db.pDbFileList = keepLists ? &m_Files : nullptr;
    return db;
  }
  int info(SqlDatabaseElement* dbP, uint32_t* cancelP = nullptr) {
    // The addresses of the locals serve as the double pointers GetSqlDatabaseInfo reads through.
    return m_Api->GetSqlDatabaseInfo(&dbP, &cancelP);
  }
  std::vector<SqlGroupElement*> groups() {
    std::vector<SqlGroupElement*> all;
    for (auto* g = m_Groups.getFirst(); g != nullptr; g = m_Groups.getNext(g)) all.push_back(g);
    return all;
  }
  std::vector<SqlFileElement*> files() {
    std::vector<SqlFileElement*> all;
    for (auto* f = m_Files.getFirst(); f != nullptr; f = m_Files.getNext(f)) all.push_back(f);
    return all;
  }

  // The lists are shared by every database read in a test, just as a caller would pass them.
  CLinkedList<SqlDbMessage> m_Messages;
  CLinkedList<SqlGroupElement> m_Groups;
  CLinkedList<SqlFileElement> m_Files;
};

TEST_F(SqlDbInfoTest, TwoDatabasesShareTheListsWithTheirOwnNumbersAndLinks) {
  SqlDatabaseElement sales = element("sales");
  SqlDatabaseElement hr = element("hr");
  ASSERT_EQ(info(&sales), 0) << m_Api->ErrorText();
  ASSERT_EQ(info(&hr), 0) << m_Api->ErrorText();

  auto g = groups();
  auto f = files();
  ASSERT_EQ(g.size(), 5u);  // sales: PRIMARY, G2, log; hr: PRIMARY, log
  ASSERT_EQ(f.size(), 6u);  // sales: 3 data, 1 log; hr: 1 data, 1 log
  struct GroupRow {
    const char* name;
    int num;
    int files;
    bool primary;
    bool log;
    SqlDatabaseElement* db;
    SqlFileElement* first;
  };
  // Each log pseudo-group has number 0 and points at its database's first log file: f[3] for
  // sales, f[5] for hr.
  const GroupRow groupRows[] = {
      {"PRIMARY", 0, 1, true, false, &sales, f[0]},
      {"G2", 1, 2, false, false, &sales, f[1]},
      {"TRANSACTION LOG", 0, 1, false, true, &sales, f[3]},
      {"PRIMARY", 0, 1, true, false, &hr, f[4]},
      {"TRANSACTION LOG", 0, 1, false, true, &hr, f[5]},
  };
  for (size_t i = 0; i < g.size(); ++i) {
    const GroupRow& row = groupRows[i];
    EXPECT_STREQ(g[i]->szGroupName, row.name) << i;
    EXPECT_EQ(g[i]->lGroupNum, row.num) << i;
    EXPECT_EQ(g[i]->lGroupNumFiles, row.files) << i;
    EXPECT_EQ(g[i]->bGroupIsPrimary, row.primary) << i;
    EXPECT_EQ(g[i]->bGroupIsLog, row.log) << i;
    EXPECT_EQ(g[i]->peGroupDatabase, row.db) << i;
    EXPECT_EQ(g[i]->peGroupFirstFile, row.first) << i;
  }
  struct FileRow {
    const char* name;
    int num;
    bool log;
    SqlGroupElement* group;
    uint64_t size;
  };
  // Numbers restart for each database: hr_data is 0 and hr_log is 1, after sales used 0 to 3.
  const FileRow fileRows[] = {
      {"sales_data", 0, false, g[0], 2048 * kKb}, {"g2_a", 1, false, g[1], 1024 * kKb},
      {"g2_b", 2, false, g[1], 64 * kKb},         {"sales_log", 3, true, g[2], 1024 * kKb},
      {"hr_data", 0, false, g[3], 512 * kKb},     {"hr_log", 1, true, g[4], 2048 * kKb},
  };
  for (size_t i = 0; i < f.size(); ++i) {
    const FileRow& row = fileRows[i];
    EXPECT_STREQ(f[i]->szFileLogicalName, row.name) << i;
    EXPECT_EQ(f[i]->lFileNum, row.num) << i;
    EXPECT_EQ(f[i]->bFileIsLog, row.log) << i;
    EXPECT_EQ(f[i]->peFileGroup, row.group) << i;
    EXPECT_EQ(pkInt64ToNative(f[i]->u64FileSize), row.size) << i;
    EXPECT_NE(f[i]->szFilePhysicalName[0], 0) << i;
  }
  EXPECT_EQ(sales.peDbFirstGroup, g[0]);
  EXPECT_EQ(hr.peDbFirstGroup, g[3]);
  EXPECT_EQ(sales.lDbNumDataGroups, 2);
  EXPECT_EQ(sales.lDbNumDataFiles, 3);
  EXPECT_EQ(sales.lDbNumLogFiles, 1);
  EXPECT_EQ(sales.bDbInfoIsLoaded, 1);
  EXPECT_EQ(sales.lSqlReturnCode, 0);
  EXPECT_EQ(f[0]->bFileIsPrimary, 1);
  EXPECT_EQ(f[1]->bFileIsPrimary, 0);
  // 2048 + 1024 + 64 = 3136 KB, or 3211264 bytes.
  EXPECT_EQ(pkInt64ToNative(sales.u64DbDataFileSize), (2048 + 1024 + 64) * kKb);
  // Free space comes in whole megabytes: only the 64 KB file shows space in use.
  EXPECT_EQ(pkInt64ToNative(sales.u64DbDataSpaceUsed), 64 * kKb);
  EXPECT_EQ(pkInt64ToNative(sales.u64DbLogFileSize), 1024 * kKb);
  EXPECT_EQ(pkInt64ToNative(f[3]->u64FileSpaceUsed), 0u);  // no figure for a log file
  EXPECT_EQ(m_Messages.getCount(), 0u);
}

TEST_F(SqlDbInfoTest, LogPseudoGroupUsesTheLogsFreeSpace) {
  // Four records of 512 bytes put 2 KB into a 1024 KB log.
  std::vector<sqlengine::LogRecord> records(4);  // 4 slots of 512 bytes: 2 KB in use
  ASSERT_TRUE(instance().appendLog("sales", records).ok());
  SqlDatabaseElement sales = element("sales");
  ASSERT_EQ(info(&sales), 0) << m_Api->ErrorText();
  SqlGroupElement* logGroup = groups().back();
  EXPECT_EQ(pkInt64ToNative(logGroup->u64GroupFileSize), 1024 * kKb);
  EXPECT_EQ(pkInt64ToNative(logGroup->u64GroupSpaceUsed), 2 * kKb);
  EXPECT_EQ(pkInt64ToNative(sales.u64DbLogSpaceUsed), 2 * kKb);
}

TEST_F(SqlDbInfoTest, WithoutListsOnlyTheDatabaseIsFilled) {
  SqlDatabaseElement sales = element("sales", false);
  ASSERT_EQ(info(&sales), 0) << m_Api->ErrorText();
  EXPECT_EQ(sales.lDbNumDataGroups, 2);
  EXPECT_EQ(sales.lDbNumDataFiles, 3);
  EXPECT_EQ(pkInt64ToNative(sales.u64DbDataFileSize), (2048 + 1024 + 64) * kKb);
  // Counts and sizes are still filled, but no group is appended, so no first group is set.
  EXPECT_EQ(sales.peDbFirstGroup, nullptr);
}

TEST_F(SqlDbInfoTest, OptionsAndLevelsAreRead) {
  sqlengine::DbOptions options;
  options.readOnly = true;
  options.truncateLogOnCheckpoint = true;
  options.tornPageDetection = true;
  ASSERT_TRUE(instance().setOptions("hr", options).ok());
  // Compatibility level 70, version 515, and the system flag come back in the fields checked
  // below.
  ASSERT_TRUE(instance().setLevels("hr", 70, 515, true).ok());
  SqlDatabaseElement hr = element("hr");
  ASSERT_EQ(info(&hr), 0) << m_Api->ErrorText();
  EXPECT_EQ(hr.bDbIsReadOnly, 1);
  EXPECT_EQ(hr.bDbIsTruncateLogOnCheckpoint, 1);
  EXPECT_EQ(hr.bDbIsTornPageDetection, 1);
  EXPECT_EQ(hr.bDbIsSingleUser, 0);
  EXPECT_EQ(hr.lDbCompatibilityLevel, 70);
  EXPECT_EQ(hr.lDbVersion, 515);
  EXPECT_EQ(hr.bDbIsSystemDatabase, 1);
  // A database in normal state has an empty status text.
  EXPECT_STREQ(hr.szSqlDatabaseStatus, "");
}

TEST_F(SqlDbInfoTest, OfflineDatabaseFailsWithItsMessageRecord) {
  ASSERT_TRUE(instance().setStatus("hr", sqlengine::kStatusOffline).ok());
  SqlDatabaseElement hr = element("hr");
  EXPECT_EQ(info(&hr), RC_SQL_API_FAILURE);
  // The status was read before the compatibility level failed, so it stays.
  EXPECT_STREQ(hr.szSqlDatabaseStatus, "Offline");
  EXPECT_EQ(hr.lSqlReturnCode, RC_SQL_API_FAILURE);
  EXPECT_EQ(hr.bDbInfoIsLoaded, 0);
  // The single kept message links both ways: database to message and message to database.
  ASSERT_EQ(m_Messages.getCount(), 1u);
  SqlDbMessage* messageP = m_Messages.getFirst();
  EXPECT_EQ(hr.peDbMessage, messageP);
  EXPECT_EQ(messageP->peDatabase, &hr);
  EXPECT_EQ(std::string(messageP->szMessage).rfind("ZUD5422E", 0), 0u) << messageP->szMessage;
  EXPECT_NE(strstr(messageP->szMessage, "(HRESULT:0x"), nullptr) << messageP->szMessage;
  EXPECT_NE(strstr(m_Api->FailedCall(), "Database.GetCompatibilityLevel()"), nullptr)
      << m_Api->FailedCall();
}

TEST_F(SqlDbInfoTest, FailuresLeaveWhatWasAppended) {
  // The second data file is g2_a. PRIMARY and its file are already appended; G2 fails before its
  // file or the group itself is appended.
  failCall("DbFile.GetSizeInKB", 0, 1);  // the second data file fails
  SqlDatabaseElement sales = element("sales");
  EXPECT_EQ(info(&sales), RC_SQL_API_FAILURE);
  EXPECT_EQ(m_Groups.getCount(), 1u);  // PRIMARY
  EXPECT_EQ(m_Files.getCount(), 1u);
  EXPECT_NE(strstr(m_Api->FailedCall(), "DbFile.GetSizeInKB()"), nullptr) << m_Api->FailedCall();
}

// Group and logical file names of SQL Server's 128 characters are held whole, whatever their
// bytes in UTF-8: 43 three-byte characters (129 bytes), 128 of them (384 bytes). (A logical
// name of 384 bytes would give its default physical file a name past 260 bytes.)
TEST_F(SqlDbInfoTest, GroupAndLogicalFileNamesOf128CharactersAreHeldWhole) {
  auto repeat = [](int count) {
    std::string name;
    for (int i = 0; i < count; i++) name += "\u6f22";
    return name;
  };
  const std::string g43 = repeat(43), g128 = repeat(128);
  // Groups are PRIMARY, g43 holding a file also named g43, and g128 holding w_g.
  createDatabase("wide", "PRIMARY:w_data:64;" + g43 + ":" + g43 + ":64;" + g128 + ":w_g:64");
  SqlDatabaseElement wide = element("wide");
  ASSERT_EQ(info(&wide), 0) << m_Api->ErrorText();
  std::vector<std::string> names;
  for (SqlGroupElement* g : groups()) names.push_back(g->szGroupName);
  for (SqlFileElement* f : files()) names.push_back(f->szFileLogicalName);
  // All groups come first, log group last, then files in list order, ending with the default log
  // name.
  EXPECT_EQ(names, (std::vector<std::string>{"PRIMARY", g43, g128, SQL_LOG_GROUP_NAME, "w_data",
                                             g43, "w_g", "wide_log"}));
}

TEST_F(SqlDbInfoTest, EmptyNameAndCancelGoIntoTheMessageList) {
  SqlDatabaseElement unnamed = element("");
  EXPECT_EQ(info(&unnamed), RC_SQL_API_FAILURE);
  uint32_t cancel = 1;
  SqlDatabaseElement sales = element("sales");
  // An empty name and a cancel each leave a message record; the canceled read returns 415.
  EXPECT_EQ(info(&sales, &cancel), 415);
  ASSERT_EQ(m_Messages.getCount(), 2u);
  EXPECT_EQ(std::string(m_Messages.getLast()->szMessage).rfind("ZUD0150W", 0), 0u)
      << m_Messages.getLast()->szMessage;
  EXPECT_EQ(sales.lSqlReturnCode, 415);
}

TEST_F(SqlDbInfoTest, PhysicalNamesLoseTrailingBlanks) {
  sqlengine::Database db;
  db.name = "padded";
  // Blanks padded onto both physical names are expected to be gone in the element.
  db.groups = {{"PRIMARY", {{0, "padded_data", "padded.mdf   ", 64}}}};
  db.logFiles = {{0, "padded_log", "padded.ldf ", 64}};
  ASSERT_TRUE(instance().createDatabase(db).ok());
  SqlDatabaseElement padded = element("padded");
  ASSERT_EQ(info(&padded), 0) << m_Api->ErrorText();
  EXPECT_STREQ(files()[0]->szFilePhysicalName, "padded.mdf");
  EXPECT_STREQ(files()[1]->szFilePhysicalName, "padded.ldf");
}

}  // namespace

namespace {

// A version 7 server pads physical names with blanks; they come back without them.
TEST_F(SqlDbInfoTest, Version7PaddedPhysicalNamesAreCut) {
  // The server is created at version 7 before the database, so the padded names come from that
  // server.
  createServer(7);
  createDatabase("old", "PRIMARY:old_data:64");
  SqlDatabaseElement old = element("old");
  ASSERT_EQ(info(&old), 0) << m_Api->ErrorText();
  for (SqlFileElement* fileP : files()) {
    std::string name = fileP->szFilePhysicalName;
    ASSERT_FALSE(name.empty());
    // Each physical name must be non-empty and must not end in a blank.
    EXPECT_NE(name.back(), ' ') << name;
  }
}

}  // namespace
