// Help in place of the system's help engine: the programs ask for a topic by context id, by
// keyword or the contents of a help file. The help file named by the programs (a compiled help
// file such as "zarnaksql.chm" or "zarnaksql.hlp") stands for the HTML document of the same stem
// in the same folder ("zarnaksql.html"); a bare file name lies in the folder of the program's help
// file (setHelpFile). help() opens that document with the desktop's opener (`xdg-open` on PATH,
// or the program that ZARNAK_HELP_OPENER names) at the topic's anchor:
//   contents          the top of the document (its table of contents)
//   context id N      "context-N" (F1 and right-click help, pop-ups included)
//   keyword K         "keyword-" and K in lower case, every run of other characters than ASCII
//                     letters and digits one "-" ("Restoring into another database" is
//                     "keyword-restoring-into-another-database")
// A topic the document has no anchor for opens the document at its top, as the engine shows its
// index for an unknown keyword. Every request is recorded, and a hook (tests) takes the request
// in place of the opener. Any thread; the record is guarded.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zkui {

enum class HelpCommand { Contents, Context, ContextPopup, Key, Quit };

struct HelpCall {
  std::string file;
  HelpCommand command;
  unsigned long context;  // the context id (Context, ContextPopup), else 0
  std::string keyword;    // the keyword (Key), else empty
  bool operator==(const HelpCall&) const = default;
};

// What became of a request: opened, or why not (the document is missing, there is no opener, the
// opener failed), in words a message can insert.
struct HelpResult {
  bool opened = false;
  std::string reason;
  explicit operator bool() const { return opened; }
};

// Records the call; hands it to the hook when one is set, else opens the help document at the
// call's topic (Quit: nothing to close, the viewer is a program of its own). Waits for the opener
// to end, at most a few seconds; an opener still running then counts as having opened it.
HelpResult help(const HelpCall& call);

// The HTML document a call opens, and the anchor it opens it at (empty: the top).
std::string helpDocument(const HelpCall& call);
std::string helpAnchor(const HelpCall& call);

std::vector<HelpCall> helpCalls();
void clearHelpCalls();
// The program's help file, which the layer's context help names (dialog.h). Empty at first.
void setHelpFile(const std::string& path);
std::string helpFile();

// Returns the previous hook; null for none.
std::function<void(const HelpCall&)> setHelpHook(std::function<void(const HelpCall&)> hook);

// Called, on the caller's thread, with every request help() could not open and the reason, so
// that a program tells its user once for every way of asking (F1 and right-click help that the
// layer asks for included). Returns the previous one; null for none.
using HelpFailedHook = std::function<void(const HelpCall&, const std::string& reason)>;
HelpFailedHook setHelpFailedHook(HelpFailedHook hook);

}  // namespace zkui
