// Windows under a window manager, where the toolkit places, realizes and focuses windows
// otherwise than on a bare display: wmprobe plays each case on a display of the test's own (Xvfb)
// with openbox on it. Skips when Xvfb or openbox is not installed (scripts/deps.sh installs both).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runprogram.h"
#include "wmdisplay.h"

namespace {

using zkui::wmtest::WindowManagerDisplay;
using zkui::wmtest::windowManagerDisplay;
using zkui::wmtest::windowManagerFailure;
using zkui::wmtest::windowManagerInstalled;

zkrun::ProgramRun probe(const std::string& mode) {
  return zkrun::runProgram(WMPROBE_PATH, {mode}, "", {"DISPLAY=" + windowManagerDisplay()});
}

class UnderAWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!windowManagerInstalled()) GTEST_SKIP() << "no Xvfb or openbox";
    ASSERT_FALSE(windowManagerDisplay().empty()) << "Xvfb or openbox did not start:\n"
                                                 << windowManagerFailure();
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

// Xvfb or openbox ending at start (or a display they cannot share) costs an attempt, not the
// test program's display: a stand-in earlier on PATH fails the first `fails` starts, then runs
// the real program; when every attempt fails, the failure says what each saw.
TEST(AWindowManagerDisplay, StartsAfreshWhenXvfbOrOpenboxEndsAndSaysWhyWhenItNeverComes) {
  if (!windowManagerInstalled()) GTEST_SKIP() << "no Xvfb or openbox";
  const std::string path = std::getenv("PATH");
  struct Case {
    const char* program;
    int fails;
    bool comes;
  };
  for (const Case& c :
       {Case{"openbox", 1, true}, Case{"Xvfb", 2, true}, Case{"openbox", 3, false}}) {
    SCOPED_TRACE(std::string(c.program) + " failing " + std::to_string(c.fails));
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "wm-standin" /
                                         (c.program + std::to_string(c.fails));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path standIn = folder / c.program;
    {
      std::ofstream script(standIn);
      script << "#!/bin/sh\n"
             << "n=$(cat \"$0.count\" 2>/dev/null || echo 0); echo $((n + 1)) > \"$0.count\"\n"
             << "if [ \"$n\" -lt " << c.fails
             << " ]; then echo \"refused start $((n + 1))\"; exit 3; fi\n"
             << "PATH=\"" << path << "\" exec " << c.program << " \"$@\"\n";
    }
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    setenv("PATH", (folder.string() + ":" + path).c_str(), 1);
    {
      WindowManagerDisplay display;
      EXPECT_EQ(display.name().empty(), !c.comes) << display.failure();
      if (c.comes)
        EXPECT_EQ(display.failure(), "");
      else {
        EXPECT_NE(display.failure().find("refused start 3"), std::string::npos)
            << display.failure();
        EXPECT_NE(display.failure().find("attempt 3: "), std::string::npos) << display.failure();
      }
    }
    setenv("PATH", path.c_str(), 1);
    std::ifstream count(standIn.string() + ".count");
    int starts = 0;
    count >> starts;
    EXPECT_EQ(starts, c.comes ? c.fails + 1 : 3);
  }
}

}  // namespace
