// Test support for windows under a window manager: a display of the test program's own (Xvfb)
// with openbox on it, programs run in the background on it, and the top-level windows there
// found and closed by title as a user's close box does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zkui::wmtest {

// Whether Xvfb and openbox are installed: a test without them is skipped.
bool windowManagerInstalled();
// ":N", kept for the whole test program; empty when Xvfb or openbox is not installed or the
// display with its window manager did not come (a test that has them installed fails on that
// rather than pass unseen), and then windowManagerFailure() says what each attempt saw.
const std::string& windowManagerDisplay();
const std::string& windowManagerFailure();

// A program started on the display with its standard output and error into `outputFile`
// (/dev/null when empty); ended (SIGTERM) when the object goes, unless it ended before.
class Background {
 public:
  Background(std::vector<std::string> args, const std::string& display,
             const std::string& outputFile = "");
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool started() const { return m_pid > 0; }
  // Waits at most `ms` for the program's end; its exit code, or -1 when it did not end.
  int wait(int ms);

 private:
  pid_t m_pid = 0;
};

// A display of Xvfb with openbox managing it, for as long as the object lives. Each attempt
// starts both afresh; one fails when either ends before openbox manages the display, or that
// takes over a minute (a loaded machine starts them slowly).
class WindowManagerDisplay {
 public:
  explicit WindowManagerDisplay(int attempts = 3);
  const std::string& name() const { return m_name; }        // ":N", empty when no attempt succeeded
  const std::string& failure() const { return m_failure; }  // what each failed attempt saw

 private:
  static constexpr std::chrono::seconds kWait{60};
  bool start(const std::filesystem::path& folder);
  std::unique_ptr<Background> m_xvfb;  // declared first: openbox ends before its display
  std::unique_ptr<Background> m_openbox;
  std::string m_name, m_failure;
};

// Waits at most `ms` for a top-level window with the title to show on the display, of the width
// and height given (its own, without a window manager's frame), or of any size.
bool waitForWindow(const std::string& display, const std::string& title, int ms, int width = 0,
                   int height = 0);
// Waits at most `ms` until the window manager has framed the window with the title and the
// frame (the window as a user sees it) lies at x, y with the width and height, then until the
// program has read every event up to then (a _NET_WM_PING answered): what it learns of its
// placement comes before anything the test sends it next. False when that did not come.
bool waitForPlacement(const std::string& display, const std::string& title, int x, int y, int width,
                      int height, int ms);
// Whether the window manager has told the window with the title the size of its frame
// (_NET_FRAME_EXTENTS), which the toolkit then takes into its window's outer rectangle.
bool frameExtentsSet(const std::string& display, const std::string& title);
// Asks the window with the title to close (WM_DELETE_WINDOW); false when there is none.
bool closeWindow(const std::string& display, const std::string& title);

}  // namespace zkui::wmtest
