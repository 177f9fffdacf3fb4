/*
 * Runs a backup, inactivate or restore request on a worker thread while the user-interface thread
 * shows a modal status dialog. runCommand holds the SQL access lock throughout. It prepares the
 * dialog with the command, the server and the expected database names, and publishes the dialog
 * through an atomic pointer. Then it starts the thread and runs the dialog modally. Afterwards it
 * cancels the request on failure, waits for the thread and clears the pointer. The worker waits
 * until the dialog is ready, dispatches by command range, writes any failure into the dialog, logs
 * a non-OK end and enables OK. Engine status callbacks reach the dialog through the same pointer.
 */
#include "dcmdworker.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "dbkrecord.h"
#include "dguiopts.h"
#include "drestctl.h"
#include "dsqlaccess.h"
#include "dstatus.h"
#include "erifunc.h"
#include "errormsg.h"
#include "ffrc.h"
#include "msgids.h"
#include "msgout.h"
#include "psthread.h"
#include "uicall.h"

namespace {

// The dialog's end value that counts as success; any other end makes the run RC_INTERNAL_ERROR.
constexpr uint32_t kIdOk = 1;
constexpr size_t kMessageBufferSize = ERI_MSG_BUFFER_LEN + 1;

// Written by the user-interface thread only; read by every reporting thread.
std::atomic<CStatus*> g_statusDialogP{nullptr};

// Lives on runCommand's stack; it outlives the thread because runCommand waits for the thread
// before returning.
struct WorkerArgs {
  DCommandWorker* workerP;
  commandInfo* infoP;
};

bool isBackup(uint32_t command) {
  // Relies on the backup command codes running without a gap from ERI_CMD_BACKUP_DIFF to
  // ERI_CMD_BACKUP_SET.
  return command >= ERI_CMD_BACKUP_DIFF && command <= ERI_CMD_BACKUP_SET;
}

bool isInactivate(uint32_t command) {
  return command >= ERI_CMD_INACTIVATE_ALL && command <= ERI_CMD_INACTIVATE_SET;
}

const char* backupTraceName(uint32_t command) {
  static const char* const kNames[] = {"backupdiff",  "backupfile", "backupfull",
                                       "backupgroup", "backuplog",  "backupset"};
  // Indexed by the offset from ERI_CMD_BACKUP_DIFF, so the table's order must follow the command
  // codes; only isBackup commands reach here.
  return kNames[command - ERI_CMD_BACKUP_DIFF];
}

void traceSelection(const DBackupRecord& record) {
  // The lists are walked only when GUI tracing is on.
  if (!gTrace.isOn(TRC_GUI)) return;
  CLinkedList<SqlDatabaseElement>* dbsP = record.databasesP;
  for (SqlDatabaseElement* dbP = dbsP != nullptr ? dbsP->getFirst() : nullptr; dbP != nullptr;
       dbP = dbsP->getNext(dbP)) {
    if (dbP->bSqlDbIsSelected != 0)
      TRACE_LINE(TRC_GUI, "DB <%s> is selected.\n", dbP->szSqlDatabaseName);
  }
  CLinkedList<SqlGroupElement>* groupsP = record.groupsP;
  for (SqlGroupElement* gP = groupsP != nullptr ? groupsP->getFirst() : nullptr; gP != nullptr;
       gP = groupsP->getNext(gP)) {
    TRACE_LINE(
        TRC_GUI,
        gP->bGroupIsSelected != 0 ? "  GROUP <%s> is selected\n" : "  GROUP <%s> is NOT selected\n",
        gP->szGroupName);
  }
  CLinkedList<SqlFileElement>* filesP = record.filesP;
  for (SqlFileElement* fP = filesP != nullptr ? filesP->getFirst() : nullptr; fP != nullptr;
       fP = filesP->getNext(fP)) {
    TRACE_LINE(TRC_GUI,
               fP->bFileIsSelected != 0 ? "    FILE <%s> is selected\n"
                                        : "    FILE <%s> is NOT selected\n",
               fP->szFileLogicalName);
  }
}

// The sender's record, with the worker's status callback and message buffer.
int runBackup(uint32_t command, const DBackupRecord* recordP, char* msgBufferP) {
  if (recordP == nullptr) return RC_INTERNAL_ERROR;
  TRACE_LINE(TRC_GUI, " Calling eri for command %s\n", backupTraceName(command));
  traceSelection(*recordP);
  // A copy, so the sender's record keeps its own callback and buffer while the copy takes the
  // worker's.
  DSqlBackupDatabaseParms parms = recordP->parms;
  parms.statusFunctionP = DCommandWorker::doCommandStatus;
  parms.msgBufferP = msgBufferP;
  return eriBackupSqlDatabase(&parms, recordP->databasesP, nullptr, recordP->groupsP, nullptr,
                              recordP->filesP, nullptr);
}

// The sender's record runs with the worker's status callback and message buffer, and gets its
// own back afterwards: the sender waits in its send meanwhile, and its lists stay its own. The
// request's text of a failure (a database left restoring, named) is the one the worker shows.
template <class Parms>
int runWithStatus(Parms* parmsP, int (*entryP)(Parms*), char* msgBufferP) {
  if (parmsP == nullptr) return RC_INTERNAL_ERROR;
  StatusFunction sendersP = parmsP->statusFunctionP;
  char* sendersBufferP = parmsP->msgBufferP;
  parmsP->statusFunctionP = DCommandWorker::doCommandStatus;
  parmsP->msgBufferP = msgBufferP;
  int rc = entryP(parmsP);
  // The sender's callback and buffer come back whatever rc the entry point returned.
  parmsP->statusFunctionP = sendersP;
  parmsP->msgBufferP = sendersBufferP;
  return rc;
}

int runRequest(const commandInfo& info, char* msgBufferP) {
  uint32_t command = info.command;
  // A zero command runs nothing and counts as success.
  if (command == 0) return RC_OK;
  if (isBackup(command)) {
    return runBackup(command, static_cast<const DBackupRecord*>(info.parmsP), msgBufferP);
  }
  if (isInactivate(command)) {
    return runWithStatus(static_cast<CInactivateBackupsParms*>(info.parmsP), eriInactivateBackups,
                         msgBufferP);
  }
  if (command == ERI_CMD_RESTORE_ANY) {
    return runWithStatus(static_cast<CRestoreBackupsParms*>(info.parmsP), eriRestoreBackups,
                         msgBufferP);
  }
  TRACE_LINE(TRC_GUI,
             "An internal processing error has been detected.\nAn unknown command has been "
             "detected, command = %d\n",
             static_cast<int>(command));
  // A command outside the three known kinds is traced and fails.
  return RC_INTERNAL_ERROR;
}

// The databases the user checked, once each: those of the backup's marked records, or those
// of the restore's backups.
std::vector<std::string> checkedNames(const commandInfo& info) {
  std::vector<std::string> names;
  auto add = [&names](const char* nameP) {
    // A linear search keeps the first-seen order and drops repeats, so a database checked in
    // several records is named once.
    if (std::find(names.begin(), names.end(), nameP) == names.end()) names.emplace_back(nameP);
  };
  if (info.parmsP == nullptr) return names;
  if (isBackup(info.command)) {
    CLinkedList<SqlDatabaseElement>* dbsP =
        static_cast<const DBackupRecord*>(info.parmsP)->databasesP;
    for (SqlDatabaseElement* dbP = dbsP != nullptr ? dbsP->getFirst() : nullptr; dbP != nullptr;
         dbP = dbsP->getNext(dbP)) {
      if (dbP->bSqlDbIsSelected != 0) add(dbP->szSqlDatabaseName);
    }
  } else if (info.command == ERI_CMD_RESTORE_ANY) {
    MoxtarMetaList* backupsP = static_cast<const CRestoreBackupsParms*>(info.parmsP)->qryBuListP;
    for (MoxtarMetaInfo* entryP = backupsP != nullptr ? backupsP->getFirst() : nullptr;
         entryP != nullptr; entryP = backupsP->getNext(entryP)) {
      // Backups with no database element add no name.
      if (entryP->hublorDbElemP != nullptr) add(entryP->hublorDbElemP->szSqlDatabaseName);
    }
  }
  return names;
}

// A command that did not succeed ends the activity log's lines of its run with its code, as
// the command-line program's run does.
void logCommandEnd(int rc) {
  // Successful runs add no line, and nothing is written without a log.
  if (rc != RC_OK && gLogP != nullptr) gLogP->LogActivityLog(zmsg::COMMAND_ENDED_WITH_RC, rc);
}

}  // namespace

