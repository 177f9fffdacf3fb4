// The restore windows' settings dialogs on a display: the restore-into and undo-file edits
// with their limits, and the relocate dialog's label editing row by row. With
// ZARNAK_SCREENSHOTS set, the dialogs are written there as PNG files.
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dinto.h"
#include "drelocate.h"
#include "drestwin_testutil.h"
#include "dstandby.h"
#include "storedbackup_testutil.h"

namespace {

using zkui::drive::pumpUntil;

class RestoreDialogs : public RestoreWindowsFixture<StoredBackupFixture> {
 protected:
  // An entry whose backup keeps the file at backupP (by default where it is now).
  static void add(CLinkedList<DRelocateEntry>& list, const SqlHublorDbElement* dbP,
                  const char* logicalP, const char* physicalP, const char* backupP = nullptr) {
    DRelocateEntry entry{};
    entry.dbInfoP = dbP;
    std::snprintf(entry.szLogicalName, sizeof entry.szLogicalName, "%s", logicalP);
    std::snprintf(entry.szPhysicalName, sizeof entry.szPhysicalName, "%s", physicalP);
    std::snprintf(entry.szBackupPhysicalName, sizeof entry.szBackupPhysicalName, "%s",
                  backupP != nullptr ? backupP : physicalP);
    entry.changed = backupP != nullptr ? 1 : 0;
    list.addTail(&entry);
  }
  static wxListCtrl* relocateList(wxDialog& d) {
    return dynamic_cast<wxListCtrl*>(zkui::drive::find(IDC_RELOCATE_LIST, &d));
  }
  // Types `textP` (unless null) into the open edit and presses `key`: an arrow ends the edit and
  // opens the next one, Enter only ends it. `editing` takes the row edited afterwards.
  static void endEdit(DRelocate& dialog, wxListCtrl* listP, const char* textP, int key,
                      std::vector<long>& editing) {
    wxTextCtrl* editP = listP->GetEditControl();
    ASSERT_NE(editP, nullptr);
    int opened = dialog.editsOpened();
    if (textP != nullptr) zkui::drive::type(editP, textP);
    wxWeakRef<wxTextCtrl> editor(editP);
    zkui::drive::key(key, 0, editP);
    EXPECT_TRUE(pumpUntil([&] {
      return key == WXK_RETURN
                 ? dialog.editingRow() < 0
                 : dialog.editsOpened() > opened && listP->GetEditControl() != nullptr;
    }));
    editing.push_back(dialog.editingRow());
  }
  // The physical names of the entries, each followed by " changed" when it was.
  static std::vector<std::string> physicalNames(CLinkedList<DRelocateEntry>& list) {
    std::vector<std::string> names;
    for (DRelocateEntry* eP = list.getFirst(); eP != nullptr; eP = list.getNext(eP)) {
      names.push_back(std::string(eP->szPhysicalName) + (eP->changed ? " changed" : ""));
    }
    return names;
  }
};

// Each edit takes its longest text and no more; OK gives back what it holds. A database name
// of 128 characters is taken whole whatever their width (here 3 bytes each, 384 bytes).
TEST_F(RestoreDialogs, IntoAndUndoFileEditsStopAtTheirLongestText) {
  struct Case {
    int maxChars;
    int editId;
    const char* letter;
    const char* shot;
  };
  auto repeat = [](const char* letter, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += letter;
    return text;
  };
  for (const Case& c : {Case{DINTO_MAX_CHARS, IDC_INTO_NAME, "\u20ac", "zarnaksql-into.png"},
                        Case{DSTANDBY_MAX_CHARS, IDC_STANDBY_FILE, "y", "zarnaksql-standby.png"}}) {
    DInto into(nullptr);
    DStandby standby(nullptr);
    zkui::Dialog& dialog = c.editId == IDC_INTO_NAME ? static_cast<zkui::Dialog&>(into) : standby;
    std::string preset;
    size_t held = 0;
    zkui::drive::whenModal([&](wxDialog& d) {
      wxWindow* editP = zkui::drive::find(c.editId, &d);
      preset = zkui::drive::text(editP);
      zkui::drive::type(editP, repeat(c.letter, c.maxChars + 1));
      held = wxString::FromUTF8(zkui::drive::text(editP)).length();
      zkui::drive::type(editP, repeat(c.letter, c.maxChars));
      shoot(&d, c.shot);
      zkui::drive::click(zkui::kIdOk, &d);
      if (d.IsShown()) zkui::drive::click(zkui::kIdCancel, &d);  // refused: the test goes on
    });
    into.m_intoName = "Before";
    standby.m_undoFile = "Before";
    EXPECT_EQ(dialog.doModal(), zkui::kIdOk);
    EXPECT_EQ(preset, "Before");
    EXPECT_LE(held, static_cast<size_t>(c.maxChars));
    const std::string& result = c.editId == IDC_INTO_NAME ? into.m_intoName : standby.m_undoFile;
    EXPECT_EQ(result, repeat(c.letter, c.maxChars));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0];
  }
  // The undo file loses its leading blanks; blanks alone leave no file.
  const std::pair<const char*, const char*> kUndo[] = {{"  /undo/a.und", "/undo/a.und"},
                                                       {"   ", ""}};
  for (const auto& undo : kUndo) {
    DStandby standby(nullptr);
    zkui::drive::whenModal([&undo](wxDialog& d) {
      zkui::drive::type(IDC_STANDBY_FILE, undo.first, &d);
      zkui::drive::click(zkui::kIdOk, &d);
    });
    EXPECT_EQ(standby.doModal(), zkui::kIdOk);
    EXPECT_EQ(standby.m_undoFile, undo.second);
  }
}

