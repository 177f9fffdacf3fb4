/*
 * Checks the record readers and writers against byte-exact images of each version and round-trips
 * writes and reads. It also covers the version chosen by name length, the refusal of names that do
 * not fit, the refusal of damaged or mis-sized records, drive letters and object sizes. Images
 * come from goldenImage, given a record size and the bytes expected at listed offsets. The wide
 * samples keep every fixed field of the plain ones, so the two versions' images differ only in
 * version, name placement and size.
 */
#include "sqlmetarec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "golden_testutil.h"

namespace {

// Each field gets a distinct value so a misplaced field shows in the image. The drive mask 0x8 is
// bit 3, drive d.
SqlMetaGroupInfo sampleGroup() {
  SqlMetaGroupInfo g;
  // The image expects 04 03 02 01 08 07 06 05 at 0x0c for this value.
  g.u64GroupFileSize = pkInt64Make(0x01020304, 0x05060708);
  g.u64GroupSpaceUsed = pkInt64Make(0, 0x8000);
  g.lGroupNum = 2;
  g.lGroupNumFiles = 3;
  g.bGroupIsSelected = 1;
  g.bGroupFileIsSelected = 0;
  g.bGroupIsPrimary = 1;
  g.bGroupIsLog = 0;
  g.ulDriveMask = 0x8;
  strcpy(g.szGroupName, "PRIMARY");
  return g;
}

// bFileIsLog = 1 must appear in the attribute word at 0x028, and 'd' at 0x030.
SqlMetaFileInfo sampleFile() {
  SqlMetaFileInfo f;
  f.u64FileSize = pkInt64Make(1, 0x10);
  f.u64FileSpaceUsed = pkInt64Make(0, 0x2000);
  f.lFileNum = 4;
  f.bFileIsSelected = 1;
  f.bFileIsPrimary = 0;
  f.bFileIsLog = 1;
  f.ulDriveMask = 0x8;
  f.cDriveLetter = 'd';
  strcpy(f.szFileLogicalName, "pubs_log");
  strcpy(f.szFilePhysicalName, "d:\\data\\pubs_log.ldf");
  return f;
}

// 128 characters of 3 bytes in UTF-8: 384 bytes, past the 128 of the first records' fields.
std::string euros(size_t count) {
  std::string text;
  // Each appended character is three bytes long.
  for (size_t i = 0; i < count; i++) text += "\xE2\x82\xAC";
  return text;
}
// 384 bytes: more than 128, so it needs version 2, but less than the 513-byte wide fields.
const std::string kEuro128 = euros(128);

// Tag and version at 0, the sizes at 0x0c and 0x14, the number and file count at 0x1c, the five
// words from 0x2c to 0x3f and the name at 0x40; the reserved words are not listed.
const std::vector<uint8_t> kGroupImage =
    goldenImage(SQL_META_GROUP_RECORD_SIZE,
                {
                    {0x00, {'G', 0, 1, 0}},
                    {0x0c, {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05}},  // high word first
                    {0x14, {0, 0, 0, 0, 0x00, 0x80, 0, 0}},
                    {0x1c, {2, 0, 0, 0, 3, 0, 0, 0}},
                    {0x2c, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0}},
                    {0x40, goldenText("PRIMARY")},
                });

// The physical name sits at 0x0b2 = 0x031 + 129, the end of the version-1 logical field.
const std::vector<uint8_t> kFileImage = goldenImage(
    SQL_META_FILE_RECORD_SIZE, {
                                   {0x000, {'F', 0, 1, 0}},
                                   {0x008, {1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}},
                                   {0x018, {4, 0, 0, 0}},
                                   {0x020, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 'd'}},
                                   {0x031, goldenText("pubs_log")},
                                   {0x0b2, goldenText("d:\\data\\pubs_log.ldf")},
                               });

// Version 2: the same fields, the names of 512 bytes, the physical name behind the logical one.
const std::vector<uint8_t> kWideGroupImage =
    goldenImage(SQL_META_WIDE_GROUP_RECORD_SIZE,
                {
                    {0x00, {'G', 0, 2, 0}},
                    {0x0c, {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05}},
                    {0x14, {0, 0, 0, 0, 0x00, 0x80, 0, 0}},
                    {0x1c, {2, 0, 0, 0, 3, 0, 0, 0}},
                    {0x2c, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0}},
                    {0x40, goldenText(kEuro128.c_str())},
                });