DCommandWorker& theCommandWorker() {
  // A function-local static: one worker for the process, built on the first call.
  static DCommandWorker worker;
  return worker;
}

void DCommandWorker::reportFailure(CStatus* dialogP, int rc, char* msgBufferP) {
  // The buffer is both source and target: it is rewritten in place, within the full buffer size,
  // into the text to show.
  textOrRcMessage(msgBufferP, rc, msgBufferP, kMessageBufferSize);
  StatusInfo status{};
  status.kind = msgoutStatus;
  status.msgout.textP = msgBufferP;
  // Without a dialog the failure's text reaches only the trace.
  if (dialogP == nullptr) {
    TRACE_LINE(TRC_GUI, "No status dialog for the command's failure: %s\n", msgBufferP);
    return;
  }
  dialogP->doCommandStatus(status);
}

CStatus* DCommandWorker::statusDialog() {
  return g_statusDialogP.load(std::memory_order_acquire);
}

uint32_t DCommandWorker::runCommand(commandInfo* infoP) {
  TRACE_ENTRY(TRC_GUI, "DApplicationController::doCommand()");
  commandInfo nothing;
  // A null info runs as a default commandInfo.
  if (infoP == nullptr) infoP = &nothing;
  // The lock is held for the whole run, the modal dialog and the wait for the thread included.
  std::unique_lock<std::mutex> sqlLock = lockSqlAccess();
  guiOptions().command = infoP->command;
  Ffrc rc;
  CStatus status;
  // The dialog knows its command and is reachable before the worker can report anything.
  status.setStatusCommand(infoP->command);
  status.setServer(sqlAccessServer());
  status.expectItems(checkedNames(*infoP));
  if (infoP->command == ERI_CMD_RESTORE_ANY && infoP->parmsP != nullptr) {
    const auto& parms = *static_cast<CRestoreBackupsParms*>(infoP->parmsP);
    status.expectWaiting(restoreWaitingDatabases(parms));
    status.expectRecovered(restoreRecoveredDatabases(parms));
  }
  // This release store pairs with the acquire load in statusDialog, so the worker sees a dialog
  // that is already prepared.
  g_statusDialogP.store(&status, std::memory_order_release);
  WorkerArgs args{this, infoP};
  psThread thread = nullptr;
  int threadRc = psThreadCreate(&thread, runExecuteCmd, &args);
  if (threadRc != RC_OK) {
    TRACE_LINE(TRC_GUI, "threadCreate( runStatus ) failed, rc = %d\n", threadRc);
    rc = threadRc;
    // A thread that was not made is neither waited for nor released below.
    thread = nullptr;
  }
  if (rc == RC_OK) {
    // Blocks the user-interface thread until the dialog ends.
    int end = status.doModal();
    if (end != static_cast<int>(kIdOk)) {
      TRACE_LINE(TRC_GUI, "status.DoModal() failed, rc = %d\n", end);
      rc = RC_INTERNAL_ERROR;
    }
  }
  status.markClosed();
  // A thread that did not start or a dialog that did not end with OK asks the engine to cancel the
  // request.
  if (rc != RC_OK) eriCancelRequest(nullptr);
  if (thread != nullptr) {
    // Waits while keeping the interface alive. It ends when the thread has stopped or its exit
    // code cannot be read; runExecuteCmd's uiNotify wakes it at once.
    zkui::uiWaitFor([&thread] {
      uint32_t exitCode = 0;
      return psThreadGetExitCode(thread, &exitCode) != RC_OK || exitCode != PS_STILL_ACTIVE;
    });
    int waitRc = psThreadWaitForThreads(&thread, 1);
    if (waitRc != RC_OK) {
      TRACE_LINE(TRC_GUI, "waitForThreads() failed, rc = %d\n", waitRc);
      rc = waitRc;
    }
    // The handle's value is taken before the release, for the trace line only.
    uintptr_t handle = reinterpret_cast<uintptr_t>(thread);
    int releaseRc = psThreadRelease(&thread);
    if (releaseRc != RC_OK) {
      TRACE_LINE(TRC_GUI, "threadRelease() failed, thread[ %d ] = %#" PRIxPTR ", rc = %d\n", 0,
                 handle, releaseRc);
    }
  }
  // Cleared only after the thread has ended, so no callback of this run finds the local dialog
  // after it is gone.
  g_statusDialogP.store(nullptr, std::memory_order_release);
  TRACE_RETURN(rc);
}

