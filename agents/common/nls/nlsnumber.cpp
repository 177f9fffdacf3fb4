/*
 * Formats numbers as text with the thousands and decimal separators of the active function table.
 * Printf formats come from number messages through a source installed in an atomic pointer, and
 * each fetched format is checked against the conversions that kNumberMsgs lists for its message
 * before use. The integer and double formatters produce plain text; groupNumberText or
 * nlsFormatDigits then rewrite it with the separators. The size formatters choose a unit either by
 * dividing by 1024 until at most four integer digits remain or by fixed thresholds.
 */
#include "nlsnumber.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "msgids.h"
#include "nlsformatcheck.h"
#include "nlstable.h"

namespace {

// Pairs a number message with the argument string nlsCheckFormat must find in its format: '*' for
// a width, then 'u', 'd' or 'f' for the value.
struct NumberMsg {
  int msgNum;
  const char* args;
};
constexpr NumberMsg kNumberMsgs[] = {
    {zmsg::FMT_UINT_4_DIGITS, "u"},
    {zmsg::FMT_DOUBLE_1_DECIMAL, "f"},
    {zmsg::FMT_DOUBLE_2_DECIMALS, "f"},
    {zmsg::FMT_DOUBLE_3_DECIMALS, "f"},
    {zmsg::FMT_INT, "d"},
    {zmsg::FMT_UINT, "u"},
    {zmsg::FMT_SIZE_BYTES, "*u"},
    {zmsg::FMT_SIZE_KB, "*f"},
    {zmsg::FMT_SIZE_MB, "*f"},
    {zmsg::FMT_SIZE_GB, "*f"},
};

// Both the buffer and the size handed to the source; the last byte is forced to a terminator after
// the lookup.
constexpr size_t kFormatSize = 512;  // a message text is at most 511 bytes a segment
constexpr size_t kWorkSize = 512;

// Indexed by the number of divisions by 1024: UINT64_MAX needs six divisions to reach 15 (16383 is
// still above 9999), so "EB" at index 6 is the highest index reached.
const char* const kSizeUnits[] = {"B ", "KB", "MB", "GB", "TB", "PB", "EB"};
constexpr uint64_t kLargestShownInUnit = 9999;
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB * 1024;
constexpr uint64_t kGiB = kMiB * 1024;

// Atomic so that a source installed at start-up and read by formatters on other threads is not a
// data race.
std::atomic<nlsNumberFormatSource> s_FormatSource{nullptr};

// Fetches the format of a number message and checks it against the arguments the formatters
// pass for it. Returns false when there is no source, the message is missing or does not match.
bool numberFormat(int msgNum, char* formatP, nlsFormatCheck* checkP) {
  nlsNumberFormatSource sourceP = s_FormatSource.load();
  // A message with no argument string is refused before the source is asked.
  const char* argsP = nlsNumberMsgArgs(msgNum);
  if (sourceP == nullptr || argsP == nullptr) {
    return false;
  }
  formatP[0] = '\0';
  if (sourceP(msgNum, formatP, kFormatSize) != 0) {
    return false;
  }
  // Terminates the buffer even if the source filled it without a terminator, so the check cannot
  // read past it.
  formatP[kFormatSize - 1] = '\0';
  return nlsCheckFormat(formatP, argsP, checkP);
}

// snprintf returns the length it would have written: written 12 with outSize 8 means the text was
// cut, so the result is -1, as for an encoding error.
int finish(int written, size_t outSize) {
  return written < 0 || static_cast<size_t>(written) >= outSize ? -1 : written;
}

// Rewrites a plain number text: whatever stands before the first digit is kept, the run of
// integer digits gets the thousands separator between groups of three, the character after them
// (the point) becomes the decimal separator, and the rest is kept. False when it does not fit.
bool groupNumberText(const char* plainP, char* outP, size_t outSize) {
  // Example "-1234567.89": prefix 1, digits 7, separators (7 - 1) / 3 = 2, rest ".89", so 13
  // characters plus the terminator; a separator goes before digit indexes 1 and 4, giving
  // "-1,234,567", then the decimal separator replaces the point.
  const nlsFuncTable* tableP = nlsActiveFuncTable();
  size_t prefix = strcspn(plainP, "0123456789");
  size_t digits = strspn(plainP + prefix, "0123456789");
  const char* restP = plainP + prefix + digits;
  size_t length = prefix + digits + (digits > 0 ? (digits - 1) / 3 : 0) + strlen(restP);
  if (length + 1 > outSize) {
    return false;
  }
  char* p = outP;
  memcpy(p, plainP, prefix);
  p += prefix;
  for (size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) {
      *p++ = tableP->m_ThousandsSeparator;
    }
    *p++ = plainP[prefix + i];
  }
  // Only the first character of the rest is replaced; everything after it is copied as it stands.
  if (*restP != '\0') {
    *p++ = tableP->m_DecimalSeparator[0];
    ++restP;
  }
  strcpy(p, restP);
  return true;
}

