/*
 * Starts a private X display (Xvfb) managed by openbox for tests that need a window manager, and
 * lets them inspect and act on client windows there through Xlib. WindowManagerDisplay calls
 * start() up to `attempts` times; each attempt launches Xvfb, then openbox, as Background
 * processes whose output goes to files in a temporary folder, and adds what it saw to the failure
 * text. windowManagerDisplayOfProcess builds one display per process on first use and hands out
 * its name. The free functions each open their own connection to a named display, search the
 * window tree by title with X errors ignored, and close the connection again.
 */
#include "wmdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

// Background copies the process environment from here, leaving out DISPLAY.
extern char** environ;

namespace zkui::wmtest {

namespace {

// Tries each colon-separated PATH entry in turn: with PATH "/usr/bin:/bin" it checks
// "/usr/bin/Xvfb", then "/bin/Xvfb". The `<=` lets the last entry run after the final colon. An
// unset PATH gives one pass over an empty entry, which checks "/name".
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

// While it lives, X errors are ignored: a window being walked may be destroyed meanwhile (a
// splash screen, a closing dialog), and Xlib's default handler ends the process on the
// BadWindow that follows. The handler is the process's; the previous one comes back.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(Display* display)
      : m_display(display),
        m_previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
  ~IgnoreXErrors() {
    XSync(m_display, False);  // the errors of the requests made meanwhile come now
    // The previous handler comes back only after the XSync, so errors from requests made under
    // this guard cannot reach it.
    XSetErrorHandler(m_previous);
  }
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  Display* m_display;
  XErrorHandler m_previous;
};

// The client window with the title below `window` (window managers put it in a frame of theirs)
// that `accept` takes (the first with the title without one).
Window findTitled(Display* display, Window window, const std::string& title,
                  const std::function<bool(Window)>& accept = nullptr) {
  // The window's own WM_NAME is checked first, then its children depth first. A title match that
  // `accept` rejects still has its children searched.
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    bool found = title == name;
    XFree(name);
    if (found && (!accept || accept(window))) return window;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // A failed query, such as on a window already destroyed, ends only this branch with 0.
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i)
    found = findTitled(display, children[i], title, accept);
  if (children != nullptr) XFree(children);
  return found;
}

// True once the root carries _NET_SUPPORTING_WM_CHECK (count > 0). Each call opens and closes its
// own connection, which is why Xvfb runs with -noreset.
bool windowManagerRuns(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                     &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  return count > 0;
}

// IsViewable needs the window and every ancestor mapped, not just the window itself.
bool viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// The frame the window manager put the client in: the client's ancestor that is a child of the
// root window (the client itself while it has no frame).
Window frameOf(Display* display, Window client) {
  // Climbs parents until the parent is the root. Returns 0 if a query fails, for example when the
  // client goes away mid-walk.
  Window window = client;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// Sends the client a _NET_WM_PING and waits until its answer reaches the root window.
bool pingAnswered(Display* display, Window client, std::chrono::steady_clock::time_point deadline) {
  Window root = DefaultRootWindow(display);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  // The client sends its answer to the root window, so this connection must select substructure
  // events there to receive it.
  XSelectInput(display, root, SubstructureNotifyMask);
  // Each call uses a fresh stamp, so an answer to an earlier ping is never taken for this one.
  static long stamp = 1;
  const long mine = ++stamp;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = client;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = mine;
  event.xclient.data.l[2] = static_cast<long>(client);
  XSendEvent(display, client, False, NoEventMask, &event);
  XFlush(display);
  // Polls every 20 ms until the deadline. Events other than the matching answer are read and
  // dropped.
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent answer;
      XNextEvent(display, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
          static_cast<Atom>(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == mine)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

bool windowManagerInstalled() {
  return onPath("Xvfb") && onPath("openbox");
}

namespace {

// The whole file as text; empty when the file cannot be opened.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The display number Xvfb wrote to its output once ready (a line of digits), or empty.
std::string readyDisplay(const std::filesystem::path& output) {
  std::ifstream in(output);
  // `!in.eof()` takes only lines that end in a newline, so a number Xvfb is still writing is not
  // read early. "12" alone is skipped; "12\n" gives ":12".
  for (std::string line; std::getline(in, line) && !in.eof();) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
      return ":" + line;
  }
  return {};
}

}  // namespace

// The folder name combines the pid with this object's address, so two displays in one process use
// separate output files. With attempts 0 nothing starts and the name stays empty.
WindowManagerDisplay::WindowManagerDisplay(int attempts) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zkui-wm-" + std::to_string(getpid()) + "-" +
                                                std::to_string(reinterpret_cast<uintptr_t>(this)));
  std::filesystem::create_directories(folder);
  for (int attempt = 1; attempt <= attempts && m_name.empty(); ++attempt) {
    if (attempt > 1) {
      // Said at once: a test that gets its display on a later attempt shows it in its output.
      std::fprintf(stderr, "window-manager display, %s; starting afresh\n", m_failure.c_str());
      m_failure += "\n";
    }
    m_failure += "attempt " + std::to_string(attempt) + ": ";
    // Success clears the failure text. After a failure it reads like "attempt 1: Xvfb ended:
    // ...\nattempt 2: ", which the next attempt extends.
    if (start(folder)) m_failure.clear();
  }
  // The outputs are already copied into m_failure, so the folder can go even when no attempt
  // succeeded.
  std::filesystem::remove_all(folder);
}

