#include <gtest/gtest.h>

#include <cstring>

#include "eriqryparms.h"

namespace {

void setBackupOptions(OptionsInfo& o) {
  o.nSqlBuffers = 3;
  o.nSqlBufferSize = 1024;
  o.nAdjustKbEstimate = -200;
  o.nAdjustPercentEstimate = 15;
  o.bTruncate = 1;
  o.bRecovery = 1;
  o.bRecoverySpecified = 1;
  o.bStandby = 1;
  std::strcpy(o.szDebugBackupPath, "d:\\debug");
  o.nStatusInterval = 2500;
  o.bIncludeLogBackup = 1;
  o.nBufferSize = 512;
  o.bMountWait = 1;
  o.nOlderthan = 9;
  o.nDiffEstimate = 30;
  o.nLogEstimate = 60;
  o.nBuffers = 4;
  o.nStripes = 5;
}

// Every value of the record comes from its own option, whatever the command; the size
// estimate is the differential one for a differential backup, the log one for a log backup
// and none for the others; the front end's callback and message buffer are left empty.
TEST(EriFillBackupParms, EachValueFromItsOptionAndTheEstimateByCommand) {
  const struct {
    uint32_t command;
    int32_t estimate;
  } cases[] = {
      {ERI_CMD_BACKUP_DIFF, 30}, {ERI_CMD_BACKUP_LOG, 60},  {ERI_CMD_BACKUP_FULL, 0},
      {ERI_CMD_BACKUP_FILE, 0},  {ERI_CMD_BACKUP_GROUP, 0}, {ERI_CMD_BACKUP_SET, 0},
  };
  OptionsInfo o;
  setBackupOptions(o);
  char buffer[8];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    DSqlBackupDatabaseParms parms{};
    parms.msgBufferP = buffer;  // a record used before is cleared
    parms.msgBufferLen = sizeof buffer;
    parms.statusFunctionP = [](StatusInfo) { return 0; };
    eriFillBackupParms(c.command, o, &parms);
    EXPECT_EQ(parms.nEstimate, c.estimate);
    EXPECT_EQ(parms.command, c.command);
    EXPECT_EQ(parms.sqlParms.ulNumSqlBuffers, 3u);
    EXPECT_EQ(parms.sqlParms.ulSqlBufferSize, 1024u);
    EXPECT_EQ(parms.sqlParms.lEstimateAdjustKb, -200);
    EXPECT_EQ(parms.sqlParms.lEstimateAdjustPct, 15);
    EXPECT_EQ(parms.sqlParms.bTruncate, 1u);
    EXPECT_EQ(parms.sqlParms.bRecovery, 1u);
    EXPECT_EQ(parms.sqlParms.bRecoverySpecified, 1u);
    EXPECT_EQ(parms.sqlParms.bStandby, 1u);
    EXPECT_STREQ(parms.sqlParms.szDebugBackupPath, "d:\\debug");
    EXPECT_EQ(parms.nStatusMilliSeconds, 2500u);
    EXPECT_EQ(parms.bIncludeLogBackup, 1u);
    EXPECT_EQ(parms.nBufferSize, 512u);
    EXPECT_EQ(parms.bMountWait, 1u);
    EXPECT_EQ(parms.nCleanupOlderThan, 9);
    EXPECT_EQ(parms.nBuffers, 4);
    EXPECT_EQ(parms.nStripes, 5);
    EXPECT_EQ(parms.statusFunctionP, nullptr);
    EXPECT_EQ(parms.msgBufferP, nullptr);
    EXPECT_EQ(parms.msgBufferLen, 0u);
  }
}

}  // namespace
