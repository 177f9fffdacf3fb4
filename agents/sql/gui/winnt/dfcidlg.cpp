#include "dfcidlg.h"

#include <wx/toplevel.h>

void fixDialogSize(zkui::Dialog& dialog) {
  if (dynamic_cast<wxTopLevelWindow*>(dialog.window()) == nullptr) return;
  wxSize size = dialog.window()->GetSize();
  dialog.window()->SetSizeHints(size, size);
}

void DFciDialog::fixSize() {
  fixDialogSize(*this);
}

void DFciDialog::enableItem(int id, bool enable) {
  if (wxWindow* controlP = control(id)) controlP->Enable(enable);
}