bool WindowManagerDisplay::start(const std::filesystem::path& folder) {
  using Clock = std::chrono::steady_clock;
  // Ends the previous attempt's processes, openbox before the server it is connected to.
  m_openbox.reset();
  m_xvfb.reset();
  // Xvfb picks a free display and writes its number to its output when it accepts clients.
  // -noreset: without it the server resets when its last client leaves, and openbox, connecting
  // while the look for it below has just closed its connection, is refused and ends.
  const std::filesystem::path xvfbOutput = folder / "xvfb", openboxOutput = folder / "openbox";
  m_xvfb = std::make_unique<Background>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp", "-noreset"},
      "", xvfbOutput.string());
  std::string name;
  // Polls every 50 ms. A program that has exited or never started ends the attempt at once instead
  // of waiting until the deadline.
  for (auto deadline = Clock::now() + kWait; name.empty(); usleep(50 * 1000)) {
    name = readyDisplay(xvfbOutput);
    if (name.empty() && (m_xvfb->wait(0) != -1 || !m_xvfb->started())) {
      m_failure += "Xvfb ended: " + fileText(xvfbOutput);
      return false;
    }
    if (name.empty() && Clock::now() > deadline) {
      m_failure += "Xvfb gave no display in a minute: " + fileText(xvfbOutput);
      return false;
    }
  }
  // Background gives openbox DISPLAY set to the new server, in place of any inherited value.
  m_openbox = std::make_unique<Background>(std::vector<std::string>{"openbox"}, name,
                                           openboxOutput.string());
  for (auto deadline = Clock::now() + kWait; !windowManagerRuns(name); usleep(50 * 1000)) {
    if (m_openbox->wait(0) != -1 || !m_openbox->started()) {
      m_failure += "openbox ended on " + name + ": " + fileText(openboxOutput);
      return false;
    }
    if (Clock::now() > deadline) {
      m_failure += "openbox did not manage " + name + " in a minute: " + fileText(openboxOutput);
      return false;
    }
  }
  m_name = name;
  return true;
}

namespace {

// A function-local static, so it is built once, on first call. Without Xvfb or openbox it is made
// with zero attempts, spawning nothing and leaving the name empty.
const WindowManagerDisplay& windowManagerDisplayOfProcess() {
  static const WindowManagerDisplay display =
      windowManagerInstalled() ? WindowManagerDisplay() : WindowManagerDisplay(0);
  return display;
}

}  // namespace

