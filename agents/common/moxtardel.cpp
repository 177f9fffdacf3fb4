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
// deletes took it. A name that carries another version, or none (then the delete itself answers
// that nothing matches), no longer holds the one chosen: the element is marked inactive, the
// transaction is voted abort and sent again without it.
#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "baseeri.h"
#include "moxtarutil.h"
#include "pelkapi.h"

namespace {

// One run of inactivations or deletions over a list.
class TxnRun {
 public:
  TxnRun(DPelkApiStatus* statusP, pelkUint32_t handle, uint32_t* cancelP, char* errorTextP,
         bool byId)
      : m_StatusP(statusP),
        m_Handle(handle),
        m_CancelP(cancelP),
        m_ErrorTextP(errorTextP),
        m_ById(byId) {}
  ~TxnRun();
  TxnRun(const TxnRun&) = delete;
  TxnRun& operator=(const TxnRun&) = delete;

  // Sends the delete of every element from firstP on in the walking direction; returns the
  // first failure, 415 when cancelled, else 0.
  int run(MoxtarBackupList* listP, qryRespBackupData* firstP, bool backwards);
  uint32_t count() const { return m_Count; }

 private:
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
  // Whether every name deleted from firstP up to endP still carries the version chosen; the
  // elements whose version is no longer active are marked inactive.
  bool confirmBatch(qryRespBackupData* firstP, qryRespBackupData* endP);
  bool stillActive(qryRespBackupData* elementP);
  void endTxn();

  DPelkApiStatus* m_StatusP;
  pelkUint32_t m_Handle;
  pelkUint32_t m_ConfirmHandle = 0;  // the second session of confirmBatch, once logged on
  uint32_t* m_CancelP;
  char* m_ErrorTextP;
  bool m_ById;
  MoxtarBackupList* m_ListP = nullptr;
  bool m_Backwards = false;
  pelkUint16_t m_MaxObjPerTxn = 0;
  bool m_TxnOpen = false;
  bool m_ServerAborting = false;  // the server answered 157 in the open transaction
  bool m_Withdrawing = false;     // the open transaction holds a name no longer chosen
  uint32_t m_NumTxnObjs = 0;
  uint32_t m_Count = 0;
  int m_Rc = RC_OK;
};

TxnRun::~TxnRun() {
  if (m_ConfirmHandle != 0) gPelkApiObjP->Logoff(m_StatusP, m_ConfirmHandle);
}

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
  if (m_ById) {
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
  } else if (!m_ById && apiRc == PELK_RC_NO_MATCH) {
    // No version is active under the name (another run inactivated it, or a backup completing
    // meanwhile took it out as its surplus): the one chosen is no longer active either.
    TRACE_LINE(TRC_API, "No version of %s%s%s is active any more: it is left alone.\n",
               elementP->objName.fs, elementP->objName.hl, elementP->objName.ll);
    elementP->objState = PELK_INACTIVE;
    m_Withdrawing = true;
  } else if (apiRc != PELK_RC_OK) {
    fail(apiRc, "dpelkDeleteObj");
  } else {
    m_NumTxnObjs++;
  }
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
bool TxnRun::stillActive(qryRespBackupData* elementP) {
  MoxtarBackupList found;
  char text[MOXTAR_ERROR_TEXT_SIZE] = "";
  agentDateTime none{};
  int rc = qryBackupObjects(m_StatusP, m_ConfirmHandle, PELK_ACTIVE, none, elementP->objName, "",
                            nullptr, &found, text);
  if (rc != RC_OK && rc != RC_NO_BACKUP_MATCH) {
    if (m_Rc == RC_OK) {
      snprintf(m_ErrorTextP, MOXTAR_ERROR_TEXT_SIZE, "%s", text);
      m_Rc = rc;
    }
    return true;
  }
  for (qryRespBackupData* p = found.getFirst(); p != nullptr; p = found.getNext(p)) {
    if (compareObjId(p, elementP) == 0) return true;
  }
  TRACE_LINE(TRC_API, "%s%s%s no longer carries the version %u.%u chosen: it is left alone.\n",
             elementP->objName.fs, elementP->objName.hl, elementP->objName.ll, elementP->objId.hi,
             elementP->objId.lo);
  elementP->objState = PELK_INACTIVE;
  return false;
}

bool TxnRun::confirmBatch(qryRespBackupData* firstP, qryRespBackupData* endP) {
  if (m_ById || m_NumTxnObjs == 0 || !going() || m_ServerAborting) return true;
  if (m_ConfirmHandle == 0) {
    int16_t apiRc = gPelkApiObjP->Logon(m_StatusP, nullptr, &m_ConfirmHandle);
    if (apiRc != PELK_RC_OK) {
      m_ConfirmHandle = 0;
      fail(apiRc, "Logon");
      return true;
    }
  }
  bool unchanged = true;
  for (qryRespBackupData* p = firstP; p != endP && m_Rc == RC_OK; p = step(p)) {
    if (p->objState == PELK_ACTIVE && !stillActive(p)) unchanged = false;
  }
  return unchanged || m_Rc != RC_OK;
}

void TxnRun::endTxn() {
  bool commitVote = !m_Withdrawing && going();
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
  m_Backwards = backwards;
  if (querySessionLimit() != RC_OK) return m_Rc;
  qryRespBackupData* elementP = firstP;
  while (going() && elementP != nullptr) {
    qryRespBackupData* batchP = elementP;
    elementP = sendBatch(batchP);
    if (!m_TxnOpen) continue;
    if (!m_Withdrawing && !confirmBatch(batchP, elementP)) m_Withdrawing = true;
    bool withdrawn = m_Withdrawing;
    endTxn();
    // Sent again without the names that changed, which are now marked inactive.
    if (withdrawn) elementP = batchP;
  }
  if (m_Rc == RC_OK && cancelled()) return RC_CANCELED_BY_USER;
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

int inactivateBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint32_t* cancelP,
                            MoxtarBackupList* listP, uint32_t* countP, char* errorTextP,
                            uint32_t backwards) {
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
  TxnRun txnRun(statusP, pelkHandle, cancelP, errorTextP, false);
  qryRespBackupData* startP = backwards == 1 ? listP->getLast() : listP->getFirst();
  int rc = txnRun.run(listP, startP, backwards == 1);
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
  TxnRun txnRun(statusP, pelkHandle, cancelP, errorTextP, true);
  int rc = txnRun.run(listP, listP->getFirst(), false);
  *countP = txnRun.count();
  TRACE_LINE(TRC_API, "%u backup object(s) deleted.\n", *countP);
  TRACE_RETURN(rc);
}
