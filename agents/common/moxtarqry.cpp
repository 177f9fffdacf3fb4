// Queries of backup objects and filespaces into the caller's lists.
#include <cstring>

#include "agtlog.h"
#include "agtrc.h"
#include "agttrc.h"
#include "baseeri.h"
#include "moxtarutil.h"
#include "msgids.h"
#include "pelkapi.h"

namespace {

// What one of the query routines asks and what it keeps.
template <class Response>
struct QueryRun {
  // The interface's query type passed to begin-query.
  pelkUint8_t queryType;
  void* queryP;              // the interface's query record
  pelkUint16_t respVersion;  // the version of the response records asked for
  // This is returned when the interface reports no match or when no answer is kept.
  int noMatchRc;             // 112 or 113
  bool (*keepP)(const Response* respP, const void* filterP);  // null: keep every answer
  // This is passed unchanged to keepP with every answer.
  const void* filterP;
};

// Where the answers a query keeps go: each is handed to takeP with contextP.
template <class Response>
struct QuerySink {
  // A result other than RC_OK stops the answer loop and becomes the query's result.
  int (*takeP)(const Response& answer, void* contextP);
  void* contextP;
};

template <class Response>
int addToList(const Response& answer, void* listP) {
  // The context is the caller's list, and addTail's result becomes the take's result.
  return static_cast<CLinkedList<Response>*>(listP)->addTail(&answer);
}

template <class Response>
struct QueryContext {
  const QueryRun<Response>* runP;
  QuerySink<Response> sink;
  // This counts only answers that passed keepP. Zero after a clean run turns into noMatchRc.
  uint32_t taken;
};

// This is the callback moxtarRunQuery calls for each answer. A filtered-out answer returns RC_OK,
// so the query goes on without counting it.
template <class Response>
int takeAnswer(void* respP, void* contextP) {
  QueryContext<Response>* contextOfP = static_cast<QueryContext<Response>*>(contextP);
  const QueryRun<Response>& run = *contextOfP->runP;
  const Response* answerP = static_cast<const Response*>(respP);
  if (run.keepP != nullptr && !run.keepP(answerP, run.filterP)) {
    TRACE_LINE(TRC_API, "Ignoring non-matching filespace.\n");
    return RC_OK;
  }
  ++contextOfP->taken;
  return contextOfP->sink.takeP(*answerP, contextOfP->sink.contextP);
}

// Runs the query and turns its codes into the routines' result: no answer at all is 112 or
// 113; the first failure's text stays in the error buffer.
template <class Response>
int runQuery(DPelkApiStatus* statusP, pelkUint32_t handle, const QueryRun<Response>& run,
             uint32_t* cancelP, QuerySink<Response> sink, char* errorTextP) {
  // The error text is cleared first, so the caller finds it empty when no failure writes it.
  errorTextP[0] = '\0';
  // One response record serves every answer; moxtarRunQuery clears it and sets its version before
  // each call.
  Response response;
  QueryContext<Response> context{&run, sink, 0};
  MoxtarQuery query{run.queryType,   run.queryP,           &response, sizeof response,
                    run.respVersion, takeAnswer<Response>, &context,  cancelP};
  MoxtarQueryCodes codes;
  moxtarRunQuery(statusP, handle, query, &codes);
  auto noMatch = [](int16_t code) {
    return code == PELK_RC_NO_MATCH || code == PELK_RC_FS_NOT_KNOWN;
  };
  int rc = RC_OK;
  // A failed begin returns at once. No match or an unknown filespace gives noMatchRc, and any
  // other code is an interface failure.
  if (codes.beginRc != PELK_RC_OK) {
    if (noMatch(codes.beginRc)) return run.noMatchRc;
    return moxtarApiFailure(statusP, errorTextP, handle, codes.beginRc, "dpelkBeginQuery");
  }
  // The order matters: a take failure wins, then no match, then any answer code other than
  // finished or OK.
  if (codes.takeRc != RC_OK) {
    rc = codes.takeRc;
  } else if (noMatch(codes.answersRc)) {
    rc = run.noMatchRc;
  } else if (codes.answersRc != PELK_RC_FINISHED && codes.answersRc != PELK_RC_OK) {
    rc = moxtarApiFailure(statusP, errorTextP, handle, codes.answersRc, "dpelkGetNextQObj");
  }
  // Cancellation is read once. It skips the empty-result check and, when nothing else failed,
  // gives RC_CANCELED_BY_USER.
  bool cancelled = eriIsCancelled(cancelP) != 0;
  // For example, a filespace query whose three answers all fail keepFilespace ends with taken 0
  // and returns RC_NO_FILESPACE_MATCH.
  if (rc == RC_OK && !cancelled && context.taken == 0) {
    TRACE_LINE(TRC_API, "%s\n",
               run.noMatchRc == RC_NO_FILESPACE_MATCH ? "No matching filespaces found."
                                                      : "No matching backup objects found.");
    rc = run.noMatchRc;
  }
  // An end failure is reported only when nothing before it failed.
  if (codes.endRc != PELK_RC_OK && rc == RC_OK) {
    rc = moxtarApiFailure(statusP, errorTextP, handle, codes.endRc, "dpelkEndQuery");
  }
  if (rc == RC_OK && cancelled) rc = RC_CANCELED_BY_USER;
  return rc;
}

// Runs the query into the caller's list.
template <class Response>
int runQuery(DPelkApiStatus* statusP, pelkUint32_t handle, const QueryRun<Response>& run,
             uint32_t* cancelP, CLinkedList<Response>* listP, char* errorTextP) {
  return runQuery(statusP, handle, run, cancelP, QuerySink<Response>{addToList<Response>, listP},
                  errorTextP);
}

void traceBackup(const qryRespBackupData& resp) {
  TRACE_LINE(TRC_API, "  %s%s%s state %u id %u.%u\n", resp.objName.fs, resp.objName.hl,
             resp.objName.ll, resp.objState, resp.objId.hi, resp.objId.lo);
}

void traceBackupList(MoxtarBackupList* listP) {
  // With API tracing off, the list is not walked. With it on, every entry is traced, including any
  // the list held before the query.
  if (!gTrace.isOn(TRC_API)) return;
  for (qryRespBackupData* respP = listP->getFirst(); respP != nullptr;
       respP = listP->getNext(respP))
    traceBackup(*respP);
}

// The query record of qryBackupObjects, asking for *objNameP.
qryBackupData backupQuery(uint8_t objState, const agentDateTime& pointInTime, pelkObjName* objNameP,
                          const char* ownerP) {
  qryBackupData query;
  // The record is zeroed, so every field not set below holds zero.
  std::memset(&query, 0, sizeof query);
  query.stVersion = PELK_QRYBACKUP_VERSION;
  query.objName = objNameP;
  query.owner = const_cast<char*>(ownerP);
  query.objState = objState;
  // The year comes through dateYear, and the other parts are copied directly.
  query.pitDate.year = dateYear(&pointInTime);
  query.pitDate.month = pointInTime.month;
  query.pitDate.day = pointInTime.day;
  query.pitDate.hour = pointInTime.hour;
  query.pitDate.minute = pointInTime.minute;
  query.pitDate.second = pointInTime.second;
  return query;
}

// Each answer traced, then handed on to the caller's take.
struct TracedTake {
  int (*takeP)(const qryRespBackupData& answer, void* contextP);
  void* contextP;
};

int takeTraced(const qryRespBackupData& answer, void* contextP) {
  // Each answer is traced as it arrives and then goes to the caller's take, whose result stops or
  // continues the query.
  const TracedTake* take = static_cast<const TracedTake*>(contextP);
  if (gTrace.isOn(TRC_API)) traceBackup(answer);
  return take->takeP(answer, take->contextP);
}

struct FilespaceFilter {
  const char* patternP;
  const char* typeP;
  uint32_t caseSensitive;
};

// The type must match exactly and case-sensitively. caseSensitive applies only to the name,
// through patternMatch, which must return 1.
bool keepFilespace(const qryRespFSData* respP, const void* filterP) {
  const FilespaceFilter* filter = static_cast<const FilespaceFilter*>(filterP);
  return std::strcmp(respP->fsType, filter->typeP) == 0 &&
         patternMatch(filter->patternP, respP->fsName, filter->caseSensitive) == 1;
}

}  // namespace