// The physical name sits at 0x232 = 0x031 + 513.
const std::vector<uint8_t> kWideFileImage =
    goldenImage(SQL_META_WIDE_FILE_RECORD_SIZE,
                {
                    {0x000, {'F', 0, 2, 0}},
                    {0x008, {1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}},
                    {0x018, {4, 0, 0, 0}},
                    {0x020, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 'd'}},
                    {0x031, goldenText(kEuro128.c_str())},
                    {0x232, goldenText("d:\\data\\pubs_log.ldf")},
                });

// Only the version and a 384-byte name differ from sampleGroup.
SqlMetaGroupInfo wideGroup() {
  SqlMetaGroupInfo g = sampleGroup();
  g.version = SQL_META_RECORD_WIDE_VERSION;
  strcpy(g.szGroupName, kEuro128.c_str());
  return g;
}

SqlMetaFileInfo wideFile() {
  SqlMetaFileInfo f = sampleFile();
  f.version = SQL_META_RECORD_WIDE_VERSION;
  strcpy(f.szFileLogicalName, kEuro128.c_str());
  return f;
}

// Writes the record as the image, reads the image back into *backP and writes that again: the
// same bytes each time.
template <class Record>
void expectImageRoundTrip(const Record& record, const std::vector<uint8_t>& image,
                          int (*toBytesP)(const Record&, uint8_t*),
                          int (*fromBytesP)(const uint8_t*, size_t, Record*), Record* backP) {
  // Filling with 0xee makes any byte the writer leaves unset differ from the image.
  std::vector<uint8_t> bytes(image.size(), 0xee);
  ASSERT_EQ(toBytesP(record, bytes.data()), 0);
  EXPECT_EQ(bytes, image);
  ASSERT_EQ(fromBytesP(image.data(), image.size(), backP), 0);
  EXPECT_EQ(backP->version, record.version);
  std::vector<uint8_t> again(image.size());
  // Writing the read-back record again checks that reading loses no stored field.
  ASSERT_EQ(toBytesP(*backP, again.data()), 0);
  EXPECT_EQ(again, image);
}

// Each version's record is written as its image and read back: the first version's as earlier
// versions stored it, the second's with names of 128 three-byte characters.
TEST(SqlMetaRecords, GroupRecordsMatchTheirImagesAndReadBack) {
  const std::pair<SqlMetaGroupInfo, const std::vector<uint8_t>*> cases[] = {
      {sampleGroup(), &kGroupImage}, {wideGroup(), &kWideGroupImage}};
  for (const auto& [group, imageP] : cases) {
    SCOPED_TRACE(group.version);
    EXPECT_EQ(sqlMetaGroupRecordSize(group.version), imageP->size());
    SqlMetaGroupInfo back;
    // A non-null link before the read shows that the reader resets it to null.
    back.peGroupFirstFile = reinterpret_cast<SqlMetaFileInfo*>(&back);
    expectImageRoundTrip(group, *imageP, sqlMetaGroupToBytes, sqlMetaGroupFromBytes, &back);
    EXPECT_STREQ(back.szGroupName, group.szGroupName);
    EXPECT_EQ(back.peGroupFirstFile, nullptr);
  }
}

TEST(SqlMetaRecords, FileRecordsMatchTheirImagesAndReadBack) {
  const std::pair<SqlMetaFileInfo, const std::vector<uint8_t>*> cases[] = {
      {sampleFile(), &kFileImage}, {wideFile(), &kWideFileImage}};
  for (const auto& [file, imageP] : cases) {
    SCOPED_TRACE(file.version);
    EXPECT_EQ(sqlMetaFileRecordSize(file.version), imageP->size());
    SqlMetaFileInfo back;
    back.peFileGroup = reinterpret_cast<SqlMetaGroupInfo*>(&back);
    expectImageRoundTrip(file, *imageP, sqlMetaFileToBytes, sqlMetaFileFromBytes, &back);
    EXPECT_STREQ(back.szFileLogicalName, file.szFileLogicalName);
    EXPECT_EQ(back.cDriveLetter, 'd');
    EXPECT_EQ(back.peFileGroup, nullptr);
  }
}

