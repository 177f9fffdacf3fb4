// Inactivation and deletion of backup objects in storage transactions of at most the server's
// objects per transaction.
//
// A transaction either commits or the routine fails: when the server announces with 157 that it
// will abort the open transaction, nothing more is sent in it, it is ended with a commit vote so
// that the server's own reason is reported, and the routine ends with 418 and that reason's
// text (the text of 157 when the server gives none). Objects are counted only when their
// transaction committed.
//
// An inactivation deletes by name, and a delete by name takes the version the name carries when
// the transaction begins (or, on some servers, when the delete is sent), not the version the
// caller's query found: full, differential, group and file backups store under the same names
// again, and a backup completing between the caller's query and the transaction would be the one
// inactivated. So once a transaction's deletes are sent, a second session asks for each name's
// active version. Seen from there, after the deletes, the version chosen is still active only if
// it was active all along, when the transaction began and when each delete was sent, so the
// deletes took it. A name that carries another version no longer holds the one chosen: the
// element is marked inactive, the transaction is voted abort and sent again without it. A name
// that carries none keeps its delete: the version that delete took is inactive already (another
// run committed its inactivation meanwhile), so the delete changes nothing, unless the second
// session was answered wrongly, and then the delete is what makes the chosen version inactive.
//
// A delete that answers that nothing matches is believed only when the second session agrees
// that the version chosen is no longer active: the element is then marked inactive and its
// transaction sent again without it. When the second session still lists the version chosen,
// the answer was wrong and the routine fails with it, rather than leave an object active that
// the caller counts as inactivated.
#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "baseeri.h"
#include "moxtarutil.h"
#include "pelkapi.h"

namespace {

// What the names a transaction deleted carry, as the second session sees them.
enum class Carried {
  kChosen,  // the version chosen, still active
  kOther,   // another version: stored again after the choice
  kNone,    // no active version
  kUnknown  // the query failed (the run's failure is recorded)
};

// How a run treats its list.
enum class TxnMode {
  kDeleteById,         // removes every object by its id
  kInactivateObjects,  // inactivates the active objects, each on its own
  kInactivateBackup    // inactivates one backup as a whole, its meta-data object first
};

// One run of inactivations or deletions over a list.
class TxnRun {
 public:
  TxnRun(DPelkApiStatus* statusP, pelkUint32_t handle, uint32_t* cancelP, char* errorTextP,
         TxnMode mode, MoxtarConfirmSession* confirmP)
      : m_StatusP(statusP),
        m_Handle(handle),
        m_CancelP(cancelP),
        m_ErrorTextP(errorTextP),
        m_Mode(mode),
        m_OwnConfirm(statusP),
        m_ConfirmP(confirmP != nullptr ? confirmP : &m_OwnConfirm) {}
  TxnRun(const TxnRun&) = delete;
  TxnRun& operator=(const TxnRun&) = delete;

  // Sends the delete of every element from firstP on in the walking direction; returns the
  // first failure, 415 when a cancel left elements unsent or voted their transaction abort,
  // 1318 when the backup of a kInactivateBackup run was left alone, else 0: a cancel that
  // comes once the last transaction committed stops nothing.
  int run(MoxtarBackupList* listP, qryRespBackupData* firstP, bool backwards);
  uint32_t count() const { return m_Count; }

 private:
  bool byId() const { return m_Mode == TxnMode::kDeleteById; }
  bool cancelled() const { return eriIsCancelled(m_CancelP) != 0; }
  bool going() const { return !cancelled() && m_Rc == RC_OK; }
  qryRespBackupData* step(qryRespBackupData* elementP) const {
    return m_Backwards ? m_ListP->getPrevious(elementP) : m_ListP->getNext(elementP);
  }
  // Records a failure of the call: the first failure's text goes to the caller's buffer,
  // later ones only to the trace.
  void fail(int16_t apiRc, const char* callNameP);
  int querySessionLimit();
  void beginTxn();
  // One transaction's deletes from firstP on; returns the element after the last one sent.
  qryRespBackupData* sendBatch(qryRespBackupData* firstP);
  void deleteOne(qryRespBackupData* elementP);
  // A delete that found nothing active under the element's name, judged by the second session.
  void noMatch(qryRespBackupData* elementP);
  // Withdraws the elements deleted from firstP up to endP whose name carries another version
  // than the one chosen.
  void confirmBatch(qryRespBackupData* firstP, qryRespBackupData* endP);
  Carried carried(qryRespBackupData* elementP);
  // Marks the element inactive and the open transaction as one to send again without it; the
  // meta-data object of a backup inactivated as a whole leaves the whole backup alone.
  void withdraw(qryRespBackupData* elementP);
  void endTxn();

