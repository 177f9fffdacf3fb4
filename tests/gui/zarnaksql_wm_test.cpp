// End to end under a window manager: zarnaksql, started on a simulated machine on a display of
// the test's own with openbox, opens its main window at the placement its profile keeps, prints
// no toolkit warning, and keeps the same placement when the user closes it. Skips when Xvfb or
// openbox is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pelkapi_testutil.h"
#include "psutil.h"
#include "runprogram.h"
#include "wmdisplay.h"

namespace {

using zkui::wmtest::windowManagerDisplay;
using zkui::wmtest::windowManagerInstalled;

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ZarnaksqlUnderAWindowManager : public StorageFixture {
 protected:
  void SetUp() override {
    if (!windowManagerInstalled()) GTEST_SKIP() << "no Xvfb or openbox";
    ASSERT_FALSE(windowManagerDisplay().empty()) << "Xvfb or openbox did not start:\n"
                                                 << zkui::wmtest::windowManagerFailure();
    StorageFixture::SetUp();
    std::filesystem::copy_file(ZK_MESSAGE_REPOSITORY, agentDir() + "sqlAMENG.txt");
    char computer[64] = "";
    psGetComputerName(computer, sizeof computer);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"machine", std::string("name=") + computer},
          {"create", "MSSQLSERVER"},
          {"database", "MSSQLSERVER", "sales", "--file", "PRIMARY:sales_data:2048", "--log",
           "sales_log:512"}}) {
      zkrun::ProgramRun run = zkrun::runProgram(SQLSIM_PATH, args);
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
  }
};

TEST_F(ZarnaksqlUnderAWindowManager, TheMainWindowOpensAtItsKeptPlacementWithoutWarnings) {
  const std::string kept = "[Window size]\niconized=0\nmaximized=0\nRect=0200 0150 0900 0650\n";
  std::ofstream(agentDir() + "zarnaksql.ini") << kept;
  const std::string output = agentDir() + "output.txt";
  const std::string display = windowManagerDisplay();
  zkui::wmtest::Background program({ZARNAKSQL_PATH}, display, output);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(zkui::wmtest::waitForWindow(display, "Zarnak for SQL Server", 60000))
      << fileText(output);
  // The window manager's frame and the placement settle: the window lies where it was kept.
  ASSERT_TRUE(
      zkui::wmtest::waitForPlacement(display, "Zarnak for SQL Server", 200, 150, 700, 500, 60000))
      << fileText(output);
  ASSERT_TRUE(zkui::wmtest::closeWindow(display, "Zarnak for SQL Server"));
  EXPECT_NE(program.wait(60000), -1) << fileText(output);
  EXPECT_EQ(fileText(agentDir() + "zarnaksql.ini"), kept);
  EXPECT_EQ(fileText(output).find("Gtk-"), std::string::npos) << fileText(output);
}

}  // namespace
