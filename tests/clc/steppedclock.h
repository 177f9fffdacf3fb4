// The clocks of a simulated machine as a test steps them, in place of sleeping for a second: the
// agent's wall clock (the file that ZARNAK_CLOCK_FILE names) and the emulated SQL Server's (the
// file that ZARNAK_SQL_CLOCK_FILE names), each holding the seconds since 1970 it stands at. The
// variables are set in this process's environment while the clock lives, so that every program
// the test starts (zarnaksqlc, sqlsim) and the engine in the test's own process read them; so is
// TZ, when a test gives a time zone. The clocks move together, or the agent's alone.
//
// A backup ends by waiting for a second after the one it began in, for a time stamp of its own;
// on a clock that stands it would wait for ever. run() runs zarnaksqlc so that every backup gets
// a second of its own: the clocks are moved on a second before it starts, and again each time
// its trace says it waits. A backup started otherwise (Background) is seen through by
// moveOnWhileWaiting.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "background.h"
#include "filetext_testutil.h"
#include "moxtar_testutil.h"
#include "outputcheck.h"
#include "runprogram.h"

class SteppedClock {
 public:
  // The clocks stand at start (the machine's second now by default); their files and the runs'
  // traces live in folder.
  explicit SteppedClock(std::filesystem::path folder, std::time_t start = std::time(nullptr))
      : m_Folder(std::move(folder)), m_Agent(start), m_Sql(start) {
    std::filesystem::create_directories(m_Folder);
    write(agentFile(), m_Agent);
    write(sqlFile(), m_Sql);
    setenv("ZARNAK_CLOCK_FILE", agentFile().c_str(), 1);
    setenv("ZARNAK_SQL_CLOCK_FILE", sqlFile().c_str(), 1);
  }
  ~SteppedClock() {
    unsetenv("ZARNAK_CLOCK_FILE");
    unsetenv("ZARNAK_SQL_CLOCK_FILE");
    unsetenv("HUBLOR_CLOCK_FILE");
    machineZone();
  }
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;

