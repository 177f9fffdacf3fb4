/*
 * Test helpers behind MoxtarFixture and the trace-driven cancel. SetUp points the agent directory
 * at the fixture's storage root through a callback, writes and loads the message repository, then
 * sets up, initialises and logs on through the interface; TearDown undoes these in reverse and
 * clears the shared interface pointer and setup data. Objects are stored each in its own backup
 * transaction and queried back into vectors, and hublorsim's output is read through a pipe. Fault
 * rules, the server clock and the session count are reached by looking up control functions in the
 * loaded module with dlsym. CancelAtTrace installs a trace echo that counts matching trace lines
 * across threads and sets the cancel word on the nth one.
 */
#include "moxtar_testutil.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "agttrc.h"
#include "filetext_testutil.h"
#include "hublorctl.h"
#include "msgfile.h"
#include "msgrepo.h"
#include "nls_testutil.h"
#include "nlssetup.h"

namespace {

// Set in SetUp; read through testAgentDir whenever the agent asks for its directory.
std::string gAgentDir;

// Copies the directory, truncated to size, and always reports success.
int testAgentDir(char* bufP, size_t size) {
  std::snprintf(bufP, size, "%s", gAgentDir.c_str());
  return 0;
}

// The cancel at a trace piece: set by CancelAtTrace before it installs the echo, which the threads
// that end the call run at the same time, so the countdown and the word are atomic.
std::atomic<uint32_t*> gCancelWordP{nullptr};
std::string gCancelCall;
std::atomic<int> gCancelCountdown{0};

// Ignores trace text while no word is set or the text lacks the call string. fetch_sub returns the
// value before the decrement, so only the match that takes the countdown from 1 to 0 sets the
// word: with nth = 2 the first match leaves 1 and the second sets it. Later matches go below zero
// and set nothing more.
void cancelEcho(const char* textP) {
  uint32_t* wordP = gCancelWordP.load();
  if (wordP == nullptr || std::strstr(textP, gCancelCall.c_str()) == nullptr) return;
  if (gCancelCountdown.fetch_sub(1) == 1) std::atomic_ref<uint32_t>(*wordP).store(1);
}

}  // namespace

// The search restarts one past each hit, so overlaps count: "aa" occurs twice in "aaa". An empty
// wanted matches at every position, giving the text's length plus one.
int countOf(const std::string& text, const std::string& wanted) {
  int count = 0;
  for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
    count++;
  }
  return count;
}

// Zeroed first, so each part is terminated even when snprintf truncates it to its field; the type
// is always a file.
pelkObjName objNameOf(const std::string& fs, const std::string& hl, const std::string& ll) {
  pelkObjName name;
  std::memset(&name, 0, sizeof name);
  std::snprintf(name.fs, sizeof name.fs, "%s", fs.c_str());
  std::snprintf(name.hl, sizeof name.hl, "%s", hl.c_str());
  std::snprintf(name.ll, sizeof name.ll, "%s", ll.c_str());
  name.objType = PELK_OBJ_FILE;
  return name;
}

// The repository file must exist before NLInit runs; the session handle left in m_Handle is what
// every helper below uses.
void MoxtarFixture::SetUp() {
  StorageFixture::SetUp();
  gAgentDir = m_Root.path().string();
  optSetAgentDirRtn(testAgentDir);
  const nlsOutputCallback callbacks[NLS_NUM_SEVERITIES] = {};
  nlsSetup(callbacks);
  nlstest::writeRepository(gAgentDir + "/sql" + nlstest::kLanguage + ".txt",
                           fileText(ZK_MESSAGE_CATALOGUE));
  ASSERT_EQ(NLInit(nlstest::kLanguage, 10, 1, 1, 1, 1), 0);
  PeekApiDL& api = makeApi();
  ASSERT_EQ(api.Setup(), 0);
  ASSERT_EQ(api.Init(&m_Status), 0);
  ASSERT_EQ(api.Logon(&m_Status, nullptr, &m_Handle), 0);
}

void MoxtarFixture::TearDown() {
  // Zero means the logon never succeeded, so there is no session to end.
  if (m_Handle != 0) {
    EXPECT_EQ(m_Api->Logoff(&m_Status, m_Handle), 0);
  }
  NLTerm();
  nlsCleanup();
  optSetAgentDirRtn(nullptr);
  // The library stays loaded for the rest of the process, as in the agent programs: the
  // stand-in keeps its process-wide state for as long as it is loaded.
  m_Api->Term(&m_Status);
  m_Api.reset();
  // Cleared after Term and reset, so no later code reaches the released interface through the
  // global pointer.
  gPelkApiObjP = nullptr;
  DPelkApi::SetSetupData(nullptr);
}

pelkFSAttr agentFsAttr() {
  pelkFSAttr attr;
  std::memset(&attr, 0, sizeof attr);
  attr.fsInfo[0] = 'Z';
  return attr;
}

void MoxtarFixture::addFilespace(const std::string& fs, const char* typeP) {
  ASSERT_EQ(registerFs(&m_Status, m_ErrorText, m_Handle, fs.c_str(), typeP, agentFsAttr()), 0)
      << m_ErrorText;
}

void MoxtarFixture::storeObject(const std::string& fs, const std::string& hl, const std::string& ll,
                                const std::string& data, const std::string& objInfo) {
  storeObjectThrough(&m_Status, m_Handle, fs, hl, ll, data, objInfo);
}

