// The windowed program's help: the document installed in doc/ beside the agent directory, which
// every help request of the windows opens through the windowing layer, and
// zmsg::GUI_HELP_NOT_OPENED with the layer's reason for every request that could not be opened (F1
// and right-click help that the layer asks for on its own included). Window thread.
#pragma once

#include <string>

// "doc/zarnaksql.chm" in the parent directory of the agent directory (the layer opens the HTML
// document of the same stem); empty when the agent directory has no parent.
std::string guiHelpFile(const std::string& agentDir);

// Names the help file of the agent directory to the layer, against which the windows' bare help
// file names are found, and has every failed help request shown as zmsg::GUI_HELP_NOT_OPENED with
// its reason.
void installGuiHelp(const std::string& agentDir);

// Takes both back: the layer's help file is empty and failed requests are no longer shown.
void uninstallGuiHelp();
