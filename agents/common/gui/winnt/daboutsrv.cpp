/*
 * Shows the facts of a server session in a modal dialog. runDialog asks the server through the
 * caller's DServerQuery, serverInfoRows turns the answer into one text per field, and onInitDialog
 * writes those texts into the fields once the window exists. The height stays at the window's
 * first height, or just under a shorter screen's, and only the fields follow the width.
 */
#include "daboutsrv.h"

#include <wx/dialog.h>

#include <algorithm>

#include "agtrc.h"
#include "agttrc.h"
#include "frame.h"
#include "msgids.h"
#include "msgout.h"

namespace {

constexpr int kFieldMargin = 7;     // between a field's right edge and the dialog's
constexpr int kShortScreenGap = 5;  // the dialog's height below a short screen's
constexpr size_t kTextSize = 512;

std::string message(int msgNum) {
  char text[kTextSize] = "";
  nlsprintf(text, sizeof text, msgNum);
  return text;
}

std::string versionText(int msgNum, unsigned a, unsigned b, unsigned c) {
  char text[kTextSize] = "";
  nlsprintf(text, sizeof text, msgNum, a, b, c);
  return text;
}

std::string compressionText(unsigned compression) {
  if (compression == PELK_COMPRESSION_ON) return message(zmsg::WORD_ON);
  if (compression == PELK_COMPRESSION_OFF) return message(zmsg::WORD_OFF);
  // Any value other than on or off, 0 and 9 among them, shows the client-decides word.
  return message(zmsg::WORD_CLIENT_DECIDES);
}

}  // namespace

std::vector<DServerInfoRow> serverInfoRows(const pelkSessInfo& s, const pelkApiVersion& api) {
  char serverVersion[kTextSize] = "";
  nlsprintf(serverVersion, sizeof serverVersion, zmsg::ABOUT_SERVER_VERSION, unsigned(s.serverVer),
            unsigned(s.serverRel), unsigned(s.serverLev), unsigned(s.serverSubLev));
  std::vector<DServerInfoRow> rows = {
      {IDC_ABOUTSRV_NODE, s.id},
      {IDC_ABOUTSRV_HOST, s.serverHost},
      {IDC_ABOUTSRV_NAME, s.moxtarServerName},
      {IDC_ABOUTSRV_TYPE, s.serverType},
      {IDC_ABOUTSRV_VERSION, serverVersion},
      {IDC_ABOUTSRV_API_VERSION,
       versionText(zmsg::ABOUT_CLIENT_VERSION, api.version, api.release, api.level)},
      {IDC_ABOUTSRV_COMPRESSION, compressionText(s.compression)},
      {IDC_ABOUTSRV_DOMAIN, s.domainName},
      {IDC_ABOUTSRV_POLICY_SET, s.policySetName},
      {IDC_ABOUTSRV_MGMT_CLASS, s.dfltMCName},
  };
  // Empty facts, such as a missing policy set, show the not-available text instead of a blank
  // field.
  std::string notAvailable = message(zmsg::NOT_AVAILABLE);
  for (DServerInfoRow& row : rows) {
    if (row.text.empty()) row.text = notAvailable;
  }
  return rows;
}

DAboutMoxtarServerDlg::DAboutMoxtarServerDlg(wxWindow* parentP, const DServerQuery& query)
    : zkui::Dialog(DABOUTSRV_TEMPLATE_ID, parentP), m_query(query) {}

int DAboutMoxtarServerDlg::runDialog() {
  TRACE_ENTRY(TRC_GUI, "DAboutMoxtarServerDlg::runDialog");
  // No node name and no new password; the query gets the stored password, option file and password
  // callback.
  pelkApiLogonInfo logon = {"", m_query.passwordP, nullptr, m_query.optFileP, m_query.callbackP};
  pelkSessInfo sessInfo{};
  pelkApiVersion apiVersion{};
  char msgBuffer[DABOUTSRV_MSG_BUFFER_SIZE] = "";
  int rc = m_query.queryP(&sessInfo, &apiVersion, &logon, msgBuffer);
  // A cancel ends here without showing any error and without making a window.
  if (rc == RC_CANCELED_BY_USER) TRACE_RETURN(rc);
  if (rc != RC_OK) {
    if (m_query.showErrorP != nullptr) m_query.showErrorP(msgBuffer);
    TRACE_RETURN(rc);
  }
  // The rows must be stored before doModal, since onInitDialog fills the fields from them.
  m_rows = serverInfoRows(sessInfo, apiVersion);
  TRACE_RETURN(doModal());
}

void DAboutMoxtarServerDlg::onInitDialog() {
  zkui::Dialog::onInitDialog();
  for (const DServerInfoRow& row : m_rows) setItemText(row.controlId, row.text);
  int height = window()->GetSize().GetHeight();
  int screenHeight = zkui::screenArea().height;
  // A 200-high screen with a 300-high dialog gives 195; on a taller screen the dialog keeps its
  // height.
  m_fixedHeight = screenHeight < height ? screenHeight - kShortScreenGap : height;
  window()->SetSize(-1, -1, -1, m_fixedHeight);
  // Equal minimum and maximum heights let only the width change; -1 leaves the width unbounded.
  window()->SetSizeHints(window()->GetMinWidth(), m_fixedHeight, -1, m_fixedHeight);
}

// Only the fields follow the width; the labels and the button keep their places.
void DAboutMoxtarServerDlg::onSize(int width, int height) {
  zkui::Dialog::onSize(width, height);
  int right = window()->GetClientSize().GetWidth() - kFieldMargin;
  for (const DServerInfoRow& row : m_rows) {
    wxWindow* fieldP = control(row.controlId);
    if (fieldP == nullptr) continue;
    wxRect r = fieldP->GetRect();
    // With a client width of 420, a field at x 150 gets 420 - 7 - 150 = 263; on a very narrow
    // window the width stays at least 1.
    fieldP->SetSize(r.x, r.y, std::max(right - r.x, 1), r.height);
  }
}

bool DAboutMoxtarServerDlg::onCommand(int id) {
  if (id != IDC_ABOUTSRV_CLOSE) return zkui::Dialog::onCommand(id);
  endDialog(zkui::kIdOk);
  return true;
}
