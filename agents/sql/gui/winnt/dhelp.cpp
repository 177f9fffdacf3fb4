/*
 * Points the windowing layer at the help document in doc/ beside the agent directory, and shows
 * each help request the layer fails to open as an error message with its reason.
 */
#include "dhelp.h"

#include "dmsgbox.h"
#include "help.h"
#include "msgout.h"

namespace {

constexpr char kHelpContents[] = "doc/zarnaksql.chm";

void tellHelpNotOpened(const zkui::HelpCall&, const std::string& reason) {
  showMessageNumber(zmsg::GUI_HELP_NOT_OPENED, DMSG_ERROR, reason.c_str());
}

}  // namespace

std::string guiHelpFile(const std::string& agentDir) {
  std::string path = agentDir;
  // A trailing slash is dropped first, so "/opt/agent/" and "/opt/agent" both give
  // "/opt/doc/zarnaksql.chm".
  if (!path.empty() && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + kHelpContents;
}

void installGuiHelp(const std::string& agentDir) {
  zkui::setHelpFile(guiHelpFile(agentDir));
  zkui::setHelpFailedHook(tellHelpNotOpened);
}

void uninstallGuiHelp() {
  zkui::setHelpFailedHook(nullptr);
  zkui::setHelpFile("");
}
