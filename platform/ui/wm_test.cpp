// Windows under a window manager, where the toolkit places, realizes and focuses windows
// otherwise than on a bare display: wmprobe plays each case on a display of the test's own (Xvfb)
// with openbox on it. Skips when Xvfb or openbox is not installed (scripts/deps.sh installs both).
#include <gtest/gtest.h>

#include <string>

#include "runprogram.h"
#include "wmdisplay.h"

namespace {

using zkui::wmtest::windowManagerDisplay;
using zkui::wmtest::windowManagerInstalled;

zkrun::ProgramRun probe(const std::string& mode) {
  return zkrun::runProgram(WMPROBE_PATH, {mode}, "", {"DISPLAY=" + windowManagerDisplay()});
}

class UnderAWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!windowManagerInstalled()) GTEST_SKIP() << "no Xvfb or openbox";
    ASSERT_FALSE(windowManagerDisplay().empty()) << "Xvfb or openbox did not start";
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
