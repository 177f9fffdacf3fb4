/*
 * Writes SQL Server BACKUP and RESTORE statement text into a CSqlCommand, clause by clause, from a
 * filled-in statement struct. Every clause goes through one CStatementWriter, which re-reads the
 * cancel flag before each clause or listed item and keeps the first nonzero result. After a
 * failure or a cancel, every later call adds nothing and the builder returns that first result.
 * Anonymous helpers write the shared pieces (FILEGROUP/FILE items, device lists, transfer options,
 * recovery and stop clauses) in the order the statement needs. sqlDescribedBackupId reads back the
 * identity that the backup builder puts at the end of DESCRIPTION.
 */
#include "sqlstmt.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"

namespace {

// Indexed by whether an item is a FILE: kind SQL_ITEM_FILE picks the second entry and any other
// kind the first. Each keyword ends in the opening N' that quoted() closes.
const char* const kItemKeywords[] = {" FILEGROUP=N'", " FILE=N'"};

// Writes one statement and keeps the first failure: once a piece fails or the cancel flag is
// seen, every later piece is skipped.
class CStatementWriter {
 public:
  // The writer holds the command by reference and the flag and error buffer by pointer, so all
  // three must outlive it. operationP is handed to sqlCheckNameLength for the 1908 detail text.
  CStatementWriter(CSqlCommand& command, uint32_t* cancelledP, const char* operationP,
                   char* errorTextP, size_t errorTextSize)
      : m_Command(command),
        m_CancelledP(cancelledP),
        m_OperationP(operationP),
        m_ErrorTextP(errorTextP),
        m_ErrorTextSize(errorTextSize) {}

  // Checks the cancel flag; true while the build may go on.
  bool go() {
    // The load is an atomic relaxed read because another thread may set the flag, and a null
    // pointer means the build cannot be cancelled. m_Rc is only written while it is RC_OK, so the
    // first failure is the one returned.
    if (m_Rc == RC_OK && m_CancelledP != nullptr &&
        std::atomic_ref<uint32_t>(*m_CancelledP).load(std::memory_order_relaxed) != 0)
      m_Rc = RC_CANCELED_BY_USER;
    return m_Rc == RC_OK;
  }
  void text(const char* textP) {
    // Each append is skipped after a failure, so a broken statement simply stops growing.
    if (m_Rc == RC_OK) m_Rc = m_Command.append(textP);
  }
  void number(const char* prefixP, uint32_t value) {
    // 16 bytes hold any uint32_t in decimal: at most 10 digits plus the NUL.
    char digits[16];
    snprintf(digits, sizeof digits, "%u", value);
    text(prefixP);
    text(digits);
  }
  // `textP` with `closer` doubled, after a check of its length (no check when maxLength is 0).
  void escaped(const char* textP, char closer, size_t maxLength, int line) {
    // The length check runs before anything is appended, so a name over its limit adds none of its
    // text. maxLength 0 skips the check, as every restore call does.
    if (m_Rc == RC_OK && maxLength > 0)
      m_Rc =
          sqlCheckNameLength(textP, maxLength, m_OperationP, line, m_ErrorTextP, m_ErrorTextSize);
    // appendEscaped doubles each closer, so ' becomes '' inside N'...' and ] becomes ]] inside
    // [...], and the name stays one literal.
    if (m_Rc == RC_OK) m_Rc = m_Command.appendEscaped(textP, closer);
  }
  // prefix + N'...' content + closing quote.
  void quoted(const char* prefixP, const char* textP, size_t maxLength, int line) {
    text(prefixP);
    escaped(textP, '\'', maxLength, line);
    text("'");
  }
  int rc() const { return m_Rc; }

