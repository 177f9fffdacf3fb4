// The dates that come from the system clock and from file times.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "dateutil.h"
#include "pstime.h"

namespace {

std::atomic<psWallClock> gWallClockP{nullptr};

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int kHighestYear = 65535;
// time() turns its second with the kernel's clock tick, a few milliseconds after the second
// itself: a wait for the turn sleeps this much longer.
constexpr int64_t kPastTheTurnMs = 10;

// Milliseconds until just past the wall clock's next whole second.
int64_t msPastNextSecond() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return 1000 - now.tv_nsec / 1000000 + kPastTheTurnMs;
}

// A wait for a clock that a test steps looks at it this often: the test moves it on at once.
constexpr int64_t kSteppedClockPollMs = 5;

// The file that ZARNAK_CLOCK_FILE names, when a test sets the clock for a whole program.
const char* clockFile() {
  static const char* const kClockFileP = std::getenv("ZARNAK_CLOCK_FILE");
  return kClockFileP != nullptr && kClockFileP[0] != '\0' ? kClockFileP : nullptr;
}

// The machine's wall clock, or the one a test sets for a whole program: the file that
// ZARNAK_CLOCK_FILE names holds the seconds since 1970 that the clock stands at, read afresh at
// each reading; while the file holds no number, the machine's clock stands.
time_t machineTime() {
  if (const char* fileNameP = clockFile()) {
    if (FILE* fileP = std::fopen(fileNameP, "r")) {
      long long seconds = 0;
      bool read = std::fscanf(fileP, "%lld", &seconds) == 1;
      std::fclose(fileP);
      if (read) return static_cast<time_t>(seconds);
    }
  }
  return time(nullptr);
}

// The local broken-down time of a second since 1970; false when it has none or its year does
// not fit a record.
bool localRecordTime(time_t seconds, struct tm* tmP) {
  return localtime_r(&seconds, tmP) != nullptr && tmP->tm_year >= -1900 &&
         tmP->tm_year <= kHighestYear - 1900;
}

// The same of a file time. As on the original platform, a file time with its highest bit set
// is not valid.
bool localTimeOf(psFileTime fileTime, struct tm* tmP) {
  uint64_t ticks = (static_cast<uint64_t>(fileTime.highDateTime) << 32) | fileTime.lowDateTime;
  if (ticks > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  time_t seconds =
      static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970);
  return localRecordTime(seconds, tmP);
}

}  // namespace

void psDateSetClock(psWallClock clockP) {
  gWallClockP.store(clockP, std::memory_order_release);
}

void dateGetNow(agentDateTime* nowP) {
  psWallClock clockP = gWallClockP.load(std::memory_order_acquire);
  time_t now = clockP != nullptr ? clockP() : machineTime();
  struct tm tm;
  // A clock a test sets beyond the years of the record leaves the machine's clock, as a clock
  // file without a number does: no backup is named with a date the record cannot hold.
  if (!localRecordTime(now, &tm)) {
    now = time(nullptr);
    localtime_r(&now, &tm);
  }
  dateFromTm(&tm, nowP);
}

void dateWaitForSecondAfter(const agentDateTime* sinceP) {
  agentDateTime now;
  dateGetNow(&now);
  while (dateCompare(&now, sinceP) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(
        clockFile() != nullptr ? kSteppedClockPollMs : msPastNextSecond()));
    dateGetNow(&now);
  }
}

bool dateLocalTimeRepeats(const agentDateTime* dateP) {
  // The local time as standard time and as daylight saving time: two instants that both read
  // back as that local time.
  time_t instants[2];
  for (int dst = 0; dst < 2; dst++) {
    struct tm tm;
    dateToTm(&tm, dateP);
    tm.tm_isdst = dst;
    instants[dst] = mktime(&tm);
    struct tm back;
    agentDateTime read;
    if (instants[dst] == static_cast<time_t>(-1) || localtime_r(&instants[dst], &back) == nullptr)
      return false;
    dateFromTm(&back, &read);
    if (dateCompare(&read, dateP) != 0) return false;
  }
  return instants[0] != instants[1];
}

psFileTime psFileTimeFromTime(time_t time) {
  int64_t seconds = static_cast<int64_t>(time) + kSecondsFrom1601To1970;
  uint64_t ticks = seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * kTicksPerSecond;
  return psFileTime{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

void dateFromFileTime(psFileTime fileTime, agentDateTime* dateP) {
  struct tm tm;
  if (localTimeOf(fileTime, &tm)) {
    dateFromTm(&tm, dateP);
  }
}

void dateFormatFileTime(psFileTime fileTime, char* textP) {
  struct tm tm;
  if (!localTimeOf(fileTime, &tm)) {
    return;
  }
  agentDateTime date;
  dateFromTm(&tm, &date);
  dateFormat(&date, textP);
}
