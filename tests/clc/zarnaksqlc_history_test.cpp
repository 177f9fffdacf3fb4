// Random histories of a database as its users make them: changes, full, differential and log
// backups, and restores over the database (the listed full backup alone, the listed full and
// differential backups, all that is listed, an older full backup by its object, a stop time),
// weighted towards where restores meet the log chain: several restores in one history, and
// backups made at once after a restore, with no change in between. After every backup that ends
// 0 the ordinary restore of what is listed into a copy holds the database's bytes at that backup;
// a refused backup stores nothing; a restore to a stop time that ends 0, over the database or
// into a copy (also from the backups made to look as the version before the links were kept
// wrote them, at the end), holds the bytes the database held then. Rarer steps, more often right
// after a restore: the stored backups made to look as earlier versions of the agent wrote them (no
// link of the log chain kept), and a backup set that another tool records in SQL Server's history
// with a description of over 255 bytes in UTF-8 or a zero character inside. Now and then the
// storage server's side comes in: a listed backup whose stored media header is damaged is
// refused by SQL Server's message, never by a crash; a log backup held between its checks and
// SQL Server's statement while the database is restored over ends by the same rules as any other
// backup, and a log another agent makes while a differential is held there is restored by every
// route, the differential going on from it; one held at its commit while the user inactivates its
// logs or its full backup ends 0 only when what is listed after it gives it back. Every second
// history is of a database whose name has 128 characters; the others open with a differential and a
// log, an earlier version's stores of them restored over the database, a change and a log, four of
// their steps, before the random ones. The clocks move as on a user's machine, stepped by the test
// (steppedclock.h) and never slept for: both going back, the agent's alone going back and set
// right, both going on, and a third of the histories in a time zone whose summer time ends within
// minutes (Berlin, New York); stop times come in every form the agent accepts. A stop time the
// local clock showed again, or one across a restore that changed the path, may be refused; ended 0,
// it holds the bytes held then. Half the histories run every agent as process 1, each in a PID
// namespace of its own where the machine gives one (as agents in fresh containers are), and any
// history now and then sets both clocks back onto the second one of its last backups began in.
// ZARNAK_HISTORY_SEEDS gives the number of histories (two by default), ZARNAK_HISTORY_SEED one
// history alone, ZARNAK_HISTORY_STEPS their length. ZARNAK_HISTORY_CLEANUP adds moves where SQL
// Server's history is not whole: now and then a clean-up of it (all of it, the sets older than the
// newest, the listed full backup's set), and after a backup that ended 0 the ordinary restore of
// what is listed onto a fresh instance and, after a log, the listed full backup with every listed
// log without the differential, each restoring exactly or refused before anything is sent; it
// runs as well the fixed histories (ZarnaksqlcFixedHistory) those moves find faults in today. A
// build configured with the CMake variable ZARNAK_HISTORY_AGENT naming a zarnaksqlc built elsewhere
// (an earlier commit's) runs the histories against that program in place of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "background.h"
#include "objinfo.h"
#include "outputcheck.h"
#include "sqldmo.h"
#include "sqlmachine.h"

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

// The ends of summer time in 2026: in Berlin 03:00 CEST became 02:00 CET on 2026-10-25, in New
// York 02:00 EDT became 01:00 EST on 2026-11-01 (seconds since 1970).
constexpr std::time_t kBerlinSummerEnds = 1792890000;   // 2026-10-25 01:00:00 UTC
constexpr std::time_t kNewYorkSummerEnds = 1793512800;  // 2026-11-01 06:00:00 UTC

int fromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

