/*
 * Gives the wizard's pages their controls and windows on the toolkit. CDialogControls answers the
 * pages' logic by id and forwards each call to the dialog's control, ignoring ids the dialog
 * lacks. It reads a combo box's text from its selection and keeps each edit's limit so that
 * setText can cut texts. CRegPageDlg draws the pictures, asks the exit confirmation and runs a
 * field's check after the focus has left it, through the subclass's fieldLeft. CContactInfoDlg and
 * CSystemInfoDlg build their page over m_controls, call load then init when the window opens, and
 * turn button ids into page calls and end codes.
 */
#include "regpagewin.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "controls.h"
#include "regbitmap.h"
#include "regexcept.h"
#include "regres.h"
#include "regsplash.h"
#include "regtextutil.h"

namespace {

// The colour drawTransparent is given for both pictures.
const wxColour kMagenta(255, 0, 255);
// Offsets in client pixels: with a 500 by 400 client area the band starts at y 356 and the
// top-right picture at x 300, y 30.
constexpr int kBandAboveBottom = 44;
constexpr int kTopRightFromRight = 200;
constexpr int kTopRightFromTop = 30;
// How long focus changes the display still delivers after a refused field took the focus back.
constexpr std::chrono::milliseconds kSettleTime(300);
// Shared by onNotify, which starts this timer, and onTimer, which ignores every other id.
constexpr int kRefocusTimer = 47;

// Set by regSetPrivacyPage; while empty the privacy button does nothing.
std::function<void()> gPrivacyPage;

wxString wx(const std::string& text) {
  return wxString::FromUTF8(text);
}

wxComboBox* comboOf(const zkui::Dialog& dialog, int id) {
  return dynamic_cast<wxComboBox*>(dialog.control(id));
}

// The long goes through intptr_t both ways, so itemData returns the value given here.
void* asClientData(long data) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(data));
}

}  // namespace

// ---- CDialogControls ----

void CDialogControls::show(int id, bool shown) {
  if (wxWindow* c = m_dialog.control(id)) c->Show(shown);
}

bool CDialogControls::shown(int id) const {
  wxWindow* c = m_dialog.control(id);
  return c != nullptr && c->IsShown();
}

void CDialogControls::enable(int id, bool enabled) {
  if (wxWindow* c = m_dialog.control(id)) c->Enable(enabled);
}

bool CDialogControls::enabled(int id) const {
  wxWindow* c = m_dialog.control(id);
  return c != nullptr && c->IsEnabled();
}

std::string CDialogControls::text(int id) const {
  // A combo box's text is its selected entry's text, empty when none is selected.
  if (wxComboBox* combo = comboOf(m_dialog, id)) {
    int at = combo->GetSelection();
    return at == wxNOT_FOUND ? std::string() : combo->GetString(at).utf8_string();
  }
  return m_dialog.itemText(id);
}

void CDialogControls::setText(int id, const std::string& text) {
  // A combo box takes no free text: the text only picks an entry through selectPrefix.
  if (comboOf(m_dialog, id) != nullptr) {
    selectPrefix(id, text);
    return;
  }
  auto limit = m_limits.find(id);
  // With a limit of 4, "0123456789" is set as "0123".
  m_dialog.setItemText(id, limit == m_limits.end() ? text : regHeadChars(text, limit->second));
}

void CDialogControls::limitText(int id, int maxChars) {
  auto* edit = dynamic_cast<wxTextCtrl*>(m_dialog.control(id));
  if (edit == nullptr) return;
  // A negative limit reaches the toolkit as 0, while m_limits keeps the value as given.
  zkui::limitEditText(edit, static_cast<unsigned long>(std::max(maxChars, 0)));
  m_limits[id] = maxChars;
}

void CDialogControls::focus(int id) {
  // Recorded even when the control is missing, so a check that asked for the focus is seen as
  // refusing its field.
  m_focusRequest = id;
  if (wxWindow* c = m_dialog.control(id)) c->SetFocus();
}

int CDialogControls::checked(int id) const {
  wxWindow* c = m_dialog.control(id);
  // Only check boxes and radio buttons have a state; every other control reads 0.
  if (auto* check = dynamic_cast<wxCheckBox*>(c)) return check->GetValue() ? 1 : 0;
  if (auto* radio = dynamic_cast<wxRadioButton*>(c)) return radio->GetValue() ? 1 : 0;
  return 0;
}

void CDialogControls::setChecked(int id, int state) {
  wxWindow* c = m_dialog.control(id);
  // Only state 1 checks; any other value, 2 included, clears the box.
  if (auto* check = dynamic_cast<wxCheckBox*>(c)) check->SetValue(state == 1);
  if (auto* radio = dynamic_cast<wxRadioButton*>(c)) radio->SetValue(state == 1);
}

