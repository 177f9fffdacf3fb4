// Steps of several storage commits that zarnaksqlc makes, interrupted at each of their storage
// calls: the merge repair of a backup whose objects' management class changed and the retried
// completion after it, the completion that inactivates the previous backup's surplus after its
// commit, the inactivation of the older backups after a full backup, and the inactivation of a
// backup. Each call is interrupted in turn: the program killed
// at the call (SIGKILL, by the storage stand-in), a commit killed once the server committed it,
// the call refused (a store error; a commit the server will abort), or Ctrl-C while the call is
// held at the storage server. Afterwards what `q hublor` lists restores with the ordinary
// restore, and brings back what it listed before the step or, once the step committed, what the
// step stored; a backup that ends 0 is listed. The next backup puts everything right. The calls
// are counted in a trace of the same step without faults.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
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
// named, up to the first call after a line holding it. The answers of queries are left out: how
// many there are depends on the versions earlier runs left.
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
    if (!after || name == "pelkGetNextQObj") continue;
    calls.push_back({name, nth});
    if (last) break;
  }
  return calls;
}

enum class Interruption { kKill, kKillAfterCommit, kRefused, kCtrlC };

enum class StepKind {
  kFullRepair,                // a full backup after one in another management class
  kFullRepairOfThreeStripes,  // the same with three stripes
  kDiffRepair,                // a differential after one in another management class
  kSurplus,                   // a full backup of two stripes after one of four
  kOlderBackups,              // a full backup after a full one and a differential on it
  kInactivation,              // the inactivation of a full backup
};

// A step of several commits as zarnaksqlc runs it.
struct Step {
  std::vector<std::string> args;
  std::string faults;        // fault rules it always runs with (HUBLOR_FAULTS), or none
  std::string from;          // the trace line after which its calls are interrupted
  std::string until;         // the trace line after which only the next call is, or none
  bool inactivates = false;  // it inactivates the listed backup, else it stores a new one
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
  // The ordinary restore of what is listed: the full backup, and the differential onto it when
  // one is listed. The data files' sums afterwards; none when no full backup is listed.
  std::vector<std::string> restoreListed() {
    if (listedBackups("sales", false, "full").empty()) return {};
    bool diff = !listedBackups("sales", false, "diff").empty();
    change("sales", 999);
    zkrun::ProgramRun restored = run({"restore", "sales", "full", "/replace",
                                      std::string("/recovery=") + (diff ? "no" : "yes")});
    EXPECT_EQ(restored.exitCode, 0) << restored.out;
    if (diff) {
      restored = run({"restore", "sales", "diff"});
      EXPECT_EQ(restored.exitCode, 0) << restored.out;
    }
    return sums("sales");
  }
  static std::string withFaults(const Step& step, const std::string& rule) {
    if (step.faults.empty()) return "HUBLOR_FAULTS=" + rule;
    return "HUBLOR_FAULTS=" + step.faults + ";" + rule;
  }
  // The step run with the interruption at the call. The program's exit status, or minus the
  // signal that ended it.
  int interrupted(const Step& step, const Call& call, Interruption how) {
    if (how == Interruption::kCtrlC) return cancelledAt(step, call);
    std::string rule = call.name + " nth=" + std::to_string(call.nth);
    if (how == Interruption::kKill) rule += " kill";
    if (how == Interruption::kKillAfterCommit) rule += " kill=after";
    if (how == Interruption::kRefused) {
      rule += call.name == "pelkEndTxn" ? " code=PELK_RC_WILL_ABORT" : " code=PELK_RC_STORE_ERROR";
    }
    zkrun::ProgramRun result = run(step.args, {withFaults(step, rule)});
    EXPECT_EQ(result.signal, how == Interruption::kRefused ? 0 : SIGKILL) << result.out;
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
  // Each call of the step (of the entry point `only`, when one is named) interrupted in turn,
  // each time after prepare. Afterwards the listed backups restore: to m_Previous when they are
  // those listed before the step, else to the database as the step found it (nothing, after an
  // inactivation). A step that ends 0 changed what is listed.
  // With a stride over 1, only every stride-th of those calls from the offset is interrupted.
  void sweep(Interruption how, const std::function<Step()>& prepare, const std::string& only = "",
             std::size_t stride = 1, std::size_t offset = 0) {
    std::vector<Call> calls;
    for (const Call& call : stepCalls(prepare())) {
      if (!only.empty() && call.name != only) continue;
      if (how == Interruption::kKillAfterCommit && call.name != "pelkEndTxn") continue;
      calls.push_back(call);
    }
    for (std::size_t k = offset % stride; k < calls.size(); k += stride) {
      const Call& call = calls[k];
      SCOPED_TRACE(call.name + " nth=" + std::to_string(call.nth));
      Step step = prepare();
      std::vector<std::string> before = listedBackups("sales");
      std::vector<std::string> stepSums;
      if (!step.inactivates) stepSums = sums("sales");
      int status = interrupted(step, call, how);
      bool unchanged = listedBackups("sales") == before;
      EXPECT_FALSE(status == 0 && unchanged) << "ended 0 and listed what was listed before";
      EXPECT_EQ(restoreListed(), unchanged ? m_Previous : stepSums);
    }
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
        // in two transactions of three objects at the most.
        limitTransactions(5);
        change("sales", seed);
        backUp("full", 2);
        change("sales", seed + 1);
        backUp("diff", 3);
        listedNow(seed + 2);
        limitTransactions(3);
        return Step{{"backup", "sales", "full", "/stripes=2"},
                    "",
                    "Enter DSqlBackupDatabaseEri::inactivateOldBackups",
                    "Exit DSqlBackupDatabaseEri::inactivateOldBackups"};
      case StepKind::kInactivation:
        limitTransactions(5);
        change("sales", seed);
        backUp("full", 4);
        m_Previous = sums("sales");
        limitTransactions(2);
        return Step{{"inactivate", "sales", "full"}, "", "Enter dpelkBeginTxn", "", true};
    }
    return Step{};
  }