// Names of 128 bytes or fewer keep the first version, which earlier versions read; longer ones
// need the second.
TEST(SqlMetaRecords, TheVersionANameNeeds) {
  // 128 'a' is the longest name for version 1. euros(42) is 126 bytes and euros(43) is 129, so the
  // limit counts bytes.
  const std::pair<std::string, uint16_t> cases[] = {
      {"PRIMARY", 1},
      {std::string(128, 'a'), 1},
      {std::string(129, 'a'), 2},
      {euros(42), 1},
      {euros(43), 2},
      {kEuro128, 2},
      {std::string(512, 'x'), 2},
  };
  for (const auto& [name, version] : cases) {
    SqlMetaGroupInfo g;
    strcpy(g.szGroupName, name.c_str());
    EXPECT_EQ(sqlMetaGroupVersionNeeded(g), version) << name.size();
    SqlMetaFileInfo f;
    strcpy(f.szFileLogicalName, name.c_str());
    EXPECT_EQ(sqlMetaFileVersionNeeded(f), version) << name.size();
  }
}

TEST(SqlMetaRecords, NewRecordsCarryTagVersionAndBlankDrive) {
  SqlMetaFileInfo f;
  EXPECT_EQ(f.tag, 'F');
  EXPECT_EQ(f.version, 1);
  EXPECT_EQ(f.cDriveLetter, ' ');
  SqlMetaGroupInfo g;
  EXPECT_EQ(g.tag, 'G');
  EXPECT_EQ(g.version, 1);
}

// A name its field does not hold whole is refused, never cut: the record's bytes come back
// cleared.
TEST(SqlMetaRecords, NamesTheirFieldsDoNotHoldAreRefused) {
  SqlMetaGroupInfo longGroup = sampleGroup();
  // 132 bytes leave no room for the terminator in the 132-byte version-1 field.
  strcpy(longGroup.szGroupName, std::string(132, 'g').c_str());  // version 1 holds 131
  SqlMetaGroupInfo unterminatedGroup = wideGroup();
  // Filling all 513 bytes leaves the in-memory name unterminated, which is refused even in version
  // 2.
  memset(unterminatedGroup.szGroupName, 'g', sizeof unterminatedGroup.szGroupName);
  SqlMetaFileInfo longLogical = sampleFile();
  // 384 bytes in a version-1 file, whose logical field holds 129.
  strcpy(longLogical.szFileLogicalName, kEuro128.c_str());
  // The wide logical name is copied before the physical one fails, so this case checks the second
  // clearing.
  SqlMetaFileInfo unterminatedPhysical = wideFile();
  memset(unterminatedPhysical.szFilePhysicalName, 'p',
         sizeof unterminatedPhysical.szFilePhysicalName);
  for (const SqlMetaGroupInfo& g : {longGroup, unterminatedGroup}) {
    std::vector<uint8_t> bytes(sqlMetaGroupRecordSize(g.version), 0xee);
    EXPECT_EQ(sqlMetaGroupToBytes(g, bytes.data()), RC_META_NAME_TOO_LONG) << g.version;
    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0)) << g.version;
  }
  for (const SqlMetaFileInfo& f : {longLogical, unterminatedPhysical}) {
    std::vector<uint8_t> bytes(sqlMetaFileRecordSize(f.version), 0xee);
    EXPECT_EQ(sqlMetaFileToBytes(f, bytes.data()), RC_META_NAME_TOO_LONG) << f.version;
    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0)) << f.version;
  }
  SqlMetaGroupInfo unknown = sampleGroup();
  unknown.version = 3;
  // The version is refused before any write, so even this 4-byte buffer is left as it was.
  uint8_t untouched[4] = {1, 2, 3, 4};
  EXPECT_EQ(sqlMetaGroupToBytes(unknown, untouched), RC_INTERNAL_ERROR);
  EXPECT_EQ(untouched[0], 1);
}

