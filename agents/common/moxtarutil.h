// Single pieces of storage-server work on a session that is already logged on: registering the
// agent's filespace and stamping its backup dates, writing numbered messages to the server's
// event log, querying backup objects and filespaces into lists, and taking objects out of
// service in transactions of at most the server's objects per transaction.
//
// Every function returns an agent return code and takes the DPelkApiStatus record of the
// calling request or transfer, which times each interface call (through gPelkApiObjP), and a
// caller's error buffer of at least MOXTAR_ERROR_TEXT_SIZE bytes. A failing interface call
// leaves the interface's text of its code in that buffer and gives 418; the first failure's
// text is kept, later failures add nothing. Cancel flags are the request's word (baseeri.h); a
// null pointer is never cancelled.
//
// Threads: the functions run on the caller's thread and use only the caller's session (and an
// inactivation the second session it confirms its names on).
#pragma once

#include <cstddef>
#include <cstdint>

#include "agtrc.h"
#include "baseapi.h"
#include "dateutil.h"
#include "hublorapi.h"
#include "linklist.h"

constexpr size_t MOXTAR_ERROR_TEXT_SIZE = 1024;
constexpr size_t SERVER_LOG_MSG_SIZE = 1028;

// Filespace update actions of updateFsBackupDate.
constexpr uint32_t FS_UPDATE_BACKUP_START = PELK_FSUPD_BACKSTARTDATE;        // 8
constexpr uint32_t FS_UPDATE_BACKUP_COMPLETE = PELK_FSUPD_BACKCOMPLETEDATE;  // 16

// One message for the server's event log, kept in a list until it is written.
struct ServerLogMessage {
  char szMsgText[SERVER_LOG_MSG_SIZE];  // the formatted message with its prefix
  uint32_t msgNum;
};

typedef CLinkedList<qryRespBackupData> MoxtarBackupList;
typedef CLinkedList<qryRespFSData> MoxtarFilespaceList;
typedef CLinkedList<ServerLogMessage> ServerLogMessageList;

// Registers the filespace (an existing registration is success). 0 or 418.
int registerFs(DPelkApiStatus* statusP, char* errorTextP, pelkUint32_t pelkHandle,
               const char* fsNameP, const char* fsTypeP, pelkFSAttr fsAttr);
// Stamps the backup start (8) or completion (16) date of the filespace. 0, 418, or 419 for any
// other action, before any call.
int updateFsBackupDate(DPelkApiStatus* statusP, char* errorTextP, pelkUint32_t pelkHandle,
                       const char* fsNameP, pelkFSAttr fsAttr, uint32_t action);

// Writes one message to the server's event log: the given text, or with none the message of
// the repository formatted with its inserts. Its prefix ("ZUDnnnnX") is split off and sets the
// severity (S severe, E error, W warning, else information); the application message id is
// "ZUD" and the number. 0 or 418.
int writeMoxtarServerLog(DPelkApiStatus* statusP, char* errorTextP, pelkUint32_t pelkHandle,
                         const char* textP, uint32_t msgNum, ...);
// Formats the message with its inserts and appends it to the list. Returns 0.
int addServerLogMessage(ServerLogMessageList* listP, uint32_t msgNum, ...);
// Writes the list's messages from the first on, removing each one written; stops at the first
// failing write, which stays in the list with the ones after it. 0 or that write's code.
int writeServerLogMessages(DPelkApiStatus* statusP, char* errorTextP, pelkUint32_t pelkHandle,
                           ServerLogMessageList* listP);

// Orders of query answers: -1, 0 or 1 by the restore order (five unsigned words, the first the
// most significant) and by the object id (one unsigned 64-bit number).
int compareRestoreOrder(const qryRespBackupData* aP, const qryRespBackupData* bP);
int compareRestoreOrderP(const qryRespBackupData* const* aPP, const qryRespBackupData* const* bPP);
int compareObjId(const qryRespBackupData* aP, const qryRespBackupData* bP);
// The number the storage server gave an object as it took it: no two share one, and a later
// object has a higher one, so it orders a database's backups as they were made (a backup's
// meta-data object is stored as the backup completes).
uint64_t objIdNumber(const qryRespBackupData& answer);

// The queries append every answer to the caller's list (which may already hold elements) and
// give 112 (113 for filespaces) when the list did not grow; 415 when cancelled.
int qryActiveBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, pelkObjName objName,
                           uint32_t* cancelP, MoxtarBackupList* listP, char* errorTextP);
// objState PELK_ACTIVE, PELK_INACTIVE or PELK_ANYMATCH; a point in time of all zeros is none.
int qryBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint8_t objState,
                     agentDateTime pointInTime, pelkObjName objName, const char* ownerP,
                     uint32_t* cancelP, MoxtarBackupList* listP, char* errorTextP);
