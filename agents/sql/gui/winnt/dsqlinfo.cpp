/*
 * Fills the SQL Server information dialog from a logged server query and keeps it no taller than
 * the screen; once the dialog shows, each value control stays right-aligned to it as it is
 * resized.
 */
#include "dsqlinfo.h"

#include <wx/display.h>

#include "dmsgbox.h"
#include "dpagechild.h"

void DSqlInfo::onInitDialog() {
  DFciDialog::onInitDialog();
  m_rows = sqlInfoRows(querySqlInfo(DSqlInfoLog::Logged), messageText(zmsg::NOT_AVAILABLE));
  int height = window()->GetSize().GetHeight();
  int screenHeight = wxDisplay(window()).GetGeometry().GetHeight();
  // A template taller than the display is cut to 5 pixels under the screen height (800 on a 768
  // screen gives 763); minimum and maximum height are both this value, so only the width can
  // change.
  m_heightLimit = screenHeight < height ? screenHeight - 5 : height;
  window()->SetSizeHints(window()->GetMinWidth(), m_heightLimit, -1, m_heightLimit);
  for (const DSqlInfoRow& row : m_rows) {
    setItemText(row.valueId, row.text);
    enableItem(row.valueId, row.enabled);
    enableItem(row.labelId, row.enabled);
  }
}

void DSqlInfo::onSize(int width, int height) {
  DFciDialog::onSize(width, height);
  // Screen rectangles exist only once the window shows; until then the template's places stand.
  if (!window()->IsShownOnScreen()) return;
  DPageChildWnd layout;
  for (const DSqlInfoRow& row : m_rows) {
    layout.alignWindowToRect(control(row.valueId), window(),
                             PAGE_ALIGN_RIGHT_TO_RIGHT | PAGE_ALIGN_KEEP_ORIGIN, 7, 7, nullptr);
  }
}
