/*
 * Builds the columns and cell texts that the list views use. One table of backup columns serves
 * summary, detail and SQL Server 7 detail rows by taking its first 8, 15 or 19 entries, and it
 * skips the state column for lists that show no state. The text helpers turn numbers, versions,
 * server names, dates and times, and the names, states and damage notes of stored backups into
 * std::string values, each built in a fixed local buffer.
 */
#include "dlistcols.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "dateutil.h"
#include "dmsgbox.h"
#include "eriqryparms.h"
#include "nlsnumber.h"
#include "objname.h"
#include "sqlqbentry.h"
#include "sqlqrybackup.h"

namespace {

constexpr int kNumberWidth = 50;
// State's index in kBackupColumns; listSetBackupHeader leaves it out when withState is false.
constexpr int kStateColumn = 1;

constexpr ListColumn kBackupColumns[] = {
    {"Backup Type", DListAlign::Left, 80},
    {"State", DListAlign::Centre, 80},
    {"Date", DListAlign::Left, 70},
    {"Time", DListAlign::Left, 60},
    {"Backup Size", DListAlign::Right, 80},
    {"Stripes", DListAlign::Right, 45},
    {"Cluster", DListAlign::Centre, 50},
    {"Object Id", DListAlign::Left, 100},
    {"Data Space Allocated", DListAlign::Right, 80},
    {"Data Space Used", DListAlign::Right, 80},
    {"Log Space Allocated", DListAlign::Right, 80},
    {"Log Space Used", DListAlign::Right, 80},
    {"Zarnak Version", DListAlign::Centre, 80},
    {"SQL Server Version", DListAlign::Centre, 80},
    {"SQL Db Compat Level", DListAlign::Centre, 80},
    {"Default Sort Order", DListAlign::Centre, 80},
    {"Default Code Page", DListAlign::Centre, 80},
    {"Unicode Locale", DListAlign::Centre, 80},
    {"Unicode Comparison Style", DListAlign::Centre, 80},
};
// The columns of each row, counting the state column.
constexpr int kSummaryColumns = 8;
// Detail rows add the four space columns and the three version columns, ending at SQL Db Compat
// Level.
constexpr int kDetailColumns = 15;
// SQL Server 7 detail rows add the sort order, code page and two Unicode columns, which takes the
// whole table.
constexpr int kVersion7Columns = 19;

std::string decimal(uint32_t value) {
  return listFormat("%d", static_cast<int>(value));
}

}  // namespace

void listAddColumn(DListCtrl* listP, int column, const std::string& header, DListAlign align,
                   int minWidth) {
  // A header 80 pixels wide asks for 100, so with minWidth 80 the column is 100 wide; a 40-pixel
  // header gives 50, so the column stays at 80.
  listP->insertColumn(column, header, align, std::max(minWidth, listP->textWidth(header) * 5 / 4));
}

void listDeleteAll(DListCtrl* listP) {
  if (listP == nullptr || !listP->exists()) {
    TRACE_LINE(TRC_GUI, "The Window element of the list has not been created. %s aborted.\n",
               "cgLVDelete");
    return;
  }
  listP->deleteAllItems();
  // Column 0 is deleted each time because the remaining columns shift left, and the count is read
  // only once beforehand.
  for (int count = listP->columnCount(); count > 0; --count) listP->deleteColumn(0);
  listP->repaint();
}

void listSetBackupHeader(DListCtrl* listP, bool withState, bool detail, bool sqlServer7) {
  // Example: withState false, detail true and sqlServer7 false take entries 0 to 14 without State,
  // giving 14 columns numbered 0 to 13, since column advances only when a column is added.
  int count = !detail ? kSummaryColumns : sqlServer7 ? kVersion7Columns : kDetailColumns;
  int column = 0;
  for (int i = 0; i < count; ++i) {
    if (i == kStateColumn && !withState) continue;
    const ListColumn& c = kBackupColumns[i];
    listAddColumn(listP, column++, c.header, c.align, c.minWidth);
  }
}

std::string listNumber(pkInt64 value) {
  char text[kNumberWidth] = "";
  nlsFormatInt64(value, text, sizeof text);
  return text;
}