  DPelkApiStatus* m_StatusP;
  pelkUint32_t m_Handle;
  uint32_t* m_CancelP;
  char* m_ErrorTextP;
  TxnMode m_Mode;
  MoxtarConfirmSession m_OwnConfirm;  // logged on only when the caller gave no session
  MoxtarConfirmSession* m_ConfirmP;
  MoxtarBackupList* m_ListP = nullptr;
  qryRespBackupData* m_FirstP = nullptr;  // the first element walked: a backup's meta-data object
  bool m_Backwards = false;
  pelkUint16_t m_MaxObjPerTxn = 0;
  bool m_TxnOpen = false;
  bool m_ServerAborting = false;  // the server answered 157 in the open transaction
  bool m_Withdrawing = false;     // the open transaction holds a name no longer chosen
  bool m_LeftAlone = false;       // the backup's meta-data object no longer carries its version
  bool m_Stopped = false;         // a cancel left elements unsent or aborted their transaction
  uint32_t m_NumTxnObjs = 0;
  uint32_t m_Count = 0;
  int m_Rc = RC_OK;
};

void TxnRun::fail(int16_t apiRc, const char* callNameP) {
  if (m_Rc != RC_OK) {
    char localText[MOXTAR_ERROR_TEXT_SIZE];
    moxtarApiFailure(m_StatusP, localText, m_Handle, apiRc, callNameP);
    return;
  }
  m_Rc = moxtarApiFailure(m_StatusP, m_ErrorTextP, m_Handle, apiRc, callNameP);
}

int TxnRun::querySessionLimit() {
  pelkSessInfo sessInfo;
  std::memset(&sessInfo, 0, sizeof sessInfo);
  sessInfo.stVersion = PELK_SESSINFO_VERSION;
  int16_t apiRc = DPelkApi::dpelkQuerySessInfo(gPelkApiObjP, m_StatusP, m_Handle, &sessInfo);
  if (apiRc != PELK_RC_OK) {
    fail(apiRc, "dpelkQuerySessInfo");
    return m_Rc;
  }
  m_MaxObjPerTxn = sessInfo.maxObjPerTxn;
  TRACE_LINE(TRC_API, "maxObjPerTxn: %u\n", m_MaxObjPerTxn);
  return RC_OK;
}

void TxnRun::beginTxn() {
  m_NumTxnObjs = 0;
  m_ServerAborting = false;
  int16_t apiRc = DPelkApi::dpelkBeginTxn(gPelkApiObjP, m_StatusP, m_Handle);
  if (apiRc != PELK_RC_OK) {
    fail(apiRc, "dpelkBeginTxn");
    return;
  }
  m_TxnOpen = true;
}

void TxnRun::deleteOne(qryRespBackupData* elementP) {
  pelkDelInfo info;
  std::memset(&info, 0, sizeof info);
  pelkUint8_t delType = PELK_BACKUP_ID_DELETE;
  if (byId()) {
    info.backIDInfo.stVersion = PELK_DELBACKID_VERSION;
    info.backIDInfo.objId = elementP->objId;
  } else if (elementP->objState == PELK_ACTIVE) {
    delType = PELK_BACKUP_DELETE;
    info.backInfo.stVersion = PELK_DELBACK_VERSION;
    info.backInfo.objNameP = &elementP->objName;
    info.backInfo.copyGroup = elementP->copyGroup;
  } else {
    TRACE_LINE(TRC_API, "Skipping inactivation because the backup object is already inactive.\n");
    return;
  }
  TRACE_LINE(TRC_API, "Deleting %s%s%s, id %u.%u\n", elementP->objName.fs, elementP->objName.hl,
             elementP->objName.ll, elementP->objId.hi, elementP->objId.lo);
  int16_t apiRc = DPelkApi::dpelkDeleteObj(gPelkApiObjP, m_StatusP, m_Handle, delType, info);
  if (apiRc == PELK_RC_WILL_ABORT) {
    m_ServerAborting = true;
  } else if (!byId() && apiRc == PELK_RC_NO_MATCH) {
    noMatch(elementP);
  } else if (apiRc != PELK_RC_OK) {
    fail(apiRc, "dpelkDeleteObj");
  } else {
    m_NumTxnObjs++;
  }
}

void TxnRun::noMatch(qryRespBackupData* elementP) {
  Carried now = carried(elementP);
  if (now == Carried::kUnknown) return;
  if (now == Carried::kChosen) {
    TRACE_LINE(TRC_API, "The delete of %s%s%s found nothing, yet its version %u.%u is active.\n",
               elementP->objName.fs, elementP->objName.hl, elementP->objName.ll, elementP->objId.hi,
               elementP->objId.lo);
    fail(PELK_RC_NO_MATCH, "dpelkDeleteObj");
    return;
  }
  // Another run inactivated it, or a backup completing meanwhile took it out as its surplus.
  withdraw(elementP);
}

qryRespBackupData* TxnRun::sendBatch(qryRespBackupData* firstP) {
  beginTxn();
  qryRespBackupData* elementP = firstP;
  if (!m_TxnOpen) return elementP;
  // A limit of 0 still takes one object a transaction.
  while (going() && !m_ServerAborting && !m_Withdrawing) {
    deleteOne(elementP);
    elementP = step(elementP);
    if (elementP == nullptr || m_NumTxnObjs >= m_MaxObjPerTxn) break;
  }
  return elementP;
}

// Asks the second session, which sees only what the server committed, for the element's name.
Carried TxnRun::carried(qryRespBackupData* elementP) {
  pelkUint32_t handle = 0;
  int16_t apiRc = m_ConfirmP->handle(&handle);
  if (apiRc != PELK_RC_OK) {
    fail(apiRc, "Logon");
    return Carried::kUnknown;
  }
  MoxtarBackupList found;
  char text[MOXTAR_ERROR_TEXT_SIZE] = "";
  agentDateTime none{};
  int rc = qryBackupObjects(m_StatusP, handle, PELK_ACTIVE, none, elementP->objName, "", nullptr,
                            &found, text);
  if (rc != RC_OK && rc != RC_NO_BACKUP_MATCH) {
    if (m_Rc == RC_OK) {
      snprintf(m_ErrorTextP, MOXTAR_ERROR_TEXT_SIZE, "%s", text);
      m_Rc = rc;
    }
    return Carried::kUnknown;
  }
  for (qryRespBackupData* p = found.getFirst(); p != nullptr; p = found.getNext(p)) {
    if (compareObjId(p, elementP) == 0) return Carried::kChosen;
  }
  return found.getCount() == 0 ? Carried::kNone : Carried::kOther;
}

void TxnRun::withdraw(qryRespBackupData* elementP) {
  TRACE_LINE(TRC_API, "%s%s%s no longer carries the version %u.%u chosen: it is left alone.\n",
             elementP->objName.fs, elementP->objName.hl, elementP->objName.ll, elementP->objId.hi,
             elementP->objId.lo);
  elementP->objState = PELK_INACTIVE;
  m_Withdrawing = true;
  if (m_Mode == TxnMode::kInactivateBackup && elementP == m_FirstP) m_LeftAlone = true;
}

void TxnRun::confirmBatch(qryRespBackupData* firstP, qryRespBackupData* endP) {
  if (byId() || m_NumTxnObjs == 0 || !going() || m_ServerAborting) return;
  for (qryRespBackupData* p = firstP; p != endP && m_Rc == RC_OK && !m_LeftAlone; p = step(p)) {
    if (p->objState != PELK_ACTIVE) continue;
    Carried now = carried(p);
    if (now == Carried::kOther) withdraw(p);
    if (now == Carried::kNone) {
      TRACE_LINE(TRC_API, "No version of %s%s%s is active: its delete stands.\n", p->objName.fs,
                 p->objName.hl, p->objName.ll);
    }
  }
}

void TxnRun::endTxn() {
  bool commitVote = !m_Withdrawing && going();
  // Neither a failure nor a withdrawal: the cancel votes the transaction abort.
  if (!commitVote && !m_Withdrawing && m_Rc == RC_OK) m_Stopped = true;
  pelkUint16_t reason = 0;
  int16_t apiRc = DPelkApi::dpelkEndTxn(gPelkApiObjP, m_StatusP, m_Handle,
                                        commitVote ? PELK_VOTE_COMMIT : PELK_VOTE_ABORT, &reason);
  m_TxnOpen = false;
  TRACE_LINE(TRC_API, "dpelkEndTxn: vote %s, rc %d, reason %u\n", commitVote ? "commit" : "abort",
             apiRc, reason);
  if (m_Withdrawing) {
    m_Withdrawing = false;
    // Whatever reason the server gives, it kept nothing of the transaction.
    if (apiRc != PELK_RC_OK && apiRc != PELK_RC_CHECK_REASON) fail(apiRc, "dpelkEndTxn");
    return;
  }
  // The code whose text tells why the transaction did not commit.
  int16_t whyRc = apiRc == PELK_RC_CHECK_REASON ? static_cast<int16_t>(reason) : apiRc;
  if (apiRc == PELK_RC_OK && whyRc == PELK_RC_OK) whyRc = static_cast<int16_t>(reason);
  if (m_ServerAborting) {
    if (apiRc == PELK_RC_OK && commitVote)
      m_Count += m_NumTxnObjs;  // the ones before the 157 stood
    fail(whyRc != PELK_RC_OK ? whyRc : static_cast<int16_t>(PELK_RC_WILL_ABORT), "dpelkDeleteObj");
    return;
  }
  if (commitVote) {
    if (apiRc == PELK_RC_OK && reason == 0) {
      m_Count += m_NumTxnObjs;
      return;
    }
    fail(whyRc, "dpelkEndTxn");
    return;
  }
  bool aborted = (apiRc == PELK_RC_OK && (reason == 0 || reason == PELK_RS_ABORT_BY_CLIENT)) ||
                 (apiRc == PELK_RC_CHECK_REASON && reason == PELK_RS_ABORT_BY_CLIENT);
  if (!aborted) fail(whyRc, "dpelkEndTxn");
}

int TxnRun::run(MoxtarBackupList* listP, qryRespBackupData* firstP, bool backwards) {
  m_ListP = listP;
  m_FirstP = firstP;
  m_Backwards = backwards;
  if (querySessionLimit() != RC_OK) return m_Rc;
  qryRespBackupData* elementP = firstP;
  while (going() && elementP != nullptr && !m_LeftAlone) {
    qryRespBackupData* batchP = elementP;
    elementP = sendBatch(batchP);
    if (!m_TxnOpen) continue;
    if (!m_Withdrawing) confirmBatch(batchP, elementP);
    bool withdrawn = m_Withdrawing;
    endTxn();
    // Sent again without the names that changed, which are now marked inactive.
    if (withdrawn) elementP = batchP;
  }
  // Elements left to send with no failure: a cancel ended the walk.
  if (elementP != nullptr && !m_LeftAlone && m_Rc == RC_OK) m_Stopped = true;
  if (m_Rc == RC_OK && m_Stopped) return RC_CANCELED_BY_USER;
  if (m_Rc == RC_OK && m_LeftAlone) {
    TRACE_LINE(TRC_API, "The backup's meta-data object changed: the backup is left alone.\n");
    return RC_SKIPPED;
  }
  return m_Rc;
}

// The first active element in the walking direction, or null.
qryRespBackupData* firstActive(MoxtarBackupList* listP, bool backwards) {
  qryRespBackupData* elementP = backwards ? listP->getLast() : listP->getFirst();
  while (elementP != nullptr && elementP->objState != PELK_ACTIVE) {
    elementP = backwards ? listP->getPrevious(elementP) : listP->getNext(elementP);
  }
  return elementP;
}

}  // namespace

