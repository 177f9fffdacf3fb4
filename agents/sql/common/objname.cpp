// The names of the agent's objects on the storage server: building and reading back filespace,
// high-level and low-level names.
#include "objname.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"

// Indexed by backup type. extractBackupType matches stored low-level names against this table, so
// a changed spelling would no longer match objects already stored.
const char* const backupTypeLlNames[NUM_BACKUP_TYPE_LL_NAMES] = {
    "full", "difffull", "log", "group", "file", "set", "invalid"};
// Index 6 here is "*", the pattern buildQueryLl and buildTemporaryLl use for any type.
const char* const backupTypeQueryLlNames[NUM_BACKUP_TYPE_QUERY_LL_NAMES] = {
    "full", "difffull", "log", "group", "file", "set", "*", "invalid"};
// Each type's name is padded to nine characters so that listings line up. Only "invalid" is left
// unpadded.
const char* const backupTypeDisplayNames[NUM_BACKUP_TYPE_DISPLAY_NAMES] = {
    "Full     ", "DiffFull ", "Log      ", "Group    ", "File     ", "Set      ", "invalid"};

namespace {

// sizeof of a string literal counts its terminator, so these are 4, 14, 8 and 1.
constexpr size_t kIndexDigits = sizeof FS_NAME_INDEX - 1;
constexpr size_t kTimeWidth = sizeof HL_BACKUPTIME - 1;
constexpr size_t kPidDigits = sizeof HL_PID - 1;
constexpr size_t kDelimiterLength = sizeof FS_NAME_DELIMITER - 1;
// The low-level names that carry a backup type, in the order they are tried.
constexpr int kNumStoredTypes = BACKUP_TYPE_SET + 1;

const char* fsNameKey(uint32_t index) {
  // Index 0 is the meta-data filespace, and every other index is a data filespace.
  return index == 0 ? "meta" : "data";
}

// Appends the delimiter and a part; the caller has checked the room.
size_t appendPart(char* hlP, size_t length, char delimiter, const char* partP) {
  // Does not terminate the string. Callers write '\0' at the returned length.
  hlP[length++] = delimiter;
  size_t partLength = std::strlen(partP);
  std::memcpy(hlP + length, partP, partLength);
  return length + partLength;
}

// The group or logical file part of a group or file backup's name.
int appendNamedPart(char* hlP, size_t* lengthP, char delimiter, const char* partP,
                    const char* missingTextP) {
  if (partP == nullptr) {
    TRACE_LINE(TRC_GENERAL, "%s\n", missingTextP);
    return RC_INTERNAL_ERROR;
  }
  // The 1 is the delimiter in front of the part. The length excludes the terminator, which the
  // 1025-byte buffer leaves room for.
  if (*lengthP + std::strlen(partP) + 1 > OBJ_NAME_MAX_HL_LENGTH) {
    TRACE_LINE(TRC_GENERAL, "The high level qualifier will be too long.\n");
    return RC_HL_TOO_LONG;
  }
  *lengthP = appendPart(hlP, *lengthP, delimiter, partP);
  return RC_OK;
}

// The backup time and process id of a log or set backup, or their query pattern.
int appendTimeAndPid(char* hlP, size_t* lengthP, char delimiter, const zarnakObjId* idP) {
  // The 2 covers the delimiters before each part. For "\db" that gives 3 + 8 + 14 + 2 = 27
  // characters.
  if (*lengthP + kPidDigits + kTimeWidth + 2 > OBJ_NAME_MAX_HL_LENGTH) {
    TRACE_LINE(TRC_GENERAL, "The high level qualifier will be too long.\n");
    return RC_HL_TOO_LONG;
  }
  // With no identity these '?' patterns stay, matching any time and any process id in a query.
  char timeText[kTimeWidth + 1] = "??????????????";
  char pidText[kPidDigits + 1] = "????????";
  if (idP != nullptr) {
    char id[ZARNAK_OBJ_ID_TEXT_SIZE];
    zarnakObjIdText(*idP, id);
    // zarnakObjIdText writes the 14 time digits, then the 8 hex digits. The first copy takes the
    // first 14 characters, and the second takes what follows them.
    std::snprintf(timeText, sizeof timeText, "%.*s", static_cast<int>(kTimeWidth), id);
    std::snprintf(pidText, sizeof pidText, "%s", id + kTimeWidth);
  }
  *lengthP = appendPart(hlP, *lengthP, delimiter, timeText);
  *lengthP = appendPart(hlP, *lengthP, delimiter, pidText);
  return RC_OK;
}

bool isHexDigits(const char* textP, size_t count) {
  for (size_t i = 0; i < count; i++) {
    // strchr also finds the terminator of its set, so the explicit '\0' test is what rejects a
    // name that ends early.
    if (std::strchr("0123456789abcdefABCDEF", textP[i]) == nullptr || textP[i] == '\0') {
      return false;
    }
  }
  return true;
}

}  // namespace