void moxtarRunQuery(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, const MoxtarQuery& query,
                    MoxtarQueryCodes* codesP) {
  // Codes are zeroed, so an early return leaves zero in every field it did not reach.
  std::memset(codesP, 0, sizeof *codesP);
  // When cancellation is seen before begin, no interface call is made.
  if (eriIsCancelled(query.cancelP)) return;
  codesP->beginRc =
      DPelkApi::dpelkBeginQuery(gPelkApiObjP, statusP, pelkHandle, query.queryType, query.queryP);
  if (codesP->beginRc != PELK_RC_OK) return;
  int16_t apiRc = PELK_RC_MORE_DATA;
  while (codesP->takeRc == RC_OK && apiRc == PELK_RC_MORE_DATA && !eriIsCancelled(query.cancelP)) {
    // The record is cleared and then begins with the response version the interface is asked for.
    std::memset(query.respP, 0, query.respSize);
    std::memcpy(query.respP, &query.respVersion, sizeof query.respVersion);
    DataBlk block;
    std::memset(&block, 0, sizeof block);
    block.stVersion = PELK_DATABLK_VERSION;
    block.bufferLen = query.respSize;
    block.bufferPtr = static_cast<char*>(query.respP);
    apiRc = DPelkApi::dpelkGetNextQObj(gPelkApiObjP, statusP, pelkHandle, &block);
    // Any code other than more data, including finished, ends the loop without passing the record
    // to the take.
    if (apiRc != PELK_RC_MORE_DATA) break;
    // An answer promised with no record filled would be listed as a backup of nothing.
    if (block.numBytes == 0) {
      TRACE_LINE(TRC_API, "dpelkGetNextQObj promised an answer and filled no record.\n");
      codesP->takeRc = RC_API_CALL_FAILED;
      if (gLogP != nullptr) gLogP->LogActivityLog(zmsg::QUERY_EMPTY_ANSWER);
      break;
    }
    codesP->takeRc = query.takeP(query.respP, query.contextP);
  }
  // When the loop stops while more data was promised, by a take failure, an empty answer or
  // cancellation, answersRc is left at 0.
  codesP->answersRc = apiRc == PELK_RC_MORE_DATA ? 0 : apiRc;
  // Once begin has succeeded, the end is always called, even after a take failure or cancellation.
  codesP->endRc = DPelkApi::dpelkEndQuery(gPelkApiObjP, statusP, pelkHandle);
  if (codesP->endRc == PELK_RC_OK) return;
  // The end failure's text goes into a local buffer here, so the caller's error buffer is left
  // untouched by this call.
  char localText[MOXTAR_ERROR_TEXT_SIZE];
  moxtarApiFailure(statusP, localText, pelkHandle, codesP->endRc, "dpelkEndQuery");
  // A refused end can leave the session inside the query, where it takes no other call: the
  // end is asked once more (a session already out of it answers a sequence error), so that the
  // caller's next call on the session is taken. The query stays failed.
  if (codesP->endRc != PELK_RC_BAD_SEQUENCE) {
    // The retry's own result is discarded, and endRc keeps the first refusal.
    DPelkApi::dpelkEndQuery(gPelkApiObjP, statusP, pelkHandle);
  }
}

int qryActiveBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, pelkObjName objName,
                           uint32_t* cancelP, MoxtarBackupList* listP, char* errorTextP) {
  TRACE_ENTRY(TRC_API, "qryActiveBackupObjects()");
  TRACE_LINE(TRC_API,
             "  pelkHandle: %u\n  objName   : %s%s%s\n  count     : %u\n"
             "  cancel    : %s\n",
             pelkHandle, objName.fs, objName.hl, objName.ll, listP->getCount(),
             eriIsCancelled(cancelP) ? "True" : "False");
  qryActiveBackupData query;
  std::memset(&query, 0, sizeof query);
  query.stVersion = PELK_QRYACTIVEBACKUP_VERSION;
  // The query points at this call's copy of objName, which lives until the query ends.
  query.objName = &objName;
  QueryRun<qryRespBackupData> run{PELK_QRY_ACTIVE_BACKUP, &query,  1,
                                  RC_NO_BACKUP_MATCH,     nullptr, nullptr};
  int rc = runQuery(statusP, pelkHandle, run, cancelP, listP, errorTextP);
  traceBackupList(listP);
  TRACE_RETURN(rc);
}

int qryBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint8_t objState,
                     agentDateTime pointInTime, pelkObjName objName, const char* ownerP,
                     uint32_t* cancelP, MoxtarBackupList* listP, char* errorTextP) {
  TRACE_ENTRY(TRC_API, "qryBackupObjects()");
  TRACE_LINE(TRC_API,
             "  pelkHandle: %u\n  objState  : %u\n  objName   : %s%s%s\n"
             "  owner     : %s\n  count     : %u\n  cancel    : %s\n",
             pelkHandle, objState, objName.fs, objName.hl, objName.ll,
             ownerP != nullptr ? ownerP : "<NULL>", listP->getCount(),
             eriIsCancelled(cancelP) ? "True" : "False");
  // Both point-in-time and owner go into the query record unchanged.
  qryBackupData query = backupQuery(objState, pointInTime, &objName, ownerP);
  QueryRun<qryRespBackupData> run{PELK_QRY_BACKUP,    &query,  PELK_QRYRESPBACKUP_VERSION,
                                  RC_NO_BACKUP_MATCH, nullptr, nullptr};
  int rc = runQuery(statusP, pelkHandle, run, cancelP, listP, errorTextP);
  traceBackupList(listP);
  TRACE_RETURN(rc);
}

