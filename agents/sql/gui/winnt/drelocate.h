// The relocate dialog (template 147) of the restore windows' per-database settings: the files
// of one database, each row with its logical name and then its physical file name, which is
// edited in place, so that the user can give files new physical names for the restore.
//
// The caller sets m_listP (the tree's relocate entries) and m_firstP (the database's first
// entry) and runs the dialog (doModal). It shows the run of entries that follows m_firstP while
// they belong to the same database, edits the physical names and, on OK, writes every name
// the user edited back into the entry (changed while it differs from the backup's own name);
// Cancel leaves every entry as it was. Editing: the first row's physical name is open
// for editing when the dialog shows; a click on a row, or Left or Right on the list, opens the
// selected row's; Up and Down end the edit and open the row above or below (the same row at
// either end); Enter ends the edit where it is, Escape drops it; neither closes the dialog while
// a name is open. An edit ended with an empty text gives the file the backup's own name
// (szBackupPhysicalName) back; a text of more than 260
// bytes (what the entry holds) is refused with zmsg::GUI_RELOCATE_NAME_TOO_LONG, which names the
// file and the limit, and the row opens again with the text; OK then keeps the dialog open, so no
// name is ever cut short. User-interface thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dfcidlg.h"
#include "drestree.h"

class wxKeyEvent;
class wxListCtrl;
class wxListEvent;

constexpr int DRELOCATE_TEMPLATE_ID = 147;
constexpr size_t DRELOCATE_MAX_CHARS = 260;  // bytes of a physical name

enum DRelocateControl : int {
  IDC_RELOCATE_LIST = 1198,
  IDC_RELOCATE_HELP = 1202,
};

// The column headers, strings of the resource bundle.
enum DRelocateString : int {
  IDS_RELOCATE_PHYSICAL = 14701,
  IDS_RELOCATE_LOGICAL = 14702,
};

class DRelocate : public DFciDialog {
 public:
  explicit DRelocate(wxWindow* parentP) : DFciDialog(DRELOCATE_TEMPLATE_ID, parentP) {}

  CLinkedList<DRelocateEntry>* m_listP = nullptr;
  DRelocateEntry* m_firstP = nullptr;

  // The row whose physical name is open for editing, -1 for none; how many edits have been opened.
  long editingRow() const { return m_editRow; }
  int editsOpened() const { return m_editsOpened; }

 protected:
  void onInitDialog() override;
  bool onCommand(int id) override;
  void onOK() override;
  bool onNotify(const zkui::Notification& n) override;

 private:
  wxListCtrl* list() const;
  void setLVHeader();
  void editRow(long row);
  void endEdit(bool cancel);
  void onEndLabelEdit(wxListEvent& event);
  void onListKey(wxListEvent& event);
  void onEditKey(wxKeyEvent& event);
  void refuseLongName(long row, const std::string& text);

  std::vector<DRelocateEntry*> m_rows;  // the entry of each row
  std::vector<bool> m_edited;           // whether the row's name was edited, for OK
  long m_editRow = -1;
  int m_editsOpened = 0;
  int m_lastKey = -1;      // the arrow key that ended the last edit, -1 for none
  bool m_refused = false;  // an edit ended with a name too long since OK began
};
