// The rows of the SQL Server information dialog, from the emulated SQL Server.
#include "dsqlinforows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "agtlog.h"
#include "sqlapi.h"
#include "sqlapi_testenv.h"

namespace {

class SqlInfoRows : public sqlapitest::SqlApiObjectFixture {
 protected:
  void SetUp() override {
    SqlApiObjectFixture::SetUp();
    // querySqlInfo reaches the emulated server through this global, so it must point at the
    // fixture's API before any query and be reset before the fixture tears down.
    gSqlApiP = m_Api.get();
  }
  void TearDown() override {
    gSqlApiP = nullptr;
    SqlApiObjectFixture::TearDown();
  }
  static std::vector<std::string> texts(const DSqlInfoRows& rows) {
    std::vector<std::string> out;
    for (const DSqlInfoRow& row : rows) out.push_back(row.text);
    return out;
  }
  static std::vector<bool> enabled(const DSqlInfoRows& rows) {
    std::vector<bool> out;
    for (const DSqlInfoRow& row : rows) out.push_back(row.enabled);
    return out;
  }
};

TEST_F(SqlInfoRows, Version8GreysTheLastFourRowsShowingNA) {
  // The default emulated server answers major version 8, so only the clustering is changed here.
  setFacts([](sqlengine::ServerFacts& f) { f.clustered = true; });
  SqlServerElement server = querySqlInfo(DSqlInfoLog::Logged);
  ASSERT_EQ(server.lSqlVersionMajor, 8);
  DSqlInfoRows rows = sqlInfoRows(server, "(unknown)");
  std::vector<std::string> t = texts(rows);
  EXPECT_EQ(t[0], sqlapitest::kMachine);  // a default instance: the bare name
  EXPECT_EQ(t[1].rfind("8.0.", 0), 0u) << t[1];
  EXPECT_EQ(t[2], "Yes");
  for (int i = 3; i < 7; i++) EXPECT_EQ(t[i], "N/A");
  EXPECT_EQ(enabled(rows), (std::vector<bool>{true, true, true, false, false, false, false}));
  EXPECT_EQ(rows[0].valueId, 1230);
  EXPECT_EQ(rows[6].labelId, 1241);
}

TEST_F(SqlInfoRows, Version7ShowsItsSortOrderCodePageAndUnicodeSettings) {
  // After the server and its facts change, the API is rebuilt and the global is pointed at the new
  // object.
  createServer(7);
  setFacts([](sqlengine::ServerFacts& f) {
    f.sortOrderId = 51;
    f.codePage = 850;
  });
  m_Api = makeApi();
  gSqlApiP = m_Api.get();
  DSqlInfoRows rows = sqlInfoRows(querySqlInfo(DSqlInfoLog::Logged), "(unknown)");
  std::vector<std::string> t = texts(rows);
  EXPECT_EQ(t[2], "No");
  EXPECT_EQ(t[3], "51");
  EXPECT_EQ(t[4], "850");
  // 1033 and 196609 are not set by this test; they come from the emulated server's facts as the
  // fixture leaves them.
  EXPECT_EQ(t[5], "1033");
  EXPECT_EQ(t[6], "196609");
  EXPECT_EQ(enabled(rows), std::vector<bool>(7, true));
}

TEST_F(SqlInfoRows, AnUnreachableServerGivesTheClearedElement) {
  failCall("Server.Connect");
  SqlServerElement server = querySqlInfo(DSqlInfoLog::Logged);
  SqlServerElement cleared{};
  // Compared byte by byte, so every field, the strings included, must be zero after a failed
  // connect.
  EXPECT_EQ(std::memcmp(&server, &cleared, sizeof server), 0);
  std::vector<std::string> t = texts(sqlInfoRows(server, "(unknown)"));
  // The cleared element traced: the empty name gives the fallback, version 0.0 with an empty build
  // gives "0.0.", and major 0 is not above 7, so the four optional rows show "0" and are enabled.
  EXPECT_EQ(t, (std::vector<std::string>{"(unknown)", "0.0.", "No", "0", "0", "0", "0"}));
}

// Only the user's own question for the information is logged; a window asking for the
// version is not.
TEST_F(SqlInfoRows, OnlyTheLoggedQueryWritesTheActivityLog) {
  std::string path = std::string(testing::TempDir()) + "sqlinforows.log";
  // The log file is emptied first, so each read shows only what the queries wrote.
  std::ofstream(path) << "";
  CLog log;
  ASSERT_EQ(log.SetLogName(path.c_str()), 0);
  setActivityLog(&log);
  auto text = [&path] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The quiet query's text is read before the logged query runs, so it cannot include the logged
  // entry.
  EXPECT_EQ(querySqlInfo(DSqlInfoLog::Quiet).lSqlVersionMajor, 8);
  std::string quiet = text();
  EXPECT_EQ(querySqlInfo(DSqlInfoLog::Logged).lSqlVersionMajor, 8);
  std::string logged = text();
  setActivityLog(nullptr);
  EXPECT_EQ(quiet, "");
  EXPECT_NE(logged, "");
}

// Builds the element by hand, without the fixture or an emulated server.
TEST(SqlInfoRowsOf, AnInstanceFollowsTheServerName) {
  SqlServerElement server{};
  strcpy(server.szSqlServerName, "HOST");
  strcpy(server.szSqlInstanceName, "SALES");
  server.lSqlVersionMajor = 8;
  server.lSqlVersionMinor = 0;
  strcpy(server.szSqlServerBuild, "194");
  DSqlInfoRows rows = sqlInfoRows(server, "x");
  EXPECT_EQ(rows[0].text, "HOST\\SALES");
  EXPECT_EQ(rows[1].text, "8.0.194");
  DSqlInfoRows initial = sqlInfoInitialRows();
  EXPECT_EQ(initial[0].text, "");
  EXPECT_EQ(initial[3].text, "N/A");
}

}  // namespace
