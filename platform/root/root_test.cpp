#include "root.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "newfile.h"

namespace fs = std::filesystem;

TEST(Root, ScopedRootIsFreshAndRestoresTheEnvironment) {
  setenv("ZARNAK_ROOT", "/nonexistent/outer", 1);
  fs::path inner;
  {
    zkroot::ScopedRoot root;
    inner = root.path();
    EXPECT_EQ(zkroot::rootDir(), inner);
    EXPECT_TRUE(fs::is_empty(inner));
    fs::path hub = zkroot::stateDir("hublor/store");
    EXPECT_EQ(hub, inner / "hublor/store");
    EXPECT_TRUE(fs::is_directory(hub));
  }
  EXPECT_FALSE(fs::exists(inner));
  EXPECT_EQ(zkroot::rootDir(), "/nonexistent/outer");
  unsetenv("ZARNAK_ROOT");
}

TEST(Root, DefaultsBelowHome) {
  unsetenv("ZARNAK_ROOT");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(zkroot::rootDir(), "/home/someone/.local/share/zarnaksql");
  setenv("ZARNAK_ROOT", "", 1);
  EXPECT_EQ(zkroot::rootDir(), "/home/someone/.local/share/zarnaksql");
  unsetenv("ZARNAK_ROOT");
}

// Without HOME, the root is below the user's home as the password database gives it, never a
// fixed folder of the temporary folder that another user could make first.
TEST(Root, WithoutHomeTheUsersHomeFromThePasswordDatabase) {
  unsetenv("ZARNAK_ROOT");
  unsetenv("HOME");
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(zkroot::rootDir(), fs::path(entry->pw_dir) / ".local/share/zarnaksql");
}

// A folder of the temporary folder is the root only when it is the user's own and closed to others.
TEST(Root, PrivateDirAcceptsOnlyAFolderOfTheUsersOwnThatOthersCannotWrite) {
  zkroot::ScopedRoot root;
  fs::path mine = root.path() / "mine";
  ASSERT_TRUE(zkroot::privateDir(mine));  // made here
  EXPECT_EQ(fs::status(mine).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(zkroot::privateDir(mine));  // and found again
  struct Case {
    const char* name;
    void (*make)(const fs::path& path, const fs::path& mine);
  };
  const Case cases[] = {
      {"writable by all",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::all);
       }},
      {"writable by its group",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::owner_all | fs::perms::group_all);
       }},
      {"a link to a private folder",
       [](const fs::path& p, const fs::path& m) { fs::create_directory_symlink(m, p); }},
      {"a file", [](const fs::path& p, const fs::path&) { std::ofstream(p) << "x"; }},
      {"another user's",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::owner_all);
         if (chown(p.c_str(), geteuid() + 1, getegid()) != 0) fs::remove(p);  // not root: none
       }},
  };
  for (const Case& c : cases) {
    fs::path path = root.path() / c.name;
    c.make(path, mine);
    if (!fs::exists(fs::symlink_status(path))) continue;
    EXPECT_FALSE(zkroot::privateDir(path)) << c.name;
  }
}

// A temporary file is made new under a name no one else has: a link planted at the first name
// is passed over and its target left as it is; the file takes the mode of the file it models.
TEST(NewFile, PassesOverAPlantedLinkAndTakesTheModelsMode) {
  zkroot::ScopedRoot root;
  std::string dir = root.path().string() + "/";
  std::ofstream(dir + "victim") << "theirs";
  fs::permissions(dir + "victim",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::create_symlink(dir + "victim", dir + "t.tmp");
  std::ofstream(dir + "model") << "";
  fs::permissions(dir + "model", fs::perms::owner_read | fs::perms::group_read);
  std::string path;
  int fd =
      zkroot::createNewFile(dir + "t.tmp", dir + "t.", ".tmp", 0666, (dir + "model").c_str(), path);
  ASSERT_GE(fd, 0);
  EXPECT_NE(path, dir + "t.tmp");
  EXPECT_EQ(write(fd, "mine", 4), 4);
  ASSERT_TRUE(zkroot::renameWrittenOver(fd, path, dir + "result"));
  std::ifstream victim(dir + "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "theirs");
  EXPECT_TRUE(fs::is_symlink(dir + "t.tmp"));
  EXPECT_EQ(fs::status(dir + "result").permissions(),
            fs::perms::owner_read | fs::perms::group_read);
  // A lock file is never a link's target.
  EXPECT_LT(zkroot::openLockFile(dir + "t.tmp"), 0);
  EXPECT_LT(zkroot::openLockFile(dir), 0);
  int lock = zkroot::openLockFile(dir + "t.lock");
  EXPECT_GE(lock, 0);
  close(lock);
}