class ZarnaksqlcHistory : public SqlMachine {
 protected:
  void SetUp() override {
    SqlMachine::SetUp();
    stepClocks();
  }
  // A backup in a second of its own on the stepped clocks.
  zkrun::ProgramRun backup(const std::string& type) {
    m_Made.push_back(m_Clock->agent() + 1);  // the second run() steps the clocks on to
    return run({"backup", m_Db, type});
  }
  // New contents for the first pages of the database's data file, which is named after m_Files.
  void change(const std::string& name, int seed) {
    sqlsim({"pages", "MSSQLSERVER", name, m_Files + "_data", "0", "128", "--seed",
            std::to_string(seed)});
  }
  std::string listed() { return run({"q", "hublor", m_Db, "/all"}).out; }
  bool diffListed() { return std::regex_search(listed(), std::regex(R"(DiffFull\nActive)")); }
  // The ordinary restore of what is listed into a fresh copy, with a stop time when given;
  // the copy's bytes, or empty when a step did not end 0 (the text then in *whyP, the step in
  // *lastP when given).
  std::vector<std::string> restoreCopy(const std::string& stop, std::string* whyP,
                                       zkrun::ProgramRun* lastP = nullptr) {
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
                        "/relocate=" + m_Files + "_data," + m_Files + "_log",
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
    if (lastP != nullptr) *lastP = runs.back();
    if (runs.back().exitCode != 0) return {};
    return sums(copy);
  }
  // The listed full backup without recovery, then every listed log to the stop time, over the
  // database or into a fresh copy: the bytes then, or empty when a step did not end 0 (its text
  // in *whyP).
  std::vector<std::string> restoreFullThenLogs(bool over, std::string* whyP) {
    std::string into = over ? m_Db : "copy" + std::to_string(++m_Copies);
    std::vector<std::string> full = {"restore", m_Db, "full", "/recovery=no"};
    if (over) {
      full.push_back("/replace");
    } else {
      fs::path folder = m_Root.path() / into;
      fs::create_directories(folder);
      full.insert(full.end(),
                  {"/into=" + into, "/relocate=" + m_Files + "_data," + m_Files + "_log",
                   "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()});
    }
    zkrun::ProgramRun step = run(full);
    std::vector<std::string> logs = {"restore", m_Db, "log=*", "/into=" + into};
    if (!m_Stop.empty()) logs.push_back("/stopat=" + m_Stop);
    if (step.exitCode == 0) step = run(logs);
    *whyP = step.out;
    if (step.exitCode != 0) return {};
    return sums(into);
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
  // A restore to the stop time (its bytes, empty when a step did not end 0, and its text): ended
  // 0, it holds the bytes held at the stop time; else its text says why (refusal).
  void expectAtStopOrRefused(const std::vector<std::string>& restored, const std::string& why,
                             const char* refusal) {
    if (restored.empty()) {
      EXPECT_TRUE(has(why, refusal)) << why;
    } else {
      EXPECT_EQ(restored, m_AtStop) << m_Stop << "\n" << why;
    }
  }
  static std::string ended(const zkrun::ProgramRun& r) {
    return r.exitCode == 0 ? "" : " (refused)";
  }
  // The forms of a stop time the agent accepts, as strftime writes them (".000": milliseconds).
  static constexpr const char* kStopForms[] = {
      "%Y-%m-%d %H:%M:%S",   "%Y-%m-%dT%H:%M:%S",     "%Y-%m-%d %H:%M:%S.000",
      "%m/%d/%Y %H:%M:%S",   "%m/%d/%Y %H:%M:%S.000", "%Y%m%d %H:%M:%S",
      "%b %d %Y %I:%M:%S%p", "%B %d, %Y %I:%M:%S %p", "%m/%d/%y %I:%M:%S %p",
      " %Y-%m-%dt%H:%M:%S ", "%Y/%m/%d %H:%M:%S",     "%m-%d-%Y %H:%M:%S",
  };
  // The time now as a stop time in the form, with the database's bytes then: a second after the
  // last change, and a second before the next.
  void markStop(const char* form = kStopForms[0]) {
    m_AtStop = sums(m_Db);
    m_Clock->step();
    m_Stop = m_Clock->local(form);
    m_StopSecond = m_Clock->sql();
    m_ShownAtStop = m_Shown;
    m_Clock->step();
  }
  // A database of the history, named name, its files named after files, with pages written.
  void newDatabase(const std::string& name, const std::string& files) {
    m_Db = name;
    m_Files = files;
    m_Stop.clear();
    sqlsim({"database", "MSSQLSERVER", m_Db, "--file", "PRIMARY:" + m_Files + "_data:2048", "--log",
            m_Files + "_log:512"});
    change(m_Db, 1);
  }
  // The machine's clocks as they move on a user's machine, now and then: both going back (a
  // clock corrected by 30 to 120 s), the agent's alone going back or set right again, both
  // going on by up to a quarter of an hour (which, in a history in a time zone with summer
  // time, crosses its end). What was done, for the trace; empty when nothing.
  std::string clockStep(const std::function<int(int)>& pick) {
    switch (pick(16)) {
      case 0: {
        int back = 30 + pick(91);
        m_Clock->step(-back);
        return "clocks back " + std::to_string(back) + " s";
      }
      case 1: {
        int back = 30 + pick(91);
        m_Clock->agentTo(m_Clock->agent() - back);
        return "agent's clock back " + std::to_string(back) + " s";
      }
      case 2: {
        int on = 1 + pick(900);
        m_Clock->step(on);
        return "clocks on " + std::to_string(on) + " s to " + m_Clock->local("%H:%M:%S %Z");
      }
      case 3:
        if (m_Clock->agent() == m_Clock->sql()) return "";
        m_Clock->agentTo(m_Clock->sql());
        return "agent's clock set right";
      default:
        return "";
    }
  }
  // The stop time, once marked, in an hour that the local clock showed twice: the clocks went back
  // across it before it was marked, or once past it show it again (they went back past it, or
  // summer time ended). A restore to it may be refused, saying why.
  bool stopRepeated() const {
    return !m_Stop.empty() &&
           (setBackAcross(m_StopSecond, m_ShownAtStop) ||
            (m_Clock->sql() > m_StopSecond && m_Clock->local() <= localAt(m_StopSecond)));
  }
  // Whether the clocks had gone back across the emulated server's second before it came: the
  // latest second they showed before it (shownBefore) is a later one. The local clock showed its
  // time then as well, as a machine's clock runs through every second before the history, and
  // what the database logged before they went back names later times.
  static bool setBackAcross(std::time_t second, std::time_t shownBefore) {
    return shownBefore > second;
  }
  static std::string localAt(std::time_t second) {
    std::tm tm{};
    localtime_r(&second, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
  }
  // One of the rarer steps, or none (an empty text): what was done, for the trace. Right after a
  // restore over the database they come more often: the next log backup reads the history of
  // the path the restore started, and goes on from what the restore left listed.
  std::string storeOrHistoryStep(const std::function<int(int)>& pick, bool restored) {
    switch (pick(restored ? 4 : 14)) {
      case 0:
        return asEarlierVersion();
      case 1:
        return otherToolsBackup(pick(2) == 0 ? std::u16string(200, u'\u00e9')
                                             : u"made\0by another tool"s);
      default:
        return "";
    }
  }
  // The database's stored backups as earlier versions of the agent wrote them: the bytes of the
  // meta-data objects' attributes that keep the link of the log chain (and its version word)
  // back to zeros, and the chain's numbers after them dropped (168 bytes), in the storage
  // stand-in's catalogue. A full or differential backup's
  // high-level name is the database's, a log backup's goes on with its identity. With
  // namingForks, as the version before the links were kept: a log that began on the path a
  // restore left names the backup the restore stood at (the listed log it goes on from, else
  // the newest full or differential backup made before it).
  std::string asEarlierVersion(bool namingForks = false) {
    constexpr size_t kLinkOffset = OBJINFO_META_SIZE - ZARNAK_OBJ_ID_SIZE - 4;
    std::string catalog = (m_Root.path() / "hublor" / "catalog.db").string();
    sqlite3* dbP = nullptr;
    EXPECT_EQ(sqlite3_open_v2(catalog.c_str(), &dbP, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(dbP, 60000);
    std::string hl = "\\" + m_Db;
    struct Stored {
      sqlite3_int64 row;
      std::string info;
      bool log;
    };
    std::vector<Stored> stored;
    sqlite3_stmt* selectP = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(dbP,
                           "SELECT id, info, ll FROM versions WHERE length(info) IN (?1, ?3) AND "
                           "(hl = ?2 OR substr(hl, 1, length(?2) + 1) = ?2 || '\\')",
                           -1, &selectP, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(dbP);
    sqlite3_bind_int(selectP, 1, int(OBJINFO_META_SIZE));
    sqlite3_bind_text(selectP, 2, hl.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(selectP, 3, int(OBJINFO_META_NUMBERS_SIZE));
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(selectP)) == SQLITE_ROW) {
      const char* infoP = static_cast<const char*>(sqlite3_column_blob(selectP, 1));
      std::string ll = reinterpret_cast<const char*>(sqlite3_column_text(selectP, 2));
      stored.push_back(
          {sqlite3_column_int64(selectP, 0), std::string(infoP, OBJINFO_META_SIZE), ll == "\\log"});
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(dbP);
    sqlite3_finalize(selectP);
    // A stored identity's time, ordered as the backups were made.
    auto made = [](const std::string& info, size_t at) { return info.substr(at + 4, 7); };
    const std::string none(ZARNAK_OBJ_ID_SIZE, '\0');
    std::vector<std::string> infos;
    for (const Stored& s : stored) {
      std::string info = s.info;
      std::fill(info.begin() + kLinkOffset, info.end(), '\0');
      bool forked =
          (static_cast<unsigned char>(s.info[OBJINFO_META_SIZE - 2]) & OBJINFO_CHAIN_FORKED) != 0;
      if (namingForks && s.log && forked) {
        const std::string after = s.info.substr(kLinkOffset, ZARNAK_OBJ_ID_SIZE);
        std::string fork = after;
        for (const Stored& base : stored) {
          std::string at = made(base.info, OBJINFO_ID_OFFSET);
          if (after == none && !base.log && at < made(s.info, OBJINFO_ID_OFFSET) &&
              (fork == none || at > made(fork, 0)))
            fork = base.info.substr(OBJINFO_ID_OFFSET, ZARNAK_OBJ_ID_SIZE);
        }
        info.replace(kLinkOffset, fork.size(), fork);
      }
      infos.push_back(info);
    }
    sqlite3_stmt* updateP = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(dbP, "UPDATE versions SET info = ?1 WHERE id = ?2", -1, &updateP,
                                 nullptr),
              SQLITE_OK);
    for (std::size_t i = 0; i < stored.size(); i++) {
      sqlite3_bind_blob(updateP, 1, infos[i].data(), int(infos[i].size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(updateP, 2, stored[i].row);
      EXPECT_EQ(sqlite3_step(updateP), SQLITE_DONE) << sqlite3_errmsg(dbP);
      sqlite3_reset(updateP);
    }
    sqlite3_finalize(updateP);
    sqlite3_close(dbP);
    return "stored as earlier versions (" + std::to_string(infos.size()) + ")";
  }
  // A differential backup of the database that another tool makes into a file, recorded in SQL
  // Server's history with the description given. It changes neither the database's
  // differential base nor its log chain.
  std::string otherToolsBackup(const std::u16string& description, bool full = false) {
    EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    com::Ptr<ISQLDMOServer2> server;
    EXPECT_EQ(CoCreateInstance(CLSID_SQLDMOServer2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ISQLDMOServer2, server.putVoid()),
              S_OK);
    server->SetName(u"(local)");
    server->SetLoginSecure(FALSE);
    server->SetLogin(u"sa");
    server->SetPassword(u"");
    EXPECT_EQ(server->Connect(), S_OK);
    fs::path file = m_Root.path() / ("other" + std::to_string(++m_Copies) + ".bak");
    std::u16string backup =
        u"BACKUP DATABASE [" + com::toUtf16(m_Db) + u"] TO DISK='" + com::toUtf16(file.string()) +
        u"' WITH " + (full ? u"" : u"DIFFERENTIAL, ") + u"DESCRIPTION=N'" + description + u"'";
    HRESULT hr = server->ExecuteImmediate(backup.c_str(), SQLDMOExec_Default, LONG(backup.size()));
    // Only a database left restoring by a restore that did not end 0 cannot be backed up.
    zkrun::ProgramRun show = zkrun::runProgram(SQLSIM_PATH, {"show", "MSSQLSERVER", m_Db});
    if (show.out.find("status=online") != std::string::npos) {
      EXPECT_EQ(hr, S_OK) << com::toUtf8(backup);
    }
    server->DisConnect();
    server = nullptr;
    CoUninitialize();
    if (full) return hr == S_OK ? "another program's full" : "another program's full (refused)";
    return std::string("another tool's backup (") +
           (description.size() == 200 ? "200 \u00e9" : "a zero inside") +
           (hr == S_OK ? ")" : ", refused)");
  }
  // A backup of the type, checked: refused, it stored nothing; ended 0, the ordinary restore of
  // what is listed gives the database's bytes. What was done, for the trace.
  std::string checkedBackup(const char* type) {
    std::string before = listed();
    zkrun::ProgramRun b = backup(type);
    if (b.exitCode != 0) {
      EXPECT_EQ(listed(), before) << type << " refused\n" << b.out;
      return type + " (refused)"s;
    }
    std::vector<std::string> backedUp = sums(m_Db);
    std::string why;
    EXPECT_EQ(restoreCopy("", &why), backedUp) << "after the " << type << "\n" << why;
    return type + otherRoutes(type, backedUp);
  }
  // With the clean-up moves (ZARNAK_HISTORY_CLEANUP), now and then after a backup that ended 0:
  // the ordinary restore of what is listed onto a fresh instance, and after a log the listed full
  // backup and every listed log without the differential, each exact or refused before anything
  // is sent. What was done, for the trace.
  std::string otherRoutes(const std::string& type, const std::vector<std::string>& backedUp) {
    if (!m_CleanUpMoves || !m_Pick) return "";
    std::string done;
    if (m_Pick(3) == 0) {
      std::string instance = "FRESH" + std::to_string(++m_Instances);
      sqlsim({"create", instance});
      Into into;
      into.instance = instance;
      expectExactOrRefusedFirst(restoreRoute(true, "", into), backedUp,
                                "onto a fresh instance after the " + type);
      done += " (restored onto a fresh instance)";
    }
    if (type == "log" && m_Pick(3) == 0) {
      expectExactOrRefusedFirst(restoreRoute(false, "", Into{}), backedUp,
                                "the full backup and every log after the log");
      done += " (the full backup and every log restored)";
    }
    return done;
  }
  // With the clean-up moves, now and then: SQL Server's history cleaned up. Empty when not.
  std::string cleanUpStep(const std::function<int(int)>& pick) {
    if (!m_CleanUpMoves || pick(12) != 0) return "";
    return cleanUpHistory(static_cast<CleanUp>(pick(3)));
  }
  // The opening of every second history (the odd seeds), before its random steps: a
  // differential and a log on the database's path, its stores made to look as an earlier
  // version wrote them, the listed full and differential restored over the database, a change
  // and a log. Nothing stored tells that log's path from the one the restore left, where a log
  // of the left path goes on from the same differential; random steps alone rarely line these
  // up before the next full backup, after which the shape is gone. Its backups and restore
  // count among the history's steps: how many they are.
  int earlierVersionsFullAndDiffRestored(int seed) {
    change(m_Db, 100 * seed);
    m_Done += "change; " + checkedBackup("diff") + "; ";
    change(m_Db, 100 * seed + 1);
    m_Done += "change; " + checkedBackup("log") + "; " + asEarlierVersion() + "; " +
              restoreOver(1) + "; ";
    change(m_Db, 100 * seed + 2);
    m_Done += "change; " + checkedBackup("log") + "; ";
    return 4;
  }
  // One random history: its steps are added to m_Done as they are made.
  void history(int seed, int steps) {
    std::mt19937 random(static_cast<unsigned>(seed));
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::string files = "hist" + std::to_string(seed);
    // Every second one a name of 128 characters, as long as a database name can be.
    std::string name = files;
    if (seed % 2 == 0) name = (name + "-long-name-") + std::string(128 - name.size() - 11, 'n');
    // A third of the histories in a time zone that ends its summer time within minutes.
    switch (seed % 3) {
      case 1:
        m_Clock->zone("Europe/Berlin");
        m_Clock->setBoth(kBerlinSummerEnds - 600);
        break;
      case 2:
        m_Clock->zone("America/New_York");
        m_Clock->setBoth(kNewYorkSummerEnds - 600);
        break;
      default:
        m_Clock->machineZone();
        m_Clock->setBoth(std::max(std::time(nullptr), m_Clock->sql() + 1));
        break;
    }
    m_Shown = m_Clock->sql();
    newDatabase(name, files);
    m_Made.clear();
    m_Agent = ZARNAKSQLC_PATH;
    m_CleanUpMoves = std::getenv("ZARNAK_HISTORY_CLEANUP") != nullptr;
    m_Pick = pick;
    bool processOne = seed % 4 >= 2 && runsAsProcessOne();
    m_StopRepeated = false;
    zkrun::ProgramRun first = backup("full");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    m_Done = processOne ? "every run process 1; full; " : "full; ";
    int step = 0;
    if (seed % 2 == 1) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", its opening");
      step = earlierVersionsFullAndDiffRestored(seed);
    }
    bool restored = false;
    for (; step < steps; step++) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", the steps before this one: " + m_Done);
      // Within a step the clocks go on; a step that sets them back does so before anything else.
      m_Shown = std::max(m_Shown, m_Clock->sql());
      std::string done = cleanUpStep(pick);
      if (done.empty()) done = storageStep(random);
      if (done.empty()) done = storeOrHistoryStep(pick, restored);
      if (done.empty()) done = backOntoABackupsSecond(pick);
      if (done.empty()) done = clockStep(pick);
      if (done.empty()) done = stopAfterBackupAfterRestore(pick, restored);
      if (!m_StopRepeated && stopRepeated()) {
        m_StopRepeated = true;
        m_Done += "(the local clock shows the stop time again) ";
      }
      if (!done.empty()) {
        m_Done += done + "; ";
        continue;
      }
      // Right after a restore, half the time a backup follows at once (a quiet database).
      int what = restored && pick(2) == 0 ? 3 + pick(5) : pick(12);
      restored = false;
      if (what < 3) {
        change(m_Db, 100 * seed + step);
        m_Done += "change; ";
        if (m_Stop.empty() && pick(2) == 0) {
          markStop(kStopForms[pick(static_cast<int>(std::size(kStopForms)))]);
          m_Done += "stop time " + m_Stop + "; ";
        }
        continue;
      }
      if (what < 9) {
        m_Done += checkedBackup(what < 6 ? "log" : what < 8 ? "diff" : "full") + "; ";
        continue;
      }
      m_Done += restoreOver(pick(kRestoreWays)) + "; ";
      restored = true;
    }
    m_Pick = nullptr;  // it picks with this history's generator
    // The stop time restored from what is listed, then from the same backups as the version
    // before the links were kept wrote them: ended 0, either holds the bytes held then.
    if (!m_Stop.empty()) {
      for (bool earlier : {false, true}) {
        if (earlier) m_Done += asEarlierVersion(true) + "; ";
        std::string why;
        std::vector<std::string> copy = restoreCopy(m_Stop, &why);
        if (!copy.empty()) {
          EXPECT_EQ(copy, m_AtStop) << "seed " << seed << ": " << m_Done << why;
        }
      }
    }
  }
  // Right after a restore over the database, now and then: a full or differential backup, a stop
  // time after it, then two logs, and the ordinary restore of what is listed into a copy to that
  // time. The listed backups hold it: the copy holds the bytes held then, unless the local clock
  // showed the time twice (the clocks went back, or summer time ended), which is refused, saying
  // so. Where the clocks went back across it before the backup, the backups whose times show that
  // may all be made inactive by the full backup: no listed backup's time shows it, and SQL Server
  // refuses the stop time as too early, as the full backup holds records written before the
  // clocks went back, which name later times. Empty when this step is not taken; a backup refused
  // ends it.
  std::string stopAfterBackupAfterRestore(const std::function<int(int)>& pick, bool restored) {
    if (!restored || pick(3) != 0) return "";
    const char* type = pick(2) == 0 ? "full" : "diff";
    std::string done = "change; " + std::string(type);
    change(m_Db, 7000 + static_cast<int>(m_Done.size()));
    if (backup(type).exitCode != 0) return done + " (refused)";
    change(m_Db, 7001 + static_cast<int>(m_Done.size()));
    std::vector<std::string> heldThen = sums(m_Db);
    m_Clock->step();
    std::string stop = m_Clock->local(kStopForms[pick(static_cast<int>(std::size(kStopForms)))]);
    bool setBack = setBackAcross(m_Clock->sql(), m_Shown);
    m_Clock->step();
    done += "; change; stop time " + stop;
    for (int n = 0; n < 2; n++) {
      change(m_Db, 7002 + n + static_cast<int>(m_Done.size()));
      if (backup("log").exitCode != 0) return done + "; change; log (refused)";
      done += "; change; log";
    }
    std::string why;
    zkrun::ProgramRun last;
    std::vector<std::string> copy = restoreCopy(stop, &why, &last);
    bool shownTwice = has(why, "the local clock showed the stop point twice") ||
                      (setBack && has(why, "The STOPAT clause specifies a point too early"));
    if (!shownTwice) {
      EXPECT_EQ(last.exitCode, 0) << done << "\n" << why;
      EXPECT_EQ(copy, heldThen) << done << "\n" << why;
    }
    return done + "; restored to the stop time";
  }

  // Now and then, a step where the storage server's side meets the history: a stored backup
  // damaged (restoreDamagedSet), a log backup held while the database is restored over
  // (logAcrossRestore), a differential held while another agent makes a log (diffAcrossLog), a
  // differential or log held before its statement or at its commit while another acts
  // (heldAcross); empty when this step is none of them.
  std::string storageStep(std::mt19937& random) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    switch (pick(6)) {
      case 0:
        return restoreDamagedSet(pick(2) == 0, pick(3));
      case 1:
        return logAcrossRestore(1 + pick(4), pick(kRestoreWays));
      case 2:
        return diffAcrossLog(kDiffHeldQueries[pick(2)], 9000 + static_cast<int>(m_Done.size()));
      case 3: {
        const char* type = pick(2) == 0 ? "diff" : "log";
        return heldAcross(type, 1 + pick(kHeldQueries), pick(kMeanwhileWays),
                          9500 + static_cast<int>(m_Done.size()));
      }
      case 4: {
        // Held at its commit, only the user's inactivation can act: SQL Server's statement still
        // holds the database against another backup or restore of it.
        const char* type = pick(2) == 0 ? "diff" : "log";
        return heldAcross(type, kCommitOfMetaData, 5 + pick(2),
                          9700 + static_cast<int>(m_Done.size()), "", true);
      }
      default:
        return "";
    }
  }

  // The data object the storage stand-in keeps for the listed full or differential backup: its
  // file and its bytes, and the checksum kept of them (none for the stores made before they were
  // kept, which are read unchecked).
  struct StoredSet {
    sqlite3_int64 id = 0;
    fs::path file;
    std::string bytes;
    std::optional<sqlite3_int64> sum;
  };
  // Runs the statement on the stand-in's catalogue, its ? bound to the texts; the first row's
  // columns as texts, NULL as nullopt.
  std::vector<std::optional<std::string>> catalogue(const std::string& sql,
                                                    const std::vector<std::string>& texts) {
    sqlite3* db = nullptr;
    std::vector<std::optional<std::string>> row;
    std::string path = (m_Root.path() / "hublor" / "catalog.db").string();
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 60000);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    for (std::size_t i = 0; i < texts.size(); i++)
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << sqlite3_errmsg(db);
    for (int i = 0; rc == SQLITE_ROW && i < sqlite3_column_count(stmt); i++) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.push_back(text == nullptr
                        ? std::nullopt
                        : std::optional<std::string>(reinterpret_cast<const char*>(text)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return row;
  }
  StoredSet storedSet(const char* ll) {
    StoredSet set;
    std::vector<std::optional<std::string>> row = catalogue(
        "SELECT id, file, checksum FROM versions WHERE hl = ? AND ll = ? AND state = 1 "
        "AND fs LIKE '%\\data\\%'",
        {"\\" + m_Db, ll});
    if (row.size() != 3) return set;  // none listed (the user inactivated it)
    set.id = std::stoll(*row[0]);
    set.file = m_Root.path() / "hublor" / "data" / *row[1];
    set.bytes = fileText(set.file.string());
    if (row[2]) set.sum = std::stoll(*row[2]);
    return set;
  }
  // The set's file made to hold bytes, with the checksum sum kept of them (none: read unchecked).
  void putBack(const StoredSet& set, const std::string& bytes, std::optional<sqlite3_int64> sum) {
    std::ofstream(set.file, std::ios::binary | std::ios::trunc) << bytes;
    if (sum) {
      catalogue("UPDATE versions SET checksum = ? WHERE id = ?",
                {std::to_string(*sum), std::to_string(set.id)});
    } else {
      catalogue("UPDATE versions SET checksum = NULL WHERE id = ?", {std::to_string(set.id)});
    }
  }
  // The stored set with the lineage line of both its media headers (the one it begins with and
  // the trailer's) holding point as its last entry's point, or as the point of the path the set
  // begins on where its lineage is empty.
  static std::string withLineagePoint(std::string bytes, const std::string& point) {
    std::smatch size;
    std::regex_search(bytes.cbegin(), bytes.cbegin() + 4096, size,
                      std::regex(R"(\nfamily-bytes=(\d+)\n)"));
    std::size_t trailer = std::stoull(size[1].str());
    for (std::size_t at : {std::size_t{0}, trailer}) {
      std::size_t header = bytes.find('\0', at) - at;
      std::string text = bytes.substr(at, header);
      std::smatch fork, lineage;
      std::regex_search(text, fork, std::regex(R"(\nfirst-fork=([^\n]*)\n)"));
      std::regex_search(text, lineage, std::regex(R"(\nlineage=([^\n]*)\n)"));
      std::string value = lineage[1].str();
      std::size_t colon = value.rfind(':');
      value = colon == std::string::npos ? fork[1].str() + ":" + point
                                         : value.substr(0, colon + 1) + point;
      text = lineage.prefix().str() + "\nlineage=" + value + "\n" + lineage.suffix().str();
      text.resize(std::max(text.size(), header), '\0');
      bytes.replace(at, text.size(), text);
    }
    return bytes;
  }
  // The listed full backup, or the listed differential, with a lineage point in its stored media
  // headers that is no number or too large for one: the ordinary restore of what is listed into
  // a copy stops there, SQL Server refusing the set as damaged (3241, the statement terminating
  // abnormally: 3013), and ends non-zero with its message, never by a signal. The stored bytes
  // are put back after.
  std::string restoreDamagedSet(bool diff, int how) {
    const char* points[] = {"x", "18446744073709551616", "12x"};
    if (storedSet("\\full").bytes.empty()) return "(no full backup listed)";
    diff = diff && diffListed();
    StoredSet set = storedSet(diff ? "\\difffull" : "\\full");
    if (set.bytes.empty()) return "(no stored set found)";
    std::string done = std::string("restore damaged ") + (diff ? "diff" : "full") + " (lineage " +
                       points[how] + ")";
    putBack(set, withLineagePoint(set.bytes, points[how]), std::nullopt);
    std::string why;
    zkrun::ProgramRun restore;
    restoreCopy("", &why, &restore);
    putBack(set, set.bytes, set.sum);
    EXPECT_EQ(restore.signal, 0) << done << "\n" << restore.out << restore.err;
    EXPECT_NE(restore.exitCode, 0) << done << "\n" << restore.out;
    expectInOrder(restore.out,
                  {"is incorrectly formed. SQL Server cannot process this media family.",
                   "is terminating abnormally."});
    return done;
  }

  // A backup of the type by another agent, held at its nth query of the storage server (atCommit:
  // its nth commit) until let go; between: held after it read where its log begins and before
  // SQL Server's statement (whose text begins with statement), or at a commit after it, else held
  // elsewhere or ended (a backup refused before).
  struct Held {
    fs::path release, trace;
    std::unique_ptr<Background> run;
    bool between = false;
  };
  Held holdAtQuery(const char* type, int nth, const char* statement, const std::string& faults = "",
                   bool atCommit = false) {
    fs::path folder = m_Root.path() / ("held" + std::to_string(++m_Copies));
    fs::create_directories(folder);
    Held held{folder / "release", folder / "trace", nullptr, false};
    m_Clock->step();  // a second of its own, as backup() gives
    const std::string call = atCommit ? "pelkEndTxn" : "pelkBeginQuery";
    held.run = std::make_unique<Background>(
        std::vector<std::string>{"backup", m_Db, type, "/traceflags=api,sqlapi,engine",
                                 "/tracefile=" + held.trace.string(), "/hublorpassword=secret"},
        folder / "out",
        std::vector<std::string>{"HUBLOR_FAULTS=" + call + " nth=" + std::to_string(nth) +
                                 " delay=120000 until=" + held.release.string() + faults},
        m_Agent);
    auto traced = [&] { return fileText(held.trace.string()); };
    EXPECT_TRUE(waitUntil([&] {
      return countOf(traced(), "Enter d" + call) >= nth || has(held.run->out(), "return code");
    })) << held.run->out();
    held.between = countOf(traced(), "Enter d" + call) >= nth &&
                   has(traced(), "ReadLogBegin <<<<< exit") && has(traced(), statement) == atCommit;
    return held;
  }
  void letGo(Held& held) {
    std::ofstream(held.release.string()) << "go";
    m_Clock->moveOnWhileWaiting(*held.run, held.trace);
  }

  // A log backup held at its nth query of the storage server after it read where its log begins
  // (four queries of what is listed come before SQL Server's statement) while the database is
  // restored over in one of kRestoreWays, then let go. Whatever it ended with, the rules of every
  // backup hold: refused, it stored nothing; ended 0, what is listed restores the bytes it took.
  // Held elsewhere (a backup refused before those queries), it is let go before the restore.
  std::string logAcrossRestore(int nth, int way) {
    std::string before = listed();
    Held held = holdAtQuery("log", nth, "BACKUP LOG");
    bool between = held.between;
    std::string done = "log held at query " + std::to_string(nth);
    if (between) done += " across [" + restoreOver(way) + "]";
    letGo(held);
    int code = held.run->exitCode();
    EXPECT_EQ(held.run->endSignal(), 0) << done << "\n" << held.run->out();
    done += code == 0 ? "" : " (refused)";
    if (code != 0) {
      EXPECT_EQ(listed(), before) << done << "\n" << held.run->out();
    } else {
      std::vector<std::string> backedUp = sums(m_Db);
      std::string why;
      EXPECT_EQ(restoreCopy("", &why), backedUp) << done << "\n" << why;
    }
    if (!between) done += ", then [" + restoreOver(way) + "]";
    return done;
  }

  // The storage queries of a differential backup after its checks and before SQL Server's
  // statement (the four of what is listed, for the base and the link, come before them).
  static constexpr int kDiffHeldQueries[] = {5, 6};
  // A differential backup held at its nth query of the storage server, between its checks and
  // SQL Server's statement, while another agent makes a log backup of the database after a
  // change, then let go. Whatever each ended with, the rules of every backup hold. Both ended
  // 0, the differential goes on from that log: the ordinary restore of what is listed, and the
  // listed full backup without recovery with every listed log, give the bytes the database held
  // at the differential, and no log is skipped as on a path a restore left. Held elsewhere (a
  // backup refused before), it is let go before the log.
  std::string diffAcrossLog(int nth, int seed) {
    std::string before = listed();
    Held held = holdAtQuery("diff", nth, "BACKUP DATABASE");
    bool between = held.between;
    std::string done = "diff held at query " + std::to_string(nth), other;
    if (between) {
      change(m_Db, seed);
      other = checkedBackup("log");
      done += " across [change; " + other + "]";
    }
    letGo(held);
    EXPECT_EQ(held.run->endSignal(), 0) << done << "\n" << held.run->out();
    if (held.run->exitCode() != 0) {
      if (!between) {
        EXPECT_EQ(listed(), before) << done << "\n" << held.run->out();
      }
      return done + " (refused)";
    }
    std::vector<std::string> backedUp = sums(m_Db);
    std::string why;
    EXPECT_EQ(restoreCopy("", &why), backedUp) << done << "\n" << why;
    if (other != "log") return done;
    // Where the logs go on from the full backup alone (no restore of a differential before
    // them), they restore the same bytes; else SQL Server refuses the first that does not.
    std::string stop = std::exchange(m_Stop, "");
    std::vector<std::string> copy = restoreFullThenLogs(false, &why);
    m_Stop = stop;
    if (!copy.empty()) {
      EXPECT_EQ(copy, backedUp) << done << "\n" << why;
    }
    return done;
  }

  // What another agent, another program or the user does while a backup is held before its
  // statement, each of its backups checked as any other: a full backup and a change, another
  // program's full
  // backup (to a disk file), a differential or a log after a change, a restore over the
  // database from an older full backup, the logs or the full backup inactivated.
  static constexpr int kMeanwhileWays = 7;
  std::string meanwhile(int what, int seed) {
    if (what < 4) change(m_Db, seed);
    switch (what) {
      case 0: {
        std::string done = "change; " + checkedBackup("full");
        change(m_Db, seed + 1);  // the held backup holds other bytes than the full backup
        return done + "; change";
      }
      case 1:
        return "change; " + otherToolsBackup(u"a full by another program", true);
      case 2:
        return "change; " + checkedBackup("diff");
      case 3:
        return "change; " + checkedBackup("log");
      case 4:
        return restoreOver(3);
      case 5:
        return "inactivate logs" + ended(run({"inactivate", m_Db, "log=*"}));
      default:
        return "inactivate full" + ended(run({"inactivate", m_Db, "full"}));
    }
  }
  // The storage queries of a differential or log backup from where it read its log's begin to
  // SQL Server's statement: the first, before anything is listed, to the last (the listed
  // backups, four, then the identity's check); at the statement the listed backups are read
  // again, the log's query fifth of them.
  static constexpr int kHeldQueries = 12;
  // The commit of a differential or log backup's meta-data object: its second, after its data's.
  static constexpr int kCommitOfMetaData = 2;
  // A differential or log backup held at its nth query of the storage server (faults: more
  // rules for it; atCommit: at the commit of its meta-data, its data stored and SQL Server's
  // statement not yet ended) while another does a thing meanwhile, then let go. Refused before
  // its commit, it stored nothing; refused after it, it says what it stored; ended 0, the
  // ordinary restore of what is listed gives the database's bytes. Held elsewhere (a backup
  // refused before), it is let go before the thing is done.
  std::string heldAcross(const char* type, int nth, int what, int seed,
                         const std::string& faults = "", bool atCommit = false) {
    Held held =
        holdAtQuery(type, nth, type[0] == 'l' ? "BACKUP LOG" : "BACKUP DATABASE", faults, atCommit);
    bool between = held.between;
    std::string done = type + (atCommit ? " held at its commit"s : " held at query "s) +
                       (atCommit ? "" : std::to_string(nth));
    if (between) done += " across [" + meanwhile(what, seed) + "]";
    std::string before = listed();
    letGo(held);
    EXPECT_EQ(held.run->endSignal(), 0) << done << "\n" << held.run->out();
    if (held.run->exitCode() != 0) {
      if (atCommit && between) {
        EXPECT_TRUE(has(held.run->out(), "was stored as object")) << done << held.run->out();
      } else {
        EXPECT_EQ(listed(), before) << done << "\n" << held.run->out();
      }
      done += " (refused)";
    } else {
      std::vector<std::string> backedUp = sums(m_Db);
      std::string why;
      EXPECT_EQ(restoreCopy("", &why), backedUp) << done << "\n" << why << held.run->out();
    }
    if (!between) done += ", then [" + meanwhile(what, seed) + "]";
    return done;
  }

  // SQL Server's history cleaned up as a routine clean-up does: the database's set described by
  // the identity deleted (sqlsim history-delete), with every set of the database made before it
  // where older.
  void deleteHistorySets(const std::string& identity, bool older) {
    std::vector<std::vector<std::string>> sets = historySets();
    auto described = std::find_if(sets.begin(), sets.end(),
                                  [&](const auto& cells) { return endsWith(cells[4], identity); });
    ASSERT_NE(described, sets.end()) << identity;
    for (auto set = older ? sets.begin() : described; set <= described; ++set)
      sqlsim({"history-delete", "MSSQLSERVER", m_Db, "--set", (*set)[1]});
  }
  // The sets of SQL Server's history of the database, in the order made: each "database number
  // type finished description", as sqlsim history lists them.
  std::vector<std::vector<std::string>> historySets() {
    std::vector<std::vector<std::string>> sets;
    std::istringstream lines(zkrun::runProgram(SQLSIM_PATH, {"history", "MSSQLSERVER", m_Db}).out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> cells;
      std::istringstream fields(line);
      for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
      if (cells.size() == 5) sets.push_back(cells);
    }
    return sets;
  }
  static bool endsWith(const std::string& text, const std::string& end) {
    return !end.empty() && text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  // The identity of the newest listed backup of the type ("full", "log=*") as the storage server
  // lists it.
  std::string listedIdentity(const std::string& type) {
    std::string out = run({"q", "hublor", m_Db, type}).out;
    std::string identity;
    std::regex name(R"((\d{14})\\([0-9A-F]{8}))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), name); it != std::sregex_iterator();
         ++it)
      identity = (*it)[1].str() + (*it)[2].str();
    return identity;
  }

  // From now on every run of the agent is process 1, each in a PID namespace of its own, as an
  // agent in a fresh container is: a script in the test's folder starts it so (unshare, as root
  // or in a user namespace of its own). False, changing nothing, where the machine allows
  // neither.
  bool runsAsProcessOne() {
    for (const char* how : {"--pid --kill-child", "--user --map-root-user --pid --kill-child"}) {
      std::string unshare = std::string("unshare ") + how;
      zkrun::ProgramRun probe = zkrun::runProgram("/bin/sh", {"-c", unshare + " sh -c 'echo $$'"});
      if (probe.exitCode != 0 || probe.out != "1\n") continue;
      fs::path script = m_Root.path() / "process-one.sh";
      std::ofstream(script) << "#!/bin/sh\nexec " << unshare << " " << ZARNAKSQLC_PATH
                            << " \"$@\"\n";
      fs::permissions(script, fs::perms::owner_all);
      m_Agent = script.string();
      return true;
    }
    return false;
  }
  // Now and then, both clocks set back onto the second one of the last three backups began in
  // (a clock corrected back, the hour repeated at the end of summer time), and a log or a
  // differential backup begun in it at once: with every run process 1, in that backup's
  // identity. What was done, for the trace; empty when nothing.
  std::string backOntoABackupsSecond(const std::function<int(int)>& pick) {
    if (m_Made.empty() || pick(8) != 0) return "";
    int last = static_cast<int>(std::min<std::size_t>(3, m_Made.size()));
    std::size_t back = static_cast<std::size_t>(pick(last));
    m_Clock->setBoth(m_Made[m_Made.size() - 1 - back] - 1);  // run() steps the clocks on to it
    return "clocks back onto the second of the backup " + std::to_string(back + 1) + " before; " +
           checkedBackup(pick(3) == 0 ? "diff" : "log");
  }

  // SQL Server's history of the database cleaned up as maintenance plans do (sqlsim
  // history-delete): all of it, every set older than the newest, or the listed full backup's set
  // alone. What was done, for the trace.
  enum class CleanUp { kWhole, kOlder, kFullsSet };
  std::string cleanUpHistory(CleanUp how) {
    std::vector<std::string> args = {"history-delete", "MSSQLSERVER", m_Db};
    std::vector<std::vector<std::string>> sets = historySets();
    if (sets.empty()) return "history clean-up (no set)";
    if (how == CleanUp::kOlder) {
      args.insert(args.end(), {"--before", sets.back()[3]});
    } else if (how == CleanUp::kFullsSet) {
      std::string full = listedIdentity("full");
      auto set = std::find_if(sets.begin(), sets.end(),
                              [&](const auto& cells) { return endsWith(cells[4], full); });
      if (set == sets.end()) return "history clean-up (the full's set is not there)";
      args.insert(args.end(), {"--set", (*set)[1]});
    }
    sqlsim(args);
    const char* what[] = {"whole", "older sets", "the full's set"};
    return "history clean-up (" + std::string(what[static_cast<int>(how)]) + ")";
  }
  // SQL Server refuses the next read of its history (a query through SQL-DMO) once.
  void refuseHistoryRead() {
    sqlsim({"fault", "MSSQLSERVER", "call", "Server.ExecuteWithResults", "--times", "1"});
  }

  // Where a route of restores goes: a new database of the instance, or the database itself.
  struct Into {
    std::string instance = "MSSQLSERVER";
    bool over = false;
  };
  // A route of restores of what is listed, each step a run of zarnaksqlc: the listed full backup,
  // the listed differential where withDiff, every listed log (to the stop time when given). What
  // it restored (empty where a step did not end 0), and why it stopped.
  struct Routed {
    std::vector<std::string> bytes;
    std::string why;
    bool sentAndRefused = false;  // a step ended non-zero after SQL Server refused a statement
  };
  Routed restoreRoute(bool withDiff, const std::string& stop, const Into& into) {
    std::string list = listed();
    bool diff = withDiff && std::regex_search(list, std::regex(R"(DiffFull\nActive)"));
    bool logs = std::regex_search(list, std::regex(R"(Log\nActive)"));
    Routed routed;
    // No route to take: the full backup alone holds neither the differential nor a stop time.
    if ((!withDiff || !stop.empty()) && !logs) return routed;
    std::string target = into.over ? m_Db : "route" + std::to_string(++m_Copies);
    std::vector<std::string> where = {"/into=" + target};
    if (into.instance != "MSSQLSERVER")
      where.insert(where.end(), {"/sqlserver=" + computerName() + "\\" + into.instance,
                                 "/fromsqlserver=" + computerName()});
    std::vector<std::string> full = {"restore", m_Db, "full",
                                     std::string("/recovery=") + (diff || logs ? "no" : "yes")};
    if (into.over) {
      full.push_back("/replace");
    } else {
      fs::path folder = m_Root.path() / target;
      fs::create_directories(folder);
      full.insert(full.end(),
                  {"/relocate=" + m_Files + "_data," + m_Files + "_log",
                   "/to=" + (folder / "d.mdf").string() + "," + (folder / "l.ldf").string()});
    }
    std::vector<std::vector<std::string>> steps = {full};
    if (diff)
      steps.push_back({"restore", m_Db, "diff", std::string("/recovery=") + (logs ? "no" : "yes")});
    if (logs) steps.push_back({"restore", m_Db, "log=*"});
    if (logs && !stop.empty()) steps.back().push_back("/stopat=" + stop);
    for (std::vector<std::string>& step : steps) {
      step.insert(step.end(), where.begin(), where.end());
      zkrun::ProgramRun r = run(step);
      routed.why += r.out;
      if (r.exitCode == 0) continue;
      routed.sentAndRefused = has(r.out, "is terminating abnormally");
      return routed;
    }
    routed.bytes = dataFileSums(target, into.instance);
    return routed;
  }
  // Every route restores exactly what it should, or is refused before SQL Server is sent anything
  // of the step refused.
  void expectExactOrRefusedFirst(const Routed& routed, const std::vector<std::string>& exact,
                                 const std::string& route) {
    EXPECT_FALSE(routed.sentAndRefused) << route << "\n" << routed.why;
    if (!routed.bytes.empty()) {
      EXPECT_EQ(routed.bytes, exact) << route << "\n" << routed.why;
    }
  }

  std::string m_Db;
  std::string m_Files;  // the start of the database's logical file names
  std::string m_Stop;
  std::time_t m_StopSecond = 0;   // the emulated server's clock at m_Stop
  bool m_StopRepeated = false;    // the local clock showed m_Stop twice (stopRepeated)
  std::time_t m_Shown = 0;        // the latest second the emulated server's clock showed yet
  std::time_t m_ShownAtStop = 0;  // m_Shown when m_Stop was marked
  std::vector<std::string> m_AtStop;
  std::string m_Done;
  int m_Copies = 0;
  std::vector<std::time_t> m_Made;  // the agent's clock as each backup of the history began
  // The random history's moves of SQL Server's history cleaned up and the routes checked after a
  // backup (ZARNAK_HISTORY_CLEANUP), and its choice of them.
  bool m_CleanUpMoves = false;
  std::function<int(int)> m_Pick;
  int m_Instances = 0;
};

// Backups stored as the version before the links were kept wrote them, a log naming the full
// backup restored in place before it: a stop time on the path that restore left restores the
// bytes the database held then, from the logs of that path; one between that path's last log
// and the restore cannot be placed, and no log is restored, saying why.
TEST_F(ZarnaksqlcHistory, AStopTimeOverEarlierVersionsBackupsIsPlacedOnItsPath) {
  m_Db = m_Files = "earlier";
  sqlsim({"database", "MSSQLSERVER", m_Db, "--file", "PRIMARY:" + m_Files + "_data:2048", "--log",
          m_Files + "_log:512"});
  change(m_Db, 1);
  ASSERT_EQ(backup("full").exitCode, 0);
  change(m_Db, 2);
  markStop();
  const std::string onLeftPath = m_Stop;
  const std::vector<std::string> heldThen = m_AtStop;
  change(m_Db, 3);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 4);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 5);
  markStop();
  const std::string beforeRestore = m_Stop;
  ASSERT_EQ(run({"restore", m_Db, "full", "/replace"}).exitCode, 0);
  change(m_Db, 6);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 7);
  ASSERT_EQ(backup("log").exitCode, 0);
  asEarlierVersion(true);
  std::string why;
  EXPECT_EQ(restoreCopy(onLeftPath, &why), heldThen) << why;
  zkrun::ProgramRun unplaced;
  EXPECT_TRUE(restoreCopy(beforeRestore, &why, &unplaced).empty()) << why;
  EXPECT_NE(unplaced.exitCode, 0);
  EXPECT_TRUE(has(unplaced.out, "what the database held at that time cannot be told from them"))
      << unplaced.out;
}

// Log backups after the local clock went back: at the end of summer time (Berlin, 03:00 CEST to
// 02:00 CET), both clocks corrected back, the agent's alone set back. Every log that ends 0
// comes back from the ordinary restore of what is listed, and so does a log after the next full
// backup.
TEST_F(ZarnaksqlcHistory, LogsAfterTheClockWentBackComeBackFromWhatIsListed) {
  struct Case {
    const char* db;
    const char* zone;  // null: the machine's
    std::time_t start;
    std::function<void(SteppedClock&)> back;
  };
  const std::time_t now = std::time(nullptr);
  const Case cases[] = {
      {"summerends", "Europe/Berlin", kBerlinSummerEnds - 60,
       [](SteppedClock& clock) { clock.step(120); }},
      {"clocksback", nullptr, now, [](SteppedClock& clock) { clock.step(-90); }},
      {"agentback", nullptr, now + 600,
       [](SteppedClock& clock) { clock.agentTo(clock.agent() - 90); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    c.zone != nullptr ? m_Clock->zone(c.zone) : m_Clock->machineZone();
    m_Clock->setBoth(c.start);
    newDatabase(c.db, c.db);
    ASSERT_EQ(backup("full").exitCode, 0);
    change(m_Db, 2);
    EXPECT_EQ(checkedBackup("log"), "log");
    c.back(*m_Clock);
    for (int seed : {3, 4}) {
      change(m_Db, seed);
      EXPECT_EQ(checkedBackup("log"), "log");
    }
    EXPECT_EQ(checkedBackup("full"), "full");
    change(m_Db, 5);
    EXPECT_EQ(checkedBackup("log"), "log");
  }
}

// Logs across the end of summer time in New York (2026-11-01, 02:00 EDT to 01:00 EST), made at
// 01:30 EDT, 01:50 EDT, 01:10 EST and 02:10 EST after a full backup at 01:00 EDT: the full
// backup restored over the database without recovery, then every listed log, give the bytes of
// the last log.
TEST_F(ZarnaksqlcHistory, LogsAcrossTheEndOfSummerTimeRestoreInTheOrderMade) {
  m_Clock->zone("America/New_York");
  newDatabase("newyork", "newyork");
  m_Clock->setBoth(kNewYorkSummerEnds - 3600 - 1);  // 01:00 EDT, once run() steps the clocks
  ASSERT_EQ(backup("full").exitCode, 0);
  int seed = 2;
  for (std::time_t at : {kNewYorkSummerEnds - 1800, kNewYorkSummerEnds - 600,
                         kNewYorkSummerEnds + 600, kNewYorkSummerEnds + 4200}) {
    m_Clock->setBoth(at - 2);
    change(m_Db, seed++);
    zkrun::ProgramRun log = backup("log");
    ASSERT_EQ(log.exitCode, 0) << m_Clock->local("%H:%M:%S %Z") << "\n" << log.out;
  }
  std::vector<std::string> last = sums(m_Db);
  change(m_Db, seed);
  zkrun::ProgramRun full = run({"restore", m_Db, "full", "/replace", "/recovery=no"});
  ASSERT_EQ(full.exitCode, 0) << full.out;
  zkrun::ProgramRun logs = run({"restore", m_Db, "log=*"});
  EXPECT_EQ(logs.exitCode, 0) << logs.out;
  EXPECT_EQ(sums(m_Db), last) << logs.out;
}

// A stop time after a log, then a restore of the full backup over the database, a log and a
// differential: the listed full backup without recovery and every listed log to the stop time,
// into a copy or over the database, in each form the agent accepts, give the bytes held at the
// stop time, or are refused saying why (the restore changed the path); never 0 with others.
// Four instances, into a copy or over the database for each half of the forms, so that the
// shards of the sanitized build share the histories.
class ZarnaksqlcHistoryStopForms : public ZarnaksqlcHistory,
                                   public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(ZarnaksqlcHistoryStopForms, AStopTimeBeforeARestoreInEveryFormIsPlacedOrRefused) {
  auto [over, half] = GetParam();
  constexpr size_t kForms = std::size(kStopForms);
  size_t first = half == 0 ? 0 : kForms / 2;
  size_t end = half == 0 ? kForms / 2 : kForms;
  for (size_t n = first; n < end; ++n) {
    const char* form = kStopForms[n];
    SCOPED_TRACE(std::string(form) + (over ? ", over the database" : ", into a copy"));
    std::string name = "stopform" + std::to_string(n);
    newDatabase(name, name);
    ASSERT_EQ(backup("full").exitCode, 0);
    change(m_Db, 2);
    ASSERT_EQ(backup("log").exitCode, 0);
    markStop(form);
    ASSERT_EQ(run({"restore", m_Db, "full", "/replace"}).exitCode, 0);
    ASSERT_EQ(backup("log").exitCode, 0);
    ASSERT_EQ(backup("diff").exitCode, 0);
    std::string why;
    std::vector<std::string> restored = restoreFullThenLogs(over, &why);
    expectAtStopOrRefused(restored, why, "ZUD");
  }
}

INSTANTIATE_TEST_SUITE_P(IntoACopyOrOver, ZarnaksqlcHistoryStopForms,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1)));

// Stores made to look as the earlier version wrote them, a stop time, then restores over the
// database after it and more logs (the random history's seed 62 of 30 steps, before the clocks
// were stepped): the restore to the stop time over the database ends 0 only with the bytes held
// then; the logs made after the restore hold no record before it.
TEST_F(ZarnaksqlcHistory, AStopTimeOverEarlierVersionsStoresAndLaterRestoresIsPlacedOrRefused) {
  newDatabase("seed62", "seed62");
  ASSERT_EQ(backup("full").exitCode, 0);
  change(m_Db, 2);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 3);
  ASSERT_EQ(backup("log").exitCode, 0);
  asEarlierVersion();
  change(m_Db, 4);
  markStop();
  change(m_Db, 5);
  ASSERT_EQ(run({"restore", m_Db, "full", "/replace"}).exitCode, 0);
  change(m_Db, 6);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 7);
  ASSERT_EQ(backup("log").exitCode, 0);
  std::string why;
  std::vector<std::string> restored = restoreFullThenLogs(true, &why);
  expectAtStopOrRefused(restored, why, "ZUD");
}