// The undo file's edit counts characters, its entry bytes: a name of wide characters within
// the edit's count but beyond the entry's bytes is refused with a message that gives both
// numbers, the dialog stays open with the text, and the name is taken once it fits. Nothing is
// cut short. (The database name's 128 characters always fit its entry's 512 bytes.)
TEST_F(RestoreDialogs, TheUndoFileRefusesANameWiderThanItsEntry) {
  std::string longUndo = "/undo/", fittingUndo = "/undo/";
  for (int i = 0; i < 130; ++i) longUndo += "\u00e9";     // 136 characters, 266 bytes
  for (int i = 0; i < 127; ++i) fittingUndo += "\u00e9";  // 260 bytes
  DStandby standby(nullptr);
  bool openAfterOk = false;
  std::string kept;
  zkui::drive::whenModal([&](wxDialog& d) {
    wxWindow* editP = zkui::drive::find(IDC_STANDBY_FILE, &d);
    zkui::drive::type(editP, longUndo);
    shoot(&d, "zarnaksql-standby-wide.png");
    zkui::drive::click(zkui::kIdOk, &d);
    EXPECT_TRUE(pumpUntil([&] { return !m_boxes.empty(); })) << "the refusal";
    openAfterOk = d.IsShown();
    kept = zkui::drive::text(editP);
    zkui::drive::type(editP, fittingUndo);
    zkui::drive::click(zkui::kIdOk, &d);
  });
  EXPECT_EQ(standby.doModal(), zkui::kIdOk);
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(kept, longUndo);
  EXPECT_EQ(
      m_boxes,
      (std::vector<std::string>{messageText(zmsg::GUI_UNDO_FILE_TOO_LONG, size_t{266}, 260u)}));
  EXPECT_EQ(standby.m_undoFile, fittingUndo);
}

// The dialog shows one database's files, the logical name first and the physical name, which
// the editor covers, after it; Up and Down move the edit between rows and stay at the ends, an
// empty label gives the backup's own name (here the name shown), Enter ends the edit without
// closing, and OK writes the changed names back.
TEST_F(RestoreDialogs, RelocateEditsTheLabelsRowByRow) {
  SqlHublorDbElement books{};
  SqlHublorDbElement other{};
  CLinkedList<DRelocateEntry> list;
  add(list, &books, "books_data", "/data/books.mdf");
  add(list, &books, "books_g2", "/data/books_g2.ndf");
  add(list, &books, "books_log", "/data/books.ldf");
  add(list, &other, "other_data", "/data/other.mdf");
  DRelocate dialog(nullptr);
  dialog.m_listP = &list;
  dialog.m_firstP = list.getFirst();
  int rows = 0;
  std::string firstColumn, secondColumn, firstHeader, edited;
  bool editorOnPhysical = false;
  std::vector<long> editing;
  bool openAfterEnter = false;
  zkui::drive::whenModal([&](wxDialog& d) {
    wxListCtrl* listP = relocateList(d);
    ASSERT_NE(listP, nullptr);
    rows = listP->GetItemCount();
    firstColumn = listP->GetItemText(1, 0).utf8_string();
    secondColumn = listP->GetItemText(1, 1).utf8_string();
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    listP->GetColumn(0, header);
    firstHeader = header.GetText().utf8_string();
    ASSERT_TRUE(pumpUntil([&] { return dialog.editingRow() == 0; }));
    edited = zkui::drive::text(listP->GetEditControl());
    // The editor stands right of the logical name's column.
    wxPoint at = listP->ScreenToClient(listP->GetEditControl()->GetScreenPosition());
    editorOnPhysical = at.x >= listP->GetColumnWidth(0) - 1;
    // Each arrow ends the edit and opens the next one; Enter only ends it.
    auto step = [&](const char* textP, int key) { endEdit(dialog, listP, textP, key, editing); };
    step(nullptr, WXK_UP);  // the first row stays
    step("/new/books.mdf", WXK_DOWN);
    step("", WXK_DOWN);       // empty: the backup's own name, which it has
    step(nullptr, WXK_DOWN);  // the last row stays
    step(nullptr, WXK_UP);
    shoot(&d, "zarnaksql-relocate.png");
    step("/new/books_g2.ndf", WXK_RETURN);
    openAfterEnter = d.IsShown();
    zkui::drive::click(zkui::kIdOk, &d);
  });
  EXPECT_EQ(dialog.doModal(), zkui::kIdOk);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(firstColumn, "books_g2");
  EXPECT_EQ(secondColumn, "/data/books_g2.ndf");
  EXPECT_EQ(firstHeader, "Logical File Name");
  EXPECT_EQ(edited, "/data/books.mdf");
  EXPECT_TRUE(editorOnPhysical);
  EXPECT_EQ(editing, (std::vector<long>{0, 1, 2, 2, 1, -1}));
  EXPECT_TRUE(openAfterEnter);
  EXPECT_EQ(physicalNames(list),
            (std::vector<std::string>{"/new/books.mdf changed", "/new/books_g2.ndf changed",
                                      "/data/books.ldf", "/data/other.mdf"}));
}

