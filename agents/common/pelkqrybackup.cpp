// The query backup request: the backups of every matching filespace for every object name.
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "pelkqueryeri.h"

namespace {

// Context that takeAnswer gets for each answer: the request, asked whether answers are wanted, and
// the list that receives them, which is null when none was asked for.
struct BackupTake {
  DPelkQueryBackupEri* requestP;
  MoxtarBackupList* listP;
};

}  // namespace

DPelkQueryBackupEri::DPelkQueryBackupEri(const BackupQuerySpec& query)
    : DPelkQueryEri(), m_Query(query) {}

// The logon values are set after delegating, because the query constructor leaves them unset.
DPelkQueryBackupEri::DPelkQueryBackupEri(const pelkApiLogonInfo* pelkApiLogonInfoP,
                                         const BackupQuerySpec& query)
    : DPelkQueryBackupEri(query) {
  m_pelkApiLogonInfoP = pelkApiLogonInfoP;
}

DPelkQueryBackupEri::DPelkQueryBackupEri(DPelkApiStatus* statusP, pelkUint32_t pelkHandle,
                                         uint32_t* cancelP, pelkSessInfo* pelkLogonSessInfoP,
                                         const BackupQuerySpec& query)
    : DPelkQueryEri(statusP, pelkHandle, cancelP, pelkLogonSessInfoP, nullptr), m_Query(query) {}

int DPelkQueryBackupEri::PreConditionCheck() {
  TRACE_ENTRY(TRC_ERI, "DPelkQueryBackupEri::PreConditionCheck()");
  // The backup list and the point in time are optional; every other part of the query is required.
  bool complete = sessionHandle() != 0 && m_Query.fsnameSpecP != nullptr &&
                  m_Query.fsTypeP != nullptr && m_Query.objnameListP != nullptr &&
                  m_pelkLogonSessInfoP != nullptr && m_pelkApiStatusObjP != nullptr;
  if (!complete) {
    TRACE_LINE(TRC_ERI, "A required parameter is missing.\n");
    TRACE_RETURN(putRcMessage(RC_INTERNAL_ERROR));
  }
  TRACE_RETURN(RC_OK);
}

// Keeps answers only when the caller gave a list: 1 keeps an answer, 0 drops it.
uint32_t DPelkQueryBackupEri::ProcessQueryData(qryRespBackupData*) {
  return m_Query.backupListP != nullptr ? 1 : 0;
}

int DPelkQueryBackupEri::takeAnswer(void* respP, void* contextP) {
  BackupTake* takeP = static_cast<BackupTake*>(contextP);
  qryRespBackupData* answerP = static_cast<qryRespBackupData*>(respP);
  // A dropped answer is no failure; otherwise addTail's code becomes the run's take code.
  if (takeP->listP == nullptr || takeP->requestP->ProcessQueryData(answerP) == 0) return RC_OK;
  return takeP->listP->addTail(answerP);
}

int DPelkQueryBackupEri::queryOneName(pelkObjName* objNameP, qryBackupData* queryP) {
  queryP->objName = objNameP;
  qryRespBackupData response;
  BackupTake take{this, m_Query.backupListP};
  MoxtarQuery run{
      PELK_QRY_BACKUP, queryP, &response,     sizeof response, PELK_QRYRESPBACKUP_VERSION,
      takeAnswer,      &take,  GetCancelPtr()};
  MoxtarQueryCodes codes;
  // The begin, answer, take and end codes come back separately in codes.
  moxtarRunQuery(m_pelkApiStatusObjP, sessionHandle(), run, &codes);
  if (codes.beginRc != PELK_RC_OK) return putApiFailure(codes.beginRc, "dpelkBeginQuery");
  int rc = RC_OK;
  // A failure to keep an answer is told ahead of the query's own codes.
  if (codes.takeRc != RC_OK) {
    rc = putRcMessage(codes.takeRc);
  } else if (codes.answersRc == PELK_RC_NO_MATCH) {
    // No backup of this name here: listed behind the buffer's text while there is room.
    size_t used = std::strlen(m_ErrorTextP);
    size_t needed = std::strlen(objNameP->hl) + std::strlen(objNameP->ll) + 1;
    // The space and both name parts must fit below the buffer's last byte. For example, 10
    // characters used and name parts of 2 and 2 give needed 5, and the text grows to 15 characters
    // plus its terminator.
    if (used + needed < ERI_MESSAGE_SIZE - 1) {
      std::strcat(m_ErrorTextP, " ");
      std::strcat(m_ErrorTextP, objNameP->hl);
      std::strcat(m_ErrorTextP, objNameP->ll);
    }
  } else if (codes.answersRc != PELK_RC_FINISHED && codes.answersRc != PELK_RC_OK) {
    rc = putApiFailure(codes.answersRc, "dpelkGetNextQObj");
  }
  // The end code is told only when nothing failed before, so the first failure's text stays in the
  // buffer.
  if (rc == RC_OK && codes.endRc != PELK_RC_OK) rc = putApiFailure(codes.endRc, "dpelkEndQuery");
  return rc;
}

