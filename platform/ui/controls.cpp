#include "controls.h"

#include <dlfcn.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "datetime.h"
#include "spin.h"
#include "tabstrip.h"
#include "uiimage.h"

namespace zkui {
namespace {

struct Made {
  wxWindow* parentP;
  const ControlTemplate& c;
  const ResourceBundle& bundle;
  wxWindowID id() const { return c.id; }
  wxPoint pos() const { return wxPoint(c.rect.x, c.rect.y); }
  wxSize size() const { return wxSize(c.rect.width, c.rect.height); }
  wxString text() const { return wxString::FromUTF8(c.text); }
  bool has(uint32_t bit) const { return (c.style & bit) != 0; }
  long border() const { return has(kStyleBorder) ? wxBORDER_SUNKEN : 0; }
};

long alignment(const Made& m, long centre, long right) {
  if (m.has(kStyleCenter)) return centre;
  if (m.has(kStyleRight)) return right;
  return 0;
}

wxWindow* makeStatic(const Made& m) {
  long style = alignment(m, wxALIGN_CENTRE_HORIZONTAL, wxALIGN_RIGHT) | wxST_NO_AUTORESIZE;
  return new wxStaticText(m.parentP, m.id(), m.text(), m.pos(), m.size(), style | m.border());
}

wxWindow* makeEdit(const Made& m) {
  long style = alignment(m, wxTE_CENTRE, wxTE_RIGHT);
  if (m.has(kStyleMultiline)) style |= wxTE_MULTILINE;
  if (m.has(kStylePassword)) style |= wxTE_PASSWORD;
  if (m.has(kStyleReadOnly)) style |= wxTE_READONLY;
  auto* edit = new wxTextCtrl(m.parentP, m.id(), m.text(), m.pos(), m.size(), style);
  if (m.has(kStyleNumber)) edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
  return edit;
}

wxWindow* makeButton(const Made& m) {
  auto* button = new wxButton(m.parentP, m.id(), m.text(), m.pos(), m.size());
  if (m.has(kStyleDefault)) button->SetDefault();
  return button;
}

wxWindow* makeCheck(const Made& m) {
  return new wxCheckBox(m.parentP, m.id(), m.text(), m.pos(), m.size());
}

wxWindow* makeRadio(const Made& m) {
  long style = m.has(kStyleGroup) ? wxRB_GROUP : 0;
  return new wxRadioButton(m.parentP, m.id(), m.text(), m.pos(), m.size(), style);
}

wxWindow* makeGroup(const Made& m) {
  return new wxStaticBox(m.parentP, m.id(), m.text(), m.pos(), m.size());
}

wxWindow* makeCombo(const Made& m) {
  long style = m.has(kStyleSort) ? wxCB_SORT : 0;
  if (m.has(kStyleDropList)) style |= wxCB_READONLY;
  return new wxComboBox(m.parentP, m.id(), wxString(), m.pos(), m.size(), 0, nullptr, style);
}

wxWindow* makeList(const Made& m) {
  long style = (m.has(kStyleSort) ? wxLB_SORT : 0) | wxBORDER_SUNKEN;
  return new wxListBox(m.parentP, m.id(), m.pos(), m.size(), 0, nullptr, style);
}

wxWindow* makeListView(const Made& m) {
  long style = wxLC_REPORT | wxBORDER_SUNKEN | (m.has(kStyleSingle) ? wxLC_SINGLE_SEL : 0);
  return new wxListCtrl(m.parentP, m.id(), m.pos(), m.size(), style);
}

wxWindow* makeTree(const Made& m) {
  long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_SUNKEN;
  return new wxTreeCtrl(m.parentP, m.id(), m.pos(), m.size(), style);
}

wxWindow* makeTab(const Made& m) {
  return new TabStrip(m.parentP, m.id(), m.pos(), m.size());
}

wxWindow* makeProgress(const Made& m) {
  return new wxGauge(m.parentP, m.id(), 100, m.pos(), m.size());
}

wxWindow* makeSpin(const Made& m) {
  return new SpinButton(m.parentP, m.id(), m.pos(), m.size());
}

wxWindow* makePicture(const Made& m) {
  int imageId = std::atoi(m.c.text.c_str());
  wxBitmap bitmap = bundleBitmap(m.bundle, imageId, true);
  return new wxStaticBitmap(m.parentP, m.id(), bitmap.IsOk() ? bitmap : wxNullBitmap, m.pos(),
                            m.size());
}

wxWindow* makeDate(const Made& m) {
  return new DateTimePicker(m.parentP, m.id(), m.pos(), m.size(), DateTimePicker::Kind::Date);
}

wxWindow* makeTime(const Made& m) {
  return new DateTimePicker(m.parentP, m.id(), m.pos(), m.size(), DateTimePicker::Kind::Time);
}

using Maker = wxWindow* (*)(const Made&);
struct KindMaker {
  ControlKind kind;
  Maker make;
};
const KindMaker kMakers[] = {
    {ControlKind::Static, makeStatic},     {ControlKind::Edit, makeEdit},
    {ControlKind::Button, makeButton},     {ControlKind::Check, makeCheck},
    {ControlKind::Radio, makeRadio},       {ControlKind::Group, makeGroup},
    {ControlKind::Combo, makeCombo},       {ControlKind::List, makeList},
    {ControlKind::ListView, makeListView}, {ControlKind::Tree, makeTree},
    {ControlKind::Tab, makeTab},           {ControlKind::Progress, makeProgress},
    {ControlKind::Spin, makeSpin},         {ControlKind::Picture, makePicture},
    {ControlKind::Date, makeDate},         {ControlKind::Time, makeTime},
};

}  // namespace

wxWindow* createControl(wxWindow* parentP, const ControlTemplate& c, const ResourceBundle& bundle) {
  Made m{parentP, c, bundle};
  wxWindow* w = nullptr;
  for (const KindMaker& k : kMakers) {
    if (k.kind == c.kind) w = k.make(m);
  }
  if (!w) return nullptr;
  if (m.has(kStyleDisabled)) w->Disable();
  if (m.has(kStyleHidden)) w->Hide();
  return w;
}

wxString wrapText(const wxWindow& w, const wxString& text, int width, bool longWordsOnly) {
  wxString out;
  bool firstParagraph = true;
  for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
    if (!firstParagraph) out += '\n';
    firstParagraph = false;
    wxString line;
    bool firstWord = true;
    for (wxString word : wxSplit(paragraph, ' ', '\0')) {
      wxString longer = firstWord ? word : line + " " + word;
      firstWord = false;
      if (longWordsOnly || w.GetTextExtent(longer).x <= width) {
        line = longer;
        if (!longWordsOnly || w.GetTextExtent(word).x <= width) continue;
        line.RemoveLast(word.length());  // the word goes on in pieces below
      } else if (!line.empty()) {
        out += line + '\n';
        line.clear();
      }
      // A word wider than a line: cut after the last letter that fits, one letter at least.
      while (w.GetTextExtent(word).x > width) {
        size_t fits = 1;
        while (fits < word.length() && w.GetTextExtent(word.Left(fits + 1)).x <= width) ++fits;
        out += line + word.Left(fits) + '\n';
        line.clear();
        word = word.Mid(fits);
      }
      line += word;
    }
    out += line;
  }
  return out;
}

