/*
 * Builds the main window and switches between the working windows it holds. create takes the menu
 * and tool bars from the current resource bundle, binds each menu command to its handler and makes
 * the card stack that holds the working windows. createFrame makes a kind's window through the
 * factory registered in the file-wide table on the first request, adds it as a card and later only
 * brings it forward. showFramePage fits the current card to the client area, and does so again
 * after every resize. The placement is applied at the first activateFrame and stored once by
 * savePlacement, from close or the destructor, while the configuration commands store the sheet's
 * values and then pass the new formats and values to every open window.
 */
#include "dmainfrm.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include <cstring>

#include "agtpref.h"
#include "agtrc.h"
#include "agttrc.h"
#include "daboutdlg.h"
#include "daboutsrv.h"
#include "dhelp.h"
#include "dlistcols.h"
#include "dmsgbox.h"
#include "dpasswd.h"
#include "dplacement.h"
#include "dsplash.h"
#include "dsqlinfo.h"
#include "dsqllogin.h"
#include "erifunc.h"
#include "help.h"
#include "menus.h"
#include "nlsglob.h"
#include "nlstable.h"
#include "objinfo.h"
#include "optinfo.h"
#include "psutil.h"

namespace {

constexpr char kHelpFile[] = "zarnaksql.hlp";

constexpr char kDefaultConfigName[] = "zarnaksql.cfg";

// One factory for each window kind, shared by every main frame; an empty entry makes createFrame
// report a failure for that kind.
DChildFrameFactory gFactories[FRAME_KIND_COUNT];

// The configuration file's name without its folder, for the sheet's caption.
std::string configFileName(const std::string& path) {
  // An empty path names the default file, and a path ending in a separator is returned whole
  // because nothing follows the cut. Example: "C:\cfg\zarnaksql.cfg" cuts after the last backslash
  // and gives "zarnaksql.cfg".
  if (path.empty()) return kDefaultConfigName;
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos || cut + 1 == path.size()) return path;
  return path.substr(cut + 1);
}

}  // namespace

// The titles are indexed by kind; a kind outside 0 to FRAME_KIND_COUNT-1 gets an empty title
// instead of a read past the table.
const char* childFrameTitle(int kind) {
  static const char* const kTitles[FRAME_KIND_COUNT] = {"Backup Databases", "Backup Groups/Files",
                                                        "Restore Databases", "Restore Groups/Files",
                                                        "Inactivate"};
  return kind >= 0 && kind < FRAME_KIND_COUNT ? kTitles[kind] : "";
}

DChildFrame::DChildFrame(wxWindow* parentP, int kind, const std::string& title)
    : wxPanel(parentP, wxID_ANY), m_kind(kind), m_title(title) {
  SetName(title);
}

void DMainFrame::setChildFrameFactory(int kind, DChildFrameFactory factory) {
  // Out-of-range kinds are ignored, and a new registration for a kind replaces the old one; it
  // only reaches windows that createFrame has not made yet.
  if (kind >= 0 && kind < FRAME_KIND_COUNT) gFactories[kind] = std::move(factory);
}

DMainFrame::DMainFrame(OptionsInfo* optionsP, zkui::Profile* profileP)
    : m_optionsP(optionsP), m_profileP(profileP) {}

DMainFrame::~DMainFrame() {
  // The placement is saved before the tracker is released, because savePlacement reads it; the
  // controller's main frame is cleared only while it still names this frame.
  savePlacement();
  m_trackerP.reset();
  if (DApplicationController::getMainFrame() == this) DApplicationController::setMainFrame(nullptr);
}

bool DMainFrame::create(const std::string& title) {
  std::shared_ptr<const zkui::ResourceBundle> bundle = zkui::currentResources();
  // Without a resource bundle no window is made at all.
  if (!bundle) return false;
  if (!wxFrame::Create(nullptr, wxID_ANY, title)) return false;
  m_trackerP = std::make_unique<zkui::PlacementTracker>(this);
  ShowSplashScreen(this);
  wxMenuBar* menuBarP = zkui::makeMenuBar(*bundle, DMAINFRAME_MENU_ID);
  if (menuBarP == nullptr) return false;
  SetMenuBar(menuBarP);
  wxToolBar* toolBarP = zkui::makeToolBar(this, *bundle, DMAINFRAME_TOOLBAR_ID);
  if (toolBarP == nullptr) return false;
  SetToolBar(toolBarP);
  CreateStatusBar(1);
  m_cardsP = new zkui::CardStack(this);
  Bind(wxEVT_CLOSE_WINDOW, &DMainFrame::onClose, this);
  // The refit runs after the size event has been handled, through CallAfter, so it sees the client
  // size the resize leaves; Skip lets the frame's own size handling run as well.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] { showFramePage(m_currentPage); });
  });
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onSqlLogin(); }, ID_SQL_LOGIN);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onSqlServerInfo(); }, ID_SQL_SERVER_INFO);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onConfiguration(); }, ID_CONFIGURATION);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onAboutStorageServer(); }, ID_ABOUT_STORAGE_SERVER);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onAbout(); }, ID_APP_ABOUT);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onChangePassword(); }, ID_CHANGE_PASSWORD);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onToggleInactivateTab(); }, ID_TOGGLE_INACTIVATE_TAB);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onViewRefresh(); }, ID_VIEW_REFRESH);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onHelpContents(); }, ID_HELP_CONTENTS);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { onHelpKey(); }, ID_HELP_KEY);
  Bind(
      wxEVT_MENU,
      [](wxCommandEvent&) {
        zkui::help({kHelpFile, zkui::HelpCommand::Contents, 0, ""});
      },
      ID_HELP_INDEX);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, ID_APP_EXIT);
  // The toggle's check mark follows m_showInactivateTab, and the command is disabled while the
  // Inactivate window itself is current.
  Bind(
      wxEVT_UPDATE_UI,
      [this](wxUpdateUIEvent& e) {
        e.Check(m_showInactivateTab);
        e.Enable(m_currentPage != FRAME_INACTIVATE);
      },
      ID_TOGGLE_INACTIVATE_TAB);
  return true;
}

