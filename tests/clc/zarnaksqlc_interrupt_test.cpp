// Steps of several storage commits that zarnaksqlc makes, interrupted at each of their storage
// calls, the fetches of a query's results among them: the merge repair of a backup whose
// objects' management class changed and the retried completion after it, the completion that
// inactivates the previous backup's surplus after its commit, the inactivation of the older
// backups after a full backup, and the inactivation of a backup and of every backup. Each call
// is interrupted in every way: the program killed at the call (SIGKILL, by the storage
// stand-in), a commit killed once the server made it durable or before it is, the call refused
// with each code the storage server gives for it, or Ctrl-C while the call is held at the
// storage server. Each run starts from the same kept machine. Afterwards what `q hublor` lists
// restores with the ordinary restore, logs included, and brings back what it listed before the
// step or, once the step committed, what the step stored; a backup that ends 0 is listed. The
// next log backup restores too. The calls are counted in a trace of the same step without
// faults.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "background.h"
#include "outputcheck.h"
#include "sqlmachine.h"

namespace fs = std::filesystem;

namespace {

// One storage call of a run: its entry point and which of that entry point's calls it is.
struct Call {
  std::string name;
  int nth;
};

// The storage calls a trace shows after the first line holding `from` and, when `until` is
// named, up to the first call after a line holding it, the fetches of a query's results
// among them. Every run of a step starts from the same kept state, so the same calls come in
// the same order.
std::vector<Call> callsBetween(const std::string& trace, const std::string& from,
                               const std::string& until) {
  std::map<std::string, int> seen;
  std::vector<Call> calls;
  bool after = false;
  bool last = false;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    after = after || has(line, from);
    last = last || (after && !until.empty() && has(line, until));
    size_t at = line.find("Enter dpelk");
    if (at == std::string::npos) continue;
    std::string name = line.substr(at + 7);
    name = name.substr(
        0, name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    int nth = ++seen[name];
    if (!after) continue;
    calls.push_back({name, nth});
    if (last) break;
  }
  return calls;
}

// The ways a call is interrupted: the program killed at the call (SIGKILL, by the storage
// stand-in); a commit killed once the server made it durable, or inside the server's commit
// before it is; the call refused with one of the codes the storage server gives for it; Ctrl-C
// while the call is held at the storage server.
enum class Way { kKill, kKillOnceDurable, kKillBeforeDurable, kRefused, kCtrlC };

// The refusals the storage stand-in gives a call the agent makes as it should, for reasons of
// the server's (platform/hublor/src/session.cpp): a failed store, on every call; inside a
// transaction, the server's abort (the call answers that the transaction will abort, the commit
// the reason); and what the policy or the catalogue may have become since the agent looked (a
// filespace gone, a class or its copy group gone, an object excluded, an object another run
// inactivated or renamed onto, versions bound to another class).
std::vector<std::string> refusals(const std::string& call) {
  static const std::map<std::string, std::vector<std::string>> kOwn = {
      {"pelkBeginQuery", {"code=PELK_RC_FS_NOT_KNOWN"}},
      {"pelkBindMC", {"code=PELK_RC_EXCLUDED"}},
      {"pelkDeleteObj", {"abort", "code=PELK_RC_NO_MATCH", "code=PELK_RC_DELETE_NOT_ALLOWED"}},
      {"pelkEndTxn", {"abort", "code=PELK_RC_WILL_ABORT"}},
      {"pelkGetObj", {"code=PELK_RC_OBJ_UNAVAILABLE", "code=PELK_RC_NO_MATCH"}},
      {"pelkGetData", {"code=PELK_RC_OBJ_UNAVAILABLE"}},
      {"pelkRenameObj",
       {"abort", "code=PELK_RC_MERGE_ERROR", "code=PELK_RC_NO_MATCH", "code=PELK_RC_NAME_IN_USE"}},
      {"pelkSendData", {"abort"}},
      {"pelkSendObj",
       {"abort", "code=PELK_RC_EXCLUDED", "code=PELK_RC_MC_UNKNOWN", "code=PELK_RC_NO_BACKUP_CG",
        "code=PELK_RC_FS_NOT_REGISTERED"}},
      {"pelkUpdateFS", {"code=PELK_RC_FS_NOT_REGISTERED"}},
  };
  std::vector<std::string> codes{"code=PELK_RC_STORE_ERROR"};
  auto own = kOwn.find(call);
  if (own != kOwn.end()) codes.insert(codes.end(), own->second.begin(), own->second.end());
  return codes;
}

// One row of a step's table: the call, the way, and for a refusal its fault words.
struct Interruption {
  Call call;
  Way way;
  std::string refusal;
  // The way with its refusal, the column of the table.
  std::string column() const { return std::to_string(static_cast<int>(way)) + refusal; }
  std::string name() const {
    return call.name + " nth=" + std::to_string(call.nth) + " " + column();
  }
};

// The whole table of a step: each call in each way, refused with each of its codes; a commit
// also killed once durable and before.
std::vector<Interruption> wholeTable(const std::vector<Call>& calls) {
  std::vector<Interruption> table;
  for (const Call& call : calls) {
    table.push_back({call, Way::kKill, ""});
    if (call.name == "pelkEndTxn") {
      table.push_back({call, Way::kKillOnceDurable, ""});
      table.push_back({call, Way::kKillBeforeDurable, ""});
    }
    for (const std::string& refusal : refusals(call.name)) {
      table.push_back({call, Way::kRefused, refusal});
    }
    table.push_back({call, Way::kCtrlC, ""});
  }
  return table;
}

// A diagonal of the table: each call once, in the column taken least so far (the first such),
// then each column not taken so at its first row. Every call and every way is interrupted.
std::vector<Interruption> diagonal(const std::vector<Interruption>& table) {
  std::map<std::string, int> taken;
  for (const Interruption& row : table) taken.emplace(row.column(), 0);
  std::vector<Interruption> chosen;
  for (std::size_t first = 0; first < table.size();) {
    std::size_t end = first;
    std::size_t best = first;
    for (; end < table.size() && table[end].call.name == table[first].call.name &&
           table[end].call.nth == table[first].call.nth;
         end++) {
      if (taken[table[end].column()] < taken[table[best].column()]) best = end;
    }
    taken[table[best].column()]++;
    chosen.push_back(table[best]);
    first = end;
  }
  for (const Interruption& row : table) {
    if (taken[row.column()]++ == 0) chosen.push_back(row);
  }
  return chosen;
}

enum class StepKind {
  kFullRepair,                // a full backup after one in another management class
  kFullRepairOfThreeStripes,  // the same with three stripes
  kDiffRepair,                // a differential after one in another management class
  kSurplus,                   // a full backup of two stripes after one of four
  kOlderBackups,              // a full backup after a full, a log, a differential and a log
  kInactivation,              // the inactivation of a full backup
  kInactivationOfAll,         // the inactivation of every backup of the database
};

// A step of several commits as zarnaksqlc runs it.
struct Step {
  std::vector<std::string> args;
  std::string faults;        // fault rules it always runs with (HUBLOR_FAULTS), or none
  std::string from;          // the trace line after which its calls are interrupted
  std::string until;         // the trace line after which only the next call is, or none
  bool inactivates = false;  // it inactivates listed backups, else it stores a new one
};

class ZarnaksqlcInterrupt : public SqlMachine {
 protected:
  void SetUp() override {
    SqlMachine::SetUp();
    simOutput({"class", "add", "OLDCLASS"});
  }
  // A backup of the type that ends 0; every left-over is removed whatever its age.
  void backUp(const std::string& type, int stripes = 1) {
    zkrun::ProgramRun backup =
        run({"backup", "sales", type, "/stripes=" + std::to_string(stripes), "/olderthan=0"});
    ASSERT_EQ(backup.exitCode, 0) << backup.out;
  }
  // The backup made while the storage server binds the agent's objects to OLDCLASS: the next
  // backup of the type, bound to the default class again, meets the merge error.
  void backUpInTheOldClass(const std::string& type, int stripes) {
    simOutput({"rule", "add", "*", "*", "*", "OLDCLASS"});
    backUp(type, stripes);
    simOutput({"rule", "clear"});
  }
  // The ordinary restore of what is listed: the full backup, the differential onto it when one
  // is listed, then every listed log. The data files' sums afterwards; none when no full backup
  // is listed.
  std::vector<std::string> restoreListed() {
    if (listedBackups("sales", false, "full").empty()) return {};
    bool diff = !listedBackups("sales", false, "diff").empty();
    bool logs = !listedBackups("sales", false, "log=*").empty();
    change("sales", 999);
    zkrun::ProgramRun restored = run({"restore", "sales", "full", "/replace",
                                      std::string("/recovery=") + (diff || logs ? "no" : "yes")});
    EXPECT_EQ(restored.exitCode, 0) << restored.out;
    if (diff) {
      restored =
          run({"restore", "sales", "diff", std::string("/recovery=") + (logs ? "no" : "yes")});
      EXPECT_EQ(restored.exitCode, 0) << restored.out;
    }
    if (logs) {
      restored = run({"restore", "sales", "log=*"});
      EXPECT_EQ(restored.exitCode, 0) << restored.out;
    }
    return sums("sales");
  }
  // The next log backup after what is listed was restored (a full backup first where none is
  // listed): it ends 0 and the ordinary restore brings it back. Where SQL Server's history holds
  // no set of a listed backup (the program was killed after the storage server committed it and
  // before SQL Server's statement ended) the log is refused naming that backup and the backup
  // that mends it: a full backup where the set missing is the full's (a new chain), a
  // differential where it is one after the listed full (the logs after it go on from it), or,
  // where the backups' stored numbers decide, a full backup where they cannot show the path;
  // after the backup named the log ends 0.
  void nextLogRestores() {
    if (listedBackups("sales", false, "full").empty()) backUp("full");
    change("sales", m_Seed++ * 3);
    zkrun::ProgramRun log = run({"backup", "sales", "log"});
    if (log.exitCode != 0) {
      // Where the backups carry their numbers, a set missing from the history no longer refuses
      // by itself: the numbers decide, and a restore of a backup whose end they cannot show
      // (its set is not in the history) leaves a log they cannot place: a full backup mends it.
      static const std::pair<const char*, const char*> kRemedies[] = {
          {"ZUD5152E", "full"}, {"ZUD5155E", "diff"}, {"ZUD5886E", "full"}};
      const char* remedy = nullptr;
      for (const auto& [message, type] : kRemedies) {
        if (has(log.out, message)) remedy = type;
      }
      ASSERT_NE(remedy, nullptr) << log.out;
      backUp(remedy);
      log = run({"backup", "sales", "log"});
    }
    ASSERT_EQ(log.exitCode, 0) << log.out;
    std::vector<std::string> logged = sums("sales");
    EXPECT_EQ(restoreListed(), logged) << "the log after the restore of what was listed";
  }
  static std::string withFaults(const Step& step, const std::string& rule) {
    if (step.faults.empty()) return "HUBLOR_FAULTS=" + rule;
    return "HUBLOR_FAULTS=" + step.faults + ";" + rule;
  }
  // The step run with the interruption. The program's exit status, or minus the signal that
  // ended it.
  int interrupted(const Step& step, const Interruption& row) {
    if (row.way == Way::kCtrlC) return cancelledAt(step, row.call);
    static const std::map<Way, std::string> kKills = {{Way::kKill, "kill"},
                                                      {Way::kKillOnceDurable, "kill=after"},
                                                      {Way::kKillBeforeDurable, "kill=commit"}};
    std::string rule = row.call.name + " nth=" + std::to_string(row.call.nth) + " " +
                       (row.way == Way::kRefused ? row.refusal : kKills.at(row.way));
    zkrun::ProgramRun result = run(step.args, {withFaults(step, rule)});
    if (row.way == Way::kRefused || row.way == Way::kKill) {
      EXPECT_EQ(result.signal, row.way == Way::kKill ? SIGKILL : 0) << result.out;
    }
    return result.signal != 0 ? -result.signal : result.exitCode;
  }
  // Ctrl-C while the call is held at the storage server; the call is let go once the program
  // has seen the cancel. The program's exit status.
  int cancelledAt(const Step& step, const Call& call) {
    fs::path trace = m_Root.path() / "cancelled.trc", release = m_Root.path() / "release";
    fs::remove(trace);
    fs::remove(release);
    std::vector<std::string> args = step.args;
    args.insert(args.end(),
                {"/hublorpassword=secret", "/traceflags=api,eri", "/tracefile=" + trace.string()});
    std::string hold =
        call.name + " nth=" + std::to_string(call.nth) + " delay=120000 until=" + release.string();
    Background program(args, m_Root.path() / "cancelled.txt", {withFaults(step, hold)});
    EXPECT_TRUE(waitUntil([&] {
      return countOf(fileText(trace.string()), "Enter d" + call.name) >= call.nth;
    })) << program.out();
    program.signal(SIGINT);
    EXPECT_TRUE(waitUntil([&] { return has(fileText(trace.string()), kCancelFlagSet); }))
        << program.out();
    std::ofstream(release.string()).put('\n');
    int status = program.exitCode();
    EXPECT_NE(status, -1) << program.out();
    return status;
  }
  // The step's storage calls after its `from` line, as it makes them.
  std::vector<Call> stepCalls(const Step& step) {
    fs::path trace = m_Root.path() / "step.trc";
    fs::remove(trace);
    std::vector<std::string> args = step.args;
    args.insert(args.end(), {"/traceflags=api,engine,eri", "/tracefile=" + trace.string()});
    zkrun::ProgramRun traced =
        step.faults.empty() ? run(args) : run(args, {"HUBLOR_FAULTS=" + step.faults});
    EXPECT_EQ(traced.exitCode, 0) << traced.out;
    std::vector<Call> calls = callsBetween(fileText(trace.string()), step.from, step.until);
    EXPECT_FALSE(calls.empty()) << step.from;
    return calls;
  }
  // The machine as it stands (every folder of the root) kept aside, and put back before each
  // run of the step: each run meets the same store and database. The fixture's own session
  // ends first, so that no process holds the store while it is put back.
  void keepMachine() {
    if (m_Handle != 0) {
      EXPECT_EQ(m_Api->Logoff(&m_Status, m_Handle), 0);
    }
    m_Handle = 0;
    fs::path kept = m_Root.path().parent_path() / (m_Root.path().filename().string() + ".kept");
    fs::remove_all(kept);
    fs::copy(m_Root.path(), kept, fs::copy_options::recursive);
    m_Kept = kept;
  }
  void putMachineBack() {
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Root.path())) {
      fs::remove_all(entry.path());
    }
    fs::copy(m_Kept, m_Root.path(), fs::copy_options::recursive);
  }
  void TearDown() override {
    if (!m_Kept.empty()) fs::remove_all(m_Kept);
    SqlMachine::TearDown();
  }
  // The step prepared once and kept; the rows that pick chooses from its whole table each run
  // on the kept machine. Afterwards the listed backups restore, logs included: to m_Previous
  // when they are those listed before the step, else to the database as the step found it
  // (nothing, after an inactivation of what was listed); then the next log backup restores. A
  // step that ends 0 changed what is listed.
  void sweep(
      const std::function<Step()>& prepare,
      const std::function<std::vector<Interruption>(const std::vector<Interruption>&)>& pick) {
    Step step = prepare();
    std::vector<std::string> before = listedBackups("sales");
    std::vector<std::string> stepSums;
    if (!step.inactivates) stepSums = sums("sales");
    keepMachine();
    std::vector<Interruption> rows = pick(wholeTable(stepCalls(step)));
    for (const Interruption& row : rows) {
      SCOPED_TRACE(row.name());
      putMachineBack();
      int status = interrupted(step, row);
      bool unchanged = listedBackups("sales") == before;
      EXPECT_FALSE(status == 0 && unchanged) << "ended 0 and listed what was listed before";
      std::vector<std::string> expected = unchanged ? m_Previous : stepSums;
      if (step.inactivates) expected = heldByListed();
      EXPECT_EQ(restoreListed(), expected);
      nextLogRestores();
    }
  }
  // What the listed backups of an inactivation's step hold: each type of them is listed or not
  // (an inactivation of every type takes one type after the other), and the restore of a full
  // backup with the log after it gives the log's contents.
  std::vector<std::string> heldByListed() {
    if (listedBackups("sales", false, "full").empty()) return {};
    if (!listedBackups("sales", false, "log=*").empty()) return m_Previous;
    return m_FullHeld;
  }
  void limitTransactions(int objects) {
    simOutput({"node", "set", "NODE1", "--max-txn", std::to_string(objects)});
  }
  // The database as the listed backups hold it is m_Previous; then it is changed.
  void listedNow(int seed) {
    m_Previous = sums("sales");
    change("sales", seed);
  }
  // The state before a step of the kind, and the step. m_Previous is what the listed backups
  // hold, and the database is changed after them.
  Step prepared(StepKind kind) {
    int seed = m_Seed++ * 3;
    switch (kind) {
      case StepKind::kFullRepair:
      case StepKind::kFullRepairOfThreeStripes: {
        std::string stripes = kind == StepKind::kFullRepair ? "1" : "3";
        backUpInTheOldClass("full", std::stoi(stripes));
        listedNow(seed);
        return Step{{"backup", "sales", "full", "/stripes=" + stripes}, "", kMergeError, kCommit};
      }
      case StepKind::kDiffRepair:
        change("sales", seed);
        backUp("full");
        change("sales", seed + 1);
        backUpInTheOldClass("diff", 1);
        listedNow(seed + 2);
        return Step{{"backup", "sales", "diff"}, "", kMergeError, kCommit};
      case StepKind::kSurplus:
        // The completion inactivates two of the previous backup's surplus, the rest after it.
        limitTransactions(5);
        backUp("full", 4);
        listedNow(seed);
        return Step{{"backup", "sales", "full", "/stripes=2"},
                    "",
                    "Completing the backup on stripe",
                    "Enter dpelkUpdateFS"};
      case StepKind::kOlderBackups:
        // Once the full backup is listed, the differential of the previous one is inactivated
        // in two transactions of three objects at the most; a log is listed before the
        // differential and after it.
        limitTransactions(5);
        change("sales", seed);
        backUp("full", 2);
        change("sales", seed + 1);
        backUp("log");
        change("sales", seed + 2);
        backUp("diff", 3);
        change("sales", seed + 3);
        backUp("log");
        listedNow(seed + 4);
        limitTransactions(3);
        return Step{{"backup", "sales", "full", "/stripes=2"},
                    "",
                    "Enter DSqlBackupDatabaseEri::inactivateOldBackups",
                    "Exit DSqlBackupDatabaseEri::inactivateOldBackups"};
      case StepKind::kInactivation:
        limitTransactions(5);
        change("sales", seed);
        backUp("full", 4);
        m_Previous = m_FullHeld = sums("sales");
        limitTransactions(2);
        return Step{{"inactivate", "sales", "full"}, "", "Enter dpelkBeginTxn", "", true};
      case StepKind::kInactivationOfAll:
        limitTransactions(5);
        change("sales", seed);
        backUp("full", 4);
        m_FullHeld = sums("sales");
        change("sales", seed + 1);
        backUp("log");
        m_Previous = sums("sales");
        limitTransactions(2);
        return Step{{"inactivate", "sales", "*"}, "", "Enter dpelkBeginTxn", "", true};
    }
    return Step{};
  }

  // The engine's trace lines once the completion met the merge error, and as it commits.
  static constexpr char kMergeError[] = "Rename merge error detected";
  static constexpr char kCommit[] = "Commiting the moxtar transaction.";
  std::vector<std::string> m_Previous;  // the database as the listed backups held it
  std::vector<std::string> m_FullHeld;  // the same of the listed full backup, for inactivations
  int m_Seed = 10;
  fs::path m_Kept;  // the kept machine, once a sweep kept it
};