void MoxtarFixture::storeObjectThrough(DPelkApiStatus* statusP, pelkUint32_t handle,
                                       const std::string& fs, const std::string& hl,
                                       const std::string& ll, const std::string& data,
                                       const std::string& objInfo) {
  pelkObjName name = objNameOf(fs, hl, ll);
  ObjAttr attr;
  std::memset(&attr, 0, sizeof attr);
  attr.stVersion = PELK_OBJATTR_VERSION;
  // Only the low word of the size estimate is set; the zeroed high word limits it to 32-bit sizes.
  attr.sizeEstimate.lo = static_cast<pelkUint32_t>(data.size());
  // Copies give writable buffers; an empty objInfo goes out as a null pointer with length 0.
  std::string info = objInfo;
  attr.objInfoLength = static_cast<pelkUint16_t>(info.size());
  attr.objInfo = info.empty() ? nullptr : info.data();
  std::string bytes = data;
  DataBlk block{PELK_DATABLK_VERSION, static_cast<pelkUint32_t>(bytes.size()), 0, bytes.data()};
  DPelkApi* apiP = m_Api.get();
  // Begin, send, end send, then commit. A failing ASSERT returns from this function at once,
  // skipping the calls after it.
  ASSERT_EQ(DPelkApi::dpelkBeginTxn(apiP, statusP, handle), 0);
  ASSERT_EQ(DPelkApi::dpelkSendObj(apiP, statusP, handle, PELK_SEND_BACKUP, nullptr, &name, &attr,
                                   &block),
            0);
  ASSERT_EQ(DPelkApi::dpelkEndSendObj(apiP, statusP, handle), 0);
  pelkUint16_t reason = 0;
  ASSERT_EQ(DPelkApi::dpelkEndTxn(apiP, statusP, handle, PELK_VOTE_COMMIT, &reason), 0);
}

std::string MoxtarFixture::simOutput(const std::vector<std::string>& words) {
  std::string command = HUBLORSIM_PATH;
  for (const std::string& word : words) command += " '" + word + "'";
  FILE* pipeP = popen(command.c_str(), "r");
  std::string output;
  if (pipeP == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipeP)) > 0) output.append(buffer, got);
  // pclose gives the program's exit status; anything but 0 fails the test.
  EXPECT_EQ(pclose(pipeP), 0) << command;
  return output;
}

std::vector<qryRespBackupData> MoxtarFixture::objects(const std::string& fs, uint8_t state) {
  MoxtarBackupList list;
  agentDateTime none{};
  char text[MOXTAR_ERROR_TEXT_SIZE];
  // "*" for both name levels selects every object of the filespace; with no date set, state is the
  // only filter.
  int rc = qryBackupObjects(&m_Status, m_Handle, state, none, objNameOf(fs, "*", "*"), nullptr,
                            nullptr, &list, text);
  // No match counts as an empty result, not a failure.
  EXPECT_TRUE(rc == RC_OK || rc == RC_NO_BACKUP_MATCH) << rc << " " << text;
  std::vector<qryRespBackupData> all;
  for (qryRespBackupData* p = list.getFirst(); p != nullptr; p = list.getNext(p)) {
    all.push_back(*p);
  }
  return all;
}

CancelAtTrace::CancelAtTrace(uint32_t* cancelP, int category, const std::string& text, int nth)
    : m_Category(category), m_Nth(nth) {
  // The word, call text and countdown are all set before the echo is installed, so the echo never
  // sees them half set.
  gCancelWordP = cancelP;
  gCancelCall = text;
  gCancelCountdown = nth;
  gTrace.setFlag(category, 1);
  gTraceEchoP = cancelEcho;
  gTrace.open("");
}

// Trace and flag are turned off before the echo and word are cleared.
CancelAtTrace::~CancelAtTrace() {
  gTrace.close();
  gTrace.setFlag(m_Category, 0);
  gTraceEchoP = nullptr;
  gCancelWordP = nullptr;
}

// With nth = 5 and two matches the countdown is 3, so seen gives 2; past the nth match it exceeds
// nth.
int CancelAtTrace::seen() const {
  return m_Nth - gCancelCountdown.load();
}

// Matching "Exit NAME" fires once the named call returns, not as it starts.
CancelAfterCall::CancelAfterCall(uint32_t* cancelP, const char* callNameP, int nth)
    : CancelAtTrace(cancelP, TRC_API, std::string("Exit ") + callNameP, nth) {}

void MoxtarFixture::armFault(const std::string& rule) {
  auto armP = reinterpret_cast<decltype(&hublorCtlArmFault)>(
      dlsym(PeekApiDL::module(), "hublorCtlArmFault"));
  ASSERT_NE(armP, nullptr);
  ASSERT_EQ(armP(rule.c_str()), 0) << rule;
}

void MoxtarFixture::clearFaults() {
  auto clearP = reinterpret_cast<decltype(&hublorCtlClearFaults)>(
      dlsym(PeekApiDL::module(), "hublorCtlClearFaults"));
  ASSERT_NE(clearP, nullptr);
  clearP();
}

void MoxtarFixture::setServerClock(int64_t secondsSinceEpoch) {
  auto setP = reinterpret_cast<decltype(&hublorCtlSetClock)>(
      dlsym(PeekApiDL::module(), "hublorCtlSetClock"));
  ASSERT_NE(setP, nullptr);
  setP(secondsSinceEpoch);
}

uint32_t MoxtarFixture::loggedOnSessions() {
  auto countP = reinterpret_cast<decltype(&hublorCtlOpenSessions)>(
      dlsym(PeekApiDL::module(), "hublorCtlOpenSessions"));
  EXPECT_NE(countP, nullptr);
  // Gives 0 when the symbol is missing, after the failure has been recorded.
  return countP != nullptr ? countP() : 0;
}
