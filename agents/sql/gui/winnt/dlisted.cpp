// The backups listed at the press of Restore or Inactivate against the rows shown.
#include "dlisted.h"

#include <algorithm>
#include <utility>

#include "agtrc.h"
#include "agttrc.h"
#include "dguiopts.h"
#include "dlistcols.h"
#include "dmsgbox.h"
#include "drestquery.h"
#include "errormsg.h"
#include "msgids.h"

namespace {

// The backups of `from` that `row` accepts and `in` does not hold, each as its line.
void addMissing(const std::vector<const MoxtarMetaInfo*>& from,
                const std::vector<const MoxtarMetaInfo*>& in, const DShownRow& row, int msgNum,
                std::vector<std::string>* linesP) {
  // Entries the row filter rejects are neither reported nor matched, so rows the list hides never
  // count as changed.
  for (const MoxtarMetaInfo* entryP : from) {
    if (!row(*entryP)) continue;
    bool held = std::any_of(in.begin(), in.end(), [&](const MoxtarMetaInfo* otherP) {
      // The match is by object id alone, so a backup whose state changed still counts as held.
      return row(*otherP) && sameStoredBackup(*entryP, *otherP);
    });
    // Each missing backup becomes one line: the message with the backup's server, database, type,
    // date and time.
    if (!held) linesP->push_back(messageText(msgNum, listBackupName(*entryP).c_str()));
  }
}

// One database's backups as listed now; the lists live as long as the read.
struct DListedRead {
  // The query fills these lists through pointers in its parms. They must outlive the query, and
  // the pointers from entries() point into backups.
  MoxtarMetaList backups;
  CLinkedList<SqlHublorDbElement> elements;
  CLinkedList<SqlMetaGroupInfo> groups;
  CLinkedList<SqlMetaFileInfo> files;
  std::string text;

  // 0 with the backups (none listed is an empty list), or the query's code.
  int read(const DListedDatabase& db, bool all) {
    DRestoreQuery query(guiOptions(), db.database.c_str());
    query.parms.sqlServerNameP = db.server.c_str();
    query.parms.bAll = all ? 1 : 0;
    query.parms.bFillDbElems = 1;
    query.parms.bFileInfo = 0;
    query.parms.dbElemListP = &elements;
    query.parms.dbElemGroupListP = &groups;
    query.parms.dbElemFileListP = &files;
    query.parms.qryBuListP = &backups;
    int rc = query.run();
    // Nothing found counts as success with an empty list, so every shown backup then reports as no
    // longer listed.
    if (rc == RC_NOTHING_FOUND) return RC_OK;
    // The query's own message is used when it has one; otherwise the standard message for the
    // code.
    if (rc != RC_OK) text = query.msg[0] != '\0' ? query.msg : messageText(agentRcMessage(rc));
    return rc;
  }

  std::vector<const MoxtarMetaInfo*> entries() {
    std::vector<const MoxtarMetaInfo*> all;
    // The pointers stay valid only while this read and its backups list live.
    for (MoxtarMetaInfo* entryP = backups.getFirst(); entryP != nullptr;
         entryP = backups.getNext(entryP)) {
      all.push_back(entryP);
    }
    return all;
  }
};

}  // namespace

bool sameStoredBackup(const MoxtarMetaInfo& a, const MoxtarMetaInfo& b) {
  // Two entries are the same backup when both halves of the object id match; names and states do
  // not matter.
  return a.objId.hi == b.objId.hi && a.objId.lo == b.objId.lo;
}

std::vector<DListedDatabase> listedDatabasesOf(DTreeView* viewP,
                                               const std::vector<HTREEITEM>& backupItems) {
  std::vector<DListedDatabase> databases;
  std::vector<HTREEITEM> seen;
  DTreeCtrl* ctrlP = viewP->GetTreeCtrl();
  for (HTREEITEM item : backupItems) {
    HTREEITEM dbItem = ctrlP->getParent(item);
    // Several backup items under one database give a single entry, and items with no parent are
    // skipped.
    if (dbItem == nullptr || std::find(seen.begin(), seen.end(), dbItem) != seen.end()) continue;
    seen.push_back(dbItem);
    DTreeNodeData* dbP = viewP->ciGetItemData(dbItem);
    DTreeNodeData* serverP = viewP->ciGetItemData(ctrlP->getParent(dbItem));
    // A database whose item data has no list, or whose server item has no data, is left out.
    if (dbP == nullptr || serverP == nullptr || dbP->pLL == nullptr) continue;
    DListedDatabase db{serverP->m_label, dbP->m_label, {}};
    auto* backupsP = static_cast<MoxtarMetaList*>(dbP->pLL);
    auto* entryP = static_cast<MoxtarMetaInfo*>(dbP->first);
    // The shown backups are count entries from first onward in the database's list; the walk stops
    // early if the list ends.
    for (int32_t i = 0; i < dbP->count && entryP != nullptr;
         ++i, entryP = backupsP->getNext(entryP))
      db.shown.push_back(entryP);
    databases.push_back(std::move(db));
  }
  return databases;
}

std::vector<std::string> listedChanges(const std::vector<const MoxtarMetaInfo*>& shown,
                                       const std::vector<const MoxtarMetaInfo*>& listed,
                                       const DShownRow& row) {
  std::vector<std::string> lines;
  // Backups listed now but not shown come first, then those shown but no longer listed.
  addMissing(listed, shown, row, zmsg::GUI_LISTED_SINCE_SHOWN, &lines);
  addMissing(shown, listed, row, zmsg::GUI_LISTED_NO_LONGER, &lines);
  return lines;
}

int readListedChanges(const std::vector<DListedDatabase>& databases, bool all, const DShownRow& row,
                      std::vector<std::string>* linesP, std::string* textP) {
  TRACE_ENTRY(TRC_GUI, "readListedChanges");
  // The first failing read stops the run and sets textP; lines from earlier databases stay in
  // linesP.
  for (const DListedDatabase& db : databases) {
    DListedRead now;
    int rc = now.read(db, all);
    if (rc != RC_OK) {
      *textP = now.text;
      TRACE_RETURN(rc);
    }
    std::vector<std::string> lines = listedChanges(db.shown, now.entries(), row);
    TRACE_LINE(TRC_GUI, "%s\\%s: %zu backups changed since shown\n", db.server.c_str(),
               db.database.c_str(), lines.size());
    linesP->insert(linesP->end(), lines.begin(), lines.end());
  }
  TRACE_RETURN(RC_OK);
}

std::string listedChangesText(const std::vector<std::string>& lines) {
  std::string text;
  // Lines are joined with newlines and no trailing one, so no lines give an empty text.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void showDatabasesAgain(DTreeView* viewP, const std::vector<DListedDatabase>& databases) {
  const std::string servers = messageText(zmsg::GUI_TREE_SQL_SERVERS);
  for (const DListedDatabase& db : databases) {
    // The walk goes from the SQL Servers root through the server and database labels and continues
    // at every step.
    DTreeView::WalkEnd end = viewP->ciWalkTo({servers, db.server, db.database},
                                             [](HTREEITEM) { return DTreeView::WalkStep::Go; });
    // Only a walk that matched the whole path expands the database item; a database missing from
    // the tree is left alone.
    if (end.whole) viewP->expandItem(end.item);
  }
}
