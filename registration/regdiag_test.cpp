// The debug log: each line is in the file as soon as it ends, so a wizard that is killed
// leaves every line it finished.
#include "regdiag.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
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

}  // namespace