// An emptied name gives the file the backup's own name back, and the edits reach the entries on
// OK only: Cancel leaves every entry as it was, however the rows were edited.
TEST_F(RestoreDialogs, RelocateEmptiedGivesTheBackupsNameBackAndCancelChangesNothing) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    SqlHublorDbElement books{};
    CLinkedList<DRelocateEntry> list;
    add(list, &books, "books_data", "/moved/books.mdf", "/data/books.mdf");
    add(list, &books, "books_log", "/data/books.ldf");
    DRelocate dialog(nullptr);
    dialog.m_listP = &list;
    dialog.m_firstP = list.getFirst();
    std::string shownAfterEmptying;
    std::vector<long> editing;
    zkui::drive::whenModal([&](wxDialog& d) {
      wxListCtrl* listP = relocateList(d);
      ASSERT_NE(listP, nullptr);
      ASSERT_TRUE(pumpUntil([&] { return dialog.editingRow() == 0; }));
      endEdit(dialog, listP, "", WXK_DOWN, editing);
      shownAfterEmptying = listP->GetItemText(0, 1).utf8_string();
      endEdit(dialog, listP, "/new/books.ldf", WXK_RETURN, editing);
      zkui::drive::click(ok ? zkui::kIdOk : zkui::kIdCancel, &d);
    });
    EXPECT_EQ(dialog.doModal(), ok ? zkui::kIdOk : zkui::kIdCancel);
    EXPECT_EQ(editing, (std::vector<long>{1, -1}));
    EXPECT_EQ(shownAfterEmptying, "/data/books.mdf");
    EXPECT_EQ(physicalNames(list),
              ok ? (std::vector<std::string>{"/data/books.mdf", "/new/books.ldf changed"})
                 : (std::vector<std::string>{"/moved/books.mdf changed", "/data/books.ldf"}));
  }
}

// A physical name longer than the entry holds is refused whole with a message that names the
// file and the limit; the row opens again with it, OK keeps the dialog open, and no entry takes
// a name cut short. Once shortened, the name is taken.
TEST_F(RestoreDialogs, RelocateRefusesANameTooLongAndKeepsTheDialogOpen) {
  SqlHublorDbElement books{};
  CLinkedList<DRelocateEntry> list;
  add(list, &books, "books_data", "/data/books.mdf");
  add(list, &books, "books_log", "/data/books.ldf");
  DRelocate dialog(nullptr);
  dialog.m_listP = &list;
  dialog.m_firstP = list.getFirst();
  const std::string longName = "/" + std::string(295, 'p') + ".mdf";  // 300 bytes
  std::string reopened;
  bool openAfterOk = false;
  zkui::drive::whenModal([&](wxDialog& d) {
    wxListCtrl* listP = relocateList(d);
    ASSERT_NE(listP, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return dialog.editingRow() == 0; }));
    zkui::drive::type(listP->GetEditControl(), longName);
    zkui::drive::key(WXK_RETURN, 0, listP->GetEditControl());
    EXPECT_TRUE(pumpUntil([&] { return !m_boxes.empty() && dialog.editingRow() == 0; }));
    reopened = zkui::drive::text(listP->GetEditControl());
    zkui::drive::click(zkui::kIdOk, &d);
    EXPECT_TRUE(pumpUntil([&] { return m_boxes.size() == 2 && dialog.editingRow() == 0; }));
    openAfterOk = d.IsShown();
    zkui::drive::type(listP->GetEditControl(), "/new/books.mdf");
    zkui::drive::click(zkui::kIdOk, &d);
  });
  EXPECT_EQ(dialog.doModal(), zkui::kIdOk);
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_NE(m_boxes[0].find("books_data"), std::string::npos) << m_boxes[0];
  EXPECT_NE(m_boxes[0].find("300"), std::string::npos) << m_boxes[0];
  EXPECT_NE(m_boxes[0].find("260"), std::string::npos) << m_boxes[0];
  EXPECT_EQ(reopened, longName);
  EXPECT_TRUE(openAfterOk);
  EXPECT_STREQ(list.getFirst()->szPhysicalName, "/new/books.mdf");
  EXPECT_STREQ(list.getNext(list.getFirst())->szPhysicalName, "/data/books.ldf");
}

}  // namespace