TEST_F(ZarnaksqlcInterrupt, ASecondFaultAfterTheMergeErrorLeavesAListedFullThatRestores) {
  const std::string mergeError = "pelkRenameObj nth=1 code=45";
  struct Row {
    std::string faults;   // besides the merge error
    const char* ctrlCAt;  // the call held for a Ctrl-C (its second), or none
    bool listsNew;        // the new backup is listed afterwards
  } rows[] = {
      {"", nullptr, true},
      {"pelkEndTxn nth=3 code=PELK_RC_WILL_ABORT", nullptr, true},
      {"pelkRenameObj nth=2 kill", nullptr, false},
      {"", "pelkRenameObj", false},
      {"pelkEndTxn nth=5 code=WILL_ABORT;pelkEndTxn nth=6 code=WILL_ABORT;"
       "pelkEndTxn nth=7 code=WILL_ABORT;pelkEndTxn nth=8 code=WILL_ABORT",
       nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.faults + (row.ctrlCAt != nullptr ? row.ctrlCAt : ""));
    change("sales", m_Seed++);
    backUp("full", 2);
    std::vector<std::string> previous = sums("sales");
    std::vector<std::string> before = listedBackups("sales");
    change("sales", m_Seed++);
    std::vector<std::string> stored = sums("sales");
    Step step{{"backup", "sales", "full", "/stripes=2"},
              mergeError + (row.faults.empty() ? "" : ";" + row.faults),
              "",
              "",
              false};
    if (row.ctrlCAt != nullptr) {
      EXPECT_EQ(cancelledAt(step, Call{row.ctrlCAt, 2}), 415 & 0xFF);
    } else {
      zkrun::ProgramRun result = run(step.args, {"HUBLOR_FAULTS=" + step.faults});
      EXPECT_EQ(result.exitCode == 0, row.listsNew) << result.signal << "\n" << result.out;
    }
    std::vector<std::string> listed = listedBackups("sales");
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed == before, !row.listsNew);
    EXPECT_EQ(restoreListed(), row.listsNew ? stored : previous);
  }
  // Each end of a query after the merge error refused in turn, on one stripe: the session goes
  // on, and what is listed restores.
  sweep(
      [&] {
        change("sales", m_Seed++);
        backUp("full");
        m_Previous = sums("sales");
        change("sales", m_Seed++);
        return Step{{"backup", "sales", "full"}, mergeError, kMergeError, ""};
      },
      [](const std::vector<Interruption>& table) {
        std::vector<Interruption> ends;
        for (const Interruption& row : table) {
          if (row.call.name == "pelkEndQuery" && row.way == Way::kRefused) ends.push_back(row);
        }
        return ends;
      });
}

