/*
 * Starts the worker threads of BACKUP and RESTORE, and lets an instance fault refuse a start.
 */
#include "statement_thread.h"

#include <cerrno>
#include <optional>
#include <system_error>

namespace sqlengine {

std::thread startStatementThread(Instance& instance, const std::string& kind,
                                 std::function<void()> body) {
  std::optional<Fault> refused;
  // If the fault lookup itself fails, that is ignored and the thread starts.
  if (instance.takeFault("thread", kind, refused).ok() && refused)
    throw std::system_error(EAGAIN, std::generic_category(), "a thread refused by a fault");
  return std::thread(std::move(body));
}

}  // namespace sqlengine
