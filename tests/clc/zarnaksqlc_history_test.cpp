// Random histories of a database as its users make them: changes, full, differential and log
// backups, and restores over the database (the listed full backup alone, the listed full and
// differential backups, all that is listed, an older full backup by its object, a stop time).
// After every backup that ends 0 the ordinary restore of what is listed into a copy holds the
// database's bytes at that backup; a refused backup stores nothing; a restore to a stop time
// that ends 0 holds the bytes the database held then. ZARNAK_HISTORY_SEEDS gives the number of
// histories (one by default), ZARNAK_HISTORY_STEPS their length.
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
  void restoreOver(int way) {
    switch (way) {
      case 0:
        run({"restore", m_Db, "full", "/replace"});
        return;
      case 1:
        if (run({"restore", m_Db, "full", "/replace", "/recovery=no"}).exitCode == 0)
          run({"restore", m_Db, diffListed() ? "diff" : "log=*"});
        return;
      case 2:
        if (run({"restore", m_Db, "full", "/replace", "/recovery=no"}).exitCode != 0) return;
        if (diffListed()) run({"restore", m_Db, "diff", "/recovery=no"});
        run({"restore", m_Db, "log=*"});
        return;
      default: {
        std::smatch match;
        std::string out = listed();
        if (std::regex_search(out, match,
                              std::regex(R"(Inactive, [^\n]*object (\d{14}\\[0-9A-F]{8}))")))
          run({"restore", m_Db, "full", "/replace", "/object=" + match[1].str()});
        return;
      }
    }
  }
  std::string m_Db;
  int m_Copies = 0;
};

TEST_F(ZarnaksqlcHistory, EveryBackupMadeComesBackFromWhatIsListed) {
  int seeds = fromEnvironment("ZARNAK_HISTORY_SEEDS", 1);
  int steps = fromEnvironment("ZARNAK_HISTORY_STEPS", 10);
  for (int seed = 1; seed <= seeds; seed++) {
    std::mt19937 random(static_cast<unsigned>(seed));
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    m_Db = "hist" + std::to_string(seed);
    makeDatabase(m_Db);
    ASSERT_EQ(backup("full").exitCode, 0);
    std::string stop;
    std::vector<std::string> atStop;
    std::string done;
    for (int step = 0; step < steps; step++) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ": " + done);
      int what = pick(10);
      if (what < 3) {
        change(m_Db, 100 * seed + step);
        done += "change; ";
        if (stop.empty() && pick(2) == 0) {
          atStop = sums(m_Db);
          std::this_thread::sleep_for(std::chrono::milliseconds(1100));
          std::time_t now = std::time(nullptr);
          char text[32];
          std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
          stop = text;
          std::this_thread::sleep_for(std::chrono::milliseconds(1100));
          done += "stop time; ";
        }
        continue;
      }
      if (what < 8) {
        const char* type = what < 5 ? "log" : what < 7 ? "diff" : "full";
        std::string before = listed();
        zkrun::ProgramRun b = backup(type);
        done += std::string(type) + (b.exitCode == 0 ? "; " : " (refused); ");
        if (b.exitCode != 0) {
          EXPECT_EQ(listed(), before) << b.out;
          continue;
        }
        std::vector<std::string> backedUp = sums(m_Db);
        std::string why;
        EXPECT_EQ(restoreCopy("", &why), backedUp) << why;
        continue;
      }
      int way = pick(4);
      restoreOver(way);
      done += "restore way " + std::to_string(way) + "; ";
    }
    if (!stop.empty()) {
      std::string why;
      std::vector<std::string> copy = restoreCopy(stop, &why);
      if (!copy.empty()) {
        EXPECT_EQ(copy, atStop) << "seed " << seed << ": " << done << why;
      }
    }
  }
}

}  // namespace