namespace {

// The limit of each edit limitEditText was given; an edit's entry goes with the edit.
std::unordered_map<const wxTextCtrl*, unsigned long>& editLimits() {
  static std::unordered_map<const wxTextCtrl*, unsigned long> limits;
  return limits;
}

// Puts the pasted text over the range [from, to) of the edit, as much of its head as the limit
// leaves room for (the range counted as room). wxString holds whole characters (code points)
// here: the head never splits one.
void insertHead(wxTextCtrl* editP, unsigned long limit, long from, long to, const wxString& text) {
  size_t kept = editP->GetValue().length() - static_cast<size_t>(std::max(to - from, 0L));
  size_t room = limit > kept ? limit - kept : 0;
  editP->Replace(from, to, text.Left(room));
}

unsigned long limitOf(const wxTextCtrl* editP) {
  auto limit = editLimits().find(editP);
  return limit != editLimits().end() ? limit->second : 0;
}

// A paste waiting for the text of a selection; it goes with the edit if the edit goes first.
struct PasteRequest {
  wxWeakRef<wxTextCtrl> editP;
  long at;  // where a middle click pasted: over the selection when inside it; -1 for the caret
};

// The toolkit's clipboards, asked without waiting: GTK calls back once the owner of the
// selection has answered or it gave up, while the window goes on with its events (the
// clipboard of wxWidgets waits for the owner in a loop that lets no other event through, so
// that an owner that does not answer freezes the window). The toolkit is reached by name at
// run time: its headers are not part of the build. False when it cannot be reached.
using TextReceived = void (*)(void* clipboardP, const char* textP, void* dataP);
bool requestSelectionText(bool primary, TextReceived done, void* dataP) {
  using ClipboardGet = void* (*)(void* selectionAtom);
  using RequestText = void (*)(void* clipboardP, TextReceived done, void* dataP);
  static auto clipboardGet =
      reinterpret_cast<ClipboardGet>(dlsym(RTLD_DEFAULT, "gtk_clipboard_get"));
  static auto requestText =
      reinterpret_cast<RequestText>(dlsym(RTLD_DEFAULT, "gtk_clipboard_request_text"));
  if (clipboardGet == nullptr || requestText == nullptr) return false;
  // The predefined atoms of the display's PRIMARY and CLIPBOARD selections.
  constexpr uintptr_t kPrimary = 1;
  constexpr uintptr_t kClipboard = 69;
  void* clipboardP = clipboardGet(reinterpret_cast<void*>(primary ? kPrimary : kClipboard));
  if (clipboardP == nullptr) return false;
  requestText(clipboardP, done, dataP);
  return true;
}

void pasteReceived(void* /*clipboardP*/, const char* textP, void* dataP) {
  std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(dataP));
  wxTextCtrl* editP = request->editP.get();
  if (editP == nullptr || textP == nullptr || !editP->IsEditable()) return;
  unsigned long limit = limitOf(editP);
  long from = 0;
  long to = 0;
  editP->GetSelection(&from, &to);
  // The text may have grown shorter while the owner answered: the click's place stays in it.
  long at = std::min(request->at, editP->GetLastPosition());
  if (at >= 0 && (at < from || at > to)) from = to = at;
  wxString text = wxString::FromUTF8(textP);
  if (limit == 0) {
    editP->Replace(from, to, text);
  } else {
    insertHead(editP, limit, from, to, text);
  }
}