// The press arrives after the current event, as a posted message would, and reaches the
// dialog's own command handler.
void CDialogControls::postClick(int id) {
  wxWindow* c = m_dialog.control(id);
  if (c == nullptr) return;
  // The radio button is selected before its event is queued, so the handler already reads it as
  // chosen.
  auto* radio = dynamic_cast<wxRadioButton*>(c);
  if (radio != nullptr) radio->SetValue(true);
  wxCommandEvent event(radio != nullptr ? wxEVT_RADIOBUTTON : wxEVT_BUTTON, id);
  event.SetEventObject(c);
  event.SetInt(1);
  c->GetEventHandler()->AddPendingEvent(event);
}

void CDialogControls::clearItems(int id) {
  if (wxComboBox* combo = comboOf(m_dialog, id)) combo->Clear();
}

void CDialogControls::insertItem(int id, int index, const std::string& text, long data) {
  wxComboBox* combo = comboOf(m_dialog, id);
  if (combo == nullptr) return;
  int count = static_cast<int>(combo->GetCount());
  // An index out of range appends: with 3 entries, index -1 or 7 inserts at 3.
  unsigned at = static_cast<unsigned>(index < 0 || index > count ? count : index);
  combo->Insert(wx(text), at, asClientData(data));
}

int CDialogControls::itemCount(int id) const {
  wxComboBox* combo = comboOf(m_dialog, id);
  return combo == nullptr ? 0 : static_cast<int>(combo->GetCount());
}

std::string CDialogControls::itemText(int id, int index) const {
  wxComboBox* combo = comboOf(m_dialog, id);
  if (combo == nullptr || index < 0 || index >= static_cast<int>(combo->GetCount())) return "";
  return combo->GetString(static_cast<unsigned>(index)).utf8_string();
}

long CDialogControls::itemData(int id, int index) const {
  wxComboBox* combo = comboOf(m_dialog, id);
  // -1 both for a missing entry and for an entry whose data is -1.
  if (combo == nullptr || index < 0 || index >= static_cast<int>(combo->GetCount())) return -1;
  return static_cast<long>(
      reinterpret_cast<std::intptr_t>(combo->GetClientData(static_cast<unsigned>(index))));
}

int CDialogControls::selection(int id) const {
  wxComboBox* combo = comboOf(m_dialog, id);
  if (combo == nullptr) return -1;
  int at = combo->GetSelection();
  return at == wxNOT_FOUND ? -1 : at;
}

void CDialogControls::select(int id, int index) {
  if (wxComboBox* combo = comboOf(m_dialog, id))
    combo->SetSelection(index < 0 ? wxNOT_FOUND : index);
}

int CDialogControls::right(int id) const {
  wxWindow* c = m_dialog.control(id);
  // The right edge in the parent's coordinates: x 20 and width 130 give 150.
  return c == nullptr ? 0 : c->GetPosition().x + c->GetSize().x;
}

void CDialogControls::setRight(int id, int right) {
  wxWindow* c = m_dialog.control(id);
  if (c == nullptr) return;
  wxPoint at = c->GetPosition();
  // Left edge and height stay; x 20 with right 150 gives width 130.
  c->SetSize(at.x, at.y, right - at.x, c->GetSize().y);
}

void CDialogControls::setBold(int id) {
  wxWindow* c = m_dialog.control(id);
  if (c == nullptr) return;
  wxFont font = c->GetFont();
  font.SetWeight(wxFONTWEIGHT_BOLD);
  c->SetFont(font);
  // The bold text is wider, so the cached best size must be computed again.
  c->InvalidateBestSize();
}

// ---- CRegPageDlg ----

CRegPageDlg::CRegPageDlg(int templateId, wxWindow* parentP, int topRightBitmap)
    : Dialog(templateId, parentP), m_controls(*this), m_topRightBitmap(topRightBitmap) {}

void CRegPageDlg::onInitDialog() {
  Dialog::onInitDialog();
  window()->SetLabel(wx(regLoadString(kRegCaptionString)));
  wxTheApp->SetTopWindow(window());
  window()->Bind(wxEVT_PAINT, &CRegPageDlg::onPaint, this);
}