const std::string& windowManagerDisplay() {
  return windowManagerDisplayOfProcess().name();
}

const std::string& windowManagerFailure() {
  return windowManagerDisplayOfProcess().failure();
}

// argv and envp point into `args` and `env`, which outlive the posix_spawnp call. Standard output
// is opened on the output file (truncated, or /dev/null when none is given), and standard error is
// duplicated onto it, so both streams land in one file.
Background::Background(std::vector<std::string> args, const std::string& display,
                       const std::string& outputFile) {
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
  const std::string output = outputFile.empty() ? "/dev/null" : outputFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // A failed spawn leaves m_pid at 0, which wait() and the destructor treat as no process.
  if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = 0;
  posix_spawn_file_actions_destroy(&actions);
}

Background::~Background() {
  if (m_pid <= 0) return;
  // SIGTERM followed by a blocking waitpid: the process is reaped before the object goes.
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
}

// Returns the exit status once the process has exited. Returns -1 while it still runs after `ms`,
// when a signal ended it, or when there is no process. ms 0 is a single check. A reaped process
// sets m_pid to 0, so it is never signalled or waited for again.
int Background::wait(int ms) {
  if (m_pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (waitpid(m_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_pid = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitForWindow(const std::string& display, const std::string& title, int ms, int width,
                   int height) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  // width 0 accepts any size; otherwise both width and height must match.
  auto shownAsAsked = [x, width, height](Window window) {
    XWindowAttributes at;
    return viewable(x, window) && (width == 0 || (XGetWindowAttributes(x, window, &at) != 0 &&
                                                  at.width == width && at.height == height));
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    {
      IgnoreXErrors ignore(x);
      shown = findTitled(x, DefaultRootWindow(x), title, shownAsAsked) != 0;
    }
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(x);
  return shown;
}

// The frame, not the client, must be at the placement, and it must differ from the client, so the
// window manager has to have reparented the window. The client must then answer a ping within what
// remains of `ms`.
bool waitForPlacement(const std::string& display, const std::string& title, int x, int y, int width,
                      int height, int ms) {
  Display* xDisplay = XOpenDisplay(display.c_str());
  if (xDisplay == nullptr) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  Window client = 0;
  bool placed = false;
  while (!placed && std::chrono::steady_clock::now() < deadline) {
    {
      IgnoreXErrors ignore(xDisplay);
      client = findTitled(xDisplay, DefaultRootWindow(xDisplay), title);
      Window frame = client != 0 ? frameOf(xDisplay, client) : 0;
      XWindowAttributes at;
      placed = frame != 0 && frame != client && XGetWindowAttributes(xDisplay, frame, &at) != 0 &&
               at.map_state == IsViewable && at.x == x && at.y == y && at.width == width &&
               at.height == height;
    }
    if (!placed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The ping is sent only after placement succeeds, so it gets only the time left before the
  // shared deadline.
  bool answered = placed && pingAnswered(xDisplay, client, deadline);
  XCloseDisplay(xDisplay);
  return answered;
}

bool frameExtentsSet(const std::string& display, const std::string& title) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  unsigned long count = 0;
  {
    IgnoreXErrors ignore(x);
    Window window = findTitled(x, DefaultRootWindow(x), title);
    Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A missing window skips the read and leaves count at 0, so the result is false.
    if (window != 0)
      XGetWindowProperty(x, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data);
    if (data != nullptr) XFree(data);
  }
  XCloseDisplay(x);
  // True only when all four extents values are present.
  return count == 4;
}

bool closeWindow(const std::string& display, const std::string& title) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  Window window = 0;
  {
    IgnoreXErrors ignore(x);
    window = findTitled(x, DefaultRootWindow(x), title);
    // Sends WM_DELETE_WINDOW as a close box would. The client may ignore it.
    if (window != 0) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(x, window, False, NoEventMask, &event);
    }
  }
  XCloseDisplay(x);
  // True means a window with the title was found, not that it closed.
  return window != 0;
}

}  // namespace zkui::wmtest
