// restoreDbList: every restore of one restore request, one stored backup after another in list
// order, each as one run of the database restore (CRestoreDb). Around every backup it decides
// the recovery setting (RECOVERY only on the last of consecutive backups into one destination),
// finds the backup's data objects, reports begin and end to the front end and writes the
// outcome to the activity log and the storage server's event log. A failure skips the later
// backups into the same destination (1318) and lets the others go on.
//
// Each entry's nActionRc keeps its own outcome afterwards: 0 restored; 1917 restored, SQL
// Server having refused a stop point an earlier log restore passed (reported as 0; later
// entries into that destination are skipped, saying that the stop point was reached, and keep
// 1917 as well); 1318 skipped; 1919 skipped as not needed, a log that SQL Server found to end
// before the point its database had reached (message 4326): the earlier backups restored hold
// all it has, so that the later logs are applied. When that log was to recover the database
// or leave it on standby, SQL Server is then asked to do so without a backup (RESTORE DATABASE
// WITH RECOVERY or STANDBY); its refusal fails the entry with SQL Server's text (1914). A log
// the user named (namedLogs), and a last log that was to stop at a time or mark, that SQL
// Server finds too early fail instead, with SQL Server's text (1914). 1920 skipped, a log
// that is not on the chain of logs that leads to the newest backup of its database the list
// holds or the storage server lists (logchain.h): one of a recovery path a restore left, or
// made before that backup; 1921 skipped, with a stop time, a log off the chain that leads to
// the log holding that time along the path the database was on then; the user's named logs
// are never skipped so, and SQL Server says why one cannot be restored. 1323 failed, with the
// logs after it skipped: the stop time lies where a restore changed the database's path
// between two backups of earlier versions, which keep no link, so that the listed backups
// cannot tell what it held then. 1922
// skipped, a listed differential made on another full backup than the one it would be restored
// onto (the list's last full backup into its destination before it, else the one SQL Server
// records the destination holds): SQL Server would refuse it there, and the logs go on from that
// full backup. Where neither is known, the differential is sent and SQL Server decides.
//
// Runs on the restore request's thread; the cancel flag is written by another thread.
//
// Each entry's database takes its own stop point where its record names one (pStopPoint), else
// the request's. A log restore to a stop point that reaches it recovers the database there, and
// the entry's end report says so (noteP). A log restore to a stop point (a time or a mark) that
// the last log restored into a database does not reach leaves that database restoring; its state is
// read back after that log, and the call then ends with 1918 and a warning naming the database in
// msgBufferP, the entries still counted as restored (that log's nActionRc is 1918).
//
// A restore that the user's cancel ends is reported as cancelled (item and list), with the
// database left restoring when it is, in msgBufferP as well. One whose RESTORE statement SQL
// Server ended well is restored, and reported so, whatever a cancel did to the transfer after it;
// a cancel that then stopped no later restore ends the list as done.
//
// Codes: 0; 419 no storage-server session; 415 cancelled; 402 not every entry was restored or
// skipped; 1918 a stop point was not reached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agtrc.h"
#include "linklist.h"
#include "objinfo.h"
#include "sqloprec.h"
#include "sqltypes.h"
#include "statusinfo.h"

constexpr int RESTORE_ITEM_TEXT_SIZE = 3584;

// One restore request's list, handed whole to restoreDbList: the fields it reads, then those
// it writes. The caller owns every list and buffer it points to.
struct RestoreListJob {
  uint32_t statusMilliSeconds = 0;           // how often a running restore reports its progress
  StatusFunction statusFunctionP = nullptr;  // the front end's reports; none when null
  SqlRestoreParameters parameters{};         // copied; every run reads the copy
  SqlServerElement* serverP = nullptr;
  CLinkedList<HublorSessionInfo>* sessionsP = nullptr;  // at least one, logged on
  CLinkedList<MoxtarMetaInfo>* backupsP = nullptr;      // in restore order; nActionRc written
  uint32_t mountWait = 0;
  uint32_t bufferSize = 0;
  uint32_t numBuffers = 0;
  uint32_t numStripes = 0;
  uint32_t* cancelP = nullptr;  // the request's cancel flag
  // The second names ("time\process id") of the log backups the user named one by one; a log
  // picked by a pattern is not among them.
  std::vector<std::string> namedLogs;
  char* msgBufferP = nullptr;  // RESTORE_ITEM_TEXT_SIZE bytes, emptied first
  // Written by restoreDbList.
  uint32_t restored = 0;
  uint32_t skipped = 0;
  double totalSeconds = 0;
  uint64_t totalBytes = 0;
};

int restoreDbList(RestoreListJob* jobP);

// What an entry's nActionRc says of its backup once restoreDbList has run; the one reading of
// those codes for the run itself (the skips after an entry, the storage server's event log) and
// for the front ends.
enum class RestoreOutcome {
  Restored,       // 0
  StopReached,    // 1917: restored up to a stop point an earlier log reached, or skipped after it
  NotNeeded,      // 1919: a log skipped as not needed, its data held by the backups before it
  LeftRestoring,  // 1918: the last log into a database, restored, whose stop point none of its
                  // records reached: the database waits restoring for a later log
  NotRestored,    // failed, cancelled, skipped after a failure, or never reached
};
RestoreOutcome restoreOutcome(int actionRc);
// Whether the backup counts as restored: every outcome but NotRestored.
bool restoreEndedRestored(int actionRc);
