/*
 * Helpers for the program's dialogs: pin a top-level dialog at its current size, refuse saving a
 * text over its byte limit, and enable a control only if it is found.
 */
#include "dfcidlg.h"

#include <wx/toplevel.h>

void fixDialogSize(zkui::Dialog& dialog) {
  if (dynamic_cast<wxTopLevelWindow*>(dialog.window()) == nullptr) return;
  wxSize size = dialog.window()->GetSize();
  dialog.window()->SetSizeHints(size, size);
}

void refuseLongerThan(zkui::DataExchange& dx, int id, const std::string& text, size_t maxBytes,
                      int msgNum) {
  // Checks only while saving and before any earlier refusal; size() counts bytes, so 60 three-byte
  // characters (180 bytes) exceed a 128-byte limit.
  if (!dx.saving() || dx.failed() || text.size() <= maxBytes) return;
  dx.refuse(id, messageText(msgNum, text.size(), static_cast<unsigned>(maxBytes)));
}

void DFciDialog::fixSize() {
  fixDialogSize(*this);
}

void DFciDialog::enableItem(int id, bool enable) {
  if (wxWindow* controlP = control(id)) controlP->Enable(enable);
}