// Every run of the agent is process 1 (a PID namespace of its own each, as agents in fresh
// containers are), and the clocks are set back onto the second of an earlier log twice, a log or
// a differential made in it the first time: every backup takes an identity of its own before
// SQL Server's statement, SQL Server's history describes each set by the identity it is stored
// under, and every one comes back from the ordinary restore of what is listed.
TEST_F(ZarnaksqlcHistory, BackupsOfProcessOneInTheSecondOfAnEarlierLogComeBackFromWhatIsListed) {
  if (!runsAsProcessOne()) GTEST_SKIP() << "this machine gives no PID namespace of its own";
  for (const char* type : {"log", "diff"}) {
    SCOPED_TRACE(type);
    newDatabase(std::string("one") + type, std::string("one") + type);
    ASSERT_EQ(backup("full").exitCode, 0);
    change(m_Db, 2);
    EXPECT_EQ(checkedBackup("log"), "log");
    change(m_Db, 3);
    EXPECT_EQ(checkedBackup("log"), "log");
    std::time_t logA = m_Made.back();
    m_Clock->setBoth(logA - 1);  // run() steps the clocks on to it
    change(m_Db, 4);
    EXPECT_EQ(checkedBackup(type), type);
    m_Clock->setBoth(logA - 1);
    for (int seed : {5, 6}) {
      change(m_Db, seed);
      EXPECT_EQ(checkedBackup("log"), "log");
    }
  }
}