int DPelkQueryBackupEri::ProcessRequestDetails() {
  TRACE_ENTRY(TRC_ERI, "DPelkQueryBackupEri::ProcessReqestDetails()");
  int rc = PreConditionCheck();
  if (rc != RC_OK) TRACE_RETURN(rc);
  MoxtarFilespaceList fsList;
  // The filespace query runs on the same session and writes its failures into the same message
  // buffer.
  DPelkQueryFilespaceEri fsQuery(m_pelkApiStatusObjP, sessionHandle(), m_Query.fsnameSpecP,
                                 m_Query.fsTypeP, &fsList, GetCancelPtr(), m_ErrorTextP);
  rc = fsQuery.ProcessRequestDetails();
  if (rc != RC_OK) {
    TRACE_LINE(TRC_ERI, "DPelkQueryFilespaceEri::ProcessRequestDetails returned code %u\n", rc);
    TRACE_RETURN(rc);
  }
  // No matching filespace is told as a no-match failure, not as an empty result.
  if (fsList.getCount() == 0) TRACE_RETURN(putApiFailure(PELK_RC_NO_MATCH, "filespace query"));

  qryBackupData query;
  std::memset(&query, 0, sizeof query);
  query.stVersion = PELK_QRYBACKUP_VERSION;
  query.owner = m_pelkLogonSessInfoP->owner;
  query.objState = m_Query.objState;
  // A point in time replaces the requested object state with any match.
  if (m_Query.pointInTimeP != nullptr) {
    query.objState = PELK_ANYMATCH;
    std::memcpy(&query.pitDate, m_Query.pointInTimeP, sizeof query.pitDate);
  }
  for (qryRespFSData* fsP = fsList.getFirst(); rc == RC_OK && fsP != nullptr;
       fsP = fsList.getNext(fsP)) {
    for (pelkObjName* nameP = m_Query.objnameListP->getFirst(); rc == RC_OK && nameP != nullptr;
         nameP = m_Query.objnameListP->getNext(nameP)) {
      if (GetCancelStatus() != 0) {
        rc = putRcMessage(RC_CANCELED_BY_USER);
        break;
      }
      // Each name entry of the caller's list gets the filespace name written into it, so the list
      // is changed and ends holding the last filespace queried.
      std::memcpy(nameP->fs, fsP->fsName, sizeof nameP->fs);
      rc = queryOneName(nameP, &query);
    }
  }
  // A cancel while the last name's answers came in ended its query early: what was found is
  // not all there is.
  if (rc == RC_OK && GetCancelStatus() != 0) rc = putRcMessage(RC_CANCELED_BY_USER);
  if (m_Query.backupListP == nullptr) {
    TRACE_LINE(TRC_ERI, "No return backup list requested\n");
  } else {
    TRACE_LINE(TRC_ERI, "%u backup object(s) in the list\n", m_Query.backupListP->getCount());
  }
  TRACE_RETURN(rc);
}
