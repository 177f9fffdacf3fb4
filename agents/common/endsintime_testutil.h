// Test helper: a run that a fault could leave waiting for ever (a stripe or a side of a transfer
// waiting for a partner whose thread never started) gets a deadline, so that the test fails
// saying what it waited for instead of hanging until the test driver's time-out.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

// Runs `run` (handed a cancel flag of its own, 0; it returns the run's code) on a thread of its
// own. True with the code in *rcP when it ends within the deadline. Past it the test fails
// naming `what`, the flag is set and the run waited for once more; a run that does not end even
// then ends the test program, since its thread cannot be left behind.
template <typename Run>
bool endsInTime(const std::string& what, Run run, int* rcP,
                std::chrono::seconds deadline = std::chrono::seconds(120)) {
  uint32_t cancel = 0;
  std::future<int> done = std::async(std::launch::async, [&] { return int(run(&cancel)); });
  if (done.wait_for(deadline) == std::future_status::ready) {
    *rcP = done.get();
    return true;
  }
  ADD_FAILURE() << what << " did not end within " << deadline.count() << " s";
  std::atomic_ref<uint32_t>(cancel).store(1);
  if (done.wait_for(deadline) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not end after a cancel either\n", what.c_str());
    std::_Exit(EXIT_FAILURE);
  }
  done.get();
  return false;
}
