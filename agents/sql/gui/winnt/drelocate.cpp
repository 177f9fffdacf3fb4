#include "drelocate.h"

#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "agtrc.h"
#include "agttrc.h"
#include "dmsgbox.h"
#include "help.h"
#include "msgout.h"
#include "resbundle.h"

namespace {

constexpr char kHelpFile[] = "zarnaksql.hlp";
constexpr int kPhysicalMinWidth = 305;
constexpr int kLogicalMinWidth = 140;
// The columns as the user sees them: the logical name first, then the physical name, which the
// user edits.
constexpr int kLogicalColumn = 0;
constexpr int kPhysicalColumn = 1;

// The larger of the minimum and five quarters of the header's width.
int columnWidth(wxListCtrl* listP, const std::string& header, int minimum) {
  int text = listP->GetTextExtent(wxString::FromUTF8(header)).GetWidth();
  return std::max(minimum, text * 5 / 4);
}

}  // namespace

wxListCtrl* DRelocate::list() const {
  return dynamic_cast<wxListCtrl*>(control(IDC_RELOCATE_LIST));
}

void DRelocate::setLVHeader() {
  wxListCtrl* listP = list();
  std::string physical = zkui::resString(IDS_RELOCATE_PHYSICAL).value_or("");
  std::string logical = zkui::resString(IDS_RELOCATE_LOGICAL).value_or("");
  // The logical name comes first although the physical name is the one the user edits: the
  // layer's list edits only a row's label in place, so the label holds the logical name and
  // the editor is moved over the physical name's cell (editRow).
  listP->InsertColumn(kLogicalColumn, wxString::FromUTF8(logical), wxLIST_FORMAT_LEFT,
                      columnWidth(listP, logical, kLogicalMinWidth));
  listP->InsertColumn(kPhysicalColumn, wxString::FromUTF8(physical), wxLIST_FORMAT_LEFT,
                      columnWidth(listP, physical, kPhysicalMinWidth));
}

void DRelocate::onInitDialog() {
  fixSize();
  DFciDialog::onInitDialog();
  wxListCtrl* listP = list();
  if (listP == nullptr) return;
  setLVHeader();
  m_rows.clear();
  m_edited.clear();
  for (DRelocateEntry* entryP = m_firstP;
       entryP != nullptr && m_listP != nullptr && entryP->dbInfoP == m_firstP->dbInfoP;
       entryP = m_listP->getNext(entryP)) {
    long row = static_cast<long>(m_rows.size());
    listP->InsertItem(row, wxString::FromUTF8(entryP->szLogicalName));
    listP->SetItem(row, kPhysicalColumn, wxString::FromUTF8(entryP->szPhysicalName));
    m_rows.push_back(entryP);
    m_edited.push_back(false);
  }
  listP->Bind(wxEVT_LIST_END_LABEL_EDIT, &DRelocate::onEndLabelEdit, this);
  listP->Bind(wxEVT_LIST_KEY_DOWN, &DRelocate::onListKey, this);
  listP->SetFocus();
  // The first row opens once the dialog shows.
  window()->CallAfter([this] { editRow(0); });
}

void DRelocate::editRow(long row) {
  wxListCtrl* listP = list();
  if (listP == nullptr || row < 0 || row >= listP->GetItemCount() || m_editRow >= 0) return;
  listP->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  listP->EnsureVisible(row);
  wxTextCtrl* editP = listP->EditLabel(row);
  if (editP == nullptr) return;
  // The editor opens on the label; it moves over the physical name and takes its text.
  wxRect cell;
  if (listP->GetSubItemRect(row, kPhysicalColumn, cell)) {
    wxPoint origin = editP->GetParent()->GetPosition();
    editP->SetSize(cell.x - origin.x, cell.y - origin.y, cell.width, cell.height);
  }
  editP->ChangeValue(listP->GetItemText(row, kPhysicalColumn));
  editP->SelectAll();
  m_editRow = row;
  ++m_editsOpened;
  // No length limit in the editor: it would cut a longer text silently; the end of the edit
  // refuses it whole.
  editP->Bind(wxEVT_CHAR_HOOK, &DRelocate::onEditKey, this);
}

// The label editor ends later: it goes away inside its own key handling otherwise.
void DRelocate::endEdit(bool cancel) {
  window()->CallAfter([this, cancel] {
    if (wxListCtrl* listP = list(); listP != nullptr && m_editRow >= 0) listP->EndEditLabel(cancel);
  });
}

