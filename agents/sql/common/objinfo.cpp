/*
 * Converts objInfo records to and from the stored attribute bytes, with every field at a fixed
 * offset. Three lengths are accepted: 72 bytes for a data object, which holds only the common
 * head, 168 bytes for a meta-data object, and 228 bytes, which adds the chain's numbers.
 * putCommon/getCommon cover the first 36 bytes that every object shares. The meta part and the
 * numbers are written after those bytes and read back through getMeta and getNumbers, which reject
 * bad stripe counts or description versions. Unknown or damaged numbers are turned into none
 * rather than treated as an error.
 */
#include "objinfo.h"

#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "bytefield.h"
#include "sqltypes.h"

namespace {

// Offsets in the meta-data layout. Bytes 0x0e-0x0f and everything between the fields stay zero
// because objInfoToBytes clears the buffer first.
enum : size_t {
  OFF_AGENT_VERSION = 0x00,
  OFF_API_VERSION = 0x08,
  OFF_SQL_MAJOR = 0x10,
  OFF_SQL_MINOR = 0x14,
  OFF_BASE_ID = 0x24,
  OFF_DATA_ENDED = 0x30,
  OFF_NUM_STRIPES = 0x38,
  OFF_BACKUP_SIZE = 0x3c,
};
// The assertions pin the layout: the 12-byte identity at 0x18 ends exactly at the base identity,
// the base fits before dataEnded, and dataEnded fits before the stripe count.
static_assert(OBJINFO_ID_OFFSET + ZARNAK_OBJ_ID_SIZE == OFF_BASE_ID);
static_assert(OFF_BASE_ID + ZARNAK_OBJ_ID_SIZE <= OFF_DATA_ENDED);
static_assert(OFF_DATA_ENDED + sizeof(agentDateTime) <= OFF_NUM_STRIPES);
// The link identity and the chain's two words follow the 80-byte description, and the last word
// must end at byte 168.
constexpr size_t OFF_LINK_ID = OBJINFO_SQL_META_OFFSET + SQL_META_DATA_INFO_SIZE;
constexpr size_t OFF_CHAIN_FACTS = OFF_LINK_ID + ZARNAK_OBJ_ID_SIZE;
constexpr size_t OFF_CHAIN_FLAGS = OFF_CHAIN_FACTS + 2;
static_assert(OFF_CHAIN_FLAGS + 2 == OBJINFO_META_SIZE);
// The chain's numbers, past the 168 bytes: version, flags, the two paths as a GUID's 16 bytes
// each (its text's digits in order), the two sequence numbers as 96-bit numbers (a 32-bit word,
// then a 64-bit number, high first).
constexpr size_t OFF_NUMBERS_VERSION = OBJINFO_META_SIZE;
// The numbers occupy 168-227. The version is at 168, the flags at 170, the first path at 172, the
// path at 188, the begin number at 204 and the fork number at 216; 2+2+16+16+12+12 adds up to the
// 60 extra bytes.
constexpr size_t OFF_NUMBERS_FLAGS = OFF_NUMBERS_VERSION + 2;
constexpr size_t OFF_FIRST_PATH = OFF_NUMBERS_FLAGS + 2;
constexpr size_t PATH_BYTES = 16;
constexpr size_t OFF_PATH = OFF_FIRST_PATH + PATH_BYTES;
constexpr size_t LSN_BYTES = 12;
constexpr size_t OFF_BEGIN_LSN = OFF_PATH + PATH_BYTES;
constexpr size_t OFF_FORK_LSN = OFF_BEGIN_LSN + LSN_BYTES;
static_assert(OFF_FORK_LSN + LSN_BYTES == OBJINFO_META_NUMBERS_SIZE);
static_assert(OBJINFO_META_NUMBERS_SIZE <= PELK_MAX_OBJINFO_LENGTH);
constexpr uint16_t KNOWN_NUMBERS_FLAGS = OBJINFO_NUMBERS_FORK | OBJINFO_NUMBERS_CHAIN_BEGINS;

// A GUID's text: 8-4-4-4-12 upper-case hexadecimal digits.
constexpr size_t GUID_TEXT_LENGTH = 36;
// Dash positions in the 8-4-4-4-12 form: 8, 8+1+4, 13+1+4 and 18+1+4.
bool isDash(size_t i) {
  return i == 8 || i == 13 || i == 18 || i == 23;
}

// Only upper-case digits are accepted, so a lower-case path fails pathStorable and is never
// packed.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool pathStorable(const char* textP) {
  if (strlen(textP) != GUID_TEXT_LENGTH) return false;
  for (size_t i = 0; i < GUID_TEXT_LENGTH; i++)
    if (isDash(i) ? textP[i] != '-' : hexValue(textP[i]) < 0) return false;
  return true;
}