// The same query of the objects of any owner at no point in time, handing each answer to takeP
// (with contextP) in place of keeping its whole record: 112 when none came; takeP's first code
// other than 0 ends the query and is the result.
int qryBackupObjectsEach(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint8_t objState,
                         pelkObjName objName, uint32_t* cancelP,
                         int (*takeP)(const qryRespBackupData& answer, void* contextP),
                         void* contextP, char* errorTextP);
// A pattern with "*" asks the server for every filespace and keeps those it matches
// (patternMatch with caseSensitive); without "*" the server is asked for the name. Only
// filespaces of the given type are kept.
int qryFilespaces(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint8_t objState,
                  const char* fsPatternP, const char* fsTypeP, uint32_t* cancelP,
                  MoxtarFilespaceList* listP, char* errorTextP, uint32_t caseSensitive);

// The second session on which an inactivation confirms the versions its names carry: logged on
// with the stored logon values at its first use and off when it ends, so that one serves every
// inactivation of a run (a node may limit its sessions). Used by one thread at a time.
class MoxtarConfirmSession {
 public:
  explicit MoxtarConfirmSession(DPelkApiStatus* statusP) : m_StatusP(statusP) {}
  ~MoxtarConfirmSession();
  MoxtarConfirmSession(const MoxtarConfirmSession&) = delete;
  MoxtarConfirmSession& operator=(const MoxtarConfirmSession&) = delete;
  // The session's handle, logged on now if it is not yet; the logon's code when that fails.
  int16_t handle(pelkUint32_t* handleP);

 private:
  DPelkApiStatus* m_StatusP;
  pelkUint32_t m_Handle = 0;  // 0 until logged on
};

// Inactivates the active objects of the list (from the last one back when backwards is 1) in
// transactions of at most the server's objects per transaction. *countP gets the objects whose
// transaction committed. A cancel aborts the open transaction and gives 415; one that comes once
// the last transaction committed stops nothing, and the call ends as without it. A transaction that
// did not commit is a failure (418), also when the server cut it short (157). Only the version
// each element names (its object id) is inactivated: a name that carries another version by the
// time its transaction is to commit, or whose delete finds nothing active while the second
// session agrees, is left alone and its element marked inactive; a delete that finds nothing
// while the second session still lists the version chosen is a failure (418). The names are
// confirmed on confirmP, or without one on a session of the call's own.
int inactivateBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint32_t* cancelP,
                            MoxtarBackupList* listP, uint32_t* countP, char* errorTextP,
                            uint32_t backwards, MoxtarConfirmSession* confirmP = nullptr);
// Inactivates one backup as a whole in the same way: the list's first element is its meta-data
// object, which goes first, the others its data objects. When the meta-data object no longer
// carries the version chosen (another run inactivated or replaced the backup), nothing of the
// backup is inactivated and the call gives 1318 with *countP 0.
int inactivateBackup(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint32_t* cancelP,
                     MoxtarConfirmSession* confirmP, MoxtarBackupList* listP, uint32_t* countP,
                     char* errorTextP);
// Removes every object of the list by its object id, in the same transactions.
int deleteBackupObjects(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, uint32_t* cancelP,
                        MoxtarBackupList* listP, uint32_t* countP, char* errorTextP);

// One query on the server, as the query routines and the query requests run it: begins it,
// asks for answers while they come (each into respP, whose first field, the record version, is
// set to respVersion before every call) and hands each answer to takeP, which returns 0 to go
// on or a code that ends the answers; stops before the next call when cancelled; ends a begun
// query whatever happened. The codes come back for the caller to judge.
struct MoxtarQuery {
  pelkUint8_t queryType;
  void* queryP;  // the interface's query record
  void* respP;   // one response record
  pelkUint32_t respSize;
  pelkUint16_t respVersion;
  int (*takeP)(void* respP, void* contextP);
  void* contextP;
  uint32_t* cancelP;
};
struct MoxtarQueryCodes {
  int16_t beginRc;    // the begin's code; nothing else ran unless it is 0
  int16_t answersRc;  // the code that ended the answers: 121 when all came, 0 when stopped
  int takeRc;         // takeP's code that ended the answers, or 0
  int16_t endRc;      // the end's code (0 when no query was begun)
};
void moxtarRunQuery(DPelkApiStatus* statusP, pelkUint32_t pelkHandle, const MoxtarQuery& query,
                    MoxtarQueryCodes* codesP);

// The failure of an interface call: the interface's text of the code into the error buffer
// (at most MOXTAR_ERROR_TEXT_SIZE bytes), a trace line with the call's name, and 418.
int moxtarApiFailure(DPelkApiStatus* statusP, char* errorTextP, pelkUint32_t pelkHandle,
                     int16_t code, const char* callNameP);
