// The threads a BACKUP or RESTORE starts for its devices.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "instance.h"

namespace sqlengine {

// Starts a thread of a statement (kind "backup" or "restore"). A thread the process cannot
// start (short of threads, or of memory for their stacks) throws std::system_error, as
// std::thread does; so does a start that the instance's fault "thread" for the statement's kind
// refuses, which lets a test provoke that failure.
std::thread startStatementThread(Instance& instance, const std::string& kind,
                                 std::function<void()> body);

}  // namespace sqlengine
