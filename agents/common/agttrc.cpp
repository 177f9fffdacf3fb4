// The trace: file, banner, per-thread line headers and the echo hook.
#include "agttrc.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <new>

#include "agtrc.h"
#include "pkfile.h"

// Starts null, so until a front end stores a hook, the pieces of a line traced without a file are
// dropped.
CTrace gTrace;
std::atomic<TraceEchoRtn> gTraceEchoP{nullptr};

namespace {

// The table starts with five slots; a thread that finds no free slot after its own last pending
// header adds three. For example, a sixth concurrent pending header makes eight slots.
constexpr int kInitialHeaderSlots = 5;
constexpr int kHeaderSlotGrowth = 3;
// Put in front of a text whose thread has no pending header: a printf without a header, or a
// header dropped when the table could not grow.
constexpr const char* kLostHeader = "(Lost Message Hdr) ";
constexpr const char* kApplicationName = "Zarnak MSSQLV2 NT";
constexpr int kVersion[4] = {2, 2, 0, 1};

// Copies at most size - 1 bytes of srcP and terminates; longer text is cut.
void copyBounded(char* destP, const char* srcP, size_t size) {
  // The length is bounded by size - 1, so at most size - 1 source bytes are read and the
  // terminator always fits; size must be at least 1. For example, a 300-byte path with size 100
  // gives 99 bytes and a terminator.
  size_t length = strnlen(srcP, size - 1);
  memcpy(destP, srcP, length);
  destP[length] = '\0';
}

// The file name part of a source path, after its last slash or backslash.
const char* baseName(const char* pathP) {
  // A null path is shown as "<NULL>" rather than read.
  if (pathP == nullptr) return "<NULL>";
  const char* nameP = pathP;
  // Keeps the position after the last separator. "C:\\a\\b.cpp" and "/a/b.cpp" both give "b.cpp";
  // a path that ends in a separator gives an empty name.
  for (const char* p = pathP; *p != '\0'; p++) {
    if (*p == '/' || *p == '\\') nameP = p + 1;
  }
  return nameP;
}

// Locks for the lifetime of a scope, so every early return in header, vprintf, open and close
// releases the mutex. Copying is deleted so that each lock has exactly one unlock.
class CMutexHold {
 public:
  explicit CMutexHold(psMutex mutex) : m_Mutex(mutex) { psMutexLock(m_Mutex, 0); }
  ~CMutexHold() { psMutexUnlock(m_Mutex, 0); }
  CMutexHold(const CMutexHold&) = delete;
  CMutexHold& operator=(const CMutexHold&) = delete;

 private:
  psMutex m_Mutex;
};

}  // namespace

// Everything starts off: with m_Active 0 the mask stays 0 whatever the flags, so nothing traces
// before the first open.
CTrace::CTrace()
    : m_Active(0),
      m_OnMask(0),
      m_ToFile(0),
      m_TraceFileP(nullptr),
      m_FileMutex(nullptr),
      m_HeaderMutex(nullptr),
      m_NumHeaderSlots(0),
      m_HeaderSlotsP(nullptr) {
  for (auto& flag : m_Flags) flag.store(0, std::memory_order_relaxed);
  m_TraceFileName[0] = '\0';
  psMutexInit(&m_FileMutex, 0);
  psMutexInit(&m_HeaderMutex, 0);
}

// Runs at program exit for gTrace: closes the file and frees the header table.
CTrace::~CTrace() {
  // close takes both mutexes, so it has to run before they are destroyed.
  close();
  psMutexDestroy(&m_FileMutex, 0);
  psMutexDestroy(&m_HeaderMutex, 0);
}

int CTrace::setFlag(int index, int value) {
  // Categories that ALL leaves as they are: the voluminous ones.
  static const int kKeptByAll[] = {
      TRC_SORTLINKEDLIST, TRC_PERFORMANCE, TRC_LINKEDLIST, TRC_BUFFRING, TRC_THREAD,
      TRC_EVENT,          TRC_MUTEX,       TRC_API,        TRC_MEMORY,   TRC_NLS};
  // DETAILED takes all 26 categories, ALL takes the 16 not listed in kKeptByAll, and any other
  // index takes only itself. For example, setFlag(TRC_ALL, 1) sets flag 5 but not flag 18. ALL and
  // DETAILED are categories too (11 and 12), so each also sets its own flag; an index outside
  // 0..25 sets nothing.
  for (int k = 0; k < TRC_NUM_CATEGORIES; k++) {
    bool kept = false;
    for (int keptCategory : kKeptByAll) kept = kept || keptCategory == k;
    bool takes = index == TRC_DETAILED || (index == TRC_ALL && !kept) || index == k;
    if (takes) m_Flags[k].store(value, std::memory_order_relaxed);
  }
  // The mask is rebuilt after the flags are stored and under m_HeaderMutex, so concurrent callers
  // publish their masks one at a time.
  CMutexHold headerHold(m_HeaderMutex);
  updateOnMask();
  return RC_OK;
}

