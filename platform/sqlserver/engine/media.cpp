/*
 * Turns backup media structures into bytes and back: the family header as key=value text lines
 * zero-padded to kMediaHeaderSize, record heads as four little-endian fields in a fixed block, and
 * log records as fixed-size slots. Names in the header are escaped so the format's line and tab
 * separators never appear raw in them. decodeMediaHeader accepts both the escaped version and the
 * older unescaped one, told apart by the first line. It refuses a header whole on any field that
 * does not parse, then checks that its kind, family numbers, paths, lineage and length can be.
 */
#include "media.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "pagefile.h"
#include "statement.h"

namespace sqlengine {

namespace {

// Version 2 escapes the names in its lines; version 1 wrote them as they stood, so that a name
// with a line end or a tab made a header that could not be read back.
constexpr const char* kMagicLine = "ZARNAK-SQL-MEDIA-FAMILY 2";
constexpr const char* kMagicLineUnescaped = "ZARNAK-SQL-MEDIA-FAMILY 1";
constexpr std::uint32_t kLogMagic = 0x474F4C5A;  // "ZLOG"

// A name as it stands in a line: the backslash, the line ends and the tab (the separators of
// the format) as two-character escapes.
std::string escaped(const std::string& name) {
  // E.g. "a", tab, "b" becomes the four characters a, backslash, t, b. Since no raw tab or line
  // end survives, the readers can split on them.
  std::string out;
  for (char c : name) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The name back from its escaped form; false for a backslash that escapes nothing we write.
bool unescaped(const std::string& text, std::string& name) {
  // Undoes escaped(). A backslash at the very end, or one before any character other than a
  // backslash, n, r or t, refuses the text; a raw path such as C:\data, with a backslash before d,
  // therefore fails.
  name.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        name += '\\';
        break;
      case 'n':
        name += '\n';
        break;
      case 'r':
        name += '\r';
        break;
      case 't':
        name += '\t';
        break;
      default:
        return false;
    }
  }
  return true;
}

// Writes five tab-separated fields: group, logical name, physical name, size in KB, and three flag
// digits for primary, log and included. E.g. "101" marks a primary data file whose pages are in
// the set.
std::string fileLine(const MediaFile& f) {
  std::ostringstream out;
  out << "file=" << escaped(f.group) << '\t' << escaped(f.logicalName) << '\t'
      << escaped(f.physicalName) << '\t' << f.sizeKb << '\t' << int(f.primary) << int(f.log)
      << int(f.included);
  return out.str();
}

// A name field of a header line, unescaped when the header's version escapes its names.
bool nameField(const std::string& text, bool escapes, std::string& name) {
  if (escapes) return unescaped(text, name);
  name = text;
  return true;
}

// Splits at every tab; an escaped name holds none, so it stays one field. It requires exactly five
// fields, a flag field of exactly three characters, and a size that parses and is not negative.
// Only '1' sets a flag; any other character reads as false.
bool parseFile(const std::string& value, bool escapes, MediaFile& f) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = value.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(value.substr(start, tab - start));
  fields.push_back(value.substr(start));
  f = MediaFile{};
  if (fields.size() != 5 || fields[4].size() != 3 || !parseWhole(fields[3], f.sizeKb) ||
      f.sizeKb < 0)
    return false;
  f.primary = fields[4][0] == '1';
  f.log = fields[4][1] == '1';
  f.included = fields[4][2] == '1';
  // Names are read after the numeric checks, and && stops at the first name that fails.
  return nameField(fields[0], escapes, f.group) && nameField(fields[1], escapes, f.logicalName) &&
         nameField(fields[2], escapes, f.physicalName);
}

}  // namespace

// out must hold kMediaHeaderSize bytes. The version line comes first so a reader knows whether
// names are escaped before it reads any.
bool encodeMediaHeader(const MediaHeader& h, std::byte* out) {
  std::ostringstream text;
  text << kMagicLine << '\n'
       << "set-id=" << h.setId << '\n'
       << "set-name=" << escaped(h.setName) << '\n'
       << "database=" << escaped(h.database) << '\n'
       << "kind=" << static_cast<int>(h.kind) << '\n'
       << "server-version=" << h.serverVersion << '\n'
       << "family=" << h.family << '\n'
       << "family-count=" << h.familyCount << '\n'
       << "family-bytes=" << h.familyBytes << '\n'
       << "first-lsn=" << h.firstLsn << '\n'
       << "last-lsn=" << h.lastLsn << '\n'
       << "base-lsn=" << h.baseLsn << '\n'
       << "first-fork=" << h.firstFork << '\n'
       << "last-fork=" << h.lastFork << '\n'
       << "fork-lsn=" << h.forkLsn << '\n'
       << "lineage=" << h.lineage << '\n'
       << "time=" << h.timeMs << '\n'
       << "log-began=" << h.logBeganMs << '\n'
       << "trailer=" << int(h.trailer) << '\n';
  for (const MediaFile& f : h.files) text << fileLine(f) << '\n';
  std::string s = text.str();
  // The text must be strictly shorter than the block, so at least one zero byte follows it for the
  // reader to stop at. Many files or long names can make this fail.
  if (s.size() >= kMediaHeaderSize) return false;
  std::memset(out, 0, kMediaHeaderSize);
  std::memcpy(out, s.data(), s.size());
  return true;
}