// Packs the 32 hex digits in text order into 16 bytes, even digits in the high nibble. For
// example, text "1A..." gives a first byte of 0x1A. The buffer is cleared first because the digits
// are ORed in.
void putPath(const char* textP, uint8_t* bytesP) {
  size_t digit = 0;
  memset(bytesP, 0, PATH_BYTES);
  for (size_t i = 0; i < GUID_TEXT_LENGTH; i++) {
    if (isDash(i)) continue;
    bytesP[digit / 2] |= static_cast<uint8_t>(hexValue(textP[i]) << (digit % 2 ? 0 : 4));
    digit++;
  }
}

// The inverse of putPath. It writes all 36 characters plus the terminator (37 bytes) and always
// produces upper case.
void getPath(const uint8_t* bytesP, char* textP) {
  static const char kDigits[] = "0123456789ABCDEF";
  size_t digit = 0;
  for (size_t i = 0; i < GUID_TEXT_LENGTH; i++) {
    if (isDash(i)) {
      textP[i] = '-';
      continue;
    }
    textP[i] = kDigits[(bytesP[digit / 2] >> (digit % 2 ? 0 : 4)) & 0xF];
    digit++;
  }
  textP[GUID_TEXT_LENGTH] = '\0';
}

using Lsn = unsigned __int128;
constexpr size_t LSN_DIGITS = OBJINFO_LSN_TEXT_SIZE - 1;

// An empty text means zero. Otherwise it must be at most 25 decimal digits with no leading zero,
// so that getLsn, which writes zero as "", reproduces the same text.
bool lsnStorable(const char* textP) {
  size_t length = strlen(textP);
  if (length > LSN_DIGITS) return false;
  for (size_t i = 0; i < length; i++)
    if (textP[i] < '0' || textP[i] > '9') return false;
  return length == 0 || textP[0] != '0';
}

// Accumulates in 128 bits. 25 digits stay below 10^25, which is under 2^84, so the value fits the
// 96 stored bits: the top 32 bits first, then bits 32-63 and 0-31 as one 64-bit number. For
// example, 2^64 + 5 is stored as 1, then (0, 5).
void putLsn(const char* textP, uint8_t* bytesP) {
  Lsn value = 0;
  for (const char* p = textP; *p != '\0'; p++) value = value * 10 + static_cast<unsigned>(*p - '0');
  bfPutU32(bytesP, static_cast<uint32_t>(value >> 64));
  bfPutU64(bytesP + 4,
           pkInt64Make(static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)));
}

// False for a number past 25 digits.
bool getLsn(const uint8_t* bytesP, char* textP) {
  // Rebuilds the 96-bit value and emits its digits least significant first. Zero produces "", and
  // at most 29 digits can arise, so reversed[40] cannot overflow.
  pkInt64 low = bfGetU64(bytesP + 4);
  Lsn value = static_cast<Lsn>(bfGetU32(bytesP)) << 64 | static_cast<Lsn>(low.high) << 32 | low.low;
  char reversed[40];
  size_t length = 0;
  for (; value != 0; value /= 10) reversed[length++] = static_cast<char>('0' + value % 10);
  if (length > LSN_DIGITS) return false;
  for (size_t i = 0; i < length; i++) textP[i] = reversed[length - 1 - i];
  textP[length] = '\0';
  return true;
}

