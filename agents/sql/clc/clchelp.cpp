// Help: each help topic's list of messages, printed with paging.
#include <cstring>
#include <vector>

#include "agtrc.h"
#include "clc.h"
#include "cmdparse.h"
#include "msgids.h"
#include "msgout.h"
#include "psutil.h"

namespace {

// End marker for the message-number arrays that displayHelp walks; clcHelp appends it to a topic's
// list before printing, so no real message number may equal -1.
constexpr int kEnd = -1;
// Because m_Count starts here, the first page is shorter: with m_Rows of 24, the first pause comes
// after 9 help lines and each later page holds 24.
constexpr int kFirstLine = 15;  // the lines the banner and the command took

// Pairs a command id (compared with options.command) with the message numbers printed for it.
struct HelpTopic {
  uint32_t id;
  std::vector<int> messages;
};

// Concatenates the parts in the given order, for example {a, b} and {c} give {a, b, c}, so a
// command's topic lists its object types' messages in sequence.
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> numbers;
  for (const std::vector<int>& part : parts)
    numbers.insert(numbers.end(), part.begin(), part.end());
  return numbers;
}

// The messages of each help topic id, in the order they are printed. A command's topic lists
// the topics of its object types; the first topic lists every command's.
const std::vector<HelpTopic>& helpTopics() {
  using V = std::vector<int>;
  // The pieces are function-local statics, built once on the first call and then copied by value
  // into kTopics and into the lists joined from them.
  static const V backupDiff = {zmsg::HELP_BACKUP_DIFF, zmsg::HELP_BACKUP_DIFF_TEXT};
  static const V backupFile = {zmsg::HELP_BACKUP_FILE, zmsg::HELP_BACKUP_FILE_TEXT};
  static const V backupFull = {zmsg::HELP_BACKUP_FULL, zmsg::HELP_BACKUP_FULL_TEXT};
  static const V backupGroup = {zmsg::HELP_BACKUP_GROUP, zmsg::HELP_BACKUP_GROUP_TEXT};
  static const V backupLog = {zmsg::HELP_BACKUP_LOG, zmsg::HELP_BACKUP_LOG_TEXT};
  static const V backupSet = {zmsg::HELP_BACKUP_SET, zmsg::HELP_BACKUP_SET_TEXT};
  static const V backup =
      join({backupFull, backupDiff, backupFile, backupGroup, backupLog, backupSet});
  static const V inactivate = {zmsg::HELP_INACTIVATE_DIFF, zmsg::HELP_INACTIVATE_FILE,
                               zmsg::HELP_INACTIVATE_FULL, zmsg::HELP_INACTIVATE_GROUP,
                               zmsg::HELP_INACTIVATE_LOG,  zmsg::HELP_INACTIVATE_SET,
                               zmsg::HELP_INACTIVATE_ALL};
  static const V queries = {zmsg::HELP_QUERY_SQL, zmsg::HELP_QUERY_ZARNAK, zmsg::HELP_QUERY_HUBLOR};
  static const V query = join(
      {queries,
       {zmsg::HELP_QUERY_HUBLOR_DIFF, zmsg::HELP_QUERY_HUBLOR_FILE, zmsg::HELP_QUERY_HUBLOR_FULL,
        zmsg::HELP_QUERY_HUBLOR_GROUP, zmsg::HELP_QUERY_HUBLOR_LOG, zmsg::HELP_QUERY_HUBLOR_SET,
        zmsg::HELP_QUERY_HUBLOR_TYPES, zmsg::HELP_QUERY_HUBLOR_ALL}});
  static const V restoreDiff = {zmsg::HELP_RESTORE_DIFF, zmsg::HELP_RESTORE_DIFF_TEXT};
  static const V restoreFile = {zmsg::HELP_RESTORE_FILE, zmsg::HELP_RESTORE_FILE_TEXT};
  static const V restoreFull = {zmsg::HELP_RESTORE_FULL, zmsg::HELP_RESTORE_FULL_TEXT};
  static const V restoreGroup = {zmsg::HELP_RESTORE_GROUP, zmsg::HELP_RESTORE_GROUP_TEXT};
  static const V restoreLog = {zmsg::HELP_RESTORE_LOG, zmsg::HELP_RESTORE_LOG_TEXT};
  static const V restoreSet = {zmsg::HELP_RESTORE_SET, zmsg::HELP_RESTORE_SET_TEXT};
  static const V restore =
      join({restoreFull, restoreDiff, restoreFile, restoreGroup, restoreLog, restoreSet});
  static const V set = {zmsg::HELP_SET, zmsg::HELP_SET_KEYWORDS};
  // Ids run from 8 to 45 and may share a list: 27, 28 and 29 all print the three query messages.
  static const std::vector<HelpTopic> kTopics = {
      {8, join({{zmsg::HELP_USAGE},
                backup,
                {zmsg::HELP_CHANGE_PASSWORD, zmsg::HELP_HELP},
                inactivate,
                query,
                restore,
                set})},
      {9, backup},
      {10, backupDiff},
      {11, backupFile},
      {12, backupFull},
      {13, backupGroup},
      {14, backupLog},
      {15, backupSet},
      {16, {zmsg::HELP_CHANGE_PASSWORD}},
      {17, {zmsg::HELP_HELP}},
      {18, inactivate},
      {19, {zmsg::HELP_INACTIVATE_ALL}},
      {20, {zmsg::HELP_INACTIVATE_DIFF}},
      {21, {zmsg::HELP_INACTIVATE_FILE}},
      {22, {zmsg::HELP_INACTIVATE_FULL}},
      {23, {zmsg::HELP_INACTIVATE_GROUP}},
      {24, {zmsg::HELP_INACTIVATE_LOG}},
      {25, {zmsg::HELP_INACTIVATE_SET}},
      {26, query},
      {27, queries},
      {28, queries},
      {29, queries},
      {30, {zmsg::HELP_QUERY_HUBLOR_ALL}},
      {31, {zmsg::HELP_QUERY_HUBLOR_DIFF}},
      {32, {zmsg::HELP_QUERY_HUBLOR_FILE}},
      {33, {zmsg::HELP_QUERY_HUBLOR_FULL}},
      {34, {zmsg::HELP_QUERY_HUBLOR_GROUP}},
      {35, {zmsg::HELP_QUERY_HUBLOR_LOG}},
      {36, {zmsg::HELP_QUERY_HUBLOR_SET}},
      {37, {zmsg::HELP_QUERY_HUBLOR_TYPES}},
      {38, restore},
      {39, restoreDiff},
      {40, restoreFile},
      {41, restoreFull},
      {42, restoreGroup},
      {43, restoreLog},
      {44, restoreSet},
      {45, set},
  };
  // Returns the static table by reference, so each help request searches it without rebuilding it.
  return kTopics;
}

