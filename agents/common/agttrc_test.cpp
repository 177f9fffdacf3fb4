/*
 * Exercises gTrace and its guard macros: the category groups, file opening and switching with its
 * banner, header shape and cutting, the per-thread header table under concurrent threads, the echo
 * hook, hex dumps, and entry and exit lines. File tests use TraceFileForTest from
 * trcfile_testutil.h, given the categories to turn on, and read the trace back through its text(),
 * lines() and texts() accessors as the expectations use them. Echo tests swap the hook with
 * EchoHookForTest, which closes the trace, clears every flag and restores the old hook on exit.
 * Every test shares gTrace and gEchoed, so each relies on that cleanup to start from a closed
 * trace with all categories off.
 */
#include "agttrc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "agtrc.h"
#include "psthread.h"
#include "trcfile_testutil.h"

namespace {

// Collects what the trace hands to the echo hook.
std::vector<std::string> gEchoed;
// Keeps each piece as its own string, so a header and its text count as two entries.
void collectEcho(const char* textP) {
  gEchoed.push_back(textP);
}

class EchoHookForTest {
 public:
  // exchange hands back the hook in place, which the destructor restores; collected pieces from
  // earlier tests are cleared.
  explicit EchoHookForTest(TraceEchoRtn hook) : m_Saved(gTraceEchoP.exchange(hook)) {
    gEchoed.clear();
  }
  // Closes first, so no trace is active while the flags are cleared and the hook is put back.
  ~EchoHookForTest() {
    gTrace.close();
    for (int k = 0; k < TRC_NUM_CATEGORIES; k++) gTrace.setFlag(k, 0);
    gTraceEchoP = m_Saved;
  }

