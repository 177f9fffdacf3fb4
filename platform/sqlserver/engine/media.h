// The backup media format of the emulated server: what a BACKUP writes to its devices and a
// RESTORE reads back.
//
// A backup set is written as one media family per device. Each family begins with a header of
// kMediaHeaderSize bytes (text lines "key=value", then zeros) that names the set, the family's
// number and the family count, the database with its files, the kind of backup and its log
// sequence numbers, and the family's length. Then come records, each a 32-byte head (kind,
// file index, first page, count, all little-endian) followed by its data: pages (count pages of
// kPageSize) or log records (count slots of kLogSlotSize); an end record closes the family,
// whose length is padded with zeros to a multiple of the block size. Page records may go to
// any family, so a restore applies each family on its own, in any order; the log records of
// the set are in family 1.
//
// A backup copies the pages while the database is in use, so what the set holds of the log is
// known only when the copy ends. Each family is then written in two parts: the body (the
// header, the page records and a trailer record, padded) and a trailer that follows it: a
// header of the same set and family marked as the trailer, whose family length is the
// trailer's own and whose last sequence number is the database's when the copy ended, then
// the log records and the end record, padded. The body's header holds the sequence number at
// which the copy began; a restore redoes the log from there to the trailer's, so that the
// database comes back as it stood when the copy ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "sqlerror.h"

namespace sqlengine {

inline constexpr std::size_t kMediaHeaderSize = 64 * 1024;
inline constexpr std::size_t kRecordHeadSize = 32;

enum class BackupKind { kFull = 1, kDifferential = 2, kLog = 3, kFiles = 4 };

// One file of the backed-up database; index is its place in MediaHeader::files.
struct MediaFile {
  std::string group;  // empty for a log file
  std::string logicalName;
  std::string physicalName;
  std::int64_t sizeKb = 0;
  bool primary = false;
  bool log = false;
  bool included = false;  // its pages are in the set (file backups name some files only)
};

struct MediaHeader {
  std::uint64_t setId = 0;  // the same in every family of one set
  std::string setName;
  std::string database;
  BackupKind kind = BackupKind::kFull;
  int serverVersion = 8;
  std::uint32_t family = 1;  // 1..familyCount
  std::uint32_t familyCount = 1;
  std::uint64_t familyBytes = 0;  // the length of the body (or trailer), header included
  std::uint64_t firstLsn = 0;     // log: the first record's place in the chain
  // The database's next sequence number at the backup: in a body's header, when the copy of
  // the pages began; in the trailer's, when it ended.
  std::uint64_t lastLsn = 0;
  std::uint64_t baseLsn = 0;  // differential: the full backup it is based on
  // The recovery paths the set was taken on (recovery_path.h): the one at its first sequence
  // number and at its last, with the fork point between them when they differ (a log backup's
  // chain that began on the path a restore left). Empty in sets written before paths were kept.
  std::string firstFork;
  std::string lastFork;
  std::uint64_t forkLsn = 0;
  // The paths the last one forked from, the oldest first, each with the point the line left
  // it ("path:lsn path:lsn"); empty for a path that forked from none or was not recorded.
  std::string lineage;
  std::int64_t timeMs = 0;
  // A log backup: when its log began (the log backup before it was taken, or the full backup or
  // the recovery that began the log chain), the earliest time it holds; 0 where the set does not
  // say (sets written before it was kept).
  std::int64_t logBeganMs = 0;
  bool trailer = false;  // the header of a family's trailer
  std::vector<MediaFile> files;
};

// One entry of a lineage: a path and the point the line left it.
struct ForkPoint {
  std::string fork;
  std::uint64_t lsn = 0;
};
// A path's id as headers and lineages hold it: letters, digits and dashes (a GUID's form).
bool validForkId(std::string_view fork);
// The entries of a lineage, the oldest first; false for text that is not one (a damaged header
// or property).
bool parseLineage(std::string_view lineage, std::vector<ForkPoint>& out);

// Writes the header into out (kMediaHeaderSize bytes); false when it does not fit.
bool encodeMediaHeader(const MediaHeader& header, std::byte* out);
// False for anything that is not a family header of this format, or one with a damaged field
// (a number that is not one or out of its range, a kind or family that cannot be, a path or
// lineage that is not one).
bool decodeMediaHeader(const std::byte* in, std::size_t size, MediaHeader& header);

// A trailer record ends a family's body: its trailer follows the body's padding.
enum RecordKind : std::uint32_t {
  kRecordPages = 1,
  kRecordLog = 2,
  kRecordEnd = 3,
  kRecordTrailer = 4
};

struct RecordHead {
  std::uint32_t kind = kRecordEnd;
  std::uint32_t fileIndex = 0;
  std::uint64_t firstPage = 0;
  std::uint64_t count = 0;

  std::uint64_t dataBytes() const;
};

void encodeRecordHead(const RecordHead& head, std::byte* out);
bool decodeRecordHead(const std::byte* in, RecordHead& head);

// Log records in the media's slots (the layout of the log files' own slots).
void encodeLogSlot(const LogRecord& record, std::byte* slot);
bool decodeLogSlot(const std::byte* slot, LogRecord& record);

}  // namespace sqlengine