 private:
  CSqlCommand& m_Command;
  uint32_t* m_CancelledP;
  const char* m_OperationP;
  char* m_ErrorTextP;
  size_t m_ErrorTextSize;
  int m_Rc = RC_OK;
};

// The FILEGROUP and FILE items, "," before every item but the first.
void writeItems(CStatementWriter& w, CLinkedList<SqlStmtItem>* itemListP, size_t maxLength) {
  // A null list writes nothing, so the statement goes straight from the database name to TO or
  // from.
  if (itemListP == nullptr) return;
  const char* separatorP = "";
  // w.go() in the loop condition checks the cancel flag before every item, not once per clause.
  for (SqlStmtItem* itemP = itemListP->getFirst(); itemP != nullptr && w.go();
       itemP = itemListP->getNext(itemP)) {
    w.text(separatorP);
    w.quoted(kItemKeywords[itemP->kind == SQL_ITEM_FILE], itemP->nameP, maxLength, __LINE__);
    separatorP = ",";
  }
}

void writeTransferOptions(CStatementWriter& w, uint32_t numBuffers, uint32_t bufferSizeKb) {
  // WITH is opened here for both builders, so every later option starts with ", ".
  if (w.go()) w.text(" WITH BLOCKSIZE=512");
  if (numBuffers > 0 && w.go()) w.number(", BUFFERCOUNT=", numBuffers);
  if (bufferSizeKb > 0 && w.go()) {
    // Example: 1000 KB is 16 units of 64 KB, giving 1048576 bytes; 65 KB rounds up to 2 units,
    // giving 131072 bytes.
    uint32_t bytes = sqlMaxTransferSize(bufferSizeKb);
    TRACE_LINE(TRC_SQLAPI,
               "The virtual device buffer size has been rounded up to the next highest 64 Kb "
               "multiple.\n  ulSqlBufferSize: %u KB\n  MAXTRANSFERSIZE: %u\n",
               bufferSizeKb, bytes);
    w.number(", MAXTRANSFERSIZE=", bytes);
  }
}

void writeBackupDevices(CStatementWriter& w, const SqlBackupStatement& s) {
  // A non-empty debug path replaces each virtual device with DISK='path\name.DebugBackup'. The
  // path and the name are checked against their own limits, and these DISK literals carry no N
  // prefix.
  const bool toDisk = s.debugPathP != nullptr && s.debugPathP[0] != '\0';
  const char* separatorP = "";
  // The device list is read without a null check, so a backup must pass a list. An empty list puts
  // WITH directly after TO.
  for (SqlStmtItem* deviceP = s.deviceListP->getFirst(); deviceP != nullptr && w.go();
       deviceP = s.deviceListP->getNext(deviceP)) {
    w.text(separatorP);
    if (toDisk) {
      w.text(" DISK='");
      w.escaped(s.debugPathP, '\'', SQL_MAX_PATH_LENGTH, __LINE__);
      w.text("\\");
      w.escaped(deviceP->nameP, '\'', SQL_MAX_NAME_LENGTH, __LINE__);
      w.text(".DebugBackup'");
    } else {
      w.quoted(" VIRTUAL_DEVICE=N'", deviceP->nameP, SQL_MAX_NAME_LENGTH, __LINE__);
    }
    separatorP = ",";
  }
}

// Called only with a non-null list. Names are not length-checked (limit 0), and the first one gets
// no leading space because " from " supplies it.
void writeRestoreDevices(CStatementWriter& w, CLinkedList<SqlStmtItem>* deviceListP) {
  const char* separatorP = "";
  for (SqlStmtItem* deviceP = deviceListP->getFirst(); deviceP != nullptr && w.go();
       deviceP = deviceListP->getNext(deviceP)) {
    w.text(separatorP);
    w.quoted("VIRTUAL_DEVICE=N'", deviceP->nameP, 0, __LINE__);
    separatorP = ",";
  }
}

// separatorP is " WITH " when no backup is read, and ", " after the transfer options have already
// opened WITH. Any recovery value other than STANDBY or NORECOVERY writes RECOVERY.
void writeRestoreRecovery(CStatementWriter& w, const SqlRestoreStatement& s,
                          const char* separatorP) {
  if (!w.go()) return;
  w.text(separatorP);
  if (s.recovery == SQL_STANDBY)
    w.quoted("STANDBY=N'", s.standbyFileP, 0, __LINE__);
  else
    w.text(s.recovery == SQL_NORECOVERY ? "NORECOVERY" : "RECOVERY");
}

void writeRestoreStop(CStatementWriter& w, const SqlRestoreStatement& s) {
  // Indexed by SqlStopKind. The empty first entry is never used, because SQL_STOP_NONE returns
  // early.
  static const char* const kStopKeywords[] = {"", ", STOPAT=N'", ", STOPATMARK=N'",
                                              ", STOPBEFOREMARK=N'"};
  // Values above SQL_STOP_BEFORE_MARK are skipped rather than read past the table.
  if (s.stop == SQL_STOP_NONE || s.stop > SQL_STOP_BEFORE_MARK || !w.go()) return;
  w.quoted(kStopKeywords[s.stop], s.stopTextP, 0, __LINE__);
  // AFTER follows only the two mark kinds, never STOPAT.
  if (s.stop != SQL_STOP_AT && s.afterP != nullptr) w.quoted(" AFTER N'", s.afterP, 0, __LINE__);
}

}  // namespace

