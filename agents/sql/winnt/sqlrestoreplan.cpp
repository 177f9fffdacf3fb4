/*
 * Turns the restore settings, the backup's names and its database record into a
 * SqlRestoreStatement. build first copies the parameters, then takes the database's own stop point
 * if it has one, and cuts every text so it is terminated. It then derives the names and the backup
 * type. After that it adds the selected items and the MOVE pairs, and last it decides the recovery
 * state and, for a log, the stop clauses. The statement points into this plan's own lists and
 * buffers, and into the caller's record for the into name and the standby file, so both must stay
 * alive while the statement is used.
 */
#include "sqlrestoreplan.h"

#include <cstring>

#include "agtrc.h"
#include "objname.h"

namespace {

// Forces the last byte to NUL, so a caller's text filled to the end of its field is read only up
// to the field's size less one byte.
template <size_t N>
void terminate(char (&text)[N]) {
  text[N - 1] = '\0';
}

}  // namespace

// Skips the first character whatever it is, and compares case-sensitively. "\log" and "log" both
// match "log"; "\Log" and "\logX" do not. The empty-string check keeps llP + 1 from reading past
// the terminator.
bool sqlIsBackupTypeLl(const char* llP, const char* typeNameP) {
  // Stored low-level names carry the session's delimiter in front of the word ("\log").
  return strcmp(llP, typeNameP) == 0 || (llP[0] != '\0' && strcmp(llP + 1, typeNameP) == 0);
}

int CSqlRestorePlan::build(const SqlRestoreParameters& parms, long lSqlVersionMajor,
                           const char* hlP, const char* llP, SqlHublorDbElement* dbP) {
  m_Parms = parms;
  // The stop point replaces the parameters before the terminating steps below, so its texts are
  // cut as well.
  if (dbP != nullptr && dbP->pStopPoint != nullptr) sqlSetStopPoint(*dbP->pStopPoint, &m_Parms);
  terminate(m_Parms.szDateTime);
  terminate(m_Parms.szMarkName);
  terminate(m_Parms.szAfter);
  // For "\sales\PRIMARY" the database name is "sales".
  extractHlNames(hlP, m_DbName, m_OtherName);
  m_bLog = sqlIsBackupTypeLl(llP, "log");
  m_bFull = sqlIsBackupTypeLl(llP, "full");

  SqlRestoreStatement& s = m_Statement;
  // The statement is reset, so building again leaves no clause from an earlier build.
  s = SqlRestoreStatement{};
  s.bLog = m_bLog;
  s.databaseNameP = dbP != nullptr && dbP->szIntoDbName[0] != '\0' ? dbP->szIntoDbName : m_DbName;
  s.itemListP = &m_Items;
  s.deviceListP = &m_Devices;
  s.moveListP = &m_Moves;
  s.ulNumSqlBuffers = m_Parms.ulNumSqlBuffers;
  s.ulSqlBufferSize = m_Parms.ulSqlBufferSize;
  // Version 7 gets DBO_ONLY where later versions get RESTRICTED_USER. PARTIAL is dropped on
  // version 7 and for any backup that is not a full one.
  s.bDboOnly = m_Parms.bRestrictedUserOnly == 1 && lSqlVersionMajor == 7;
  s.bRestrictedUser = m_Parms.bRestrictedUserOnly == 1 && lSqlVersionMajor != 7;
  s.bPartial = m_Parms.bPartial == 1 && lSqlVersionMajor != 7 && m_bFull;
  s.bReplace = m_Parms.bReplace == 1;

  bool hasSelection =
      dbP != nullptr && (dbP->bDbGroupIsSelected != 0 || dbP->bDbFileIsSelected != 0);
  // A log restore never lists groups or files, even when the record selects some.
  int rc = m_bLog || !hasSelection ? RC_OK : addSelection(dbP);
  if (rc != RC_OK) return rc;
  rc = m_Parms.bRelocate == 1 ? addMoves(dbP) : RC_OK;
  if (rc != RC_OK) return rc;
  // Recovery is decided only after the selection is known, because a selection can turn it off.
  setRecovery(hasSelection, dbP);
  if (m_bLog) setStop(lSqlVersionMajor);
  return RC_OK;
}

