// The exported entry points: argument checks, fault injection, then the session's work.
// No exception crosses this boundary: a failing store answers PELK_RC_STORE_ERROR.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "codes.h"
#include "faults.h"
#include "hublorapi.h"
#include "library.h"
#include "options.h"
#include "records.h"

using hublor::FaultAction;
using hublor::Faults;
using hublor::Library;
using hublor::Session;

namespace {

// The body's int result is narrowed to the 16-bit return code. An exception of any type becomes
// PELK_RC_STORE_ERROR, so a C caller gets a code instead of an unwinding exception.
template <typename Body>
pelkInt16_t guarded(Body body) {
  try {
    return static_cast<pelkInt16_t>(body());
  } catch (...) {
    return PELK_RC_STORE_ERROR;
  }
}

// Holds the call as long as the rules ask (until their file appears, where one names a file),
// then kills the process when one kills at the call.
void hold(const FaultAction& fault) {
  // The deadline is now plus delayMs. With a zero delay and no file to wait for, sleep_until
  // returns at once.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.delayMs);
  if (fault.until.empty()) {
    std::this_thread::sleep_until(end);
  } else {
    // The loop polls every 20 ms and stops when the file exists or the delay runs out, so the wait
    // is bounded even if the file never appears. A 1000 ms delay makes at most about 50 polls.
    while (::access(fault.until.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Only kAtCall kills here, after the wait; the other kill kinds are handled by the callers of
  // hold.
  if (fault.kill == hublor::FaultKill::kAtCall) hublor::killThisProcess();
}

// kNormal lets an armed code or abort reason answer in place of the call and refuses password-only
// sessions. kPasswordChange admits a password-only session. kOwnFaults leaves the fault's code and
// abort reason to the body.
enum class Access { kNormal, kPasswordChange, kOwnFaults };

// Finds the session, serialises the call on it and applies the faults armed for the call.
template <typename Body>
pelkInt16_t sessionCall(const char* call, pelkUint32_t handle, Body body,
                        Access access = Access::kNormal) {
  return guarded([&]() -> int {
    // An unknown handle answers before any fault is checked or any lock is taken.
    std::shared_ptr<Session> session = Library::instance().find(handle);
    if (!session) return PELK_RC_INVALID_HANDLE;
    // The lock is held through the fault wait, the body and an after-call kill. A delayed call
    // therefore also holds up every other call on the same handle.
    std::lock_guard lock(session->m_mutex);
    FaultAction fault = Faults::instance().check(call, session->node());
    hold(fault);
    if (access != Access::kOwnFaults) {
      // When a rule sets both an abort reason and a code, the abort wins.
      if (fault.abortReason) return session->serverAbort(*fault.abortReason);
      if (fault.code) return *fault.code;
    }
    // Faults are checked before the expired password, so an armed fault answers even on a session
    // that may only change its password.
    if (session->passwordOnly() && access != Access::kPasswordChange) {
      return PELK_RC_PASSWORD_EXPIRED;
    }
    int rc = body(*session, fault);
    // kAfterCall kills once the body has run, before its code reaches the caller.
    if (fault.kill == hublor::FaultKill::kAfterCall) hublor::killThisProcess();
    return rc;
  });
}

// Faults of calls that have no session; a rule that kills kills at the call.
std::optional<int> plainFault(const char* call, const std::string& node) {
  FaultAction fault = Faults::instance().check(call, node);
  hold(fault);
  if (fault.kill != hublor::FaultKill::kNone) hublor::killThisProcess();
  if (fault.code) return *fault.code;
  if (fault.abortReason) return PELK_RC_WILL_ABORT;
  return std::nullopt;
}

}  // namespace

extern "C" {

pelkInt16_t pelkSetUp(pelkBool_t, PelkEnvSetUp* envSetUpP) {
  return guarded([&]() -> int {
    // The fault check comes before the null check, so an armed code answers even for a null
    // argument; the boolean parameter is ignored.
    if (auto fault = plainFault("pelkSetUp", "")) return *fault;
    if (envSetUpP == nullptr) return PELK_RC_NULL_POINTER;
    return Library::instance().setUp(*envSetUpP);
  });
}

pelkInt16_t pelkCleanUp(pelkBool_t) {
  return guarded([&]() -> int {
    if (auto fault = plainFault("pelkCleanUp", "")) return *fault;
    return Library::instance().cleanUp();
  });
}

void pelkQueryApiVersion(pelkApiVersion* apiVersionP) {
  // With no return code, this call takes only the wait and the at-call kill from its faults; a
  // code or abort reason armed for it has no effect.
  hold(Faults::instance().check("pelkQueryApiVersion", ""));
  if (apiVersionP != nullptr) *apiVersionP = Library::instance().apiVersion();
}

pelkInt16_t pelkQueryCliOptions(optStruct* optStructP) {
  return guarded([&]() -> int {
    if (auto fault = plainFault("pelkQueryCliOptions", "")) return *fault;
    if (optStructP == nullptr) return PELK_RC_NULL_POINTER;
    return Library::instance().queryCliOptions(*optStructP);
  });
}

pelkInt16_t pelkInit(pelkUint32_t* pelkHandleP, pelkApiVersion* apiVersionP, char* clientNodeNameP,
                     char* clientOwnerNameP, char* clientPasswordP, char* applicationType,
                     char* configfile, char*) {
  return guarded([&]() -> int {
    // The handle is zeroed first, so every early return leaves 0 in it.
    if (pelkHandleP != nullptr) *pelkHandleP = 0;
    std::string node = clientNodeNameP != nullptr ? clientNodeNameP : "";
    // Faults are matched against the upper-cased node name, the form in which nodes are stored; a
    // null name counts as empty.
    if (auto fault = plainFault("pelkInit", hublor::upperCase(node))) return *fault;
    if (pelkHandleP == nullptr || apiVersionP == nullptr) return PELK_RC_NULL_POINTER;
    // An application type that pointerText rejects at a limit of 64 answers PELK_RC_NAME_TOO_LONG.
    // The last parameter is ignored.
    if (applicationType != nullptr && !hublor::pointerText(applicationType, 64)) {
      return PELK_RC_NAME_TOO_LONG;
    }
    return Library::instance().init(*pelkHandleP, *apiVersionP, clientNodeNameP, clientOwnerNameP,
                                    clientPasswordP, configfile);
  });
}

pelkInt16_t pelkTerminate(pelkUint32_t pelkHandle) {
  return guarded([&]() -> int {
    // Faults apply only to a known handle; an unknown one goes straight to terminate, which
    // decides the answer. No session lock is taken here.
    std::shared_ptr<Session> session = Library::instance().find(pelkHandle);
    if (session) {
      if (auto fault = plainFault("pelkTerminate", session->node())) return *fault;
    }
    return Library::instance().terminate(pelkHandle);
  });
}

pelkInt16_t pelkChangePW(pelkUint32_t pelkHandle, char* oldPW, char* newPW) {
  // kPasswordChange lets this call run on a session whose password has expired.
  return sessionCall(
      "pelkChangePW", pelkHandle,
      [&](Session& s, const FaultAction&) { return s.changePassword(oldPW, newPW); },
      Access::kPasswordChange);
}

pelkInt16_t pelkQuerySessInfo(pelkUint32_t pelkHandle, pelkSessInfo* sessInfoP) {
  return sessionCall("pelkQuerySessInfo", pelkHandle, [&](Session& s, const FaultAction&) {
    if (sessInfoP == nullptr) return PELK_RC_NULL_POINTER;
    return s.querySessInfo(*sessInfoP);
  });
}

pelkInt16_t pelkQuerySessOptions(pelkUint32_t pelkHandle, optStruct* optStructP) {
  return sessionCall("pelkQuerySessOptions", pelkHandle, [&](Session& s, const FaultAction&) {
    if (optStructP == nullptr) return PELK_RC_NULL_POINTER;
    return s.queryCliOptions(*optStructP);
  });
}

pelkInt16_t pelkRCMsg(pelkUint32_t, pelkInt16_t code, char* msg) {
  return guarded([&]() -> int {
    if (auto fault = plainFault("pelkRCMsg", "")) return *fault;
    if (msg == nullptr) return PELK_RC_NULL_POINTER;
    *msg = '\0';
    std::optional<std::string> text = hublor::codeMessage(code);
    if (!text) return PELK_RC_BAD_PARAMETER;
    std::string problem = hublor::Library::instance().problemOf(code);
    // Any problem recorded for the code is appended in parentheses, e.g. "message (problem)".
    if (!problem.empty()) *text += " (" + problem + ")";
    // The buffer is taken to hold PELK_MAX_RC_MSG_LENGTH plus one bytes.
    hublor::copyField(msg, PELK_MAX_RC_MSG_LENGTH + 1, *text);
    return PELK_RC_OK;
  });
}

pelkInt16_t pelkRegisterFS(pelkUint32_t pelkHandle, regFSData* regFilespaceP) {
  return sessionCall("pelkRegisterFS", pelkHandle, [&](Session& s, const FaultAction&) {
    if (regFilespaceP == nullptr) return PELK_RC_NULL_POINTER;
    return s.registerFs(*regFilespaceP);
  });
}

pelkInt16_t pelkUpdateFS(pelkUint32_t pelkHandle, char* fsName, pelkFSUpd* fsUpdP,
                         pelkUint32_t fsUpdAct) {
  return sessionCall("pelkUpdateFS", pelkHandle, [&](Session& s, const FaultAction&) {
    if (fsUpdP == nullptr) return PELK_RC_NULL_POINTER;
    return s.updateFs(fsName, *fsUpdP, fsUpdAct);
  });
}

pelkInt16_t pelkBindMC(pelkUint32_t pelkHandle, pelkObjName* objNameP, pelkUint8_t sendType,
                       mcBindKey* mcBindKeyP) {
  return sessionCall("pelkBindMC", pelkHandle, [&](Session& s, const FaultAction&) {
    if (objNameP == nullptr || mcBindKeyP == nullptr) return PELK_RC_NULL_POINTER;
    return s.bindMC(*objNameP, sendType, *mcBindKeyP);
  });
}

pelkInt16_t pelkBeginTxn(pelkUint32_t pelkHandle) {
  return sessionCall("pelkBeginTxn", pelkHandle,
                     [&](Session& s, const FaultAction&) { return s.beginTxn(); });
}

pelkInt16_t pelkEndTxn(pelkUint32_t pelkHandle, pelkUint8_t vote, pelkUint16_t* reason) {
  return sessionCall(
      "pelkEndTxn", pelkHandle,
      [&](Session& s, const FaultAction& fault) -> int {
        // A fault's wait has already run in sessionCall, but its code and abort reason reach this
        // body, since the call uses kOwnFaults.
        if (reason == nullptr) return PELK_RC_NULL_POINTER;
        *reason = 0;
        if (fault.code) {  // a chosen answer: the transaction is rolled back whatever it says
          s.rollBack();
          *reason = static_cast<pelkUint16_t>(fault.reason);
          return *fault.code;
        }
        // Unlike the other calls, an abort reason does not replace the answer: the server aborts
        // first, then endTxn still runs and returns its own code.
        if (fault.abortReason) s.serverAbort(*fault.abortReason);
        // A kInCommit rule is passed on as a flag, so the kill can happen inside the commit
        // itself.
        return s.endTxn(vote, *reason, fault.kill == hublor::FaultKill::kInCommit);
      },
      Access::kOwnFaults);
}

pelkInt16_t pelkSendObj(pelkUint32_t pelkHandle, pelkUint8_t sendType, void*, pelkObjName* objNameP,
                        ObjAttr* objAttrPtr, DataBlk* dataBlkPtr) {
  return sessionCall("pelkSendObj", pelkHandle, [&](Session& s, const FaultAction&) {
    if (objNameP == nullptr || objAttrPtr == nullptr) return PELK_RC_NULL_POINTER;
    return s.sendObj(sendType, *objNameP, *objAttrPtr, dataBlkPtr);
  });
}

pelkInt16_t pelkSendData(pelkUint32_t pelkHandle, DataBlk* dataBlkPtr) {
  return sessionCall("pelkSendData", pelkHandle, [&](Session& s, const FaultAction&) {
    if (dataBlkPtr == nullptr) return PELK_RC_NULL_POINTER;
    return s.sendData(*dataBlkPtr);
  });
}

pelkInt16_t pelkEndSendObj(pelkUint32_t pelkHandle) {
  return sessionCall("pelkEndSendObj", pelkHandle,
                     [&](Session& s, const FaultAction&) { return s.endSendObj(); });
}

pelkInt16_t pelkRenameObj(pelkRenameIn* renameInP, pelkRenameOut* renameOutP) {
  // The handle lives inside renameInP, so this null check must run before sessionCall reads it; it
  // sits outside guarded.
  if (renameInP == nullptr || renameOutP == nullptr) return PELK_RC_NULL_POINTER;
  return sessionCall("pelkRenameObj", renameInP->pelkHandle, [&](Session& s, const FaultAction&) {
    // The output version is set before the rename, so it is set even when the rename fails.
    renameOutP->stVersion = PELK_RENAMEOUT_VERSION;
    return s.renameObj(*renameInP);
  });
}

pelkInt16_t pelkDeleteObj(pelkUint32_t pelkHandle, pelkUint8_t delType, pelkDelInfo delInfo) {
  return sessionCall("pelkDeleteObj", pelkHandle,
                     [&](Session& s, const FaultAction&) { return s.deleteObj(delType, delInfo); });
}

pelkInt16_t pelkBeginQuery(pelkUint32_t pelkHandle, pelkUint8_t queryType, void* queryBuffer) {
  return sessionCall("pelkBeginQuery", pelkHandle, [&](Session& s, const FaultAction&) {
    // queryBuffer is passed on unchecked, even when null; beginQuery deals with it.
    return s.beginQuery(queryType, queryBuffer);
  });
}

pelkInt16_t pelkGetNextQObj(pelkUint32_t pelkHandle, DataBlk* dataBlkPtr) {
  return sessionCall("pelkGetNextQObj", pelkHandle, [&](Session& s, const FaultAction&) {
    if (dataBlkPtr == nullptr) return PELK_RC_NULL_POINTER;
    return s.getNextQObj(*dataBlkPtr);
  });
}

pelkInt16_t pelkEndQuery(pelkUint32_t pelkHandle) {
  return sessionCall("pelkEndQuery", pelkHandle,
                     [&](Session& s, const FaultAction&) { return s.endQuery(); });
}

pelkInt16_t pelkBeginGetData(pelkUint32_t pelkHandle, pelkBool_t, pelkUint8_t getType,
                             pelkGetList* getListP) {
  return sessionCall("pelkBeginGetData", pelkHandle, [&](Session& s, const FaultAction&) {
    if (getListP == nullptr) return PELK_RC_NULL_POINTER;
    return s.beginGetData(getType, *getListP);
  });
}

pelkInt16_t pelkGetObj(pelkUint32_t pelkHandle, pelkUint64_t* objIdP, DataBlk* dataBlkPtr) {
  return sessionCall("pelkGetObj", pelkHandle, [&](Session& s, const FaultAction& fault) {
    if (objIdP == nullptr || dataBlkPtr == nullptr) return PELK_RC_NULL_POINTER;
    // The 64-bit id is converted from the interface's form, and the fault's lose flag is handed to
    // getObj.
    return s.getObj(hublor::fromPelk64(*objIdP), *dataBlkPtr, fault.lose);
  });
}

pelkInt16_t pelkGetData(pelkUint32_t pelkHandle, DataBlk* dataBlkPtr) {
  return sessionCall("pelkGetData", pelkHandle, [&](Session& s, const FaultAction&) {
    if (dataBlkPtr == nullptr) return PELK_RC_NULL_POINTER;
    return s.getData(*dataBlkPtr);
  });
}

pelkInt16_t pelkEndGetObj(pelkUint32_t pelkHandle) {
  return sessionCall("pelkEndGetObj", pelkHandle,
                     [&](Session& s, const FaultAction&) { return s.endGetObj(); });
}

pelkInt16_t pelkEndGetData(pelkUint32_t pelkHandle) {
  return sessionCall("pelkEndGetData", pelkHandle,
                     [&](Session& s, const FaultAction&) { return s.endGetData(); });
}

pelkInt16_t pelkLogEventEx(pelkUint32_t pelkHandle, pelkLogExIn* logExInP,
                           pelkLogExOut* logExOutP) {
  return sessionCall("pelkLogEventEx", pelkHandle, [&](Session& s, const FaultAction&) {
    if (logExInP == nullptr || logExOutP == nullptr) return PELK_RC_NULL_POINTER;
    // As in pelkRenameObj, the output version is set whether or not logging succeeds.
    logExOutP->stVersion = PELK_LOGEXOUT_VERSION;
    return s.logEvent(*logExInP);
  });
}

// Access rules, filespace deletion and object updates are bound by the agent but never called;
// this server does not offer them.
pelkInt16_t pelkDeleteAccess(pelkUint32_t pelkHandle, pelkUint32_t) {
  // Unsupported calls still go through sessionCall, so an unknown handle, an armed fault or an
  // expired password answers before PELK_RC_NOT_SUPPORTED.
  return sessionCall("pelkDeleteAccess", pelkHandle,
                     [](Session&, const FaultAction&) { return PELK_RC_NOT_SUPPORTED; });
}

pelkInt16_t pelkDeleteFS(pelkUint32_t pelkHandle, char*, pelkUint8_t) {
  return sessionCall("pelkDeleteFS", pelkHandle,
                     [](Session&, const FaultAction&) { return PELK_RC_NOT_SUPPORTED; });
}

pelkInt16_t pelkQueryAccess(pelkUint32_t pelkHandle, pelkAccessRule**, pelkUint16_t*) {
  return sessionCall("pelkQueryAccess", pelkHandle,
                     [](Session&, const FaultAction&) { return PELK_RC_NOT_SUPPORTED; });
}

pelkInt16_t pelkSetAccess(pelkUint32_t pelkHandle, pelkAccessRule*) {
  return sessionCall("pelkSetAccess", pelkHandle,
                     [](Session&, const FaultAction&) { return PELK_RC_NOT_SUPPORTED; });
}

#ifndef HUBLOR_WITHOUT_UPDATEOBJ
// This entry point exists only when HUBLOR_WITHOUT_UPDATEOBJ is not defined.
pelkInt16_t pelkUpdateObj(pelkUint32_t pelkHandle, pelkUint8_t, void*, pelkObjName*, ObjAttr*,
                          pelkUint32_t) {
  return sessionCall("pelkUpdateObj", pelkHandle,
                     [](Session&, const FaultAction&) { return PELK_RC_NOT_SUPPORTED; });
}
#endif

}  // extern "C"
