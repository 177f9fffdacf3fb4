/*
 * Converts the group and file records of a backup's meta-data object between their in-memory
 * structs and their stored bytes, in either of two versions that differ only in record size and
 * name-field width. A version picks a Layout from one of two tables. Writers clear the record,
 * copy the names and then put the fixed fields at fixed offsets. Readers find the layout from the
 * stored tag, the version and the given size, then read the fields and names. Names are checked
 * both ways so none is cut, a record's version follows from its name length, and the object's size
 * follows from the record counts.
 */
#include "sqlmetarec.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "agtrc.h"
#include "bytefield.h"

namespace {

// Offsets of the group record.
enum : size_t {
  // The fixed fields have the same offsets in both versions; only the name field at G_NAME grows.
  // The unwritten gaps 0x04..0x0b and 0x24..0x2b are reserved words that the writer's clearing
  // memset leaves 0.
  G_TAG = 0x00,
  G_VERSION = 0x02,
  G_FILE_SIZE = 0x0c,
  G_SPACE_USED = 0x14,
  G_NUMBER = 0x1c,
  G_NUM_FILES = 0x20,
  G_SELECTED = 0x2c,
  G_FILE_SELECTED = 0x30,
  G_PRIMARY = 0x34,
  G_LOG = 0x38,
  G_DRIVE_MASK = 0x3c,
  G_NAME = 0x40,
};
// Version 1: 64 + 132 + 4 = 200 bytes, with four trailing bytes after the name field.
static_assert(G_NAME + SQL_META_GROUP_NAME_SIZE + 4 == SQL_META_GROUP_RECORD_SIZE);

// Offsets of the file record.
enum : size_t {
  // The version ends at 0x004, leaving 0x004..0x007 unwritten. The drive letter takes one byte, so
  // the logical name starts at the odd offset 0x031.
  F_TAG = 0x000,
  F_VERSION = 0x002,
  F_FILE_SIZE = 0x008,
  F_SPACE_USED = 0x010,
  F_NUMBER = 0x018,
  F_SELECTED = 0x020,
  F_PRIMARY = 0x024,
  F_ATTRIBUTE = 0x028,
  F_DRIVE_MASK = 0x02c,
  F_DRIVE_LETTER = 0x030,
  F_LOGICAL_NAME = 0x031,
};

// What the versions of a record lay out differently: its size and its name fields, the last
// ones of the record. The file record's physical name follows its logical name.
struct Layout {
  size_t recordSize;
  size_t nameSize;  // the group or logical file name
};
// The entry is chosen by version minus SQL_META_RECORD_VERSION, so entry 0 is version 1 and entry
// 1 is version 2; layoutOf depends on this order.
constexpr Layout kGroupLayouts[] = {
    {SQL_META_GROUP_RECORD_SIZE, SQL_META_GROUP_NAME_SIZE},
    {SQL_META_WIDE_GROUP_RECORD_SIZE, SQL_META_WIDE_GROUP_NAME_SIZE},
};
constexpr Layout kFileLayouts[] = {
    {SQL_META_FILE_RECORD_SIZE, SQL_META_LOGICAL_NAME_SIZE},
    {SQL_META_WIDE_FILE_RECORD_SIZE, SQL_META_WIDE_LOGICAL_NAME_SIZE},
};
static_assert(SQL_META_RECORD_WIDE_VERSION == SQL_META_RECORD_VERSION + 1);
// With the previous assert, each version has exactly one entry, so layoutOf's index is 0 or 1.
static_assert(std::size(kGroupLayouts) == SQL_META_RECORD_WIDE_VERSION);
constexpr bool groupFits(const Layout& l) {
  // Version 2: 64 + 516 + 4 = 584.
  return G_NAME + l.nameSize + 4 == l.recordSize;
}
constexpr bool fileFits(const Layout& l) {
  // Version 1: 0x31 (49) + 129 + 262 + 8 = 448; version 2: 49 + 513 + 262 + 8 = 832.
  return F_LOGICAL_NAME + l.nameSize + SQL_PHYSICAL_NAME_SIZE + 8 == l.recordSize;
}
static_assert(groupFits(kGroupLayouts[0]) && groupFits(kGroupLayouts[1]));
static_assert(fileFits(kFileLayouts[0]) && fileFits(kFileLayouts[1]));
// The 513-byte in-memory name fits the wide group field and equals the wide logical field, so any
// name terminated in memory fits a version-2 record.
static_assert(SQL_META_WIDE_GROUP_NAME_SIZE >= SQL_NAME_SIZE);
static_assert(SQL_META_WIDE_LOGICAL_NAME_SIZE == SQL_NAME_SIZE);
// A buffer of SQL_META_RECORD_MAX_SIZE bytes holds a record of either kind and either version.
static_assert(SQL_META_RECORD_MAX_SIZE >= SQL_META_WIDE_GROUP_RECORD_SIZE);
// The longest names version 1 is written for: those of the fields earlier versions filled.
constexpr size_t kFirstVersionNameBytes = 128;

// The layout of a known version, or null.
const Layout* layoutOf(const Layout (&layouts)[2], uint16_t version) {
  // Refusing out-of-range versions first keeps the index at 0 or 1; version 0 would otherwise
  // index before the table.
  if (version < SQL_META_RECORD_VERSION || version > SQL_META_RECORD_WIDE_VERSION) return nullptr;
  return &layouts[version - SQL_META_RECORD_VERSION];
}

// Copies a text of its in-memory field (textSize bytes) into its stored field; false, with
// nothing copied, when the text is not terminated in its own field or the stored field would
// not hold it and a terminator.
bool putText(uint8_t* p, const char* textP, size_t textSize, size_t fieldSize) {
  // strnlen stops at textSize, so a field with no terminator gives length == textSize and is
  // refused. No terminator is copied: the caller's earlier memset supplies it, which is why the
  // length must be below fieldSize. Example: a 131-byte group name fits the 132-byte version-1
  // field, but a 132-byte name does not.
  size_t length = strnlen(textP, textSize);
  if (length >= textSize || length >= fieldSize) return false;
  memcpy(p, textP, length);
  return true;
}

// Copies a stored text into its in-memory field (textSize bytes); false when the stored field
// holds no terminator where that field would hold it.
bool getText(const uint8_t* p, size_t fieldSize, char* textP, size_t textSize) {
  // The search is limited to the smaller field, so the name and its terminator fit both. For a
  // version-2 group (516-byte field, 513-byte buffer), a terminator at byte 513 or later is
  // refused. The copy includes the terminator.
  const void* endP = memchr(p, '\0', std::min(fieldSize, textSize));
  if (endP == nullptr) return false;
  memcpy(textP, p, static_cast<const uint8_t*>(endP) - p + 1);
  return true;
}

// The layout of the record in `size` bytes: its tag is `tag` and its version one of that size.
const Layout* storedLayout(const uint8_t* bytesP, size_t size, uint8_t tag,
                           const Layout (&layouts)[2]) {
  // The size check comes first so that the tag and version reads stay within the bytes given; byte
  // 1 is not checked. The version alone picks the layout, and the size must match it exactly, so a
  // version-1 record passed as 584 bytes is refused.
  if (size < 4 || bytesP[0] != tag) return nullptr;
  const Layout* layoutP = layoutOf(layouts, bfGetU16(bytesP + 2));
  return layoutP != nullptr && layoutP->recordSize == size ? layoutP : nullptr;
}

uint16_t versionFor(const char* nameP, size_t nameSize) {
  // The limit counts bytes, not characters: 43 three-byte characters (129 bytes) already need
  // version 2.
  return strnlen(nameP, nameSize) <= kFirstVersionNameBytes ? SQL_META_RECORD_VERSION
                                                            : SQL_META_RECORD_WIDE_VERSION;
}

}  // namespace