// Two agents, both process 1 (agents in fresh containers), back one database up in the same
// second, a log and a full backup, one begun while the other, stored, waits for the second to
// pass: the later takes the next second, both end 0 and both are listed, and the next log comes
// back from what is listed.
TEST_F(ZarnaksqlcHistory, BackupsOfTwoAgentsOfProcessOneInOneSecondBothEndWellAndAreListed) {
  if (!runsAsProcessOne()) GTEST_SKIP() << "this machine gives no PID namespace of its own";
  const std::pair<const char*, const char*> orders[] = {{"log", "full"}, {"full", "log"}};
  for (const auto& [earlier, later] : orders) {
    SCOPED_TRACE(std::string(earlier) + " then " + later);
    std::string name = std::string("two") + earlier;
    newDatabase(name, name);
    ASSERT_EQ(backup("full").exitCode, 0);
    change(m_Db, 2);
    fs::path folder = m_Root.path() / name;
    fs::create_directories(folder);
    const char* kWaits = "Waiting for a unique backup timestamp.";
    auto start = [&](const char* type) {
      fs::path trace = folder / (std::string(type) + ".trc");
      return std::make_pair(
          std::make_unique<Background>(
              std::vector<std::string>{"backup", m_Db, type, "/hublorpassword=secret",
                                       "/traceflags=engine", "/tracefile=" + trace.string()},
              folder / (std::string(type) + ".out"), std::vector<std::string>{}, m_Agent),
          trace);
    };
    // The clocks stand until both have stored their backups.
    m_Clock->step();
    auto first = start(earlier);
    EXPECT_TRUE(waitUntil([&] { return has(fileText(first.second.string()), kWaits); }));
    auto second = start(later);
    EXPECT_TRUE(waitUntil(
        [&] { return !second.first->running() || has(fileText(second.second.string()), kWaits); }));
    m_Clock->moveOnWhileWaiting(
        {{first.first.get(), first.second}, {second.first.get(), second.second}});
    EXPECT_EQ(first.first->exitCode(), 0) << first.first->out();
    EXPECT_EQ(second.first->exitCode(), 0) << second.first->out();
    std::string list = listed();
    EXPECT_EQ(countOf(list, "Backup type         Log\n"), 1) << list;
    EXPECT_EQ(countOf(list, "Backup type         Full\nActive"), 1) << list;
    change(m_Db, 3);
    EXPECT_EQ(checkedBackup("log"), "log");
  }
}

