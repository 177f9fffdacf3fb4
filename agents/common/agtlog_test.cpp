// The activity log: dated entries, pruning by age (a table of scenarios), the pruning file, the
// last-pruned date, failures that leave the log whole, and concurrent writers.
#include "agtlog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "agtrc.h"
#include "agttrc.h"
#include "basedata.h"
#include "filetext_testutil.h"
#include "hublorapi.h"
#include "msgout.h"
#include "nls_testutil.h"
#include "options.h"
#include "store.h"
#include "textline.h"

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The test's "now", taken once, so that a line and its expected copy carry the same time.
agentDateTime gNow;

// "date time" of the test's now moved by `days`, in the current formats.
std::string stamp(int days) {
  agentDateTime when;
  dateAddDays(&gNow, days, &when);
  char date[DATE_TEXT_SIZE], time[DATE_TEXT_SIZE];
  dateFormatParts(&when, date, time);
  return std::string(date) + " " + time;
}

// "@N text" is a line dated N days from now; any other line stands as it is.
std::string expand(const std::string& line) {
  if (line.empty() || line[0] != '@') return line;
  size_t blank = line.find(' ');
  return stamp(std::stoi(line.substr(1, blank - 1))) + line.substr(blank);
}

class ActivityLog : public nlstest::NlsFixture {
 protected:
  void SetUp() override {
    NlsFixture::SetUp();
    dateGetNow(&gNow);
    ASSERT_EQ(initRepository(fileText(ZK_MESSAGE_CATALOGUE)), 0);
    m_LogPath = dir() + "zarnaksql.log";
    std::ofstream(m_LogPath).close();
    ASSERT_EQ(m_Log.SetLogName(m_LogPath.c_str()), 0);
  }
  void writeLog(const std::vector<std::string>& lines) {
    std::ofstream out(m_LogPath, std::ios::trunc);
    for (const std::string& line : lines) out << expand(line) << "\n";
  }
  CLog m_Log;
  std::string m_LogPath;
};

struct PruneCase {
  const char* name;
  int retention;
  std::vector<std::string> before;
  std::vector<std::string> after;  // the lines kept, before the summary
  int pruned;                      // -1: nothing pruned (message 126)
  int read;
};

void PrintTo(const PruneCase& c, std::ostream* os) {
  *os << c.name;
}

class Pruning : public ActivityLog, public testing::WithParamInterface<PruneCase> {};

TEST_P(Pruning, KeepsTheRecentTailAndAppendsASummary) {
  const PruneCase& c = GetParam();
  writeLog(c.before);
  m_Log.SetRetentionDays(c.retention);
  ASSERT_EQ(m_Log.PruneLogFile(), 0);
  std::vector<std::string> lines = splitLines(fileText(m_LogPath));
  std::vector<std::string> want;
  for (const std::string& line : c.after) want.push_back(expand(line));
  want.push_back("Pruning the activity log: entries older than " + std::to_string(c.retention) +
                 " days are removed.");
  want.push_back(c.pruned < 0 ? std::string("Pruning done: no entries were old enough to remove.")
                              : "Pruning done: " + std::to_string(c.pruned) + " of " +
                                    std::to_string(c.read) + " lines were removed.");
  ASSERT_EQ(lines.size(), want.size()) << fileText(m_LogPath);
  for (size_t i = 0; i < lines.size(); ++i) {
    bool summary = i + 2 >= lines.size();  // dated with the pruning's own time: compare the text
    EXPECT_EQ(summary ? lines[i].substr(20) : lines[i], want[i]);
  }
  EXPECT_FALSE(std::filesystem::exists(dir() + logPruneFileName()));
}

