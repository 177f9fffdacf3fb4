// A simulated machine for zarnaksqlc's backups and restores: the storage stand-in with the
// agent's node, and an emulated SQL Server, this machine's own, made with sqlsim, with a small
// database "sales". Databases are compared by the checksums sqlsim prints of their data files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "filetext_testutil.h"
#include "runprogram.h"
#include "steppedclock.h"
#include "storedbackup_testutil.h"

// The name the agent finds for the computer: the emulated SQL Server is the machine's own.
inline std::string computerName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string name(host, std::strcspn(host, "."));
  name = name.substr(0, 15);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The logical name and checksum of each data file of the database (of the instance), as sqlsim
// gives them.
inline std::vector<std::string> dataFileSums(const std::string& name,
                                             const std::string& instance = "MSSQLSERVER") {
  zkrun::ProgramRun result = zkrun::runProgram(SQLSIM_PATH, {"checksum", instance, name});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  std::string sum, size, logical, path;
  while (in >> sum >> size >> logical >> path) {
    if (logical.find("_log") == std::string::npos) lines.push_back(logical + " " + sum);
  }
  return lines;
}

// New contents for the first pages of the database's data file.
inline void changePages(const std::string& name, int seed) {
  zkrun::ProgramRun result = zkrun::runProgram(
      SQLSIM_PATH,
      {"pages", "MSSQLSERVER", name, name + "_data", "0", "128", "--seed", std::to_string(seed)});
  ASSERT_EQ(result.exitCode, 0) << result.err;
}

class SqlMachine : public StoredBackupFixture {
 protected:
  void SetUp() override {
    StoredBackupFixture::SetUp();
    std::filesystem::copy_file(ZK_MESSAGE_REPOSITORY, agentDir() + "sqlAMENG.txt",
                               std::filesystem::copy_options::overwrite_existing);
    sqlsim({"machine", "name=" + computerName()});
    sqlsim({"create", "MSSQLSERVER"});
    makeDatabase("sales");
  }
  void sqlsim(const std::vector<std::string>& args) {
    zkrun::ProgramRun result = zkrun::runProgram(SQLSIM_PATH, args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  void makeDatabase(const std::string& name) {
    sqlsim({"database", "MSSQLSERVER", name, "--file", "PRIMARY:" + name + "_data:2048", "--log",
            name + "_log:512"});
    change(name, 1);
  }
  // New contents for the first pages of the database's data file.
  void change(const std::string& name, int seed) { changePages(name, seed); }
  // The logical name and checksum of each data file of the database.
  std::vector<std::string> sums(const std::string& name) { return dataFileSums(name); }
  // zarnaksqlc with the storage server's password, in this process's environment with the
  // "NAME=value" entries of environment added.
  zkrun::ProgramRun run(std::vector<std::string> args,
                        const std::vector<std::string>& environment = {}) {
    args.push_back("/hublorpassword=secret");
    if (m_Clock) return m_Clock->run(m_Agent, args, environment);
    return zkrun::runProgram(m_Agent, args, "", environment);
  }
  // The machine's clocks stepped by the test from now on, standing at start (steppedclock.h):
  // each backup that run() makes gets a second of its own without a wait.
  SteppedClock& stepClocks(std::time_t start = std::time(nullptr)) {
    m_Clock.emplace(m_Root.path() / "clock", start);
    return *m_Clock;
  }
  std::string activityLog() { return fileText(agentDir() + "zarnaksql.log"); }
  // The backups of the database that `q hublor` lists (with all: inactive ones too; with a type:
  // those of the type), a line each.
  std::vector<std::string> listedBackups(const std::string& db, bool all = false,
                                         const std::string& type = "") {
    std::vector<std::string> args{"q", "hublor", db};
    if (!type.empty()) args.push_back(type);
    if (all) args.push_back("/all");
    zkrun::ProgramRun query = run(args);
    EXPECT_TRUE(query.exitCode == 0 || query.exitCode == 114) << query.out;  // 114: none
    std::vector<std::string> backups;
    std::istringstream in(query.out);
    for (std::string line; std::getline(in, line);) {
      if (line.find(", object ") != std::string::npos) backups.push_back(line);
    }
    return backups;
  }
  // Data objects under temporary names, in any state.
  int leftovers() {
    std::istringstream in(simOutput({"objects", "--state", "any", "--ll", "*.*"}));
    int lines = 0;
    for (std::string line; std::getline(in, line);) lines++;
    return lines - 1;  // the heading
  }
  // The ordinary restore of a differential: the listed full backup of the database over it,
  // without recovery, then the listed differential; the data files then hold backedUp.
  void expectFullThenDiffRestore(const std::string& db, const std::vector<std::string>& backedUp) {
    zkrun::ProgramRun full = run({"restore", db, "full", "/replace", "/recovery=no"});
    ASSERT_EQ(full.exitCode, 0) << full.out;
    zkrun::ProgramRun diff = run({"restore", db, "diff"});
    ASSERT_EQ(diff.exitCode, 0) << diff.out;
    EXPECT_EQ(sums(db), backedUp);
  }

  std::optional<SteppedClock> m_Clock;
  // The program run() starts: zarnaksqlc, or a script that starts it as process 1.
  std::string m_Agent = ZARNAKSQLC_PATH;
};
