/*
 * Gives the server's time in seconds since the epoch and converts it to and from the interface's
 * local date record. A non-zero value set through fixClock overrides every other clock for the
 * whole process. The value 0 and an all-zero date stand for each other in both directions.
 */
#include "clock.h"

#include <atomic>
#include <ctime>

#include "root.h"

namespace hublor {
namespace {
std::atomic<int64_t> gFixedClock{0};

}  // namespace

int64_t nowSeconds() {
  int64_t fixed = gFixedClock.load();
  if (fixed != 0) return fixed;
  // The server's clock as a test sets it for every process.
  return zkroot::clockFileSeconds("HUBLOR_CLOCK_FILE")
      .value_or(static_cast<int64_t>(std::time(nullptr)));
}

void fixClock(int64_t secondsSinceEpoch) {
  gFixedClock.store(secondsSinceEpoch);
}

pelkDate toDate(int64_t secondsSinceEpoch) {
  pelkDate date{};
  // 0 maps to the all-zero record, not to the local date of the epoch.
  if (secondsSinceEpoch == 0) return date;
  time_t t = static_cast<time_t>(secondsSinceEpoch);
  struct tm local {};
  localtime_r(&t, &local);
  date.year = static_cast<pelkUint16_t>(local.tm_year + 1900);
  date.month = static_cast<pelkUint8_t>(local.tm_mon + 1);
  date.day = static_cast<pelkUint8_t>(local.tm_mday);
  date.hour = static_cast<pelkUint8_t>(local.tm_hour);
  date.minute = static_cast<pelkUint8_t>(local.tm_min);
  date.second = static_cast<pelkUint8_t>(local.tm_sec);
  return date;
}

bool isZeroDate(const pelkDate& date) {
  return date.year == 0 && date.month == 0 && date.day == 0 && date.hour == 0 && date.minute == 0 &&
         date.second == 0;
}

int64_t fromDate(const pelkDate& date) {
  if (isZeroDate(date)) return 0;
  struct tm local {};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = date.hour;
  local.tm_min = date.minute;
  local.tm_sec = date.second;
  // -1 lets mktime decide whether daylight saving applies on that date.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

}  // namespace hublor