// Returning 0 for an unknown version also makes sqlMetaDataSize 0 for it.
size_t sqlMetaGroupRecordSize(uint16_t version) {
  const Layout* layoutP = layoutOf(kGroupLayouts, version);
  return layoutP != nullptr ? layoutP->recordSize : 0;
}

size_t sqlMetaFileRecordSize(uint16_t version) {
  const Layout* layoutP = layoutOf(kFileLayouts, version);
  return layoutP != nullptr ? layoutP->recordSize : 0;
}

uint16_t sqlMetaGroupVersionNeeded(const SqlMetaGroupInfo& group) {
  return versionFor(group.szGroupName, sizeof group.szGroupName);
}

uint16_t sqlMetaFileVersionNeeded(const SqlMetaFileInfo& file) {
  return versionFor(file.szFileLogicalName, sizeof file.szFileLogicalName);
}

int sqlMetaGroupToBytes(const SqlMetaGroupInfo& group, uint8_t* bytesP) {
  const Layout* layoutP = layoutOf(kGroupLayouts, group.version);
  // The version is checked before anything is written, so an unknown one leaves the buffer
  // untouched.
  if (layoutP == nullptr) return RC_INTERNAL_ERROR;
  // Clearing first zeroes the reserved words and supplies the name's terminator, which putText
  // relies on. If the name is refused, the bytes stay all zero because putText copies nothing.
  memset(bytesP, 0, layoutP->recordSize);
  if (!putText(bytesP + G_NAME, group.szGroupName, sizeof group.szGroupName, layoutP->nameSize)) {
    return RC_META_NAME_TOO_LONG;
  }
  bytesP[G_TAG] = group.tag;
  bfPutU16(bytesP + G_VERSION, group.version);
  bfPutU64(bytesP + G_FILE_SIZE, group.u64GroupFileSize);
  bfPutU64(bytesP + G_SPACE_USED, group.u64GroupSpaceUsed);
  bfPutU32(bytesP + G_NUMBER, group.lGroupNum);
  bfPutU32(bytesP + G_NUM_FILES, group.lGroupNumFiles);
  bfPutU32(bytesP + G_SELECTED, group.bGroupIsSelected);
  bfPutU32(bytesP + G_FILE_SELECTED, group.bGroupFileIsSelected);
  bfPutU32(bytesP + G_PRIMARY, group.bGroupIsPrimary);
  bfPutU32(bytesP + G_LOG, group.bGroupIsLog);
  bfPutU32(bytesP + G_DRIVE_MASK, group.ulDriveMask);
  return RC_OK;
}