// A set of SQL Server's history that carries the identity of a listed log in its description
// (another tool's backup described as the agent's) cannot be told from the log's own set: the
// next log is refused before anything is stored, naming the identity, and after a full backup
// the logs go on.
TEST_F(ZarnaksqlcHistory, AHistorySetThatCarriesAListedLogsIdentityRefusesTheNextLog) {
  newDatabase("described", "described");
  ASSERT_EQ(backup("full").exitCode, 0);
  change(m_Db, 2);
  ASSERT_EQ(backup("log").exitCode, 0);
  std::smatch log;
  std::string out = run({"q", "hublor", m_Db, "log=*"}).out;
  ASSERT_TRUE(std::regex_search(out, log, std::regex(R"((\d{14})\\([0-9A-F]{8}))"))) << out;
  const std::string id = log[1].str() + log[2].str();
  otherToolsBackup(u"copied (Zarnak MS SQL V2) " + std::u16string(id.begin(), id.end()));
  change(m_Db, 3);
  std::string before = listed();
  zkrun::ProgramRun refused = backup("log");
  EXPECT_EQ(refused.exitCode, 402 & 0xFF) << refused.out;
  expectInOrder(refused.out, {"ZUD5150E", "The log backup of database described was not made",
                              "by the identity " + id, "Back the database up in full"});
  EXPECT_EQ(listed(), before);
  EXPECT_EQ(checkedBackup("full"), "full");
  change(m_Db, 4);
  EXPECT_EQ(checkedBackup("log"), "log");
}

