#include "uidriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "datetime.h"
#include "dialog.h"
#include "filechooser.h"
#include "menus.h"
#include "spin.h"

namespace zkui::drive {

namespace {

wxWindow* findUnder(wxWindow* w, int id) {
  if (w->GetId() == id) return w;
  for (wxWindow* child : w->GetChildren()) {
    if (wxWindow* found = findUnder(child, id)) return found;
  }
  return nullptr;
}

void send(wxWindow* controlP, wxEventType type, int value) {
  wxCommandEvent e(type, controlP->GetId());
  e.SetEventObject(controlP);
  e.SetInt(value);
  controlP->GetEventHandler()->ProcessEvent(e);
}

class ModalWatch;

// The watches whose dialog has not opened yet, for dropModalWatches.
std::set<ModalWatch*>& waitingWatches() {
  static std::set<ModalWatch*> watches;
  return watches;
}

// Polls for a modal dialog that was not up when it was made, then runs the script once.
class ModalWatch : public wxTimer {
 public:
  explicit ModalWatch(std::function<void(wxDialog&)> script) : m_script(std::move(script)) {
    for (wxWindow* w : wxTopLevelWindows) m_before.emplace_back(w);
    waitingWatches().insert(this);
    Start(20);
  }
  ~ModalWatch() override { waitingWatches().erase(this); }
  void Notify() override {
    wxDialog* d = activeModal();
    if (!d || existedBefore(d) || !d->IsShownOnScreen()) return;
    Stop();
    waitingWatches().erase(this);
    auto script = std::move(m_script);
    // The watch goes before the script runs: the script may end the loop that owns the timer.
    wxTheApp->CallAfter([this] { delete this; });
    script(*d);
  }

 private:
  // Weak references: a dialog made after a window of before was destroyed may take its address.
  bool existedBefore(wxWindow* w) const {
    return std::any_of(m_before.begin(), m_before.end(),
                       [w](const wxWeakRef<wxWindow>& ref) { return ref.get() == w; });
  }

  std::function<void(wxDialog&)> m_script;
  std::vector<wxWeakRef<wxWindow>> m_before;
};

// True when the window handled the event (did not leave it to the toolkit).
bool sendMouse(wxWindow* w, wxEventType type, const wxPoint& pt) {
  wxMouseEvent e(type);
  e.SetEventObject(w);
  e.SetId(w->GetId());
  e.SetPosition(pt);
  e.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
  e.m_rightDown = type == wxEVT_RIGHT_DOWN;
  e.m_middleDown = type == wxEVT_MIDDLE_DOWN;
  return w->GetEventHandler()->ProcessEvent(e);
}

bool sendKey(wxWindow* w, wxEventType type, int keyCode, int modifiers) {
  wxKeyEvent e(type);
  e.SetEventObject(w);
  e.SetId(w->GetId());
  e.m_keyCode = keyCode;
  e.m_uniChar = keyCode < WXK_START ? static_cast<wxChar>(keyCode) : wxChar(WXK_NONE);
  e.m_altDown = (modifiers & kKeyAlt) != 0;
  e.m_controlDown = (modifiers & kKeyCtrl) != 0;
  e.m_shiftDown = (modifiers & kKeyShift) != 0;
  return w->GetEventHandler()->ProcessEvent(e);
}

// The window that gets a control's keys and mouse events: a list view's row window.
wxWindow* inputWindow(wxWindow* w) {
  return dynamic_cast<wxListCtrl*>(w) ? rowWindow(w) : w;
}

// The middle of the run of x positions on a row (y) where `is` holds; false when none.
bool findOnRow(const wxRect& row, const std::function<bool(const wxPoint&)>& is, wxPoint& out) {
  int y = row.y + row.height / 2, first = -1, last = -1;
  for (int x = row.x; x < row.GetRight(); ++x) {
    if (!is(wxPoint(x, y))) {
      if (first >= 0) break;
      continue;
    }
    if (first < 0) first = x;
    last = x;
  }
  if (first < 0) return false;
  out = wxPoint((first + last) / 2, y);
  return true;
}

}  // namespace

wxWindow* find(int id, wxWindow* withinP) {
  if (withinP) return findUnder(withinP, id);
  for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it) {
    if (!(*it)->IsShown()) continue;
    if (wxWindow* found = findUnder(*it, id)) return found;
  }
  return nullptr;
}

