// Agent return codes with one meaning across the agent, every one of them from the table
// agtrc.def. Every engine function returns one of these; 0 is success.
#pragma once

// The constants, RC_SYMBOL, one for each row of agtrc.def.
#define ZK_RC(number, symbol, message) constexpr int RC_##symbol = number;
#define ZK_RC_QUIET(number, symbol) constexpr int RC_##symbol = number;
#include "agtrc.def"

namespace agtrc_detail {

constexpr int kNumbers[] = {
#define ZK_RC(number, symbol, message) number,
#define ZK_RC_QUIET(number, symbol) number,
#include "agtrc.def"
};

constexpr bool numbersDistinct() {
  for (int a : kNumbers) {
    int seen = 0;
    for (int b : kNumbers) seen += a == b ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}

}  // namespace agtrc_detail

static_assert(agtrc_detail::numbersDistinct(), "agtrc.def gives one return code two symbols");

// The exit status a program ends with for a return code: the code's low byte, or 255 for a
// failure whose low byte is 0 (256 and its multiples), which would otherwise read as success.
constexpr int exitStatusOf(int rc) {
  int status = rc & 0xFF;
  return rc != RC_OK && status == 0 ? 255 : status;
}