int buildFsName(char* fsNameP, const char* sqlServerNameP, uint32_t index) {
  TRACE_ENTRY(TRC_GENERAL, "buildFsName()");
  // On failure the caller gets an empty name rather than an old one.
  fsNameP[0] = '\0';
  const char* keyP = fsNameKey(index);
  size_t length =
      std::strlen(sqlServerNameP) + kIndexDigits + 2 * kDelimiterLength + std::strlen(keyP);
  if (length > OBJ_NAME_MAX_FS_LENGTH) {
    TRACE_LINE(TRC_GENERAL, "The filespace name to be generated will be too long.\n");
    TRACE_RETURN(RC_FS_NAME_TOO_LONG);
  }
  // The precision zero-pads the index to four upper-case hex digits: server "SRV" and index 3 give
  // "SRV\data\0003", 3 + 4 + 2 + 4 = 13 characters.
  std::snprintf(fsNameP, OBJ_NAME_MAX_FS_LENGTH + 1, "%s%s%s%s%*.*X", sqlServerNameP,
                FS_NAME_DELIMITER, keyP, FS_NAME_DELIMITER, static_cast<int>(kIndexDigits),
                static_cast<int>(kIndexDigits), index);
  TRACE_RETURN(RC_OK);
}

int buildDataFsPattern(char* fsPatternP, const char* sqlServerNameP) {
  int rc = buildFsName(fsPatternP, sqlServerNameP, 1);
  if (rc != RC_OK) return rc;
  // buildFsName has just written two delimiters, so strrchr finds the one before the index.
  // "SRV\data\0001" becomes "SRV\data\*".
  char* lastP = std::strrchr(fsPatternP, FS_NAME_DELIMITER[0]);
  lastP[1] = '*';
  lastP[2] = '\0';
  return RC_OK;
}

uint32_t ownDataFsIndex(const char* fsNameP, const char* sqlServerNameP) {
  size_t n = std::strlen(fsNameP);
  if (n < kIndexDigits || !isHexDigits(fsNameP + n - kIndexDigits, kIndexDigits)) return 0;
  // strtoul accepts either case, but the rebuild below prints upper case. So "SRV\data\000a"
  // parses to 10, yet fails the comparison and returns 0.
  unsigned long index = std::strtoul(fsNameP + n - kIndexDigits, nullptr, 16);
  // 0 is the meta filespace's index, and indexes above 64 are no stripe.
  if (index == 0 || index > OBJ_NAME_MAX_INDEX) return 0;
  char own[OBJ_NAME_MAX_FS_LENGTH + 1];
  // Rebuilding and comparing whole names rejects another server or instance whose name merely ends
  // in a valid index.
  if (buildFsName(own, sqlServerNameP, static_cast<uint32_t>(index)) != RC_OK) return 0;
  return std::strcmp(own, fsNameP) == 0 ? static_cast<uint32_t>(index) : 0;
}

int buildHl(char* hlP, const char* dbnameP, const char* otherNameP) {
  TRACE_ENTRY(TRC_GENERAL, "buildHl(short)");
  size_t length = std::strlen(dbnameP) + 1;
  // One delimiter is counted for each part. An empty otherName is counted but not appended.
  if (otherNameP != nullptr) length += std::strlen(otherNameP) + 1;
  if (length > OBJ_NAME_MAX_HL_LENGTH) {
    TRACE_LINE(TRC_GENERAL, "The high level qualifier will be too long.\n");
    TRACE_RETURN(RC_HL_TOO_LONG);
  }
  size_t used = appendPart(hlP, 0, FS_NAME_DELIMITER[0], dbnameP);
  if (otherNameP != nullptr && otherNameP[0] != '\0') {
    used = appendPart(hlP, used, FS_NAME_DELIMITER[0], otherNameP);
  }
  hlP[used] = '\0';
  TRACE_RETURN(RC_OK);
}

