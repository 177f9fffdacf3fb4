/*
 * Keeps one record per database, keyed by the SQL server name as the list shows it and the
 * database name, in an ordered map. find only looks a record up, while at makes an empty one when
 * none exists. dropParts clears the chosen parts together with their fromWait and failedSettings
 * bits, and it removes the record once nothing is left in it. countWith counts the records holding
 * one part. describe joins a record's parts into one line for the page.
 */
#include "drestkept.h"

#include <string>
#include <vector>

#include "dlistcols.h"
#include "dmsgbox.h"
#include "msgids.h"
#include "msgout.h"
#include "sqlqbentry.h"

// Returns true at the first entry whose changed flag is set, so an empty list gives false.
bool DRestoreKeptRecord::moves() {
  for (DRelocateEntry* entryP = relocations.getFirst(); entryP != nullptr;
       entryP = relocations.getNext(entryP)) {
    if (entryP->changed != 0) return true;
  }
  return false;
}

// A record whose relocated flag is still set counts as holding something, even when its list is
// empty.
bool DRestoreKeptRecord::empty() {
  return into.empty() && undoFile.empty() && !relocated && relocations.getCount() == 0 &&
         failedSettings == 0 && !stop;
}

// A backup with no database element gets an empty database name in its key.
DRestoreKept::Key DRestoreKept::keyOf(const MoxtarMetaInfo& backup) {
  const char* databaseP =
      backup.hublorDbElemP != nullptr ? backup.hublorDbElemP->szSqlDatabaseName : "";
  return {listServerOf(backup.objName.fs), databaseP};
}

DRestoreKeptRecord* DRestoreKept::find(const Key& key) {
  auto it = m_records.find(key);
  return it == m_records.end() ? nullptr : &it->second;
}

DRestoreKeptRecord& DRestoreKept::at(const Key& key) {
  // try_emplace builds a record only when the key is absent, so an existing record comes back
  // unchanged.
  return m_records.try_emplace(key).first->second;
}

void DRestoreKept::drop(const Key& key) {
  m_records.erase(key);
}

void DRestoreKept::dropParts(const Key& key, uint32_t parts) {
  DRestoreKeptRecord* recordP = find(key);
  if (recordP == nullptr) return;
  if ((parts & DRESTORE_SETTING_INTO) != 0) recordP->into.clear();
  if ((parts & DRESTORE_SETTING_STANDBY) != 0) recordP->undoFile.clear();
  if ((parts & DRESTORE_SETTING_RELOCATE) != 0) {
    recordP->relocations.freeAll();
    recordP->relocated = false;
  }
  if ((parts & DRESTORE_KEPT_STOP) != 0) recordP->stop.reset();
  // The bits are cleared even for parts the record did not hold. For example, clearing INTO from
  // fromWait INTO|STOP leaves STOP.
  recordP->fromWait &= ~parts;
  recordP->failedSettings &= ~parts;
  // The waiting names describe where the waiting parts came from, so they go once no waiting part
  // remains.
  if (recordP->fromWait == 0) {
    recordP->waitingIn.clear();
    recordP->waitingOn.clear();
  }
  if (recordP->empty()) drop(key);
}

// The part is compared with each single bit. A combined value such as INTO|STANDBY matches none of
// them and counts 0.
size_t DRestoreKept::countWith(uint32_t part) {
  size_t count = 0;
  for (auto& [key, record] : m_records) {
    bool has = false;
    if (part == DRESTORE_SETTING_INTO) has = !record.into.empty();
    if (part == DRESTORE_SETTING_STANDBY) has = !record.undoFile.empty();
    if (part == DRESTORE_SETTING_RELOCATE) has = record.relocations.getCount() != 0;
    if (part == DRESTORE_KEPT_STOP) has = record.stop.has_value();
    if (has) ++count;
  }
  return count;
}

namespace {

std::string stopText(const SqlStopPoint& stop) {
  // A stop at a time shows that time; otherwise bStopAtMark chooses between stopping at the mark
  // and stopping before it.
  if (stop.bStopAt == 1) {
    char shown[SQL_DATE_TIME_SIZE];
    sqlShownStopTime(stop.szDateTime, shown, sizeof shown);
    return messageText(zmsg::GUI_KEPT_STOP_AT, shown);
  }
  return messageText(
      stop.bStopAtMark == 1 ? zmsg::GUI_KEPT_STOP_AT_MARK : zmsg::GUI_KEPT_STOP_BEFORE_MARK,
      stop.szMarkName);
}

}  // namespace

std::string DRestoreKept::describe(const Key& key, uint32_t parts) {
  DRestoreKeptRecord* recordP = find(key);
  if (recordP == nullptr) return "";
  std::vector<std::string> shown;
  // The texts always come in this order: into, stop, undo file, moves, failed. A record with an
  // into name and a failed part therefore gives the into text, "; " and then the failed text.
  if ((parts & DRESTORE_SETTING_INTO) != 0 && !recordP->into.empty())
    shown.push_back(messageText(zmsg::GUI_KEPT_INTO, recordP->into.c_str()));
  if ((parts & DRESTORE_KEPT_STOP) != 0 && recordP->stop) shown.push_back(stopText(*recordP->stop));
  if ((parts & DRESTORE_SETTING_STANDBY) != 0 && !recordP->undoFile.empty())
    shown.push_back(messageText(zmsg::GUI_KEPT_UNDO_FILE, recordP->undoFile.c_str()));
  if ((parts & DRESTORE_SETTING_RELOCATE) != 0 && recordP->moves())
    shown.push_back(messageText(zmsg::GUI_KEPT_MOVES));
  // The failed text appears once, whichever of the requested parts failed.
  if ((recordP->failedSettings & parts) != 0) shown.push_back(messageText(zmsg::GUI_KEPT_FAILED));
  std::string text;
  for (const std::string& part : shown) text += (text.empty() ? "" : "; ") + part;
  return text;
}
