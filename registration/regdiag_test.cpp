// The debug log: each line is in the file as soon as it ends, so a wizard that is killed
// leaves every line it finished.
#include "regdiag.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DebugLog, EachLineIsInTheFileWhenItEndsEvenIfTheWizardIsKilled) {
  std::string path = testing::TempDir() + "regdiag-killed.log";
  std::remove(path.c_str());
  std::ofstream(path) << "from an earlier run\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<std::ostream> log = regOpenDiagLog(path);
    if (!log) _exit(3);
    regSetDiag(log.get());
    regDiag() << "Connection type: Direct\n";
    regDiag() << "Sending the data request returned " << 412 << '\n' << "Last value";
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(contentsOf(path),
            "from an earlier run\n"
            "Connection type: Direct\n"
            "Sending the data request returned 412\n");

  // An unfinished line goes out when the stream ends; a folder that cannot be written gives
  // no stream.
  {
    std::unique_ptr<std::ostream> log = regOpenDiagLog(path);
    ASSERT_TRUE(log);
    *log << "Last value returned by recv: 0";
  }
  EXPECT_EQ(contentsOf(path).substr(contentsOf(path).rfind('\n') + 1),
            "Last value returned by recv: 0");
  EXPECT_EQ(regOpenDiagLog(testing::TempDir() + "no-such-folder/regdiag.log"), nullptr);
}

// In a folder other users can write to, a link at the log's name is refused, not followed.
TEST(DebugLog, ALinkAtItsNameInASharedFolderIsRefused) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("regdiag-shared-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
  std::ofstream(dir / "victim") << "theirs\n";
  fs::create_symlink(dir / "victim", dir / "regdiag.log");
  EXPECT_EQ(regOpenDiagLog((dir / "regdiag.log").string()), nullptr);
  EXPECT_EQ(contentsOf((dir / "victim").string()), "theirs\n");
  EXPECT_NE(regOpenDiagLog((dir / "own.log").string()), nullptr);
  fs::remove_all(dir);
}

// A number formatter that counts what it is asked to format.
class CountingNumPut : public std::num_put<char> {
 public:
  explicit CountingNumPut(int& count) : m_count(count) {}

 protected:
  iter_type do_put(iter_type out, std::ios_base& str, char fill, long value) const override {
    ++m_count;
    return std::num_put<char>::do_put(out, str, fill, value);
  }

 private:
  int& m_count;
};

// Without a debug log nothing is formatted at all: a request or reply of many MiB costs no
// time outside the exchange's deadline and cancel.
TEST(DebugLog, WithoutALogNothingIsFormatted) {
  if (std::getenv("TAMREL_DEBUG_LOG") != nullptr) GTEST_SKIP() << "a debug log is open";
  regSetDiag(nullptr);
  int formatted = 0;
  std::locale before = regDiag().imbue(std::locale(std::locale(), new CountingNumPut(formatted)));
  regDiag() << std::string(1 << 20, 'x') << 412 << '\n' << 413L << '\n';
  regDiag().imbue(before);
  EXPECT_EQ(0, formatted);

  // The same stream sent to a log formats both numbers.
  std::ostringstream log;
  log.imbue(std::locale(std::locale(), new CountingNumPut(formatted)));
  log << 412 << '\n' << 413L;
  EXPECT_EQ(2, formatted);
  EXPECT_EQ("412\n413", log.str());
}

}  // namespace