int buildHl(char* hlP, const char* sqlDatabaseNameP, const char* groupNameP,
            const char* logicalFileNameP, char dirDelimiter, uint32_t backupType,
            const zarnakObjId* zarnakObjIdP) {
  TRACE_ENTRY(TRC_GENERAL, "buildHl()");
  size_t length = std::strlen(sqlDatabaseNameP) + 1;
  if (length > OBJ_NAME_MAX_HL_LENGTH) {
    TRACE_LINE(TRC_GENERAL, "The high level qualifier will be too long.\n");
    TRACE_RETURN(RC_HL_TOO_LONG);
  }
  // The whole buffer is zeroed, so the name stays terminated even where a later step stops early.
  std::memset(hlP, 0, OBJ_NAME_MAX_HL_LENGTH + 1);
  length = appendPart(hlP, 0, dirDelimiter, sqlDatabaseNameP);
  int rc = RC_OK;
  // Full and differential backups are named by the database alone.
  switch (backupType) {
    case BACKUP_TYPE_FULL:
    case BACKUP_TYPE_DIFFFULL:
      break;
    case BACKUP_TYPE_GROUP:
      rc = appendNamedPart(hlP, &length, dirDelimiter, groupNameP,
                           "A group backup specified but no group name was passed.");
      break;
    case BACKUP_TYPE_FILE:
      rc = appendNamedPart(hlP, &length, dirDelimiter, logicalFileNameP,
                           "A file backup specified but no logical file name was passed.");
      break;
    case BACKUP_TYPE_LOG:
    case BACKUP_TYPE_SET:
      rc = appendTimeAndPid(hlP, &length, dirDelimiter, zarnakObjIdP);
      break;
    default:
      TRACE_LINE(TRC_GENERAL, "An invalid backup type (%u) was detected.\n", backupType);
      rc = RC_INVALID_BACKUP_TYPE;
  }
  // On failure the name keeps what was appended so far, still terminated.
  hlP[length] = '\0';
  TRACE_RETURN(rc);
}

bool hlHoldsIdentity(uint32_t backupType) {
  return backupType == BACKUP_TYPE_LOG || backupType == BACKUP_TYPE_SET;
}

// Each field is cut to its width, so that any record takes the identity's fixed width.
void zarnakObjIdText(const zarnakObjId& id, char* textP) {
  static_assert(ZARNAK_OBJ_ID_TEXT_SIZE == kTimeWidth + kPidDigits + 1);
  // "%04u%02u%02u%02u%02u%02u%08X" written digit by digit: a listing formats every backup's
  // identity, and snprintf cost several times the rest of its row.
  const agentDateTime& t = id.backupTime;
  // Writes the digits right to left, then moves the captured pointer past them: month 7 with width
  // 2 gives "07".
  auto decimal = [&textP](unsigned value, int width) {
    for (int k = width - 1; k >= 0; k--, value /= 10)
      textP[k] = static_cast<char>('0' + value % 10);
    textP += width;
  };
  // The modulo keeps four digits: year 12345 would give "2345".
  decimal(unsigned(dateYear(&t)) % 10000u, 4);
  for (unsigned part : {t.month, t.day, t.hour, t.minute, t.second}) decimal(part % 100u, 2);
  // Eight nibbles, high first: process id 0x1a2b gives "00001A2B".
  for (int shift = 28; shift >= 0; shift -= 4)
    *textP++ = "0123456789ABCDEF"[(id.processId >> shift) & 0xF];
  *textP = '\0';
}

bool zarnakObjIdKnown(const zarnakObjId& id) {
  agentDateTime none{};
  // An identity counts as known if either its process id or its time is nonzero.
  return id.processId != 0 || dateCompare(&id.backupTime, &none) != 0;
}

int buildLl(char* llP, uint32_t backupType) {
  // BACKUP_TYPE_LOG gives "\log".
  std::sprintf(llP, "%s%s", FS_NAME_DELIMITER, backupTypeLlNames[backupType]);
  return RC_OK;
}

int buildQueryLl(char* llP, uint32_t backupType) {
  std::sprintf(llP, "%s%s", FS_NAME_DELIMITER, backupTypeQueryLlNames[backupType]);
  return RC_OK;
}

int buildTemporaryLl(char* llP, char delimiter, uint32_t backupType, const zarnakObjId* idP) {
  char id[ZARNAK_OBJ_ID_TEXT_SIZE];
  // 22 '?' characters stand for any identity when none is given.
  std::memset(id, '?', sizeof id - 1);
  id[sizeof id - 1] = '\0';
  if (idP != nullptr) zarnakObjIdText(*idP, id);
  // Type 2 with process id 0x1a2b and time 2026-12-10 16:45:07 gives
  // "\log.2026121016450700001A2B". The size, 1 + 8 + 1 + 23, fits the longest type name,
  // "difffull".
  std::snprintf(llP, OBJ_NAME_TEMPORARY_LL_SIZE, "%c%s.%s", delimiter,
                backupTypeQueryLlNames[backupType], id);
  return RC_OK;
}

int extractBackupType(const char* llP, uint32_t* backupTypeP) {
  TRACE_ENTRY(TRC_GENERAL, "extractBackupType()");
  // The first character is skipped without checking that it is a delimiter.
  if (llP[0] == '\0') TRACE_RETURN(RC_UNKNOWN_LL_NAME);
  const char* nameP = llP + 1;
  for (int type = 0; type < kNumStoredTypes; type++) {
    const char* tableNameP = backupTypeLlNames[type];
    // This is a prefix match, so a temporary name such as "\log.<identity>" also yields its type.
    // Only the six stored types are tried, so "*" and "invalid" are never returned.
    if (std::strncmp(nameP, tableNameP, std::strlen(tableNameP)) == 0) {
      *backupTypeP = static_cast<uint32_t>(type);
      TRACE_RETURN(RC_OK);
    }
  }
  TRACE_LINE(TRC_GENERAL, "No backup type matches the low level name %s.\n", llP);
  TRACE_RETURN(RC_UNKNOWN_LL_NAME);
}