// A field's check runs after the focus change that left it, so its message box never opens
// inside the change. A check that refuses the field puts the focus back on it, which makes the
// field the user went to lose it in turn, and focus changes already on their way from the
// display may still arrive: for a moment after a refusal no leave is checked, and after it only
// the refused field's, so two refused fields never pass the focus back and forth.
bool CRegPageDlg::onNotify(const zkui::Notification& n) {
  // The country's effects run at once; the notification still goes on to the toolkit, since false
  // is returned.
  if (n.kind == zkui::NotifyKind::ComboChanged) comboChosen(n.id);
  // A leave that arrives while a check runs, for instance while its message box is open, is not
  // checked.
  if (n.kind != zkui::NotifyKind::EditLeft || m_checking) return false;
  if (std::chrono::steady_clock::now() < m_quietUntil) return false;
  if (m_refused != 0 && n.id != m_refused) return false;
  m_refused = 0;
  // Deferred until the focus change has finished; the target tells whether the window closed
  // meanwhile.
  wxTheApp->CallAfter([target = callTarget(), this, id = n.id] {
    if (target->closed() || m_checking) return;
    m_checking = true;
    // Clears requests left from before, so that only a focus() made by fieldLeft counts as a
    // refusal.
    m_controls.takeFocusRequest();
    fieldLeft(id);
    m_refused = m_controls.takeFocusRequest();
    if (m_refused != 0) {
      // The focus goes back once more when the late changes have come.
      m_quietUntil = std::chrono::steady_clock::now() + kSettleTime;
      // The timer gives the focus back once more after late focus changes may have taken it away.
      setTimer(kRefocusTimer, static_cast<int>(kSettleTime.count()));
    }
    m_checking = false;
  });
  return false;
}

void CRegPageDlg::onTimer(int id) {
  if (id != kRefocusTimer) return;
  // Killed at once, so the refocus happens only once per refusal.
  killTimer(kRefocusTimer);
  if (m_refused != 0) m_controls.focus(m_refused);
}

void CRegPageDlg::onPaint(wxPaintEvent&) {
  wxPaintDC dc(window());
  wxSize client = window()->GetClientSize();
  drawTransparent(dc, 0, client.y - kBandAboveBottom, kBottomBandBitmap, 0, 0, kMagenta);
  if (m_topRightBitmap != 0) {
    drawTransparent(dc, client.x - kTopRightFromRight, kTopRightFromTop, m_topRightBitmap, 0, 0,
                    kMagenta);
  }
}

// Without an exit confirmation to show (the answer 0: nothing was asked), the user's Exit
// stands: a page never keeps the user in.
bool CRegPageDlg::confirmExit() {
  // 0 means no confirmation was shown, so Exit stands.
  int answer = reportRegException(CRegException(kExitConfirmation, 0));
  return answer == kExitConfirmedYes || answer == 0;
}

bool CRegPageDlg::onClose() {
  // Returning false keeps the window open after the user answered No.
  if (!confirmExit()) return false;
  endDialog(kPageExited);
  return true;
}

// ---- the contact page ----

CContactInfoDlg::CContactInfoDlg(wxWindow* parentP) : CRegPageDlg(kContactTemplate, parentP, 0) {}

void CContactInfoDlg::onInitDialog() {
  CRegPageDlg::onInitDialog();
  // The page exists only from here on: commands and leaves before init would find m_page empty.
  m_page = std::make_unique<CContactInfoPage>(m_controls);
  m_page->load();
  m_page->init();
}

bool CContactInfoDlg::onCommand(int id) {
  switch (id) {
    case kContactNext:
      // When next() refuses, the page stays open and the user corrects it.
      if (m_page->next()) endDialog(kContactNext);
      return true;
    case kContactExit:
      if (confirmExit()) endDialog(kPageExited);
      return true;
    case kContactPrivacy:
      if (gPrivacyPage) gPrivacyPage();
      return true;
    default:
      return CRegPageDlg::onCommand(id);
  }
}

void CContactInfoDlg::fieldLeft(int id) {
  m_page->leaveField(id);
}

void CContactInfoDlg::comboChosen(int id) {
  // Only the country combo box has effects; other choices are ignored here.
  if (id == kAddrCountry) m_page->countryChanged();
}

// ---- the system information page ----

CSystemInfoDlg::CSystemInfoDlg(wxWindow* parentP)
    : CRegPageDlg(kSystemTemplate, parentP, kTopRightBitmap), m_page(m_controls) {}

void CSystemInfoDlg::onInitDialog() {
  CRegPageDlg::onInitDialog();
  m_page.load();
  m_page.init();
}

bool CSystemInfoDlg::onCommand(int id) {
  switch (id) {
    case kSystemYes:
    case kSystemNo:
      // Yes and No only change the page's choice; the page stays open.
      m_page.choose(id == kSystemYes);
      return true;
    case kSystemBack:
    case kSystemNext:
      // Back and Next both save the choice first, then end with their own id so the run knows
      // which way to go.
      m_page.save();
      endDialog(id);
      return true;
    case kSystemExit:
      if (confirmExit()) endDialog(kPageExited);
      return true;
    default:
      return CRegPageDlg::onCommand(id);
  }
}

// ---- the pages' hooks ----

void regSetPrivacyPage(std::function<void()> show) {
  // Replaces any earlier hook; an empty function turns the privacy button off.
  gPrivacyPage = std::move(show);
}
