/*
 * Checks the case map of a name: encoding uppercases the name in place and records its kind in the
 * two low bits of byte 0 and one bit per letter after them, and decoding restores the original
 * spelling. The tests also check the reported map length and that a map too small is refused
 * without touching anything.
 */
#include "nlscasemap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nlstable_testutil.h"

namespace {

TEST(NlsCaseMap, EncodeRecordsTheCaseAndDecodeRestoresIt) {
  // Each test installs the table first, because encoding uppercases through the active table's
  // m_StrUpr.
  nlsTestTable();
  const struct {
    const char* name;
    int kind;
    uint16_t mapLength;
  } cases[] = {
      {"master", NLS_CASEMAP_LOWER, 1},
      {"MASTER", NLS_CASEMAP_UNCHANGED, 1},
      {"1234_#", NLS_CASEMAP_UNCHANGED, 1},
      {"", NLS_CASEMAP_UNCHANGED, 1},
      {"Master", NLS_CASEMAP_MIXED, 1},   // six letters fill byte 0
      {"SalesDb", NLS_CASEMAP_MIXED, 2},  // the seventh letter starts byte 1
      {"My Sales-DB 2001 Archive", NLS_CASEMAP_MIXED, 3},
      {"Caf\xC3\xA9 Ma\xC3\xB1"
       "ana",
       NLS_CASEMAP_MIXED, 2},  // UTF-8 bytes are no letters
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    // Prefilled with a nonzero pattern, so a bit the encoder fails to set or clear shows up in the
    // kind or in the decoded name.
    std::vector<uint8_t> map(nlsCaseMapSize(name.c_str()), 0xEE);
    uint16_t mapLength = 0;
    ASSERT_EQ(0, nlsCaseMapEncode(name.data(), map.data(), map.size(), &mapLength)) << c.name;
    std::string upper = c.name;
    nlsActiveFuncTable()->m_StrUpr(upper.data());
    EXPECT_EQ(upper, name) << c.name;
    EXPECT_EQ(c.kind, map[0] & 3) << c.name;
    EXPECT_EQ(c.mapLength, mapLength) << c.name;
    nlsCaseMapDecode(name.data(), map.data());
    EXPECT_EQ(std::string(c.name), name);
  }
}

TEST(NlsCaseMap, LetterBitsRunFromBitTwoOfTheFirstByte) {
  nlsTestTable();
  char name[] = "aBcdEfGh";  // lower: a c d f h = letters 0 2 3 5 7
  uint8_t map[2];
  uint16_t mapLength = 0;
  ASSERT_EQ(0, nlsCaseMapEncode(name, map, sizeof map, &mapLength));
  // Kind value 1 sits in bits 0-1, and letter n sits at bit n+2, so lowercase letters 0, 2, 3 and
  // 5 give bits 2, 4, 5 and 7.
  EXPECT_EQ(0x01 | 1 << 2 | 1 << 4 | 1 << 5 | 1 << 7, map[0]);
  EXPECT_EQ(1 << 1, map[1]);  // letter 7 is bit 9
  EXPECT_EQ(2, mapLength);
}

TEST(NlsCaseMap, TooSmallAMapIsRefused) {
  nlsTestTable();
  char name[] = "SalesDb";
  uint8_t map[1] = {0x55};
  uint16_t mapLength = 9;
  // Seven letters need two bytes, but only one is given; on refusal the name, the map byte and
  // mapLength all keep their old values.
  EXPECT_EQ(-1, nlsCaseMapEncode(name, map, sizeof map, &mapLength));
  EXPECT_STREQ("SalesDb", name);
  EXPECT_EQ(0x55, map[0]);
  EXPECT_EQ(9, mapLength);
}

}  // namespace