const char* sqlBackupTypeName(uint32_t backupType) {
  // Out-of-range values are clamped to BACKUP_TYPE_INVALID before indexing, so any uint32_t gets a
  // name.
  if (backupType > BACKUP_TYPE_SET) backupType = BACKUP_TYPE_INVALID;
  return backupTypeLlNames[backupType];
}

uint32_t sqlMaxTransferSize(uint32_t bufferSizeKb) {
  // Widened to 64 bits so the +63 cannot wrap. (kb + 63) / 64 rounds up to whole 64 KB units; for
  // example, 1025 KB gives 17 units, which is 1114112 bytes.
  return uint32_t((uint64_t(bufferSizeKb) + 63) / 64 * 64 * 1024);
}

int sqlBuildBackupStatement(CSqlCommand& command, const SqlBackupStatement& s, uint32_t* cancelledP,
                            char* errorTextP, size_t errorTextSize) {
  TRACE_ENTRY(TRC_SQLAPI, "sqlBuildBackupStatement()");
  CStatementWriter w(command, cancelledP, "CSqlApi::CopyNToU", errorTextP, errorTextSize);
  if (w.go()) {
    // Only BACKUP_TYPE_LOG writes BACKUP LOG. Full, difffull, group, file and set all use BACKUP
    // DATABASE, and the items that follow narrow it.
    w.text(s.backupType == BACKUP_TYPE_LOG ? "USE master BACKUP LOG ["
                                           : "USE master BACKUP DATABASE [");
    w.escaped(s.databaseNameP, ']', SQL_MAX_NAME_LENGTH, __LINE__);
    w.text("]");
  }
  writeItems(w, s.itemListP, SQL_MAX_NAME_LENGTH);
  if (w.go()) w.text(" TO");
  writeBackupDevices(w, s);
  writeTransferOptions(w, s.ulNumSqlBuffers, s.ulSqlBufferSize);
  // DIFFERENTIAL and NO_TRUNCATE come after the transfer options, which already opened WITH.
  // NO_TRUNCATE is written only for a log backup whose bTruncate is 0.
  if (s.backupType == BACKUP_TYPE_DIFFFULL && w.go()) w.text(", DIFFERENTIAL");
  if (s.backupType == BACKUP_TYPE_LOG && !s.bTruncate && w.go()) w.text(", NO_TRUNCATE");
  // NAME is the backup type's fixed name rather than caller text, so it gets no length check.
  if (w.go()) w.quoted(", NAME=N'", sqlBackupTypeName(s.backupType), 0, __LINE__);
  if (w.go()) {
    // DESCRIPTION is the first device name, then SQL_DESCRIPTION_MARK, then a space and the
    // identity when one is given; with device d1 and no identity it is just "d1" plus the mark.
    // sqlDescribedBackupId relies on this exact layout.
    SqlStmtItem* firstP = s.deviceListP->getFirst();
    w.text(", DESCRIPTION=N'");
    w.escaped(firstP != nullptr ? firstP->nameP : "", '\'', 0, __LINE__);
    w.text(SQL_DESCRIPTION_MARK);
    if (s.backupIdP != nullptr && s.backupIdP[0] != '\0') {
      w.text(" ");
      w.escaped(s.backupIdP, '\'', 0, __LINE__);
    }
    w.text("'");
  }
  TRACE_RETURN(w.rc());
}