// A wholly selected group is listed as FILEGROUP; of any other group its selected files.
int CSqlRestorePlan::addSelection(SqlHublorDbElement* dbP) {
  // With no group list nothing is added, even when the record's selection flags are set.
  if (dbP->pGroupList == nullptr) return RC_OK;
  for (SqlMetaGroupInfo* groupP = dbP->pGroupList->getFirst(); groupP != nullptr;
       groupP = dbP->pGroupList->getNext(groupP)) {
    if (groupP->bGroupIsSelected) {
      SqlStmtItem item = {SQL_ITEM_FILEGROUP, groupP->szGroupName};
      int rc = m_Items.addTail(&item);
      if (rc != RC_OK) return rc;
      continue;
    }
    // A group selected as a whole was listed above as FILEGROUP, so its files are never listed
    // again.
    if (!groupP->bGroupFileIsSelected || dbP->pFileList == nullptr) continue;
    for (SqlMetaFileInfo* fileP = dbP->pFileList->getFirst(); fileP != nullptr;
         fileP = dbP->pFileList->getNext(fileP)) {
      // Files are matched to the group by pointer. They are listed in the order of the file list,
      // under the group they belong to.
      if (fileP->peFileGroup != groupP || !fileP->bFileIsSelected) continue;
      SqlStmtItem item = {SQL_ITEM_FILE, fileP->szFileLogicalName};
      int rc = m_Items.addTail(&item);
      if (rc != RC_OK) return rc;
    }
  }
  return RC_OK;
}

int CSqlRestorePlan::addMoves(SqlHublorDbElement* dbP) {
  if (dbP == nullptr || dbP->pRelocateList == nullptr) return RC_OK;
  for (SqlRelocatePair* pairP = dbP->pRelocateList->getFirst(); pairP != nullptr;
       pairP = dbP->pRelocateList->getNext(pairP)) {
    SqlStmtMove move = {pairP->szLogicalName, pairP->szPhysicalName};
    int rc = m_Moves.addTail(&move);
    if (rc != RC_OK) return rc;
  }
  return RC_OK;
}

void CSqlRestorePlan::setRecovery(bool hasSelection, SqlHublorDbElement* dbP) {
  SqlRestoreStatement& s = m_Statement;
  // STANDBY wins over RECOVERY and over any stop clause, but only when a standby file is named;
  // with no file, the steps below decide.
  if (m_Parms.bStandby == 1 && dbP != nullptr && dbP->szStandbyFile[0] != '\0') {
    s.recovery = SQL_STANDBY;
    s.standbyFileP = dbP->szStandbyFile;
    return;
  }
  bool recovery = m_Parms.bRecovery == 1;
  bool stops = m_Parms.bStopAt || m_Parms.bStopAtMark || m_Parms.bStopBeforeMark;
  // A point in time or a mark only means something when the database is recovered there.
  if (m_bLog && stops) recovery = true;
  // Restoring part of a database leaves it waiting for the rest, unless it is a partial
  // restore, which brings the restored part online by itself.
  bool partialFull = m_Parms.bPartial == 1 && m_bFull;
  // For example, a group restore with bRecovery 1 and no PARTIAL still becomes NORECOVERY.
  if (!m_bLog && hasSelection && !partialFull) recovery = false;
  s.recovery = recovery ? SQL_RECOVERY : SQL_NORECOVERY;
}

void CSqlRestorePlan::setStop(long lSqlVersionMajor) {
  SqlRestoreStatement& s = m_Statement;
  // A STOPAT with a time takes precedence over any mark, and it is given on version 7 as well.
  if (m_Parms.bStopAt == 1 && m_Parms.szDateTime[0] != '\0') {
    s.stop = SQL_STOP_AT;
    s.stopTextP = stopTextForSql(m_Parms.szDateTime, m_StopAtText);
    return;
  }
  bool mark = m_Parms.bStopAtMark == 1 || m_Parms.bStopBeforeMark == 1;
  // Marks need a name and a version other than 7. Recovery was still forced by the mark flags in
  // setRecovery, so version 7 gets RECOVERY without a clause.
  if (!mark || m_Parms.szMarkName[0] == '\0' || lSqlVersionMajor == 7) return;
  // When both mark flags are set, STOPATMARK is used.
  s.stop = m_Parms.bStopAtMark == 1 ? SQL_STOP_AT_MARK : SQL_STOP_BEFORE_MARK;
  s.stopTextP = m_Parms.szMarkName;
  // AFTER is added only alongside a mark and only with a time. A text the agent cannot read as a
  // time reaches the statement as written; in the tests, "t1" stays "t1".
  if (m_Parms.bAfter == 1 && m_Parms.szAfter[0] != '\0')
    s.afterP = stopTextForSql(m_Parms.szAfter, m_AfterText);
}