int extractHlNames(const char* hlP, char* dbnameP, char* otherNameP) {
  TRACE_ENTRY(TRC_GENERAL, "extractHlNames()");
  // Skips the leading delimiter. An empty name is left as it is and gives two empty outputs.
  const char* restP = hlP[0] != '\0' ? hlP + 1 : hlP;
  const char* splitP = std::strchr(restP, FS_NAME_DELIMITER[0]);
  if (splitP == nullptr) {
    std::strcpy(dbnameP, restP);
    otherNameP[0] = '\0';
    TRACE_RETURN(RC_OK);
  }
  size_t dbLength = static_cast<size_t>(splitP - restP);
  // memmove tolerates dbnameP sharing memory with hlP.
  std::memmove(dbnameP, restP, dbLength);
  dbnameP[dbLength] = '\0';
  std::strcpy(otherNameP, splitP + 1);
  TRACE_RETURN(RC_OK);
}

int extractServerName(const char* fsNameP, char* serverNameP) {
  TRACE_ENTRY(TRC_GENERAL, "extractServerName()");
  size_t n = std::strlen(fsNameP);
  // The name must be longer than the delimiter and the four index digits together.
  if (n <= kIndexDigits + kDelimiterLength) {
    TRACE_LINE(TRC_GENERAL, "The filespace name is way too short.\n");
    TRACE_RETURN(RC_FS_NAME_NOT_AGENTS);
  }
  const char* indexP = fsNameP + n - kIndexDigits;
  if (indexP[-1] != FS_NAME_DELIMITER[0]) {
    TRACE_LINE(TRC_GENERAL, "The last filespace name delimiter is invalid.\n");
    TRACE_RETURN(RC_FS_NAME_NOT_AGENTS);
  }
  unsigned long index = isHexDigits(indexP, kIndexDigits) ? std::strtoul(indexP, nullptr, 16)
                                                          : OBJ_NAME_MAX_INDEX + 1;
  if (index > OBJ_NAME_MAX_INDEX) {
    TRACE_LINE(TRC_GENERAL, "The filespace name's index is invalid.\n");
    TRACE_RETURN(RC_FS_NAME_NOT_AGENTS);
  }
  // For "SRV\meta\0000": the index is 0, so the key is meta, overhead is 2 + 4 + 4 = 10, and the
  // server part is 13 - 10 = 3 characters.
  size_t overhead = 2 * kDelimiterLength + std::strlen(fsNameKey(index)) + kIndexDigits;
  if (n == overhead) {
    TRACE_LINE(TRC_GENERAL, "The filespace name is too short.\n");
    TRACE_RETURN(RC_FS_NAME_NOT_AGENTS);
  }
  // A server part over 32 characters is rejected, which keeps the copy within the 33-byte output.
  if (n < overhead || n - overhead > OBJ_NAME_MAX_SERVER_LENGTH) {
    TRACE_LINE(TRC_GENERAL, "The filespace name is too long.\n");
    TRACE_RETURN(RC_FS_NAME_NOT_AGENTS);
  }
  size_t serverLength = n - overhead;
  // The character after the server part must be the delimiter in front of the key.
  if (fsNameP[serverLength] != FS_NAME_DELIMITER[0]) {
    TRACE_LINE(TRC_GENERAL, "The last filespace name delimiter is invalid.\n");
    TRACE_RETURN(RC_FS_NAME_NOT_AGENTS);
  }
  std::memcpy(serverNameP, fsNameP, serverLength);
  serverNameP[serverLength] = '\0';
  TRACE_RETURN(RC_OK);
}

const char* getFsType() {
  return "API:SqlData";
}

const char* getFsTypeForRegistration() {
  return "SqlData";
}

int compareZarnakObjIds(zarnakObjId a, zarnakObjId b) {
  bool equal = a.processId == b.processId && dateCompare(&a.backupTime, &b.backupTime) == 0;
  TRACE_LINE(TRC_GENERAL, "compareZarnakObjIds(): %s\n", equal ? "EQUAL" : "!EQUAL");
  // Returns 1 for any difference, so the result is no ordering.
  return equal ? 0 : 1;
}

int buildFsAttr(char* fsAttrP) {
  // Zeroed first, so all 503 bytes after the 'Z' are defined.
  std::memset(fsAttrP, 0, FS_ATTR_LENGTH);
  fsAttrP[0] = 'Z';
  return RC_OK;
}