void DRelocate::onEditKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_DOWN:
      m_lastKey = event.GetKeyCode();
      return endEdit(false);
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      m_lastKey = -1;
      return endEdit(false);
    case WXK_ESCAPE:
      m_lastKey = -1;
      return endEdit(true);
    default:
      event.Skip();
  }
}

void DRelocate::onEndLabelEdit(wxListEvent& event) {
  long row = event.GetIndex();
  m_editRow = -1;
  // The label keeps the logical name whatever the edit gave: the text is the physical name's.
  event.Veto();
  std::string text = event.GetLabel().utf8_string();
  wxListCtrl* listP = list();
  bool known = listP != nullptr && row >= 0 && row < static_cast<long>(m_rows.size());
  // An empty text gives the file the backup's own name back.
  if (known && text.empty()) text = m_rows[row]->szBackupPhysicalName;
  if (known && !event.IsEditCancelled() && !text.empty() &&
      text != listP->GetItemText(row, kPhysicalColumn).utf8_string()) {
    // A text too long for the record is refused and the row opens again with it, so that the
    // user shortens it.
    if (text.size() > DRELOCATE_MAX_CHARS) {
      m_lastKey = -1;
      refuseLongName(row, text);
      return;
    }
    // The entry takes the name on OK only: Cancel leaves every entry as it was.
    listP->SetItem(row, kPhysicalColumn, wxString::FromUTF8(text));
    m_edited[row] = true;
  }
  int key = m_lastKey;
  m_lastKey = -1;
  if (key != WXK_UP && key != WXK_DOWN) return;
  long last = static_cast<long>(m_rows.size()) - 1;
  long next = key == WXK_DOWN ? std::min(row + 1, last) : std::max(row - 1, 0L);
  window()->CallAfter([this, next] { editRow(next); });
}

void DRelocate::refuseLongName(long row, const std::string& text) {
  m_refused = true;
  std::string message = messageText(zmsg::GUI_RELOCATE_NAME_TOO_LONG, m_rows[row]->szLogicalName,
                                    text.size(), static_cast<unsigned>(DRELOCATE_MAX_CHARS));
  showMessageBox(message.c_str(), DMSG_ERROR);
  window()->CallAfter([this, row, text] {
    editRow(row);
    if (wxListCtrl* listP = list(); listP != nullptr && listP->GetEditControl() != nullptr) {
      listP->GetEditControl()->ChangeValue(wxString::FromUTF8(text));
    }
  });
}

void DRelocate::onListKey(wxListEvent& event) {
  int key = event.GetKeyCode();
  if (key != WXK_LEFT && key != WXK_RIGHT) return event.Skip();
  wxListCtrl* listP = list();
  editRow(listP->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

bool DRelocate::onNotify(const zkui::Notification& n) {
  if (n.id == IDC_RELOCATE_LIST && n.kind == zkui::NotifyKind::Click && n.row >= 0) {
    editRow(n.row);
  }
  return false;
}

bool DRelocate::onCommand(int id) {
  if (id != IDC_RELOCATE_HELP) return DFciDialog::onCommand(id);
  zkui::help({kHelpFile, zkui::HelpCommand::Key, 0, messageText(zmsg::GUI_HELPKEY_RELOCATE)});
  return true;
}

// The physical names of the edited rows are written back, each marked changed while it differs
// from the backup's own; a name refused as too long keeps the dialog open.
void DRelocate::onOK() {
  wxListCtrl* listP = list();
  m_refused = false;
  if (listP != nullptr && m_editRow >= 0) listP->EndEditLabel(false);
  if (m_refused) return;
  for (long row = 0;
       listP != nullptr && row < static_cast<long>(m_rows.size()) && row < listP->GetItemCount();
       ++row) {
    if (!m_edited[row]) continue;
    DRelocateEntry* entryP = m_rows[row];
    std::string name = listP->GetItemText(row, kPhysicalColumn).utf8_string();
    std::snprintf(entryP->szPhysicalName, sizeof entryP->szPhysicalName, "%s", name.c_str());
    entryP->changed = name != entryP->szBackupPhysicalName ? 1 : 0;
  }
  endDialog(zkui::kIdOk);
}