int sqlMetaGroupFromBytes(const uint8_t* bytesP, size_t size, SqlMetaGroupInfo* groupP) {
  *groupP = SqlMetaGroupInfo{};
  const Layout* layoutP = storedLayout(bytesP, size, SQL_META_GROUP_TAG, kGroupLayouts);
  if (layoutP == nullptr) return RC_CORRUPT_BACKUP;
  SqlMetaGroupInfo group;
  // storedLayout has already checked the version. The tag is not read, but the local's default
  // equals the tag that was checked.
  group.version = bfGetU16(bytesP + G_VERSION);
  group.u64GroupFileSize = bfGetU64(bytesP + G_FILE_SIZE);
  group.u64GroupSpaceUsed = bfGetU64(bytesP + G_SPACE_USED);
  group.lGroupNum = bfGetU32(bytesP + G_NUMBER);
  group.lGroupNumFiles = bfGetU32(bytesP + G_NUM_FILES);
  group.bGroupIsSelected = bfGetU32(bytesP + G_SELECTED);
  group.bGroupFileIsSelected = bfGetU32(bytesP + G_FILE_SELECTED);
  group.bGroupIsPrimary = bfGetU32(bytesP + G_PRIMARY);
  group.bGroupIsLog = bfGetU32(bytesP + G_LOG);
  group.ulDriveMask = bfGetU32(bytesP + G_DRIVE_MASK);
  if (!getText(bytesP + G_NAME, layoutP->nameSize, group.szGroupName, sizeof group.szGroupName)) {
    return RC_CORRUPT_BACKUP;
  }
  *groupP = group;
  return RC_OK;
}