// When the chain begins, only version and flags are written and the remaining 56 bytes stay zero.
// The fork number is written only under its flag.
void putNumbers(const objInfoNumbers& n, uint8_t* bytesP) {
  bfPutU16(bytesP + OFF_NUMBERS_VERSION, n.version);
  bfPutU16(bytesP + OFF_NUMBERS_FLAGS, n.flags);
  if (n.flags & OBJINFO_NUMBERS_CHAIN_BEGINS) return;
  putPath(n.firstPath, bytesP + OFF_FIRST_PATH);
  putPath(n.path, bytesP + OFF_PATH);
  putLsn(n.beginLsn, bytesP + OFF_BEGIN_LSN);
  if (n.flags & OBJINFO_NUMBERS_FORK) putLsn(n.forkLsn, bytesP + OFF_FORK_LSN);
}

// None where they are of another version or damaged.
objInfoNumbers getNumbers(const uint8_t* bytesP) {
  // Every rule of objInfoNumbersStorable is checked again on read, so numbers that could not have
  // been written come back as version 0. Without the fork flag, forkLsn keeps its empty default.
  objInfoNumbers n;
  n.version = bfGetU16(bytesP + OFF_NUMBERS_VERSION);
  n.flags = bfGetU16(bytesP + OFF_NUMBERS_FLAGS);
  if (n.version != OBJINFO_NUMBERS || (n.flags & ~KNOWN_NUMBERS_FLAGS) != 0) return {};
  if (n.flags & OBJINFO_NUMBERS_CHAIN_BEGINS)
    return n.flags == OBJINFO_NUMBERS_CHAIN_BEGINS ? n : objInfoNumbers{};
  getPath(bytesP + OFF_FIRST_PATH, n.firstPath);
  getPath(bytesP + OFF_PATH, n.path);
  if (!getLsn(bytesP + OFF_BEGIN_LSN, n.beginLsn) || n.beginLsn[0] == '\0') return {};
  if ((n.flags & OBJINFO_NUMBERS_FORK) && !getLsn(bytesP + OFF_FORK_LSN, n.forkLsn)) return {};
  return n;
}

// The backup time is the date-time record as it stands (its year high byte first).
enum : size_t { ID_PID = 0, ID_TIME = 4 };

// The 36-byte head shared by data and meta-data objects: four agent words, three library words,
// the two SQL Server version words and the identity.
void putCommon(const objInfo& info, uint8_t* bytesP) {
  for (int i = 0; i < 4; i++) bfPutU16(bytesP + OFF_AGENT_VERSION + 2 * i, info.agentVersion[i]);
  for (int i = 0; i < 3; i++) bfPutU16(bytesP + OFF_API_VERSION + 2 * i, info.moxtarApiVersion[i]);
  bfPutU32(bytesP + OFF_SQL_MAJOR, info.sqlServerVersionMajor);
  bfPutU32(bytesP + OFF_SQL_MINOR, info.sqlServerVersionMinor);
  zarnakObjIdToBytes(info.id, bytesP + OBJINFO_ID_OFFSET);
}

void getCommon(const uint8_t* bytesP, objInfo* infoP) {
  for (int i = 0; i < 4; i++) infoP->agentVersion[i] = bfGetU16(bytesP + OFF_AGENT_VERSION + 2 * i);
  for (int i = 0; i < 3; i++) {
    infoP->moxtarApiVersion[i] = bfGetU16(bytesP + OFF_API_VERSION + 2 * i);
  }
  infoP->sqlServerVersionMajor = bfGetU32(bytesP + OFF_SQL_MAJOR);
  infoP->sqlServerVersionMinor = bfGetU32(bytesP + OFF_SQL_MINOR);
  zarnakObjIdFromBytes(bytesP + OBJINFO_ID_OFFSET, &infoP->id);
}