void DMainFrame::activateFrame() {
  if (!m_firstActivation) {
    Show();
    Raise();
    return;
  }
  m_firstActivation = false;
  // Only the first call reads the stored placement; later calls keep whatever position the user
  // gave the window.
  zkui::WindowPlacement placement = loadPlacement(*m_profileP, zkui::screenArea());
  m_trackerP->apply(placement);
  Show();
}

int DMainFrame::createFrame(int kind) {
  // A bad kind, or a call before create has made the card stack, fails without telling the user.
  if (kind < 0 || kind >= FRAME_KIND_COUNT || m_cardsP == nullptr) return DFRAME_FAILED;
  bool created = false;
  DChildFrame* frameP = m_frames[kind];
  if (frameP == nullptr) {
    const DChildFrameFactory& factory = gFactories[kind];
    frameP = factory ? factory(m_cardsP, kind, childFrameTitle(kind)) : nullptr;
    // A window without a page counts as a failed creation: it is destroyed and the user sees, for
    // example, "Restore Databases create failed"; m_frames stays empty, so the next request tries
    // again.
    if (frameP == nullptr || frameP->page() == nullptr) {
      if (frameP != nullptr) frameP->Destroy();
      std::string text = std::string(childFrameTitle(kind)) + " create failed";
      showMessageBox(text.c_str(), DMSG_ERROR);
      return DFRAME_FAILED;
    }
    m_cardsP->addCard(frameP, false);
    m_frames[kind] = frameP;
    created = true;
  }
  if (m_cardsP->active() != frameP) m_cardsP->activate(frameP);
  // The Inactivate window takes no Inactivate-tab setting; every other window gets the current
  // option each time it is shown, so a toggle made elsewhere reaches it here.
  if (kind != FRAME_INACTIVATE) frameP->setShowInactivateTab(m_showInactivateTab);
  m_currentPage = kind;
  showFramePage(kind);
  return created ? DFRAME_CREATED : DFRAME_EXISTED;
}

DChildFrameView* DMainFrame::getFrame(int kind) {
  return childFrame(kind);
}

DChildFrame* DMainFrame::childFrame(int kind) const {
  return kind >= 0 && kind < FRAME_KIND_COUNT ? m_frames[kind] : nullptr;
}

void DMainFrame::showFramePage(int page) {
  DChildFrame* frameP = childFrame(page);
  if (frameP == nullptr || m_cardsP == nullptr) return;
  m_cardsP->SetSize(GetClientSize());
  frameP->SetSize(m_cardsP->GetClientSize());
  frameP->layoutPage();
  frameP->Refresh();
}

void DMainFrame::savePlacement() {
  // Stores at most once, since both close and the destructor call it, and never before the first
  // activation, so a window that was never shown keeps the profile's placement.
  if (m_placementSaved || !m_trackerP || m_profileP == nullptr || m_firstActivation) return;
  m_placementSaved = true;
  storePlacement(*m_profileP, m_trackerP->placement());
}

void DMainFrame::onClose(wxCloseEvent& event) {
  savePlacement();
  event.Skip();
}

void DMainFrame::onSqlLogin() {
  showSqlLoginDialog(m_optionsP);
}

void DMainFrame::onChangePassword() {
  // The password dialog writes into the options record's password buffer, so that buffer must have
  // the size the dialog expects.
  static_assert(sizeof m_optionsP->szHublorPassword == DPASSWORD_BUFFER_SIZE);
  DPasswordChange change(m_optionsP->szHublorPassword, m_optionsP->szHublorOptFile, this);
  change.doModal();
}

// Above the progress dialog (or any modal dialog) when one runs: a prompt beneath it could
// neither be seen nor answered.
void DMainFrame::onPasswordRequest(int request, char* bufferP, int bufferSize) {
  runPasswordDialog(request, zkui::topModalWindow(this), bufferP, bufferSize);
}

void DMainFrame::onSqlServerInfo() {
  DSqlInfo info(this);
  info.doModal();
}