std::string listFormat(const char* formatP, ...) {
  char text[128];
  va_list args;
  va_start(args, formatP);
  // vsnprintf cuts anything past 127 characters and always terminates the text, so a longer result
  // comes back shortened.
  std::vsnprintf(text, sizeof text, formatP, args);
  va_end(args);
  return text;
}

std::string listAgentVersion(const uint16_t* v) {
  // The %.*d precision is 2 only for a non-zero sub-level, so 1 prints as 01 and 0 as 0.
  return listFormat("%d%c%d%c%d%c%.*d", static_cast<int16_t>(v[2]), '.', static_cast<int16_t>(v[1]),
                    '.', static_cast<int16_t>(v[3]), '.', v[0] != 0 ? 2 : 1,
                    static_cast<int16_t>(v[0]));
}

std::string listServerOf(const char* fsNameP) {
  char name[ERI_SQL_SERVER_NAME_SIZE] = "";
  extractServerName(fsNameP, name);
  return name;
}

ListBackupWhen listBackupWhen(const objInfo& info) {
  char when[DATE_TIME_TEXT_SIZE] = "";
  dateFormat(&info.id.backupTime, when);
  char* saveP = nullptr;
  // The formatted text is split at spaces: the first piece is the date and the second the time.
  // Text with no space leaves the time empty, and empty text leaves both empty.
  const char* dateP = strtok_r(when, " ", &saveP);
  const char* timeP = dateP != nullptr ? strtok_r(nullptr, " ", &saveP) : nullptr;
  const agentDateTime& t = info.id.backupTime;
  // The object id is the four-digit year followed by month, day, hour, minute and second at two
  // zero-padded digits each, 14 digits in all.
  return {dateP != nullptr ? dateP : "", timeP != nullptr ? timeP : "",
          listFormat("%04u%02u%02u%02u%02u%02u", static_cast<unsigned>(dateYear(&t)), t.month,
                     t.day, t.hour, t.minute, t.second)};
}

std::vector<std::string> listDbSpaceTexts(const SqlHublorDbElement& db) {
  return {listNumber(db.u64DbDataFileSize), listNumber(db.u64DbDataSpaceUsed),
          listNumber(db.u64DbLogFileSize), listNumber(db.u64DbLogSpaceUsed)};
}

std::vector<std::string> listSql7Texts(const SqlHublorDbElement& db) {
  return {decimal(db.lSqlDefaultSortOrderId), decimal(db.lSqlDefaultCodePage),
          decimal(db.lSqlDefaultUnicodeLocaleId), decimal(db.lSqlDefaultUnicodeComparisonStyle)};
}

std::string listBackupName(const MoxtarMetaInfo& entry) {
  // The identity alone names a backup, damaged or not.
  objInfo info{};
  info.id = objInfoIdOfResp(entry);
  ListBackupWhen when = listBackupWhen(info);
  uint32_t type = BACKUP_TYPE_INVALID;
  // A name that yields no type leaves BACKUP_TYPE_INVALID, and the min below also clamps any
  // larger value to that index.
  extractBackupType(entry.objName.ll, &type);
  std::string server = listServerOf(entry.objName.fs);
  std::string database =
      entry.hublorDbElemP != nullptr ? entry.hublorDbElemP->szSqlDatabaseName : "";
  return server + "\\" + database + " " +
         backupTypeLlNames[std::min<uint32_t>(type, BACKUP_TYPE_INVALID)] + " " + when.date + " " +
         when.time;
}

const char* listStateText(const MoxtarMetaInfo& entry) {
  // Any state other than active or inactive gives an empty text.
  return entry.objState == PELK_ACTIVE     ? "Active"
         : entry.objState == PELK_INACTIVE ? "Inactive"
                                           : "";
}

std::optional<objInfo> listBackupInfo(const MoxtarMetaInfo& entry) {
  objInfo info{};
  // Any result other than RC_OK means no info, and the lists then show the entry through
  // listDamagedText.
  if (objInfoFromResp(entry, OBJINFO_META_SIZE, &info) != RC_OK) return std::nullopt;
  return info;
}

std::string listDamagedText(const MoxtarMetaInfo& entry) {
  char object[ERI_OBJECT_NAME_SIZE];
  return messageText(zmsg::GUI_BACKUP_DAMAGED, listStateText(entry),
                     eriTimeProcessName(entry, object));
}