// Prints lines, pausing on a terminal whenever a page is full.
class CPager {
 public:
  // Reads the console height and formats the prompt once; the prompt's length is kept so pause can
  // blank it afterwards.
  CPager() {
    int columns = 0;
    psGetConsoleSize(&m_Rows, &columns);
    m_PromptLength = nlsprintf(m_Prompt, sizeof m_Prompt, zmsg::PRESS_ENTER);
  }
  // Pauses before a line once m_Count reaches m_Rows, so a page never holds more than m_Rows
  // lines.
  void print(const char* lineP) {
    if (m_Count >= m_Rows) pause();
    nlprintf(zmsg::TEXT_LINE, lineP);
    m_Count++;
  }

 private:
  // Resets m_Count even when output is redirected, so redirected help is printed without prompts
  // and without waiting.
  void pause() {
    if (!psStdoutRedirected()) {
      nlprintf(zmsg::TEXT_PLAIN, m_Prompt);
      psWaitForEnterKey();
      // Passes the prompt's length to STATUS_CLEAR_LINE so the prompt is cleared before the next
      // help line is written.
      nlprintf(zmsg::STATUS_CLEAR_LINE, m_PromptLength, " ");
    }
    m_Count = 0;
  }

  int m_Rows = 0;  // psGetConsoleSize's rows: one less than the terminal's height
  int m_Count = kFirstLine;
  char m_Prompt[CLC_MSG_BUFFER_LEN] = {};
  int m_PromptLength = 0;
};

// Formats the message into a buffer of CLC_MSG_BUFFER_LEN + 1 bytes and splits it at newlines, so
// each line of a multi-line message counts as one pager line. linesP gets one slot per character
// plus one, enough even if every character is a newline.
void printMessage(CPager* pagerP, int msgNum) {
  std::vector<char> text(CLC_MSG_BUFFER_LEN + 1);
  nlsprintf(text.data(), text.size(), msgNum);
  std::vector<char*> linesP(strlen(text.data()) + 1);
  int count = tokenize(text.data(), "\n", int(linesP.size()), linesP.data());
  for (int i = 0; i < count; i++) pagerP->print(linesP[i]);
}

}  // namespace

// msgNumsP must end with kEnd. One pager serves every message, so paging continues across message
// boundaries.
int displayHelp(const int* msgNumsP) {
  CPager pager;
  for (; *msgNumsP != kEnd; msgNumsP++) printMessage(&pager, *msgNumsP);
  return RC_OK;
}

// Searches the topics linearly for the command id. An id with no topic returns RC_INTERNAL_ERROR
// and prints nothing.
int clcHelp(ClcRun* runP) {
  for (const HelpTopic& topic : helpTopics()) {
    if (topic.id != runP->options.command) continue;
    std::vector<int> numbers = topic.messages;
    numbers.push_back(kEnd);
    return displayHelp(numbers.data());
  }
  return RC_INTERNAL_ERROR;
}
