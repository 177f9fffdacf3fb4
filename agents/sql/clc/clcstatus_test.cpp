// The console status display: the lines each report prints, the wait lines with their dots, and
// reports from several threads at once.
#include "clcstatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "msgfile.h"
#include "msgrepo.h"
#include "nlssetup.h"
#include "nlstable_testutil.h"
#include "root.h"

namespace fs = std::filesystem;

namespace {

// The root's path for testAgentDir, set in SetUp before the hook is installed.
std::string gAgentDir;

// Hook for the agent directory: the root's path with a trailing slash, where SetUp copies the
// message repository; it never fails.
int testAgentDir(char* bufP, size_t size) {
  std::snprintf(bufP, size, "%s/", gAgentDir.c_str());
  return 0;
}

// The agent's message repository in a fresh root; the display's output caught from standard
// output.
class ConsoleStatus : public testing::Test {
 protected:
  // The repository copy and the directory hook come first, so that when NLInit runs the agent
  // directory already holds sqlAMENG.txt; a failed NLInit stops the test.
  void SetUp() override {
    gAgentDir = m_Root.path().string();
    fs::copy_file(ZK_MESSAGE_REPOSITORY, m_Root.path() / "sqlAMENG.txt");
    optSetAgentDirRtn(testAgentDir);
    nlsSetup(nullptr);
    nlsTestTable();
    ASSERT_EQ(NLInit("AMENG", 10, 1, 1, 1, 1), 0);
  }
  // Undoes SetUp in reverse order and removes the hook, so no later test reads a root that is
  // gone.
  void TearDown() override {
    NLTerm();
    nlsCleanup();
    optSetAgentDirRtn(nullptr);
  }
  // What the reports print, and the code of each.
  std::string show(const std::vector<StatusInfo>& reports, std::vector<int>* codesP = nullptr) {
    // One capture around all reports makes their whole output a single string; each report's
    // return code is collected in order when codesP is given.
    testing::internal::CaptureStdout();
    for (const StatusInfo& report : reports) {
      int rc = m_Status.dbCommandStatus(report);
      if (codesP != nullptr) codesP->push_back(rc);
    }
    // Text still buffered in stdout would otherwise be missing from the captured string.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  zkroot::ScopedRoot m_Root;
  // A fresh display per test, so wait-line dots and the status command start over.
  CStatus m_Status;
};

// Value-initialized, so every field besides the kind and the interface name is zero.
StatusInfo wait(const char* apiP) {
  StatusInfo s{};
  s.kind = waitStatus;
  s.wait.apiNameP = apiP;
  return s;
}

// Two full buffers and one second elapsed make the rate the read bytes per 1024: read 2048 is
// printed as "2.00 KB/s".
StatusInfo progress(uint64_t read, uint64_t written) {
  StatusInfo s{};
  s.kind = progressStatus;
  s.progress.bytesProduced = read;
  s.progress.bytesConsumed = written;
  s.progress.fullBuffers = 2;
  s.progress.elapsedSeconds = 1.0;
  return s;
}

// Item 1 of 3 shows as "(1 of 3)" on backup lines; secondNameP fills the "made ..." part of
// inactivation lines.
StatusInfo begin(uint32_t command, const char* nameP, const char* secondNameP = nullptr) {
  StatusInfo s{};
  s.kind = beginStatus;
  s.command = command;
  s.begin.nameP = nameP;
  s.begin.secondNameP = secondNameP;
  s.begin.item = 1;
  s.begin.items = 3;
  return s;
}

// The object is always "Sales"; textP is the reason printed on a skip.
StatusInfo end(uint32_t command, int rc, const char* textP) {
  StatusInfo s{};
  s.kind = endStatus;
  s.command = command;
  s.end.nameP = "Sales";
  s.end.rc = rc;
  s.end.textP = textP;
  return s;
}

// The first wait prints a newline and the header; each repeat for the same interface adds a dot,
// so three waits end in "..". A progress report closes that line first, and the next wait starts
// over with no dots and no final newline.
TEST_F(ConsoleStatus, WaitLinesGrowDotsAndProgressStartsANewLine) {
  std::string out =
      show({wait("HUBLOR"), wait("HUBLOR"), wait("HUBLOR"), progress(2048, 1024), wait("Sql")});
  EXPECT_EQ(out,
            "\nWaiting for the HUBLOR interface ..\n"
            "Full buffers 2, written 1024 bytes, read 2048 bytes, 2.00 KB/s\n"
            "\nWaiting for the Sql interface ");
}

TEST_F(ConsoleStatus, EachKindAndCommandItsLines) {
  // The run's command is set once; each case's report carries its own command, and the lines
  // follow that one.
  m_Status.dbSetStatusCommand(47);
  const struct {
    StatusInfo report;
    int rc;
    std::string out;
  } cases[] = {
      {begin(50, "Sales", "2026-12-10 07:00:01"), 0,
       "Inactivating the full backup of Sales made 2026-12-10 07:00:01.\n"},
      {begin(3, "Sales"), 0, "Backing up the full backup of Sales (1 of 3).\n"},
      {begin(1, "Sales"), 0, "Backing up the differential backup of Sales (1 of 3).\n"},
      {begin(48, "Sales", "2026-12-10 07:00:01"), 0,
       "Inactivating the differential backup of Sales made 2026-12-10 07:00:01.\n"},
      {begin(54, "Sales"), 419, ""},
      {end(50, 0, nullptr), 0, ""},
      {end(3, 0, nullptr), 0, "Backup of Sales done.\n"},
      {end(50, 1318, "The backup is not older than 4 days and stays active."), 0,
       "Sales skipped:\nThe backup is not older than 4 days and stays active.\n"},
      {end(3, 1318, "too young"), 0, "The full backup of Sales was skipped:\ntoo young\n"},
      // A cancelled backup or restore is told once, by the request's outcome: nothing here.
      {end(74, 415, "The restore of backup Sales was cancelled."), 0, ""},
      {end(3, 415, nullptr), 0, ""},
      {end(1, 415, nullptr), 0, ""},
      {end(60, 0, nullptr), 419, ""},
  };
  // Every report must print exactly its text and return its code: begin 54 and end 60 print
  // nothing and give 419, while end 50 with 0 prints nothing and gives 0.
  for (const auto& c : cases) {
    std::vector<int> codes;
    EXPECT_EQ(show({c.report}, &codes), c.out) << c.report.kind << " " << c.report.command;
    EXPECT_EQ(codes, std::vector<int>{c.rc});
  }
  StatusInfo finish{};
  finish.kind = finishStatus;
  finish.finish = StatusFinish{3, 2, 2, 1, 0, 0, 1.5, 0};
  // The first four fields appear in order as listed, old enough, inactivated and skipped; the
  // seconds get two decimals (1.5 gives 1.50).
  EXPECT_EQ(show({finish}),
            "ZUD5116I Inactivation ended: 3 backups listed, 2 old enough, 2 inactivated, 1 "
            "skipped, in 1.50 seconds.\n");
  StatusInfo odd{};
  // A kind that matches none prints nothing and returns 419.
  odd.kind = 7;
  std::vector<int> codes;
  EXPECT_EQ(show({odd}, &codes), "");
  EXPECT_EQ(codes, std::vector<int>{419});
}

// A run cancelled after some of its backups were done (a cancel during the wait for a time stamp
// of its own comes after the commit) still ends with 415: its summary says that the backups
// listed as done are stored, restored or inactivated, and that the others are not.
TEST_F(ConsoleStatus, ACancelledRunSaysWhatItDidBeforeTheCancel) {
  const std::string stored = "The backups listed as done were stored before the cancel.\n";
  const std::string restored =
      "The restores listed as done ended before the cancel; the backups not listed as done were "
      "not restored.\n";
  const std::string inactivated =
      "The backups counted as inactivated were inactivated before the cancel; the cancel left "
      "the others as they were.\n";
  // The summary's cancel text depends on the command, on code 415 and on a nonzero count done.
  // Zero done, or any other code, prints none of the three texts.
  const struct {
    uint32_t command;
    int rc;
    uint32_t done;
    const std::string* toldP;  // null: none of the three
  } cases[] = {{3, 415, 1, &stored},       {5, 415, 3, &stored},  {3, 415, 0, nullptr},
               {3, 0, 2, nullptr},         {3, 1301, 1, nullptr}, {74, 415, 1, &restored},
               {74, 415, 0, nullptr},      {74, 402, 1, nullptr}, {50, 415, 2, &inactivated},
               {47, 415, 1, &inactivated}, {50, 415, 0, nullptr}, {50, 0, 3, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.rc) + " " +
                 std::to_string(c.done));
    // The run's command and the finish report's command agree, as in a real run.
    m_Status.dbSetStatusCommand(c.command);
    StatusInfo finish{};
    finish.kind = finishStatus;
    finish.command = c.command;
    finish.finish = StatusFinish{3, 3, c.done, 0, 0, 8192, 1.0, c.rc};
    std::string out = show({finish});
    // A finish report always prints a summary, even when no cancel text belongs to it.
    EXPECT_NE(out, "");
    // Each text appears exactly when it is the case's own, so no command prints another command's
    // wording.
    for (const std::string* textP : {&stored, &restored, &inactivated}) {
      EXPECT_EQ(out.find(*textP) != std::string::npos, textP == c.toldP) << out;
    }
  }
}

// Reports from several monitor threads: every line comes out whole.
TEST_F(ConsoleStatus, ReportsFromSeveralThreadsNeverInterleave) {
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  // Four threads each send 200 progress and 200 wait reports, 1600 in all.
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; i++) {
        m_Status.dbCommandStatus(progress(uint64_t(t) * 1000 + i, i));
        m_Status.dbCommandStatus(wait(t % 2 == 0 ? "HUBLOR" : "Sql"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  fflush(stdout);
  std::istringstream out(testing::internal::GetCapturedStdout());
  // The empty alternative matches the blank line that starts each new wait; a wait line may hold
  // any number of dots. A line mixing two reports matches none of the three forms.
  const std::regex line(
      "|Full buffers 2, written \\d+ bytes, read \\d+ bytes, [0-9.]+ KB/s|"
      "Waiting for the (HUBLOR|Sql) interface \\.*");
  int lines = 0;
  for (std::string text; std::getline(out, text); lines++) {
    EXPECT_TRUE(std::regex_match(text, line)) << text;
  }
  // Each of the 800 progress reports ends its own line, so at least 800 lines must come out.
  EXPECT_GE(lines, 800);
}

}  // namespace
