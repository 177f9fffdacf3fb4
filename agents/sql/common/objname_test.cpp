// The names of the agent's objects: every name of the tables built and read back, and the
// limits of each name.
#include "objname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a date and time with every other field zeroed; the year goes through dateSetYear, while
// month through second are stored directly.
agentDateTime dateOf(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                     uint8_t second) {
  agentDateTime date{};
  dateSetYear(&date, year);
  date.month = month;
  date.day = day;
  date.hour = hour;
  date.minute = minute;
  date.second = second;
  return date;
}

TEST(ObjectNaming, EveryTypeNameIsBuiltAndReadBack) {
  // Index i holds the expected name of type i, so the type constants run 0 through 5 in this
  // order, and the query table adds the any-type pattern as 6.
  const char* const kLl[] = {"\\full", "\\difffull", "\\log", "\\group", "\\file", "\\set"};
  const char* const kQuery[] = {"\\full", "\\difffull", "\\log", "\\group",
                                "\\file", "\\set",      "\\*"};
  char ll[257];
  for (uint32_t type = 0; type <= BACKUP_TYPE_SET; type++) {
    ASSERT_EQ(buildLl(ll, type), 0);
    EXPECT_STREQ(ll, kLl[type]);
    uint32_t back = 99;
    EXPECT_EQ(extractBackupType(ll, &back), 0);
    EXPECT_EQ(back, type) << ll;
    // Every display name has the same width of 9 characters, so names for all types line up when
    // shown side by side.
    EXPECT_EQ(std::strlen(backupTypeDisplayNames[type]), 9u);
  }
  for (uint32_t type = 0; type <= BACKUP_TYPE_QUERY_ANY; type++) {
    ASSERT_EQ(buildQueryLl(ll, type), 0);
    EXPECT_STREQ(ll, kQuery[type]);
  }
  EXPECT_STREQ(backupTypeLlNames[BACKUP_TYPE_INVALID], "invalid");
  // Index 7 is one past the any-type pattern, so the query table ends with the same "invalid"
  // entry as the other two tables.
  EXPECT_STREQ(backupTypeQueryLlNames[7], "invalid");
  EXPECT_STREQ(backupTypeDisplayNames[BACKUP_TYPE_INVALID], "invalid");
}

// The temporary name of a data object carries its type and identity; without an identity it is
// the pattern of any, and the longest type with an identity fills the name's whole size.
TEST(ObjectNaming, TemporaryLowLevelNamesAndTheirPatterns) {
  // Process id 0x4D2 prints as "000004D2" after the 14-digit time "20010405114102", giving a
  // 22-character identity; "\\difffull." adds 10 for a total of 32.
  zarnakObjId id{0x4D2, dateOf(2001, 4, 5, 11, 41, 2)};
  const struct {
    char delimiter;
    uint32_t type;
    const zarnakObjId* idP;
    const char* ll;
  } kCases[] = {
      {'\\', BACKUP_TYPE_FULL, &id, "\\full.20010405114102000004D2"},
      {'/', BACKUP_TYPE_DIFFFULL, &id, "/difffull.20010405114102000004D2"},
      {'\\', BACKUP_TYPE_LOG, nullptr, "\\log.??????????????????????"},
      {'\\', BACKUP_TYPE_QUERY_ANY, &id, "\\*.20010405114102000004D2"},
  };
  for (const auto& c : kCases) {
    char ll[OBJ_NAME_TEMPORARY_LL_SIZE + 1];
    // Filling the buffer with 0x55 exposes any byte written past OBJ_NAME_TEMPORARY_LL_SIZE.
    std::memset(ll, 0x55, sizeof ll);
    EXPECT_EQ(buildTemporaryLl(ll, c.delimiter, c.type, c.idP), 0);
    EXPECT_STREQ(ll, c.ll);
    EXPECT_EQ(ll[OBJ_NAME_TEMPORARY_LL_SIZE], 0x55);  // nothing beyond the size
    // The any-type pattern "\\*" names no single type, so it is not read back.
    if (c.type == BACKUP_TYPE_QUERY_ANY) continue;
    uint32_t type = 99;
    EXPECT_EQ(extractBackupType(ll, &type), 0);
    EXPECT_EQ(type, c.type);
  }
  // The buffer has exactly the size, with no spare byte: the 32-character difffull name plus its
  // NUL must fill all 33 bytes.
  char longest[OBJ_NAME_TEMPORARY_LL_SIZE];
  buildTemporaryLl(longest, '\\', BACKUP_TYPE_DIFFFULL, &id);
  EXPECT_EQ(std::strlen(longest), OBJ_NAME_TEMPORARY_LL_SIZE - 1);
}

