// The inactivation of stored backups: every backup that the query of stored backups finds for
// the request (or that the caller hands in) and that is old enough loses its active state, as
// one: its meta-data object first, then its data objects. A backup that the storage server no
// longer lists as chosen by the time it is inactivated (another run inactivated it, or a newer
// backup replaced it) is left as it is and reported skipped, like one too recent. Nothing is
// renamed and no data moves. Every inactivation of a run confirms its names on one second
// session (inactivateBackup in moxtarutil.h), logged on at the first one.
//
// The user's inactivation reads what the storage server lists of its databases again after its
// last commit and asks the one rule of what the ordinary restore applies (logchain.h) about it:
// a log it cannot apply that the request asks for (log=*) is inactivated too; every other listed
// backup it cannot apply (its full backup or a log of its chain no longer listed, taken out by
// this run or another, before it or meanwhile) is named, with what to do, and the run ends with
// 402. The same listing gives the same outcome whatever the timing.
//
// Reports go to the status callback (start, begin and end of each backup, finish), to the
// activity log and to the storage server's event log; with the full-backup command of the
// backup request the request is quiet and reports only the begin and end of each backup.
//
// Threads: runs on its caller's thread; the cancel flag, set from another thread, is tested
// between backups and handed to the storage-server calls.
#pragma once

#include <cstdint>
#include <vector>

#include "sqlqrybackup.h"

class CInactivateBackupsEri : public DSqlQueryBackupEri {
 public:
  explicit CInactivateBackupsEri(CInactivateBackupsParms* parmsP);
  ~CInactivateBackupsEri() override;

  // 0 (also with backups skipped); 114 when no backup matched (0 for the backup request); 402
  // when some backups failed or one stored meanwhile is left listed without what it rests on; 415
  // when a cancel left a backup listed not inactivated or cut the one in hand short (one that comes
  // once every backup was handled stops nothing); 419 without parameters or session; or the query's
  // code. A backup whose meta-data object's transaction committed counts as inactivated, also when
  // a cancel stopped the rest of it.
  int ProcessRequestDetails() override;

 protected:
  // The current date and time; tests give a clock of their own.
  typedef void (*NowRtn)(agentDateTime* nowP);
  NowRtn m_NowRtn;
  // Called by the sweep of orphaned data objects between its read of the data objects and its
  // read of the meta-data objects; tests complete a backup there.
  typedef void (*SweepReadRtn)();
  SweepReadRtn m_BetweenSweepReadsRtn = nullptr;

 private:
  struct Run;
  struct Listed;
  bool isQuiet() const;
  int queryIfEmpty();
  void inactivateOne(Run& run, MoxtarMetaInfo* entryP);
  int inactivateObjects(Run& run, MoxtarMetaInfo* entryP, char* textP);
  int queryFinalObjects(Run& run, const char* fsP, MoxtarBackupList* listP,
                        uint32_t* cancelP = nullptr);
  void inactivateOrphans(Run& run);
  bool readListed(Run& run, std::vector<Listed>* listedP, MoxtarBackupList* answersP);
  bool askedFor(qryRespBackupData* answerP);
  static std::vector<const Listed*> cutListed(std::vector<Listed>& listed);
  int settleListed(Run& run);
  void tellLeft(Run& run, const char* textP, const char* nameP);

  CInactivateBackupsParms* m_ParmsP;
};
