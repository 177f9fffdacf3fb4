// The backup controller's list views: the rows of the backup pages' lists for the selected tree
// item, and their check pictures kept in step with the tree.
#include <cstdio>
#include <string>

#include "agtrc.h"
#include "agttrc.h"
#include "dbkctl.h"
#include "dbktree.h"
#include "dlistcols.h"
#include "dmsgbox.h"
#include "msgout.h"

namespace {

// Because the terminator takes one of the 20 bytes, setHeader cuts each header message to at most
// 19 characters.
constexpr size_t kHeaderSize = 20;      // a header's text with its terminator
// collect stops adding failure lines once the text would pass 1024 characters, and puts a "\n..."
// marker in their place while four more characters still fit.
constexpr size_t kErrorTextMax = 1024;  // the failures collected for one box

// One list column: the message number of its header text, its alignment and its minimum width, all
// handed to listAddColumn.
struct Column {
  int msgNum;
  DListAlign align;
  int minWidth;
};

// Servers list: column 1 gets the "major.minor" version and column 2 gets "Yes" or "No", both in
// cgUpdateServerList.
constexpr Column kServerColumns[] = {{zmsg::GUI_COL_NAME, DListAlign::Left, 130},
                                     {zmsg::GUI_COL_VERSION, DListAlign::Left, 80},
                                     {zmsg::GUI_COL_CLUSTERED, DListAlign::Centre, 80}};
// Database list: cgUpdateDb fills columns 1 to 4 in this order, and column 4 holds either the
// status text or the options text.
constexpr Column kDbColumns[] = {{zmsg::GUI_COL_NAME, DListAlign::Left, 100},
                                 {zmsg::GUI_COL_SPACE_USED, DListAlign::Right, 80},
                                 {zmsg::GUI_COL_LOG_SPACE_USED, DListAlign::Right, 80},
                                 {zmsg::GUI_COL_COMPAT_LEVEL, DListAlign::Left, 80},
                                 {zmsg::GUI_COL_OPTIONS, DListAlign::Left, 800}};
// Group list: column 1 is filled in cgUpdateGroupList.
constexpr Column kGroupColumns[] = {{zmsg::GUI_COL_NAME, DListAlign::Left, 150},
                                    {zmsg::GUI_COL_SPACE_USED, DListAlign::Right, 100}};
// File list: cgUpdateFile fills column 1 with the physical name, trailing spaces trimmed, and
// column 2 with the space used.
constexpr Column kFileColumns[] = {{zmsg::GUI_COL_NAME, DListAlign::Left, 100},
                                   {zmsg::GUI_COL_PHYSICAL_NAME, DListAlign::Left, 200},
                                   {zmsg::GUI_COL_SPACE_USED, DListAlign::Right, 80}};

// Each column's header is its message, the width the larger of the minimum and five quarters
// of the header's width.
template <size_t N>
void setHeader(DListCtrl* listP, const Column (&columns)[N]) {
  // A page without a list control gets no headers.
  if (listP == nullptr) return;
  for (size_t i = 0; i < N; ++i) {
    std::string header = messageText(columns[i].msgNum).substr(0, kHeaderSize - 1);
    // The array index becomes the column index, so the order of entries must match the column
    // numbers used with setItemText.
    listAddColumn(listP, static_cast<int>(i), header, columns[i].align, columns[i].minWidth);
  }
}

// The options of a database, each after ", " but the first.
std::string databaseOptions(const SqlDatabaseElement& db) {
  // Pairs a pointer to one of the database's flag fields with the text shown when that flag is
  // set.
  struct Option {
    int32_t SqlDatabaseElement::*flag;
    const char* textP;
  };
  // Every text starts with ", ", so the options can simply be concatenated and only the first
  // separator needs removing.
  static const Option kOptions[] = {
      {&SqlDatabaseElement::bDbIsSystemDatabase, ", System Database"},
      {&SqlDatabaseElement::bDbIsTruncateLogOnCheckpoint, ", Truncate log on checkpoint"},
      {&SqlDatabaseElement::bDbIsSelectIntoBulkCopy, ", Select into / bulk copy"},
      {&SqlDatabaseElement::bDbIsDboUseOnly, ", Db Owner Use Only"},
      {&SqlDatabaseElement::bDbIsReadOnly, ", Read only"},
      {&SqlDatabaseElement::bDbIsSingleUser, ", Single user"},
  };
  std::string text;
  for (const Option& o : kOptions) {
    // A flag counts only when it equals exactly 1; any other value leaves its option out.
    if (db.*o.flag == 1) text += o.textP;
  }
  // Drops the leading ", " of the first option; for example, System and Read only give "System
  // Database, Read only", and no flags give "".
  return text.size() >= 2 ? text.substr(2) : text;
}

// Removes trailing spaces only, not tabs; an empty or all-space name gives an empty string.
std::string trimRight(const char* textP) {
  std::string text = textP;
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// A row's state picture: its tree item's picture plus one.
int stateOf(DBackupTreeBase* viewP, const void* recordP) {
  // List state images are numbered one above tree images; toggledState and cgUpdateListState keep
  // the same offset, and the toggles subtract it again.
  return viewP->imageOf(recordP) + 1;
}

// Calls rowFn(row, record) for the node's children, from its first for its count, ending early
// at the end of the list.
template <class Record, class RowFn>
void eachChild(DTreeNodeData* nodeP, RowFn rowFn) {
  // pLL is the list that holds the children and first is the first child; without pLL, only that
  // first child is visited.
  auto* listP = static_cast<CLinkedList<Record>*>(nodeP->pLL);
  auto* recordP = static_cast<Record*>(nodeP->first);
  // row counts from 0 and is used as the list insert position.
  for (int row = 0; row < nodeP->count && recordP != nullptr; ++row) {
    rowFn(row, recordP);
    recordP = listP != nullptr ? listP->getNext(recordP) : nullptr;
  }
}

void showSqlFailure(const std::string& text) {
  showMessageNumber(zmsg::SQL_CALL_FAILED, DMSG_WARNING, text.c_str());
}

// Appends a line to the collected failures while they stay within one box's share.
void collect(std::string* textP, const std::string& line) {
  // The +1 is the newline that goes before every line, including the first, e.g. 1000 characters
  // plus a 23-character line makes exactly 1024 and fits.
  if (textP->size() + 1 + line.size() <= kErrorTextMax) {
    *textP += "\n" + line;
  } else if (textP->size() + 4 <= kErrorTextMax) {
    *textP += "\n...";
  }
}

}  // namespace

// Page and tree 0 show databases.
void DBackupController::cgLVUpdate(HTREEITEM item) {
  lvUpdate(0, item);
}

// Page and tree 1 show groups and files.
void DBackupController::cgGFLVUpdate(HTREEITEM item) {
  lvUpdate(1, item);
}

void DBackupController::lvUpdate(int which, HTREEITEM item) {
  DBackupPageView* pageP = backupPage(which);
  if (pageP == nullptr) return;
  DListCtrl* listP = pageP->listCtrl();
  // When the list still shows this item and has rows, only the check pictures are refreshed, so
  // the rows and their order stay as they are.
  if (item != nullptr && item == pageP->listNode() && listP != nullptr && listP->itemCount() > 0) {
    TRACE_LINE(TRC_GUI, "Updating list view images\n");
    pageP->ciUpdateListState();
    return;
  }
  // Otherwise the list is emptied and the new item recorded before it is rebuilt, so the next call
  // with the same item takes the refresh path; a null item leaves an empty list.
  cgLVDelete(listP);
  pageP->setListNode(item);
  DBackupTreeBase* viewP = backupTree(which);
  if (item == nullptr || viewP == nullptr) return;
  // On page 1 a disabled tree item gets an empty list.
  if (which == 1 && viewP->GetTreeCtrl()->getImage(item) == S_DISABLED) return;
  if (DTreeNodeData* nodeP = viewP->ciGetItemData(item)) pageP->ciUpdateList(nodeP);
}

void DBackupController::cgLVDelete(DListCtrl* listP) {
  listDeleteAll(listP);
}

void DBackupController::cgSetServerHeader(DListCtrl* listP) {
  setHeader(listP, kServerColumns);
}

void DBackupController::cgSetDbHeader(DListCtrl* listP) {
  setHeader(listP, kDbColumns);
}

void DBackupController::cgSetGroupHeader(DListCtrl* listP) {
  setHeader(listP, kGroupColumns);
}

void DBackupController::cgSetFileHeader(DListCtrl* listP) {
  setHeader(listP, kFileColumns);
}

void DBackupController::cgUpdateList(int which, DTreeNodeData* nodeP) {
  DBackupTreeBase* viewP = backupTree(which);
  DBackupPageView* pageP = backupPage(which);
  if (viewP == nullptr || pageP == nullptr || nodeP == nullptr) return;
  DListCtrl* listP = pageP->listCtrl();
  // The one node kind that may have no child list: a database on page 0, a file on page 1; any
  // other node without pLL shows nothing.
  int32_t single = which == 0 ? BNODE_DATABASE : BNODE_FILE;
  if (nodeP->pLL == nullptr && nodeP->m_kind != single) return;
  switch (nodeP->m_kind) {
    case BNODE_SERVERS:
      return cgUpdateServerList(nodeP, viewP, listP);
    case BNODE_SERVER:
      return cgUpdateDbList(nodeP, viewP, listP);
    case BNODE_DATABASE:
      // On page 1 a database lists its groups; on page 0 it shows itself as a single row.
      if (which == 1) return cgUpdateGroupList(nodeP, viewP, listP);
      return updateDbNode(nodeP);
    case BNODE_GROUP:
      if (which == 1) cgUpdateFileList(nodeP, viewP, listP);
      return;
    case BNODE_FILE:
      // A file node always gets the file header, but its row is added only on page 1, at row 0.
      cgSetFileHeader(listP);
      if (which == 1) {
        auto* fileP = static_cast<SqlFileElement*>(nodeP->pRelatedInfo);
        if (fileP != nullptr) cgUpdateFile(viewP, listP, stateOf(viewP, fileP), 0, fileP);
      }
      return;
    default:
      return;
  }
}

// The databases page's one row of a database; a failed read disables the database in the tree
// and is shown.
void DBackupController::updateDbNode(DTreeNodeData* nodeP) {
  // Always uses the database tree, whichever tree called.
  DBackupTreeView* viewP = getDbTreeView();
  DBackupPageView* pageP = backupPage(0);
  auto* dbP = static_cast<SqlDatabaseElement*>(nodeP->pRelatedInfo);
  if (viewP == nullptr || pageP == nullptr || dbP == nullptr) return;
  DListCtrl* listP = pageP->listCtrl();
  cgSetDbHeader(listP);
  std::string message;
  int failed = 0;
  cgUpdateDb(viewP, listP, stateOf(viewP, dbP), 0, dbP, &message, &failed);
  if (failed == 0) return;
  // The tree's pictures are redrawn for the page's backup type before the failure box appears.
  viewP->ciUpdateImages(pageP->getBackupType());
  showSqlFailure(message);
}

void DBackupController::cgUpdateServerList(DTreeNodeData* nodeP, DBackupTreeBase* viewP,
                                           DListCtrl* listP) {
  cgSetServerHeader(listP);
  eachChild<SqlServerElement>(nodeP, [&](int row, SqlServerElement* sP) {
    // A negative index means the row was not added; the tree item stored with the row is read back
    // by itemParam in the toggles and in cgUpdateListState.
    int at = listP->insertItem(row, sP->szSqlServerName, stateOf(viewP, sP), viewP->itemOf(sP));
    if (at < 0) return;
    // For example, major 8 and minor 0 give "8.0".
    char version[32] = "";
    std::snprintf(version, sizeof version, "%d.%d", static_cast<int>(sP->lSqlVersionMajor),
                  static_cast<int>(sP->lSqlVersionMinor));
    listP->setItemText(at, 1, version);
    // Only exactly 1 shows "Yes".
    listP->setItemText(at, 2, sP->bSqlIsClustered == 1 ? "Yes" : "No");
  });
}

void DBackupController::cgUpdateDbList(DTreeNodeData* nodeP, DBackupTreeBase* viewP,
                                       DListCtrl* listP) {
  cgSetDbHeader(listP);
  // Failures from all databases are gathered into one box instead of one box per database.
  std::string errors;
  eachChild<SqlDatabaseElement>(nodeP, [&](int row, SqlDatabaseElement* dbP) {
    std::string message;
    int failed = 0;
    cgUpdateDb(viewP, listP, stateOf(viewP, dbP), row, dbP, &message, &failed);
    if (failed != 0) collect(&errors, message);
  });
  if (errors.empty()) return;
  // The database tree and page 0 are redrawn here, whichever tree viewP is.
  DBackupTreeView* dbViewP = getDbTreeView();
  DBackupPageView* pageP = backupPage(0);
  if (dbViewP != nullptr && pageP != nullptr) dbViewP->ciUpdateImages(pageP->getBackupType());
  showSqlFailure(errors);
}

void DBackupController::cgUpdateDb(DBackupTreeBase* viewP, DListCtrl* listP, int state, int row,
                                   SqlDatabaseElement* dbP, std::string* messageP, int* errorP) {
  // Reads only when the info is not loaded and no status text is present; a database with status
  // text is not read again.
  if (dbP->bDbInfoIsLoaded == 0 && dbP->szSqlDatabaseStatus[0] == '\0') {
    std::string text;
    // A failed read still inserts the row, and its text is added to what the caller shows.
    if (readDbInfo(viewP, dbP, &text) != RC_OK) {
      *errorP = 1;
      *messageP += text;
    }
  }
  int at = listP->insertItem(row, dbP->szSqlDatabaseName, state, viewP->itemOf(dbP));
  if (at < 0) return;
  if (dbP->szSqlDatabaseStatus[0] != '\0') listP->setItemText(at, 4, dbP->szSqlDatabaseStatus);
  // Without loaded info, the row shows only the name and any status.
  if (dbP->bDbInfoIsLoaded == 0) return;
  char level[16] = "";
  std::snprintf(level, sizeof level, "%d", static_cast<int>(dbP->lDbCompatibilityLevel));
  listP->setItemText(at, 1, listNumber(dbP->u64DbDataSpaceUsed));
  listP->setItemText(at, 2, listNumber(dbP->u64DbLogSpaceUsed));
  listP->setItemText(at, 3, level);
  // Status text wins column 4; the options appear only when there is no status.
  if (dbP->szSqlDatabaseStatus[0] == '\0') listP->setItemText(at, 4, databaseOptions(*dbP));
}

void DBackupController::cgUpdateGroupList(DTreeNodeData* nodeP, DBackupTreeBase* viewP,
                                          DListCtrl* listP) {
  cgSetGroupHeader(listP);
  eachChild<SqlGroupElement>(nodeP, [&](int row, SqlGroupElement* gP) {
    int at = listP->insertItem(row, gP->szGroupName, stateOf(viewP, gP), viewP->itemOf(gP));
    if (at >= 0) listP->setItemText(at, 1, listNumber(gP->u64GroupSpaceUsed));
  });
}

void DBackupController::cgUpdateFileList(DTreeNodeData* nodeP, DBackupTreeBase* viewP,
                                         DListCtrl* listP) {
  cgSetFileHeader(listP);
  eachChild<SqlFileElement>(nodeP, [&](int row, SqlFileElement* fP) {
    cgUpdateFile(viewP, listP, stateOf(viewP, fP), row, fP);
  });
}

void DBackupController::cgUpdateFile(DBackupTreeBase* viewP, DListCtrl* listP, int state, int row,
                                     SqlFileElement* fileP) {
  int at = listP->insertItem(row, fileP->szFileLogicalName, state, viewP->itemOf(fileP));
  if (at < 0) return;
  listP->setItemText(at, 1, trimRight(fileP->szFilePhysicalName));
  listP->setItemText(at, 2, listNumber(fileP->u64FileSpaceUsed));
}

namespace {

// The state a click on a row's check picture gives (2 clear, 3 checked, 4 partial); the same
// state for one that does not change.
int toggledState(int state) {
  // Checked becomes clear, clear or partial become checked, and any other state stays as it is, so
  // the toggles do nothing.
  if (state == S_CHECK + 1) return S_CLEAR + 1;
  if (state == S_CLEAR + 1 || state == S_PARTIAL + 1) return S_CHECK + 1;
  return state;
}

}  // namespace

void DBackupController::cgToggleItemState(int row, DListCtrl* listP, DBackupTreeBase* viewP) {
  if (listP == nullptr || viewP == nullptr) return;
  int state = listP->stateImage(row);
  int next = toggledState(state);
  if (next == state) return;
  // The list row changes first, then its tree item.
  listP->setStateImage(row, next);
  auto item = static_cast<HTREEITEM>(listP->itemParam(row));
  if (item == nullptr) return;
  // Converts back to tree image numbering.
  int image = next - 1;
  TRACE_LINE(TRC_GUI, "Propogating selection\n");
  // When ciSetImage returns a child item, the image is pushed down from that child, then up from
  // the item itself.
  if (HTREEITEM child = viewP->ciSetImage(item, image, image)) {
    viewP->ciPropogateImageDown(child, image);
  }
  viewP->ciPropogateImageUp(item);
}

void DBackupController::cgToggleGroupState(int row, DListCtrl* listP, DBackupTreeBase* viewP) {
  if (listP == nullptr || viewP == nullptr) return;
  int state = listP->stateImage(row);
  int next = toggledState(state);
  if (next == state) return;
  // The row's state is not set here; the refresh at the end redraws the list from the tree.
  auto item = static_cast<HTREEITEM>(listP->itemParam(row));
  if (item == nullptr) return;
  int image = next - 1;
  TRACE_LINE(TRC_GUI, "Propogating selection for group\n");
  HTREEITEM child = viewP->ciSetImage(item, image, image);
  // A file takes its group along; a group row is a whole group already.
  DTreeNodeData* nodeP = viewP->ciGetItemData(item);
  // A file row also marks its sibling files and its group.
  if (nodeP != nullptr && nodeP->m_kind == BNODE_FILE) {
    viewP->ciPropogateImageToSiblings(item, image);
    viewP->ciPropogateImageToParent(item, image);
  }
  if (child != nullptr) viewP->ciPropogateImageDown(child, image);
  viewP->ciPropogateImageUp(item);
  // Page 1's list is redrawn for the tree's current selection.
  cgGFLVUpdate(viewP->GetTreeCtrl()->getSelection());
}

void DBackupController::cgUpdateListState(DListCtrl* listP, DBackupTreeBase* viewP) {
  if (listP == nullptr || viewP == nullptr) return;
  for (int row = 0; row < listP->itemCount(); ++row) {
    auto item = static_cast<HTREEITEM>(listP->itemParam(row));
    // Each row takes its tree item's image plus one, the same offset stateOf uses.
    listP->setStateImage(row, viewP->GetTreeCtrl()->getImage(item) + 1);
  }
}
