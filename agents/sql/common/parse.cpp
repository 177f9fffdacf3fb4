// The parse flow: the command line, one command word against a table, the options.
#include <cctype>
#include <cstring>

#include "agtmem.h"
#include "agtrc.h"
#include "agttrc.h"
#include "parseint.h"

uint32_t commandEnabled[PARSE_NUM_COMMANDS];
uint32_t optionAllowed[PARSE_NUM_COMMANDS][PARSE_NUM_OPTIONS];

namespace {

const char kDefaultTraceFile[] = "zarnaksql.trc";

// TRACEPARSER: the default trace file, opened, with every category on.
int startParserTrace(OptionsInfo* o) {
  int rc = parseStringArgument(nullptr, o->szTraceFile, sizeof o->szTraceFile, kDefaultTraceFile);
  if (rc != RC_OK) return rc;
  rc = gTrace.open(o->szTraceFile);
  if (rc != RC_OK) return rc;
  return gTrace.setFlag(TRC_ALL, 1);
}

// The command word after any number of TRACEPARSER words; *indexP ends on the word after the
// last one the command consumed.
int parseCommandWords(int argc, char* argv[], int* indexP, OptionsInfo* o) {
  int rc = RC_OK;
  do {
    o->command = CMD_HELP;
    if (*indexP < argc) rc = parseCommand(argc, argv, indexP, gParseTopCommands, o);
    if (rc == RC_OK && o->command == CMD_TRACEPARSER) rc = startParserTrace(o);
    (*indexP)++;
  } while (o->command == CMD_TRACEPARSER && rc == RC_OK);
  return rc;
}

// The first option row whose keyword the name abbreviates: its index, or -1.
int findOption(const char* nameP) {
  for (int row = 0; gParseOptions[row].keywordP != nullptr; row++) {
    if (isAbbreviation(nameP, gParseOptions[row].keywordP) == 1) return row;
  }
  return -1;
}

int parseOptionValue(const ParseOptionRow& row, const char* valueP, OptionsInfo* o) {
  if (optionAllowed[o->command][row.id] != 1) return RC_PARSE_NOT_ALLOWED;
  if (row.parserP == nullptr) return RC_INTERNAL_ERROR;
  return row.parserP(valueP, o);
}

// A word that parses as an option in a scratch record of the same command is an option. The
// parse runs on a copy of the word, so the command line stays as it is.
int preParseOption(const char* wordP, uint32_t command, int* isOptionP) {
  char* copyP = static_cast<char*>(MALLOC(strlen(wordP) + 1));
  if (copyP == nullptr) return RC_NO_MEMORY;
  strcpy(copyP, wordP);
  OptionsInfo scratch;
  initializeOptions(&scratch);
  scratch.command = command;
  *isOptionP = parseOption(copyP, &scratch) != RC_PARSE_UNKNOWN_OPTION;
  FREE(&copyP);
  return RC_OK;
}

}  // namespace

namespace {

// True when the name abbreviates an option that carries a password.
bool namesPassword(const std::string& name) {
  int row = findOption(name.c_str());
  if (row < 0) return false;
  const char* keywordP = gParseOptions[row].keywordP;
  return strcmp(keywordP, "SQLPassword") == 0 || strcmp(keywordP, "HUBLORPassword") == 0;
}

// Where the value of a word "name=value" (or "name:value", as a user may mistype it) begins: past
// a leading option character, the name ends at the first '=' or ':'. npos when there is none.
size_t separatorOf(const std::string& word) {
  return word.find_first_of("=:", parseIsOptionWord(word.c_str()) ? 1 : 0);
}

std::string nameOf(const std::string& word, size_t separator) {
  size_t start = parseIsOptionWord(word.c_str()) ? 1 : 0;
  return word.substr(start, separator == std::string::npos ? std::string::npos : separator - start);
}

// True when the value of a word "name=value" may be a password: the name abbreviates a password
// option, or it is no option's name while the word is written as an option (a password option
// misspelled: "/sqlpasword=PW"), or the name reads like a password's ("PASS", "PW") in any word.
bool valueMayBePassword(const std::string& word, size_t separator) {
  std::string name = nameOf(word, separator);
  if (namesPassword(name)) return true;
  if (parseIsOptionWord(word.c_str()) && findOption(name.c_str()) < 0) return true;
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return upper.find("PAS") != std::string::npos || upper.find("PW") != std::string::npos;
}

// True when the word is a password option without its value, "/sqlpassword" or "/sqlpassword=":
// the next word may be the password, given apart.
bool awaitsPassword(const char* wordP) {
  std::string word = wordP;
  size_t separator = separatorOf(word);
  return parseIsOptionWord(wordP) != 0 && namesPassword(nameOf(word, separator)) &&
         (separator == std::string::npos || separator + 1 == word.size());
}

// True when argv[index] is one of the passwords CHANGEHUBLORPassword takes as its first three
// arguments: the words after the command word (after any TRACEPARSER words) that are not options
// of the command. A word that looks like an option but is none may be a mistyped option or a
// password that begins like one: it is taken for a password, but not for one of the three, so
// that the words after it are taken as the parser would have meant them.
bool isPositionalPassword(int argc, char* argv[], int index) {
  int word = 1;
  const ParseCommandRow* rowP = nullptr;
  for (; word < argc; word++) {
    rowP = gParseTopCommands;
    while (rowP->keywordP != nullptr && isAbbreviation(argv[word], rowP->keywordP) != 1) rowP++;
    if (rowP->keywordP == nullptr || rowP->id != CMD_TRACEPARSER) break;
  }
  if (word >= argc || rowP->keywordP == nullptr || rowP->id != CMD_CHANGE_PASSWORD) return false;
  int arguments = 0;
  for (word++; word < argc && word <= index && arguments < 3; word++) {
    int isOption = 1;
    if (preParseOption(argv[word], CMD_CHANGE_PASSWORD, &isOption) != RC_OK) return true;
    if (isOption) continue;
    if (word == index) return true;
    if (parseIsOptionWord(argv[word]) == 0) arguments++;
  }
  return false;
}

}  // namespace