  // The machine's time zone from now on, as TZ names it ("Europe/Berlin"), for this process and
  // every program it starts.
  void zone(const std::string& name) {
    if (!m_Zone) {
      const char* zoneP = std::getenv("TZ");
      m_Zone = zoneP != nullptr ? zoneP : "";
    }
    setenv("TZ", name.c_str(), 1);
    tzset();
  }
  // The machine's own time zone again, as TZ was before zone().
  void machineZone() {
    if (!m_Zone) return;
    m_Zone->empty() ? unsetenv("TZ") : setenv("TZ", m_Zone->c_str(), 1);
    tzset();
  }
  // Both clocks on (or back) by seconds.
  void step(long seconds = 1) {
    set(m_Sql + seconds);
    agentTo(m_Agent + seconds);
  }
  // Both clocks to the second.
  void setBoth(std::time_t second) {
    set(second);
    agentTo(second);
  }
  // The storage server's clock from now on stands with the emulated SQL Server's (the machine's),
  // as a storage server whose clock agrees with it: the dates it records of what it takes in.
  void storageServerToo() { setenv("HUBLOR_CLOCK_FILE", sqlFile().c_str(), 1); }
  // The agent's clock alone to the second; the emulated server's goes on as it stood.
  void agentTo(std::time_t second) { write(agentFile(), m_Agent = second); }
  std::time_t agent() const { return m_Agent; }
  std::time_t sql() const { return m_Sql; }
  // The emulated server's clock in local time, as strftime's format gives it.
  std::string local(const char* format = "%Y-%m-%d %H:%M:%S") const {
    std::tm tm{};
    localtime_r(&m_Sql, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
  }

  // Runs the program with args in this process's environment with the "NAME=value" entries of
  // environment added, and waits for its end, as zkrun::runProgram does (its standard error is
  // not kept). A backup gets a second of its own (the clocks moved on first, and whenever it
  // waits for them); /traceflags=engine and a trace file are added for that where args give
  // none.
  zkrun::ProgramRun run(const std::string& program, std::vector<std::string> args,
                        const std::vector<std::string>& environment = {}) {
    if (!isBackup(args)) return zkrun::runProgram(program, args, "", environment);
    std::string name = "run" + std::to_string(++m_Runs);
    std::filesystem::path trace = m_Folder / (name + ".trc");
    bool traced = false;
    for (std::string& arg : args) {
      if (startsWith(arg, "/traceflags=")) {
        arg += ",engine";
        traced = true;
      } else if (startsWith(arg, "/tracefile=")) {
        trace = arg.substr(arg.find('=') + 1);
      }
    }
    if (!traced) args.push_back("/traceflags=engine");
    if (!hasTraceFile(args)) args.push_back("/tracefile=" + trace.string());
    step();
    Background backup(args, m_Folder / (name + ".out"), environment, program);
    zkrun::ProgramRun result;
    moveOnWhileWaiting(backup, trace);
    result.exitCode = backup.exitCode();
    result.signal = backup.endSignal();
    result.out = backup.out();
    return result;
  }
  // Moves the clocks on a second each time a program's trace (with the engine's category) says
  // it waits for a time stamp of its own, until the programs have ended; their ends are left for
  // exitCode to collect. The traces are read again only when their folders report a change or a
  // program ended (inotify, pidfds): a poll by the clock would read them hundreds of times a
  // second for as long as a backup runs, and on a loaded machine take the time of the programs
  // it waits for.
  void moveOnWhileWaiting(const std::vector<std::pair<Background*, std::filesystem::path>>& runs) {
    int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    std::vector<pollfd> wakes{{changes, POLLIN, 0}};
    for (const auto& [program, trace] : runs) {
      inotify_add_watch(changes, trace.parent_path().c_str(), IN_MODIFY | IN_CREATE);
      wakes.push_back({program->endFd(), POLLIN, 0});
    }
    std::vector<int> seen(runs.size(), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (bool running = true; running && std::chrono::steady_clock::now() < deadline;) {
      running = false;
      bool moved = false;
      for (std::size_t i = 0; i < runs.size(); i++) {
        if (!runs[i].first->running()) {
          wakes[i + 1].fd = -1;  // an end seen once: poll leaves it out
          continue;
        }
        running = true;
        int waits =
            countOf(fileText(runs[i].second.string()), "Waiting for a unique backup timestamp.");
        if (waits > seen[i]) {
          seen[i] = waits;
          moved = true;
        }
      }
      if (moved) {
        step();
      } else if (running) {
        poll(wakes.data(), wakes.size(), 1000);
        char events[4096];
        while (read(changes, events, sizeof events) > 0) {
        }
      }
    }
    close(changes);
  }
  void moveOnWhileWaiting(Background& program, const std::filesystem::path& trace) {
    moveOnWhileWaiting({{&program, trace}});
  }

 private:
  // Whether text starts with start, whatever the case of either.
  static bool startsWith(const std::string& text, const std::string& start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); i++) {
      if (std::tolower(static_cast<unsigned char>(text[i])) !=
          std::tolower(static_cast<unsigned char>(start[i])))
        return false;
    }
    return true;
  }
  static bool hasTraceFile(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
      if (startsWith(arg, "/tracefile=")) return true;
    return false;
  }
  // A backup command: its first word is a start of "backup" (the command's shortest is "b").
  static bool isBackup(const std::vector<std::string>& args) {
    return !args.empty() && !args[0].empty() && args[0].size() <= 6 &&
           startsWith("backup", args[0]);
  }
  void set(std::time_t second) { write(sqlFile(), m_Sql = second); }
  std::filesystem::path agentFile() const { return m_Folder / "agent.clock"; }
  std::filesystem::path sqlFile() const { return m_Folder / "sql.clock"; }
  // Written whole and renamed into place: a program never reads half a number.
  static void write(const std::filesystem::path& file, std::time_t second) {
    std::filesystem::path next = file.string() + ".new";
    std::ofstream(next) << static_cast<long long>(second) << '\n';
    std::filesystem::rename(next, file);
  }

  std::filesystem::path m_Folder;
  std::time_t m_Agent;
  std::time_t m_Sql;
  std::optional<std::string> m_Zone;  // the TZ before zone(), to put back
  int m_Runs = 0;
};
