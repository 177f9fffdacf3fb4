// For wm_test: on the display it is given, where a window manager runs, plays one case and prints
// what it saw.
//   placement  a main window with a tool bar, given a placement (300, 200, 500 x 400) before it
//              shows, as a program restores the one it kept: prints "x y width height"
//   escape-dialog  a modal dialog without controls (an about box) gets a real Escape key:
//              prints its end code
//   escape-sheet   a property sheet gets a real Escape key after Apply: prints its end code
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "frame.h"
#include "propsheet.h"
#include "resbundle.h"
#include "uiapp.h"
#include "uidriver.h"
#include "wmdisplay.h"

namespace {

void placement() {
  auto* frameP = new wxFrame(nullptr, wxID_ANY, "placed");
  wxToolBar* barP = frameP->CreateToolBar();
  barP->AddTool(1, wxString(), wxBitmap(16, 16));
  barP->Realize();
  {
    zkui::PlacementTracker tracker(frameP);
    zkui::WindowPlacement kept;
    kept.normal = zkui::Rect{300, 200, 500, 400};
    tracker.apply(kept);
    frameP->Show();
    // The window manager frames the window after it shows and then tells it the frame's size,
    // on which the toolkit resizes it for a moment: wait until the frame's size is told and
    // taken, and the window stands where it was placed again (a minute each at most).
    const char* display = std::getenv("DISPLAY");
    zkui::drive::pumpUntil(
        [frameP, display] {
          return frameP->IsShownOnScreen() &&
                 zkui::wmtest::frameExtentsSet(display != nullptr ? display : "", "placed");
        },
        60000);
    zkui::drive::drain();
    const wxRect wanted(300, 200, 500, 400);
    zkui::drive::pumpUntil([frameP, wanted] { return frameP->GetRect() == wanted; }, 60000);
    zkui::drive::drain();
    wxRect r = frameP->GetRect();
    std::printf("%d %d %d %d\n", r.x, r.y, r.width, r.height);
  }
  frameP->Destroy();
}

// Runs `first` once the modal window is up and the window manager has made it the active
// window, then types Escape as a user does; the window ends by itself after a minute when the
// key does not reach it (a time only a lost key takes, however loaded the machine).
class EscapeLater {
 public:
  EscapeLater(std::function<void()> first, std::function<void()> giveUp) {
    zkui::drive::whenModal([first](wxDialog& d) {
      zkui::drive::pumpUntil([&d] { return d.IsActive(); });
      first();
      zkui::drive::drain();
      wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    m_end.Bind(wxEVT_TIMER, [giveUp](wxTimerEvent&) { giveUp(); });
    m_end.StartOnce(60000);
  }

 private:
  wxTimer m_end;
};

std::shared_ptr<const zkui::ResourceBundle> loadBundle() {
  std::string path = "/tmp/wmprobe-" + std::to_string(getpid()) + ".zrc";
  std::ofstream(path) << "dialog 100 0 0 300 200 \"About\" resizable\nend\n"
                         "dialog 131 0 0 300 120 \"General\" child\n"
                         "  edit 1001 10 10 200 26 \"\"\nend\n";
  std::shared_ptr<const zkui::ResourceBundle> bundle;
  zkui::ResourceBundle::load(path, bundle, nullptr);
  std::remove(path.c_str());
  return bundle;
}

void escapeDialog() {
  zkui::Dialog about(100, nullptr);
  EscapeLater later([] {}, [&about] { about.endDialog(99); });
  std::printf("%d\n", about.doModal());
}

void escapeSheet() {
  zkui::PropertyPage page(131);
  zkui::PropertySheet sheet("Configuration", nullptr);
  sheet.addPage(&page);
  EscapeLater later(
      [&] {
        page.setModified();
        wxWindow* applyP = sheet.window()->FindWindow(zkui::kIdApply);
        applyP->SetFocus();  // as a click on it does
        zkui::drive::pumpUntil([applyP] { return wxWindow::FindFocus() == applyP; });
        sheet.apply();
      },
      [&sheet] { sheet.window()->EndModal(99); });
  std::printf("%d\n", sheet.doModal());
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  int uiArgc = 1;
  if (zkui::uiStart(uiArgc, argv) != zkui::kUiOk) return 2;
  zkui::setCurrentResources(loadBundle());
  if (mode == "placement") placement();
  if (mode == "escape-dialog") escapeDialog();
  if (mode == "escape-sheet") escapeSheet();
  zkui::setCurrentResources(nullptr);
  zkui::uiStop();
  return 0;
}
