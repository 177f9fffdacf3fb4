// The agent's part of the attributes of every stored object (objInfo) and the identity of one
// backup (zarnakObjId) inside it. A meta-data object carries 168 bytes: versions, the identity,
// a differential's base (the identity of the full backup it was made on, zeros where earlier
// versions left it reserved), the local time the backup's data ended (zeros where earlier
// versions left it reserved), the number of stripes, the backup's size, the 80-byte stored
// description of the database, and the link of the backup's log chain with its version and flags
// (the identity of the listed log it goes on from; where earlier versions kept no link, zeros, or
// for a log the backup its recovery path forked at);
// a data object carries the first 36 of those bytes and 36 reserved ones, 72 in all.
// A meta-data object whose backup read SQL Server's numbers of its log chain at the statement
// carries 60 bytes more, 228 in all (objInfoNumbers): readers that take the first 168 bytes at
// their offsets pass over them.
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
constexpr size_t OBJINFO_META_NUMBERS_SIZE = 228;  // with the chain's numbers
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

// The version of the chain's numbers this agent stores, and their flags.
constexpr uint16_t OBJINFO_NUMBERS = 1;
constexpr uint16_t OBJINFO_NUMBERS_FORK = 1;  // forkLsn holds a number
// No log chain was begun when the backup was made (a full backup before the database's first):
// the chain begins where this backup leaves the database, and no begin is stored.
constexpr uint16_t OBJINFO_NUMBERS_CHAIN_BEGINS = 2;
constexpr size_t OBJINFO_PATH_TEXT_SIZE = 37;  // a recovery path: a GUID's 36 characters
constexpr size_t OBJINFO_LSN_TEXT_SIZE = 26;   // a sequence number: up to 25 digits

// SQL Server's numbers of the backup's log chain, read while its statement held the database:
// where the database's next log began then (the path that log begins on, the path the database
// is on, the point the one left the other, and its first sequence number). A log's own records
// begin there; the log a full or differential backup's chain goes on to begins there.
struct objInfoNumbers {
  uint16_t version = 0;  // 0: none stored (earlier versions, or not read); OBJINFO_NUMBERS
  uint16_t flags = 0;    // OBJINFO_NUMBERS_FORK, OBJINFO_NUMBERS_CHAIN_BEGINS
  char firstPath[OBJINFO_PATH_TEXT_SIZE] = {};
  char path[OBJINFO_PATH_TEXT_SIZE] = {};
  char beginLsn[OBJINFO_LSN_TEXT_SIZE] = {};  // digits without leading zeros; "" for zero
  char forkLsn[OBJINFO_LSN_TEXT_SIZE] = {};
};

// Whether the numbers can be stored: paths in a GUID's form (upper-case hexadecimal digits and
// dashes, as SQL Server writes them), numbers of up to 25 digits.
bool objInfoNumbersStorable(const objInfoNumbers& numbers);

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
  // Meta-data object of OBJINFO_META_NUMBERS_SIZE bytes only: the chain's numbers.
  objInfoNumbers numbers;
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

// The length a meta-data object's attributes take: OBJINFO_META_NUMBERS_SIZE with numbers
// that can be stored, else OBJINFO_META_SIZE.
size_t objInfoMetaSize(const objInfo& info);
// Whether a length is one of a meta-data object's attributes.
bool objInfoMetaLength(size_t length);

// Writes OBJINFO_META_NUMBERS_SIZE, OBJINFO_META_SIZE (no numbers) or OBJINFO_DATA_SIZE bytes;
// 0, or 419 for any other length.
int objInfoToBytes(const objInfo& info, uint8_t* bytesP, size_t length);
// Reads a meta-data object's (length OBJINFO_META_SIZE or OBJINFO_META_NUMBERS_SIZE, 1 to
// OBJINFO_MAX_STRIPES stripes, a description of the current version) or a data object's
// attributes (length must be OBJINFO_DATA_SIZE; the meta-only fields come back 0). 0, or 503
// with *infoP cleared. Numbers of another version, or that are no numbers, come back as none:
// the backup restores as one that stored none.
int objInfoFromBytes(const uint8_t* bytesP, size_t length, objInfo* infoP);
// The same from a query answer's attributes; length OBJINFO_META_SIZE takes a meta-data
// object's of either length.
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