uint32_t DCommandWorker::runExecuteCmd(void* argP) {
  auto* argsP = static_cast<WorkerArgs*>(argP);
  int rc = executeCmd(argsP->infoP);
  zkui::uiNotify();  // the user-interface thread's wait tests for our end at once
  return rc;
}

int DCommandWorker::executeCmd(commandInfo* infoP) {
  TRACE_ENTRY(TRC_GUI, "DCommandWorker::executeCmd");
  char msgBuffer[kMessageBufferSize] = "";
  CStatus* dialogP = statusDialog();
  int rc = RC_OK;
  // A request starts only beside a dialog that shows: one that could not open cannot stop it.
  if (dialogP != nullptr && !dialogP->waitUntilReady()) {
    rc = RC_INTERNAL_ERROR;
  } else {
    rc = runRequest(*infoP, msgBuffer);
  }
  // The failure is shown before OK is enabled, so its text is there before the user can close the
  // dialog.
  if (rc != RC_OK) reportFailure(dialogP, rc, msgBuffer);
  logCommandEnd(rc);
  if (dialogP != nullptr) {
    int okRc = dialogP->enableOkButton();
    // The enable-OK code counts only when the request itself succeeded.
    if (rc == RC_OK) rc = okRc;
  }
  TRACE_RETURN(rc);
}

int DCommandWorker::doCommandStatus(StatusInfo status) {
  CStatus* dialogP = statusDialog();
  // A callback that arrives outside a run, when the pointer is null, fails and shows nothing.
  if (dialogP == nullptr) {
    TRACE_LINE(TRC_GUI,
               "The global status object is undefined, unable to display status information.\n");
    return RC_INTERNAL_ERROR;
  }
  dialogP->doCommandStatus(status);
  return RC_OK;
}
