/*
 * Tests the registry calls (create, open, set, query, enumerate, delete, close) against a store
 * that keeps each root key as a text hive file under m_root.path()/registry, and checks its fault
 * switches. The Registry fixture's create and open helpers record each handle they obtain in
 * m_open, and TearDown closes them all, so a test that closes a recorded handle itself must first
 * erase it from m_open. Some tests also read or rewrite the hive files directly to check their
 * text, their permission bits and how damaged contents are reported.
 */
#include "winreg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "faults.h"
#include "hive.h"
#include "root.h"

namespace {

// Ends in a backslash, which the store accepts; creating it also makes each missing parent along
// the way.
const char kAgentKey[] = "SOFTWARE\\Orbenix\\Moxtar\\CurrentVersion\\ZARNAKSQL\\";

class Registry : public ::testing::Test {
 protected:
  // A key created below HKEY_LOCAL_MACHINE and opened with every right; closed at the end.
  HKEY create(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    // Recorded so that TearDown closes it even when a later ASSERT ends the test early.
    m_open.push_back(key);
    return key;
  }
  HKEY open(const char* path, REGSAM access, LONG expected = ERROR_SUCCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), expected) << path;
    // Only a handle the call actually gave is recorded; a refused open leaves key null, as the
    // roots test checks.
    if (key != nullptr) m_open.push_back(key);
    return key;
  }
  static LONG setText(HKEY key, const char* name, const std::string& bytes) {
    // The size is bytes.size(), so a terminator is stored only when the string holds one:
    // std::string("/opt/z/\0", 8) stores 8 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }
  // The name of subkey number index as enumeration gives it, or the error code.
  static std::string subkey(HKEY key, DWORD index) {
    char name[64];
    DWORD length = sizeof name;
    LONG rc = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // On success length holds the name's length without its terminator; any failure, the end of
    // enumeration among them, comes back as text holding the code.
    return rc == ERROR_SUCCESS ? std::string(name, length) : "error " + std::to_string(rc);
  }
  void TearDown() override {
    // Closes every recorded handle once; a second close of the same handle would give
    // ERROR_INVALID_HANDLE.
    for (HKEY key : m_open) RegCloseKey(key);
  }

  zkroot::ScopedRoot m_root;
  std::vector<HKEY> m_open;
};

