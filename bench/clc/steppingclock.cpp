// Loaded into zarnaksqlc with LD_PRELOAD by clc_bench: a wall clock whose second moves on at
// every reading of time(), so that no backup ends in the second it began and the unique
// time-stamp wait never waits. It starts at the machine's time and runs ahead; everything else
// the process times (its timers, the monotonic clock) is untouched.
#include <atomic>
#include <ctime>

namespace {
std::atomic<time_t> gSteps{0};
}

extern "C" time_t time(time_t* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t value = now.tv_sec + gSteps++;
  if (out != nullptr) *out = value;
  return value;
}