int qryBackupObjectsEach(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint8_t objState,
                         pelkObjName objName, uint32_t* cancelP,
                         int (*takeP)(const qryRespBackupData& answer, void* contextP),
                         void* contextP, char* errorTextP) {
  TRACE_ENTRY(TRC_API, "qryBackupObjectsEach()");
  TRACE_LINE(TRC_API, "  pelkHandle: %u\n  objState  : %u\n  objName   : %s%s%s\n", pelkHandle,
             objState, objName.fs, objName.hl, objName.ll);
  // With no point in time, the date is value-initialised and the owner is an empty string.
  agentDateTime none{};
  qryBackupData query = backupQuery(objState, none, &objName, "");
  QueryRun<qryRespBackupData> run{PELK_QRY_BACKUP,    &query,  PELK_QRYRESPBACKUP_VERSION,
                                  RC_NO_BACKUP_MATCH, nullptr, nullptr};
  // The wrapper lives on this frame for the whole query.
  TracedTake take{takeP, contextP};
  int rc = runQuery(statusP, pelkHandle, run, cancelP,
                    QuerySink<qryRespBackupData>{takeTraced, &take}, errorTextP);
  TRACE_RETURN(rc);
}

int qryFilespaces(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint8_t objState,
                  const char* fsPatternP, const char* fsTypeP, uint32_t* cancelP,
                  MoxtarFilespaceList* listP, char* errorTextP, uint32_t caseSensitive) {
  TRACE_ENTRY(TRC_API, "qryFilespaces()");
  TRACE_LINE(TRC_API,
             "  pelkHandle: %u\n  objState  : %u\n  pattern   : %s\n  fsType    : %s\n"
             "  count     : %u\n  cancel    : %s\n",
             pelkHandle, objState, fsPatternP, fsTypeP, listP->getCount(),
             eriIsCancelled(cancelP) ? "True" : "False");
  qryFSData query;
  std::memset(&query, 0, sizeof query);
  query.stVersion = PELK_QRYFS_VERSION;
  // A pattern with '*' asks the interface for every filespace and leaves matching to
  // keepFilespace. For example, "/home*" queries "*", then each answer's name is matched against
  // "/home*" and its type is compared. A pattern without '*' is asked for directly and still
  // filtered.
  bool wildcard = std::strchr(fsPatternP, '*') != nullptr;
  query.fsName = const_cast<char*>(wildcard ? "*" : fsPatternP);
  // The filter lives on this frame for the whole query.
  FilespaceFilter filter{fsPatternP, fsTypeP, caseSensitive};
  QueryRun<qryRespFSData> run{PELK_QRY_FILESPACE,    &query,        PELK_QRYRESPFS_VERSION,
                              RC_NO_FILESPACE_MATCH, keepFilespace, &filter};
  int rc = runQuery(statusP, pelkHandle, run, cancelP, listP, errorTextP);
  TRACE_RETURN(rc);
}