 private:
  TraceEchoRtn m_Saved;
};

bool flagOn(int category) {
  // isOn needs an active trace; the echo mode makes it active without a file.
  return gTrace.isOn(category);
}

TEST(TraceFlags, AllLeavesTheVoluminousCategoriesAndDetailedSetsEveryOne) {
  EchoHookForTest hook(nullptr);
  // With a null hook, an empty name makes the trace active without a file, so isOn reflects the
  // flags.
  ASSERT_EQ(gTrace.open(""), 0);
  const std::set<int> keptByAll = {
      TRC_SORTLINKEDLIST, TRC_PERFORMANCE, TRC_LINKEDLIST, TRC_BUFFRING, TRC_THREAD,
      TRC_EVENT,          TRC_MUTEX,       TRC_API,        TRC_MEMORY,   TRC_NLS};
  // ALL turns on the 16 categories outside keptByAll, including ALL itself, and leaves the 10
  // listed ones off.
  EXPECT_EQ(gTrace.setFlag(TRC_ALL, 1), 0);
  for (int k = 0; k < TRC_NUM_CATEGORIES; k++) {
    EXPECT_EQ(flagOn(k), keptByAll.count(k) == 0) << "category " << k;
  }
  // Clearing ALL clears those same 16, so MEMORY, set next, is the only category on.
  gTrace.setFlag(TRC_ALL, 0);
  gTrace.setFlag(TRC_MEMORY, 1);
  for (int k = 0; k < TRC_NUM_CATEGORIES; k++) EXPECT_EQ(flagOn(k), k == TRC_MEMORY) << k;
  // DETAILED sets all 26 flags, including ALL and DETAILED themselves.
  gTrace.setFlag(TRC_DETAILED, 1);
  for (int k = 0; k < TRC_NUM_CATEGORIES; k++) EXPECT_TRUE(flagOn(k)) << k;
  gTrace.setFlag(TRC_DETAILED, 0);
  for (int k = 0; k < TRC_NUM_CATEGORIES; k++) EXPECT_FALSE(flagOn(k)) << k;
}

TEST(TraceFlags, ClosingTheTraceTurnsEveryCategoryOffUntilTheNextOpen) {
  EchoHookForTest hook(nullptr);
  ASSERT_EQ(gTrace.open(""), 0);
  gTrace.setFlag(TRC_DETAILED, 1);
  gTrace.close();
  for (int k = 0; k < TRC_NUM_CATEGORIES; k++) EXPECT_FALSE(flagOn(k)) << k;
  gTrace.setFlag(TRC_PCM, 1);  // a flag set while closed counts from the next open
  EXPECT_FALSE(flagOn(TRC_PCM));
  ASSERT_EQ(gTrace.open(""), 0);
  // close cleared only the mask: the flags set before it, plus PCM, come back on at the next open.
  for (int k = 0; k < TRC_NUM_CATEGORIES; k++) EXPECT_TRUE(flagOn(k)) << k;
}

TEST(TraceFlags, NothingIsOnBeforeOpenWhateverTheFlags) {
  // A trace that was never opened keeps m_Active at 0, so its mask stays 0 even with every flag
  // set.
  CTrace trace;
  trace.setFlag(TRC_DETAILED, 1);
  for (int k = 0; k < TRC_NUM_CATEGORIES; k++) EXPECT_FALSE(trace.isOn(k));
}

TEST(TraceFlags, KeywordTableNamesEachCategoryOnce) {
  // Indexes 21 to 24 have no keyword, and the table is compared as a whole, so an extra or
  // duplicate keyword fails the test.
  const std::map<std::string, int> expected = {
      {"SORTLINKedlist", 0}, {"PERFormance", 1}, {"LINKedlist", 2}, {"BUFFring", 3}, {"FILEOPs", 4},
      {"GENeral", 5},        {"CONFIG", 6},      {"THRead", 7},     {"EVENT", 8},    {"MUTEX", 9},
      {"PARSE", 10},         {"ALL", 11},        {"DETailed", 12},  {"API", 13},     {"CMD", 14},
      {"ENGine", 15},        {"ERI", 16},        {"GUI", 17},       {"MEMory", 18},  {"NLS", 19},
      {"PCM", 20},           {"SQLAPI", 25}};
  std::map<std::string, int> actual;
  for (int i = 0; i < gTraceKeywordCount; i++) {
    actual[gTraceKeywords[i].keywordP] = gTraceKeywords[i].category;
  }
  EXPECT_EQ(actual, expected);
}

TEST(TraceFile, EachOpenWritesTheBannerAndAnEmptyNameKeepsTheFile) {
  TraceFileForTest trace({TRC_GENERAL});
  ASSERT_EQ(trace.openRc(), 0);
  const std::string banner = std::string(
                                 "===========================================================\n"
                                 "Tracing started for:\n"
                                 "-----------------------------------------------------------\n"
                                 "   Application Client :   Zarnak MSSQLV2 NT\n"
                                 "              Version :   2.2.0.1\n"
                                 "      Build Date/Time :   ") +
                             __DATE__ + " at " + __TIME__ +
                             "\n===========================================================\n";
  std::string first = trace.text();
  // The build time is the library's, which may differ from this test's by seconds.
  ASSERT_EQ(first.size(), banner.size());
  EXPECT_EQ(first.substr(0, 200), banner.substr(0, 200));
  ASSERT_EQ(gTrace.open(trace.path().c_str()), 0);  // the same name again
  TRACE_LINE(TRC_GENERAL, "between\n");
  ASSERT_EQ(gTrace.open(""), 0);  // an empty name while a file is open
  std::string all = trace.text();
  // Three banners (the first open, the same name again, the empty name) plus the one line and its
  // newline.
  EXPECT_EQ(all.size(), 3 * banner.size() + trace.lines()[0].size() + 1);
  EXPECT_EQ(trace.texts(), std::vector<std::string>{"between"});
}

TEST(TraceFile, AnotherNameClosesTheFirstFile) {
  TraceFileForTest first({TRC_GENERAL});
  TRACE_LINE(TRC_GENERAL, "to the first\n");
  std::string secondPath = first.path() + ".second";
  ASSERT_EQ(gTrace.open(secondPath.c_str()), 0);
  TRACE_LINE(TRC_GENERAL, "to the second\n");
  gTrace.close();
  // The first file got only the line traced before the switch.
  EXPECT_EQ(first.texts(), std::vector<std::string>{"to the first"});
  std::ifstream in(secondPath);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("Tracing started for:"), std::string::npos);
  EXPECT_NE(content.find("):to the second\n"), std::string::npos);
  std::filesystem::remove(secondPath);
}