void CTrace::updateOnMask() {
  uint32_t mask = 0;
  // While the trace is inactive the mask is 0 but the flags are kept, so the next open restores
  // them. For example, with only m_Flags[5] set, an active trace gives the mask 0x20.
  if (m_Active.load(std::memory_order_relaxed) != 0) {
    for (int k = 0; k < TRC_NUM_CATEGORIES; k++) {
      if (m_Flags[k].load(std::memory_order_relaxed) != 0) mask |= 1u << k;
    }
  }
  m_OnMask.store(mask, std::memory_order_relaxed);
}

int CTrace::open(const char* nameP) {
  // A null name is treated like an empty one: keep the current file, or echo if there is none.
  if (nameP == nullptr) nameP = "";
  // Same lock order as close and vprintf (header, then file), so switching files cannot deadlock
  // with threads that are tracing.
  CMutexHold headerHold(m_HeaderMutex);
  CMutexHold fileHold(m_FileMutex);
  // Only a different, non-empty name closes the open file. The same name, or an empty name, keeps
  // it.
  if (m_TraceFileName[0] != '\0' && nameP[0] != '\0' &&
      strncmp(nameP, m_TraceFileName, TRC_FILE_NAME_SIZE - 1) != 0) {
    fflush(m_TraceFileP);
    fclose(m_TraceFileP);
    m_TraceFileP = nullptr;
    m_TraceFileName[0] = '\0';
    m_ToFile.store(0);
  }
  if (m_TraceFileName[0] == '\0' && nameP[0] != '\0') {
    // A failure returns before m_Active is touched, so an inactive trace stays inactive and an
    // active one stays active.
    int rc = openFile(nameP);
    if (rc != RC_OK) return rc;
  }
  // The banner is written on every open while a file is open, including a repeat of the same name
  // or an empty name.
  if (m_TraceFileName[0] != '\0') writeBanner();
  m_Active.store(1);
  updateOnMask();
  return RC_OK;
}

// Opens the named file (its name cut to the name buffer) and builds a fresh header table.
// Caller holds both mutexes.
int CTrace::openFile(const char* nameP) {
  // A name longer than the trace keeps is refused: cut short, it would name another file.
  if (strlen(nameP) >= size_t(TRC_FILE_NAME_SIZE)) return RC_FILE_OPEN_FAILED;
  char name[TRC_FILE_NAME_SIZE];
  copyBounded(name, nameP, sizeof(name));
  FILE* fileP = nullptr;
  // Returns pkFopenAppend's own code unchanged; nothing in the trace is changed before this point.
  int rc = pkFopenAppend(name, &fileP);
  if (rc != RC_OK) return rc;
  // Unbuffered: each fwrite reaches the file at once, not when stdio flushes.
  setvbuf(fileP, nullptr, _IONBF, 0);
  m_TraceFileP = fileP;
  memcpy(m_TraceFileName, name, sizeof(name));
  m_ToFile.store(1);
  // Any pending headers from before are dropped together with their table.
  freeHeaderTable();
  return growHeaderTable(kInitialHeaderSlots);
}