int sqlMetaFileToBytes(const SqlMetaFileInfo& file, uint8_t* bytesP) {
  const Layout* layoutP = layoutOf(kFileLayouts, file.version);
  if (layoutP == nullptr) return RC_INTERNAL_ERROR;
  memset(bytesP, 0, layoutP->recordSize);
  // The physical name follows the logical field: 0xb2 in version 1 and 0x232 in version 2.
  size_t physical = F_LOGICAL_NAME + layoutP->nameSize;
  if (!putText(bytesP + F_LOGICAL_NAME, file.szFileLogicalName, sizeof file.szFileLogicalName,
               layoutP->nameSize) ||
      !putText(bytesP + physical, file.szFilePhysicalName, sizeof file.szFilePhysicalName,
               SQL_PHYSICAL_NAME_SIZE)) {
    // The logical name may already be copied when the physical one is refused, so the record is
    // cleared again and keeps no partial name.
    memset(bytesP, 0, layoutP->recordSize);
    return RC_META_NAME_TOO_LONG;
  }
  bytesP[F_TAG] = file.tag;
  bfPutU16(bytesP + F_VERSION, file.version);
  bfPutU64(bytesP + F_FILE_SIZE, file.u64FileSize);
  bfPutU64(bytesP + F_SPACE_USED, file.u64FileSpaceUsed);
  bfPutU32(bytesP + F_NUMBER, file.lFileNum);
  bfPutU32(bytesP + F_SELECTED, file.bFileIsSelected);
  bfPutU32(bytesP + F_PRIMARY, file.bFileIsPrimary);
  // bFileIsLog goes to the attribute word, and the reader takes it back from the same offset.
  bfPutU32(bytesP + F_ATTRIBUTE, file.bFileIsLog);
  bfPutU32(bytesP + F_DRIVE_MASK, file.ulDriveMask);
  bytesP[F_DRIVE_LETTER] = static_cast<uint8_t>(file.cDriveLetter);
  return RC_OK;
}

int sqlMetaFileFromBytes(const uint8_t* bytesP, size_t size, SqlMetaFileInfo* fileP) {
  *fileP = SqlMetaFileInfo{};
  const Layout* layoutP = storedLayout(bytesP, size, SQL_META_FILE_TAG, kFileLayouts);
  if (layoutP == nullptr) return RC_CORRUPT_BACKUP;
  SqlMetaFileInfo file;
  file.version = bfGetU16(bytesP + F_VERSION);
  file.u64FileSize = bfGetU64(bytesP + F_FILE_SIZE);
  file.u64FileSpaceUsed = bfGetU64(bytesP + F_SPACE_USED);
  file.lFileNum = bfGetU32(bytesP + F_NUMBER);
  file.bFileIsSelected = bfGetU32(bytesP + F_SELECTED);
  file.bFileIsPrimary = bfGetU32(bytesP + F_PRIMARY);
  file.bFileIsLog = bfGetU32(bytesP + F_ATTRIBUTE);
  file.ulDriveMask = bfGetU32(bytesP + F_DRIVE_MASK);
  file.cDriveLetter = static_cast<char>(bytesP[F_DRIVE_LETTER]);
  size_t physical = F_LOGICAL_NAME + layoutP->nameSize;
  if (!getText(bytesP + F_LOGICAL_NAME, layoutP->nameSize, file.szFileLogicalName,
               sizeof file.szFileLogicalName) ||
      !getText(bytesP + physical, SQL_PHYSICAL_NAME_SIZE, file.szFilePhysicalName,
               sizeof file.szFilePhysicalName)) {
    return RC_CORRUPT_BACKUP;
  }
  *fileP = file;
  return RC_OK;
}

uint32_t sqlMetaDriveMask(const char* physicalNameP, char* letterP) {
  *letterP = ' ';
  char c = physicalNameP[0];
  // Testing for the terminator first keeps the read of byte 1 inside an empty string.
  if (c == '\0' || physicalNameP[1] != ':') return 0;
  uint32_t index = 0;
  if (c >= 'a' && c <= 'z') {
    index = static_cast<uint32_t>(c - 'a');
  } else if (c >= 'A' && c <= 'Z') {
    index = static_cast<uint32_t>(c - 'A');
  } else {
    return 0;
  }
  *letterP = c;
  // The index is 0..25, so the shift stays within 32 bits: 'd' gives 1 << 3 = 0x8.
  return 1u << index;
}

uint64_t sqlMetaDataSize(uint64_t groups, uint64_t files, uint16_t version) {
  // Records have no header or gaps, so the size is a plain sum: 2 groups and 4 files of version 1
  // give 2*200 + 4*448 = 2192 bytes.
  return sqlMetaGroupRecordSize(version) * groups + sqlMetaFileRecordSize(version) * files;
}
