#include "store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "catalog.h"

namespace fs = std::filesystem;

namespace hublor {
namespace {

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