TEST(TraceFile, AFileThatCannotBeOpenedGives406AndTracingStaysAsItWas) {
  EchoHookForTest hook(collectEcho);
  gTrace.setFlag(TRC_GENERAL, 1);
  // The trace was inactive before the failed open and stays so, so GENERAL reads off even though
  // its flag is set.
  EXPECT_EQ(gTrace.open("/nonexistent-dir/zarnaksql.trc"), RC_FILE_OPEN_FAILED);
  EXPECT_FALSE(gTrace.isOn(TRC_GENERAL));
  ASSERT_EQ(gTrace.open(""), 0);
  // A failed open on an echoing trace leaves it echoing. The two pieces are the header and the
  // text.
  EXPECT_EQ(gTrace.open("/nonexistent-dir/zarnaksql.trc"), RC_FILE_OPEN_FAILED);
  TRACE_LINE(TRC_GENERAL, "still echoed\n");
  ASSERT_EQ(gEchoed.size(), 2u);
  EXPECT_EQ(gEchoed[1], "still echoed\n");
}

// A name as long as the trace keeps is used whole; a longer one is refused, never cut to the
// name of another file.
TEST(TraceFile, ANameLongerThanTheTraceKeepsIsRefusedNotCut) {
  char dirPattern[] = "/tmp/zktracedirXXXXXX";
  ASSERT_NE(mkdtemp(dirPattern), nullptr);
  std::string dir = dirPattern;
  // dir.size() + 1 + (258 - dir.size()) = 259 characters: the longest name the 260-byte buffer
  // holds with its terminator.
  std::string kept = dir + "/" + std::string(TRC_FILE_NAME_SIZE - 2 - dir.size(), 'k');
  ASSERT_EQ(kept.size(), static_cast<size_t>(TRC_FILE_NAME_SIZE - 1));
  EchoHookForTest hook(nullptr);
  gTrace.setFlag(TRC_GENERAL, 1);
  for (size_t extra : {1, 40}) {
    // Names of 260 and 299 characters fail the length test in openFile. The file the cut name
    // would have named is never created.
    EXPECT_EQ(gTrace.open((kept + std::string(extra, 'x')).c_str()), RC_FILE_OPEN_FAILED);
    EXPECT_FALSE(std::filesystem::exists(kept)) << extra;
  }
  ASSERT_EQ(gTrace.open(kept.c_str()), 0);
  TRACE_LINE(TRC_GENERAL, "into the whole name\n");
  gTrace.close();
  std::ifstream in(kept);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("):into the whole name\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(TraceFile, ATraceClosedCanBeOpenedAgain) {
  TraceFileForTest trace({TRC_GENERAL});
  // The text shows only the line written after reopening, so the closed trace wrote nothing in
  // between.
  gTrace.close();
  EXPECT_FALSE(gTrace.isOn(TRC_GENERAL));
  ASSERT_EQ(gTrace.open(trace.path().c_str()), 0);
  TRACE_LINE(TRC_GENERAL, "after reopening\n");
  EXPECT_EQ(trace.texts(), std::vector<std::string>{"after reopening"});
}

TEST(TraceLine, HeaderCarriesDateTimePidKernelThreadIdAndBaseName) {
  TraceFileForTest trace({TRC_GENERAL});
  struct Case {
    const char* pathP;
    const char* shown;
  };
  // A backslash path, a slash path and a bare name each show only the file name.
  const Case cases[] = {{"C:\\agents\\common\\agttrc.cpp", "agttrc.cpp"},
                        {"/work/agents/common/psthread.cpp", "psthread.cpp"},
                        {"plain.cpp", "plain.cpp"}};
  for (const Case& c : cases) {
    gTrace.header(c.pathP, 42);
    gTrace.printf("text %d%%\n", 7);
  }
  const std::regex shape(
      R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d <pid: (\d+)> <T(\d+)>(.*)\(42\):text 7%)");
  std::vector<std::string> lines = trace.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); i++) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, shape)) << lines[i];
    EXPECT_EQ(std::stoi(match[1]), getpid());
    // The <T…> number matches the kernel thread id of the calling thread.
    EXPECT_EQ(std::stoul(match[2]), static_cast<unsigned long>(gettid()));
    EXPECT_EQ(match[3], cases[i].shown);
  }
}