// Runs on a zeroed record, so a 168-byte object comes back with empty numbers. Fields are filled
// before the checks, but objInfoFromBytes hands nothing back on failure.
int getMeta(const uint8_t* bytesP, size_t length, objInfo* infoP) {
  if (length == OBJINFO_META_NUMBERS_SIZE) infoP->numbers = getNumbers(bytesP);
  zarnakObjIdFromBytes(bytesP + OFF_BASE_ID, &infoP->baseId);
  memcpy(&infoP->dataEnded, bytesP + OFF_DATA_ENDED, sizeof infoP->dataEnded);
  infoP->numStripes = bfGetU32(bytesP + OFF_NUM_STRIPES);
  infoP->backupSize64 = bfGetU64(bytesP + OFF_BACKUP_SIZE);
  sqlMetaFromBytes(bytesP + OBJINFO_SQL_META_OFFSET, infoP->sqlMeta);
  zarnakObjIdFromBytes(bytesP + OFF_LINK_ID, &infoP->linkId);
  infoP->chainFacts = bfGetU16(bytesP + OFF_CHAIN_FACTS);
  infoP->chainFlags = bfGetU16(bytesP + OFF_CHAIN_FLAGS);
  // Every backup has one stripe at least: a meta-data object of none describes no backup.
  if (infoP->numStripes == 0 || infoP->numStripes > OBJINFO_MAX_STRIPES) return RC_CORRUPT_BACKUP;
  if (infoP->sqlMeta.version != SQL_META_DATA_INFO_VERSION) return RC_CORRUPT_BACKUP;
  return RC_OK;
}

}  // namespace

// The agent version is copied as stored ({1, 2, 2, 0}); objInfoVersionText reorders it for
// display.
objInfo objInfoEmpty() {
  objInfo info{};
  memcpy(info.agentVersion, OBJINFO_AGENT_VERSION, sizeof info.agentVersion);
  info.sqlMeta = sqlMetaEmpty();
  return info;
}

objInfo objInfoOfBackup(const pelkApiVersion& version, const SqlServerElement& server,
                        const zarnakObjId& id) {
  objInfo info = objInfoEmpty();
  info.moxtarApiVersion[0] = version.version;
  info.moxtarApiVersion[1] = version.release;
  info.moxtarApiVersion[2] = version.level;
  // The server's version fields are converted to the unsigned 32-bit words stored at 0x10 and
  // 0x14.
  info.sqlServerVersionMajor = static_cast<uint32_t>(server.lSqlVersionMajor);
  info.sqlServerVersionMinor = static_cast<uint32_t>(server.lSqlVersionMinor);
  info.id = id;
  return info;
}

void zarnakObjIdToBytes(const zarnakObjId& id, uint8_t* bytesP) {
  // The identity is 12 bytes: the pid at 0 and the time record copied raw from 4. Whatever the
  // record leaves of the 12 stays zero from the memset.
  memset(bytesP, 0, ZARNAK_OBJ_ID_SIZE);
  bfPutU32(bytesP + ID_PID, id.processId);
  memcpy(bytesP + ID_TIME, &id.backupTime, sizeof id.backupTime);
}

void zarnakObjIdFromBytes(const uint8_t* bytesP, zarnakObjId* idP) {
  *idP = zarnakObjId{};
  idP->processId = bfGetU32(bytesP + ID_PID);
  memcpy(&idP->backupTime, bytesP + ID_TIME, sizeof idP->backupTime);
}

// Everything that passes here reads back unchanged through getNumbers. A chain-begins record must
// carry that flag alone, begin must be non-zero, and a fork number is allowed only under the fork
// flag.
bool objInfoNumbersStorable(const objInfoNumbers& n) {
  if (n.version != OBJINFO_NUMBERS || (n.flags & ~KNOWN_NUMBERS_FLAGS) != 0) return false;
  if (n.flags & OBJINFO_NUMBERS_CHAIN_BEGINS) return n.flags == OBJINFO_NUMBERS_CHAIN_BEGINS;
  return pathStorable(n.firstPath) && pathStorable(n.path) && lsnStorable(n.beginLsn) &&
         n.beginLsn[0] != '\0' && lsnStorable(n.forkLsn) &&
         ((n.flags & OBJINFO_NUMBERS_FORK) != 0 || n.forkLsn[0] == '\0');
}

