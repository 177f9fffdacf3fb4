/*
 * Runs a tabbed modal dialog over PropertyPage objects that it does not own, linked back through
 * each page's m_sheetP. doModal sizes the dialog from the largest page template, builds the tab
 * strip and OK, Cancel and Apply buttons, and creates each page's window only when its tab first
 * comes to the front. Apply checks the front page and then applies each modified page; OK applies
 * and closes; Cancel and the close box reset every page whose window was made. Page windows are
 * destroyed after each modal run, so the same sheet can run doModal again.
 */
#include "propsheet.h"

#include <wx/button.h>

#include <algorithm>

#include "frame.h"
#include "tabstrip.h"

namespace zkui {

namespace {
const int kMargin = 7;
const int kButtonWidth = 80;
const int kButtonHeight = 27;
const int kButtonGap = 6;
}  // namespace

// The Apply button follows the pages' modified flags through updateApply.
void PropertyPage::setModified(bool modified) {
  m_modified = modified;
  if (m_sheetP) m_sheetP->updateApply();
}

void PropertyPage::onOK() {
  if (m_sheetP) m_sheetP->pressOk();
}

void PropertyPage::onCancel() {
  if (m_sheetP) m_sheetP->pressCancel();
}

PropertySheet::PropertySheet(const std::string& caption, wxWindow* parentP, int startPage)
    : m_caption(caption), m_parentP(parentP), m_startPage(startPage) {}

// Clearing the back-pointers lets a page outlive the sheet: its later setModified or onOK calls do
// nothing.
PropertySheet::~PropertySheet() {
  for (PropertyPage* p : m_pages) p->m_sheetP = nullptr;
}

void PropertySheet::addPage(PropertyPage* pageP) {
  pageP->m_sheetP = this;
  m_pages.push_back(pageP);
}

PropertyPage* PropertySheet::page(int index) const {
  return index >= 0 && index < pageCount() ? m_pages[index] : nullptr;
}

int PropertySheet::doModal() {
  std::shared_ptr<const ResourceBundle> bundle = currentResources();
  int width = 0, height = 0;
  std::vector<std::string> captions;
  for (PropertyPage* p : m_pages) {
    const DialogTemplate* t = bundle ? bundle->dialog(p->templateId()) : nullptr;
    // Each page needs a child-style template in the current bundle; otherwise the sheet fails
    // before any window is made.
    if (!t || !(t->style & kDialogChild)) return kDialogFailed;
    width = std::max(width, t->rect.width);
    height = std::max(height, t->rect.height);
    captions.push_back(t->caption);
  }
  // Checked after the loop, which does nothing for an empty sheet.
  if (m_pages.empty()) return kDialogFailed;

  long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | (m_parentP ? 0 : wxDIALOG_NO_PARENT);
  m_windowP = new wxDialog(m_parentP, wxID_ANY, wxString::FromUTF8(m_caption), wxDefaultPosition,
                           wxDefaultSize, style);
  // The 200x200 size is only a probe for measuring how much the strip's frame and tabs take.
  m_tabsP = new TabStrip(m_windowP, wxID_ANY, wxPoint(kMargin, kMargin), wxSize(200, 200));
  for (size_t i = 0; i < captions.size(); ++i) {
    m_tabsP->insertItem(static_cast<int>(i), captions[i]);
  }
  // The strip is as large as the largest page needs: its frame and tabs around the page area.
  Rect area = m_tabsP->displayRect();
  // For example, if the 200x200 strip shows a 190x170 area and the largest page is 320x150, the
  // strip becomes 330x180.
  wxSize strip(width + 200 - area.width, height + 200 - area.height);
  m_tabsP->SetSize(strip);
  m_pageOrigin = wxPoint(kMargin + area.x, kMargin + area.y);
  int buttonsY = kMargin + strip.y + kMargin;
  // At least wide enough for the three buttons: 3*80 + 2*6 + 2*7 = 266.
  int clientWidth =
      std::max(strip.x + 2 * kMargin, 3 * kButtonWidth + 2 * kButtonGap + 2 * kMargin);
  const int ids[] = {kIdOk, kIdCancel, kIdApply};
  const char* const texts[] = {"OK", "Cancel", "&Apply"};
  for (int i = 0; i < 3; ++i) {
    // Right-aligned buttons: with clientWidth 344, OK sits at x 85, Cancel at 171 and Apply at
    // 257.
    int x = clientWidth - kMargin - (3 - i) * kButtonWidth - (2 - i) * kButtonGap;
    auto* button = new wxButton(m_windowP, ids[i], texts[i], wxPoint(x, buttonsY),
                                wxSize(kButtonWidth, kButtonHeight));
    if (ids[i] == kIdOk) button->SetDefault();
  }
  m_windowP->SetClientSize(clientWidth, buttonsY + kButtonHeight + kMargin);
  m_windowP->CentreOnParent();
  fitOnScreen(m_windowP);

  m_windowP->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    if (e.GetId() == kIdOk) return pressOk();
    if (e.GetId() == kIdCancel) return pressCancel();
    // Apply's result is dropped: a refused Apply simply leaves the sheet open.
    if (e.GetId() == kIdApply) return (void)apply();
    e.Skip();
  });
  m_windowP->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { pressCancel(); });
  m_windowP->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) return pressCancel();
    // Enter means OK unless a button has the focus, which then takes its own Enter.
    if (e.GetKeyCode() == WXK_RETURN && !dynamic_cast<wxButton*>(wxWindow::FindFocus())) {
      return pressOk();
    }
    e.Skip();
  });
  m_tabsP->onSelChanging = [this](int, int) {
    PropertyPage* front = page(m_active);
    // With no front page, the change is allowed.
    return front && !front->onKillActive();  // true vetoes
  };
  m_tabsP->onSelChanged = [this](int index) { showPage(index); };

  // pageCount is at least one here, so the clamp range is valid.
  int start = std::clamp(m_startPage, 0, pageCount() - 1);
  m_tabsP->setSelection(start);
  updateApply();
  // If the start page's window cannot be made, the dialog is destroyed and no modal loop runs.
  if (!showPage(start)) {
    m_windowP->Destroy();
    m_windowP = nullptr;
    return kDialogFailed;
  }
  int end = m_windowP->ShowModal();
  // Destroying page windows lets the next doModal create them again; m_active is reset so no stale
  // index is kept.
  for (PropertyPage* p : m_pages) p->destroyWindow();
  delete m_windowP;
  m_windowP = nullptr;
  m_tabsP = nullptr;
  m_active = -1;
  return end;
}