bool click(wxWindow* controlP) {
  if (!controlP || !controlP->IsEnabled()) return false;
  if (dynamic_cast<wxButton*>(controlP)) {
    send(controlP, wxEVT_BUTTON, 0);
    return true;
  }
  if (auto* box = dynamic_cast<wxCheckBox*>(controlP)) {
    box->SetValue(!box->GetValue());
    send(controlP, wxEVT_CHECKBOX, box->GetValue() ? 1 : 0);
    return true;
  }
  if (auto* radio = dynamic_cast<wxRadioButton*>(controlP)) {
    radio->SetValue(true);
    send(controlP, wxEVT_RADIOBUTTON, 1);
    return true;
  }
  return false;
}

bool click(int id, wxWindow* withinP) {
  return click(find(id, withinP));
}

bool type(wxWindow* controlP, const std::string& text) {
  if (auto* picker = dynamic_cast<DateTimePicker*>(controlP)) controlP = picker->edit();
  auto* edit = dynamic_cast<wxTextCtrl*>(controlP);
  if (!edit || !edit->IsEnabled() || !edit->IsEditable()) return false;
  edit->SetFocus();
  edit->SetValue(wxString::FromUTF8(text));  // sends the change event
  return true;
}

bool type(int id, const std::string& text, wxWindow* withinP) {
  return type(find(id, withinP), text);
}

bool paste(wxWindow* controlP, const std::string& text, int timeoutMs) {
  auto* edit = dynamic_cast<wxTextCtrl*>(controlP);
  if (!edit || !edit->IsEnabled() || !edit->IsEditable() || !wxTheClipboard->Open()) return false;
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
  wxTheClipboard->Close();
  if (wxWindow::FindFocus() != edit) edit->SetFocus();  // focused already: its selection stays
  wxString before = edit->GetValue();
  edit->Paste();  // the toolkit asks the clipboard and inserts when its text arrives
  return pumpUntil([edit, &before] { return edit->GetValue() != before; }, timeoutMs);
}

std::string text(wxWindow* controlP) {
  if (!controlP) return std::string();
  if (auto* picker = dynamic_cast<DateTimePicker*>(controlP)) controlP = picker->edit();
  if (auto* edit = dynamic_cast<wxTextCtrl*>(controlP)) return edit->GetValue().utf8_string();
  return controlP->GetLabel().utf8_string();
}

int checked(wxWindow* controlP) {
  if (auto* box = dynamic_cast<wxCheckBox*>(controlP)) {
    return box->Is3State() ? static_cast<int>(box->Get3StateValue()) : box->GetValue();
  }
  if (auto* radio = dynamic_cast<wxRadioButton*>(controlP)) return radio->GetValue() ? 1 : 0;
  return -1;
}