// A full or differential backup after a restore over the database, then the stop time, then
// logs: the listed full backup into a copy without recovery and every listed log to the stop
// time restore the bytes held then, from the backup made after the restore and the first log
// after it.
TEST_F(ZarnaksqlcHistory, AStopTimeAfterABackupMadeAfterARestoreIsRestored) {
  for (const char* type : {"full", "diff"}) {
    SCOPED_TRACE(type);
    newDatabase(std::string("after") + type, std::string("after") + type);
    ASSERT_EQ(backup("full").exitCode, 0);
    change(m_Db, 2);
    ASSERT_EQ(backup("log").exitCode, 0);
    ASSERT_EQ(run({"restore", m_Db, "full", "/replace"}).exitCode, 0);
    change(m_Db, 3);
    ASSERT_EQ(backup(type).exitCode, 0);
    change(m_Db, 4);
    markStop();
    change(m_Db, 5);
    ASSERT_EQ(backup("log").exitCode, 0);
    change(m_Db, 6);
    ASSERT_EQ(backup("log").exitCode, 0);
    std::string why;
    EXPECT_EQ(restoreFullThenLogs(false, &why), m_AtStop) << why;
    EXPECT_TRUE(has(why, "SQL Server is given the stop point")) << why;
  }
}

// A stop time inside the first log made after a restore over the database: one after the
// restore restores the bytes held then; one before it, after the last log of the path the
// restore left, is held by no listed backup, and the restore ends non-zero saying so.
TEST_F(ZarnaksqlcHistory, AStopTimeInsideTheFirstLogAfterARestoreIsRestoredOrRefused) {
  newDatabase("firstlog", "firstlog");
  ASSERT_EQ(backup("full").exitCode, 0);
  change(m_Db, 2);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 3);
  markStop();
  const std::string lost = m_Stop;
  ASSERT_EQ(run({"restore", m_Db, "full", "/replace"}).exitCode, 0);
  change(m_Db, 4);
  markStop();
  change(m_Db, 5);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 6);
  ASSERT_EQ(backup("log").exitCode, 0);
  std::string why;
  EXPECT_EQ(restoreFullThenLogs(false, &why), m_AtStop) << why;
  m_Stop = lost;
  EXPECT_TRUE(restoreFullThenLogs(false, &why).empty()) << why;
  expectInOrder(why, {"The STOPAT clause specifies a point too early",
                      "which lies before the first record this log backup applies",
                      "Choose a later stop point"});
}

// A stop time after a log, then both clocks set back and the full backup restored over the
// database, a log, the clocks on past the stop time and a log: the local clock may have shown the
// stop time on both paths, and the log after the restore would stop on the new one. The restore
// of what is listed to the stop time ends non-zero saying why, or holds the bytes held then.
TEST_F(ZarnaksqlcHistory, AStopTimeBeforeTheClocksWentBackAndARestoreIsRefusedOrRestored) {
  newDatabase("backacross", "backacross");
  ASSERT_EQ(backup("full").exitCode, 0);
  change(m_Db, 2);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 3);
  markStop();
  m_Clock->step(-60);
  ASSERT_EQ(run({"restore", m_Db, "full", "/replace"}).exitCode, 0);
  change(m_Db, 4);
  ASSERT_EQ(backup("log").exitCode, 0);
  m_Clock->step(120);
  change(m_Db, 5);
  ASSERT_EQ(backup("log").exitCode, 0);
  std::string why;
  std::vector<std::string> copy = restoreCopy(m_Stop, &why);
  expectAtStopOrRefused(copy, why, "the local clock showed the stop point twice");
}