const std::string kLong(2000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Pruning,
    testing::Values(
        PruneCase{"UndatedLeadingLines",
                  60,
                  {"no date here", "nor here", "@-1 recent", "undated after", "@-90 old after"},
                  {"@-1 recent", "undated after", "@-90 old after"},
                  2,
                  5},
        PruneCase{"ByAge", 60, {"@-90 a", "@-61 b", "@-60 c", "@0 d"}, {"@-60 c", "@0 d"}, 2, 4},
        PruneCase{"RetentionZero", 0, {"@0 a", "@0 b", "c"}, {}, 3, 3},
        PruneCase{"NothingOldEnough", 60, {"@-3 a", "@0 b"}, {"@-3 a", "@0 b"}, -1, 2},
        PruneCase{"EmptyLog", 60, {}, {}, -1, 0},
        PruneCase{"FutureDateCountsAsToday", 1, {"@5 ahead"}, {"@5 ahead"}, -1, 1},
        PruneCase{"LinesLongerThanAReadPiece",
                  60,
                  {"@-90 " + kLong, "@0 " + kLong},
                  {"@0 " + kLong},
                  1,
                  2},
        PruneCase{"DatedLinesOfAMultiLineEntry",
                  30,
                  {"@-40 first of two", "@-40 second of two", "@-2 next"},
                  {"@-2 next"},
                  2,
                  3}),
    [](const testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.name); });

TEST_F(ActivityLog, PrunesOnceADayAndRecordsWhen) {
  writeLog({"@-90 old", "@0 new"});
  ASSERT_EQ(m_Log.PruneLogFile(), 0);  // never pruned: the zero date
  agentDateTime last, now;
  m_Log.GetLastPruned(&last);
  dateGetNow(&now);
  EXPECT_EQ(dateDiffDays(&now, &last), 0);
  EXPECT_NE(dateYear(&last), 0);
  std::string afterFirst = fileText(m_LogPath);
  EXPECT_EQ(m_Log.PruneLogFile(), RC_LOG_PRUNE_NOT_DUE);
  EXPECT_EQ(fileText(m_LogPath), afterFirst);
  m_Log.SetLastPruned(stamp(-1).c_str());
  EXPECT_EQ(m_Log.PruneLogFile(), 0);
  m_Log.SetLastPruned(stamp(0).c_str());
  EXPECT_EQ(m_Log.PruneLogFile(), RC_LOG_PRUNE_NOT_DUE);
  m_Log.SetLastPruned("00/00/0000 00:00:00");
  EXPECT_EQ(m_Log.PruneLogFile(), 0);
  m_Log.SetRetentionDays(-1);
  m_Log.SetLastPruned("00/00/0000 00:00:00");
  EXPECT_EQ(m_Log.PruneLogFile(), RC_LOG_PRUNE_NOT_DUE);
}

TEST_F(ActivityLog, NoNameMeansNoLog) {
  CLog unnamed;
  EXPECT_EQ(unnamed.LogActivityLog("text"), RC_LOG_NAME_NOT_DEFINED);
  EXPECT_EQ(unnamed.PruneLogFile(), RC_LOG_NAME_NOT_DEFINED);
  EXPECT_EQ(unnamed.GetRetentionDays(), LOG_DEFAULT_RETENTION_DAYS);
}

TEST_F(ActivityLog, ALogInADirectoryThatDoesNotExistIsRefused) {
  std::string missing = dir() + "no/such/dir/zarnaksql.log";
  EXPECT_EQ(m_Log.SetLogName(missing.c_str()), 406);
  EXPECT_STREQ(m_Log.GetLogName(), m_LogPath.c_str());  // the name is unchanged
  std::filesystem::remove(m_LogPath);
  m_Log.SetLastPruned("00/00/0000 00:00:00");
  EXPECT_EQ(m_Log.PruneLogFile(), RC_LOG_OPEN_FOR_PRUNE_FAILED);
}

TEST_F(ActivityLog, APruningFileThatCannotBeCreatedLeavesTheLogWhole) {
  writeLog({"@-90 old", "@0 new"});
  std::string before = fileText(m_LogPath);
  // A name in the way of the file is passed over for another; no descriptor for the file is
  // what makes it fail: the lock file and the log take the two lowest free numbers, the file
  // would take the third, which the limit forbids.
  std::filesystem::create_directory(dir() + logPruneFileName());
  int free[3];
  for (int& fd : free) fd = open("/dev/null", O_RDONLY);
  for (int fd : free) close(fd);
  struct rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
  struct rlimit limit = previous;
  limit.rlim_cur = static_cast<rlim_t>(free[2]);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  int rc = m_Log.PruneLogFile();
  setrlimit(RLIMIT_NOFILE, &previous);
  EXPECT_EQ(rc, 406);
  EXPECT_EQ(fileText(m_LogPath), before);
  EXPECT_EQ(m_Log.PruneLogFile(), RC_LOG_PRUNE_NOT_DUE);  // a failed pruning counts for the day
  EXPECT_TRUE(std::filesystem::is_directory(dir() + logPruneFileName()));
}

