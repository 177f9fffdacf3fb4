// The activity log: a plain text file in which the agent keeps a dated record of what it did,
// every warning, error and severe message it prints and the texts other parts log directly.
// One CLog per process; the front end creates it after reading the preferences, names the
// file, sets the retention and the last-pruned date, prunes once and stores the new
// last-pruned date back. The engine reaches it through gLogP (null when there is no log).
//
// Concurrency: m_LogMutex serialises every write and the whole pruning within the process; the
// log's lock file (the log's name with ".lock") does the same across the processes that share
// the log, so that no entry another run appends while this one prunes is lost with the old
// file. The name, retention and last-pruned date are set by the front end before threads
// start. Lock order: the NLS mutex, m_LogMutex, the lock file (message output logs while it
// holds the NLS mutex; pruning takes all three, in that order, because it formats its summary
// messages while it holds the log).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "agtrc.h"
#include "dateutil.h"
#include "psthread.h"

constexpr int LOG_NAME_SIZE = 1284;
constexpr int LOG_DEFAULT_RETENTION_DAYS = 60;
// The pruned copy's file, beside the log: "zarnakprune.<process id>.log", made new; when that
// name is taken (in a folder other users write to), "zarnakprune.<process id>.<number>.log".
std::string logPruneFileName();

// Holds the lock file of the log named (the name with ".lock") while it lives, waiting while
// another process or thread holds it: every run that writes, prunes or removes the log does so
// under it. held() is false when the lock could not be taken.
class CLogFileLock {
 public:
  explicit CLogFileLock(const char* logNameP);
  ~CLogFileLock();
  CLogFileLock(const CLogFileLock&) = delete;
  CLogFileLock& operator=(const CLogFileLock&) = delete;
  bool held() const { return m_Fd >= 0; }

 private:
  std::string m_Name;
  int m_Fd;
};

class CLog {
 public:
  CLog();
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // 0, or 406 when the file cannot be opened for appending, 412 when it is a link (or not a
  // plain file) in a folder other users can write to (the name is then unchanged).
  int SetLogName(const char* pathP);
  const char* GetLogName() const { return m_LogName; }
  // -1 disables pruning; 0 prunes every dated line. Returns 0.
  int SetRetentionDays(int32_t days);
  int32_t GetRetentionDays() const { return m_RetentionDays; }
  // "date time" in the user's formats; "00/00/0000 00:00:00" means never pruned. Returns 0.
  int SetLastPruned(const char* textP);
  int GetLastPruned(agentDateTime* dateP) const;

  // One log line per non-empty line of the text, each with the same date and time.
  // 0, 900 (no name), 406 (the file cannot be opened) or 412 (as for SetLogName). An entry is
  // written also when the lock file cannot be taken: a lost entry is worse than an unguarded one.
  int LogActivityLog(const char* textP);
  // The message with its inserts; as above, or 1004 when the message is missing.
  int LogActivityLog(int msgNum, ...);

  // Drops the lines older than the retention from the head of the log and appends a summary.
  // 0; 900 no name; 903 disabled or done within a day; 901 the log cannot be read; 406 the
  // pruning file or the lock file cannot be created; 414 the pruning file cannot be closed;
  // 902 it cannot replace the log.
  int PruneLogFile();

 private:
  int CloseLogFile(FILE* streamP);
  void LogMessage(FILE* streamP, const char* textP);
  int PruneInto(FILE* logP, FILE* tempP, const agentDateTime& now);
  int PruneLocked(const agentDateTime& now);

  char m_LogName[LOG_NAME_SIZE];
  int32_t m_RetentionDays;
  agentDateTime m_LastPruned;  // all zero: never pruned
  psMutex m_LogMutex;          // guards the file: every write and the whole pruning
};

extern CLog* gLogP;

// gLogP is set and cleared by the front end's main thread and read without a lock by the
// engine's threads, which all run between the two. The cancel comes on another thread at any
// moment, also while the front end clears gLogP at its end: it writes inside a CLogUse, and
// the front end changes gLogP only through setActivityLog, which takes the same lock, so no
// log is written after it has been taken away to be deleted.
// Sets gLogP (null: none) and returns the log it replaces.
CLog* setActivityLog(CLog* logP);

// Holds the lock of setActivityLog while it lives; log() is the log then set, or null.
class CLogUse {
 public:
  CLogUse();
  ~CLogUse();
  CLogUse(const CLogUse&) = delete;
  CLogUse& operator=(const CLogUse&) = delete;
  CLog* log() const { return gLogP; }
};