bool key(int keyCode, int modifiers, wxWindow* targetP) {
  wxWindow* target = targetP ? targetP : wxWindow::FindFocus();
  if (!target) target = activeModal();
  if (!target) target = wxTheApp->GetTopWindow();
  if (!target) return false;
  if ((modifiers & kKeyAlt) && keyCode == WXK_F4) return close(target);
  target = inputWindow(target);
  if (sendKey(target, wxEVT_CHAR_HOOK, keyCode, modifiers)) return true;
  if (keyCode == WXK_TAB) {
    wxWindow* from = wxWindow::FindFocus();
    bool back = (modifiers & kKeyShift) != 0;
    target->Navigate(back ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
    pumpUntil([from] { return wxWindow::FindFocus() != from; }, 10000);
    return true;
  }
  if (!sendKey(target, wxEVT_KEY_DOWN, keyCode, modifiers)) {
    sendKey(target, wxEVT_CHAR, keyCode, modifiers);
  }
  sendKey(target, wxEVT_KEY_UP, keyCode, modifiers);
  return true;
}

// Whether the focus is on the window, inside it, or on the list view it is the row window of.
static bool hasFocus(wxWindow* w) {
  wxWindow* f = wxWindow::FindFocus();
  if (!f) return false;
  return f == w || w->IsDescendant(f) || (dynamic_cast<wxListCtrl*>(f) && f->IsDescendant(w));
}

bool focus(wxWindow* controlP) {
  if (!controlP) return false;
  wxWindow* target = inputWindow(controlP);
  target->SetFocus();
  return pumpUntil([target] { return hasFocus(target); }, 10000);
}

bool close(wxWindow* windowP) {
  if (!windowP) return false;
  wxGetTopLevelParent(windowP)->Close();
  return true;
}

bool menu(wxWindow* windowP, int id) {
  if (!windowP) return false;
  auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(windowP));
  wxWindow* receiver = windowP;
  if (frame && frame->GetMenuBar()) {
    wxMenuItem* item = frame->GetMenuBar()->FindItem(menuItemId(id));
    if (!item || !item->IsEnabled()) return false;
    if (item->IsCheckable()) item->Check(!item->IsChecked());
    receiver = frame;
  }
  wxCommandEvent e(wxEVT_MENU, menuItemId(id));
  e.SetEventObject(receiver);
  receiver->GetEventHandler()->ProcessEvent(e);
  return true;
}

bool choose(wxWindow* comboP, const std::string& entry) {
  auto* combo = dynamic_cast<wxComboBox*>(comboP);
  if (!combo) return false;
  int index = combo->FindString(wxString::FromUTF8(entry), true);
  return index != wxNOT_FOUND && choose(comboP, index);
}

bool choose(wxWindow* comboP, int index) {
  auto* combo = dynamic_cast<wxComboBox*>(comboP);
  if (!combo || !combo->IsEnabled() || index < 0 || index >= static_cast<int>(combo->GetCount())) {
    return false;
  }
  focus(combo);  // the click that opens the list
  combo->SetSelection(index);
  wxCommandEvent e(wxEVT_COMBOBOX, combo->GetId());
  e.SetEventObject(combo);
  e.SetInt(index);
  e.SetString(combo->GetString(index));
  combo->GetEventHandler()->ProcessEvent(e);
  return true;
}

bool spin(wxWindow* spinP, int delta) {
  if (auto* picker = dynamic_cast<DateTimePicker*>(spinP)) spinP = picker->spin();
  auto* spinner = dynamic_cast<SpinButton*>(spinP);
  if (!spinner || !spinner->IsEnabled()) return false;
  wxSize size = spinner->GetClientSize();
  wxPoint arrow(size.x / 2, delta > 0 ? size.y / 4 : size.y * 3 / 4);
  for (int i = 0; i < std::abs(delta); ++i) mouseAt(spinner, arrow, Mouse::Left);
  return true;
}

void mouseAt(wxWindow* windowP, const wxPoint& pt, Mouse how) {
  if (how == Mouse::Middle) {
    // The toolkit's own handling of a press, which the window may keep to itself, gives the
    // focus.
    bool handled = sendMouse(windowP, wxEVT_MIDDLE_DOWN, pt);
    if (!handled && windowP->AcceptsFocus() && !hasFocus(windowP)) focus(windowP);
    sendMouse(windowP, wxEVT_MIDDLE_UP, pt);
    return;
  }
  // A press gives the window the focus before anything else happens.
  if (windowP->AcceptsFocus() && !hasFocus(windowP)) focus(windowP);
  if (how == Mouse::Right) {
    sendMouse(windowP, wxEVT_RIGHT_DOWN, pt);
    sendMouse(windowP, wxEVT_RIGHT_UP, pt);
    // The display sends the context menu request after the press went unhandled.
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, windowP->GetId(), windowP->ClientToScreen(pt));
    menu.SetEventObject(windowP);
    windowP->GetEventHandler()->ProcessEvent(menu);
    return;
  }
  sendMouse(windowP, wxEVT_LEFT_DOWN, pt);
  sendMouse(windowP, wxEVT_LEFT_UP, pt);
  if (how != Mouse::Double) return;
  sendMouse(windowP, wxEVT_LEFT_DCLICK, pt);
  sendMouse(windowP, wxEVT_LEFT_UP, pt);
}

