// The media header of a backup family: whatever names a database and its files carry, the
// header comes back as it was written.
#include "media.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sqlengine::MediaFile;
using sqlengine::MediaHeader;

// Builds a header whose database, set and file names all carry the given text. It holds one
// PRIMARY data file and one log file with an empty group and a backslashed physical name, so every
// escaped field is exercised.
MediaHeader headerNaming(const std::string& name) {
  MediaHeader h;
  h.setId = 7;
  h.setName = name + " set";
  h.database = name;
  h.familyBytes = sqlengine::kMediaHeaderSize;
  h.files.push_back(MediaFile{"PRIMARY", name, "/data/" + name + ".mdf", 1024, true, false, true});
  h.files.push_back(
      MediaFile{"", name + "_log", "C:\\new\\" + name + ".ldf", 512, false, true, false});
  return h;
}

// Each name holds a separator of the format. Line ends and tabs must not split lines or fields,
// and backslash-then-n must not come back as a line end. "trailing\" ends in a backslash, and
// "=equals=" shows that a value may hold '=' because keys end at the first one.
TEST(MediaHeader, NamesWithTheFormatsSeparatorsComeBackWhole) {
  const std::string names[] = {"plain", "line\nend",  "tab\there", "cr\rhere", "back\\slash",
                               "\\n",   "trailing\\", "=equals=",  "\t\n\\\r"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::vector<std::byte> bytes(sqlengine::kMediaHeaderSize);
    // The header must fit the block and decode before any field is compared.
    ASSERT_TRUE(sqlengine::encodeMediaHeader(headerNaming(name), bytes.data()));
    MediaHeader back;
    ASSERT_TRUE(sqlengine::decodeMediaHeader(bytes.data(), bytes.size(), back));
    MediaHeader expected = headerNaming(name);
    EXPECT_EQ(back.database, expected.database);
    EXPECT_EQ(back.setName, expected.setName);
    ASSERT_EQ(back.files.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(back.files[i].group, expected.files[i].group);
      EXPECT_EQ(back.files[i].logicalName, expected.files[i].logicalName);
      EXPECT_EQ(back.files[i].physicalName, expected.files[i].physicalName);
      EXPECT_EQ(back.files[i].log, expected.files[i].log);
    }
  }
}

// Headers of the first format, which wrote names as they stood, are still read.
TEST(MediaHeader, AnUnescapedHeaderOfTheFirstFormatIsReadAsItStands) {
  // Writes a version 1 header whose path has raw backslashes. Read as escaped, it would be
  // refused, since a backslash before d escapes nothing, so this shows that the version line
  // chooses the reading. Keys it leaves out, such as kind, keep their defaults.
  std::string text =
      "ZARNAK-SQL-MEDIA-FAMILY 1\nset-id=3\nset-name=s\ndatabase=db\nfamily=1\n"
      "family-count=1\nfamily-bytes=" +
      std::to_string(sqlengine::kMediaHeaderSize) + "\nfile=PRIMARY\tdb\tC:\\new\\db.mdf\t8\t101\n";
  std::vector<std::byte> bytes(sqlengine::kMediaHeaderSize);
  std::memcpy(bytes.data(), text.data(), text.size());
  MediaHeader back;
  ASSERT_TRUE(sqlengine::decodeMediaHeader(bytes.data(), bytes.size(), back));
  ASSERT_EQ(back.files.size(), 1u);
  EXPECT_EQ(back.files[0].physicalName, "C:\\new\\db.mdf");
}

// Each case damages one line of a good header after it was written: the header is refused
// whole (a restore then fails as for an incorrectly formed family), never read in part and
// never an exception.
TEST(MediaHeader, AHeaderWithADamagedFieldIsRefused) {
  MediaHeader good = headerNaming("db");
  good.firstFork = "0A1B-C2";
  good.lastFork = "FFFF-0001";
  good.forkLsn = 40;
  good.lineage = "9E9E-1:12 0A1B-C2:40";
  std::vector<std::byte> bytes(sqlengine::kMediaHeaderSize);
  ASSERT_TRUE(sqlengine::encodeMediaHeader(good, bytes.data()));
  // Builds the text from the bytes, which stops at the first zero of the padding.
  std::string text(reinterpret_cast<const char*>(bytes.data()));
  MediaHeader back;
  ASSERT_TRUE(sqlengine::decodeMediaHeader(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.lineage, good.lineage);
  // Each case breaks one rule: a number with junk, a minus sign or too large for its field; a
  // lineage entry with no colon, an empty id or stray blanks; an id holding a blank or colon; a
  // kind outside 1 to 4; a family outside 1 to the family count; a family length below the header
  // size; a trailer flag other than 0 or 1; or a file size too large.
  const std::string cases[] = {
      "lineage=9E9E-1:12x",
      "lineage=9E9E-1:18446744073709551616",
      "lineage=9E9E-1:-1",
      "lineage=9E9E-1",
      "lineage=9E9E-1:12 ",
      "lineage=9E9E-1:12  0A1B-C2:40",
      "lineage=9E 9E-1:12",
      "lineage=:12",
      "first-fork=0A1B C2",
      "last-fork=FFFF:0001",
      "fork-lsn=4O",
      "last-lsn=18446744073709551616",
      "set-id=-7",
      "kind=9",
      "kind=0",
      "family=0",
      "family=2",
      "family=4294967297",
      "family-count=65",
      "family-bytes=4096",
      "server-version=99999999999",
      "time=12abc",
      "trailer=2",
      "file=PRIMARY\tdb\t/data/db.mdf\t99999999999999999999\t101",
  };
  for (const std::string& damaged : cases) {
    SCOPED_TRACE(damaged);
    // The key with its '=' is searched for after a line end, so it cannot match the tail of a
    // longer key.
    std::string key = damaged.substr(0, damaged.find('=') + 1);
    std::size_t at = text.find("\n" + key) + 1;
    // find returns npos for a missing key, and npos + 1 wraps to 0, so this asserts the line
    // exists.
    ASSERT_NE(at, 0u);
    // Everything from the next line end on is kept, so only that one line changes.
    std::string changed = text.substr(0, at) + damaged + text.substr(text.find('\n', at));
    std::vector<std::byte> header(sqlengine::kMediaHeaderSize);
    std::memcpy(header.data(), changed.data(), changed.size());
    EXPECT_FALSE(sqlengine::decodeMediaHeader(header.data(), header.size(), back));
  }
}

}  // namespace