// Each step of several commits interrupted at each of its storage calls, in every way. CI
// takes a diagonal of each step's table (every call, and every way, at least once); with
// ZARNAK_SWEEP_EVERY_CALL=1 the whole table runs (some hours on a sanitized build). A step whose
// rows are many runs in parts of some fifteen rows, each part every parts-th row from its own: a
// sanitized part on a loaded machine then ends well inside a test's limit, and the parts run
// side by side.
struct SweepCase {
  const char* name;
  StepKind kind;
  int part = 0;
  int parts = 1;
};

class ZarnaksqlcSweep : public ZarnaksqlcInterrupt,
                        public ::testing::WithParamInterface<SweepCase> {};

TEST_P(ZarnaksqlcSweep, WhatIsListedRestores) {
  const char* everyP = std::getenv("ZARNAK_SWEEP_EVERY_CALL");
  bool whole = everyP != nullptr && std::string(everyP) == "1";
  const SweepCase& sweepCase = GetParam();
  sweep([&] { return prepared(sweepCase.kind); },
        [&](const std::vector<Interruption>& table) {
          std::vector<Interruption> rows = whole ? table : diagonal(table);
          std::vector<Interruption> part;
          for (std::size_t i = sweepCase.part; i < rows.size(); i += sweepCase.parts)
            part.push_back(rows[i]);
          return part;
        });
}