size_t objInfoMetaSize(const objInfo& info) {
  return objInfoNumbersStorable(info.numbers) ? OBJINFO_META_NUMBERS_SIZE : OBJINFO_META_SIZE;
}

bool objInfoMetaLength(size_t length) {
  return length == OBJINFO_META_SIZE || length == OBJINFO_META_NUMBERS_SIZE;
}

// The 228-byte form is refused unless the numbers pass objInfoNumbersStorable. The 168-byte form
// ignores the numbers entirely. The 72-byte form stops after the head, leaving bytes 36-71 zero.
int objInfoToBytes(const objInfo& info, uint8_t* bytesP, size_t length) {
  if (!objInfoMetaLength(length) && length != OBJINFO_DATA_SIZE) return RC_INTERNAL_ERROR;
  if (length == OBJINFO_META_NUMBERS_SIZE && !objInfoNumbersStorable(info.numbers))
    return RC_INTERNAL_ERROR;
  memset(bytesP, 0, length);
  putCommon(info, bytesP);
  if (length == OBJINFO_DATA_SIZE) return RC_OK;
  zarnakObjIdToBytes(info.baseId, bytesP + OFF_BASE_ID);
  memcpy(bytesP + OFF_DATA_ENDED, &info.dataEnded, sizeof info.dataEnded);
  bfPutU32(bytesP + OFF_NUM_STRIPES, info.numStripes);
  bfPutU64(bytesP + OFF_BACKUP_SIZE, info.backupSize64);
  sqlMetaToBytes(info.sqlMeta, bytesP + OBJINFO_SQL_META_OFFSET);
  zarnakObjIdToBytes(info.linkId, bytesP + OFF_LINK_ID);
  bfPutU16(bytesP + OFF_CHAIN_FACTS, info.chainFacts);
  bfPutU16(bytesP + OFF_CHAIN_FLAGS, info.chainFlags);
  if (length == OBJINFO_META_NUMBERS_SIZE) putNumbers(info.numbers, bytesP);
  return RC_OK;
}

// The output is cleared up front, and the record is built in a local copy, so a rejected length or
// failed check leaves *infoP all zeros.
int objInfoFromBytes(const uint8_t* bytesP, size_t length, objInfo* infoP) {
  *infoP = objInfo{};
  if (!objInfoMetaLength(length) && length != OBJINFO_DATA_SIZE) return RC_CORRUPT_BACKUP;
  objInfo info{};
  getCommon(bytesP, &info);
  if (objInfoMetaLength(length)) {
    int rc = getMeta(bytesP, length, &info);
    if (rc != RC_OK) return rc;
  }
  *infoP = info;
  return RC_OK;
}

int objInfoFromResp(const qryRespBackupData& resp, size_t length, objInfo* infoP) {
  // Asking for 168 accepts either meta-data length. For example, an answer of 228 bytes is decoded
  // at 228, so its numbers come back. Any other request must match the answer's length exactly.
  bool meta = length == OBJINFO_META_SIZE && objInfoMetaLength(resp.objInfolen);
  if (resp.objInfolen != length && !meta) {
    *infoP = objInfo{};
    return RC_CORRUPT_BACKUP;
  }
  return objInfoFromBytes(reinterpret_cast<const uint8_t*>(resp.objInfo), resp.objInfolen, infoP);
}

zarnakObjId objInfoIdOfResp(const qryRespBackupData& resp) {
  zarnakObjId id{};
  // At least 36 bytes are needed, which both the 72-byte data form and the meta-data forms hold.
  if (resp.objInfolen >= OBJINFO_ID_OFFSET + ZARNAK_OBJ_ID_SIZE) {
    zarnakObjIdFromBytes(reinterpret_cast<const uint8_t*>(resp.objInfo) + OBJINFO_ID_OFFSET, &id);
  }
  return id;
}

void objInfoVersionText(const objInfo& info, char* textP, size_t textSize) {
  const uint16_t* v = info.agentVersion;
  snprintf(textP, textSize, "%u.%u.%u.%u", v[2], v[1], v[3], v[0]);
}
