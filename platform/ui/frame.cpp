#include "frame.h"

#include <wx/display.h>

#include <algorithm>

namespace zkui {

namespace {
Rect gScreenArea;  // empty: the display's

// The toolkit shows a window the first time only once the window manager has told the size of
// its frame: it realizes the window at a width of 2 pixels (which a tool bar cannot take: the
// toolkit warns) at the top left corner, where window managers then leave it. A window placed
// before it shows is shown at once where it was placed instead.
struct FirstShow : wxTopLevelWindow {
  static constexpr bool wxTopLevelWindow::*kDeferred = &FirstShow::m_deferShow;
};

bool hasFrame(const wxTopLevelWindow& window) {
  const auto& d = window.m_decorSize;
  return d.left != 0 || d.right != 0 || d.top != 0 || d.bottom != 0;
}
}  // namespace

Rect screenArea() {
  if (gScreenArea.width > 0 && gScreenArea.height > 0) return gScreenArea;
  wxRect r = wxDisplay(0u).GetClientArea();
  return Rect{r.x, r.y, r.width, r.height};
}

void setScreenArea(const Rect& area) {
  gScreenArea = area;
}

Rect placeIn(const Rect& area, int width, int height, Corner where) {
  int freeX = std::max(0, area.width - width), freeY = std::max(0, area.height - height);
  Rect r{area.x, area.y, width, height};
  bool right = where == Corner::TopRight || where == Corner::BottomRight;
  bool bottom = where == Corner::BottomLeft || where == Corner::BottomRight;
  if (where == Corner::Centre) {
    r.x += freeX / 2;
    r.y += freeY / 2;
  }
  if (right) r.x += freeX;
  if (bottom) r.y += freeY;
  return r;
}

Rect fitIn(const Rect& area, const Rect& window) {
  Rect r = window;
  r.width = std::min(r.width, area.width);
  r.height = std::min(r.height, area.height);
  r.x = std::clamp(r.x, area.x, area.right() - r.width);
  r.y = std::clamp(r.y, area.y, area.bottom() - r.height);
  return r;
}

void fitOnScreen(wxTopLevelWindow* windowP) {
  wxRect now = windowP->GetRect();
  Rect fitted = fitIn(screenArea(), Rect{now.x, now.y, now.width, now.height});
  if (fitted.x != now.x || fitted.y != now.y || fitted.width != now.width ||
      fitted.height != now.height) {
    windowP->SetSize(fitted.x, fitted.y, fitted.width, fitted.height);
  }
}

CardStack::CardStack(wxWindow* parentP, int id) : wxSimplebook(parentP, id) {}

int CardStack::indexOf(wxWindow* cardP) const {
  for (size_t i = 0; i < GetPageCount(); ++i) {
    if (GetPage(i) == cardP) return static_cast<int>(i);
  }
  return -1;
}

int CardStack::addCard(wxWindow* cardP, bool activate) {
  AddPage(cardP, wxString(), false);
  int index = count() - 1;
  if (activate) this->activate(cardP);
  return index;
}

bool CardStack::activate(wxWindow* cardP) {
  int index = indexOf(cardP);
  if (index < 0) return false;
  ChangeSelection(index);
  if (onActivated) onActivated(cardP);
  return true;
}

bool CardStack::removeCard(wxWindow* cardP) {
  int index = indexOf(cardP);
  if (index < 0) return false;
  RemovePage(index);
  cardP->Hide();
  if (count() > 0) activate(GetPage(std::min(index, count() - 1)));
  return true;
}

wxWindow* CardStack::active() const {
  int sel = GetSelection();
  return sel == wxNOT_FOUND ? nullptr : GetPage(sel);
}

PlacementTracker::PlacementTracker(wxTopLevelWindow* windowP)
    : m_windowP(windowP), m_cell(std::make_shared<PlacementTracker*>(this)) {
  track();
  std::shared_ptr<PlacementTracker*> cell = m_cell;
  windowP->Bind(wxEVT_SIZE, [cell](wxSizeEvent& e) {
    e.Skip();
    if (*cell) (*cell)->track();
  });
  windowP->Bind(wxEVT_MOVE, [cell](wxMoveEvent& e) {
    e.Skip();
    if (*cell) (*cell)->track();
  });
}

PlacementTracker::~PlacementTracker() {
  *m_cell = nullptr;
}

void PlacementTracker::track() {
  if (!m_windowP || m_windowP->IsIconized() || m_windowP->IsMaximized()) return;
  if (m_firstShown && hasFrame(*m_windowP)) {
    // Shown before the window manager told the size of its frame, the window grew by the
    // frame, and grows again as the window manager answers the requests made before: back to
    // the rectangle it was given (a few times at most).
    const Rect wanted = *m_firstShown;
    const auto& frame = m_windowP->m_decorSize;
    wxSize now = m_windowP->GetSize();
    bool grown = now.x == wanted.width + frame.left + frame.right &&
                 now.y == wanted.height + frame.top + frame.bottom;
    if (grown && m_firstShowTries-- > 0) {
      m_windowP->SetSize(wanted.x, wanted.y, wanted.width, wanted.height);
      return;
    }
    if (m_firstShowTries < 0) m_firstShown.reset();
  }
  wxRect r = m_windowP->GetRect();
  m_normal = Rect{r.x, r.y, r.width, r.height};
}

WindowPlacement PlacementTracker::placement() const {
  WindowPlacement p;
  p.normal = m_normal;
  if (!m_windowP) return p;
  p.iconized = m_windowP->IsIconized();
  p.maximized = m_windowP->IsMaximized();
  return p;
}

void PlacementTracker::apply(const WindowPlacement& p) {
  if (!m_windowP) return;
  Rect r = fitIn(screenArea(), p.normal);
  if (!m_windowP->IsShown()) {
    m_windowP.get()->*FirstShow::kDeferred = false;
    m_firstShown = r;
    m_firstShowTries = 4;
  }
  m_windowP->SetSize(r.x, r.y, r.width, r.height);
  m_normal = r;
  if (p.maximized) m_windowP->Maximize(true);
  if (p.iconized) m_windowP->Iconize(true);
}

}  // namespace zkui