TEST(TraceLine, LongInputIsCutNeverOverflowing) {
  TraceFileForTest trace({TRC_GENERAL});
  std::string longPath(300, 'p');
  // A 300-character path alone overflows the header, so it is cut to 99 bytes; the 5000-byte text
  // is cut to 4095. The line is 4194 bytes.
  gTrace.header(longPath.c_str(), 1);
  std::string longText(5000, 't');
  gTrace.printf("%s", longText.c_str());
  std::vector<std::string> lines = trace.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), (TRC_HEADER_SIZE - 1) + (TRC_TEXT_SIZE - 1));
}

TEST(TraceLine, TextWithoutHeaderIsMarkedLostAndPercentSignsStayLiteral) {
  TraceFileForTest trace({TRC_GENERAL});
  // The string is passed as an argument, not as the format, so its percent signs are printed as
  // they stand; with no header, the lost marker takes its place.
  gTrace.printf("%s\n", "100%d done %s");
  EXPECT_EQ(trace.lines(), std::vector<std::string>{"(Lost Message Hdr) 100%d done %s"});
}

// Writes one pending header, waits for the go event, then writes its text.
struct PendingHeader {
  psEvent written = nullptr;
  psEvent go = nullptr;
};

uint32_t writeHeaderThenText(void* argP) {
  auto* pendingP = static_cast<PendingHeader*>(argP);
  gTrace.header(__FILE__, __LINE__);
  // Signalled only after header() returned, so the main thread knows this thread's slot is taken
  // before it starts the next thread.
  psEventSignal(pendingP->written);
  psEventWait(pendingP->go);
  gTrace.printf("thread %u\n", psThreadGetCurrentId());
  return 0;
}

TEST(TraceLine, ASixthPendingHeaderGrowsTheTableByThree) {
  TraceFileForTest trace({TRC_GENERAL});
  // A freshly opened file starts with the five initial slots.
  ASSERT_EQ(gTrace.headerSlotCount(), 5);
  PendingHeader pending[6];
  psThread threads[6] = {};
  for (int i = 0; i < 6; i++) {
    psEventInit(&pending[i].written);
    psEventInit(&pending[i].go);
    ASSERT_EQ(psThreadCreate(&threads[i], writeHeaderThenText, &pending[i]), 0);
    psEventWait(pending[i].written);
    // Each thread holds its header while it waits, so five fill the initial table and the sixth
    // grows it from 5 to 8.
    EXPECT_EQ(gTrace.headerSlotCount(), i < 5 ? 5 : 8);
  }
  for (PendingHeader& each : pending) psEventSignal(each.go);
  psThreadWaitForThreads(threads, 6);
  for (int i = 0; i < 6; i++) {
    psThreadRelease(&threads[i]);
    psEventDestroy(&pending[i].written);
    psEventDestroy(&pending[i].go);
  }
  const std::regex shape(R"(.*<T(\d+)>agttrc_test\.cpp\(\d+\):thread (\d+))");
  std::vector<std::string> lines = trace.lines();
  ASSERT_EQ(lines.size(), 6u);
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    // The thread id in the header equals the id the text printed, so each text found its own
    // thread's header.
    EXPECT_EQ(match[1], match[2]);
  }
}

uint32_t traceManyLines(void*) {
  // Ten threads writing 200 lines each keep the header table and both mutexes under contention.
  for (int i = 0; i < 200; i++) {
    TRACE_LINE(TRC_GENERAL, "thread %u line %d\n", psThreadGetCurrentId(), i);
  }
  return 0;
}