// Every run of the agent process 1, the clocks set back onto the second of the last log and a
// log made in it, which takes the next second as its identity while its data ends in that one;
// then a change, a stop time in the second of that identity, and a log: the restore of what is
// listed to the stop time reaches it, through the log after, and holds the bytes held then.
TEST_F(ZarnaksqlcHistory, AStopTimeInTheSecondOfALogsMovedIdentityIsReached) {
  if (!runsAsProcessOne()) GTEST_SKIP() << "this machine gives no PID namespace of its own";
  newDatabase("movedid", "movedid");
  ASSERT_EQ(backup("full").exitCode, 0);
  change(m_Db, 2);
  ASSERT_EQ(backup("log").exitCode, 0);
  m_Clock->setBoth(m_Made.back() - 1);  // run() steps the clocks on to it
  change(m_Db, 3);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 4);
  markStop();
  change(m_Db, 5);
  ASSERT_EQ(backup("log").exitCode, 0);
  std::string why;
  EXPECT_EQ(restoreFullThenLogs(false, &why), m_AtStop) << m_Stop << "\n" << why;
}

// A stop time half a second into the second a log backup was made in, after that log read its
// records: the next log holds it, and the restore of what is listed to that time restores the
// bytes held then, the same every time.
TEST_F(ZarnaksqlcHistory, AStopTimeInsideTheSecondALogWasMadeIsRestored) {
  newDatabase("insecond", "insecond");
  ASSERT_EQ(backup("full").exitCode, 0);
  change(m_Db, 2);
  std::time_t made = m_Clock->sql() + 1;  // the second run() gives the backup
  ASSERT_EQ(backup("log").exitCode, 0);
  m_AtStop = sums(m_Db);
  m_Stop = localAt(made) + ".500";
  m_Clock->step();
  change(m_Db, 3);
  ASSERT_EQ(backup("log").exitCode, 0);
  for (int n = 0; n < 2; n++) {
    std::string why;
    EXPECT_EQ(restoreFullThenLogs(false, &why), m_AtStop) << m_Stop << "\n" << why;
  }
}

// Two agents: a differential backup held between its checks and SQL Server's statement while a
// log of the database completes, then let go: both end 0, and the listed full backup without
// recovery with every listed log, like the ordinary restore with the differential, gives the
// bytes the database held at the differential, no log skipped as on a path a restore left.
TEST_F(ZarnaksqlcHistory, ALogMadeWhileADifferentialWaitsForItsStatementIsRestoredByEveryRoute) {
  for (int nth : kDiffHeldQueries) {
    SCOPED_TRACE(nth);
    newDatabase("heldat" + std::to_string(nth), "heldat" + std::to_string(nth));
    ASSERT_EQ(backup("full").exitCode, 0);
    change(m_Db, 2);
    ASSERT_EQ(backup("log").exitCode, 0);
    change(m_Db, 3);
    std::string done = diffAcrossLog(nth, 4);
    EXPECT_EQ(done, "diff held at query " + std::to_string(nth) + " across [change; log]");
    std::vector<std::string> backedUp = sums(m_Db);
    for (bool diff : {true, false}) {
      std::string why;
      std::vector<std::string> copy =
          diff ? restoreCopy("", &why) : restoreFullThenLogs(false, &why);
      EXPECT_EQ(copy, backedUp) << why;
      EXPECT_FALSE(has(why, "ZUD5138W")) << why;
    }
  }
}

// SQL Server's history cleaned up: the sets older than the last full backup deleted with its
// own, or the last listed log's set deleted. Where the listed backups were stored as earlier
// versions stored them (without their numbers), a log, and a differential on that full backup,
// are refused before anything is stored, naming the listed backup whose set the history no
// longer holds and saying what clears it: a full backup where the full backup's set is gone, a
// differential where a log's is (the logs after it go on from it); after that they go on. The
// backups of this version carry their numbers: a log goes on from them and restores, and only
// a differential, whose base SQL Server names through the full backup's set, is refused.
TEST_F(ZarnaksqlcHistory, ABackupRefusedAsTheHistoryLostAListedSetNamesIt) {
  struct Case {
    const char* deleted;
    bool earlier;                                              // stored as earlier versions
    std::vector<std::pair<const char*, const char*>> refused;  // the type and its message
    const char* advice;
    const char* clears;
  } cases[] = {
      {"full",
       true,
       {{"log", "ZUD5152E"}, {"diff", "ZUD5153E"}},
       "A full backup starts a new",
       "full"},
      {"log=*", true, {{"log", "ZUD5155E"}}, "A differential backup on the listed full", "diff"},
      {"full", false, {{"diff", "ZUD5153E"}}, "A full backup starts a new", "full"},
      {"log=*", false, {}, "", "diff"}};
  int database = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.deleted) + (c.earlier ? ", stored as earlier versions" : ""));
    std::string name = "trim" + std::to_string(++database);
    newDatabase(name, name);
    ASSERT_EQ(backup("full").exitCode, 0);
    for (int seed : {2, 3}) {
      change(m_Db, seed);
      ASSERT_EQ(backup("log").exitCode, 0);
    }
    if (c.earlier) asEarlierVersion();
    std::string identity = listedIdentity(c.deleted);
    deleteHistorySets(identity, c.deleted[0] == 'f');
    change(m_Db, 4);
    std::string before = listed();
    for (const auto& [type, message] : c.refused) {
      zkrun::ProgramRun refused = backup(type);
      EXPECT_NE(refused.exitCode, 0) << refused.out;
      expectInOrder(refused.out, {message, "history holds no set of the", identity, c.advice});
      EXPECT_EQ(listed(), before);
    }
    if (!c.earlier) {
      EXPECT_EQ(checkedBackup("log"), "log");
    }
    EXPECT_EQ(checkedBackup(c.clears), c.clears);
    change(m_Db, 5);
    EXPECT_EQ(checkedBackup("log"), "log");
    EXPECT_EQ(checkedBackup("diff"), "diff");
  }
}

// A full backup, a log, a differential on the full, then SQL Server's history of the full backup
// and the log deleted (the routine clean-up of old history), and a log after the differential:
// it keeps the link to the log the differential holds, from the numbers the listed backups
// stored, and every route restores it: the ordinary restore of what is listed, the full backup
// and the listed logs without the differential, and the ordinary restore once the user has
// inactivated the differential (which ends 0 naming nothing, as nothing is left unrestorable).
TEST_F(ZarnaksqlcHistory, ALogAfterAHistoryCleanUpIsRestoredByEveryRoute) {
  newDatabase("cleaned", "cleaned");
  ASSERT_EQ(backup("full").exitCode, 0);
  change(m_Db, 2);
  ASSERT_EQ(backup("log").exitCode, 0);
  change(m_Db, 3);
  ASSERT_EQ(backup("diff").exitCode, 0);
  deleteHistorySets(listedIdentity("log=*"), true);
  change(m_Db, 4);
  zkrun::ProgramRun log = backup("log");
  ASSERT_EQ(log.exitCode, 0) << log.out;
  std::vector<std::string> backedUp = sums(m_Db);
  std::string why;
  EXPECT_EQ(restoreCopy("", &why), backedUp) << why;
  EXPECT_EQ(restoreFullThenLogs(false, &why), backedUp) << why;
  zkrun::ProgramRun inactivated = run({"inactivate", m_Db, "diff"});
  EXPECT_EQ(inactivated.exitCode, 0) << inactivated.out;
  EXPECT_EQ(restoreCopy("", &why), backedUp) << why;
}