// A step's parts as cases of their own.
std::vector<SweepCase> inParts(const char* name, StepKind kind, int parts) {
  std::vector<SweepCase> cases;
  for (int part = 0; part < parts; part++) cases.push_back(SweepCase{name, kind, part, parts});
  return cases;
}

std::vector<SweepCase> sweepCases() {
  const std::vector<SweepCase> steps[] = {
      inParts("FullRepair", StepKind::kFullRepair, 2),
      inParts("FullRepairOfThreeStripes", StepKind::kFullRepairOfThreeStripes, 2),
      inParts("DiffRepair", StepKind::kDiffRepair, 2),
      inParts("Surplus", StepKind::kSurplus, 3),
      inParts("OlderBackups", StepKind::kOlderBackups, 7),
      inParts("Inactivation", StepKind::kInactivation, 4),
      inParts("InactivationOfAll", StepKind::kInactivationOfAll, 5),
  };
  std::vector<SweepCase> cases;
  for (const std::vector<SweepCase>& step : steps)
    cases.insert(cases.end(), step.begin(), step.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, ZarnaksqlcSweep, ::testing::ValuesIn(sweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           const SweepCase& c = info.param;
                           if (c.parts == 1) return std::string(c.name);
                           return std::string(c.name) + "Part" + std::to_string(c.part + 1);
                         });

}  // namespace
