// Windows under a window manager, where the toolkit places, realizes and focuses windows
// otherwise than on a bare display: wmprobe plays each case on a display of the test's own (Xvfb)
// with openbox on it. Skips when Xvfb or openbox is not installed (scripts/deps.sh installs both).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runprogram.h"

extern char** environ;

namespace {

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// A program started in the background and ended with the test.
class Background {
 public:
  explicit Background(std::vector<std::string> args, const std::string& display = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

 private:
  pid_t m_pid = 0;
};

// A display of this process's own (clear of those the test runs use) with openbox on it, kept
// for the whole test program; empty when Xvfb or openbox is missing or the display did not come.
const std::string& windowManagerDisplay() {
  static std::unique_ptr<Background> xvfb, openbox;
  static const std::string display = []() -> std::string {
    if (!onPath("Xvfb") || !onPath("openbox")) return {};
    int number = 200 + static_cast<int>(getpid() % 700);
    std::string name = ":" + std::to_string(number);
    xvfb = std::make_unique<Background>(
        std::vector<std::string>{"Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) usleep(50 * 1000);
    if (!std::filesystem::exists(socket)) return {};
    openbox = std::make_unique<Background>(std::vector<std::string>{"openbox"}, name);
    return name;
  }();
  return display;
}

zkrun::ProgramRun probe(const std::string& mode) {
  return zkrun::runProgram(WMPROBE_PATH, {mode}, "", {"DISPLAY=" + windowManagerDisplay()});
}

class UnderAWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windowManagerDisplay().empty()) GTEST_SKIP() << "no Xvfb or openbox";
  }
};

TEST_F(UnderAWindowManager, AMainWindowWithAToolBarShowsAtItsPlacementWithoutWarnings) {
  zkrun::ProgramRun run = probe("placement");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "300 200 500 400\n");
  EXPECT_EQ(run.err.find("Gtk-"), std::string::npos) << run.err;
}

// Escape cancels a dialog without controls and a property sheet whose Apply, pressed, turned
// itself off (kIdCancel is 2).
TEST_F(UnderAWindowManager, EscapeClosesADialogWithoutControlsAndASheetAfterApply) {
  for (const char* mode : {"escape-dialog", "escape-sheet"}) {
    zkrun::ProgramRun run = probe(mode);
    ASSERT_EQ(run.exitCode, 0) << mode << run.err;
    EXPECT_EQ(run.out, "2\n") << mode;
  }
}

}  // namespace
