// CSqlApi::GetSqlDatabaseNames: the database list without tempdb, with every state named.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlapi_testenv.h"

namespace {

class SqlDbNamesTest : public sqlapitest::SqlApiObjectFixture {
 protected:
  // The buffer is cleared on each call so its text belongs only to that call; the second argument
  // is passed as null.
  int names(uint32_t* cancelP = nullptr) {
    CLinkedList<SqlDatabaseElement>* listP = &m_List;
    char* msgP = m_Msg;
    m_Msg[0] = 0;
    return m_Api->GetSqlDatabaseNames(listP, nullptr, cancelP, msgP);
  }
  std::vector<std::string> listed() {
    std::vector<std::string> all;
    for (auto* e = m_List.getFirst(); e != nullptr; e = m_List.getNext(e)) {
      all.push_back(std::string(e->szSqlDatabaseName) + "|" + e->szSqlDatabaseStatus);
    }
    return all;
  }
  SqlDatabaseElement* find(const char* nameP) {
    for (auto* e = m_List.getFirst(); e != nullptr; e = m_List.getNext(e)) {
      if (strcmp(e->szSqlDatabaseName, nameP) == 0) return e;
    }
    return nullptr;
  }
  CLinkedList<SqlDatabaseElement> m_List;
};

TEST_F(SqlDbNamesTest, SystemDatabasesWithoutTempdb) {
  ASSERT_EQ(names(), 0) << m_Msg;
  // tempdb is left out, and databases in normal state show an empty status.
  EXPECT_EQ(listed(), (std::vector<std::string>{"master|", "model|", "msdb|"}));
}

TEST_F(SqlDbNamesTest, EachStateIsNamedAndAnUnknownStatusShowsItsNumber) {
  // Each status number is paired with the text expected for it. 33 has no name and shows as
  // "StatusError33".
  const std::pair<int, const char*> states[] = {
      {32, "Loading"},       {192, "Recovering"}, {256, "Suspect"},         {512, "Offline"},
      {992, "Inaccessible"}, {1024, "Standby"},   {32768, "EmergencyMode"}, {33, "StatusError33"}};
  for (const auto& [status, text] : states) {
    std::string name = std::string("db") + std::to_string(status);
    createDatabase(name, "PRIMARY:" + name + "_data:64");
    ASSERT_TRUE(instance().setStatus(name, status).ok());
  }
  ASSERT_EQ(names(), 0) << m_Msg;
  for (const auto& [status, text] : states) {
    SqlDatabaseElement* e = find(("db" + std::to_string(status)).c_str());
    ASSERT_NE(e, nullptr) << status;
    EXPECT_STREQ(e->szSqlDatabaseStatus, text) << status;
    // An odd status is still a readable entry.
    EXPECT_EQ(e->bDbIsUnreadable, 0) << status;
  }
}

TEST_F(SqlDbNamesTest, TruncateLogOptionIsRead) {
  createDatabase("sales", "PRIMARY:sales_data:64");
  sqlengine::DbOptions options;
  options.truncateLogOnCheckpoint = true;
  ASSERT_TRUE(instance().setOptions("sales", options).ok());
  ASSERT_EQ(names(), 0);
  EXPECT_EQ(find("sales")->bDbIsTruncateLogOnCheckpoint, 1);
  EXPECT_EQ(find("master")->bDbIsTruncateLogOnCheckpoint, 0);
}

TEST_F(SqlDbNamesTest, UnreadableDatabasesAreListedWithAnErrorState) {
  failCall("Database.GetName", 1, 2);    // the third database (model)
  failCall("Database.GetStatus", 1, 2);  // the fourth (msdb); model never asks
  ASSERT_EQ(names(), 0) << m_Msg;
  // The entry whose name failed is listed as "? 3 ?" with a name-error status, while msdb keeps
  // its name and records its status failure.
  EXPECT_EQ(listed(), (std::vector<std::string>{"master|", "? 3 ?|NameError80004005",
                                                "msdb|GetStatusError80004005"}));
  EXPECT_EQ(find("? 3 ?")->bDbIsUnreadable, 1);
  EXPECT_EQ(find("msdb")->bDbIsUnreadable, 0);
  // Failures of single entries do not fail the list call itself.
  EXPECT_STREQ(m_Api->RcName(), "RC_OK");
}

// Names of up to 128 characters are held whole, whatever their bytes in UTF-8: 128 letters, 42
// and 43 three-byte characters (126 and 129 bytes), 128 of them (384 bytes) and 128 four-byte
// characters (512 bytes).
TEST_F(SqlDbNamesTest, NamesOf128CharactersAreHeldWhole) {
  auto repeat = [](const char* character, int count) {
    std::string name;
    for (int i = 0; i < count; i++) name += character;
    return name;
  };
  // The byte lengths are 128, 126, 129, 384 and 512, with 128 characters as the most.
  const std::string held[] = {std::string(128, 'a'), repeat("\u6f22", 42), repeat("\u6f22", 43),
                              repeat("\u6f22", 128), repeat("\U0001F600", 128)};
  int file = 0;
  for (const std::string& name : held) {
    createDatabase(name, "PRIMARY:f" + std::to_string(++file) + ":64");
  }
  ASSERT_EQ(names(), 0) << m_Msg;
  for (const std::string& name : held) {
    SqlDatabaseElement* entryP = find(name.c_str());
    ASSERT_NE(entryP, nullptr) << name.size();
    EXPECT_EQ(entryP->bDbIsUnreadable, 0) << name.size();
  }
}

TEST_F(SqlDbNamesTest, OptionFailuresAreStatesToo) {
  failCall("Database.GetDBOption", 1, 0);
  failCall("DBOptions.GetTruncateLogOnCheckpoint", 1, 1);
  ASSERT_EQ(names(), 0) << m_Msg;
  // An option failure becomes the entry's status, while the list call still succeeds.
  EXPECT_EQ(listed(), (std::vector<std::string>{"master|GetDBOptionError80004005",
                                                "model|DBOptionError80004005", "msdb|"}));
}

TEST_F(SqlDbNamesTest, CountFailureFailsTheListWithItsMessage) {
  failCall("Server.GetDatabaseCount");
  EXPECT_EQ(names(), RC_SQL_API_FAILURE);
  // A count failure fails the whole call before any entry is appended, and it leaves the message
  // in the caller's buffer.
  EXPECT_EQ(m_List.getCount(), 0u);
  EXPECT_NE(strstr(m_Api->FailedCall(), "Server.GetDatabaseCount()"), nullptr);
  EXPECT_EQ(std::string(m_Msg).rfind("ZUD5422E", 0), 0u) << m_Msg;
}

TEST_F(SqlDbNamesTest, LogonFailureAndCancelLeaveTheListAlone) {
  snprintf(m_Logon.szSqlPassword, sizeof m_Logon.szSqlPassword, "wrong");
  // The API is rebuilt so the wrong password is used at logon.
  m_Api = makeApi();
  EXPECT_EQ(names(), RC_SQL_CONNECT_FAILED);
  EXPECT_EQ(std::string(m_Msg).rfind("ZUD5424E", 0), 0u) << m_Msg;
  uint32_t cancel = 1;
  // A cancel also leaves the list empty and returns 415 with its own message.
  EXPECT_EQ(names(&cancel), 415);
  EXPECT_EQ(std::string(m_Msg).rfind("ZUD0150W", 0), 0u) << m_Msg;
  EXPECT_EQ(m_List.getCount(), 0u);
}

}  // namespace