// The text of the clipboard as the clipboard of wxWidgets reads it, for a toolkit that cannot
// be asked without waiting.
wxString clipboardText() {
  wxString text;
  if (!wxTheClipboard->Open()) return text;
  wxTextDataObject data;
  if (wxTheClipboard->IsSupported(data.GetFormat()) && wxTheClipboard->GetData(data))
    text = data.GetText();
  wxTheClipboard->Close();
  return text;
}

// A paste into a limited edit keeps the head that fits: the text is asked for without waiting
// and put in once it comes, over the selection then (as the toolkit's own paste does).
void pasteHead(wxTextCtrl* editP, wxClipboardTextEvent& event) {
  unsigned long limit = limitOf(editP);
  if (limit == 0) return event.Skip();
  auto* requestP = new PasteRequest{editP, -1};
  if (requestSelectionText(false, pasteReceived, requestP)) return;
  delete requestP;
  long from = 0;
  long to = 0;
  editP->GetSelection(&from, &to);
  insertHead(editP, limit, from, to, clipboardText());
}

// The place between two characters of the edit nearest to a point of it, as wxWidgets
// positions count characters: the nearer side of the letter under the point; -1 when the
// toolkit cannot tell. A one-line entry lays its text out on one line, so the point's height
// does not matter: Pango takes a point above or below the line as on it (the toolkit's hit test
// in wxWidgets answers the text's start or end there), and says on which half of the letter
// the point is (the hit test leaves that out). The layout holds the text as the entry shows it,
// a bullet of three bytes for each letter of a password field: the place is counted in the
// layout's characters, one for each of the value's, never in its bytes. The toolkit is reached
// by name, as above.
long characterAtPoint(wxTextCtrl* editP, const wxPoint& point) {
  if (editP->IsMultiLine()) {
    long at = 0;
    return editP->HitTest(point, &at) == wxTE_HT_UNKNOWN ? -1 : at;
  }
  using GetLayout = void* (*)(void* entryP);
  using GetOffsets = void (*)(void* entryP, int* xP, int* yP);
  using XyToIndex = int (*)(void* layoutP, int x, int y, int* indexP, int* trailingP);
  using GetText = const char* (*)(void* layoutP);
  static auto getLayout = reinterpret_cast<GetLayout>(dlsym(RTLD_DEFAULT, "gtk_entry_get_layout"));
  static auto getOffsets =
      reinterpret_cast<GetOffsets>(dlsym(RTLD_DEFAULT, "gtk_entry_get_layout_offsets"));
  static auto xyToIndex =
      reinterpret_cast<XyToIndex>(dlsym(RTLD_DEFAULT, "pango_layout_xy_to_index"));
  static auto getText = reinterpret_cast<GetText>(dlsym(RTLD_DEFAULT, "pango_layout_get_text"));
  if (getLayout == nullptr || getOffsets == nullptr || xyToIndex == nullptr || getText == nullptr)
    return -1;
  void* entryP = editP->GetHandle();
  void* layoutP = entryP != nullptr ? getLayout(entryP) : nullptr;
  if (layoutP == nullptr) return -1;
  int left = 0;
  int top = 0;
  getOffsets(entryP, &left, &top);  // the scrolled text's place in the entry
  constexpr int kPangoScale = 1024;
  int index = 0;
  int trailing = 0;
  // False off the line, with the nearest place all the same.
  xyToIndex(layoutP, (point.x - left) * kPangoScale, (point.y - top) * kPangoScale, &index,
            &trailing);
  const char* textP = getText(layoutP);
  long characters = trailing;
  for (int i = 0; textP != nullptr && textP[i] != '\0' && i < index; ++i) {
    if ((static_cast<unsigned char>(textP[i]) & 0xC0) != 0x80) ++characters;
  }
  return std::min(characters, editP->GetLastPosition());
}

