// The wizard's diagnostic stream: unknown switches, the request text when it does not connect,
// the locale it chose, the BIOS trace. Nothing reads it back. It is appended to the file that
// TAMREL_DEBUG_LOG names, each line as it ends, and dropped without it, unless a test sends it
// elsewhere.
#pragma once

#include <memory>
#include <ostream>
#include <string>

std::ostream& regDiag();

// Sends the stream to out (nullptr: the debug log again).
void regSetDiag(std::ostream* out);

// A stream appended to the file at path that writes each line to it as the line ends (an
// unfinished one on a flush and at its end), so a wizard that is killed leaves every line it
// finished; null when the file cannot be opened.
std::unique_ptr<std::ostream> regOpenDiagLog(const std::string& path);
