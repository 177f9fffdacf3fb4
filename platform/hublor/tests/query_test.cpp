// Backup queries: patterns, states, owner, point in time, order and the answers of the loop.
#include <cstring>

#include "fixture.h"

namespace {

// The filespace of every test here: the constructor hands it to FilespaceTest, and every name
// these tests build, send or query lies under it.
constexpr const char* kFs = "SRV\\meta\\0000";

class QueryTest : public FilespaceTest {
 protected:
  QueryTest() : FilespaceTest(kFs) {}
  // Joins each answer's high- and low-level name in the order the answers came, so "\Sales" and
  // "\full" give "\Sales\full". Comparing the result with an expected vector therefore checks the
  // order of the answers as well as which names matched.
  std::vector<std::string> names(const std::vector<qryRespBackupData>& answers) {
    std::vector<std::string> result;
    for (const auto& a : answers) result.push_back(std::string(a.objName.hl) + a.objName.ll);
    return result;
  }
  // Sends one object with no data whose attributes carry the given owner, in a transaction of its
  // own, and returns the code of that transaction's end. The EXPECTs report a failing step without
  // stopping, so the end is still attempted. The owner is copied with strcpy, so it must fit
  // attr.owner.
  int sendOwned(const char* hl, const char* owner) {
    ObjAttr attr{};
    attr.stVersion = PELK_OBJATTR_VERSION;
    std::strcpy(attr.owner, owner);
    pelkObjName name = objName(kFs, hl, "\\full");
    EXPECT_EQ(a().pelkBeginTxn(h), PELK_RC_OK);
    EXPECT_EQ(a().pelkSendObj(h, PELK_SEND_BACKUP_MOUNTWAIT, nullptr, &name, &attr, nullptr),
              PELK_RC_OK);
    EXPECT_EQ(a().pelkEndSendObj(h), PELK_RC_OK);
    return endTxn(h, PELK_VOTE_COMMIT);
  }
};

// Six objects are stored: five high-level names under "\full" and "\Sales" under "\log". "\Sales"
// and "\Salesman" differ only in a suffix, so a pattern must not match one by mistake for the
// other.
TEST_F(QueryTest, PatternsMatchHighAndLowLevelNames) {
  for (const char* hl :
       {"\\Sales", "\\Sales\\PRIMARY", "\\Sales\\20010405114102\\000004D2", "\\Salesman", "\\HR"}) {
    ASSERT_EQ(sendObject(h, objName(kFs, hl, "\\full"), "x"), PELK_RC_OK);
  }
  ASSERT_EQ(sendObject(h, objName(kFs, "\\Sales", "\\log"), "x"), PELK_RC_OK);
  // One query: the high- and low-level pattern, and the joined names expected in the order the
  // store answers them.
  struct Case {
    const char* hl;
    const char* ll;
    std::vector<std::string> expected;
  } cases[] = {
      {"\\Sales", "\\*", {"\\Sales\\full", "\\Sales\\log"}},
      {"\\Sales\\*",
       "\\full",
       {"\\Sales\\20010405114102\\000004D2\\full", "\\Sales\\PRIMARY\\full"}},
      {"\\Sales\\??????????????\\????????", "\\f*", {"\\Sales\\20010405114102\\000004D2\\full"}},
      {"\\*", "\\log", {"\\Sales\\log"}},
      {"\\Sales?*",
       "\\full",
       {"\\Sales\\20010405114102\\000004D2\\full", "\\Sales\\PRIMARY\\full", "\\Salesman\\full"}},
      {"\\sales", "\\full", {}},  // names keep their case
  };
  // Each expected vector is in ascending byte order; for example, "\Sales\2001..." comes before
  // "\Sales\PRIMARY" because '2' sorts before 'P'. A "*" also crosses the backslash between
  // levels, as "\Sales\*" answers the two-level name. "\Sales?*" needs at least one character
  // after "Sales", so "\Sales" itself is left out.
  for (const Case& c : cases) {
    int rc = 0;
    // PELK_ANYMATCH takes both active and inactive versions. PELK_OBJ_ANY takes any object type.
    auto answers = query(h, objName(kFs, c.hl, c.ll, PELK_OBJ_ANY), PELK_ANYMATCH, &rc);
    EXPECT_EQ(names(answers), c.expected) << c.hl << c.ll;
    // A query that had answers ends with FINISHED. One that had none ends with NO_MATCH instead.
    EXPECT_EQ(rc, c.expected.empty() ? PELK_RC_NO_MATCH : PELK_RC_FINISHED) << c.hl << c.ll;
  }
}

// Three versions of one name are sent with the clock an hour apart, so the latest is active and
// the two before it are inactive.
TEST_F(QueryTest, StateOwnerAndPointInTime) {
  pelkObjName name = objName(kFs, "\\db", "\\full");
  a().hublorCtlSetClock(1700000000);
  ASSERT_EQ(sendObject(h, name, "v1"), PELK_RC_OK);
  a().hublorCtlSetClock(1700003600);
  ASSERT_EQ(sendObject(h, name, "v2"), PELK_RC_OK);
  a().hublorCtlSetClock(1700007200);
  ASSERT_EQ(sendObject(h, name, "v3"), PELK_RC_OK);
  EXPECT_EQ(query(h, name, PELK_ACTIVE).size(), 1u);
  EXPECT_EQ(query(h, name, PELK_INACTIVE).size(), 2u);
  // Indexing all by send order relies on this query answering the oldest version first.
  auto all = query(h, name, PELK_ANYMATCH);
  ASSERT_EQ(all.size(), 3u);
  struct Case {
    int64_t offset;  // seconds after the first send
    int expectedIndex;
  } cases[] = {{0, 0}, {1800, 0}, {3600, 1}, {7199, 1}, {9000, 2}};
  for (const Case& c : cases) {
    time_t t = static_cast<time_t>(1700000000 + c.offset);
    struct tm local {};
    // The point in time is given in local time, with a calendar year and a month counted from 1.
    // So the struct tm fields are shifted by 1900 and by 1.
    localtime_r(&t, &local);
    pelkDate pit{
        static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
        static_cast<uint8_t>(local.tm_mday),         static_cast<uint8_t>(local.tm_hour),
        static_cast<uint8_t>(local.tm_min),          static_cast<uint8_t>(local.tm_sec)};
    auto then = query(h, name, PELK_ANYMATCH, nullptr, nullptr, pit);
    ASSERT_EQ(then.size(), 1u) << c.offset;
    EXPECT_EQ(id64(then[0].objId), id64(all[c.expectedIndex].objId)) << c.offset;
  }
  // With an owner filter, only the object sent with that owner is answered. With an empty owner,
  // all four objects are answered: the three versions of "\db" and "\owned".
  ASSERT_EQ(sendOwned("\\owned", "alice"), PELK_RC_OK);
  EXPECT_EQ(query(h, objName(kFs, "*", "*"), PELK_ANYMATCH, nullptr, "alice").size(), 1u);
  EXPECT_EQ(query(h, objName(kFs, "*", "*"), PELK_ANYMATCH, nullptr, "").size(), 4u);
}

// The fixture's sendObject stores exactly one object, so the loop below has one answer to give.
TEST_F(QueryTest, QueryLoopAnswersAndRefusals) {
  ASSERT_EQ(sendObject(h, objName(kFs, "\\db", "\\full"), "x"), PELK_RC_OK);
  int rc = 0;
  // A filespace that was never registered answers no rows and FS_NOT_KNOWN rather than NO_MATCH.
  EXPECT_TRUE(query(h, objName("NOT\\REGISTERED", "*", "*"), PELK_ANYMATCH, &rc).empty());
  EXPECT_EQ(rc, PELK_RC_FS_NOT_KNOWN);
  pelkObjName name = objName(kFs, "*", "*");
  qryActiveBackupData active{PELK_QRYACTIVEBACKUP_VERSION, &name};
  ASSERT_EQ(a().pelkBeginQuery(h, PELK_QRY_ACTIVE_BACKUP, &active), PELK_RC_OK);
  // Only one query may be open on a session at a time.
  EXPECT_EQ(a().pelkBeginQuery(h, PELK_QRY_ACTIVE_BACKUP, &active), PELK_RC_BAD_SEQUENCE);
  char small[100];
  DataBlk blk{PELK_DATABLK_VERSION, sizeof small, 0, small};
  // A 100-byte buffer is smaller than one qryRespBackupData of 2727 bytes. The answer is not used
  // up, because the next call with a buffer of the right size still gets it.
  EXPECT_EQ(a().pelkGetNextQObj(h, &blk), PELK_RC_BUFFER_TOO_SMALL);
  qryRespBackupData resp{};
  blk = DataBlk{PELK_DATABLK_VERSION, sizeof resp, 0, reinterpret_cast<char*>(&resp)};
  EXPECT_EQ(a().pelkGetNextQObj(h, &blk), PELK_RC_MORE_DATA);
  // The unary plus promotes a narrow field to int, so gtest prints a failure as a number.
  EXPECT_EQ(+blk.numBytes, sizeof resp);
  EXPECT_EQ(+resp.stVersion, PELK_QRYRESPBACKUP_VERSION);
  EXPECT_EQ(a().pelkGetNextQObj(h, &blk), PELK_RC_FINISHED);
  // Once finished, the loop keeps answering FINISHED until the query is ended.
  EXPECT_EQ(a().pelkGetNextQObj(h, &blk), PELK_RC_FINISHED);
  EXPECT_EQ(a().pelkEndQuery(h), PELK_RC_OK);
  EXPECT_EQ(a().pelkEndQuery(h), PELK_RC_BAD_SEQUENCE);
  // The 7 in the fourth field is refused as a bad parameter.
  qryBackupData bad{PELK_QRYBACKUP_VERSION, &name, nullptr, 7, {}};
  EXPECT_EQ(a().pelkBeginQuery(h, PELK_QRY_BACKUP, &bad), PELK_RC_BAD_PARAMETER);
  bad.stVersion = 9;
  // With both a bad version and the bad field, the answer is BAD_VERSION, so the version is
  // checked first. An unknown query type wins over both.
  EXPECT_EQ(a().pelkBeginQuery(h, PELK_QRY_BACKUP, &bad), PELK_RC_BAD_VERSION);
  EXPECT_EQ(a().pelkBeginQuery(h, 9, &bad), PELK_RC_BAD_PARAMETER);
}

// A query's answers are what was stored when it began, read as they are asked for: a version
// another session commits between two answers, and the one it replaces, answer as before; the
// next query has the change.
TEST_F(QueryTest, AnswersAreTheStoreAsTheQueryBegan) {
  for (const char* hl : {"\\db\\a", "\\db\\b", "\\db\\c"})
    ASSERT_EQ(sendObject(h, objName(kFs, hl, "\\full"), "x"), PELK_RC_OK);
  // A second session, which commits while the first one's query is open.
  uint32_t other = session();
  pelkObjName name = objName(kFs, "\\db\\*", "\\full");
  qryActiveBackupData active{PELK_QRYACTIVEBACKUP_VERSION, &name};
  ASSERT_EQ(a().pelkBeginQuery(h, PELK_QRY_ACTIVE_BACKUP, &active), PELK_RC_OK);
  qryRespBackupData resp{};
  DataBlk blk{PELK_DATABLK_VERSION, sizeof resp, 0, reinterpret_cast<char*>(&resp)};
  // The first answer, "\db\a", is taken before the other session changes the store.
  ASSERT_EQ(a().pelkGetNextQObj(h, &blk), PELK_RC_MORE_DATA);
  std::vector<std::string> answered = {std::string(resp.objName.hl)};
  // Replaces \db\c (its version goes inactive) and adds \db\d.
  ASSERT_EQ(sendObject(other, objName(kFs, "\\db\\c", "\\full"), "y"), PELK_RC_OK);
  ASSERT_EQ(sendObject(other, objName(kFs, "\\db\\d", "\\full"), "y"), PELK_RC_OK);
  int rc = 0;
  // The answers for "\db\b" and "\db\c" still come as active, although "\db\c" has been replaced
  // since the query began.
  while ((rc = a().pelkGetNextQObj(h, &blk)) == PELK_RC_MORE_DATA) {
    answered.push_back(resp.objName.hl);
    EXPECT_EQ(+resp.objState, PELK_ACTIVE);
  }
  EXPECT_EQ(rc, PELK_RC_FINISHED);
  EXPECT_EQ(a().pelkEndQuery(h), PELK_RC_OK);
  EXPECT_EQ(answered, (std::vector<std::string>{"\\db\\a", "\\db\\b", "\\db\\c"}));
  // A new query sees the replacement of "\db\c" and the added "\db\d".
  EXPECT_EQ(names(query(h, name, PELK_ACTIVE)),
            (std::vector<std::string>{"\\db\\a\\full", "\\db\\b\\full", "\\db\\c\\full",
                                      "\\db\\d\\full"}));
  // "\db\c" now has two versions, its first one inactive and the other session's active.
  EXPECT_EQ(query(h, objName(kFs, "\\db\\c", "\\full"), PELK_ANYMATCH).size(), 2u);
}

// A session's query answers its own node's versions only, whatever names another node has; the
// tool lists every node's, or one node's when asked.
TEST_F(QueryTest, QueriesAnswerTheSessionsNodeAndTheToolAnyNode) {
  // A second node with its own session registers the same filespace name, so both nodes hold a
  // "\Sales\full".
  sim({"node", "add", "NODE2", "pw2"});
  uint32_t other = 0;
  ASSERT_EQ(logon(other, "NODE2", "pw2"), PELK_RC_OK);
  ASSERT_EQ(registerFs(other, kFs), PELK_RC_OK);
  ASSERT_EQ(sendObject(h, objName(kFs, "\\Sales", "\\full"), "mine"), PELK_RC_OK);
  ASSERT_EQ(sendObject(other, objName(kFs, "\\Sales", "\\full"), "theirs"), PELK_RC_OK);
  ASSERT_EQ(sendObject(other, objName(kFs, "\\HR", "\\full"), "theirs"), PELK_RC_OK);
  auto mine = query(h, objName(kFs, "\\Sales", "\\full"), PELK_ANYMATCH);
  auto theirs = query(other, objName(kFs, "\\Sales", "\\full"), PELK_ANYMATCH);
  ASSERT_EQ(mine.size(), 1u);
  ASSERT_EQ(theirs.size(), 1u);
  // The same name stored by two nodes has two distinct object ids.
  EXPECT_NE(std::memcmp(&mine[0].objId, &theirs[0].objId, sizeof mine[0].objId), 0);
  EXPECT_EQ(names(query(h, objName(kFs, "\\*", "\\full"), PELK_ANYMATCH)),
            (std::vector<std::string>{"\\Sales\\full"}));
  // The other node sees its own "\HR" and "\Sales", never the first node's.
  EXPECT_EQ(names(query(other, objName(kFs, "\\*", "\\full"), PELK_ANYMATCH)),
            (std::vector<std::string>{"\\HR\\full", "\\Sales\\full"}));
  // The second session is ended before the tool runs on the store.
  a().pelkTerminate(other);
  SimResult every = runSim({"objects", "--hl", "\\Sales"});
  ASSERT_EQ(every.status, 0);
  EXPECT_NE(every.output.find("NODE1"), std::string::npos) << every.output;
  EXPECT_NE(every.output.find("NODE2"), std::string::npos) << every.output;
  // The node is named in lower case, yet the tool finds NODE2, so node names are matched without
  // regard to case here as at logon.
  SimResult one = runSim({"objects", "--hl", "\\Sales", "--node", "node2"});
  ASSERT_EQ(one.status, 0);
  EXPECT_NE(one.output.find("NODE2"), std::string::npos) << one.output;
  EXPECT_EQ(one.output.find("NODE1"), std::string::npos) << one.output;
}

// Two sends of one name leave one inactive and one active version. The tool prints both with their
// states.
TEST_F(QueryTest, ToolListsEveryVersionWithItsState) {
  pelkObjName name = objName(kFs, "\\Sales", "\\full");
  ASSERT_EQ(sendObject(h, name, "v1"), PELK_RC_OK);
  ASSERT_EQ(sendObject(h, name, "v2"), PELK_RC_OK);
  SimResult objects = runSim({"objects", "--hl", "\\Sales"});
  ASSERT_EQ(objects.status, 0);
  EXPECT_NE(objects.output.find("inactive NODE1"), std::string::npos) << objects.output;
  // The three spaces matter: "active NODE1" with one space would also be found inside "inactive
  // NODE1".
  EXPECT_NE(objects.output.find("active   NODE1"), std::string::npos) << objects.output;
  SimResult filespaces = runSim({"fs", "list"});
  EXPECT_NE(filespaces.output.find("SRV\\meta\\0000"), std::string::npos) << filespaces.output;
  EXPECT_NE(filespaces.output.find("API:SqlData"), std::string::npos);
}

}  // namespace
