#include "store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "catalog.h"
#include "root.h"

namespace fs = std::filesystem;

namespace hublor {
namespace {

// Staged data goes into a file made new: a link another user put at the next data file's name is
// passed over, its target left as it was, and the file's name is the one written.
TEST(Store, StagedDataPassesOverALinkAtItsName) {
  zkroot::ScopedRoot root;
  auto store = Store::open(root.path() / "store");
  std::string planted = store->newDataName();
  fs::path victim = root.path() / "victim";
  std::ofstream(victim) << "theirs";
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::create_symlink(victim, store->dataPath(0, planted));
  StagedFile file(*store, planted);
  ASSERT_TRUE(file.write("mine", 4));
  file.keep();
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
  EXPECT_EQ(fs::status(victim).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_NE(file.name(), planted);
  fs::path written = store->dataPath(0, file.name());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << written;
  EXPECT_EQ(fs::file_size(written), 4u);
}

// Opening a store removes the data files no version names whose process has ended, and the
// folders they leave empty; a file a version names stays, in a process's folder or, in an older
// store, in the folder of its id's last byte under its id.
TEST(Store, OpeningRemovesOnlyTheDataNoVersionNames) {
  fs::path dir = fs::path(testing::TempDir()) / ("store_test-" + std::to_string(getpid()));
  fs::remove_all(dir);
  {
    auto store = Store::open(dir);
    store->connect()->exec(
        "INSERT INTO versions(id, node, fs, hl, ll, type, owner, state, mc, dest, copy_group, "
        "ins_time, active_seq, size, size_estimate, compressed, info, file) VALUES "
        "(171, 'N', 'F', 'H', 'L', 1, '', 1, 'M', 'D', 1, 0, 1, 0, 0, 0, x'', ''), "
        "(172, 'N', 'F', 'H', 'L', 1, '', 1, 'M', 'D', 1, 0, 2, 0, 0, 0, x'', '1-dead/3.dat')");
  }
  struct Case {
    const char* file;  // below data/
    bool kept;
  } cases[] = {
      {"ab/171.dat", true},    // named by its id
      {"ab/999.dat", false},   // an id no version has
      {"1-dead/3.dat", true},  // named
      {"1-dead/4.dat", false}, {"2-dead/5.dat", false}, {"stray.dat", false},
  };
  for (const Case& c : cases) {
    fs::create_directories((dir / "data" / c.file).parent_path());
    std::ofstream(dir / "data" / c.file) << "x";
  }
  Store::open(dir);  // the first one has gone: a second opening, as by another process
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / "data" / c.file), c.kept) << c.file;
  EXPECT_TRUE(fs::exists(dir / "data" / "1-dead"));
  EXPECT_FALSE(fs::exists(dir / "data" / "2-dead"));
  fs::remove_all(dir);
}

// The sweep at each opening looks up the files it finds: with 2,000 versions kept it costs what
// it cost with 20, however many name files that have gone or one file that is there (inactive
// copies sharing their data).
TEST(Store, TheSweepCostsTheFilesOnDiskNotTheVersionsKept) {
  fs::path dir = fs::path(testing::TempDir()) / ("store_sweep_test-" + std::to_string(getpid()));
  fs::remove_all(dir);
  auto store = Store::open(dir);
  auto catalog = store->connect();
  int added = 0;
  auto addVersions = [&](int count) {
    WriteTxn txn(*catalog);
    Stmt add = catalog->prepare(
        "INSERT INTO versions(node, fs, hl, ll, type, owner, state, mc, dest, copy_group, "
        "ins_time, active_seq, size, size_estimate, compressed, info, file) VALUES "
        "('N', 'F', 'H', 'L', 1, '', 2, 'M', 'D', 1, 0, 1, 0, 0, 0, x'', ?)");
    for (int i = 0; i < count; i++, added++) {
      add.reset();
      add.bind(1, added % 2 == 0 ? "1-dead/kept.dat" : "1-dead/" + std::to_string(added) + ".dat")
          .run();
    }
    txn.commit();
  };
  auto sweep = [&] {
    for (const char* file : {"1-dead/kept.dat", "1-dead/orphan.dat", "ab/171.dat"}) {
      fs::create_directories((dir / "data" / file).parent_path());
      std::ofstream(dir / "data" / file) << "x";
    }
    int64_t steps = 0;
    catalog->countSteps(&steps);
    store->removeOrphanDataFiles(*catalog);
    catalog->countSteps(nullptr);
    EXPECT_TRUE(fs::exists(dir / "data" / "1-dead" / "kept.dat"));
    EXPECT_FALSE(fs::exists(dir / "data" / "1-dead" / "orphan.dat"));
    EXPECT_FALSE(fs::exists(dir / "data" / "ab"));
    return steps;
  };
  addVersions(20);
  int64_t few = sweep();
  addVersions(1980);
  EXPECT_LE(sweep(), few + 100) << few;
  catalog.reset();
  store.reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hublor