bool displayClicks(wxWindow* windowP, const wxPoint& pt, int button, int clicks) {
  // The display's input through the XTest extension, reached by name at run time: its headers
  // and the toolkit's are not part of the build.
  using GetDisplay = void* (*)();
  using FakeMotion = int (*)(void*, int, int, int, unsigned long);
  using FakeButton = int (*)(void*, unsigned, int, unsigned long);
  static void* xtstP = dlopen("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);
  static auto getDisplay =
      reinterpret_cast<GetDisplay>(dlsym(RTLD_DEFAULT, "gdk_x11_get_default_xdisplay"));
  static auto fakeMotion =
      reinterpret_cast<FakeMotion>(xtstP ? dlsym(xtstP, "XTestFakeMotionEvent") : nullptr);
  static auto fakeButton =
      reinterpret_cast<FakeButton>(xtstP ? dlsym(xtstP, "XTestFakeButtonEvent") : nullptr);
  void* displayP = getDisplay != nullptr ? getDisplay() : nullptr;
  if (displayP == nullptr || fakeMotion == nullptr || fakeButton == nullptr) return false;
  wxPoint screen = windowP->ClientToScreen(pt);
  if (fakeMotion(displayP, -1, screen.x, screen.y, 0) == 0) return false;
  for (int i = 0; i < clicks; ++i) {
    fakeButton(displayP, static_cast<unsigned>(button), 1, 0);
    fakeButton(displayP, static_cast<unsigned>(button), 0, 0);
  }
  // The server has them once it answers; the toolkit reads them from the connection then.
  XSync(static_cast<Display*>(displayP), False);
  drain();
  return true;
}

std::vector<std::string> childTexts(wxWindow* treeP, const wxTreeItemId& item) {
  std::vector<std::string> texts;
  auto* tree = dynamic_cast<wxTreeCtrl*>(treeP);
  if (!tree || !item.IsOk()) return texts;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk();
       c = tree->GetNextChild(item, cookie)) {
    texts.push_back(tree->GetItemText(c).utf8_string());
  }
  return texts;
}

wxTreeItemId treeItem(wxWindow* treeP, const std::vector<std::string>& path) {
  auto* tree = dynamic_cast<wxTreeCtrl*>(treeP);
  if (!tree || path.empty() || !tree->GetRootItem().IsOk()) return wxTreeItemId();
  std::vector<wxTreeItemId> level;
  wxTreeItemId root = tree->GetRootItem();
  auto children = [tree](const wxTreeItemId& parent) {
    std::vector<wxTreeItemId> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk();
         c = tree->GetNextChild(parent, cookie)) {
      out.push_back(c);
    }
    return out;
  };
  level = tree->HasFlag(wxTR_HIDE_ROOT) ? children(root) : std::vector<wxTreeItemId>{root};
  wxTreeItemId found;
  for (const std::string& text : path) {
    found = wxTreeItemId();
    for (const wxTreeItemId& item : level) {
      if (tree->GetItemText(item).utf8_string() == text) found = item;
    }
    if (!found.IsOk()) return found;
    level = children(found);
  }
  return found;
}

bool clickItem(wxWindow* treeP, const wxTreeItemId& item, HitPart part, Mouse how) {
  auto* tree = dynamic_cast<wxTreeCtrl*>(treeP);
  if (!tree || !item.IsOk()) return false;
  tree->EnsureVisible(item);
  drain();  // the tree lays its items out and scrolls when idle
  wxRect row;
  if (!tree->GetBoundingRect(item, row, false)) return false;
  row.SetLeft(0);
  row.SetRight(tree->GetClientSize().x - 1);
  wxPoint pt;
  auto is = [tree, &item, part](const wxPoint& p) {
    wxTreeItemId at;
    return treeHit(tree, p, &at) == part && at == item;
  };
  if (!findOnRow(row, is, pt)) return false;
  mouseAt(tree, pt, how);
  return true;
}

