#include "uitestutil.h"

#include <unistd.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "uiapp.h"
#include "uidriver.h"

namespace zkui {

namespace {
bool gHaveDisplay = false;
}

// The exit status of a window test program that ran no test for want of a display: CTest's
// SKIP_RETURN_CODE of every window test (zarnak_test in cmake/Zarnak.cmake).
constexpr int kSkippedStatus = 77;

bool uiTestHaveDisplay() {
  return gHaveDisplay;
}

TempBundle::TempBundle(const std::string& text, const std::map<std::string, wxImage>& images) {
  static int serial = 0;
  m_dir = std::filesystem::temp_directory_path() /
          ("zkui_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
  std::filesystem::create_directories(m_dir);
  for (const auto& [name, image] : images) {
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8((m_dir / name).string()), wxBITMAP_TYPE_PNG));
  }
  std::ofstream((m_dir / "bundle.zrc").string()) << text;
  std::string why;
  EXPECT_EQ(0, ResourceBundle::load((m_dir / "bundle.zrc").string(), m_bundle, &why)) << why;
  m_previous = setCurrentResources(m_bundle);
}

TempBundle::~TempBundle() {
  setCurrentResources(m_previous);
  std::filesystem::remove_all(m_dir);
}

namespace {

// Drops the watches for a modal dialog that a test left waiting (one whose dialog never came):
// their scripts refer to the test's own variables, and would run on a dialog of the next test.
class DropModalWatchesAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { drive::dropModalWatches(); }
};

}  // namespace

}  // namespace zkui

// Starts the layer unless the run only lists the tests. Without a display it runs no test and
// ends at once with the status CTest counts as skipped, saying why.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = ::testing::GTEST_FLAG(list_tests);
  if (!listing) {
    int started = zkui::uiStart(argc, argv);
    if (started == zkui::kUiNoDisplay) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr,
                   "window tests skipped: %s%s (scripts/test.sh runs them on a display of Xvfb)\n",
                   display == nullptr || display[0] == '\0' ? "no display, DISPLAY is not set"
                                                            : "cannot open display ",
                   display == nullptr ? "" : display);
      return zkui::kSkippedStatus;
    }
    if (started != zkui::kUiOk) {
      std::fprintf(stderr, "window tests: the windowing layer did not start\n");
      return 1;
    }
    zkui::gHaveDisplay = true;
  }
  // A failed check of the toolkit fails the test that caused it.
  wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                        const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit check failed: " << cond.utf8_str().data() << " " << msg.utf8_str().data();
  });
  // The toolkit's own messages (an image it cannot read, say) go to standard error: shown in a
  // box, the first of them would wait for a click that never comes, and the run would hang.
  if (zkui::gHaveDisplay) delete wxLog::SetActiveTarget(new wxLogStderr);
  if (zkui::gHaveDisplay) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new zkui::DropModalWatchesAfterEachTest);
  }
  int rc = RUN_ALL_TESTS();
  if (zkui::gHaveDisplay) zkui::uiStop();
  return rc;
}