TEST_F(Registry, CreateMakesEveryMissingParentAndTellsWhetherItWasNew) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAgentKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  // The same call then reports REG_OPENED_EXISTING_KEY, so the disposition tells whether a key was
  // new.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAgentKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Only the deepest key was named, yet each parent on its path can now be opened.
  for (const char* parent :
       {"SOFTWARE", "SOFTWARE\\Orbenix\\Moxtar", "SOFTWARE\\Orbenix\\Moxtar\\CurrentVersion"}) {
    open(parent, KEY_READ);
  }
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
  HKEY created = create("Software\\Orbenix");
  // Eight bytes, the terminator included, which is why the query below reads back a C string.
  ASSERT_EQ(setText(created, "Path", std::string("/opt/z/\0", 8)), ERROR_SUCCESS);
  HKEY key = open("SOFTWARE\\ORBENIX", KEY_QUERY_VALUE);
  char text[32] = {};
  DWORD size = sizeof text;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "pATH", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(text, "/opt/z/");
  // Set under a different case, this replaces the existing value rather than adding a second one.
  ASSERT_EQ(setText(created, "PATH", std::string("/srv/\0", 6)), ERROR_SUCCESS);

  // Looked up as "software" but enumerated as "Orbenix", the case it was created with.
  EXPECT_EQ(subkey(open("software", KEY_ENUMERATE_SUB_KEYS), 0), "Orbenix");
  HKEY values = open("SOFTWARE\\Orbenix", KEY_QUERY_VALUE);
  char name[64];
  DWORD length = sizeof name;
  size = sizeof text;
  ASSERT_EQ(RegEnumValueA(values, 0, name, &length, nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                          &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "Path");  // replaced in place: one value, first name kept
  EXPECT_STREQ(text, "/srv/");
  length = sizeof name;
  // Index 1 is past the end, confirming the store still holds just one value.
  EXPECT_EQ(RegEnumValueA(values, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, BackslashesMakeLevelsRelativeToTheHandle) {
  HKEY base = create("SQL");
  HKEY instance = nullptr;
  ASSERT_EQ(RegCreateKeyExA(base, "MACHINE\\INSTANCE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &instance, nullptr),
            ERROR_SUCCESS);
  m_open.push_back(instance);
  HKEY machine = open("sql\\machine", KEY_ENUMERATE_SUB_KEYS);
  EXPECT_EQ(subkey(machine, 0), "INSTANCE");
  // The code after the only subkey is ERROR_NO_MORE_ITEMS, shown as text by subkey.
  EXPECT_EQ(subkey(machine, 1), "error 259");
  HKEY again = nullptr;
  // A trailing backslash is accepted, and names match without regard to case.
  ASSERT_EQ(RegOpenKeyExA(machine, "Instance\\", 0, KEY_READ, &again), ERROR_SUCCESS);
  m_open.push_back(again);
  // A leading backslash and an empty level between two backslashes are both refused as invalid.
  for (const char* bad : {"\\SQL", "SQL\\\\MACHINE"}) open(bad, KEY_READ, ERROR_INVALID_PARAMETER);
  // INSTANCE sits under SQL\MACHINE, so SQL\INSTANCE does not exist.
  open("SQL\\INSTANCE", KEY_READ, ERROR_FILE_NOT_FOUND);
}

// Each stored shape: what is written is what a query gives, byte for byte, and a buffer one
// byte short is refused with the size needed.
TEST_F(Registry, ValuesKeepTheirExactLengthAndTooSmallBuffersGetMoreData) {
  // Shapes cover a terminated, an unterminated, a padded and an empty string, a number with its
  // top bit set, a 208-byte block and the unnamed value with a type given by number.
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {"terminated", REG_SZ, std::string("abc\0", 4)},
      {"unterminated", REG_SZ, "abcd"},
      {"padded", REG_SZ, std::string("12\0\0", 4)},
      {"empty", REG_SZ, ""},
      {"number", REG_DWORD, std::string("\x01\x00\x00\x80", 4)},
      {"block", REG_BINARY, std::string(208, '\xa5')},
      {"", 7, std::string("a\0", 2)},
  };
  HKEY key = create("Lengths");
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
  }
  HKEY reader = open("Lengths", KEY_QUERY_VALUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD size = 0;
    DWORD type = 0;
    // A null data pointer with a size asks only for the stored length and type.
    ASSERT_EQ(RegQueryValueExA(reader, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.bytes.size());
    EXPECT_EQ(type, c.type);
    // Eight spare '#' bytes past the value show whether the query writes beyond it.
    std::string buffer(c.bytes.size() + 8, '#');
    size = static_cast<DWORD>(c.bytes.size());
    ASSERT_EQ(RegQueryValueExA(reader, c.name, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(buffer.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(buffer.substr(0, size), c.bytes);
    EXPECT_EQ(buffer[size], '#');  // nothing written past the value, no terminator added
    // An empty value has no buffer one byte short to try.
    if (c.bytes.empty()) continue;
    std::string small(c.bytes.size() - 1, '#');
    size = static_cast<DWORD>(small.size());
    EXPECT_EQ(RegQueryValueExA(reader, c.name, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(small.data()), &size),
              ERROR_MORE_DATA);
    // The refusal reports the full size needed and leaves the short buffer untouched.
    EXPECT_EQ(size, c.bytes.size());
    EXPECT_EQ(small, std::string(c.bytes.size() - 1, '#'));
  }
  DWORD size = 4;
  BYTE data[4];
  EXPECT_EQ(RegQueryValueExA(reader, "missing", nullptr, nullptr, data, &size),
            ERROR_FILE_NOT_FOUND);
  // A data buffer without a size to bound it is refused as invalid.
  EXPECT_EQ(RegQueryValueExA(reader, "number", nullptr, nullptr, data, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, HandlesOnlyDoWhatTheyWereOpenedFor) {
  create("Rights");
  const BYTE one[4] = {1, 0, 0, 0};
  HKEY reader = open("Rights", KEY_QUERY_VALUE);
  HKEY writer = open("Rights", KEY_SET_VALUE);
  EXPECT_EQ(RegSetValueExA(reader, "n", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(writer, "n", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  DWORD size = 0;
  // KEY_SET_VALUE grants writing only, so a query through it is refused.
  EXPECT_EQ(RegQueryValueExA(writer, "n", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(reader, "n", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(reader, "n"), ERROR_ACCESS_DENIED);
  char name[8];
  DWORD length = sizeof name;
  // Enumerating subkeys needs KEY_ENUMERATE_SUB_KEYS, which reader was not opened with.
  EXPECT_EQ(RegEnumKeyExA(reader, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(
      RegCreateKeyExA(reader, "child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
      ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
  // Once closed, the handle is invalid for closing again and for every other call.
  EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(reader, "n", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  // reader was the second handle recorded (create's first, writer third), erased so TearDown does
  // not close it again.
  m_open.erase(m_open.begin() + 1);
}

TEST_F(Registry, EnumerationGivesKeysByNameAndValuesInOrderSet) {
  HKEY key = create("Enum");
  for (const char* sub : {"beta", "Alpha", "gamma"}) {
    HKEY child = nullptr;
    // The class string given at creation is kept and returned by enumeration.
    ASSERT_EQ(RegCreateKeyExA(key, sub, 0, const_cast<char*>("CString"), 0, KEY_READ, nullptr,
                              &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
  }
  for (const char* value : {"z", "a", "m"}) {
    ASSERT_EQ(setText(key, value, std::string(value) + '\0'), ERROR_SUCCESS);
  }

  std::vector<std::string> keys;
  char name[16];
  char className[16];
  DWORD length = sizeof name;
  DWORD classLength = sizeof className;
  for (DWORD i = 0; RegEnumKeyExA(key, i, name, &length, nullptr, className, &classLength,
                                  nullptr) == ERROR_SUCCESS;
       ++i) {
    keys.push_back(name);
    EXPECT_STREQ(className, "CString");
    // length and classLength are in-out sizes, so each round resets them to the buffers' full
    // sizes.
    length = sizeof name;
    classLength = sizeof className;
  }
  // Created as beta, Alpha, gamma, the subkeys enumerate by name instead.
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  length = 5;  // "gamma" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExA(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);

  std::vector<std::string> values;
  length = sizeof name;
  for (DWORD i = 0;
       RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i) {
    values.push_back(name);
    length = sizeof name;
  }
  // Values, unlike subkeys, come back in the order they were set, not by name.
  EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));
  BYTE data[1];
  DWORD size = sizeof data;
  length = sizeof name;
  std::strcpy(name, "untouched");
  // "z" with its terminator is 2 bytes but the buffer holds 1, so the call fails, reports 2 and
  // writes no name.
  EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 1u + 1u);  // "z" and its terminator
  EXPECT_STREQ(name, "untouched");
  // A name buffer of 1 cannot hold "z" and its terminator.
  length = 1;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
}

TEST_F(Registry, DeletionRemovesLeavesOnlyAndStaleHandlesSayDeleted) {
  HKEY login = create("Agent\\DefaultServer");
  ASSERT_EQ(setText(login, "SQL_A", std::string("sa\0", 3)), ERROR_SUCCESS);
  // Agent still holds DefaultServer, and only a key without subkeys is deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Agent"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "agent\\defaultserver"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Agent\\DefaultServer"), ERROR_FILE_NOT_FOUND);
  open("Agent\\DefaultServer", KEY_READ, ERROR_FILE_NOT_FOUND);
  DWORD size = 0;
  // The login handle stays open after its key is deleted, and every later call through it reports
  // ERROR_KEY_DELETED.
  EXPECT_EQ(RegQueryValueExA(login, "SQL_A", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(setText(login, "SQL_A", "x"), ERROR_KEY_DELETED);

  HKEY agent = open("Agent", KEY_ALL_ACCESS);
  ASSERT_EQ(setText(agent, "v", "x"), ERROR_SUCCESS);
  // Value names also match without regard to case when deleting.
  EXPECT_EQ(RegDeleteValueA(agent, "V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(agent, "v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(agent, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // An empty subkey name deletes the handle's own key, allowed now that Agent has no subkeys left.
  EXPECT_EQ(RegDeleteKeyA(agent, ""), ERROR_SUCCESS);  // the handle's own key
  // The root itself is never deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, RootsAreSeparateHivesKeptAsReadableText) {
  HKEY user = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orbenix\\Product Registration\\General",
                            0, nullptr, 0, KEY_SET_VALUE, nullptr, &user, nullptr),
            ERROR_SUCCESS);
  m_open.push_back(user);
  ASSERT_EQ(setText(user, "numOfProds", std::string("1\0\0\0", 4)), ERROR_SUCCESS);
  // Keys made below HKEY_CURRENT_USER are not seen below HKEY_LOCAL_MACHINE.
  open("Software\\Orbenix", KEY_READ, ERROR_FILE_NOT_FOUND);
  HKEY classes = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Software", 0, KEY_READ, &classes),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(classes, nullptr);

  // Each root's hive file is named after the root.
  std::ifstream file(m_root.path() / "registry" / "HKEY_CURRENT_USER.hive");
  std::stringstream text;
  text << file.rdbuf();
  // The value line gives its type and stored byte count, 4 here, while the quoted text stops at
  // the first zero byte.
  EXPECT_NE(
      text.str().find("[HKEY_CURRENT_USER\\Software\\Orbenix\\Product Registration\\General]\n"
                      "\"numOfProds\" = REG_SZ(4) \"1\"\n"),
      std::string::npos)
      << text.str();
}

// A hive may hold a scrambled password: it is its user's alone from its first write on, under
// the usual umask, and a rewrite makes it so again whatever was made of it meanwhile.
TEST_F(Registry, HivesStayReadableByTheirUserOnlyAcrossRewrites) {
  // Under 022 a file made with 0666 would stay readable by group and others, so 0600 must come
  // from the store.
  mode_t previous = umask(022);
  HKEY key = create(kAgentKey);
  ASSERT_EQ(setText(key, "SQLUserName", "sa"), ERROR_SUCCESS);
  std::filesystem::path hive = m_root.path() / "registry" / "HKEY_LOCAL_MACHINE.hive";
  auto mode = [&] {
    return std::filesystem::status(hive).permissions() & std::filesystem::perms::all;
  };
  const auto kOwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  EXPECT_EQ(mode(), kOwnerOnly);
  // Widens the file to 0744 outside the store; the rewrite below must bring it back to 0600.
  std::filesystem::permissions(hive, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  ASSERT_EQ(setText(key, "SQLUserName", "zz"), ERROR_SUCCESS);
  EXPECT_EQ(mode(), kOwnerOnly);
  umask(previous);
}

TEST_F(Registry, DamagedHiveIsReportedNotGuessed) {
  HKEY key = create("Kept");
  ASSERT_EQ(setText(key, "v", "x"), ERROR_SUCCESS);
  const std::filesystem::path hive = m_root.path() / "registry" / "HKEY_LOCAL_MACHINE.hive";
  std::stringstream whole;
  whole << std::ifstream(hive).rdbuf();
  std::string written = whole.str();
  // An unclosed bracket line, a hive cut before its final END line, and an empty file.
  const std::string damaged[] = {
      "ZARNAK REGISTRY 1\n[HKLM\\A\nEND\n",
      written.substr(0, written.rfind("END\n")),  // cut at a line boundary
      "",                                         // the store never writes an empty hive
  };
  for (const std::string& text : damaged) {
    // Writes the damaged text straight into the file, so the store meets it on its next read.
    std::ofstream(hive, std::ios::trunc) << text;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_BADDB) << text;
    // Even a write, which could replace the whole hive, is refused instead of rebuilding from
    // damaged text.
    EXPECT_EQ(setText(key, "v", "x"), ERROR_BADDB) << text;
    open("Kept", KEY_READ, ERROR_BADDB);
  }
}

TEST_F(Registry, ValuesLongerThanTheRegistryHoldsAreRefused) {
  HKEY key = create("Long");
  // Exactly kMaxValueDataLength bytes is accepted and one more is refused, leaving the longest
  // value intact.
  std::string longest(zkreg::kMaxValueDataLength, 'x');
  EXPECT_EQ(setText(key, "v", longest), ERROR_SUCCESS);
  EXPECT_EQ(setText(key, "w", longest + "x"), ERROR_INVALID_PARAMETER);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, longest.size());
}

TEST_F(Registry, ArmedFaultsFailTheNamedCallTheGivenNumberOfTimes) {
  HKEY key = create("Faults");
  // A count of 1 fails the call once and then lets it succeed, as the next two sets show.
  ASSERT_TRUE(zkreg::armFault("RegSetValueEx", ERROR_CANTWRITE, 1));
  // A count of 0 keeps failing the call until the faults are cleared.
  ASSERT_TRUE(zkreg::armFault("RegOpenKeyEx", ERROR_ACCESS_DENIED, 0));
  EXPECT_EQ(setText(key, "v", "x"), ERROR_CANTWRITE);
  EXPECT_EQ(setText(key, "v", "x"), ERROR_SUCCESS);
  open("Faults", KEY_READ, ERROR_ACCESS_DENIED);
  open("Faults", KEY_READ, ERROR_ACCESS_DENIED);
  // Each still-armed fault is listed as its call's name and code; the spent set fault is gone.
  EXPECT_EQ(zkreg::listFaults(), "RegOpenKeyEx 5\n");
  ASSERT_TRUE(zkreg::clearFaults());
  open("Faults", KEY_READ);
  // armFault refuses the name RegFlushKey.
  EXPECT_FALSE(zkreg::armFault("RegFlushKey", 5, 0));
}

}  // namespace