void sqlDescribedBackupId(std::u16string_view description, bool* agentsP, char* idP) {
  // idP is emptied first, so every early return leaves an empty identity.
  idP[0] = '\0';
  // Made once: a history's every set is read through here.
  static const std::u16string mark(SQL_DESCRIPTION_MARK,
                                   SQL_DESCRIPTION_MARK + strlen(SQL_DESCRIPTION_MARK));
  // find takes the first match anywhere in the text, so whatever comes before the mark, NULs
  // included, is ignored.
  size_t at = description.find(mark);
  *agentsP = at != std::u16string_view::npos;
  if (!*agentsP) return;
  std::u16string_view rest = description.substr(at + mark.size());
  // The rest must be exactly one space plus ZARNAK_OBJ_ID_TEXT_SIZE - 1 characters. A shorter or
  // longer rest, or one without the space, leaves *agentsP true but the identity empty.
  if (rest.size() != ZARNAK_OBJ_ID_TEXT_SIZE || rest[0] != u' ') return;
  for (size_t i = 1; i < rest.size(); i++) {
    if (rest[i] <= u' ' || rest[i] > u'~') return;  // an identity's text is plain ASCII
  }
  // Narrowing to char keeps each value because every one was checked to be printable ASCII. The
  // leading space is dropped, so idP gets SIZE - 1 characters and its NUL.
  for (size_t i = 1; i < rest.size(); i++) idP[i - 1] = static_cast<char>(rest[i]);
  idP[ZARNAK_OBJ_ID_TEXT_SIZE - 1] = '\0';
}

int sqlBuildRestoreStatement(CSqlCommand& command, const SqlRestoreStatement& s,
                             uint32_t* cancelledP, char* errorTextP, size_t errorTextSize) {
  TRACE_ENTRY(TRC_SQLAPI, "sqlBuildRestoreStatement()");
  CStatementWriter w(command, cancelledP, "CSqlApi::RestoreSqlDatabase", errorTextP, errorTextSize);
  if (w.go()) w.text("USE master RESTORE");
  if (w.go()) w.text(s.bLog ? " LOG" : " DATABASE");
  if (w.go()) {
    w.text(" [");
    // Restore names are never length-checked (limit 0); they are only quoted.
    w.escaped(s.databaseNameP, ']', 0, __LINE__);
    w.text("]");
  }
  writeItems(w, s.itemListP, 0);
  // Example: with a null device list and SQL_RECOVERY the result is "USE master RESTORE DATABASE
  // [db] WITH RECOVERY". Any items are still written before WITH.
  if (s.deviceListP == nullptr) {  // no backup: the restore sequence ends where it stands
    writeRestoreRecovery(w, s, " WITH ");
    TRACE_RETURN(w.rc());
  }
  if (w.go()) w.text(" from ");
  writeRestoreDevices(w, s.deviceListP);
  writeTransferOptions(w, s.ulNumSqlBuffers, s.ulSqlBufferSize);
  // The options follow a fixed order: transfer options, DBO_ONLY, RESTRICTED_USER, PARTIAL, MOVE
  // pairs, recovery, REPLACE, then stop.
  if (s.bDboOnly && w.go()) w.text(", DBO_ONLY");
  if (s.bRestrictedUser && w.go()) w.text(", RESTRICTED_USER");
  if (s.bPartial && w.go()) w.text(", PARTIAL");
  if (s.moveListP != nullptr) {
    // The cancel flag is checked before each pair but not between its two halves.
    for (SqlStmtMove* moveP = s.moveListP->getFirst(); moveP != nullptr && w.go();
         moveP = s.moveListP->getNext(moveP)) {
      w.quoted(", MOVE N'", moveP->logicalNameP, 0, __LINE__);
      w.quoted(" TO N'", moveP->physicalNameP, 0, __LINE__);
    }
  }
  writeRestoreRecovery(w, s, ", ");
  if (s.bReplace && w.go()) w.text(", REPLACE");
  writeRestoreStop(w, s);
  TRACE_RETURN(w.rc());
}
