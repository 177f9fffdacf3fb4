/*
 * Runs the built sqlsim binary and checks its exit codes and printed output, then opens the same
 * instance through the sqlengine Instance API to confirm that the state the tool wrote is what the
 * engine reads. Each test gets its own ScopedRoot, and its SetUp names the machine TESTHOST and
 * creates instance inst1 at version 8 before the test body runs. The tests cover building and
 * inspecting a database, setting server facts, logins and faults, refusing bad command lines with
 * the argument named and no password echoed, deleting backup history, help output and instance
 * removal.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "history.h"
#include "instance.h"
#include "root.h"
#include "runprogram.h"
#include "sqltime.h"

namespace {

using namespace sqlengine;

struct ToolRun {
  int code = -1;
  std::string out;  // standard output and error together
};

// The command goes through the shell, so quotes inside args group words such as '2026-12-10
// 12:00:00', and 2>&1 merges standard error into out. code stays -1 when popen fails or the child
// did not exit normally.
ToolRun sqlsim(const std::string& args) {
  ToolRun run;
  std::string command = std::string(SQLSIM_PATH) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class SqlsimTest : public ::testing::Test {
 protected:
  // An ASSERT failing here stops the test before its body runs, so every test body can rely on the
  // machine and inst1 existing.
  void SetUp() override {
    ASSERT_EQ(sqlsim("machine name=TESTHOST").code, 0);
    ASSERT_EQ(sqlsim("create inst1 --version 8").code, 0);
  }
  // The tool was given inst1, while the engine is opened as INST1, the form list prints. The error
  // is dropped, so a failed open shows up as a null pointer.
  std::unique_ptr<Instance> open() {
    SqlError e;
    return Instance::open("INST1", e);
  }
  // The removal test looks for the instance's files under this root's path.
  zkroot::ScopedRoot m_root;
};

TEST_F(SqlsimTest, BuildsADatabaseThatTheEngineSees) {
  // EMPTY is a filegroup with no files; G2 gets its group through its --file entry; sizes are in
  // KB.
  ToolRun r = sqlsim(
      "database inst1 sales --group EMPTY --file PRIMARY:sales_data:512 "
      "--file G2:g2_file:64 --log sales_log:256 --compatibility 70");
  ASSERT_EQ(r.code, 0) << r.out;
  // The first call writes 10 pages from page 0 of sales_data, filled from seed 5; the second
  // writes 2 pages from page 2 of g2_file with the pattern AB.
  ASSERT_EQ(sqlsim("pages inst1 sales sales_data 0 10 --seed 5").code, 0);
  ASSERT_EQ(sqlsim("pages inst1 sales g2_file 2 2 --pattern AB").code, 0);
  // --count 3 adds records 3, 4 and 5; the expected line shows the last of them carrying the given
  // time and the mark.
  r = sqlsim("log inst1 sales --count 3 --time '2026-12-10 12:00:00' --mark m1");
  ASSERT_EQ(r.code, 0) << r.out;
  // Sequence numbers 1 and 2 went to the two page writes.
  EXPECT_NE(r.out.find("5\t2026-12-10 12:00:00.000\tm1"), std::string::npos) << r.out;
  ASSERT_EQ(sqlsim("option inst1 sales torn-page-detection on").code, 0);
  ASSERT_EQ(sqlsim("status inst1 sales standby").code, 0);

  auto instance = open();
  Database db;
  ASSERT_TRUE(instance->database("sales", db).ok());
  // The groups come back as PRIMARY, then EMPTY, then G2, in the order the command line declared
  // them.
  ASSERT_EQ(db.groups.size(), 3u);
  EXPECT_EQ(db.groups[1].name, "EMPTY");
  // 2 is the page count of the g2_file write above.
  EXPECT_EQ(db.groups[2].files[0].usedPages, 2);
  EXPECT_EQ(db.compatibilityLevel, 70);
  EXPECT_TRUE(db.options.tornPageDetection);
  EXPECT_EQ(db.status, kStatusStandby);
  std::vector<LogRecord> log;
  ASSERT_TRUE(instance->readLog("sales", log).ok());
  ASSERT_EQ(log.size(), 5u);  // the page writes are logged, the data file by its place
  ASSERT_TRUE(log[0].pages && log[1].pages);
  EXPECT_EQ(log[0].pages->file, 0u);
  EXPECT_EQ(log[0].pages->fill.seed, 5u);
  EXPECT_EQ(log[1].pages->file, 1u);
  EXPECT_EQ(log[1].pages->first, 2u);
  EXPECT_EQ(log[1].pages->fill.pattern, "AB");
  EXPECT_EQ(log[4].mark, "m1");

  // The checksums printed are the engine's, one line per file, data files first.
  std::vector<Instance::FileChecksum> sums;
  ASSERT_TRUE(instance->checksums("sales", sums).ok());
  r = sqlsim("checksum inst1 sales");
  ASSERT_EQ(r.code, 0);
  // 16 hex digits plus the terminating NUL; the tool prints each checksum zero-padded to 16 digits
  // at the start of its line.
  char first[17];
  std::snprintf(first, sizeof first, "%016llx", static_cast<unsigned long long>(sums[0].checksum));
  EXPECT_EQ(r.out.substr(0, 16), first);
  // Three lines: sales_data, g2_file and the log file sales_log.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  EXPECT_EQ(sqlsim("checksum inst1 sales").out, r.out);  // stable

  // The file is named here in another case than at its creation, and the call still succeeds.
  ASSERT_TRUE(instance->setFileOffline("sales", "G2_FILE", true).ok());  // as a partial restore
  r = sqlsim("show inst1 sales");
  EXPECT_NE(r.out.find("status=standby"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("EMPTY    (no files)"), std::string::npos) << r.out;
  // Returns from the first occurrence of the name to the end of that line, or an empty string when
  // the name is absent; r is captured by reference, so it reads the latest output.
  auto line = [&](const std::string& file) {
    std::size_t at = r.out.find(file);
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  };
  EXPECT_NE(line("g2_file").find("(offline: not restored)"), std::string::npos) << r.out;
  EXPECT_EQ(line("sales_data").find("offline"), std::string::npos) << r.out;
}

TEST_F(SqlsimTest, SetsFactsLoginsAndFaults) {
  ASSERT_EQ(sqlsim("server inst1 version-major=7 host-name=NODE1 clustered=yes").code, 0);
  ASSERT_EQ(sqlsim("login inst1 backup --password pw --sysadmin no").code, 0);
  ASSERT_EQ(sqlsim("fault inst1 statement restore --message 4306 --times 1").code, 0);
  ASSERT_EQ(sqlsim("fault inst1 call Server.Connect --hresult 0x80004005").code, 0);
  ASSERT_EQ(sqlsim("fault inst1 thread backup --skip 2 --times 1").code, 0);
  EXPECT_NE(sqlsim("fault inst1 copy backup").code, 0);  // without the file that lets it end
  ASSERT_EQ(sqlsim("fault inst1 copy backup --text /tmp/release --times 1").code, 0);
  auto instance = open();
  ServerFacts facts;
  ASSERT_TRUE(instance->facts(facts).ok());
  EXPECT_EQ(facts.versionMajor, 7);
  EXPECT_EQ(facts.hostName, "NODE1");
  EXPECT_TRUE(facts.clustered);
  std::optional<Login> login;
  ASSERT_TRUE(instance->findLogin("backup", login).ok());
  ASSERT_TRUE(login);
  EXPECT_EQ(login->password, "pw");
  EXPECT_FALSE(login->sysadmin);
  std::vector<Fault> faults;
  ASSERT_TRUE(instance->faults(faults).ok());
  // Five fault commands ran, but the one refused above left nothing, so four are stored, in the
  // order they were added.
  ASSERT_EQ(faults.size(), 4u);
  EXPECT_EQ(faults[0].message, 4306);
  EXPECT_EQ(static_cast<std::uint32_t>(faults[1].hresult), 0x80004005u);
  EXPECT_EQ(faults[2].kind, "thread");
  EXPECT_EQ(faults[2].target, "backup");
  EXPECT_EQ(faults[2].skip, 2);
  EXPECT_EQ(faults[3].kind, "copy");
  EXPECT_EQ(faults[3].text, "/tmp/release");
  ASSERT_EQ(sqlsim("faults inst1 clear").code, 0);
  ASSERT_TRUE(instance->faults(faults).ok());
  EXPECT_TRUE(faults.empty());
}

TEST_F(SqlsimTest, RefusesBadCommandsWithTheirReason) {
  // Code 1 is the server's refusal, carrying its message; code 2 is a wrong command line, with the
  // argument named in quotes.
  struct Case {
    const char* args;
    int code;
    const char* says;  // for a wrong command line: the argument at fault
  } cases[] = {
      {"pages inst1 nosuch f 0 1", 1, "Msg 911"},
      {"show nosuch", 1, "Msg 17"},
      {"create inst1", 1, "exists"},
      {"database inst1 master", 1, "Msg 1801"},
      {"database inst1 x --file PRIMARY:f", 2, "'PRIMARY:f'"},
      {"database inst1 x --compatibility high", 2, "'high'"},
      {"database inst1 x --fiel PRIMARY:f:1", 2, "'--fiel'"},
      {"pages inst1 master master 0", 2, "usage"},
      {"pages inst1 master master 0 many", 2, "'many'"},
      {"pages inst1 master master -1 1", 2, "'-1'"},
      {"option inst1 master fast on", 2, "'fast'"},
      {"option inst1 master trunc maybe", 2, "'maybe'"},
      {"status inst1 master sleepy", 2, "'sleepy'"},
      {"status inst1 master 4294967297", 2, "'4294967297'"},
      {"database inst1 x --file PRIMARY:f:1 --log l:1 --version 99999999999", 2, "'99999999999'"},
      {"machine dmo-version=4294967304", 2, "'dmo-version=4294967304'"},
      {"pages inst1 master master 0 99999999999999999999", 2, "'99999999999999999999'"},
      {"log inst1 master --time tomorrow", 2, "'tomorrow'"},
      {"log inst1 master --count none", 2, "'none'"},
      {"fault inst1 statement", 2, "--message"},
      {"fault inst1 crash", 2, "'crash'"},
      {"server inst1 colour=blue", 2, "'colour=blue'"},
      {"create inst2 --version 12", 2, "'12'"},
      {"checksum inst1 master extra", 2, "'extra'"},
      {"drop inst1 master x=y", 2, "'x=y'"},
      {"frobnicate", 2, "'frobnicate'"},
      {"history-delete inst1", 2, "--before"},
      {"history-delete inst1 sales --before yesterday", 2, "'yesterday'"},
      {"history-delete inst1 sales --set 0", 2, "'0'"},
      {"history-delete inst1 --set 1", 2, "database"},
      {"history-delete inst1 sales --set 1 --before '2026-12-01 10:00'", 2, "--before"},
      {"history-delete inst1 sales --set 1", 1, "no set 1 of sales"},
      {"history-delete nosuch sales", 1, "Msg 17"},
      // A value that may be a password is named without it.
      {"login inst1 u --pasword=pw1", 2, "'--pasword=*'"},
      {"server inst1 sapwd=pw1", 2, "'sapwd=*'"},
  };
  for (const Case& c : cases) {
    ToolRun r = sqlsim(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    // Every case, not only the password ones, must keep pw1 out of the output.
    EXPECT_EQ(r.out.find("pw1"), std::string::npos) << c.args << "\n" << r.out;
  }
  // An empty argument string runs the tool with no command, which exits with 2.
  EXPECT_EQ(sqlsim("").code, 2);
}

// Sets recorded a minute apart: what each clean-up deletes it prints, as the listing prints it,
// and the listing then lacks.
TEST_F(SqlsimTest, DeletesTheHistoryOfADatabaseOfATimeOrOneSet) {
  auto instance = open();
  const std::int64_t start = *parseSqlTime("2026-12-01 10:00:00");
  const struct {
    const char* db;
    BackupKind kind;
    const char* description;
  } sets[] = {{"sales", BackupKind::kFull, "full"},
              {"sales", BackupKind::kLog, "log 1"},
              {"other", BackupKind::kFull, "other full"},
              {"sales", BackupKind::kDifferential, "diff"},
              {"sales", BackupKind::kLog, "log 2"}};
  for (std::size_t i = 0; i < std::size(sets); ++i) {
    MediaHeader h;
    h.setId = i + 1;
    h.database = sets[i].db;
    h.kind = sets[i].kind;
    // Pins the clock so that set i is recorded i minutes after 10:00.
    fixSqlTime(start + static_cast<std::int64_t>(i) * 60'000);
    ASSERT_TRUE(recordSet(*instance, h, sets[i].description).ok());
  }
  fixSqlTime(0);
  // The engine's instance is released before the tool reads and deletes the history.
  instance.reset();
  ToolRun r = sqlsim("history inst1 sales");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out,
            "sales\t1\tD\t2026-12-01 10:00:00.000\tfull\n"
            "sales\t2\tL\t2026-12-01 10:01:00.000\tlog 1\n"
            "sales\t3\tI\t2026-12-01 10:03:00.000\tdiff\n"
            "sales\t4\tL\t2026-12-01 10:04:00.000\tlog 2\n");
  r = sqlsim("history-delete inst1 sales --set 1");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "sales\t1\tD\t2026-12-01 10:00:00.000\tfull\n");
  // Without a database, every database's sets older than 10:03 go: other at 10:02 and the sales
  // log at 10:01. The diff recorded at 10:03 stays, so the bound is exclusive, and the output
  // lists other before sales, though other was recorded later.
  r = sqlsim("history-delete inst1 --before '2026-12-01 10:03'");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out,
            "other\t1\tD\t2026-12-01 10:02:00.000\tother full\n"
            "sales\t2\tL\t2026-12-01 10:01:00.000\tlog 1\n");
  EXPECT_EQ(sqlsim("history inst1").out,
            "sales\t3\tI\t2026-12-01 10:03:00.000\tdiff\n"
            "sales\t4\tL\t2026-12-01 10:04:00.000\tlog 2\n");
  // A database with neither --before nor --set deletes all its remaining sets, here the two from
  // 10:03 and 10:04.
  r = sqlsim("history-delete inst1 sales");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
  EXPECT_EQ(sqlsim("history inst1").out, "");
}

TEST_F(SqlsimTest, HelpGoesToStandardOutput) {
  // runProgram keeps standard output and error apart, where sqlsim() would merge them, so the help
  // can be checked to leave standard error empty.
  zkrun::ProgramRun help = zkrun::runProgram(SQLSIM_PATH, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: sqlsim", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
}

TEST_F(SqlsimTest, RemovesAnInstanceWithItsFiles) {
  ASSERT_EQ(sqlsim("database inst1 sales").code, 0);
  // list prints the instance name, a tab, then the machine and instance joined by a backslash.
  EXPECT_NE(sqlsim("list").out.find("INST1\tTESTHOST\\INST1"), std::string::npos);
  ASSERT_EQ(sqlsim("remove inst1").code, 0);
  EXPECT_EQ(sqlsim("list").out, "");
  EXPECT_FALSE(std::filesystem::exists(m_root.path() / "sqlserver/INST1"));
}

}  // namespace