bool expand(wxWindow* treeP, const wxTreeItemId& item) {
  auto* tree = dynamic_cast<wxTreeCtrl*>(treeP);
  if (!tree || !item.IsOk()) return false;
  if (tree->IsExpanded(item)) return true;
  return clickItem(tree, item, HitPart::Button) && tree->IsExpanded(item);
}

// A list box's row: its selection event, and for a double click its double-click event.
bool clickListBoxRow(wxListBox* box, long row, Mouse how) {
  if (!box->IsEnabled() || row < 0 || row >= static_cast<long>(box->GetCount())) return false;
  bool moved = box->GetSelection() != row;
  box->SetSelection(static_cast<int>(row));
  auto send = [box, row](wxEventType type) {
    wxCommandEvent e(type, box->GetId());
    e.SetEventObject(box);
    e.SetInt(static_cast<int>(row));
    e.SetString(box->GetString(static_cast<unsigned>(row)));
    box->GetEventHandler()->ProcessEvent(e);
  };
  if (moved && how != Mouse::Right) send(wxEVT_LISTBOX);
  if (how == Mouse::Double) send(wxEVT_LISTBOX_DCLICK);
  // The focus comes after the row is chosen: a list box that gets the focus with no row chosen
  // chooses its first one itself.
  focus(box);
  return true;
}

bool clickRow(wxWindow* listP, long row, HitPart part, Mouse how) {
  if (auto* box = dynamic_cast<wxListBox*>(listP)) return clickListBoxRow(box, row, how);
  auto* list = dynamic_cast<wxListCtrl*>(listP);
  if (!list || row < 0 || row >= list->GetItemCount()) return false;
  list->EnsureVisible(row);
  drain();  // the list lays its rows out and scrolls when idle
  wxRect rect;
  if (!list->GetItemRect(row, rect, wxLIST_RECT_BOUNDS)) return false;
  wxWindow* rows = inputWindow(list);
  rect.SetPosition(rows->ScreenToClient(list->ClientToScreen(rect.GetPosition())));
  wxPoint pt;
  auto is = [list, row, part](const wxPoint& p) {
    long at = -1;
    return listHit(list, p, &at) == part && at == row;
  };
  if (!findOnRow(rect, is, pt)) return false;
  mouseAt(rows, pt, how);
  return true;
}

namespace {

// The running event loop, or one of its own made active while none runs (a test before the
// application's loop starts).
class ActiveLoop {
 public:
  ActiveLoop()
      : m_own(wxEventLoopBase::GetActive() ? nullptr : wxTheApp->GetTraits()->CreateEventLoop()),
        m_activate(m_own ? m_own.get() : wxEventLoopBase::GetActive()) {}
  // Dispatches the pending events and the application's queued ones, then one idle pass;
  // whether there was anything to do or a window asks for more idle time.
  bool runPending() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    bool busy = false;
    for (; loop->Pending(); busy = true) loop->Dispatch();
    busy = busy || wxTheApp->HasPendingEvents();
    wxTheApp->ProcessPendingEvents();
    return wxTheApp->ProcessIdle() || busy;
  }

 private:
  std::unique_ptr<wxEventLoopBase> m_own;
  wxEventLoopActivator m_activate;
};

}  // namespace

