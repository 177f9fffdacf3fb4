// The data of a backup's meta-data object: one group record ("G") per stored filegroup, then
// one file record ("F") per stored file, each whole, with no header and no gaps. All records of
// one object have one version, which their header carries: version 1 (G 200 bytes, F 448)
// holds group and logical file names of up to 128 bytes, as earlier versions wrote them (its
// group name field has room for 131); version 2 (G 584 bytes, F 832) holds both of up to 512
// bytes, 128 characters of up to 4 bytes each in UTF-8. A backup writes version 1 where every
// name has 128 bytes or fewer, so that earlier versions restore it, and version 2 where one has
// more; the object's size tells its readers which (sqlMetaDataSize). The in-memory forms hold every
// stored field by name; the reader's links (a group's first file, a file's group) are kept beside
// the fields, never in the stored bytes, whose reserved words are always written as 0.
//
// Plain records and functions without state. The readers check the tag, the version and that
// every name is terminated in its field; a record that fails is refused with 503 (a corrupt
// backup) and the output is left cleared. The writers never cut a name: one that its field
// does not hold is refused with 1350.
#pragma once

#include <cstddef>
#include <cstdint>

#include "agtrc.h"
#include "pkint64.h"

constexpr uint8_t SQL_META_GROUP_TAG = 'G';
constexpr uint8_t SQL_META_FILE_TAG = 'F';
constexpr uint16_t SQL_META_RECORD_VERSION = 1;       // names in the fields of earlier versions
constexpr uint16_t SQL_META_RECORD_WIDE_VERSION = 2;  // names of up to 512 bytes
// The records of version 1 and their name fields.
constexpr size_t SQL_META_GROUP_RECORD_SIZE = 200;
constexpr size_t SQL_META_FILE_RECORD_SIZE = 448;
constexpr size_t SQL_META_GROUP_NAME_SIZE = 132;
constexpr size_t SQL_META_LOGICAL_NAME_SIZE = 129;
// The records of version 2 and their name fields.
constexpr size_t SQL_META_WIDE_GROUP_RECORD_SIZE = 584;
constexpr size_t SQL_META_WIDE_FILE_RECORD_SIZE = 832;
constexpr size_t SQL_META_WIDE_GROUP_NAME_SIZE = 516;
constexpr size_t SQL_META_WIDE_LOGICAL_NAME_SIZE = 513;
constexpr size_t SQL_META_RECORD_MAX_SIZE = SQL_META_WIDE_FILE_RECORD_SIZE;

// A group or logical file name: 128 characters of up to 4 bytes each in UTF-8, and the
// terminator.
constexpr size_t SQL_NAME_SIZE = 513;
constexpr size_t SQL_PHYSICAL_NAME_SIZE = 262;  // a physical file name or standby file

struct SqlMetaFileInfo;

// One stored filegroup. Its selection words are what the backup stored; a restore request
// overwrites them with its own selection.
struct SqlMetaGroupInfo {
  uint8_t tag = SQL_META_GROUP_TAG;
  uint16_t version = SQL_META_RECORD_VERSION;
  pkInt64 u64GroupFileSize = {0, 0};   // bytes of the group's stored files
  pkInt64 u64GroupSpaceUsed = {0, 0};  // bytes used in them
  uint32_t lGroupNum = 0;
  uint32_t lGroupNumFiles = 0;        // F records that belong to this group
  uint32_t bGroupIsSelected = 0;      // the whole group
  uint32_t bGroupFileIsSelected = 0;  // only some of its files
  uint32_t bGroupIsPrimary = 0;
  uint32_t bGroupIsLog = 0;  // the pseudo-group of the log files
  uint32_t ulDriveMask = 0;
  char szGroupName[SQL_NAME_SIZE] = "";
  // The reader's link, not stored: the group's first file in the file list.
  SqlMetaFileInfo* peGroupFirstFile = nullptr;
};

// One stored file.
struct SqlMetaFileInfo {
  uint8_t tag = SQL_META_FILE_TAG;
  uint16_t version = SQL_META_RECORD_VERSION;
  pkInt64 u64FileSize = {0, 0};
  pkInt64 u64FileSpaceUsed = {0, 0};
  uint32_t lFileNum = 0;         // position among the object's F records from 0
  uint32_t bFileIsSelected = 0;  // selected on its own
  uint32_t bFileIsPrimary = 0;
  uint32_t bFileIsLog = 0;  // the file element's next attribute word, carried unchanged
  uint32_t ulDriveMask = 0;
  char cDriveLetter = ' ';  // as written in the physical name, or ' '
  char szFileLogicalName[SQL_NAME_SIZE] = "";
  char szFilePhysicalName[SQL_PHYSICAL_NAME_SIZE] = "";
  // The reader's link, not stored: the file's group in the group list.
  SqlMetaGroupInfo* peFileGroup = nullptr;
};

// The bytes of a record of the version (1 or 2); 0 for any other.
size_t sqlMetaGroupRecordSize(uint16_t version);
size_t sqlMetaFileRecordSize(uint16_t version);
// The version the record's names need: 1 where they have 128 bytes or fewer, else 2.
uint16_t sqlMetaGroupVersionNeeded(const SqlMetaGroupInfo& group);
uint16_t sqlMetaFileVersionNeeded(const SqlMetaFileInfo& file);

// Write the stored form of the record's version (sqlMetaGroupRecordSize(group.version) bytes).
// 0; 1350 with the bytes cleared for a name that its field does not hold whole (or that is not
// terminated in the record); 419 for a version other than 1 and 2, nothing written.
int sqlMetaGroupToBytes(const SqlMetaGroupInfo& group, uint8_t* bytesP);
int sqlMetaFileToBytes(const SqlMetaFileInfo& file, uint8_t* bytesP);
// Read the stored form from `size` bytes, the size of the version the record's header names;
// the links come back null. 0, or 503 for a wrong tag, a version of another size or unknown, or
// an unterminated name.
int sqlMetaGroupFromBytes(const uint8_t* bytesP, size_t size, SqlMetaGroupInfo* groupP);
int sqlMetaFileFromBytes(const uint8_t* bytesP, size_t size, SqlMetaFileInfo* fileP);

// The drive of a physical file name: "X:" at its start (any case) gives bit n of the mask
// (a = 0 ... z = 25) and the letter as written; anything else no bit and ' '.
uint32_t sqlMetaDriveMask(const char* physicalNameP, char* letterP);

// Bytes of the meta-data object's data for the given record counts of the version; 0 for an
// unknown version. The two versions' sizes differ for any count but none: a reader tells the
// version from the object's size.
uint64_t sqlMetaDataSize(uint64_t groups, uint64_t files, uint16_t version);
