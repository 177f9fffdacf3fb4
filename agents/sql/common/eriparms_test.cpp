#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

template <class Entry>
void addName(CLinkedList<Entry>& list, const char* nameP) {
  Entry entry{};
  std::snprintf(entry.szName, sizeof entry.szName, "%s", nameP);
  list.addTail(&entry);
}

template <class Entry>
std::vector<std::string> namesOf(CLinkedList<Entry>* listP) {
  std::vector<std::string> names;
  for (Entry* p = listP->getFirst(); p != nullptr; p = listP->getNext(p))
    names.push_back(p->szName);
  return names;
}

// The restore's record from the options as both front ends fill it: the SQL Server settings,
// the stripes, the pick and the command from their options, each name list copied and pointed
// to; the query's fields and the lists the request fills are left to the front end.
TEST(EriFillRestoreParms, EachValueFromItsOptionAndEachNameListCopied) {
  OptionsInfo o;
  o.command = ERI_CMD_RESTORE_LOG;
  o.bStripes = 1;
  o.nStripes = 3;
  o.bPick = 1;
  o.bReplace = 1;
  o.nSqlBuffers = 2;
  std::strcpy(o.szStopAt, "2026-01-02 03:04:05");
  addName(o.groupNameList, "PRIMARY");
  addName(o.groupNameList, "fg*");
  addName(o.fileNameList, "sales_data");
  addName(o.relocateNameList, "sales_log");
  addName(o.toNameList, "/data/sales_log.ldf");
  addName(o.intoNameList, "sales_copy");
  EriRestoreNames names;
  CRestoreBackupsParms parms;
  ASSERT_EQ(eriFillRestoreParms(o, &names, &parms), RC_OK);
  EXPECT_EQ(parms.command, uint32_t(ERI_CMD_RESTORE_LOG));
  EXPECT_EQ(parms.bStripes, 1u);
  EXPECT_EQ(parms.nStripes, 3);
  EXPECT_EQ(parms.bPick, 1u);
  EXPECT_EQ(parms.sqlRestoreParms.bReplace, 1u);
  EXPECT_EQ(parms.sqlRestoreParms.ulNumSqlBuffers, 2u);
  EXPECT_STREQ(parms.sqlRestoreParms.szDateTime, "2026-01-02 03:04:05");
  EXPECT_EQ(parms.groupNameListP, &names.groupNames);
  EXPECT_EQ(namesOf(parms.groupNameListP), (std::vector<std::string>{"PRIMARY", "fg*"}));
  EXPECT_EQ(namesOf(parms.fileNameListP), std::vector<std::string>{"sales_data"});
  EXPECT_EQ(namesOf(parms.relocateFromListP), std::vector<std::string>{"sales_log"});
  EXPECT_EQ(namesOf(parms.relocateToListP), std::vector<std::string>{"/data/sales_log.ldf"});
  EXPECT_EQ(namesOf(parms.intoNameListP), std::vector<std::string>{"sales_copy"});
  EXPECT_EQ(o.groupNameList.getCount(), 2u);  // the options keep their own
  EXPECT_EQ(parms.destinationListP, nullptr);
  EXPECT_EQ(parms.relocationListP, nullptr);
  EXPECT_EQ(parms.sqlServerNameP, nullptr);
  EXPECT_EQ(parms.dbNameListP, nullptr);
}

}  // namespace