// Matching is by prefix and case-sensitive: "\\logX" reads as log (2), while "\\Full", a bare
// delimiter and an empty name fail with 5701 and leave the type at 99.
TEST(ObjectNaming, BackupTypeIsTheFirstNameThatPrefixesTheLowLevelName) {
  const struct {
    const char* ll;
    int rc;
    uint32_t type;
  } kCases[] = {
      {"\\difffull", 0, 1}, {"\\logX", 0, 2}, {"\\full.20010405114102000004D2", 0, 0},
      {"\\Full", 5701, 99}, {"\\", 5701, 99}, {"", 5701, 99},
  };
  for (const auto& c : kCases) {
    uint32_t type = 99;
    EXPECT_EQ(extractBackupType(c.ll, &type), c.rc) << c.ll;
    EXPECT_EQ(type, c.type) << c.ll;
  }
}

// Index 0 goes under "meta" and any other index under "data", written as four uppercase hex digits
// (10 gives "000A", 64 gives "0040"); a server name that contains the delimiter, or one of 32
// characters, still reads back whole.
TEST(ObjectNaming, FilespaceNamesAreBuiltAndTheServerReadBack) {
  const struct {
    const char* server;
    uint32_t index;
    const char* fs;
  } kCases[] = {
      {"SRV1", 0, "SRV1\\meta\\0000"},
      {"SRV1", 10, "SRV1\\data\\000A"},
      {"HOST\\INST", 1, "HOST\\INST\\data\\0001"},
      {"S", 64, "S\\data\\0040"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\\data\\0002"},
  };
  for (const auto& c : kCases) {
    char fs[1025];
    ASSERT_EQ(buildFsName(fs, c.server, c.index), 0);
    EXPECT_STREQ(fs, c.fs);
    char server[33] = "untouched";
    EXPECT_EQ(extractServerName(fs, server), 0) << fs;
    EXPECT_STREQ(server, c.server);
  }
}

TEST(ObjectNaming, FilespaceNamesOutsideTheAgentsFormAreRefused) {
  char fs[1025];
  // Building does not check the index: 0x41 is 65, which is accepted here but refused on read-back
  // as above 64.
  ASSERT_EQ(buildFsName(fs, "S", 0x41), 0);
  EXPECT_STREQ(fs, "S\\data\\0041");
  const std::string tooLongServer(33, 'A');
  const std::string cases[] = {
      fs,                              // index above 64
      "\\meta\\0000",                  // no server name
      "SRV1\\meta\\00G1",              // not an index
      "SRV1\\meta0000",                // no delimiter before the index
      "SRV1metaa\\0000",               // no delimiter behind the server name
      tooLongServer + "\\meta\\0000",  // server name of 33 characters
      "0000",
      "x\\0000",
  };
  for (const std::string& name : cases) {
    char server[33] = "untouched";
    EXPECT_EQ(extractServerName(name.c_str(), server), RC_FS_NAME_NOT_AGENTS) << name;
    // A refused name leaves the caller's server buffer exactly as it was.
    EXPECT_STREQ(server, "untouched");
  }
}

// The data filespace pattern of VM brings back what "*" reaches across levels and without regard
// to case; only VM's own stripes pass.
TEST(ObjectNaming, OnlyTheServersOwnDataFilespacesHaveAStripe) {
  char pattern[1025];
  ASSERT_EQ(buildDataFsPattern(pattern, "VM"), 0);
  EXPECT_STREQ(pattern, "VM\\data\\*");
  const struct {
    const char* fs;
    uint32_t stripe;
  } cases[] = {
      {"VM\\data\\0001", 1},       {"VM\\data\\0040", 64},      {"VM\\data\\0041", 0},
      {"VM\\data\\0000", 0},       {"VM\\meta\\0000", 0},       {"VM\\data\\003a", 0},
      {"VM\\DATA\\0001", 0},       {"vm\\data\\0001", 0},       {"VM\\DATA\\meta\\0000", 0},
      {"VM\\DATA\\data\\0002", 0}, {"VM\\data\\meta\\0000", 0}, {"VM\\data\\data\\0003", 0},
      {"VMX\\data\\0001", 0},      {"VM\\data\\00001", 0},      {"VM\\data\\001", 0},
  };
  // Only the exact server name, then "data", then four uppercase hex digits from 0001 to 0040
  // yields a stripe; lowercase hex, other casing, a meta name, a deeper level, or three or five
  // digits all give 0.
  for (const auto& c : cases) EXPECT_EQ(ownDataFsIndex(c.fs, "VM"), c.stripe) << c.fs;
  // A server name that itself contains "\\DATA" still matches, because the server part is compared
  // as a whole.
  EXPECT_EQ(ownDataFsIndex("VM\\DATA\\data\\0002", "VM\\DATA"), 2u);
}

TEST(ObjectNaming, FilespaceNameHasRoomForExactly1024Characters) {
  char fs[1025];
  // 1014 server characters plus "\\meta\\0000" (10 characters) make exactly 1024, the most the
  // 1025-byte buffer holds with its NUL.
  EXPECT_EQ(buildFsName(fs, std::string(1014, 'S').c_str(), 0), 0);
  EXPECT_EQ(std::strlen(fs), 1024u);
  EXPECT_EQ(buildFsName(fs, std::string(1015, 'S').c_str(), 0), RC_FS_NAME_TOO_LONG);
  // On overflow the output is left empty, not cut short.
  EXPECT_STREQ(fs, "");
}

// Full and difffull names carry only the database, group and file names add their own name, and
// log and set add the identity split into time and process; with no identity these become 14 and 8
// question marks that match any.
TEST(ObjectNaming, HighLevelNamesOfEveryTypeAreBuiltAndSplitBack) {
  zarnakObjId id{0x4D2, dateOf(2001, 4, 5, 11, 41, 2)};
  const struct {
    uint32_t type;
    const zarnakObjId* id;
    const char* hl;
    const char* other;
  } kCases[] = {
      {BACKUP_TYPE_FULL, nullptr, "\\Sales", ""},
      {BACKUP_TYPE_DIFFFULL, nullptr, "\\Sales", ""},
      {BACKUP_TYPE_GROUP, nullptr, "\\Sales\\PRIMARY", "PRIMARY"},
      {BACKUP_TYPE_FILE, nullptr, "\\Sales\\Sales_Data", "Sales_Data"},
      {BACKUP_TYPE_LOG, &id, "\\Sales\\20010405114102\\000004D2", "20010405114102\\000004D2"},
      {BACKUP_TYPE_SET, &id, "\\Sales\\20010405114102\\000004D2", "20010405114102\\000004D2"},
      {BACKUP_TYPE_LOG, nullptr, "\\Sales\\??????????????\\????????", "??????????????\\????????"},
  };
  for (const auto& c : kCases) {
    char hl[1025];
    ASSERT_EQ(buildHl(hl, "Sales", "PRIMARY", "Sales_Data", '\\', c.type, c.id), 0);
    EXPECT_STREQ(hl, c.hl);
    char db[1025], other[1025];
    EXPECT_EQ(extractHlNames(hl, db, other), 0);
    EXPECT_STREQ(db, "Sales");
    EXPECT_STREQ(other, c.other);
  }
  char hl[1025];
  EXPECT_EQ(buildHl(hl, "Sales", "PRIMARY", "Sales_Data", '/', BACKUP_TYPE_GROUP, nullptr), 0);
  EXPECT_STREQ(hl, "/Sales/PRIMARY");
}

TEST(ObjectNaming, HighLevelNameFailures) {
  char hl[1025];
  zarnakObjId id{1, dateOf(2001, 4, 5, 11, 41, 2)};
  // A group or file name that the type needs but is null gives 419.
  EXPECT_EQ(buildHl(hl, "Sales", nullptr, "f", '\\', BACKUP_TYPE_GROUP, nullptr), 419);
  EXPECT_EQ(buildHl(hl, "Sales", "g", nullptr, '\\', BACKUP_TYPE_FILE, nullptr), 419);
  EXPECT_EQ(buildHl(hl, "Sales", "g", "f", '\\', 6, nullptr), RC_INVALID_BACKUP_TYPE);
  // 1000 characters and the delimiter leave 23 characters: one too few for time and pid.
  const std::string tight(1000, 'D');
  EXPECT_EQ(buildHl(hl, tight.c_str(), "g", "f", '\\', BACKUP_TYPE_LOG, &id), RC_HL_TOO_LONG);
  EXPECT_EQ(buildHl(hl, tight.c_str(), "g", "f", '\\', BACKUP_TYPE_SET, nullptr), RC_HL_TOO_LONG);
  // With 999 characters the name is "\\" + 999 + "\\" + 14 + "\\" + 8, exactly 1024.
  EXPECT_EQ(buildHl(hl, std::string(999, 'D').c_str(), "g", "f", '\\', BACKUP_TYPE_LOG, &id), 0);
  EXPECT_EQ(std::strlen(hl), 1024u);
  // The leading delimiter alone makes 1025 characters, so even a full backup that adds nothing is
  // refused.
  EXPECT_EQ(buildHl(hl, std::string(1024, 'D').c_str(), "g", "f", '\\', BACKUP_TYPE_FULL, &id),
            RC_HL_TOO_LONG);
  // Here 1020 + 2 delimiters + "GRP" = 1025 characters, one too many.
  EXPECT_EQ(
      buildHl(hl, std::string(1020, 'D').c_str(), "GRP", "f", '\\', BACKUP_TYPE_GROUP, nullptr),
      RC_HL_TOO_LONG);
}

TEST(ObjectNaming, ShortHighLevelNameForQueryPatterns) {
  char hl[1025] = "untouched";
  // The two-argument form adds the second name only when it is neither null nor empty, and
  // wildcards pass through unchanged.
  EXPECT_EQ(buildHl(hl, "Sal*", nullptr), 0);
  EXPECT_STREQ(hl, "\\Sal*");
  EXPECT_EQ(buildHl(hl, "Sales", ""), 0);
  EXPECT_STREQ(hl, "\\Sales");
  EXPECT_EQ(buildHl(hl, "Sales", "*"), 0);
  EXPECT_STREQ(hl, "\\Sales\\*");
  // 1000 + 24 + 2 delimiters = 1026 characters, over the 1024 limit.
  EXPECT_EQ(buildHl(hl, std::string(1000, 'D').c_str(), std::string(24, 'o').c_str()),
            RC_HL_TOO_LONG);
  EXPECT_STREQ(hl, "\\Sales\\*");  // unwritten
  char db[1025], other[1025];
  // The first component is the database, and everything after it, delimiters included, goes to the
  // other name.
  EXPECT_EQ(extractHlNames("\\Sales\\dir\\file", db, other), 0);
  EXPECT_STREQ(db, "Sales");
  EXPECT_STREQ(other, "dir\\file");
}

TEST(ObjectNaming, IdentitiesAndFixedValues) {
  zarnakObjId a{7, dateOf(2001, 4, 5, 11, 41, 2)};
  zarnakObjId b = a;
  EXPECT_EQ(compareZarnakObjIds(a, b), 0);
  b.backupTime.second = 3;
  // A different second or a different process id both give 1, so only 0 shows equality.
  EXPECT_EQ(compareZarnakObjIds(a, b), 1);
  b = a;
  b.processId = 8;
  EXPECT_EQ(compareZarnakObjIds(a, b), 1);
  const struct {
    zarnakObjId id;
    const char* text;
  } kTexts[] = {
      {{0x4D2, dateOf(2001, 4, 5, 11, 41, 2)}, "20010405114102000004D2"},
      {{0xFFFFFFFF, dateOf(2099, 12, 31, 23, 59, 59)}, "20991231235959FFFFFFFF"},
      {{0xA0B1C2D3, dateOf(2026, 1, 9, 0, 0, 0)}, "20260109000000A0B1C2D3"},
  };
  for (const auto& c : kTexts) {
    // The 22 characters and their NUL fit within ZARNAK_OBJ_ID_TEXT_SIZE bytes, and the byte after
    // that stays untouched.
    char text[ZARNAK_OBJ_ID_TEXT_SIZE + 1];
    std::memset(text, 0x55, sizeof text);
    zarnakObjIdText(c.id, text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(text[ZARNAK_OBJ_ID_TEXT_SIZE], 0x55);  // nothing beyond the size
  }
  EXPECT_STREQ(getFsType(), "API:SqlData");
  EXPECT_STREQ(getFsTypeForRegistration(), "SqlData");
  char attr[FS_ATTR_LENGTH + 1];
  std::memset(attr, 0x55, sizeof attr);
  EXPECT_EQ(buildFsAttr(attr), 0);
  EXPECT_EQ(attr[0], 'Z');
  // The attribute record is 'Z' followed by zeros up to FS_ATTR_LENGTH, with nothing beyond it.
  for (size_t i = 1; i < FS_ATTR_LENGTH; i++) ASSERT_EQ(attr[i], 0) << i;
  EXPECT_EQ(attr[FS_ATTR_LENGTH], 0x55);  // nothing beyond the record
}

TEST(ObjectNaming, PickedMarkChangesOnlyTheMarkOfOneEntry) {
  // The neighbours of the mark in a query-backup entry's object information.
  struct Entry {
    zarnakObjId id;
    uint32_t bIsPicked;
    int nActionRc;
  } entries[] = {{{1, {}}, 0, 112}, {{2, {}}, 0, 0}};
  setIsPicked(&entries[1], 1);
  EXPECT_EQ(getIsPicked(&entries[0]), 0u);
  EXPECT_EQ(getIsPicked(&entries[1]), 1u);
  EXPECT_EQ(entries[1].nActionRc, 0u);
  EXPECT_EQ(entries[1].id.processId, 2u);
  setIsPicked(&entries[1], 0);
  EXPECT_EQ(getIsPicked(&entries[1]), 0u);
  // Clearing the mark of the second entry leaves the first entry's code of 112 intact.
  EXPECT_EQ(entries[0].nActionRc, 112u);
}

}  // namespace
