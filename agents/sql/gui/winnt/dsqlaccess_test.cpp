// The SQL access object is never replaced while a command holds it, and logs on as the options
// say when a query or command takes it.
#include "dsqlaccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "dguiopts.h"
#include "sqlapi.h"
#include "sqlapi_testenv.h"

namespace {

class SqlAccess : public sqlapitest::SqlApiFixture {
 protected:
  // The program's options (what the lock reads) set to the machine's "sa" login.
  static OptionsInfo& saOptions() {
    OptionsInfo& options = guiOptions();
    initializeOptions(&options);
    snprintf(options.szSqlServer, sizeof options.szSqlServer, "%s", sqlapitest::kMachine);
    snprintf(options.szSqlUser, sizeof options.szSqlUser, "sa");
    options.enumSqlAuth = OPT_SQLAUTH_SQLUSERID;
    return options;
  }
  void TearDown() override {
    freeSqlAccess();
    SqlApiFixture::TearDown();
  }
};

TEST_F(SqlAccess, ARenewWaitsForNoCommandAndNeverReplacesTheObjectInUse) {
  OptionsInfo& options = saOptions();
  ASSERT_EQ(createSqlAccess(options), 0);
  CSqlApi* firstP = gSqlApiP;
  ASSERT_NE(firstP, nullptr);

  std::promise<void> holding, release;
  std::future<void> released = release.get_future();
  std::thread command([&] {
    std::unique_lock<std::mutex> lock = lockSqlAccess();  // a command runs
    holding.set_value();
    released.wait_for(std::chrono::seconds(30));
  });
  EXPECT_EQ(holding.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  int rc = -1;
  EXPECT_FALSE(renewSqlAccess(options, &rc));
  EXPECT_EQ(gSqlApiP, firstP);
  EXPECT_EQ(rc, -1);
  release.set_value();
  command.join();

  EXPECT_TRUE(renewSqlAccess(options, &rc));
  EXPECT_EQ(rc, 0);
  EXPECT_NE(gSqlApiP, nullptr);
  freeSqlAccess();
  EXPECT_EQ(gSqlApiP, nullptr);
}

// The configuration sheet or the login dialog changes the options only: the next query or
// command that takes the object gets one made for the server and login they now name, and one
// that changed nothing keeps the object it has.
TEST_F(SqlAccess, TheObjectTakenLogsOnAsTheOptionsSayNow) {
  OptionsInfo& options = saOptions();
  ASSERT_EQ(createSqlAccess(options), 0);
  CSqlApi* firstP = gSqlApiP;
  {
    std::unique_lock<std::mutex> lock = lockSqlAccess();
    EXPECT_EQ(gSqlApiP, firstP);
    EXPECT_EQ(sqlAccessServer(), sqlapitest::kMachine);
  }
  const std::string other = std::string(sqlapitest::kMachine) + "\\INST2";
  snprintf(options.szSqlServer, sizeof options.szSqlServer, "%s", other.c_str());
  CSqlApi* secondP = nullptr;
  {
    std::unique_lock<std::mutex> lock = lockSqlAccess();
    secondP = gSqlApiP;
    EXPECT_NE(secondP, firstP);
    EXPECT_EQ(sqlAccessServer(), other);
  }
  // Back to the first server, then another login, another password, integrated: each anew.
  snprintf(options.szSqlServer, sizeof options.szSqlServer, "%s", sqlapitest::kMachine);
  auto changes = std::vector<std::function<void()>>{
      [] {},
      [&] { snprintf(options.szSqlUser, sizeof options.szSqlUser, "backup_op"); },
      [&] { snprintf(options.szSqlPassword, sizeof options.szSqlPassword, "secret"); },
      [&] { options.enumSqlAuth = OPT_SQLAUTH_INTEGRATED; },
  };
  CSqlApi* beforeP = secondP;
  for (size_t i = 0; i < changes.size(); ++i) {
    changes[i]();
    std::unique_lock<std::mutex> lock = lockSqlAccess();
    EXPECT_NE(gSqlApiP, beforeP) << i;
    EXPECT_EQ(sqlAccessServer(), sqlapitest::kMachine) << i;
    beforeP = gSqlApiP;
  }
  std::unique_lock<std::mutex> lock = lockSqlAccess();
  EXPECT_EQ(gSqlApiP, beforeP);
}

// The databases of another SQL Server than the one the options name (where a restore left a
// database waiting) are read on an object of their own: the program's object stays as it is.
TEST_F(SqlAccess, AnotherServersDatabasesAreReadWithoutReplacingTheObject) {
  OptionsInfo& options = saOptions();
  ASSERT_EQ(createSqlAccess(options), 0);
  CSqlApi* firstP = gSqlApiP;
  ASSERT_TRUE(sqlengine::Instance::create("INST2", 8).ok());
  sqlengine::SqlError e;
  std::unique_ptr<sqlengine::Instance> inst2 = sqlengine::Instance::open("INST2", e);
  ASSERT_TRUE(inst2);
  sqlengine::Database db;
  db.name = "BooksCopy";
  db.groups = {{}};
  db.groups[0].name = "PRIMARY";
  db.groups[0].files = {{}};
  db.groups[0].files[0].logicalName = "books_data";
  db.groups[0].files[0].sizeKb = 1024;
  db.logFiles = {{0, "books_log", "", 1024}};
  ASSERT_TRUE(inst2->createDatabase(db).ok());
  ASSERT_TRUE(inst2->setStatus("BooksCopy", *sqlengine::statusByName("restoring")).ok());

  CLinkedList<SqlDatabaseElement> databases;
  char msg[NLS_MSG_MAX] = "";
  const std::string other = std::string(sqlapitest::kMachine) + "\\INST2";
  ASSERT_EQ(listDatabasesOn(options, other, &databases, msg), 0) << msg;
  std::vector<std::string> listed;
  for (SqlDatabaseElement* dbP = databases.getFirst(); dbP != nullptr;
       dbP = databases.getNext(dbP)) {
    listed.push_back(std::string(dbP->szSqlDatabaseName) + ":" + dbP->szSqlDatabaseStatus);
  }
  databases.freeAll();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "BooksCopy:Loading"), listed.end())
      << ::testing::PrintToString(listed);
  EXPECT_EQ(gSqlApiP, firstP);
  EXPECT_EQ(sqlAccessServer(), sqlapitest::kMachine);
  // A server that is not there answers with a code.
  EXPECT_NE(listDatabasesOn(options, std::string(sqlapitest::kMachine) + "\\NONE", &databases, msg),
            0);
}

}  // namespace