namespace {

// The kinds of set, families and paths a header may name.
bool plausible(const MediaHeader& h) {
  // A stored kind outside the enum's values, such as 0 or 9, fails here.
  bool kind = h.kind >= BackupKind::kFull && h.kind <= BackupKind::kFiles;
  // E.g. family 2 with a family count of 1 fails, as does family 0.
  bool families = h.familyCount >= 1 && h.familyCount <= kMaxDevices && h.family >= 1 &&
                  h.family <= h.familyCount;
  bool forks = (h.firstFork.empty() || validForkId(h.firstFork)) &&
               (h.lastFork.empty() || validForkId(h.lastFork));
  // Only whether the lineage parses matters here; its entries are discarded, and an empty lineage
  // parses with none.
  std::vector<ForkPoint> lineage;
  return kind && families && forks && parseLineage(h.lineage, lineage) &&
         h.familyBytes >= kMediaHeaderSize;
}

}  // namespace

bool validForkId(std::string_view fork) {
  // Uses plain ASCII ranges rather than isalnum, so the locale cannot widen what passes; an empty
  // id is refused.
  return !fork.empty() && std::all_of(fork.begin(), fork.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// Entries are "path:lsn" separated by single blanks. E.g. "9E9E-1:12 0A1B-C2:40" gives (9E9E-1,
// 12) then (0A1B-C2, 40). Two blanks make an empty entry with no colon, which fails; an empty
// lineage gives no entries. On false, out may hold the entries read so far.
bool parseLineage(std::string_view lineage, std::vector<ForkPoint>& out) {
  out.clear();
  std::size_t at = 0;
  while (at < lineage.size()) {
    // The last entry runs to the end of the text.
    std::size_t space = std::min(lineage.find(' ', at), lineage.size());
    std::string_view entry = lineage.substr(at, space - at);
    std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return false;
    ForkPoint& point = out.emplace_back();
    point.fork = std::string(entry.substr(0, colon));
    if (!validForkId(point.fork) || !parseWhole(entry.substr(colon + 1), point.lsn)) return false;
    at = space + 1;
    if (space + 1 == lineage.size()) return false;  // a blank at the end separates nothing
  }
  return true;
}

bool decodeMediaHeader(const std::byte* in, std::size_t size, MediaHeader& h) {
  if (size < kMediaHeaderSize) return false;
  const char* chars = reinterpret_cast<const char*>(in);
  // strnlen stops at the first zero of the padding and never reads past the block, even when no
  // zero is there.
  std::string text(chars, strnlen(chars, kMediaHeaderSize));
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || (line != kMagicLine && line != kMagicLineUnescaped))
    return false;
  bool escapes = line == kMagicLine;
  // h is reset so keys a header leaves out keep their defaults rather than values from an earlier
  // decode.
  h = MediaHeader{};
  int kind = 0;
  int trailer = 0;
  while (std::getline(lines, line)) {
    std::size_t eq = line.find('=');
    // Every line before the padding must be key=value. Unknown keys pass through with read still
    // true.
    if (eq == std::string::npos) return false;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    bool read = true;
    if (key == "set-name") {
      read = nameField(value, escapes, h.setName);
    } else if (key == "database") {
      read = nameField(value, escapes, h.database);
    } else if (key == "first-fork") {
      // Fork ids and the lineage are kept as text here and checked by plausible() once every line
      // is read.
      h.firstFork = value;
    } else if (key == "lineage") {
      h.lineage = value;
    } else if (key == "last-fork") {
      h.lastFork = value;
    } else if (key == "file") {
      read = parseFile(value, escapes, h.files.emplace_back());
    } else if (key == "set-id") {
      read = parseWhole(value, h.setId);
    } else if (key == "kind") {
      // The kind is stored even when it is outside the enum; plausible() refuses it afterwards.
      read = parseWhole(value, kind);
      h.kind = static_cast<BackupKind>(kind);
    } else if (key == "server-version") {
      read = parseWhole(value, h.serverVersion);
    } else if (key == "family") {
      read = parseWhole(value, h.family);
    } else if (key == "family-count") {
      read = parseWhole(value, h.familyCount);
    } else if (key == "family-bytes") {
      read = parseWhole(value, h.familyBytes);
    } else if (key == "first-lsn") {
      read = parseWhole(value, h.firstLsn);
    } else if (key == "last-lsn") {
      read = parseWhole(value, h.lastLsn);
    } else if (key == "base-lsn") {
      read = parseWhole(value, h.baseLsn);
    } else if (key == "fork-lsn") {
      read = parseWhole(value, h.forkLsn);
    } else if (key == "time") {
      read = parseWhole(value, h.timeMs);
    } else if (key == "log-began") {
      read = parseWhole(value, h.logBeganMs);
    } else if (key == "trailer") {
      // Only 0 or 1 is a trailer flag, so "trailer=2" refuses the header.
      read = parseWhole(value, trailer) && (trailer == 0 || trailer == 1);
      h.trailer = trailer == 1;
    }
    if (!read) return false;
  }
  return plausible(h);
}

// Only page and log records carry data; end and trailer records are heads alone.
std::uint64_t RecordHead::dataBytes() const {
  if (kind == kRecordPages) return count * kPageSize;
  if (kind == kRecordLog) return count * kLogSlotSize;
  return 0;
}

// Puts kind at byte 0, file index at 4, first page at 8 and count at 16, all little-endian; bytes
// 24 to 31 stay zero.
void encodeRecordHead(const RecordHead& head, std::byte* out) {
  std::memset(out, 0, kRecordHeadSize);
  putLe(out, head.kind, 4);
  putLe(out + 4, head.fileIndex, 4);
  putLe(out + 8, head.firstPage, 8);
  putLe(out + 16, head.count, 8);
}

bool decodeRecordHead(const std::byte* in, RecordHead& head) {
  head.kind = static_cast<std::uint32_t>(getLe(in, 4));
  head.fileIndex = static_cast<std::uint32_t>(getLe(in + 4, 4));
  head.firstPage = getLe(in + 8, 8);
  head.count = getLe(in + 16, 8);
  // A head is accepted only for kinds 1 to 4 and a count below 2^32, which bounds the length
  // dataBytes() derives from it.
  return head.kind >= kRecordPages && head.kind <= kRecordTrailer && head.count < (1ULL << 32);
}

// A page write keeps its fields where a mark's text would be, and says so in the slot's last
// byte: file (u32), first page (u64), count (u64), random (u8), seed (u64), pattern length
// (u16) and the pattern.
constexpr std::size_t kSlotKind = kLogSlotSize - 1;
constexpr std::byte kSlotPageWrite{1};

// Both kinds share the magic at 0, the sequence number at 4 and the time at 12. A mark then stores
// its length at 20 and its text from 22; a page write tags the last byte and puts its fields from
// 22.
void encodeLogSlot(const LogRecord& r, std::byte* slot) {
  std::memset(slot, 0, kLogSlotSize);
  putLe(slot, kLogMagic, 4);
  putLe(slot + 4, r.lsn, 8);
  putLe(slot + 12, static_cast<std::uint64_t>(r.timeMs), 8);
  if (r.pages) {
    const PageWrite& w = *r.pages;
    // A longer pattern is cut, and only its first kMaxLoggedPatternBytes are logged.
    std::size_t n = std::min(w.fill.pattern.size(), kMaxLoggedPatternBytes);
    slot[kSlotKind] = kSlotPageWrite;
    putLe(slot + 22, w.file, 4);
    putLe(slot + 26, w.first, 8);
    putLe(slot + 34, w.count, 8);
    putLe(slot + 42, w.fill.random ? 1 : 0, 1);
    putLe(slot + 43, w.fill.seed, 8);
    putLe(slot + 51, n, 2);
    std::memcpy(slot + 53, w.fill.pattern.data(), n);
    return;
  }
  // A mark is cut to kMaxMarkBytes in the same way.
  std::size_t n = std::min(r.mark.size(), kMaxMarkBytes);
  putLe(slot + 20, n, 2);
  std::memcpy(slot + 22, r.mark.data(), n);
}

// A slot whose first four bytes are not the magic, such as an all-zero unwritten slot, is not a
// record.
bool decodeLogSlot(const std::byte* slot, LogRecord& r) {
  if (getLe(slot, 4) != kLogMagic) return false;
  r.lsn = getLe(slot + 4, 8);
  r.timeMs = static_cast<std::int64_t>(getLe(slot + 12, 8));
  // Both parts are cleared so nothing from a record decoded earlier into r remains.
  r.mark.clear();
  r.pages.reset();
  if (slot[kSlotKind] == kSlotPageWrite) {
    PageWrite w;
    w.file = static_cast<std::uint32_t>(getLe(slot + 22, 4));
    w.first = getLe(slot + 26, 8);
    w.count = getLe(slot + 34, 8);
    w.fill.random = getLe(slot + 42, 1) != 0;
    w.fill.seed = getLe(slot + 43, 8);
    // The stored length is clamped, so a damaged length cannot read past the pattern's space in
    // the slot.
    std::size_t n = std::min<std::size_t>(getLe(slot + 51, 2), kMaxLoggedPatternBytes);
    w.fill.pattern.assign(reinterpret_cast<const char*>(slot + 53), n);
    // A page write that is neither random nor carries a pattern names no fill, so the slot is
    // refused.
    if (!w.fill.random && w.fill.pattern.empty()) return false;
    r.pages = std::move(w);
    return true;
  }
  std::size_t n = std::min<std::size_t>(getLe(slot + 20, 2), kMaxMarkBytes);
  r.mark.assign(reinterpret_cast<const char*>(slot + 22), n);
  return true;
}

}  // namespace sqlengine