TEST(SqlMetaRecords, DamagedRecordsAreRefusedAsCorrupt) {
  // Each case overwrites `length` bytes at `offset` of the image with `value` and reads the
  // record from `size` bytes (0: the image's size).
  struct Case {
    const char* what;
    const std::vector<uint8_t>* imageP;
    size_t offset;
    size_t length;
    uint8_t value;
    size_t size = 0;
  };
  // A length of 0 leaves the image unchanged, so only the size is wrong. Setting byte 0x003 to 1
  // turns the version bytes into 1, 1, which is an unknown version.
  const Case cases[] = {
      {"group tag", &kGroupImage, 0x00, 1, 'F'},
      {"group version", &kGroupImage, 0x02, 1, 3},
      {"group version 0", &kGroupImage, 0x02, 1, 0},
      {"group name unterminated", &kGroupImage, 0x40, SQL_META_GROUP_NAME_SIZE, 'x'},
      {"group of version 1 read as 2", &kGroupImage, 0, 0, 0, SQL_META_WIDE_GROUP_RECORD_SIZE},
      {"group of version 2 read as 1", &kWideGroupImage, 0, 0, 0, SQL_META_GROUP_RECORD_SIZE},
      // 513 bytes and the terminator fit the wide field but no name of 512 bytes.
      {"wide group name of 513 bytes", &kWideGroupImage, 0x40, SQL_NAME_SIZE, 'x'},
      {"file tag", &kFileImage, 0x000, 1, 'G'},
      {"file version", &kFileImage, 0x003, 1, 1},
      {"logical name unterminated", &kFileImage, 0x031, SQL_META_LOGICAL_NAME_SIZE, 'x'},
      {"physical name unterminated", &kFileImage, 0x0b2, SQL_PHYSICAL_NAME_SIZE, 'x'},
      {"file of version 2 read as 1", &kWideFileImage, 0, 0, 0, SQL_META_FILE_RECORD_SIZE},
      {"wide logical name unterminated", &kWideFileImage, 0x031, SQL_NAME_SIZE, 'x'},
      {"wide physical name unterminated", &kWideFileImage, 0x232, SQL_PHYSICAL_NAME_SIZE, 'x'},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = *c.imageP;
    memset(bytes.data() + c.offset, c.value, c.length);
    // Growing the buffer to the claimed size keeps the reader within allocated bytes when a
    // version-1 image is read as 584 bytes; the added bytes are 0.
    bytes.resize(std::max(bytes.size(), c.size));
    size_t size = c.size != 0 ? c.size : c.imageP->size();
    if (c.imageP == &kGroupImage || c.imageP == &kWideGroupImage) {
      // Starting from a filled sample shows that a refusal clears the output: the name's first
      // byte must come back 0.
      SqlMetaGroupInfo g = sampleGroup();
      EXPECT_EQ(sqlMetaGroupFromBytes(bytes.data(), size, &g), RC_CORRUPT_BACKUP) << c.what;
      EXPECT_EQ(g.szGroupName[0], '\0') << c.what;
    } else {
      SqlMetaFileInfo f = sampleFile();
      EXPECT_EQ(sqlMetaFileFromBytes(bytes.data(), size, &f), RC_CORRUPT_BACKUP) << c.what;
      EXPECT_EQ(f.szFileLogicalName[0], '\0') << c.what;
    }
  }
}

TEST(SqlMetaRecords, DriveOfPhysicalName) {
  struct Case {
    const char* name;
    uint32_t mask;
    char letter;
  };
  // '1' is not a letter, and the UNC and Unix paths have no colon at byte 1, so they give no bit.
  // The empty string stops at its terminator.
  const Case cases[] = {
      {"d:\\data\\a.mdf", 1u << 3, 'd'},
      {"D:\\a.mdf", 1u << 3, 'D'},
      {"a:x", 1u, 'a'},
      {"Z:", 1u << 25, 'Z'},
      {"\\\\host\\share\\a.mdf", 0, ' '},
      {"/var/a.mdf", 0, ' '},
      {"1:\\a", 0, ' '},
      {"", 0, ' '},
  };
  for (const Case& c : cases) {
    // Starting from '?' shows that every path writes the letter.
    char letter = '?';
    EXPECT_EQ(sqlMetaDriveMask(c.name, &letter), c.mask) << c.name;
    EXPECT_EQ(letter, c.letter) << c.name;
  }
}

TEST(SqlMetaRecords, DataSizeIsWholeRecords) {
  // 2*200 + 4*448 = 2192; 2*584 + 4*832 = 4496; version 3 has record size 0, so its sum is 0.
  EXPECT_EQ(sqlMetaDataSize(2, 4, 1), 2192u);
  EXPECT_EQ(sqlMetaDataSize(2, 4, 2), 4496u);
  EXPECT_EQ(sqlMetaDataSize(0, 0, 2), 0u);
  EXPECT_EQ(sqlMetaDataSize(2, 4, 3), 0u);
}

}  // namespace