void pump(int ms) {
  pumpUntil([] { return false; }, ms);
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  ActiveLoop active;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    active.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool drain(int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  ActiveLoop active;
  while (active.runPending()) {
    if (std::chrono::steady_clock::now() >= end) return false;
  }
  return true;
}

wxDialog* activeModal() {
  if (wxDialog* chooser = openFileChooser()) return chooser;  // modal over every other
  return dynamic_cast<wxDialog*>(topModalWindow(nullptr));
}

void whenModal(const std::function<void(wxDialog&)>& script) {
  new ModalWatch(script);
}

int dropModalWatches() {
  int dropped = 0;
  for (; !waitingWatches().empty(); ++dropped) delete *waitingWatches().begin();
  return dropped;
}

// Waits until the toolkit has drawn a new frame of the window's top-level window: its controls
// draw what changed at the display's next frame, not when they are changed. The toolkit is
// reached by name at run time, as uiapp.cpp does: its headers are not part of the build. True at
// once when there is no frame clock to wait for.
static bool drawFrame(wxWindow* windowP, int timeoutMs) {
  using WidgetWindow = void* (*)(void*);
  using FrameClock = void* (*)(void*);
  using FrameCounter = long long (*)(void*);
  using RequestPhase = void (*)(void*, int);
  auto widgetWindow = reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
  auto frameClock = reinterpret_cast<FrameClock>(dlsym(RTLD_DEFAULT, "gdk_window_get_frame_clock"));
  auto counter =
      reinterpret_cast<FrameCounter>(dlsym(RTLD_DEFAULT, "gdk_frame_clock_get_frame_counter"));
  auto request =
      reinterpret_cast<RequestPhase>(dlsym(RTLD_DEFAULT, "gdk_frame_clock_request_phase"));
  using DefaultSettings = void* (*)();
  using SetProperty = void (*)(void*, const char*, ...);
  auto settings =
      reinterpret_cast<DefaultSettings>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
  auto set = reinterpret_cast<SetProperty>(dlsym(RTLD_DEFAULT, "g_object_set"));
  void* widget = wxGetTopLevelParent(windowP)->GetHandle();
  if (!widgetWindow || !frameClock || !counter || !request || !settings || !set || !widget) {
    return true;
  }
  // A control's change fades in over a fifth of a second; without the fades, one frame shows
  // the end of every change.
  set(settings(), "gtk-enable-animations", 0, nullptr);
  void* window = widgetWindow(widget);
  void* clock = window ? frameClock(window) : nullptr;
  if (!clock) return true;
  const int kPhasePaint = 1 << 4;  // GDK_FRAME_CLOCK_PHASE_PAINT
  long long before = counter(clock);
  request(clock, kPhasePaint);
  return pumpUntil([&] { return counter(clock) > before; }, timeoutMs);
}

// The X server's own picture of the screen: reading it back through the toolkit's screen
// device context gives what was painted first, not what is shown now. The window draws what it
// has pending first, and the server has drawn that before this other connection reads it back.
int screenshot(wxWindow* windowP, const std::string& pngPath) {
  if (windowP && !drawFrame(windowP, 2000)) return 1;
  wxDisplayInfo toolkit = wxGetDisplayInfo();
  if (toolkit.type == wxDisplayX11 && toolkit.dpy) XSync(static_cast<Display*>(toolkit.dpy), False);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window root = DefaultRootWindow(display);
  XWindowAttributes rootAttr;
  XGetWindowAttributes(display, root, &rootAttr);
  wxRect area = windowP ? windowP->GetScreenRect() : wxRect(0, 0, rootAttr.width, rootAttr.height);
  area.Intersect(wxRect(0, 0, rootAttr.width, rootAttr.height));
  XImage* shot = area.IsEmpty() ? nullptr
                                : XGetImage(display, root, area.x, area.y, area.width, area.height,
                                            AllPlanes, ZPixmap);
  if (!shot) {
    XCloseDisplay(display);
    return 1;
  }
  wxImage image(area.width, area.height);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      unsigned long p = XGetPixel(shot, x, y);
      image.SetRGB(x, y, (p & shot->red_mask) >> 16, (p & shot->green_mask) >> 8,
                   p & shot->blue_mask);
    }
  }
  XDestroyImage(shot);
  XCloseDisplay(display);
  return image.SaveFile(wxString::FromUTF8(pngPath), wxBITMAP_TYPE_PNG) ? 0 : 1;
}

}  // namespace zkui::drive