std::string parseShownWord(const char* wordP) {
  if (wordP == nullptr) return "";
  std::string word = wordP;
  size_t separator = separatorOf(word);
  if (separator == std::string::npos || !valueMayBePassword(word, separator)) return word;
  return word.substr(0, separator + 1) + "*";
}

std::string parseShownArgument(int argc, char* argv[], int index) {
  if (index <= 0 || index >= argc) return "";
  if (isPositionalPassword(argc, argv, index)) return "*";
  // A password given apart from its option; an option of the command that follows is shown.
  int isOption = 0;
  if (index > 1 && awaitsPassword(argv[index - 1]) &&
      (preParseOption(argv[index], CMD_HELP, &isOption) != RC_OK || !isOption))
    return "*";
  return parseShownWord(argv[index]);
}

int parseErrorWord(int argc, char* argv[], const char* errorArgP) {
  for (int i = 1; errorArgP != nullptr && i < argc; i++) {
    const char* wordP = argv[i];
    if (errorArgP >= wordP && errorArgP <= wordP + strlen(wordP)) return i;
  }
  return 0;
}

int parseIsOptionWord(const char* wordP) {
  return wordP != nullptr && (wordP[0] == '-' || wordP[0] == '/');
}

int parseClcCmdLine(int argc, char* argv[], OptionsInfo* o) {
  TRACE_ENTRY(TRC_PARSE, "parseClcCmdLine()");
  int rc = initializeParse();
  if (rc != RC_OK) TRACE_RETURN(rc);
  for (uint32_t& enabled : commandEnabled) enabled = 1;
  o->command = CMD_TRACEPARSER;
  int index = 1;
  rc = parseCommandWords(argc, argv, &index, o);
  if (rc != RC_OK) TRACE_RETURN(rc);
  if (index < argc) rc = parseOptions(argc, argv, &index, o);
  if (rc != RC_OK) TRACE_RETURN(rc);
  TRACE_RETURN(parseCheckOptions(o));
}

int parseCommand(int argc, char* argv[], int* indexP, const ParseCommandRow* tableP,
                 OptionsInfo* o) {
  TRACE_ENTRY(TRC_PARSE, "parseCommand()");
  if (*indexP < 0 || *indexP >= argc) TRACE_RETURN(RC_PARSE_MISSING_WORD);
  char* wordP = argv[*indexP];
  o->pszErrorArg = wordP;
  TRACE_LINE(TRC_PARSE, "word: %s\n", wordP);
  for (const ParseCommandRow* rowP = tableP; rowP->keywordP != nullptr; rowP++) {
    if (commandEnabled[rowP->id] != 1 || isAbbreviation(wordP, rowP->keywordP) != 1) continue;
    o->command = rowP->id;
    if (rowP->parserP == nullptr) TRACE_RETURN(RC_OK);
    (*indexP)++;
    TRACE_RETURN(rowP->parserP(argc, argv, indexP, rowP->subTableP, o));
  }
  TRACE_RETURN(RC_PARSE_UNKNOWN_KEYWORD);
}

int parseOptions(int argc, char* argv[], int* indexP, OptionsInfo* o) {
  TRACE_ENTRY(TRC_PARSE, "parseOptions()");
  int rc = RC_OK;
  for (; *indexP < argc && rc == RC_OK; (*indexP)++) {
    o->pszErrorArg = argv[*indexP];
    rc = parseOption(argv[*indexP], o);
  }
  TRACE_RETURN(rc);
}

int parseOption(char* wordP, OptionsInfo* o) {
  TRACE_ENTRY(TRC_PARSE, "parseOption()");
  if (wordP == nullptr) TRACE_RETURN(RC_INTERNAL_ERROR);
  if (parseIsOptionWord(wordP) == 0) TRACE_RETURN(RC_PARSE_UNKNOWN_OPTION);
  TRACE_LINE(TRC_PARSE, "option: %s\n", parseShownWord(wordP).c_str());
  char* nameP = wordP + 1;
  size_t length = strlen(nameP);
  char* halvesP[2] = {nullptr, nullptr};
  int count = tokenize(nameP, "=", 2, halvesP);
  int row = findOption(nameP);
  // The word is whole again before a value parser sees it; the value stays a tail of it.
  parseRejoin(nameP, length, '=');
  const char* valueP = count == 2 ? halvesP[1] : nullptr;
  if (row < 0) TRACE_RETURN(RC_PARSE_UNKNOWN_OPTION);
  TRACE_RETURN(parseOptionValue(gParseOptions[row], valueP, o));
}

int getOptionalArgument(int argc, char* argv[], int* indexP, OptionsInfo* o, int* existsP) {
  TRACE_ENTRY(TRC_PARSE, "getOptionalArgument()");
  *existsP = 0;
  if (*indexP >= 0 && *indexP < argc) {
    int isOption = 0;
    int rc = preParseOption(argv[*indexP], o->command, &isOption);
    if (rc != RC_OK) TRACE_RETURN(rc);
    *existsP = !isOption;
  }
  if (*existsP) o->pszErrorArg = argv[*indexP];
  if (!*existsP) (*indexP)--;
  TRACE_RETURN(RC_OK);
}
