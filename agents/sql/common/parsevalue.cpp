// The value routines that the argument, option and Set parsers share.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "agtrc.h"
#include "nlstable.h"
#include "parseint.h"
#include "stoptime.h"

namespace {

// Appends the pieces of a comma-separated value, each 1 to N - 1 characters. An empty value
// names nothing and is refused, as an empty piece is: `backup ""` must not back up no
// database and call that a success.
template <size_t N, class Entry>
int appendNames(const char* valueP, CLinkedList<Entry>* listP) {
  if (valueP == nullptr) return RC_PARSE_NO_VALUE;
  if (valueP[0] == '\0') return RC_PARSE_BAD_VALUE;
  const char* pieceP = valueP;
  while (*pieceP != '\0') {
    // strcspn measures the piece up to the next comma or the end. A piece must leave room for the
    // terminator in szName, so with N = 4 the piece "abc" fits, "abcd" is refused, and "a,,b"
    // fails at its empty middle piece.
    size_t length = strcspn(pieceP, ",");
    if (length == 0 || length >= N) return RC_PARSE_BAD_VALUE;
    // The zeroed entry supplies the terminator that memcpy does not copy. Pieces appended before a
    // refused piece stay in the list.
    Entry entry{};
    memcpy(entry.szName, pieceP, length);
    int rc = listP->addTail(&entry);
    if (rc != RC_OK) return rc;
    pieceP += length;
    if (*pieceP == ',') pieceP++;  // a comma at the very end adds nothing
  }
  return RC_OK;
}

// True when nameP occurs in textP as a whole blank-separated word. The search resumes one
// character past each hit, so in "xab ab" the name "ab" is rejected at index 1, where 'x' precedes
// it, and then found at index 4.
bool hasName(const char* textP, const char* nameP) {
  size_t length = strlen(nameP);
  for (const char* atP = strstr(textP, nameP); atP != nullptr; atP = strstr(atP + 1, nameP)) {
    bool startsWord = atP == textP || atP[-1] == ' ';
    if (startsWord && (atP[length] == ' ' || atP[length] == '\0')) return true;
  }
  return false;
}

}  // namespace

// A given value must hold 1 to bufferSize - 1 characters. Without one the default is copied, and a
// default too long for the buffer counts as an internal error rather than a bad value.
int parseStringArgument(const char* valueP, char* bufferP, size_t bufferSize,
                        const char* defaultP) {
  if (valueP != nullptr) {
    size_t length = strlen(valueP);
    if (length < 1 || length >= bufferSize) return RC_PARSE_BAD_VALUE;
    memcpy(bufferP, valueP, length + 1);
    return RC_OK;
  }
  if (defaultP == nullptr) return RC_PARSE_NO_VALUE;
  if (strlen(defaultP) >= bufferSize) return RC_INTERNAL_ERROR;
  strcpy(bufferP, defaultP);
  return RC_OK;
}

int parseListOfLogicalnames(const char* valueP, CLinkedList<OptLogicalName>* listP) {
  return appendNames<OPT_LOGICAL_NAME_SIZE>(valueP, listP);
}

int parseListOfObjectnames(const char* valueP, CLinkedList<OptObjectName>* listP) {
  return appendNames<OPT_OBJECT_NAME_SIZE>(valueP, listP);
}

int parseUpperObjectNames(const char* valueP, CLinkedList<OptObjectName>* listP) {
  // The element that was last before the call marks where the new ones start, so only appended
  // names are uppercased. This includes names appended before a failure, whose code is still
  // returned.
  OptObjectName* lastP = listP->getLast();
  int rc = parseListOfObjectnames(valueP, listP);
  OptObjectName* entryP = lastP == nullptr ? listP->getFirst() : listP->getNext(lastP);
  for (; entryP != nullptr; entryP = listP->getNext(entryP)) parseUpperCase(entryP->szName);
  return rc;
}

int parseListOfPhysicalNames(const char* valueP, CLinkedList<OptPhysicalName>* listP) {
  return appendNames<OPT_FILE_PATH_SIZE>(valueP, listP);
}

int parseDateTime(const char* textP) {
  if (textP == nullptr) return RC_OK;
  return readStopTime(textP) ? RC_OK : RC_PARSE_BAD_DATE_TIME;
}

// Reads an optionally signed decimal, up to the first comma when upToComma is set; *numberP is
// written only on success. The magnitude may reach INT32_MAX + 1 so that "-2147483648" parses
// before it is negated and checked against the limits, and the cap checked after each digit keeps
// the 64-bit total from overflowing.
int parseNumber(const char* textP, int32_t minimum, int32_t maximum, bool upToComma,
                int32_t* numberP) {
  size_t length = upToComma ? strcspn(textP, ",") : strlen(textP);
  size_t position = 0;
  bool negative = length > 0 && (textP[0] == '-' || textP[0] == '+');
  if (negative) negative = textP[position++] == '-';
  // A lone sign or an empty text is refused here.
  if (position == length) return RC_PARSE_BAD_VALUE;
  int64_t number = 0;
  for (; position < length; position++) {
    if (textP[position] < '0' || textP[position] > '9') return RC_PARSE_BAD_VALUE;
    number = number * 10 + (textP[position] - '0');
    if (number > int64_t(INT32_MAX) + 1) return RC_PARSE_BAD_VALUE;
  }
  if (negative) number = -number;
  if (number < minimum || number > maximum) return RC_PARSE_BAD_VALUE;
  *numberP = int32_t(number);
  return RC_OK;
}

void parseAddConflict(OptionsInfo* o, const char* nameP) {
  if (nameP == nullptr || hasName(o->szConflictText, nameP)) return;
  size_t used = strlen(o->szConflictText);
  // No separating blank is needed when the text is empty or already ends in one, as it does right
  // after parseSetConflict's leading blanks. With two blanks the text becomes "  a", and a second
  // name makes it "  a b".
  bool first = o->szConflictText[used == 0 ? 0 : used - 1] == ' ' || used == 0;
  size_t needed = strlen(nameP) + (first ? 0 : 1);
  if (used + needed >= sizeof o->szConflictText) return;  // left out rather than cut
  snprintf(o->szConflictText + used, sizeof o->szConflictText - used, "%s%s", first ? "" : " ",
           nameP);
}

void parseSetConflict(OptionsInfo* o, int blanks, std::initializer_list<const char*> names) {
  o->pszErrorArg = nullptr;
  // %*s pads the empty string to `blanks` spaces, which restarts the text. parseAddConflict then
  // skips null and repeated names.
  snprintf(o->szConflictText, sizeof o->szConflictText, "%*s", blanks, "");
  for (const char* nameP : names) parseAddConflict(o, nameP);
}

// Turns every NUL among the first length bytes back into the delimiter, undoing an in-place split.
// A terminator that must stay has to lie at or beyond length.
void parseRejoin(char* textP, size_t length, char delimiter) {
  for (size_t i = 0; i < length; i++) {
    if (textP[i] == '\0') textP[i] = delimiter;
  }
}

void parseUpperCase(char* textP) {
  nlsActiveFuncTable()->m_StrUpr(textP);
}