TEST_F(ActivityLog, ALogNameWithoutADirectoryPrunesInTheCurrentDirectory) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir());
  CLog log;
  ASSERT_EQ(log.SetLogName("bare.log"), 0);
  log.LogActivityLog("entry");
  EXPECT_EQ(log.PruneLogFile(), 0);
  EXPECT_EQ(splitLines(fileText(dir() + "bare.log")).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir() + logPruneFileName()));
  std::filesystem::current_path(previous);
}

TEST_F(ActivityLog, EachLineOfAnEntryIsDatedAlike) {
  ASSERT_EQ(m_Log.LogActivityLog("first line\n\nsecond line\n"), 0);
  std::vector<std::string> lines = splitLines(fileText(m_LogPath));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(20), "first line");
  EXPECT_EQ(lines[1].substr(20), "second line");
  EXPECT_EQ(lines[0].substr(0, 20), lines[1].substr(0, 20));
  EXPECT_EQ(lines[0].find(' '), 10u);
}

TEST_F(ActivityLog, LogsAMessageWithItsInserts) {
  ASSERT_EQ(m_Log.LogActivityLog(5424, "login refused"), 0);
  EXPECT_EQ(m_Log.LogActivityLog(9999), RC_LOG_MSG_MISSING);
  takeCaught();
  std::vector<std::string> lines = splitLines(fileText(m_LogPath));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(20, 9), "ZUD5424E ");
  EXPECT_NE(lines[0].find("login refused"), std::string::npos);
}

TEST_F(ActivityLog, WritersAndPruningRunTogetherInLockOrder) {
  gLogP = &m_Log;
  constexpr int kThreads = 6;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        if (t % 2 == 0)
          gLogP->LogActivityLog("direct entry");
        else
          nlprintf(150);  // a warning: printed under the NLS mutex, then logged
      }
    });
  }
  for (int i = 0; i < 5; ++i) {
    m_Log.SetLastPruned("00/00/0000 00:00:00");
    EXPECT_EQ(m_Log.PruneLogFile(), 0);
  }
  for (std::thread& th : threads) th.join();
  gLogP = nullptr;
  takeCaught();
  int entries = 0;
  for (const std::string& line : splitLines(fileText(m_LogPath))) {
    ASSERT_EQ(line.find(' '), 10u) << line;  // every line whole and dated
    entries += line.find("direct entry") != std::string::npos ||
               line.find("ZUD0150W") != std::string::npos;
  }
  EXPECT_EQ(entries, kThreads * kEach);
}