void DMainFrame::onConfiguration() {
  std::string configFile = m_optionsP->szConfigFile;
  std::string caption = messageText(zmsg::GUI_CAPTION_CONFIG, configFileName(configFile).c_str());
  CPreferences preferences(configFile.c_str());
  DConfigValues values = readConfiguration(preferences);
  // The log file as read is remembered so that storing the preferences can compare it with what OK
  // leaves in the sheet.
  m_lastShownLogFile = values.logFile;
  DConfigSheet sheet(caption, this, this, values, configFile);
  // Cancel leaves the options record and the configuration file untouched.
  if (sheet.doModal() != zkui::kIdOk) return;
  storePreferences(sheet.values(), *m_optionsP, preferences, m_lastShownLogFile);
  preferencesApplied();
}

// The open windows' pages show what the configuration now gives them, their lists and the
// progress dialog's numbers in the date, time and number formats now chosen (those the
// environment fixed stay).
void DMainFrame::preferencesApplied() {
  NlsGlobals* globP = nlsGlobals();
  // Each format is set only where the environment did not fix it; without an active function table
  // or global state nothing is set, but the windows are told either way.
  if (nlsFuncTable* tableP = nlsActiveFuncTable(); tableP != nullptr && globP != nullptr) {
    if (!globP->m_DateFormatFixed) tableP->m_SetDateFormat(tableP, m_optionsP->nDateFormat);
    if (!globP->m_TimeFormatFixed) tableP->m_SetTimeFormat(tableP, m_optionsP->nTimeFormat);
    if (!globP->m_NumberFormatFixed) tableP->m_SetNumberFormat(tableP, m_optionsP->nNumberFormat);
  }
  for (DChildFrame* frameP : m_frames) {
    if (frameP != nullptr) frameP->preferencesApplied();
  }
}

void DMainFrame::savePreferences(DConfigSheet& sheet) {
  CPreferences preferences(m_optionsP->szConfigFile);
  DConfigStoreResult result =
      storePreferences(sheet.values(), *m_optionsP, preferences, m_lastShownLogFile);
  preferencesApplied();
  // A refused log file is cleared on the sheet and the remembered one is kept, so the next OK
  // still compares with the file in use.
  if (result.logFileRefused) {
    sheet.logPage().clearLogFile();
    return;
  }
  // The log file now in use is the one OK compares with.
  m_lastShownLogFile = sheet.values().logFile;
}

int DMainFrame::onAboutStorageServer() {
  // The query reads the storage server with the options' password and option file; prompts go
  // through guiPasswordCallback and failures appear as error boxes.
  DServerQuery query = {eriQueryMoxtarServer, m_optionsP->szHublorPassword,
                        m_optionsP->szHublorOptFile, guiPasswordCallback, showErrorBox};
  DAboutMoxtarServerDlg dialog(this, query);
  return dialog.runDialog();
}

std::string DMainFrame::aboutVersionText() {
  return "(" + listAgentVersion(OBJINFO_AGENT_VERSION) + ")";
}

void DMainFrame::onAbout() {
  DAboutDlg about;
  about.setBitmapId(DABOUT_BITMAP_ID);
  about.setLine1Text(aboutVersionText());
  about.setLine2Text("");
  about.setLine1Pos(115, 252);
  about.setLine2Pos(70, 270);
  about.setTimeout(0);
  about.doModal();
}

void DMainFrame::onToggleInactivateTab() {
  // The menu check is set at once, without waiting for the update-UI handler. Only the current
  // window gets the new setting; the others take it when createFrame shows them next.
  m_showInactivateTab = !m_showInactivateTab;
  if (wxMenuBar* barP = GetMenuBar()) {
    if (barP->FindItem(ID_TOGGLE_INACTIVATE_TAB) != nullptr) {
      barP->Check(ID_TOGGLE_INACTIVATE_TAB, m_showInactivateTab);
    }
  }
  DChildFrame* activeP = childFrame(m_currentPage);
  if (activeP != nullptr && m_currentPage != FRAME_INACTIVATE) {
    activeP->setShowInactivateTab(m_showInactivateTab);
  }
}

void DMainFrame::onViewRefresh() {
  // A page outside the known kinds is only traced, and no window is refreshed.
  if (m_currentPage < 0 || m_currentPage >= FRAME_KIND_COUNT) {
    TRACE_LINE(TRC_GUI, "Invalid nFramePage in DMainFrame\n");
    return;
  }
  if (DChildFrame* frameP = childFrame(m_currentPage)) frameP->refreshView();
}

void DMainFrame::onHelpContents() {
  char dir[1025] = "";
  // The help file lies in the agent's folder; a folder that cannot be read or is empty is reported
  // instead of opening help.
  if (psGetAgentDir(dir, sizeof dir) != RC_OK || dir[0] == '\0') {
    showMessageNumber(zmsg::GUI_INSTALL_DIR_UNKNOWN, DMSG_ERROR);
    return;
  }
  zkui::help({guiHelpFile(dir), zkui::HelpCommand::Contents, 0, ""});
}

void DMainFrame::onHelpKey() {
  zkui::help({kHelpFile, zkui::HelpCommand::Key, 0, messageText(zmsg::GUI_HELPKEY_MAIN)});
}