// Gives a one-line edit the focus as the toolkit's own click does: without selecting its whole
// text, which would also take the PRIMARY selection from its owner.
void focusAsAClick(wxTextCtrl* editP) {
  using GrabFocus = void (*)(void* entryP);
  static auto grabFocus =
      reinterpret_cast<GrabFocus>(dlsym(RTLD_DEFAULT, "gtk_entry_grab_focus_without_selecting"));
  if (editP->HasFocus()) return;
  if (editP->IsMultiLine() || grabFocus == nullptr) return editP->SetFocus();
  grabFocus(editP->GetHandle());
}

// A middle click pastes the PRIMARY selection where it clicked, over the selection when inside
// it: into a limited edit, the head that fits, where the toolkit would insert nothing. The
// click takes the focus, as the toolkit's own would: the next keys go where the paste went.
void middlePasteHead(wxTextCtrl* editP, wxMouseEvent& event) {
  long at = limitOf(editP) != 0 && editP->IsEditable()
                ? characterAtPoint(editP, event.GetPosition())
                : -1;
  if (at < 0) return event.Skip();
  auto* requestP = new PasteRequest{editP, at};
  if (!requestSelectionText(true, pasteReceived, requestP)) {
    delete requestP;
    return event.Skip();
  }
  focusAsAClick(editP);
}

// The middle button's last press on an edit: a triple click's report comes as one more press at
// the same time, without a release since the press it reports.
struct MiddlePress {
  bool down = false;
  long time = 0;
};

// Each press of a double or triple middle click comes as a press of its own and pastes once;
// the reports of the double and the triple click paste nothing more (the toolkit's own paste of
// the double click's report included).
void middlePress(wxTextCtrl* editP, MiddlePress& last, wxMouseEvent& event) {
  bool report = last.down && last.time == event.GetTimestamp();
  last = {true, event.GetTimestamp()};
  if (report && limitOf(editP) != 0 && editP->IsEditable()) return;
  middlePasteHead(editP, event);
}

void dropMiddleDoubleClick(wxTextCtrl* editP, wxMouseEvent& event) {
  if (limitOf(editP) == 0 || !editP->IsEditable()) event.Skip();
}

}  // namespace

void limitEditText(wxTextCtrl* editP, unsigned long maxChars) {
  if (editP == nullptr) return;
  editP->SetMaxLength(maxChars);
  auto [it, added] = editLimits().insert_or_assign(editP, maxChars);
  if (!added) return;
  editP->Bind(wxEVT_TEXT_PASTE, [editP](wxClipboardTextEvent& e) { pasteHead(editP, e); });
  auto last = std::make_shared<MiddlePress>();
  editP->Bind(wxEVT_MIDDLE_DOWN, [editP, last](wxMouseEvent& e) { middlePress(editP, *last, e); });
  editP->Bind(wxEVT_MIDDLE_UP, [last](wxMouseEvent& e) {
    last->down = false;
    e.Skip();
  });
  editP->Bind(wxEVT_MIDDLE_DCLICK, [editP](wxMouseEvent& e) { dropMiddleDoubleClick(editP, e); });
  editP->Bind(wxEVT_DESTROY, [editP](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == editP) editLimits().erase(editP);
    e.Skip();
  });
}

}  // namespace zkui