  // The engine's trace lines once the completion met the merge error, and as it commits.
  static constexpr char kMergeError[] = "Rename merge error detected";
  static constexpr char kCommit[] = "Commiting the moxtar transaction.";
  std::vector<std::string> m_Previous;  // the database as the listed backups held it
  int m_Seed = 10;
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
      Interruption::kRefused,
      [&] {
        change("sales", m_Seed++);
        backUp("full");
        m_Previous = sums("sales");
        change("sales", m_Seed++);
        return Step{{"backup", "sales", "full"}, mergeError, kMergeError, ""};
      },
      "pelkEndQuery");
}

// Each step of several commits interrupted at each of its storage calls in one way. A run
// interrupts every call of the merge repair's cases (`every`); of the others, each of the three
// ways of a step takes every third call, all three together every call, unless
// ZARNAK_SWEEP_EVERY_CALL=1 asks for every call in each way (some minutes more, which CI's
// sanitized run on two cores cannot spare).
struct SweepCase {
  const char* name;
  StepKind kind;
  Interruption how;
  bool every = false;
};

class ZarnaksqlcSweep : public ZarnaksqlcInterrupt,
                        public ::testing::WithParamInterface<SweepCase> {};

TEST_P(ZarnaksqlcSweep, WhatIsListedRestores) {
  const char* everyP = std::getenv("ZARNAK_SWEEP_EVERY_CALL");
  bool every = GetParam().every || (everyP != nullptr && std::string(everyP) == "1");
  sweep(
      GetParam().how, [&] { return prepared(GetParam().kind); }, "", every ? 1 : 3,
      static_cast<std::size_t>(GetParam().how));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ZarnaksqlcSweep,
    ::testing::Values(
        SweepCase{"FullRepairKilled", StepKind::kFullRepair, Interruption::kKill, true},
        SweepCase{"FullRepairRefused", StepKind::kFullRepair, Interruption::kRefused, true},
        SweepCase{"FullRepairCancelled", StepKind::kFullRepair, Interruption::kCtrlC, true},
        SweepCase{"FullRepairOfThreeStripesRefused", StepKind::kFullRepairOfThreeStripes,
                  Interruption::kRefused},
        SweepCase{"FullRepairOfThreeStripesKilledAfterCommits", StepKind::kFullRepairOfThreeStripes,
                  Interruption::kKillAfterCommit, true},
        SweepCase{"DiffRepairKilled", StepKind::kDiffRepair, Interruption::kKill},
        SweepCase{"DiffRepairRefused", StepKind::kDiffRepair, Interruption::kRefused},
        SweepCase{"DiffRepairCancelled", StepKind::kDiffRepair, Interruption::kCtrlC},
        SweepCase{"SurplusKilled", StepKind::kSurplus, Interruption::kKill},
        SweepCase{"SurplusRefused", StepKind::kSurplus, Interruption::kRefused},
        SweepCase{"SurplusCancelled", StepKind::kSurplus, Interruption::kCtrlC},
        SweepCase{"OlderBackupsKilled", StepKind::kOlderBackups, Interruption::kKill},
        SweepCase{"OlderBackupsRefused", StepKind::kOlderBackups, Interruption::kRefused},
        SweepCase{"OlderBackupsCancelled", StepKind::kOlderBackups, Interruption::kCtrlC},
        SweepCase{"InactivationKilled", StepKind::kInactivation, Interruption::kKill},
        SweepCase{"InactivationRefused", StepKind::kInactivation, Interruption::kRefused},
        SweepCase{"InactivationCancelled", StepKind::kInactivation, Interruption::kCtrlC}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
