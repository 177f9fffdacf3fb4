#include "dsqlguiapp.h"

#include <unistd.h>
#include <wx/app.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "agtlog.h"
#include "agtpref.h"
#include "agtrc.h"
#include "agttrc.h"
#include "dateutil.h"
#include "dbkwin.h"
#include "dcmdworker.h"
#include "dconfigstore.h"
#include "dhelp.h"
#include "dinactwin.h"
#include "dmainfrm.h"
#include "dmsgbox.h"
#include "dpasswd.h"
#include "drestsetdlg.h"
#include "drestwin.h"
#include "dsplash.h"
#include "dsqlaccess.h"
#include "dsqllogstore.h"
#include "errormsg.h"
#include "ffrc.h"
#include "guicmdline.h"
#include "msgfile.h"
#include "msgout.h"
#include "msgrepo.h"
#include "nlssetup.h"
#include "parse.h"
#include "pelkapid.h"
#include "psutil.h"
#include "resbundle.h"
#include "uiimage.h"

const int DSQLGUI_IMAGE_IDS[DSQLGUI_IMAGE_COUNT] = {141, 125, 126, 127, 129,
                                                    145, 139, 138, 123, 124};

namespace {

constexpr size_t kDirSize = 1025;
constexpr char kNeverPruned[] = "00/00/0000 00:00:00";

DPelkApiDL* gApiDLP = nullptr;  // also gPelkApiObjP
bool gApiInitialised = false;   // Init succeeded: Term is due before the clean-up
PelkSetupData gApiSetup{};      // alive for the run
DSqlGuiApp* gInstanceP = nullptr;

// Severity 0-4 and 8: information; 5-7: error.
const nlsOutputCallback kOutputs[NLS_NUM_SEVERITIES] = {
    showInformationBox, showInformationBox, showInformationBox,
    showInformationBox, showInformationBox, showErrorBox,
    showErrorBox,       showErrorBox,       showInformationBox};

// The windowed program drops trace lines when no trace file is open.
void dropTraceLine(const char*) {}

std::string programDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

DSqlGuiApp::~DSqlGuiApp() {
  if (gInstanceP == this) gInstanceP = nullptr;
}

DSqlGuiApp& DSqlGuiApp::instance() {
  static DSqlGuiApp app;
  gInstanceP = &app;
  return app;
}

void DSqlGuiApp::pumpMessages() {
  if (wxTheApp != nullptr) wxTheApp->Yield(true);
}

bool DSqlGuiApp::loadResources() {
  if (m_bundlePath.empty()) m_bundlePath = programDir() + "/" + DSQLGUI_BUNDLE_NAME;
  std::shared_ptr<const zkui::ResourceBundle> bundle;
  std::string why;
  if (zkui::ResourceBundle::load(m_bundlePath, bundle, &why) != zkui::kResOk) {
    fprintf(stderr, "zarnaksql: %s\n", why.c_str());
    return false;
  }
  zkui::setCurrentResources(bundle);
  return true;
}

// The message comes from the repository, which the start-up's first steps load; the program
// then ends (without the repository it ends without a box).
void DSqlGuiApp::reportMissingResources() {
  startServices();
  locateAgent();
  readPreferences();
  if (loadRepository()) showMessageNumber(zmsg::GUI_NO_RESOURCES, DMSG_ERROR, m_bundlePath.c_str());
  ciCleanUp();
}

bool DSqlGuiApp::initInstance(int argc, char** argv) {
  m_argc = argc;
  m_argv = argv;
  m_cleanedUp = false;
  if (!loadResources()) {
    reportMissingResources();
    exitApplication(DInformReply(DSQLGUI_RC_NO_RESOURCES));
    return false;
  }
  EnableSplashScreen(m_showSplash);
  ciStartUp();
  if (exited()) return false;
  if (!makeWindows()) {
    ciCleanUp();
    return false;
  }
  return true;
}

bool DSqlGuiApp::makeWindows() {
  std::shared_ptr<const zkui::ResourceBundle> bundle = zkui::currentResources();
  if (!m_imageList.Create(16, 16, true, 4)) {
    showMessageNumber(zmsg::GUI_NO_IMAGE_LIST, DMSG_ERROR);
    return false;
  }
  for (int id : DSQLGUI_IMAGE_IDS) {
    wxBitmap bitmap = zkui::bundleBitmap(*bundle, id, true);
    if (bitmap.IsOk()) m_imageList.Add(bitmap);
  }
  std::string profileDir = m_agentDir.empty() ? std::string("./") : m_agentDir;
  m_profileP = std::make_unique<zkui::Profile>(profileDir + DSQLGUI_PROFILE_NAME);
  auto* frameP = new DMainFrame(&guiOptions(), m_profileP.get());
  if (!frameP->create(DSQLGUI_CAPTION)) {
    frameP->Destroy();
    return false;
  }
  m_frameP = frameP;
  wxBitmap icon = zkui::bundleBitmap(*bundle, DMAINFRAME_ICON_ID, true);
  if (icon.IsOk()) {
    wxIcon frameIcon;
    frameIcon.CopyFromBitmap(icon);
    frameP->SetIcon(frameIcon);
  }
  if (wxTheApp != nullptr) wxTheApp->SetTopWindow(frameP);
  frameP->activateFrame();
  DMainFrame::setChildFrameFactory(FRAME_BACKUP, makeBackupFrame);
  DMainFrame::setChildFrameFactory(FRAME_BACKUP_GF, makeBackupFrame);
  DMainFrame::setChildFrameFactory(FRAME_RESTORE, makeRestoreFrame);
  DMainFrame::setChildFrameFactory(FRAME_RESTORE_GF, makeRestoreFrame);
  DMainFrame::setChildFrameFactory(FRAME_INACTIVATE, makeInactivateFrame);
  m_rootP = &theRootController();
  DApplicationController::setApplication(this);
  DApplicationController::setMainFrame(frameP);
  frameP->EnableCloseButton(false);
  frameP->setReady(false);
  m_rootP->makeFrameController();
  DApplicationController::setCommandRunner(&theCommandWorker());
  DRestoreController::setSettingsDialogs(&theRestoreSettingsDialogs());
  m_rootP->openView(FRAME_BACKUP);
  frameP->EnableCloseButton(true);
  frameP->setReady(true);
  return true;
}

int DSqlGuiApp::exitInstance() {
  ciCleanUp();
  zkui::setCurrentResources(nullptr);
  return exited() ? exitCode() : 0;
}

std::string DSqlGuiApp::chooseConfigFile(const OptionsInfo& firstPass) const {
  std::string given = firstPass.szConfigFile;
  if (given.empty()) {
    char path[kDirSize] = "";
    psGetAgentConfig(path, sizeof path);
    return path;
  }
  return joinAgentPath(m_agentDir, given, nullptr);
}

// The engine's services in their order, each step returning at its failure: the national-
// language services, the agent's folder and configuration file, the preferences, the message
// repository, the command line, the trace and the activity log, the pruning of the log, the
// storage server and the SQL Server access object. Messages waiting in the queue are handled
// between the steps.
int DSqlGuiApp::ciStartUp() {
  TRACE_ENTRY(TRC_GUI, "DSqlGuiApp::ciStartUp");
  startServices();
  locateAgent();
  int rc = readPreferences();
  pumpMessages();
  if (!loadRepository()) {
    exitApplication(DInformReply(DSQLGUI_RC_NO_REPOSITORY));
    TRACE_RETURN(DSQLGUI_RC_NO_REPOSITORY);
  }
  pumpMessages();
  // Told once the repository gives the text.
  if (m_agentDirRc != RC_OK) showMessageNumber(zmsg::GUI_NO_INSTALL_DIR, DMSG_INFORMATION);
  if (rc == RC_OK) rc = readCommandLine();
  if (rc == RC_OK) rc = openTraceAndLog();
  if (exited()) TRACE_RETURN(rc);  // the log could not be made: told and ended
  pumpMessages();
  if (rc != RC_OK) {
    reportStartUpFailure(rc);
    exitApplication(DInformReply(rc));
    TRACE_RETURN(rc);
  }
  pumpMessages();
  reportTraceFailure();
  if (m_logCode == RC_OK && guiOptions().nLogPrune != -1) pruneLog();
  pumpMessages();
  int storageRc = startStorage();
  if (storageRc != RC_OK) {
    exitApplication(DInformReply(storageRc));
    TRACE_RETURN(storageRc);
  }
  pumpMessages();
  startSqlAccess();
  pumpMessages();
  TRACE_RETURN(RC_OK);
}

void DSqlGuiApp::startServices() {
  nlsSetup(kOutputs);
  optSetAgentDirRtn(psGetAgentDir);
  gTraceEchoP = dropTraceLine;
  m_servicesUp = true;
}

// The agent's folder and the configuration file, which the command line may name (a first
// pass over it only for that).
void DSqlGuiApp::locateAgent() {
  auto firstPassP = std::make_unique<OptionsInfo>();
  if (initializeOptions(firstPassP.get()) == RC_OK)
    parseGuiCmdLine(m_argc, m_argv, firstPassP.get());
  pumpMessages();
  char dir[kDirSize] = "";
  m_agentDirRc = psGetAgentDir(dir, sizeof dir);
  m_agentDir = dir;
  if (m_agentDirRc == RC_OK) installGuiHelp(m_agentDir);
  m_configFile = chooseConfigFile(*firstPassP);
}

// The options' defaults and the configuration file's preferences, with the log file and the
// last pruning date as written there: the options' code, or 413 when the configuration file
// is refused for reading.
int DSqlGuiApp::readPreferences() {
  OptionsInfo& o = guiOptions();
  int rc = initializeOptions(&o);
  if (rc != RC_OK) return rc;
  CPreferences preferences(m_configFile.c_str());
  // A file refused for reading gives no preference: the start-up ends saying why.
  if (preferences.loadRc() != RC_OK) return preferences.loadRc();
  preferences.getAllPreferences(&o, 1);
  char value[PREF_VALUE_SIZE] = "";
  preferences.getPreferences(PREF_LOGFILE, value, sizeof value, nullptr, 1);
  m_configuredLogFile = value;
  value[0] = '\0';
  preferences.getPreferences(PREF_LASTPRUNEDATE, value, sizeof value, nullptr, 1);
  m_lastPruneDate = value;
  return RC_OK;
}

// The message repository in the options' formats, and the message boxes' caption from it.
bool DSqlGuiApp::loadRepository() {
  const OptionsInfo& o = guiOptions();
  if (NLInit("AMENG", 10, o.bPick != 0 ? 1 : 0, o.nDateFormat, o.nTimeFormat, o.nNumberFormat) !=
      RC_OK) {
    return false;
  }
  pumpMessages();
  setDefaultCaption(messageText(zmsg::GUI_CAPTION).c_str());
  return true;
}

// The command line over the preferences; the configuration file chosen when it names none.
int DSqlGuiApp::readCommandLine() {
  OptionsInfo& o = guiOptions();
  int rc = parseGuiCmdLine(m_argc, m_argv, &o);
  if (o.szConfigFile[0] == '\0') {
    snprintf(o.szConfigFile, sizeof o.szConfigFile, "%s", m_configFile.c_str());
  }
  return rc;
}

// The trace file and the activity log with its retention and last pruning date: 0, the log's
// code, or 421 when the log cannot be made (told, and the program ended).
int DSqlGuiApp::openTraceAndLog() {
  OptionsInfo& o = guiOptions();
  m_traceRc = gTrace.open(o.szTraceFile);
  TRACE_LINE(TRC_GUI,
             "SQL App. Client Initialization Info:\n  agent directory rc: %d\n  agent path: %s\n"
             "  configuration file: %s\n  trace file: %s\n",
             m_agentDirRc, m_agentDir.c_str(), o.szConfigFile, o.szTraceFile);
  CLog* logP = new (std::nothrow) CLog();
  if (logP == nullptr) {
    TRACE_LINE(TRC_GUI, "Insufficient memory, new( CLog ) failed\n");
    showMessageNumber(zmsg::ERR_NO_MEMORY, DMSG_ERROR);
    exitApplication(DInformReply(RC_NO_MEMORY));
    return RC_NO_MEMORY;
  }
  setActivityLog(logP);
  setUpLog(&m_logCode);
  int rc = gLogP->SetRetentionDays(o.nLogPrune);
  if (rc != RC_OK) return rc;
  bool configuredLog = o.szLogFile == m_configuredLogPath;
  gLogP->SetLastPruned(configuredLog && o.bLogPruneSpecified != 1 ? m_lastPruneDate.c_str()
                                                                  : kNeverPruned);
  return RC_OK;
}

// A trace file that cannot be opened is told; the program goes on without it.
void DSqlGuiApp::reportTraceFailure() {
  if (m_traceRc == RC_OK) return;
  const OptionsInfo& o = guiOptions();
  std::string shown = messageText(agentRcMessage(m_traceRc), o.szTraceFile) + "\n" +
                      messageText(zmsg::TRACE_FILE_NONE);
  showMessageBox(shown.c_str(), DMSG_INFORMATION);
}

// The SQL Server access object, logged on with the stored login; a failing object is kept, as
// the engine reports its failure at the next use.
void DSqlGuiApp::startSqlAccess() {
  readStoredLogin();
  pumpMessages();
  int sqlRc = createSqlAccess(guiOptions());
  if (sqlRc != RC_OK) TRACE_LINE(TRC_GUI, "The SQL Server access object failed, rc = %d\n", sqlRc);
}

void DSqlGuiApp::setUpLog(int* logCodeP) {
  OptionsInfo& o = guiOptions();
  char dir[kDirSize] = "";
  psGetAgentLog(dir, sizeof dir);
  m_logDir = dir;
  bool tooLong = false;
  std::string path = joinAgentPath(m_logDir, o.szLogFile, &tooLong);
  if (tooLong) nlprintf(zmsg::LOG_NAME_TOO_LONG, o.szLogFile);
  snprintf(o.szLogFile, sizeof o.szLogFile, "%s", path.c_str());
  *logCodeP = gLogP->SetLogName(o.szLogFile);
  // A name refused for where it is says why before the log goes unused.
  if (*logCodeP == RC_FILE_LINK_REFUSED) nlprintf(agentRcMessage(*logCodeP), o.szLogFile);
  if (*logCodeP != RC_OK) nlprintf(zmsg::LOG_NOT_OPENED, o.szLogFile);
  m_configuredLogPath = joinAgentPath(m_logDir, m_configuredLogFile, nullptr);
}

void DSqlGuiApp::reportStartUpFailure(int rc) {
  OptionsInfo& o = guiOptions();
  if (rc == RC_FILE_READ_REFUSED) {
    showMessageBox(messageText(agentRcMessage(rc), m_configFile.c_str()).c_str(), DMSG_ERROR);
    return;
  }
  std::string text;
  int errorWord = parseErrorWord(m_argc, m_argv, o.pszErrorArg);
  // What is wrong (the message of the parser's code, as zarnaksqlc says it), then the command
  // line up to the word in error and the options of a combination that cannot be.
  text = messageText(agentRcMessage(rc));
  // A password, given as an option or as an argument, is never shown.
  for (int i = 1; i <= errorWord; i++) {
    text += (i == 1 ? "\n" : " ") +
            messageText(zmsg::TEXT_PLAIN, parseShownArgument(m_argc, m_argv, i).c_str());
  }
  if (o.szConflictText[0] != '\0') text += "\n" + std::string(o.szConflictText);
  if (!text.empty()) showMessageBox(text.c_str(), DMSG_ERROR);
}

void DSqlGuiApp::pruneLog() {
  OptionsInfo& o = guiOptions();
  CPreferences preferences(o.szConfigFile);
  int rc = gLogP->PruneLogFile();
  bool configuredLog = o.szLogFile == m_configuredLogPath;
  if (rc == RC_OK && configuredLog) {
    agentDateTime pruned;
    rc = gLogP->GetLastPruned(&pruned);
    if (rc == RC_OK) {
      char text[DATE_TIME_TEXT_SIZE] = "";
      dateFormat(&pruned, text);
      preferences.setPreferences(PREF_LASTPRUNEDATE, text, nullptr);
    }
  }
  if (rc == RC_OK) {
    TRACE_LINE(TRC_GUI, "Activity log %s pruned (message %d)\n", o.szLogFile, zmsg::LOG_PRUNED);
  } else if (rc != RC_LOG_OPEN_FOR_PRUNE_FAILED && rc != RC_LOG_PRUNE_NOT_DUE) {
    TRACE_LINE(TRC_GUI, "Activity log %s not pruned, rc = %d (message %d)\n", o.szLogFile, rc,
               zmsg::LOG_PRUNE_FAILED);
  }
}

int DSqlGuiApp::startStorage() {
  OptionsInfo& o = guiOptions();
  DPelkApiStatus status;
  gApiDLP = new (std::nothrow)
      DPelkApiDL(o.szHublorNode, o.szHublorPassword, o.szHublorOptFile, guiPasswordCallback);
  int rc = gApiDLP == nullptr ? RC_NO_MEMORY : RC_OK;
  if (rc == RC_OK) {
    gPelkApiObjP = gApiDLP;
    rc = gApiDLP->Setup();
  }
  if (rc != RC_OK) {
    showMessageNumber(agentRcMessage(rc), DMSG_ERROR);
    return rc;
  }
  pelkApiVersion version;
  rc = gApiDLP->checkCompatibility(&status, &version);
  if (rc == RC_API_VERSION_TOO_OLD || rc == RC_API_LEVEL_TOO_OLD) {
    char required[32];
    snprintf(required, sizeof required, "%u.%u.%u", apiBuildVersion.version,
             apiBuildVersion.release, apiBuildVersion.level);
    showMessageNumber(agentRcMessage(rc), DMSG_ERROR, required);
  }
  if (rc != RC_OK) return rc;
  gApiSetup.optFileP = o.szHublorOptFile;
  gApiSetup.argv = m_argv;
  DPelkApi::SetSetupData(&gApiSetup);
  int errorKind = 0;
  rc = gApiDLP->Init(&status, &errorKind);
  if (rc != RC_OK) {
    showMessageBox(messageText(zmsg::GUI_SMI_INIT_FAILED, rc).c_str(), DMSG_ERROR);
    return rc;
  }
  gApiInitialised = true;
  return rc;
}

void DSqlGuiApp::readStoredLogin() {
  OptionsInfo& o = guiOptions();
  if (o.enumSqlAuth != OPT_SQLAUTH_SQLUSERID) return;
  char user[SQL_USERID_SIZE] = "";
  char password[SQL_PASSWORD_SIZE] = "";
  int rc = getSqlAccountInfo(o.szSqlServer, user, password);
  if (rc == RC_OK) {
    snprintf(o.szSqlUser, sizeof o.szSqlUser, "%s", user);
    snprintf(o.szSqlPassword, sizeof o.szSqlPassword, "%s", password);
  } else {
    TRACE_LINE(TRC_GUI, "Unable to get SQL account information from the registry, rc = %d\n", rc);
  }
  memset(password, 0, sizeof password);
}

void DSqlGuiApp::ciCleanUp() {
  if (m_cleanedUp) return;
  m_cleanedUp = true;
  DApplicationController::deleteControllers();
  DApplicationController::setCommandRunner(nullptr);
  DRestoreController::setSettingsDialogs(nullptr);
  uninstallGuiHelp();
  if (gApiDLP != nullptr) {
    DPelkApiStatus status;
    if (gApiInitialised) gApiDLP->Term(&status);
    gApiInitialised = false;
    gApiDLP->Cleanup();
    gPelkApiObjP = nullptr;
    delete gApiDLP;
    gApiDLP = nullptr;
  }
  freeSqlAccess();
  delete setActivityLog(nullptr);
  if (m_servicesUp) {
    gTrace.close();
    NLTerm();
    nlsCleanup();
    m_servicesUp = false;
  }
  DApplication::ciCleanUp();
}
