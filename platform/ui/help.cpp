#include "help.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace zkui {

namespace {
std::mutex gHelpMutex;
std::vector<HelpCall> gCalls;                // guarded by gHelpMutex
std::function<void(const HelpCall&)> gHook;  // guarded by gHelpMutex
std::string gHelpFile;                       // guarded by gHelpMutex
HelpFailedHook gFailedHook;                  // guarded by gHelpMutex

// How long help() waits for the opener: openers hand the document to a viewer and end at once,
// but some run the viewer themselves and end only when it closes.
constexpr std::chrono::seconds kOpenerWait{5};

std::string fileUrl(const std::string& path, const std::string& anchor) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  if (!anchor.empty()) url += "#" + anchor;
  return url;
}

bool documentHasAnchor(const std::string& document, const std::string& anchor) {
  std::ifstream in(document, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return text.find("id=\"" + anchor + "\"") != std::string::npos;
}

// Runs the opener on the URL and waits for its end; see kOpenerWait.
HelpResult runOpener(const std::string& url) {
  const char* chosen = std::getenv("ZARNAK_HELP_OPENER");
  std::string opener = chosen != nullptr && *chosen != '\0' ? chosen : "xdg-open";
  std::string argument = url;
  char* argv[] = {opener.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
    return {false, "the program " + opener + " that opens documents cannot be started (" +
                       std::generic_category().message(rc) + ")"};
  }
  const auto deadline = std::chrono::steady_clock::now() + kOpenerWait;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {  // still showing the document: reap it when it ends
    try {
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
      // A process short of threads cannot reap the opener (it stays a zombie until this
      // program ends): the document is open, and the program goes on instead of ending.
    }
    return {true, {}};
  }
  if (ended < 0) return {true, {}};  // reaped elsewhere: its outcome is not known here
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
  if (WIFEXITED(status)) {
    return {false,
            "the program " + opener + " ended with code " + std::to_string(WEXITSTATUS(status))};
  }
  return {false, "the program " + opener + " ended by signal " + std::to_string(WTERMSIG(status))};
}
}  // namespace

void setHelpFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gHelpMutex);
  gHelpFile = path;
}

std::string helpFile() {
  std::lock_guard<std::mutex> lock(gHelpMutex);
  return gHelpFile;
}

std::string helpDocument(const HelpCall& call) {
  std::filesystem::path file = call.file;
  std::filesystem::path programFile = helpFile();
  if (file.empty()) {
    file = programFile;
  } else if (!file.has_parent_path() && programFile.has_parent_path()) {
    file = programFile.parent_path() / file;
  }
  if (file.empty()) return {};
  return file.replace_extension(".html").string();
}

std::string helpAnchor(const HelpCall& call) {
  switch (call.command) {
    case HelpCommand::Context:
    case HelpCommand::ContextPopup:
      return "context-" + std::to_string(call.context);
    case HelpCommand::Key: {
      std::string anchor = "keyword-";
      bool gap = false;
      for (unsigned char c : call.keyword) {
        if (c < 0x80 && std::isalnum(c)) {
          if (gap && anchor.back() != '-') anchor += '-';
          anchor += static_cast<char>(std::tolower(c));
          gap = false;
        } else {
          gap = true;
        }
      }
      return anchor;
    }
    case HelpCommand::Contents:
    case HelpCommand::Quit:
      break;
  }
  return {};
}

namespace {
// What help() does without a hook.
HelpResult openHelp(const HelpCall& call) {
  std::function<void(const HelpCall&)> hook;
  {
    std::lock_guard<std::mutex> lock(gHelpMutex);
    gCalls.push_back(call);
    hook = gHook;
  }
  if (hook) {
    hook(call);
    return {true, {}};
  }
  if (call.command == HelpCommand::Quit) return {true, {}};
  std::string document = helpDocument(call);
  if (document.empty()) return {false, "the program names no help document"};
  std::error_code error;
  if (!std::filesystem::is_regular_file(document, error)) {
    return {false, "the help document " + document + " is not installed"};
  }
  std::string anchor = helpAnchor(call);
  if (!anchor.empty() && !documentHasAnchor(document, anchor)) anchor.clear();
  return runOpener(fileUrl(std::filesystem::absolute(document, error).string(), anchor));
}
}  // namespace

HelpResult help(const HelpCall& call) {
  HelpResult result = openHelp(call);
  if (result) return result;
  HelpFailedHook failed;
  {
    std::lock_guard<std::mutex> lock(gHelpMutex);
    failed = gFailedHook;
  }
  if (failed) failed(call, result.reason);
  return result;
}

HelpFailedHook setHelpFailedHook(HelpFailedHook hook) {
  std::lock_guard<std::mutex> lock(gHelpMutex);
  std::swap(gFailedHook, hook);
  return hook;
}

std::vector<HelpCall> helpCalls() {
  std::lock_guard<std::mutex> lock(gHelpMutex);
  return gCalls;
}

void clearHelpCalls() {
  std::lock_guard<std::mutex> lock(gHelpMutex);
  gCalls.clear();
}

std::function<void(const HelpCall&)> setHelpHook(std::function<void(const HelpCall&)> hook) {
  std::lock_guard<std::mutex> lock(gHelpMutex);
  std::swap(gHook, hook);
  return hook;
}

}  // namespace zkui
