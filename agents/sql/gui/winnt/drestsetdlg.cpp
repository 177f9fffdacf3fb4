/*
 * Implements the restore settings dialogs that the restore controller asks through. Each ask fills
 * a modal dialog with the current value and writes the edited value back only when the user
 * confirms with OK, returning whether it did. The relocation editor instead gets the caller's list
 * and its first entry, and reports nothing back.
 */
#include "drestsetdlg.h"

#include "dinto.h"
#include "drelocate.h"
#include "dstandby.h"

// The dialogs refuse what the settings' entries cannot hold.
static_assert(DINTO_MAX_BYTES == RESTORE_INTO_NAME_SIZE - 1);
static_assert(DSTANDBY_MAX_BYTES == RESTORE_PATH_SIZE - 1);

namespace {

class DRestoreDialogs : public DRestoreSettingsDialogs {
 public:
  bool askIntoName(std::string* nameP) override {
    DInto dialog(nullptr);
    dialog.m_intoName = *nameP;
    if (dialog.doModal() != zkui::kIdOk) return false;
    *nameP = dialog.m_intoName;
    return true;
  }
  bool askUndoFile(std::string* fileP) override {
    DStandby dialog(nullptr);
    dialog.m_undoFile = *fileP;
    if (dialog.doModal() != zkui::kIdOk) return false;
    *fileP = dialog.m_undoFile;
    return true;
  }
  // Unlike the two asks, the dialog's outcome is not reported to the caller.
  void editRelocations(CLinkedList<DRelocateEntry>* listP, DRelocateEntry* firstP) override {
    DRelocate dialog(nullptr);
    dialog.m_listP = listP;
    dialog.m_firstP = firstP;
    dialog.doModal();
  }
};

}  // namespace

DRestoreSettingsDialogs& theRestoreSettingsDialogs() {
  // Built on the first call and shared by every later one.
  static DRestoreDialogs dialogs;
  return dialogs;
}