// Adds extraSlots free slots to the table; 421 with the table unchanged when no memory.
// Caller holds m_HeaderMutex.
int CTrace::growHeaderTable(int extraSlots) {
  // The new slots hold the old text pointers, which move over rather than being copied, followed
  // by the fresh slots.
  int count = m_NumHeaderSlots + extraSlots;
  TraceHeaderSlot* slotsP = new (std::nothrow) TraceHeaderSlot[count];
  if (slotsP == nullptr) return RC_NO_MEMORY;
  for (int i = 0; i < count; i++) {
    slotsP[i] = i < m_NumHeaderSlots ? m_HeaderSlotsP[i]
                                     : TraceHeaderSlot{0, new (std::nothrow) char[TRC_HEADER_SIZE]};
    if (slotsP[i].textP == nullptr) {
      // On failure only the buffers made in this call are freed; the old pointers still belong to
      // the old table, which stays in place.
      for (int j = m_NumHeaderSlots; j < i; j++) delete[] slotsP[j].textP;
      delete[] slotsP;
      return RC_NO_MEMORY;
    }
    if (i >= m_NumHeaderSlots) slotsP[i].textP[0] = '\0';
  }
  // Only the old array is freed; its text buffers now live on in the new table.
  delete[] m_HeaderSlotsP;
  m_HeaderSlotsP = slotsP;
  m_NumHeaderSlots = count;
  return RC_OK;
}

void CTrace::freeHeaderTable() {
  for (int i = 0; i < m_NumHeaderSlots; i++) delete[] m_HeaderSlotsP[i].textP;
  delete[] m_HeaderSlotsP;
  m_HeaderSlotsP = nullptr;
  m_NumHeaderSlots = 0;
}

// Caller holds m_FileMutex.
void CTrace::writeBanner() {
  // __DATE__ and __TIME__ are those of compiling this file, not of the program using it.
  char banner[512];
  int length = snprintf(banner, sizeof(banner),
                        "===========================================================\n"
                        "Tracing started for:\n"
                        "-----------------------------------------------------------\n"
                        "   Application Client :   %s\n"
                        "              Version :   %d.%d.%d.%d\n"
                        "      Build Date/Time :   %s at %s\n"
                        "===========================================================\n",
                        kApplicationName, kVersion[0], kVersion[1], kVersion[2], kVersion[3],
                        __DATE__, __TIME__);
  writeFile(banner, static_cast<size_t>(length));
}

// Caller holds m_FileMutex.
void CTrace::writeFile(const char* textP, size_t length) {
  // Without an open file, writes are silently dropped.
  if (m_TraceFileP != nullptr) fwrite(textP, 1, length, m_TraceFileP);
}

void CTrace::echo(const char* textP) {
  // The hook is read once, so a hook swapped meanwhile is called either old or new, never after a
  // null check it failed.
  TraceEchoRtn echoRtn = gTraceEchoP.load(std::memory_order_acquire);
  if (echoRtn != nullptr) echoRtn(textP);
}

// Builds "MM/DD/YYYY hh:mm:ss <pid: N> <Tid>name(line):" cut to 99 bytes. Without a file it is
// echoed at once as its own piece; with a file it waits in a slot for this thread's next printf.
void CTrace::header(const char* fileP, int line) {
  psThreadId threadId = psThreadGetCurrentId();
  char threadText[16];
  snprintf(threadText, sizeof(threadText), "%u", threadId);
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char text[TRC_HEADER_SIZE];
  snprintf(text, sizeof(text),
           "%02d/%02d/%04d %02d:%02d:%02d <pid: %d> <T%s>%s(%d):", local.tm_mon + 1, local.tm_mday,
           local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
           static_cast<int>(getpid()), threadText, baseName(fileP), line);
  if (m_ToFile.load() == 0) {
    echo(text);
    return;
  }
  CMutexHold headerHold(m_HeaderMutex);
  // The first free slot after this thread's last pending header, so its headers stay in order.
  int lastOwn = -1;
  for (int i = 0; i < m_NumHeaderSlots; i++) {
    const TraceHeaderSlot& slot = m_HeaderSlotsP[i];
    if (slot.textP[0] != '\0' && psThreadIdEqual(slot.threadId, threadId)) lastOwn = i;
  }
  int chosen = lastOwn + 1;
  while (chosen < m_NumHeaderSlots && m_HeaderSlotsP[chosen].textP[0] != '\0') chosen++;
  // When the grow fails, the header is dropped and the next text gets kLostHeader. When it
  // succeeds, chosen is the first of the three new slots.
  if (chosen == m_NumHeaderSlots && growHeaderTable(kHeaderSlotGrowth) != RC_OK) return;
  m_HeaderSlotsP[chosen].threadId = threadId;
  copyBounded(m_HeaderSlotsP[chosen].textP, text, TRC_HEADER_SIZE);
}

void CTrace::printf(const char* formatP, ...) {
  va_list args;
  va_start(args, formatP);
  vprintf(formatP, args);
  va_end(args);
}