TEST(TraceLine, ManyThreadsInterleavingEachLineKeepsItsOwnThreadsHeader) {
  TraceFileForTest trace({TRC_GENERAL});
  constexpr int kThreads = 10;
  psThread threads[kThreads] = {};
  for (psThread& thread : threads) ASSERT_EQ(psThreadCreate(&thread, traceManyLines, nullptr), 0);
  ASSERT_EQ(psThreadWaitForThreads(threads, kThreads), 0);
  for (psThread& thread : threads) psThreadRelease(&thread);
  const std::regex shape(R"(.*<T(\d+)>agttrc_test\.cpp\(\d+\):thread (\d+) line (\d+))");
  std::map<std::string, int> nextLine;
  std::vector<std::string> lines = trace.lines();
  ASSERT_EQ(lines.size(), 200u * kThreads);
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    EXPECT_EQ(match[1], match[2]);
    // Counts lines per thread id, so any line written out of order or paired with a foreign header
    // fails here.
    EXPECT_EQ(std::stoi(match[3]), nextLine[match[2]]++);  // each thread's lines in order
  }
  EXPECT_EQ(nextLine.size(), static_cast<size_t>(kThreads));
}

TEST(TraceEcho, WithoutAFileEachPieceGoesToTheHook) {
  EchoHookForTest hook(collectEcho);
  gTrace.setFlag(TRC_GENERAL, 1);
  ASSERT_EQ(gTrace.open(""), 0);
  TRACE_LINE(TRC_GENERAL, "echoed %d\n", 1);
  ASSERT_EQ(gEchoed.size(), 2u);
  // The header arrives as a piece of its own, ending with the colon and without a newline.
  EXPECT_TRUE(
      std::regex_match(gEchoed[0], std::regex(R"(.* <pid: \d+> <T\d+>agttrc_test\.cpp\(\d+\):)")))
      << gEchoed[0];
  EXPECT_EQ(gEchoed[1], "echoed 1\n");
}

TEST(TraceEcho, TheCommandLineHookPrintsAndNoHookDrops) {
  EchoHookForTest hook(traceEcho);
  gTrace.setFlag(TRC_GENERAL, 1);
  ASSERT_EQ(gTrace.open(""), 0);
  testing::internal::CaptureStdout();
  gTrace.header("file.cpp", 3);
  // The printed text and its "100%" come through unchanged, straight after the header on the same
  // output line.
  gTrace.printf("printed %s\n", "100%");
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(printed, std::regex(R"(.*<T\d+>file\.cpp\(3\):printed 100%\n)")))
      << printed;
  gTraceEchoP = nullptr;
  testing::internal::CaptureStdout();
  // With the hook set to null, pieces are dropped and nothing reaches standard output.
  TRACE_LINE(TRC_GENERAL, "dropped\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TraceHexDump, ModesShapeTheDump) {
  TraceFileForTest trace({TRC_GENERAL});
  unsigned char bytes[40];
  for (int i = 0; i < 40; i++) bytes[i] = static_cast<unsigned char>(i);
  // Mode 3 puts eight groups of four bytes on each line with a trailing space, so 40 bytes give
  // one line of 32 and one of 8.
  gTrace.hexDump(bytes, 40, 3);
  const std::string line1 =
      "00010203 04050607 08090A0B 0C0D0E0F 10111213 14151617 18191A1B 1C1D1E1F ";
  const std::string line2 = "20212223 24252627";
  const unsigned char hello[] = {0xC8, 0x85, 0x93, 0x93, 0x96, 0x40, 0xF1, 0x00};
  gTrace.hexDump(hello, 8, 0);
  const char text[] = "ab\ncd";
  // Mode 1 shows the characters, with the newline shown as a dot.
  gTrace.hexDump(text, 5, 1);
  // A mode 2 line holds 35 bytes (0x00 to 0x22), so the 36th byte goes on a line of its own; a
  // length of 0 gives one empty line.
  gTrace.hexDump(bytes, 36, 2);
  gTrace.hexDump(bytes, 0, 2);
  std::vector<std::string> expected = {line1,
                                       line2,
                                       "Hello 1.",
                                       "ab.cd",
                                       "000102030405060708090A0B0C0D0E0F101112131415161718191A"
                                       "1B1C1D1E1F202122",
                                       "23",
                                       ""};
  EXPECT_EQ(trace.lines(), expected);
}