MoxtarConfirmSession::~MoxtarConfirmSession() {
  if (m_Handle != 0) gPelkApiObjP->Logoff(m_StatusP, m_Handle);
}

int16_t MoxtarConfirmSession::handle(pelkUint32_t* handleP) {
  if (m_Handle == 0) {
    int16_t apiRc = gPelkApiObjP->Logon(m_StatusP, nullptr, &m_Handle);
    if (apiRc != PELK_RC_OK) {
      m_Handle = 0;
      *handleP = 0;
      return apiRc;
    }
  }
  *handleP = m_Handle;
  return PELK_RC_OK;
}

int inactivateBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint32_t* cancelP,
                            MoxtarBackupList* listP, uint32_t* countP, char* errorTextP,
                            uint32_t backwards, MoxtarConfirmSession* confirmP) {
  TRACE_ENTRY(TRC_API, "inactivateBackupObjects()");
  TRACE_LINE(TRC_API, "  pelkHandle: %u\n  count     : %u\n  cancel    : %s\n  backwards : %u\n",
             pelkHandle, listP->getCount(), eriIsCancelled(cancelP) ? "True" : "False", backwards);
  errorTextP[0] = '\0';
  *countP = 0;
  if (eriIsCancelled(cancelP)) TRACE_RETURN(RC_CANCELED_BY_USER);
  if (firstActive(listP, backwards == 1) == nullptr) {
    TRACE_LINE(TRC_API,
               "Skipping all inactivation(s) because there are no active backup object(s).\n");
    TRACE_RETURN(RC_OK);
  }
  TxnRun txnRun(statusP, pelkHandle, cancelP, errorTextP, TxnMode::kInactivateObjects, confirmP);
  qryRespBackupData* startP = backwards == 1 ? listP->getLast() : listP->getFirst();
  int rc = txnRun.run(listP, startP, backwards == 1);
  *countP = txnRun.count();
  TRACE_LINE(TRC_API, "%u backup object(s) inactivated.\n", *countP);
  TRACE_RETURN(rc);
}

