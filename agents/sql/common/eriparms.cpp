// The texts of name lists for the entry functions' activity-log lines.
#include "eriparms.h"

#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "eriqryparms.h"

namespace {

// Adds a name, with a "," before it unless the text is empty, only when the name, separator and
// terminator stay under ERI_NAME_TEXT_SIZE - 1. For example, with 1780 bytes used and a 10-byte
// name, 1780 + 10 + 2 = 1792 reaches the limit, so the name is skipped; a shorter later name can
// still fit. strnlen caps the length at the field size.
void appendName(const char* nameP, size_t nameSize, char* textP) {
  size_t used = std::strlen(textP);
  size_t length = strnlen(nameP, nameSize);
  if (used + length + 2 >= static_cast<size_t>(ERI_NAME_TEXT_SIZE - 1)) return;
  if (used != 0) textP[used++] = ',';
  std::memcpy(textP + used, nameP, length);
  textP[used + length] = '\0';
}

}  // namespace

template <class Entry>
char* eriNameListText(CLinkedList<Entry>* listP, char* textP) {
  // appendName finds the end of the text with strlen, so the text must start empty.
  textP[0] = '\0';
  if (listP != nullptr) {
    for (Entry* entryP = listP->getFirst(); entryP != nullptr; entryP = listP->getNext(entryP)) {
      appendName(entryP->szName, sizeof entryP->szName, textP);
    }
  }
  // A null list, an empty list and a list where no name fit all give "-".
  if (textP[0] == '\0') std::strcpy(textP, "-");
  return textP;
}

// The template is defined only in this file, so each entry type that callers use needs an explicit
// instantiation here.
template char* eriNameListText(EriNameList* listP, char* textP);
template char* eriNameListText(EriObjectNameList* listP, char* textP);
template char* eriNameListText(EriPhysicalNameList* listP, char* textP);

void eriFillRestoreSql(const OptionsInfo& o, SqlRestoreParameters* sqlP) {
  sqlP->bRestrictedUserOnly = o.bDboOnly;
  sqlP->bRecoverySpecified = o.bRecoverySpecified;
  sqlP->ulNumSqlBuffers = static_cast<uint32_t>(o.nSqlBuffers);
  sqlP->ulSqlBufferSize = static_cast<uint32_t>(o.nSqlBufferSize);
  sqlP->bStopBeforeMark = o.bStopBeforeMark;
  sqlP->bStopAtMark = o.bStopAtMark;
  // "%s" with the field's size cuts a long option to fit and always ends it with a terminator.
  std::snprintf(sqlP->szDateTime, sizeof sqlP->szDateTime, "%s", o.szStopAt);
  std::snprintf(sqlP->szMarkName, sizeof sqlP->szMarkName, "%s", o.szMarkName);
  sqlP->bRecovery = o.bRecovery;
  sqlP->bRelocate = o.bRelocate;
  sqlP->bPartial = o.bPartial;
  sqlP->bReplace = o.bReplace;
  sqlP->bStandby = o.bStandby;
  sqlP->bStopAt = o.bStopAt;
  std::snprintf(sqlP->szAfter, sizeof sqlP->szAfter, "%s", o.szAfter);
  sqlP->bAfter = o.bAfter;
  sqlP->bInto = o.bInto;
  // The reserved bytes carry the standby file text.
  std::snprintf(reinterpret_cast<char*>(sqlP->reserved), sizeof sqlP->reserved, "%s",
                o.szStandbyFile);
}

int eriFillRestoreParms(OptionsInfo& o, EriRestoreNames* namesP, CRestoreBackupsParms* parmsP) {
  eriFillRestoreSql(o, &parmsP->sqlRestoreParms);
  parmsP->bStripes = o.bStripes;
  parmsP->nStripes = o.nStripes;
  parmsP->command = o.command;
  parmsP->bPick = o.bPick;
  // A braced list runs its elements left to right, so all five lists are copied before any code is
  // checked.
  const int copied[] = {eriCopyNames(o.groupNameList, &namesP->groupNames),
                        eriCopyNames(o.fileNameList, &namesP->fileNames),
                        eriCopyNames(o.relocateNameList, &namesP->relocateFrom),
                        eriCopyNames(o.toNameList, &namesP->relocateTo),
                        eriCopyNames(o.intoNameList, &namesP->intoNames)};
  // The pointers are set even when a copy failed, so the record always refers to the lists in
  // *namesP.
  parmsP->groupNameListP = &namesP->groupNames;
  parmsP->fileNameListP = &namesP->fileNames;
  parmsP->relocateFromListP = &namesP->relocateFrom;
  parmsP->relocateToListP = &namesP->relocateTo;
  parmsP->intoNameListP = &namesP->intoNames;
  // Codes are checked in list order (group, file, relocate, to, into), and the first one that is
  // not OK is returned.
  for (int rc : copied) {
    if (rc != RC_OK) return rc;
  }
  return RC_OK;
}

void eriFillBackupParms(uint32_t command, const OptionsInfo& o, DSqlBackupDatabaseParms* parmsP) {
  *parmsP = DSqlBackupDatabaseParms{};
  SqlBackupParameters& sql = parmsP->sqlParms;
  sql.ulNumSqlBuffers = static_cast<uint32_t>(o.nSqlBuffers);
  sql.ulSqlBufferSize = static_cast<uint32_t>(o.nSqlBufferSize);
  sql.lEstimateAdjustKb = o.nAdjustKbEstimate;
  sql.lEstimateAdjustPct = o.nAdjustPercentEstimate;
  sql.bTruncate = o.bTruncate;
  sql.bRecovery = o.bRecovery;
  sql.bRecoverySpecified = o.bRecoverySpecified;
  sql.bStandby = o.bStandby;
  std::snprintf(sql.szDebugBackupPath, sizeof sql.szDebugBackupPath, "%s", o.szDebugBackupPath);
  parmsP->nStatusMilliSeconds = static_cast<uint32_t>(o.nStatusInterval);
  parmsP->bIncludeLogBackup = o.bIncludeLogBackup;
  parmsP->nBufferSize = static_cast<uint32_t>(o.nBufferSize);
  parmsP->bMountWait = o.bMountWait;
  parmsP->nCleanupOlderThan = o.nOlderthan;
  // DIFF takes nDiffEstimate and LOG takes nLogEstimate; every other command gets no estimate (0).
  parmsP->nEstimate = command == ERI_CMD_BACKUP_DIFF  ? o.nDiffEstimate
                      : command == ERI_CMD_BACKUP_LOG ? o.nLogEstimate
                                                      : 0;
  parmsP->nBuffers = o.nBuffers;
  parmsP->nStripes = o.nStripes;
  parmsP->command = command;
}
