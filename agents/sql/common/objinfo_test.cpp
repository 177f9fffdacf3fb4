/*
 * Checks the backup-object attribute record against golden byte images. A sample record with
 * distinct values in every field is written with objInfoToBytes and compared byte for byte with an
 * image built from spans. It is then read back with objInfoFromBytes and written again, so the
 * round trip must be exact. Three record lengths are covered: the data object's, the meta
 * object's, and the meta object's with chain numbers after it. Table-driven cases shorten the
 * record or change single bytes, and check which reads fail with RC_CORRUPT_BACKUP, which only
 * drop the chain numbers, and which succeed, also through a query answer read with
 * objInfoFromResp.
 */
#include "objinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "golden_testutil.h"
#include "sqlmeta_testutil.h"

namespace {

// The time goes through dateFromNative, so the identity holds the stored date form the agent
// itself writes. Every other field stays zero from value-initialisation.
zarnakObjId idOf(uint32_t processId, agentNativeDateTime time) {
  zarnakObjId id{};
  id.processId = processId;
  dateFromNative(&time, &id.backupTime);
  return id;
}

zarnakObjId sampleId() {
  // The process id is stored low byte first, so 0x00001a2b becomes the span 0x2b, 0x1a, 0, 0 at
  // offset 0x18 of kCommonSpans.
  return idOf(0x00001a2b, {2026, 12, 10, 16, 45, 7});
}

// The full backup a differential was made on.
zarnakObjId sampleBaseId() {
  return idOf(0x00000c0d, {2026, 12, 9, 8, 0, 59});
}

// The stored backup at whose end a log's recovery path began.
zarnakObjId sampleLinkId() {
  return idOf(0x00000e0f, {2026, 12, 10, 9, 30, 1});
}

// Every field of the meta image gets its own value, so a field written at the wrong offset shows
// up as a mismatch. objInfoEmpty supplies the agent version expected at offset 0.
objInfo sampleInfo() {
  objInfo info = objInfoEmpty();
  info.moxtarApiVersion[0] = 3;
  info.moxtarApiVersion[1] = 7;
  info.moxtarApiVersion[2] = 2;
  info.sqlServerVersionMajor = 8;
  info.sqlServerVersionMinor = 0;
  info.id = sampleId();
  info.baseId = sampleBaseId();
  agentNativeDateTime ended{2026, 12, 10, 16, 47, 30};
  dateFromNative(&ended, &info.dataEnded);
  info.numStripes = 4;
  // High half 0x00000002, low half 0x80000010, read back as 0x0000000280000010. The image at 0x3c
  // holds the high half first, then the low half, each low byte first. The low half's top bit is
  // set.
  info.backupSize64 = pkInt64Make(0x00000002, 0x80000010);
  info.sqlMeta = sqlMetaSample();
  info.linkId = sampleLinkId();
  info.chainFacts = OBJINFO_CHAIN_FACTS;
  info.chainFlags = OBJINFO_CHAIN_FORKED;
  return info;
}

// The attributes common to both images.
const std::initializer_list<GoldenSpan> kCommonSpans = {
    {0x00, {1, 0, 2, 0, 2, 0, 0, 0}},         // agent version
    {0x08, {3, 0, 7, 0, 2, 0}},               // client library version
    {0x10, {8, 0, 0, 0, 0, 0, 0, 0}},         // SQL Server version
    {0x18, {0x2b, 0x1a, 0, 0}},               // process id
    {0x1c, {0x07, 0xea, 12, 10, 16, 45, 7}},  // backup time, the year as its record has it
};

// The expected meta image is assembled from four sources. The common spans come first. Then the
// base identity, data end, stripe count and size fill 0x24 to 0x43, the description starts at
// 0x48, and the chain link, version and flags run from 0x98 to the end.
std::vector<uint8_t> metaImage() {
  std::vector<uint8_t> image = goldenImage(OBJINFO_META_SIZE, kCommonSpans);
  const std::vector<uint8_t> tail =
      goldenImage(OBJINFO_META_SIZE, {
                                         {0x24, {0x0d, 0x0c, 0, 0}},  // the base's
                                         {0x28, {0x07, 0xea, 12, 9, 8, 0, 59}},
                                         // the end of its data, in the base's reserved bytes
                                         {0x30, {0x07, 0xea, 12, 10, 16, 47, 30}},
                                         {0x38, {4, 0, 0, 0}},
                                         {0x3c, {0x02, 0, 0, 0, 0x10, 0, 0, 0x80}},
                                     });
  // Only this range is taken from the second image, so its bytes before 0x24, which lack the
  // common spans, are never used.
  for (size_t i = 0x24; i < 0x44; i++) image[i] = tail[i];
  sqlMetaToBytes(sqlMetaSample(), image.data() + 0x48);  // its own image is tested with it
  const std::vector<uint8_t> fork =
      goldenImage(OBJINFO_META_SIZE, {
                                         {0x98, {0x0f, 0x0e, 0, 0}},  // the chain's link
                                         {0x9c, {0x07, 0xea, 12, 10, 9, 30, 1}},
                                         {0xa4, {1, 0, 1, 0}},  // its version and flags
                                     });
  // The image ends right after the version and flags at 0xa4, at 0xa8, where the chain numbers
  // test appends its bytes.
  for (size_t i = 0x98; i < OBJINFO_META_SIZE; i++) image[i] = fork[i];
  return image;
}

TEST(ObjInfo, MetaObjectAttributesMatchTheirImageAndReadBack) {
  // Prefilled with 0xee, so any byte that objInfoToBytes leaves unwritten differs from the image.
  std::vector<uint8_t> bytes(OBJINFO_META_SIZE, 0xee);
  ASSERT_EQ(objInfoToBytes(sampleInfo(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(bytes, metaImage());

  objInfo back;
  ASSERT_EQ(objInfoFromBytes(bytes.data(), bytes.size(), &back), 0);
  std::vector<uint8_t> again(OBJINFO_META_SIZE);
  // Writing the read-back record again must reproduce the bytes, which also covers fields the
  // checks below leave out.
  ASSERT_EQ(objInfoToBytes(back, again.data(), again.size()), 0);
  EXPECT_EQ(again, bytes);
  EXPECT_EQ(compareZarnakObjIds(back.id, sampleId()), 0);
  EXPECT_EQ(compareZarnakObjIds(back.baseId, sampleBaseId()), 0);
  EXPECT_EQ(compareZarnakObjIds(back.linkId, sampleLinkId()), 0);
  EXPECT_EQ(back.chainFacts, OBJINFO_CHAIN_FACTS);
  EXPECT_EQ(back.chainFlags, OBJINFO_CHAIN_FORKED);
  EXPECT_EQ(back.numStripes, 4u);
  EXPECT_EQ(pkInt64ToNative(back.backupSize64), 0x0000000280000010ull);
  const objInfo sample = sampleInfo();
  // A fresh sample is needed here because sampleInfo returns by value.
  EXPECT_EQ(dateCompare(&back.dataEnded, &sample.dataEnded), 0);
}

// The data object's length holds only the common spans. Fields past them, such as the stripe
// count, read back as 0, while the SQL Server version inside the common part survives.
TEST(ObjInfo, DataObjectAttributesCarryOnlyTheCommonPart) {
  std::vector<uint8_t> bytes(OBJINFO_DATA_SIZE, 0xee);
  ASSERT_EQ(objInfoToBytes(sampleInfo(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(bytes, goldenImage(OBJINFO_DATA_SIZE, kCommonSpans));

  objInfo back;
  ASSERT_EQ(objInfoFromBytes(bytes.data(), bytes.size(), &back), 0);
  EXPECT_EQ(compareZarnakObjIds(back.id, sampleId()), 0);
  EXPECT_EQ(back.numStripes, 0u);
  EXPECT_EQ(back.sqlServerVersionMajor, 8u);
}

TEST(ObjInfo, AgentVersionShowsAsWritten) {
  char text[OBJINFO_VERSION_TEXT_SIZE];
  // The text comes from the agent version that objInfoEmpty sets, the one every image carries at
  // offset 0.
  objInfoVersionText(objInfoEmpty(), text, sizeof text);
  EXPECT_STREQ(text, "2.2.0.1");
}

// Each case starts from a valid meta image and changes only its length or one byte. info is
// prefilled from sampleInfo, so the numStripes check shows that a failed read leaves the stripe
// count 0 rather than the old 4.
TEST(ObjInfo, DamagedOrForeignAttributesAreCorrupt) {
  std::vector<uint8_t> good(OBJINFO_META_SIZE);
  ASSERT_EQ(objInfoToBytes(sampleInfo(), good.data(), good.size()), 0);
  struct Case {
    const char* what;
    size_t length;
    size_t offset;  // byte changed, or SIZE_MAX for none
    uint8_t value;
  };
  // The stripe count is 4 at 0x38, low byte first. Setting 0x39 to 0xff gives 0xff04 stripes, and
  // setting 0x3b to 1 gives 0x01000004. Together with the 0 and 65 cases and the 64 that is
  // accepted below, these fix the accepted range. 0x48 is where the description begins.
  const Case cases[] = {
      {"too short for a data object", 71, SIZE_MAX, 0},
      {"between the two sizes", 100, SIZE_MAX, 0},
      {"longer than a meta object", 169, SIZE_MAX, 0},
      {"no stripe", OBJINFO_META_SIZE, 0x38, 0},
      {"65 stripes", OBJINFO_META_SIZE, 0x38, 65},
      {"0xff04 stripes", OBJINFO_META_SIZE, 0x39, 0xff},
      {"stripe count in its high byte", OBJINFO_META_SIZE, 0x3b, 1},
      {"description of another version", OBJINFO_META_SIZE, 0x48, 2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes.resize(c.length);
    if (c.offset != SIZE_MAX) bytes[c.offset] = c.value;
    // A fresh sample each time, so a read that fails but still sets the stripe count would be
    // caught.
    objInfo info = sampleInfo();
    EXPECT_EQ(objInfoFromBytes(bytes.data(), bytes.size(), &info), RC_CORRUPT_BACKUP) << c.what;
    EXPECT_EQ(info.numStripes, 0u) << c.what;
  }
  std::vector<uint8_t> bytes = good;
  // 64 stripes is accepted, the upper end of the range the 65 case rejects.
  bytes[0x38] = 64;
  objInfo info;
  EXPECT_EQ(objInfoFromBytes(bytes.data(), bytes.size(), &info), 0);
  // 100 bytes fits neither record length, so writing fails with 419, as the "between the two
  // sizes" case does for reading.
  EXPECT_EQ(objInfoToBytes(info, bytes.data(), 100), 419);
}

objInfoNumbers sampleNumbers() {
  objInfoNumbers n;
  n.version = OBJINFO_NUMBERS;
  n.flags = OBJINFO_NUMBERS_FORK;
  // The paths are upper-case GUID text. At 0xac the bytes follow the text's hex pairs in order, 01
  // 23 ab cd and so on, with no byte reordering within groups.
  strcpy(n.firstPath, "0123ABCD-4567-89EF-0A1B-2C3D4E5F6789");
  strcpy(n.path, "FEDCBA98-7654-3210-F0E1-D2C3B4A59687");
  strcpy(n.beginLsn, "9999999999999999999999999");  // 25 digits, past 64 bits
  // 4294967296 is stored at 0xd8 as a zero word, then the high 32 bits (1) and the low 32 bits
  // (0), each low byte first: 0,0,0,0, 1,0,0,0, 0,0,0,0.
  strcpy(n.forkLsn, "4294967296");                  // 2^32
  return n;
}

TEST(ObjInfo, ChainNumbersFollowTheFirst168BytesAndReadBack) {
  objInfo info = sampleInfo();
  info.numbers = sampleNumbers();
  // objInfoMetaSize gives the longer length only because numbers are set. Without them it stays
  // the plain meta size.
  ASSERT_EQ(objInfoMetaSize(info), OBJINFO_META_NUMBERS_SIZE);
  std::vector<uint8_t> bytes(OBJINFO_META_NUMBERS_SIZE, 0xee);
  ASSERT_EQ(objInfoToBytes(info, bytes.data(), bytes.size()), 0);
  // The first 168 bytes are those of a backup that stores no numbers: earlier readers read
  // them at their offsets as ever.
  std::vector<uint8_t> image = metaImage();
  const std::vector<uint8_t> numbers = goldenImage(
      OBJINFO_META_NUMBERS_SIZE,
      {
          {0xa8, {1, 0, 1, 0}},  // version, flags
          {0xac,
           {0x01, 0x23, 0xab, 0xcd, 0x45, 0x67, 0x89, 0xef, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f,
            0x67, 0x89}},
          {0xbc,
           {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10, 0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5,
            0x96, 0x87}},
          // 10^25 - 1 = 0x84595 16140148 49FFFFFF: a word, then a 64-bit number high first
          {0xcc, {0x95, 0x45, 0x08, 0x00, 0x48, 0x01, 0x14, 0x16, 0xff, 0xff, 0xff, 0x49}},
          {0xd8, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      });
  // Extends the plain meta image, so its first 168 bytes must match unchanged.
  image.resize(OBJINFO_META_NUMBERS_SIZE);
  for (size_t i = OBJINFO_META_SIZE; i < OBJINFO_META_NUMBERS_SIZE; i++) image[i] = numbers[i];
  EXPECT_EQ(bytes, image);

  objInfo back;
  ASSERT_EQ(objInfoFromBytes(bytes.data(), bytes.size(), &back), 0);
  EXPECT_EQ(back.numbers.version, OBJINFO_NUMBERS);
  EXPECT_EQ(back.numbers.flags, OBJINFO_NUMBERS_FORK);
  EXPECT_STREQ(back.numbers.firstPath, info.numbers.firstPath);
  EXPECT_STREQ(back.numbers.path, info.numbers.path);
  EXPECT_STREQ(back.numbers.beginLsn, info.numbers.beginLsn);
  EXPECT_STREQ(back.numbers.forkLsn, info.numbers.forkLsn);
  EXPECT_EQ(back.numStripes, 4u);
  EXPECT_EQ(compareZarnakObjIds(back.linkId, sampleLinkId()), 0);
}

// With numbers, without them, of another version and damaged: what a reader takes of each.
TEST(ObjInfo, ChainNumbersAreReadWhereStoredWholeElseAsNone) {
  struct Case {
    const char* what;
    void (*change)(objInfoNumbers&);  // before writing; null: none
    GoldenSpan patch;                 // bytes changed after writing (none: empty)
    size_t writtenLength;             // the length the record takes
    bool read;                        // the numbers come back
  };
  // Numbers that break a rule before writing (a lower-case path, 26 digits, a fork number without
  // its flag) are not written at all, and the record keeps the plain meta length. Bytes damaged
  // after writing keep the longer length, but the reader drops only the numbers.
  const Case cases[] = {
      {"a fork point", nullptr, {}, OBJINFO_META_NUMBERS_SIZE, true},
      {"no fork point",
       [](objInfoNumbers& n) {
         n.flags = 0;
         n.forkLsn[0] = '\0';
         // Without a fork, the first path is the backup's own path and the fork number is empty,
         // yet the whole record is still written and read.
         strcpy(n.firstPath, n.path);
       },
       {},
       OBJINFO_META_NUMBERS_SIZE,
       true},
      {"the chain begins with it",
       [](objInfoNumbers& n) {
         // Only the version and the chain-begins flag are set. The paths and numbers are all
         // empty, and the record still reads back whole.
         n = objInfoNumbers{OBJINFO_NUMBERS, OBJINFO_NUMBERS_CHAIN_BEGINS};
       },
       {},
       OBJINFO_META_NUMBERS_SIZE,
       true},
      {"none read", [](objInfoNumbers& n) { n = objInfoNumbers{}; }, {}, OBJINFO_META_SIZE, false},
      {"a path not a GUID's (lower case)",
       [](objInfoNumbers& n) { n.path[0] = 'f'; },
       {},
       OBJINFO_META_SIZE,
       false},
      {"a number of 26 digits",
       [](objInfoNumbers& n) { strcpy(n.beginLsn, "10000000000000000000000000"); },
       {},
       OBJINFO_META_SIZE,
       false},
      {"a fork number without its flag",
       [](objInfoNumbers& n) { n.flags = 0; },
       {},
       OBJINFO_META_SIZE,
       false},
      {"another version", nullptr, {0xa8, {2}}, OBJINFO_META_NUMBERS_SIZE, false},
      {"an unknown flag", nullptr, {0xaa, {4}}, OBJINFO_META_NUMBERS_SIZE, false},
      {"a begin past 25 digits", nullptr, {0xcc, {0xff}}, OBJINFO_META_NUMBERS_SIZE, false},
      {"a begin of zero",
       nullptr,
       {0xcc, std::vector<uint8_t>(12, 0)},
       OBJINFO_META_NUMBERS_SIZE,
       false},
  };
  for (const Case& c : cases) {
    objInfo info = sampleInfo();
    info.numbers = sampleNumbers();
    // The change runs before writing, so objInfoToBytes itself decides whether the numbers are
    // stored.
    if (c.change != nullptr) c.change(info.numbers);
    ASSERT_EQ(objInfoMetaSize(info), c.writtenLength) << c.what;
    std::vector<uint8_t> bytes(c.writtenLength);
    ASSERT_EQ(objInfoToBytes(info, bytes.data(), bytes.size()), 0) << c.what;
    // at() throws if a patch reaches past the written length instead of writing out of bounds.
    for (size_t i = 0; i < c.patch.bytes.size(); i++)
      bytes.at(c.patch.offset + i) = c.patch.bytes[i];
    objInfo back;
    ASSERT_EQ(objInfoFromBytes(bytes.data(), bytes.size(), &back), 0) << c.what;
    EXPECT_EQ(back.numStripes, 4u) << c.what;  // the backup itself reads as ever
    EXPECT_EQ(back.numbers.version, c.read ? OBJINFO_NUMBERS : 0) << c.what;
    if (c.read) {
      EXPECT_EQ(back.numbers.flags, info.numbers.flags) << c.what;
      EXPECT_STREQ(back.numbers.beginLsn, info.numbers.beginLsn) << c.what;
      EXPECT_STREQ(back.numbers.forkLsn, info.numbers.forkLsn) << c.what;
      EXPECT_STREQ(back.numbers.firstPath, info.numbers.firstPath) << c.what;
    }
    // A query answer of either meta-data length is a meta-data object's.
    qryRespBackupData resp{};
    memcpy(resp.objInfo, bytes.data(), bytes.size());
    resp.objInfolen = static_cast<pelkUint16_t>(bytes.size());
    // objInfoFromResp is given the plain meta size as the expected length, yet it also takes the
    // longer record and applies the same rules to its numbers.
    EXPECT_EQ(objInfoFromResp(resp, OBJINFO_META_SIZE, &back), 0) << c.what;
    EXPECT_EQ(back.numbers.version, c.read ? OBJINFO_NUMBERS : 0) << c.what;
  }
  objInfo info = sampleInfo();
  std::vector<uint8_t> bytes(OBJINFO_META_NUMBERS_SIZE);
  // sampleInfo has no numbers, so a buffer of the numbers length is refused with 419 rather than
  // padded.
  EXPECT_EQ(objInfoToBytes(info, bytes.data(), bytes.size()), 419);  // no numbers to write
}

TEST(ObjInfo, QueryAnswerMustCarryTheExpectedLength) {
  qryRespBackupData resp{};
  ASSERT_EQ(
      objInfoToBytes(sampleInfo(), reinterpret_cast<uint8_t*>(resp.objInfo), OBJINFO_DATA_SIZE), 0);
  resp.objInfolen = OBJINFO_DATA_SIZE;
  objInfo info;
  EXPECT_EQ(objInfoFromResp(resp, OBJINFO_DATA_SIZE, &info), 0);
  EXPECT_EQ(info.id.processId, 0x1a2bu);
  // A data-length answer read where a meta object is expected fails as corrupt, even though its
  // bytes are valid.
  EXPECT_EQ(objInfoFromResp(resp, OBJINFO_META_SIZE, &info), RC_CORRUPT_BACKUP);
}

}  // namespace