void CTrace::vprintf(const char* formatP, va_list args) {
  char text[TRC_TEXT_SIZE];
  // The text is cut to 4095 bytes. Without a file it goes to the echo hook alone; its header was
  // echoed as a piece of its own.
  vsnprintf(text, sizeof(text), formatP, args);
  if (m_ToFile.load() == 0) {
    echo(text);
    return;
  }
  char line[TRC_HEADER_SIZE + TRC_TEXT_SIZE];
  psThreadId threadId = psThreadGetCurrentId();
  CMutexHold headerHold(m_HeaderMutex);
  // Searches from the end, so the latest of this thread's pending headers is the one used.
  int own = m_NumHeaderSlots - 1;
  while (own >= 0 && (m_HeaderSlotsP[own].textP[0] == '\0' ||
                      !psThreadIdEqual(m_HeaderSlotsP[own].threadId, threadId))) {
    own--;
  }
  const char* headerP = own >= 0 ? m_HeaderSlotsP[own].textP : kLostHeader;
  int length = snprintf(line, sizeof(line), "%s%s", headerP, text);
  // snprintf returns the length it wanted; clamping keeps fwrite inside the buffer. A full 99-byte
  // header plus a 4095-byte text makes 4194 bytes, which fits.
  if (length >= static_cast<int>(sizeof(line))) length = sizeof(line) - 1;
  // The slot is freed only after its text has been copied into line.
  if (own >= 0) m_HeaderSlotsP[own].textP[0] = '\0';
  // m_HeaderMutex is still held during the write, so lines reach the file in the order their slots
  // were consumed.
  CMutexHold fileHold(m_FileMutex);
  writeFile(line, static_cast<size_t>(length));
}

void CTrace::close() {
  CMutexHold headerHold(m_HeaderMutex);
  CMutexHold fileHold(m_FileMutex);
  // The mask is cleared first, under both locks, so trace sites stop before the file goes away.
  m_Active.store(0);
  updateOnMask();
  if (m_TraceFileP != nullptr) {
    fflush(m_TraceFileP);
    fclose(m_TraceFileP);
    m_TraceFileP = nullptr;
  }
  m_TraceFileName[0] = '\0';
  m_ToFile.store(0);  // a later open without a name echoes again
  freeHeaderTable();
}

int CTrace::headerSlotCount() {
  CMutexHold headerHold(m_HeaderMutex);
  return m_NumHeaderSlots;
}

CTraceFunction::CTraceFunction(int category, const char* nameP, const char* fileP, int line,
                               const char* argsFormatP, ...)
    : m_Category(category),
      m_NameP(nameP),
      m_FileP(fileP),
      m_Line(line),
      m_Form(TraceExitForm::kCode) {
  // The category is tested before formatting, so a site whose category is off does no vsnprintf.
  if (!gTrace.isOn(category)) return;
  char argsText[TRC_TEXT_SIZE];
  va_list args;
  va_start(args, argsFormatP);
  vsnprintf(argsText, sizeof argsText, argsFormatP, args);
  va_end(args);
  enter(call(), argsText);
}

void CTraceFunction::enter(TraceCall call, const char* argsTextP) {
  // Both forms write the header first. A frame's routine or the "Enter" text then completes the
  // pending line.
  gTrace.header(call.fileP, call.line);
  if (call.frameP != nullptr) {
    call.frameP->enterRtn(call.nameP, call.contextP);
    return;
  }
  gTrace.printf("Enter %s%s", call.nameP, argsTextP);
}

void CTraceFunction::leave(TraceCall call) {
  // A failure under kSuccessOnly returns before header(), so it leaves no pending slot behind.
  if (call.form == TraceExitForm::kSuccessOnly && call.hasRc && call.rc != RC_OK) return;
  gTrace.header(call.fileP, call.line);
  if (call.frameP != nullptr) {
    // A guard with no traced return hands the frame 0.
    call.frameP->exitRtn(call.nameP, call.hasRc ? call.rc : 0, call.contextP);
    return;
  }
  if (call.hasRc && call.form == TraceExitForm::kCode) {
    // labelP is "rc" unless exitAs named the value otherwise.
    gTrace.printf("Exit %s, %s = %d\n", call.nameP, call.labelP, call.rc);
  } else {
    gTrace.printf("Exit %s\n", call.nameP);
  }
}
