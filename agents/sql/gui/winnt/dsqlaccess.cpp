/*
 * Keeps the program's one SQL access object in gSqlApiP, with a copy of the logon it was made
 * from, both guarded by gSqlAccessMutex. createLocked builds a new CSqlApi from the options
 * record, swaps it in and records its logon. lockSqlAccess compares that record with the current
 * options and rebuilds before returning the held lock. renewSqlAccess rebuilds only when the mutex
 * is free, and freeSqlAccess clears object and record together.
 */
#include "dsqlaccess.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "agtrc.h"
#include "agttrc.h"
#include "dguiopts.h"
#include "sqlapi.h"

namespace {

std::mutex gSqlAccessMutex;
// What the present object was made from (gSqlAccessMutex held).
SqlLogonInfo gMadeFrom{};
bool gMade = false;

constexpr size_t kMessageBufferSize = 3585;

// The logon the record gives.
SqlLogonInfo logonOf(const OptionsInfo& options) {
  SqlLogonInfo logon{};
  snprintf(logon.szSqlServer, sizeof logon.szSqlServer, "%s", options.szSqlServer);
  snprintf(logon.szSqlUser, sizeof logon.szSqlUser, "%s", options.szSqlUser);
  snprintf(logon.szSqlPassword, sizeof logon.szSqlPassword, "%s", options.szSqlPassword);
  logon.enumSqlAuth = options.enumSqlAuth;
  return logon;
}

// gSqlAccessMutex held.
int createLocked(const OptionsInfo& options) {
  SqlLogonInfo logon = logonOf(options);
  char message[kMessageBufferSize] = "";
  int rc = RC_OK;
  CSqlApi* apiP = new (std::nothrow) CSqlApi(&logon, &rc, message);
  memset(logon.szSqlPassword, 0, sizeof logon.szSqlPassword);
  if (apiP == nullptr) {
    TRACE_LINE(TRC_GUI, "Insufficent memory, new( CSqlApi ) failed\n");
    return RC_NO_MEMORY;
  }
  // The old object is deleted only after the new one exists, so a failed allocation leaves the
  // previous object and record in place.
  delete gSqlApiP;
  gSqlApiP = apiP;
  // The logon is rebuilt from the options because the local copy's password was already zeroed.
  gMadeFrom = logonOf(options);
  gMade = true;
  return rc;
}

// Whether the object was made for another logon than the record's (gSqlAccessMutex held).
bool madeForOther(const OptionsInfo& options) {
  SqlLogonInfo now = logonOf(options);
  // Any difference in server, authentication, user or password counts, as does having no object
  // yet.
  bool other = !gMade || strcmp(gMadeFrom.szSqlServer, now.szSqlServer) != 0 ||
               gMadeFrom.enumSqlAuth != now.enumSqlAuth ||
               strcmp(gMadeFrom.szSqlUser, now.szSqlUser) != 0 ||
               strcmp(gMadeFrom.szSqlPassword, now.szSqlPassword) != 0;
  memset(now.szSqlPassword, 0, sizeof now.szSqlPassword);
  return other;
}

}  // namespace

std::unique_lock<std::mutex> lockSqlAccess() {
  std::unique_lock<std::mutex> lock(gSqlAccessMutex);
  const OptionsInfo& options = guiOptions();
  // Before the program's start-up made the first object there is none to replace.
  if (gMade && madeForOther(options)) {
    TRACE_LINE(TRC_GUI, "The SQL Server or its login changed: a new access object for %s\n",
               options.szSqlServer);
    int rc = createLocked(options);
    if (rc != RC_OK) TRACE_LINE(TRC_GUI, "The new SQL access object reports rc = %d\n", rc);
  }
  return lock;
}

std::string sqlAccessServer() {
  return gMade ? gMadeFrom.szSqlServer : "";
}

int createSqlAccess(const OptionsInfo& options) {
  std::lock_guard<std::mutex> lock(gSqlAccessMutex);
  return createLocked(options);
}

bool renewSqlAccess(const OptionsInfo& options, int* rcP) {
  // Not waiting keeps the user-interface thread from blocking behind a running command; on refusal
  // *rcP is left untouched.
  std::unique_lock<std::mutex> lock(gSqlAccessMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    TRACE_LINE(TRC_GUI, "A command uses SQL Server: the access object is kept\n");
    return false;
  }
  int rc = createLocked(options);
  if (rcP != nullptr) *rcP = rc;
  return true;
}

void freeSqlAccess() {
  std::lock_guard<std::mutex> lock(gSqlAccessMutex);
  delete gSqlApiP;
  gSqlApiP = nullptr;
  // With gMade false, lockSqlAccess stops rebuilding until createSqlAccess runs again.
  memset(&gMadeFrom, 0, sizeof gMadeFrom);
  gMade = false;
}

int listDatabasesOn(const OptionsInfo& options, const std::string& server,
                    CLinkedList<SqlDatabaseElement>* databasesP, char* msgP) {
  SqlLogonInfo logon = logonOf(options);
  snprintf(logon.szSqlServer, sizeof logon.szSqlServer, "%s", server.c_str());
  int rc = RC_OK;
  // A local object, destroyed on return, so gSqlApiP and its recorded logon stay as they were.
  CSqlApi api(&logon, &rc, msgP);
  memset(logon.szSqlPassword, 0, sizeof logon.szSqlPassword);
  if (rc != RC_OK) return rc;
  uint32_t* cancelP = nullptr;
  return api.GetSqlDatabaseNames(databasesP, nullptr, cancelP, msgP);
}