// Callers get an empty output as well as null, so a failed call leaves no stale text.
char* failed(char* outputP, size_t outputSize) {
  if (outputP != nullptr && outputSize > 0) {
    outputP[0] = '\0';
  }
  return nullptr;
}

// Formats a double with a number message and groups it into the output.
char* formatGrouped(int msgNum, double value, const char* suffixP, char* outputP,
                    size_t outputSize) {
  // The plain text goes to a work buffer first because grouping lengthens it; the suffix is added
  // only when it also fits with the terminator.
  char plain[kWorkSize];
  if (nlsFormatNumberMsgDouble(msgNum, plain, sizeof plain, 0, value) < 0) {
    return failed(outputP, outputSize);
  }
  if (!groupNumberText(plain, outputP, outputSize)) {
    return failed(outputP, outputSize);
  }
  if (strlen(outputP) + strlen(suffixP) + 1 > outputSize) {
    return failed(outputP, outputSize);
  }
  strcat(outputP, suffixP);
  return outputP;
}

// A 32-bit value formatted with a number message, then laid into the field.
char* formatDigitsWith(int msgNum, int64_t value, char* fieldP, int fieldLength, int decimals) {
  // The field is checked before formatting, so a bad field yields null without touching the field
  // or asking for a format.
  if (fieldP == nullptr || fieldLength < 2) {
    return nullptr;
  }
  // Room for 34 characters and the terminator; a longer text is cut by snprintf, and finish turns
  // that into -1.
  char digits[NLS_DIGITS_MAX_TEXT + 1];
  if (nlsFormatNumberMsg(msgNum, digits, sizeof digits, 0, value) < 0) {
    return nullptr;
  }
  return nlsFormatDigits(digits, fieldP, fieldLength, decimals);
}

}  // namespace

// Linear search; a message not in kNumberMsgs has no argument string.
const char* nlsNumberMsgArgs(int msgNum) {
  for (const NumberMsg& entry : kNumberMsgs) {
    if (entry.msgNum == msgNum) {
      return entry.args;
    }
  }
  return nullptr;
}

void nlsSetNumberFormatSource(nlsNumberFormatSource sourceP) {
  s_FormatSource.store(sourceP);
}

// Rejects floating formats, since this takes an integer value.
int nlsFormatNumberMsg(int msgNum, char* outP, size_t outSize, int width, int64_t value) {
  char format[kFormatSize];
  nlsFormatCheck check;
  if (!numberFormat(msgNum, format, &check) || check.m_IsFloating) {
    return -1;
  }
  return finish(nlsPrintInteger(outP, outSize, format, check, width, value), outSize);
}

int nlsFormatNumberMsgDouble(int msgNum, char* outP, size_t outSize, int width, double value) {
  char format[kFormatSize];
  nlsFormatCheck check;
  if (!numberFormat(msgNum, format, &check) || !check.m_IsFloating) {
    return -1;
  }
  // When the format has a '*' width, the width goes in before the value, as the '*' in the
  // argument string requires.
  int written = check.m_HasWidth ? snprintf(outP, outSize, format, width, value)
                                 : snprintf(outP, outSize, format, value);
  return finish(written, outSize);
}

// Example "1234567", decimals 2, field of 10: nine blanks and the terminator, then written from
// the right: 7, 6, decimal separator, 5, 4, 3, thousands separator, 2, 1, which fills all nine
// places ("12,345.67"); a field of 9 runs out.
char* nlsFormatDigits(const char* digitsP, char* fieldP, int fieldLength, int decimals) {
  if (fieldP == nullptr) {
    return nullptr;
  }
  int problem = 0;
  if (digitsP == nullptr) {
    problem |= NLS_DIGITS_NULL_TEXT;
  } else if (strlen(digitsP) > NLS_DIGITS_MAX_TEXT) {
    problem |= NLS_DIGITS_TEXT_TOO_LONG;
  }
  if (fieldLength < 2) {
    problem |= NLS_DIGITS_FIELD_TOO_SMALL;
  }
  if (problem != 0) {
    // Only reached with a field: the problem bits are OR-ed, so a null text in a field of 1 gives
    // 1 | 4 = 5.
    fieldP[0] = static_cast<char>(problem);
    return nullptr;
  }
  const nlsFuncTable* tableP = nlsActiveFuncTable();
  bool negative = digitsP[0] == '-';
  const char* firstDigitP = digitsP + (negative ? 1 : 0);
  int digitCount = static_cast<int>(strlen(firstDigitP));
  if (decimals < 0) {
    decimals = 0;
  }
  // Zeros stand in for missing digits so that one digit comes before the decimal separator.
  int shownDigits = digitCount > decimals ? digitCount : decimals + 1;

  // fieldLength is at least 2 here, so at least one blank is written and the terminator goes in
  // the last byte.
  memset(fieldP, ' ', static_cast<size_t>(fieldLength - 1));
  char* p = fieldP + fieldLength - 1;
  *p = '\0';
  // Writes one character leftwards; false when the field is full.
  auto put = [&](char ch) {
    // Stops at the start of the field before writing there, so a huge decimals value fails with
    // FIELD_TOO_SHORT without writing outside the field.
    if (p == fieldP) {
      return false;
    }
    *--p = ch;
    return true;
  };
  bool fits = true;
  for (int i = 0; i < shownDigits && fits; ++i) {
    int integerIndex = i - decimals;
    if (decimals > 0 && i == decimals) {
      fits = put(tableP->m_DecimalSeparator[0]);
    } else if (integerIndex > 0 && integerIndex % 3 == 0) {
      fits = put(tableP->m_ThousandsSeparator);
    }
    // Places past the last given digit are filled with '0'.
    fits = fits && put(i < digitCount ? firstDigitP[digitCount - 1 - i] : '0');
  }
  if (fits && negative) {
    fits = put('-');
  }
  if (!fits) {
    fieldP[0] = NLS_DIGITS_FIELD_TOO_SHORT;
    return nullptr;
  }
  return p;
}