int tracedFunction(int rc) {
  // TRACE_RETURN records the code, so the exit line shows it.
  TRACE_ENTRY(TRC_GENERAL, "tracedFunction()");
  TRACE_RETURN(rc);
}

void tracedProcedure() {
  // Without TRACE_RETURN the exit line carries no code.
  TRACE_ENTRY(TRC_GENERAL, "tracedProcedure()");
}

TEST(TraceFunction, EntryAndExitLinesOnlyWhileTheCategoryIsOn) {
  TraceFileForTest trace({TRC_GENERAL});
  EXPECT_EQ(tracedFunction(415), 415);
  tracedProcedure();
  gTrace.setFlag(TRC_GENERAL, 0);
  // With GENERAL off, neither call writes anything; both still return their values.
  EXPECT_EQ(tracedFunction(1), 1);
  tracedProcedure();
  const std::vector<std::string> expected = {"Enter tracedFunction()",
                                             "Exit tracedFunction(), rc = 415",
                                             "Enter tracedProcedure()", "Exit tracedProcedure()"};
  EXPECT_EQ(trace.texts(), expected);
}

// Switches the guard's category on or off in the middle of the function.
int switchesItsCategory(int rc, int on) {
  TRACE_ENTRY(TRC_GENERAL, "switchesItsCategory()");
  // The guard tested GENERAL at entry; this changes what it finds at exit.
  gTrace.setFlag(TRC_GENERAL, on);
  TRACE_RETURN(rc);
}

// The guard tests its category at the entry and again at the exit: a category switched on while
// the function runs gives the exit line with the returned code, one switched off the entry line
// alone.
TEST(TraceFunction, ACategorySwitchedWhileTheFunctionRunsGivesTheLineOfItsNewState) {
  TraceFileForTest trace({TRC_GENERAL});
  gTrace.setFlag(TRC_GENERAL, 0);
  // Off at entry and on at exit gives only the exit line, with 7; on at entry and off at exit
  // gives only the entry line.
  EXPECT_EQ(switchesItsCategory(7, 1), 7);
  EXPECT_EQ(switchesItsCategory(8, 0), 8);
  const std::vector<std::string> expected = {"Exit switchesItsCategory(), rc = 7",
                                             "Enter switchesItsCategory()"};
  EXPECT_EQ(trace.texts(), expected);
}

int tracedOnSuccess(int rc) {
  TRACE_ENTRY_FORM(TRC_GENERAL, "tracedOnSuccess", TraceExitForm::kSuccessOnly);
  TRACE_RETURN(rc);
}

int tracedWithArgs(int value) {
  TRACE_ENTRY_ARGS(TRC_GENERAL, "tracedWithArgs()", ",\n  value : %d\n", value);
  TRACE_RETURN_AS("doubled", 2 * value);
}

// The other forms of the guard: an exit line only after a success, the arguments' text after the
// entry line's name, and the returned value under a name of its own.
TEST(TraceFunction, ExitOnSuccessOnlyAndArgumentsAndNamedResults) {
  TraceFileForTest trace({TRC_GENERAL});
  // Success gives both lines; 404 gives the entry line alone.
  EXPECT_EQ(tracedOnSuccess(0), 0);
  EXPECT_EQ(tracedOnSuccess(404), 404);
  // The arguments' format begins with ",\n", so the entry line splits into two texts. The exit
  // line shows 42 under "doubled".
  EXPECT_EQ(tracedWithArgs(21), 42);
  const std::vector<std::string> expected = {
      "Enter tracedOnSuccess",   "Exit tracedOnSuccess", "Enter tracedOnSuccess",
      "Enter tracedWithArgs(),", "  value : 21",         "Exit tracedWithArgs(), doubled = 42"};
  EXPECT_EQ(trace.texts(), expected);
}

}  // namespace
