// The agent's part of the attributes of every stored object (objInfo) and the identity of one
// backup (zarnakObjId) inside it. A meta-data object carries 168 bytes: versions, the identity,
// a differential's base (the identity of the full backup it was made on, zeros where earlier
// versions left it reserved), the local time the backup's data ended (zeros where earlier
// versions left it reserved), the number of stripes, the backup's size, the 80-byte stored
// description of the database, and the link of the backup's log chain with its version and flags
// (the identity of the listed log it goes on from; where earlier versions kept no link, zeros, or
// for a log the backup its recovery path forked at);
// a data object carries the first 36 of those bytes and 36 reserved ones, 72 in all.
//
// Stored form: integers little-endian (the identity's time is the 7-byte date-time record as
// it stands, its year high byte first), a 64-bit number as two 32-bit words with the high word
// first, reserved bytes written as 0 and ignored by readers. Readers keep no in-memory state in
// the stored bytes: the query-backup entry (MoxtarMetaInfo) holds its marks and its link to the
// database element beside the server's record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hublorapi.h"
#include "objname.h"
#include "pkint64.h"
#include "sqlmeta.h"
#include "sqlmetarec.h"

constexpr size_t ZARNAK_OBJ_ID_SIZE = 12;
constexpr size_t OBJINFO_META_SIZE = 168;
constexpr size_t OBJINFO_DATA_SIZE = 72;
constexpr size_t OBJINFO_ID_OFFSET = 0x18;
constexpr size_t OBJINFO_SQL_META_OFFSET = 0x48;
constexpr uint32_t OBJINFO_MAX_STRIPES = 64;  // OBJ_NAME_MAX_INDEX data filespaces
constexpr size_t OBJINFO_VERSION_TEXT_SIZE = 24;

// The version of the chain facts this agent keeps, and their flags.
constexpr uint16_t OBJINFO_CHAIN_FACTS = 1;
constexpr uint16_t OBJINFO_CHAIN_FORKED = 1;
// A full or differential backup's link was read at SQL Server's statement; earlier versions read
// it before, and a log of the database made meanwhile may go on from the same link.
constexpr uint16_t OBJINFO_CHAIN_AT_STATEMENT = 2;

// The version of the agent that writes, as stored: shown as 2.2.0.1.
constexpr uint16_t OBJINFO_AGENT_VERSION[4] = {1, 2, 2, 0};

struct objInfo {
  uint16_t agentVersion[4];
  uint16_t moxtarApiVersion[3];  // version, release, level of the storage client library
  uint32_t sqlServerVersionMajor;
  uint32_t sqlServerVersionMinor;
  zarnakObjId id;
  // Meta-data object only:
  zarnakObjId baseId;  // a differential's full backup; zeros: not known (zarnakObjIdKnown)
  // The time the agent's machine (SQL Server's clock) showed when every stripe's data had ended,
  // read just before the meta-data object is sent; zeros: not recorded (earlier versions, whose
  // readers ignore these reserved bytes).
  agentDateTime dataEnded;
  uint32_t numStripes;
  pkInt64 backupSize64;
  sqlMetaDataInfo sqlMeta;
  // The link of the backup's log chain (logchain.h), kept from this version on (chainFacts 1):
  // the listed log that ends where the database's next log began when the backup was made
  // (zeros: none), and whether a log began on the recovery path a restore left. In backups of
  // earlier versions (chainFacts 0) the same bytes hold zeros, or for a log that went on along
  // a path a restore started, the listed backup it went on from.
  zarnakObjId linkId;
  uint16_t chainFacts;  // 0: none kept (earlier versions), 1: linkId and chainFlags as above
  uint16_t chainFlags;  // OBJINFO_CHAIN_FORKED, OBJINFO_CHAIN_AT_STATEMENT
};

// A record with the agent's version, an empty description of the current version and zeros.
objInfo objInfoEmpty();

struct SqlServerElement;
// The record every object of a backup starts from: objInfoEmpty with the storage client
// library's version, the SQL Server's version and the backup's identity.
objInfo objInfoOfBackup(const pelkApiVersion& version, const SqlServerElement& server,
                        const zarnakObjId& id);

void zarnakObjIdToBytes(const zarnakObjId& id, uint8_t* bytesP);
void zarnakObjIdFromBytes(const uint8_t* bytesP, zarnakObjId* idP);

// Writes OBJINFO_META_SIZE or OBJINFO_DATA_SIZE bytes; 0, or 419 for any other length.
int objInfoToBytes(const objInfo& info, uint8_t* bytesP, size_t length);
// Reads a meta-data object's (length must be OBJINFO_META_SIZE, 1 to OBJINFO_MAX_STRIPES
// stripes, a description of the current version) or a data object's attributes (length must be
// OBJINFO_DATA_SIZE; the meta-only fields come back 0). 0, or 503 with *infoP cleared.
int objInfoFromBytes(const uint8_t* bytesP, size_t length, objInfo* infoP);
// The same from a query answer's attributes.
int objInfoFromResp(const qryRespBackupData& resp, size_t length, objInfo* infoP);
// The backup's identity from a query answer's attributes, of a meta-data or a data object;
// zeros when they are too short to hold one.
zarnakObjId objInfoIdOfResp(const qryRespBackupData& resp);

// The agent version as shown: the values at offsets 4, 2, 6 and 0 joined by dots.
void objInfoVersionText(const objInfo& info, char* textP, size_t textSize);

// One data object as the server's backup query answers it.
typedef qryRespBackupData MoxtarDbInfo;

struct SqlHublorDbElement;

// One stored backup: the server's answer for its meta-data object, with the state that the
// agent keeps beside it while it lists, restores or inactivates the backup.
struct MoxtarMetaInfo : qryRespBackupData {
  uint32_t bIsPicked = 0;  // chosen for the operation in hand
  int nActionRc = 0;       // the agent code of the last operation on this backup
  SqlHublorDbElement* hublorDbElemP = nullptr;  // the database element built from it, or null
};