bool PropertySheet::showPage(int index) {
  PropertyPage* next = page(index);
  if (!next) return false;
  if (!next->window()) {
    next->setParentWindow(m_windowP);
    // A nonzero result from create means failure; the window is placed at the page origin only
    // once.
    if (next->create() != 0) return false;
    next->window()->Move(m_pageOrigin);
  }
  // The old page is hidden only if it differs from the new one, so reshowing the active page does
  // not hide it.
  if (PropertyPage* old = page(m_active); old && old != next && old->window()) {
    old->window()->Hide();
  }
  m_active = index;
  next->window()->Show();
  next->onSetActive();
  return true;
}

bool PropertySheet::setActivePage(int index) {
  if (!m_tabsP || !page(index)) return false;
  if (index == m_active) return true;
  // Going through the strip's clickTab runs the same veto and onSelChanged path as a user click.
  return m_tabsP->clickTab(index);
}

void PropertySheet::updateApply() {
  // Before doModal, and after it ends, there is no dialog to update.
  if (!m_windowP) return;
  bool modified = std::any_of(m_pages.begin(), m_pages.end(),
                              [](const PropertyPage* p) { return p->m_modified; });
  wxWindow* apply = m_windowP->FindWindow(kIdApply);
  if (!apply) return;
  // Apply turning itself off once pressed hands the focus on to OK, the way the system's sheet
  // does; left on a disabled button, it takes the sheet's keys (Escape, Enter) with it.
  if (!modified && wxWindow::FindFocus() == apply) {
    if (wxWindow* ok = m_windowP->FindWindow(kIdOk)) ok->SetFocus();
  }
  apply->Enable(modified);
}

bool PropertySheet::apply() {
  PropertyPage* front = page(m_active);
  // The front page must accept leaving before anything is applied.
  if (front && !front->onKillActive()) return false;
  for (int i = 0; i < pageCount(); ++i) {
    PropertyPage* p = m_pages[i];
    if (!p->m_modified) continue;
    // The first refusal stops the run and brings that page to the front. Earlier pages stay
    // applied and unmodified; this page and the later ones keep their flags.
    if (!p->onApply()) {
      if (i != m_active) setActivePage(i);
      return false;
    }
    p->m_modified = false;
  }
  updateApply();
  return true;
}

void PropertySheet::pressOk() {
  // A refused apply keeps the dialog open.
  if (m_windowP && apply()) m_windowP->EndModal(kIdOk);
}

void PropertySheet::pressCancel() {
  if (!m_windowP) return;
  for (PropertyPage* p : m_pages) {
    // Only pages whose window exists are reset; pages never shown get no onReset.
    if (p->window()) p->onReset();
  }
  m_windowP->EndModal(kIdCancel);
}

}  // namespace zkui