char* nlsFormatULong(uint32_t value, char* fieldP, int fieldLength, int decimals) {
  // The uint32_t value widens to int64_t without change, so 4294967295 keeps its value.
  return formatDigitsWith(zmsg::FMT_UINT, value, fieldP, fieldLength, decimals);
}

char* nlsFormatLong(int32_t value, char* fieldP, int fieldLength, int decimals) {
  return formatDigitsWith(zmsg::FMT_INT, value, fieldP, fieldLength, decimals);
}

// Unlike the other formatters, this one leaves the buffer untouched on failure.
char* nlsFormatInt64(pkInt64 value, char* bufferP, size_t bufferLength) {
  char digits[PK_INT64_TEXT_SIZE];
  if (bufferP == nullptr || pkInt64ToString(value, digits, 10) == nullptr) {
    return nullptr;
  }
  char grouped[NLS_DIGITS_MAX_TEXT];
  // The digits are grouped in a 34-byte buffer first and copied only when they fit: 123456 becomes
  // "123,456", which needs 8 bytes, so a 6-byte buffer is refused.
  if (!groupNumberText(digits, grouped, sizeof grouped) || strlen(grouped) + 1 > bufferLength) {
    return nullptr;
  }
  return strcpy(bufferP, grouped);
}

char* nlsFormatDouble(double value, char* outputP, int decimals, size_t outputSize) {
  // Any decimals other than 3, including 0 and 1, uses the two-decimal message.
  int msgNum = decimals == 3 ? zmsg::FMT_DOUBLE_3_DECIMALS : zmsg::FMT_DOUBLE_2_DECIMALS;
  return formatGrouped(msgNum, value, "", outputP, outputSize);
}

char* nlsFormatSize(pkInt64 byteCount, char* outputP, size_t outputSize) {
  uint64_t value = pkInt64ToNative(byteCount);
  uint64_t previous = value;
  size_t steps = 0;
  // previous keeps the value before the last division, so the shown number keeps the fraction lost
  // by integer division: 10000 leaves 9 in one step, and 10000 / 1024 shows "9.8KB".
  while (value > kLargestShownInUnit) {
    previous = value;
    value /= kKiB;
    ++steps;
  }
  // A value that stops just under 10000 can round to five digits: 10239990 / 1024 is 9999.99,
  // which shows as "10,000.0KB".
  double shown = steps == 0 ? static_cast<double>(value)
                            : pkInt64DivToDouble(pkInt64FromNative(static_cast<int64_t>(previous)),
                                                 static_cast<uint32_t>(kKiB));
  return formatGrouped(zmsg::FMT_DOUBLE_1_DECIMAL, shown, kSizeUnits[steps], outputP, outputSize);
}

char* nlsFormatByteCount(pkInt64 byteCount, int width, char* outputP, size_t outputSize) {
  uint64_t count = pkInt64ToNative(byteCount);
  int written;
  // Above the byte range the original count is divided, not an integer that was already truncated,
  // so 1536 KiB shows as 1.5 MB.
  if (count < kKiB) {
    written = nlsFormatNumberMsg(zmsg::FMT_SIZE_BYTES, outputP, outputSize, width,
                                 static_cast<int64_t>(count));
  } else if (count < kMiB) {
    written = nlsFormatNumberMsgDouble(zmsg::FMT_SIZE_KB, outputP, outputSize, width,
                                       pkInt64DivToDouble(byteCount, kKiB));
  } else if (count < kGiB) {
    written = nlsFormatNumberMsgDouble(zmsg::FMT_SIZE_MB, outputP, outputSize, width,
                                       pkInt64DivToDouble(byteCount, kMiB));
  } else {
    written = nlsFormatNumberMsgDouble(zmsg::FMT_SIZE_GB, outputP, outputSize, width,
                                       pkInt64DivToDouble(byteCount, kGiB));
  }
  return written < 0 ? failed(outputP, outputSize) : outputP;
}