// Runs that share one log each have a CLog of their own, and each prunes it at its start (a
// machine without a configuration file keeps no pruning date): no run's pruning may drop an
// entry that another run wrote meanwhile, nor a pruned copy that another run is writing.
TEST_F(ActivityLog, RunsThatShareTheLogKeepEveryEntryWhileEachPrunes) {
  constexpr int kRuns = 4;
  constexpr int kRounds = 25;
  std::vector<std::thread> runs;
  for (int r = 0; r < kRuns; ++r) {
    runs.emplace_back([this, r] {
      for (int round = 0; round < kRounds; ++round) {
        CLog log;
        ASSERT_EQ(log.SetLogName(m_LogPath.c_str()), 0);
        log.SetLastPruned("00/00/0000 00:00:00");
        EXPECT_EQ(log.PruneLogFile(), 0);
        std::string entry = "run " + std::to_string(r) + " round " + std::to_string(round);
        log.LogActivityLog((entry + " started").c_str());
        log.LogActivityLog((entry + " ended").c_str());
      }
    });
  }
  for (std::thread& run : runs) run.join();
  takeCaught();
  std::string text = fileText(m_LogPath);
  for (int r = 0; r < kRuns; ++r) {
    for (int round = 0; round < kRounds; ++round) {
      std::string entry = "run " + std::to_string(r) + " round " + std::to_string(round);
      EXPECT_NE(text.find(entry + " started\n"), std::string::npos) << entry;
      EXPECT_NE(text.find(entry + " ended\n"), std::string::npos) << entry;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(m_LogPath + ".lock"));
}

// The writers of a file in a folder another user may write to: a link planted at each name the
// writer uses for its temporary or lock file, or at the name of the file itself, to a file of
// that user's (or to none, where creating one is the harm), or at a folder on its way to a folder
// of theirs. The planted files and links stay as they are; the writer does its job, its result a
// regular file with the mode it had (a kept password's 0600; a file made new over a link, the
// umask's, never the link target's), or refuses a link at the name of a file the user named for
// appending, or on its way.
struct PlantedCase {
  const char* name;
  const char* target;  // made with "old\n", mode 0600, unless a link is planted at its name
  std::vector<std::string> (*planted)();  // names of the links, in the target's folder
  bool dangling;                          // the links lead to no file
  bool (*run)(const std::string& target);
  const char* expected;  // a text the target holds afterwards; null where the writer refuses
  mode_t umask = 0;      // the writer's umask, when not 0
  bool folders = false;  // the links lead to (empty) folders, the target's folder among them
};

void PrintTo(const PlantedCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::string> storeNames() {
  std::vector<std::string> names;
  for (int n = 0; n < 32; ++n) {
    names.push_back("agent.cfg.new" + std::to_string(getpid()) + "." + std::to_string(n));
  }
  return names;
}

const PlantedCase kPlantedCases[] = {
    {"ConfigurationStore", "agent.cfg", storeNames, false,
     [](const std::string& target) {
       CTextLineList list;
       list.addLine("BUFFers 4");
       return list.store(target.c_str()) == RC_OK;
     },
     "BUFFers 4\n"},
    {"LogPrune", "zarnaksql.log", [] { return std::vector<std::string>{logPruneFileName()}; },
     false,
     [](const std::string& target) {
       CLog log;
       return log.SetLogName(target.c_str()) == 0 && log.PruneLogFile() == 0;
     },
     "Pruning done"},
    {"LogLock", "zarnaksql.log", [] { return std::vector<std::string>{"zarnaksql.log.lock"}; },
     true,
     [](const std::string& target) {
       CLog log;
       return log.SetLogName(target.c_str()) == 0 && log.LogActivityLog("an entry") == 0;
     },
     " an entry\n"},
    {"KeptPassword", "client/node1.pwd",
     [] { return std::vector<std::string>{"client/node1.pwd"}; }, false,
     [](const std::string& target) {
       try {
         hublor::Store::open(target.substr(0, target.rfind("client/")))
             ->keepPassword("node1", "secret");
         return true;
       } catch (const hublor::StoreError&) {
         return false;
       }
     },
     "secret"},
    {"TraceFile", "t.txt", [] { return std::vector<std::string>{"t.txt"}; }, false,
     [](const std::string& target) {
       CTrace trace;
       return trace.open(target.c_str()) == RC_FILE_LINK_REFUSED;
     },
     nullptr},
    {"ActivityLogNamed", "activity.log", [] { return std::vector<std::string>{"activity.log"}; },
     true,
     [](const std::string& target) {
       CLog log;
       return log.SetLogName(target.c_str()) == RC_FILE_LINK_REFUSED &&
              log.LogActivityLog("an entry") == RC_LOG_NAME_NOT_DEFINED;
     },
     nullptr},
    {"ConfigurationOverALink", "agent.cfg", [] { return std::vector<std::string>{"agent.cfg"}; },
     false,
     [](const std::string& target) {
       CTextLineList list;
       list.addLine("BUFFers 4");
       return list.store(target.c_str()) == RC_OK;
     },
     "BUFFers 4\n", 077},
    {"TraceFileThroughAFolderLink", "linked/t.txt",
     [] { return std::vector<std::string>{"linked"}; }, false,
     [](const std::string& target) {
       CTrace trace;
       return trace.open(target.c_str()) == RC_FILE_LINK_REFUSED;
     },
     nullptr, 0, true},
};

class PlantedLinks : public ActivityLog, public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLinks, AreNeitherFollowedNorReplaced) {
  namespace fs = std::filesystem;
  const PlantedCase& c = GetParam();
  fs::permissions(dir(), fs::perms::all | fs::perms::sticky_bit);  // as a shared folder is
  std::string target = dir() + c.target;
  std::vector<std::string> links = c.planted();
  if (!c.folders) fs::create_directories(fs::path(target).parent_path());
  if (!c.folders && std::find(links.begin(), links.end(), c.target) == links.end()) {
    writeFileText(target, "old\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  }
  for (size_t n = 0; n < links.size(); ++n) {
    std::string victim = dir() + "victim" + std::to_string(n);
    if (c.folders) {
      fs::create_directory(victim);
    } else if (!c.dangling) {
      writeFileText(victim, "another user's\n");
      fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    }
    fs::create_symlink(victim, dir() + links[n]);
  }
  mode_t umaskBefore = c.umask != 0 ? ::umask(c.umask) : 0;
  EXPECT_TRUE(c.run(target));
  if (c.umask != 0) ::umask(umaskBefore);
  takeCaught();
  if (c.expected != nullptr) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_NE(fileText(target).find(c.expected), std::string::npos) << fileText(target);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  for (size_t n = 0; n < links.size(); ++n) {
    std::string victim = dir() + "victim" + std::to_string(n);
    // A link at the target's name is replaced by the file written, or stays where refused.
    if (links[n] != c.target || c.expected == nullptr) {
      EXPECT_TRUE(fs::is_symlink(dir() + links[n])) << links[n];
    }
    if (c.folders) {
      EXPECT_TRUE(fs::is_empty(victim)) << victim;
    } else if (c.dangling) {
      EXPECT_FALSE(fs::exists(victim)) << victim;
    } else {
      EXPECT_EQ(fileText(victim), "another user's\n") << victim;
      EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                      fs::perms::group_read |
                                                      fs::perms::others_read)
          << victim;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, PlantedLinks, testing::ValuesIn(kPlantedCases),
                         [](const testing::TestParamInfo<PlantedCase>& info) {
                           return std::string(info.param.name);
                         });

// The readers of a file in a folder another user may write to, or of one the user names there:
// a pipe planted at its name holds none of them (each is refused), and a link to a file of that
// user's is refused, not read through.
struct PlantedReadCase {
  const char* name;
  const char* file;  // in the shared folder
  // Reads the file; true when the reader refused it.
  bool (*refused)(const std::string& file);
};

void PrintTo(const PlantedReadCase& c, std::ostream* os) {
  *os << c.name;
}

const PlantedReadCase kPlantedReadCases[] = {
    {"Configuration", "agent.cfg",
     [](const std::string& file) {
       BaseDataClass data(file.c_str());
       char value[16] = "";
       return data.loadRc() == RC_FILE_READ_REFUSED &&
              data.getValue("BUFFers ", value, sizeof value) == 0;
     }},
    {"KeptPassword", "client/NODE1.pwd",
     [](const std::string& file) {
       auto store = hublor::Store::open(file.substr(0, file.rfind("client/")));
       try {
         store->keptPassword("NODE1");
         return false;
       } catch (const hublor::StoreError&) {
         return true;
       }
     }},
    {"StorageOptionFile", "dpelk.opt",
     [](const std::string& file) {
       hublor::ClientOptions options;
       std::string problem;
       return hublor::readOptionFile(file, options, &problem) == PELK_RC_OPTION_FILE &&
              options.nodeName.empty();
     }},
};

class PlantedFiles : public ActivityLog, public testing::WithParamInterface<PlantedReadCase> {};

TEST_P(PlantedFiles, AreNeitherWaitedOnNorReadThrough) {
  namespace fs = std::filesystem;
  const PlantedReadCase& c = GetParam();
  std::string file = dir() + c.file;
  fs::create_directories(fs::path(file).parent_path());
  // The file's folder as a shared folder is.
  fs::permissions(fs::path(file).parent_path(), fs::perms::all | fs::perms::sticky_bit);
  std::string victim = dir() + "victim";
  writeFileText(victim, "NODENAME thief\nBUFFers 2\n");
  for (const char* planted : {"pipe", "link"}) {
    SCOPED_TRACE(planted);
    fs::remove(file);
    if (std::string(planted) == "pipe") {
      ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
    } else {
      fs::create_symlink(victim, file);
    }
    std::future<bool> refused = std::async(std::launch::async, c.refused, file);
    if (refused.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the reader waits on the " << planted;
      ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go: a writer came and went
    }
    EXPECT_TRUE(refused.get());
  }
  takeCaught();
}

INSTANTIATE_TEST_SUITE_P(Readers, PlantedFiles, testing::ValuesIn(kPlantedReadCases),
                         [](const testing::TestParamInfo<PlantedReadCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
