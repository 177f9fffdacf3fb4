// Random histories of a database as its users make them: changes, full, differential and log
// backups, and restores over the database (the listed full backup alone, the listed full and
// differential backups, all that is listed, an older full backup by its object, a stop time),
// weighted towards where restores meet the log chain: several restores in one history, and
// backups made at once after a restore, with no change in between. After every backup that ends
// 0 the ordinary restore of what is listed into a copy holds the database's bytes at that backup;
// a refused backup stores nothing; a restore to a stop time that ends 0, over the database or
// into a copy, holds the bytes the database held then. ZARNAK_HISTORY_SEEDS gives the number of
// histories (two by default), ZARNAK_HISTORY_SEED one history alone, ZARNAK_HISTORY_STEPS their
// length.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "outputcheck.h"
#include "sqlmachine.h"

namespace fs = std::filesystem;

namespace {

int fromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

class ZarnaksqlcHistory : public SqlMachine {
 protected:
  zkrun::ProgramRun backup(const std::string& type) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    return run({"backup", m_Db, type});
  }
  std::string listed() { return run({"q", "hublor", m_Db, "/all"}).out; }
  bool diffListed() { return std::regex_search(listed(), std::regex(R"(DiffFull\nActive)")); }
  // The ordinary restore of what is listed into a fresh copy, with a stop time when given;
  // the copy's bytes, or empty when a step did not end 0 (the text then in *whyP).
  std::vector<std::string> restoreCopy(const std::string& stop, std::string* whyP) {
    std::string copy = "copy" + std::to_string(++m_Copies);
    fs::path folder = m_Root.path() / copy;
    fs::create_directories(folder);
    std::string list = listed();
    bool diff = std::regex_search(list, std::regex(R"(DiffFull\nActive)"));
    bool logs = std::regex_search(list, std::regex(R"(Log\nActive)"));
    if (!stop.empty() && !logs) {
      *whyP = "no log is listed to restore to the stop time";
      return {};
    }
    std::vector<zkrun::ProgramRun> runs;
    runs.push_back(run({"restore", m_Db, "full", "/into=" + copy,
                        std::string("/recovery=") + (diff || logs ? "no" : "yes"),
                        "/relocate=" + m_Db + "_data," + m_Db + "_log",
                        "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()}));
    if (runs.back().exitCode == 0 && diff) {
      runs.push_back(run({"restore", m_Db, "diff", "/into=" + copy,
                          std::string("/recovery=") + (logs ? "no" : "yes")}));
    }
    if (runs.back().exitCode == 0 && logs) {
      std::vector<std::string> restore = {"restore", m_Db, "log=*", "/into=" + copy};
      if (!stop.empty()) restore.push_back("/stopat=" + stop);
      runs.push_back(run(restore));
    }
    *whyP = runs.back().out;
    if (runs.back().exitCode != 0) return {};
    return sums(copy);
  }
  // A restore over the database in one of kRestoreWays; what was done, for the trace.
  static constexpr int kRestoreWays = 5;
  std::string restoreOver(int way) {
    switch (way) {
      case 0:
        return "restore full" + ended(run({"restore", m_Db, "full", "/replace"}));
      case 1: {
        std::string done = "restore full, ";
        if (run({"restore", m_Db, "full", "/replace", "/recovery=no"}).exitCode != 0)
          return done + "(refused)";
        if (diffListed()) return done + "diff" + ended(run({"restore", m_Db, "diff"}));
        return done + "logs" + ended(run({"restore", m_Db, "log=*"}));
      }
      case 2: {
        if (run({"restore", m_Db, "full", "/replace", "/recovery=no"}).exitCode != 0)
          return "restore all (refused)";
        if (diffListed()) run({"restore", m_Db, "diff", "/recovery=no"});
        return "restore all" + ended(run({"restore", m_Db, "log=*"}));
      }
      case 3: {
        std::smatch match;
        std::string out = listed();
        if (!std::regex_search(out, match,
                               std::regex(R"(Inactive, [^\n]*object (\d{14}\\[0-9A-F]{8}))")))
          return restoreOver(0);
        return "restore older full" +
               ended(run({"restore", m_Db, "full", "/replace", "/object=" + match[1].str()}));
      }
      default: {
        if (m_Stop.empty()) return restoreOver(0);
        std::string done = "restore to the stop time";
        if (run({"restore", m_Db, "full", "/replace", "/recovery=no"}).exitCode != 0)
          return done + " (refused)";
        if (diffListed()) run({"restore", m_Db, "diff", "/recovery=no"});
        zkrun::ProgramRun logs = run({"restore", m_Db, "log=*", "/stopat=" + m_Stop});
        if (logs.exitCode == 0) {
          EXPECT_EQ(sums(m_Db), m_AtStop) << done << "\n" << logs.out;
          return done;
        }
        // Not reached: the database is brought back online from its listed full backup.
        return done + " (refused), " + restoreOver(0);
      }
    }
  }
  static std::string ended(const zkrun::ProgramRun& r) {
    return r.exitCode == 0 ? "" : " (refused)";
  }
  // The time now as a stop time, with the database's bytes then.
  void markStop() {
    m_AtStop = sums(m_Db);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    m_Stop = text;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  // One random history: its steps are added to m_Done as they are made.
  void history(int seed, int steps) {
    std::mt19937 random(static_cast<unsigned>(seed));
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    m_Db = "hist" + std::to_string(seed);
    m_Stop.clear();
    makeDatabase(m_Db);
    ASSERT_EQ(backup("full").exitCode, 0);
    m_Done = "full; ";
    bool restored = false;
    for (int step = 0; step < steps; step++) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", the steps before this one: " + m_Done);
      // Right after a restore, half the time a backup follows at once (a quiet database).
      int what = restored && pick(2) == 0 ? 3 + pick(5) : pick(12);
      restored = false;
      if (what < 3) {
        change(m_Db, 100 * seed + step);
        m_Done += "change; ";
        if (m_Stop.empty() && pick(2) == 0) {
          markStop();
          m_Done += "stop time; ";
        }
        continue;
      }
      if (what < 9) {
        const char* type = what < 6 ? "log" : what < 8 ? "diff" : "full";
        std::string before = listed();
        zkrun::ProgramRun b = backup(type);
        m_Done += std::string(type) + (b.exitCode == 0 ? "; " : " (refused); ");
        if (b.exitCode != 0) {
          EXPECT_EQ(listed(), before) << type << " refused\n" << b.out;
          continue;
        }
        std::vector<std::string> backedUp = sums(m_Db);
        std::string why;
        EXPECT_EQ(restoreCopy("", &why), backedUp) << "after the " << type << "\n" << why;
        continue;
      }
      m_Done += restoreOver(pick(kRestoreWays)) + "; ";
      restored = true;
    }
    if (!m_Stop.empty()) {
      std::string why;
      std::vector<std::string> copy = restoreCopy(m_Stop, &why);
      if (!copy.empty()) {
        EXPECT_EQ(copy, m_AtStop) << "seed " << seed << ": " << m_Done << why;
      }
    }
  }
  std::string m_Db;
  std::string m_Stop;
  std::vector<std::string> m_AtStop;
  std::string m_Done;
  int m_Copies = 0;
};

TEST_F(ZarnaksqlcHistory, EveryBackupMadeComesBackFromWhatIsListed) {
  int steps = fromEnvironment("ZARNAK_HISTORY_STEPS", 10);
  if (int seed = fromEnvironment("ZARNAK_HISTORY_SEED", 0); seed > 0) {
    history(seed, steps);
    return;
  }
  int seeds = fromEnvironment("ZARNAK_HISTORY_SEEDS", 2);
  for (int seed = 1; seed <= seeds; seed++) history(seed, steps);
}

}  // namespace