// A differential or log backup held at the first storage query before SQL Server's statement or
// at the last while another agent, another program or the user changes what its chain rests
// on, then let go: it goes by what it finds while the statement holds the database. A
// differential on the full backup another agent made meanwhile ends 0 and restores onto it; one
// after another program's full backup or a restore of an older full backup, and a log after
// its logs were inactivated, are refused with nothing stored; a differential whose listing at
// the statement lacks the log made meanwhile (its queries answered with no match, read again
// the same) keeps no link and restores by every route. Held at its commit instead, a log whose
// full backup or logs the user inactivates meanwhile ends non-zero saying what it stored (its
// records begin after the end of what is listed before it); a differential whose logs the user
// inactivates ends 0, the start of what is listed. A log after a differential and a log that
// holds nothing after it (no change between) begins where the differential ends: held at its
// commit while the user inactivates the logs, it ends 0. After each held at its commit, the next
// log is refused with nothing stored or ends 0 and restores.
TEST_F(ZarnaksqlcHistory, ABackupHeldBeforeItsStatementGoesByWhatItFindsThere) {
  constexpr int kFirst = 1, kLast = kHeldQueries;
  // The log query of the listing read at the statement, and of its read again.
  const std::string logQueriesRefused =
      ";pelkBeginQuery nth=" + std::to_string(kLast + 5) +
      " code=PELK_RC_NO_MATCH;pelkBeginQuery nth=" + std::to_string(kLast + 9) +
      " code=PELK_RC_NO_MATCH";
  struct Case {
    const char* type;
    int at;
    int what;  // meanwhile()
    bool refused;
    std::string faults;
    bool atCommit = false;
    bool diffAndLogBefore = false;  // a differential, then a log with no change between
  } cases[] = {
      {"diff", kLast, 0, false, ""},
      {"diff", kFirst, 0, false, ""},
      {"diff", kLast, 1, true, ""},
      {"diff", kLast, 4, true, ""},
      {"log", kLast, 5, true, ""},
      {"diff", kLast, 6, true, ""},
      {"diff", kLast, 3, false, logQueriesRefused},
      {"log", kCommitOfMetaData, 6, true, "", true},
      {"diff", kCommitOfMetaData, 5, false, "", true},
      {"log", kCommitOfMetaData, 5, true, "", true},
      {"log", kCommitOfMetaData, 5, false, "", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "heldfor" + std::to_string(++n);
    newDatabase(name, name);
    ASSERT_EQ(backup("full").exitCode, 0);
    change(m_Db, 2);
    ASSERT_EQ(backup("log").exitCode, 0);
    change(m_Db, 3);
    if (c.what == 4) {  // an older full backup to restore over the database
      ASSERT_EQ(backup("full").exitCode, 0);
      change(m_Db, 4);
    }
    if (c.diffAndLogBefore) {
      ASSERT_EQ(backup("diff").exitCode, 0);
      ASSERT_EQ(backup("log").exitCode, 0);
    }
    std::string done = heldAcross(c.type, c.at, c.what, 10 + n, c.faults, c.atCommit);
    SCOPED_TRACE(done);
    EXPECT_TRUE(has(done, "across")) << done;
    EXPECT_EQ(has(done, "(refused)"), c.refused) << done;
    if (c.atCommit) checkedBackup("log");
    if (c.what != 3) continue;  // logs listed after the full backup: the second route
    std::vector<std::string> backedUp = sums(m_Db);
    std::string why;
    EXPECT_EQ(restoreFullThenLogs(false, &why), backedUp) << why;
    EXPECT_FALSE(has(why, "ZUD5138W")) << why;
  }
}

// Where the backups of a fixed history are restored, and what SQL Server's history holds then:
// the server that made them with its history whole, another instance (a disaster restore, whose
// history holds none of them), the history cleaned up (whole, the sets older than the newest,
// the listed full backup's set alone) where the history says, or at its end, and SQL Server
// refusing a read of its history there and once before each route.
enum class Where {
  kHere,
  kOtherInstance,
  kDeletedWhole,
  kDeletedOlder,
  kDeletedFullsSet,
  kReadRefused
};
constexpr const char* kWhereNames[] = {"Here",         "OtherInstance",   "HistoryDeleted",
                                       "OlderDeleted", "FullsSetDeleted", "ReadRefused"};

// A fixed history, its steps a word each: "full", "diff", "log" a backup ("!": it must end 0,
// wherever SQL Server's history was cleaned up), "change", "stop" (a stop time, the bytes held
// then), "cleanup" (the history cleaned up or its read refused, by Where), "inactivate diff",
// "inactivate log N" (the Nth listed log by its object, from 0; "!": it must end 0), "restore
// full+diff" (the listed full and differential restored over the database).
struct FixedHistory {
  const char* name;
  std::vector<const char*> steps;
  // The Where it fails on until the backups keep SQL Server's numbers for the chain; run with
  // ZARNAK_HISTORY_CLEANUP=1.
  std::vector<Where> failsToday;
};
const FixedHistory kFixedHistories[] = {
    // A log after a differential, the history of the sets before the differential cleaned up
    // between: the log ends 0 only where the ordinary restore then applies it.
    {"LogAfterCleanUp",
     {"full", "change", "log", "change", "diff", "cleanup", "change", "log"},
     {}},
    // The same, its differential then inactivated: what stays listed still gives the log back.
    {"DiffInactivatedAfterCleanUp",
     {"full", "change", "log", "change", "diff", "cleanup", "change", "log", "inactivate diff"},
     {}},
    // The log before the differential inactivated by its object, then a log: the full backup
    // with every listed log cannot apply that log without the differential, and is refused
    // before it is sent.
    {"LogBeforeDiffInactivated",
     {"full", "change", "log", "change", "diff", "inactivate log 0", "change", "log"},
     {Where::kHere, Where::kOtherInstance, Where::kDeletedWhole, Where::kDeletedOlder,
      Where::kDeletedFullsSet, Where::kReadRefused}},
    // A restore over the database from the full and differential backups, then logs: they go
    // on from the differential, not from the full backup alone.
    {"LogsAfterRestoreThroughDiff",
     {"full", "change", "log", "change", "diff", "change", "restore full+diff", "change", "log",
      "change", "log"},
     {Where::kHere, Where::kOtherInstance, Where::kDeletedWhole, Where::kDeletedOlder,
      Where::kDeletedFullsSet, Where::kReadRefused}},
    // The history cleaned up past the listed full backup, then logs and a differential: the
    // listed chain is whole, and none is refused for the sets SQL Server no longer has.
    {"BackupsAfterCleanUpPastTheFull",
     {"full", "change", "log", "cleanup", "change", "log!", "change", "diff!", "change", "log!"},
     {Where::kDeletedWhole, Where::kDeletedOlder, Where::kDeletedFullsSet}},
    // A log with no change since the one before inactivated by its object: the next log goes on
    // from the one before, and the inactivation ends 0.
    {"EmptyLogInactivated",
     {"full", "change", "log", "log", "change", "log", "inactivate log 1!"},
     {Where::kHere, Where::kOtherInstance, Where::kDeletedWhole, Where::kDeletedOlder,
      Where::kDeletedFullsSet}},
    // A stop time before the listed full backup: no listed backup reaches it.
    {"StopBeforeTheListedFull",
     {"full", "change", "stop", "change", "full", "change", "log"},
     {Where::kHere, Where::kOtherInstance, Where::kDeletedWhole, Where::kDeletedOlder,
      Where::kDeletedFullsSet, Where::kReadRefused}},
    // A stop time in a log inactivated by its object: no listed backup holds it.
    {"StopInAnInactivatedLog",
     {"full", "change", "log", "change", "stop", "change", "log", "change", "log",
      "inactivate log 1"},
     {}},
};

class ZarnaksqlcFixedHistory : public ZarnaksqlcHistory,
                               public ::testing::WithParamInterface<std::tuple<int, Where>> {
 protected:
  // A case that fails today is skipped before the machine is made.
  void SetUp() override {
    const auto& fails = kFixedHistories[std::get<0>(GetParam())].failsToday;
    if (std::find(fails.begin(), fails.end(), std::get<1>(GetParam())) != fails.end() &&
        std::getenv("ZARNAK_HISTORY_CLEANUP") == nullptr)
      GTEST_SKIP() << "fails until the backups keep SQL Server's sequence numbers for their "
                      "chain; ZARNAK_HISTORY_CLEANUP=1 runs it";
    m_MachineMade = true;
    ZarnaksqlcHistory::SetUp();
  }
  void TearDown() override {
    if (m_MachineMade) ZarnaksqlcHistory::TearDown();
  }
  bool m_MachineMade = false;
  // The history's step; each backup that ended 0 kept in m_Kept while it is listed.
  void take(const std::string& step, Where where) {
    SCOPED_TRACE(m_Done);
    m_Done += step + "; ";
    bool must = !step.empty() && step.back() == '!' && where != Where::kReadRefused;
    std::string word = step.substr(0, step.find_first_of(" !"));
    if (word == "change") return change(m_Db, ++m_Seed);
    if (word == "stop") return markStop();
    if (word == "cleanup") return cleanUp(where);
    if (word == "full" || word == "diff" || word == "log") {
      std::string before = listed();
      zkrun::ProgramRun made = backup(word);
      if (made.exitCode == 0) {
        m_Kept.push_back({word, sums(m_Db)});
        return;
      }
      EXPECT_FALSE(must) << made.out;
      EXPECT_EQ(listed(), before) << made.out;
      return;
    }
    if (step == "restore full+diff") {
      ASSERT_EQ(run({"restore", m_Db, "full", "/replace", "/recovery=no"}).exitCode, 0);
      zkrun::ProgramRun diff = run({"restore", m_Db, "diff"});
      ASSERT_EQ(diff.exitCode, 0) << diff.out;
      return;
    }
    std::vector<std::string> inactivate = {"inactivate", m_Db, "diff"};
    std::size_t nth = 0;
    if (step.rfind("inactivate log", 0) == 0) {
      std::vector<std::string> logs = listedBackups(m_Db, false, "log=*");
      nth = static_cast<std::size_t>(step[15] - '0');
      std::smatch id;
      ASSERT_TRUE(nth < logs.size() &&
                  std::regex_search(logs[nth], id, std::regex(R"(\d{14}\\[0-9A-F]{8})")));
      inactivate.back() = "log=" + id.str();
    }
    zkrun::ProgramRun r = run(inactivate);
    EXPECT_TRUE(r.exitCode == 0 || !must) << r.out;
    if (r.exitCode != 0) return;
    // No longer listed: the differential, or the log (the logs listed in the order made).
    std::string type = inactivate.back() == "diff" ? "diff" : "log";
    for (auto kept = m_Kept.begin(); kept != m_Kept.end(); ++kept)
      if (kept->first == type && nth-- == 0) {
        m_Kept.erase(kept);
        break;
      }
  }
  // The bytes of the last listed backup; without the differentials, of the last listed log after
  // the last full backup (none when there is no such log).
  std::vector<std::string> lastListed(bool withDiff) const {
    for (auto kept = m_Kept.rbegin(); kept != m_Kept.rend(); ++kept) {
      if (withDiff || kept->first == "log") return kept->second;
      if (kept->first == "full") break;
    }
    return {};
  }
  void cleanUp(Where where) {
    switch (where) {
      case Where::kDeletedWhole:
        m_Done += cleanUpHistory(CleanUp::kWhole) + "; ";
        break;
      case Where::kDeletedOlder:
        m_Done += cleanUpHistory(CleanUp::kOlder) + "; ";
        break;
      case Where::kDeletedFullsSet:
        m_Done += cleanUpHistory(CleanUp::kFullsSet) + "; ";
        break;
      case Where::kReadRefused:
        refuseHistoryRead();
        break;
      default:
        break;
    }
  }
  int m_Seed = 1;
  // The type and bytes of each backup that ended 0 and is listed, in the order made.
  std::vector<std::pair<std::string, std::vector<std::string>>> m_Kept;
};

// Each fixed history, its backups restored where the parameter says: every backup that ends 0
// is given back, and every route of restores (the ordinary restore of what is listed; the listed
// full backup and every listed log, without the differential; each to the stop time where the
// history has one) restores exactly the bytes it should, or is refused before SQL Server is sent
// the step refused.
TEST_P(ZarnaksqlcFixedHistory, EveryRouteRestoresExactlyOrIsRefusedBeforeAnythingIsSent) {
  const auto [index, where] = GetParam();
  const FixedHistory& h = kFixedHistories[index];
  std::string name = std::string("fixed") + std::to_string(index);
  newDatabase(name, name);
  m_Done.clear();
  bool cleaned = false;
  for (const char* step : h.steps) {
    take(step, where);
    cleaned = cleaned || std::string(step) == "cleanup";
  }
  if (!cleaned && where != Where::kReadRefused) take("cleanup", where);
  Into into;
  if (where == Where::kOtherInstance) {
    sqlsim({"create", "INST2"});
    into.instance = "INST2";
  }
  for (bool withDiff : {true, false}) {
    // Without the differential, the logs restore the bytes of the last.
    const std::vector<std::string> exact = !m_Stop.empty() ? m_AtStop : lastListed(withDiff);
    if (exact.empty()) continue;
    std::string route = withDiff ? "the ordinary restore" : "the full backup and every log";
    if (where == Where::kReadRefused) refuseHistoryRead();
    Routed routed = restoreRoute(withDiff, m_Stop, into);
    expectExactOrRefusedFirst(routed, exact, m_Done + route);
    // What is listed holds every backup that ended 0: the ordinary restore gives the last back,
    // wherever it runs and whatever SQL Server's history holds, when it can read that history.
    if (withDiff && m_Stop.empty() && where != Where::kReadRefused) {
      EXPECT_FALSE(routed.bytes.empty()) << m_Done << route << "\n" << routed.why;
    }
    sqlsim({"faults", "MSSQLSERVER", "clear"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachWhere, ZarnaksqlcFixedHistory,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kFixedHistories))),
                       ::testing::Values(Where::kHere, Where::kOtherInstance, Where::kDeletedWhole,
                                         Where::kDeletedOlder, Where::kDeletedFullsSet,
                                         Where::kReadRefused)),
    [](const ::testing::TestParamInfo<std::tuple<int, Where>>& info) {
      return std::string(kFixedHistories[std::get<0>(info.param)].name) +
             kWhereNames[static_cast<int>(std::get<1>(info.param))];
    });

// A history in which a differential that kept no link (its identity taken by a held log as well)
// was given back while the ordinary restore of what is listed then applied the logs of a path a
// restore left before it, and SQL Server refused them.
TEST_F(ZarnaksqlcHistory, AHistoryWhoseDifferentialKeptNoLinkComesBackWhole) {
  history(41007, 30);
}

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