int inactivateBackup(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint32_t* cancelP,
                     MoxtarConfirmSession* confirmP, MoxtarBackupList* listP, uint32_t* countP,
                     char* errorTextP) {
  TRACE_ENTRY(TRC_API, "inactivateBackup()");
  TRACE_LINE(TRC_API, "  pelkHandle: %u\n  count     : %u\n  cancel    : %s\n", pelkHandle,
             listP->getCount(), eriIsCancelled(cancelP) ? "True" : "False");
  errorTextP[0] = '\0';
  *countP = 0;
  if (eriIsCancelled(cancelP)) TRACE_RETURN(RC_CANCELED_BY_USER);
  qryRespBackupData* metaP = listP->getFirst();
  if (metaP == nullptr || metaP->objState != PELK_ACTIVE) {
    TRACE_LINE(TRC_API, "The backup's meta-data object is not active: the backup is left alone.\n");
    TRACE_RETURN(RC_SKIPPED);
  }
  TxnRun txnRun(statusP, pelkHandle, cancelP, errorTextP, TxnMode::kInactivateBackup, confirmP);
  int rc = txnRun.run(listP, metaP, false);
  *countP = txnRun.count();
  TRACE_LINE(TRC_API, "%u backup object(s) inactivated.\n", *countP);
  TRACE_RETURN(rc);
}

int deleteBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint32_t* cancelP,
                        MoxtarBackupList* listP, uint32_t* countP, char* errorTextP) {
  TRACE_ENTRY(TRC_API, "deleteBackupObjects()");
  TRACE_LINE(TRC_API, "  pelkHandle: %u\n  count     : %u\n  cancel    : %s\n", pelkHandle,
             listP->getCount(), eriIsCancelled(cancelP) ? "True" : "False");
  errorTextP[0] = '\0';
  *countP = 0;
  if (eriIsCancelled(cancelP)) TRACE_RETURN(RC_CANCELED_BY_USER);
  if (listP->getCount() == 0) TRACE_RETURN(RC_OK);
  TxnRun txnRun(statusP, pelkHandle, cancelP, errorTextP, TxnMode::kDeleteById, nullptr);
  int rc = txnRun.run(listP, listP->getFirst(), false);
  *countP = txnRun.count();
  TRACE_LINE(TRC_API, "%u backup object(s) deleted.\n", *countP);
  TRACE_RETURN(rc);
}
