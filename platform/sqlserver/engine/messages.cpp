/*
 * Turns a message number and its inserts into an SqlError carrying the server's text and severity.
 * sqlMessage looks the number up in kMessages, and fill then substitutes the inserts into the
 * row's format. A number with no row still gives an error, with severity 16 and the inserts joined
 * into its text. Both paths pass 1 as the third field, so that field never depends on the message.
 */
#include <iterator>

#include "sqlerror.h"

namespace sqlengine {

namespace {

// One row of the table: a message number from sqlerror.h, the severity reported with it, and a
// format whose %s markers take the inserts in order.
struct MessageRow {
  int number;
  // The severity goes into the error unchanged; the rows use values from 14 to 24.
  int severity;
  const char* format;  // %s: the next insert
};

// The server's own texts for the messages the engine raises.
constexpr MessageRow kMessages[] = {
    {kMsgServerNotFound, 16, "SQL Server does not exist or access denied."},
    {kMsgIncorrectSyntax, 15, "Incorrect syntax near '%s'."},
    {kMsgIdentifierTooLong, 15,
     "The identifier that starts with '%s' is too long. Maximum length is 128."},
    {kMsgUnclosedQuote, 15, "Unclosed quotation mark after the character string '%s'."},
    {kMsgNotRecognizedOption, 15, "'%s' is not a recognized %s option."},
    {kMsgIncorrectSyntaxKeyword, 15, "Incorrect syntax near the keyword '%s'."},
    {kMsgIoError, 24, "I/O error %s detected during %s of file '%s'."},
    {kMsgDatabaseNotFound, 16,
     "Could not locate entry in sysdatabases for database '%s'. No entry found with that name. "
     "Make sure that the name is entered correctly."},
    {kMsgDatabaseInRestore, 14,
     "Database '%s' cannot be opened. It is in the middle of a restore."},
    {kMsgDatabaseOffline, 14, "Database '%s' cannot be opened because it is offline."},
    {kMsgDatabaseInUse, 16,
     "Exclusive access could not be obtained because the database is in use."},
    {kMsgBackupsSerialized, 16,
     "Backup and file manipulation operations (such as ALTER DATABASE ADD FILE) on a database "
     "must be serialized. Reissue the statement after the current backup or file manipulation "
     "operation is completed."},
    {kMsgOutOfMemory, 17, "There is insufficient system memory to run this query."},
    {kMsgBackupTerminating, 16, "%s is terminating abnormally."},
    {kMsgOptionConflict, 16,
     "Option '%s' conflicts with option(s) '%s'. Remove the conflicting option and reissue the "
     "statement."},
    {kMsgOptionNotSupported, 16,
     "One or more of the options (%s) are not supported for this statement. Review the "
     "documentation for supported options."},
    {kMsgCannotOpenDevice, 16,
     "Cannot open backup device '%s'. Device error or device off-line. See the SQL Server error "
     "log for more details. Operating system error %s."},
    {kMsgWriteFailed, 16,
     "Write on '%s' failed, status = %s. See the SQL Server error log for "
     "more details."},
    {kMsgTooManyDevices, 16,
     "The statement names more backup devices than the %s a backup or restore may use."},
    {kMsgReadFailed, 16,
     "Read on '%s' failed, status = %s. See the SQL Server error log for more "
     "details."},
    {kMsgNoCurrentBackup, 16,
     "Cannot perform a differential backup for database '%s', because a current database backup "
     "does not exist. Perform a full database backup by reissuing BACKUP DATABASE, omitting the "
     "WITH DIFFERENTIAL option."},
    {kMsgFamilyMissing, 16,
     "The media set for database '%s' has %s family members but only %s are provided. All "
     "members must be provided."},
    {kMsgDiffWithoutBase, 16,
     "This differential backup cannot be restored because the database has not been restored "
     "to the correct earlier state."},
    {kMsgAlreadyRecovered, 16, "The database is already fully recovered."},
    {kMsgOtherDatabase, 16,
     "The backup set holds a backup of a database other than the existing '%s' database."},
    {kMsgTailNotBackedUp, 16,
     "The tail of the log for the database \"%s\" has not been backed up. Use BACKUP LOG WITH "
     "NORECOVERY to backup the log if it contains work you do not want to lose. Use the WITH "
     "REPLACE or WITH STOPAT clause of the RESTORE statement to just overwrite the contents of "
     "the log."},
    {kMsgDuplicateFamily, 16, "The volume on device '%s' is a duplicate of stripe set member %s."},
    {kMsgLogicalFileUnknown, 16,
     "Logical file '%s' is not part of database '%s'. Use RESTORE FILELISTONLY to list the "
     "logical file names."},
    {kMsgFamilyMalformed, 16,
     "The media family on device '%s' is incorrectly formed. SQL Server cannot process this "
     "media family."},
    {kMsgNoLogChain, 16,
     "BACKUP LOG cannot be performed because there is no current database backup."},
    {kMsgLogTooLate, 16,
     "The log in this backup set begins at LSN %s, which is too late to apply to the database. "
     "An earlier log backup that includes LSN %s can be restored."},
    {kMsgLogTooEarly, 16,
     "The log in this backup set terminates at LSN %s, which is too early to apply to the "
     "database. A more recent log backup that includes LSN %s can be restored."},
    {kMsgInconsistentRecoveryPath, 16,
     "This backup set cannot be applied because it is on a recovery path that is inconsistent "
     "with the database. The recovery path is the sequence of data and log backups that have "
     "brought the database to a particular recovery point. Find a compatible backup to restore, "
     "or restore the rest of the database to match a recovery point within this backup set, "
     "which will restore the database to a different point in time."},
    {kMsgLogNotRestored, 16, "The database cannot be recovered because the log was not restored."},
    {kMsgBackupFileOffline, 16,
     "The backup of the file or filegroup \"%s\" is not permitted because it is not online. "
     "BACKUP can be performed by using the FILEGROUP or FILE clauses to restrict the selection "
     "to include only online data."},
    {kMsgFileOffline, 16,
     "The query processor is unable to produce a plan for the table or view '%s' because the "
     "table resides in a filegroup which is not online."},
    {kMsgStopTooEarly, 16,
     "The STOPAT clause specifies a point too early to allow this backup set to be restored. "
     "Choose a different stop point or use RESTORE DATABASE WITH RECOVERY to recover at the "
     "current point."},
    {kMsgRestoreSequenceEnded, 16,
     "The preceding restore operation did not specify WITH NORECOVERY or WITH STANDBY. Restart "
     "the restore sequence, specifying WITH NORECOVERY or WITH STANDBY for all but the final "
     "step."},
    {kMsgLogFull, 17, "The log file for database '%s' is full."},
    {kMsgConfigOptionNotFound, 16,
     "The configuration option '%s' does not exist, or it may be an advanced option."},
    {kMsgLoginNotTrusted, 14,
     "Login failed for user '%s'. Reason: Not associated with a trusted SQL Server connection."},
    {kMsgLoginFailed, 14, "Login failed for user '%s'."},
    {kMsgBadDateTime, 16, "Syntax error converting datetime from character string."},
    {kMsgFileInUse, 16, "The file '%s' cannot be overwritten.  It is being used by database '%s'."},
    {kMsgFileClaimedTwice, 16,
     "File '%s' is claimed by '%s'(%s) and '%s'(%s). The WITH MOVE clause can be used to "
     "relocate one or more files."},
    {kMsgFileCannotBeRestored, 16,
     "File '%s' cannot be restored to '%s'. Use WITH MOVE to identify a valid location for the "
     "file."},
    {kMsgRestorePlanFailed, 16,
     "Problems were identified while planning for the RESTORE statement. Previous messages "
     "provide details."},
    {kMsgDirectoryLookupFailed, 16,
     "Directory lookup for the file \"%s\" failed with the operating system error %s."},
    {kMsgCreateFileFailed, 16,
     "CREATE FILE encountered operating system error %s while attempting to open or create the "
     "physical file '%s'."},
    {kMsgLogBackupWhileTruncating, 16,
     "The statement BACKUP LOG is not allowed while the trunc. log on chkpt. option is enabled. "
     "Use BACKUP DATABASE or disable the option using sp_dboption."},
};

// Builds the text in one pass over format, replacing each two-character %s with the next insert.
// Inserts left over after the last %s are dropped. A %s with no insert left is removed and leaves
// nothing. For example, "'%s' is not a recognized %s option." with {"FOO", "backup"} gives "'FOO'
// is not a recognized backup option.".
std::string fill(const char* format, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    // Reading p[1] never runs past the text: when '%' is the last character, p[1] is the
    // terminating '\0', so the test fails and the '%' is copied as it stands.
    if (p[0] == '%' && p[1] == 's') {
      // Advancing arg only here keeps the inserts in step with the markers, one insert per %s,
      // left to right.
      if (arg != args.end()) out += *arg++;
      // Steps over the 's'; the loop's own increment then moves past the marker.
      ++p;
    } else {
      // Any other character, including a '%' not followed by 's', is copied as it stands; no other
      // escape sequence is recognised.
      out += *p;
    }
  }
  return out;
}

}  // namespace

// Returns the error rather than throwing, and never fails. The inserts are strings, so a caller
// formats numbers such as LSNs or status codes before passing them.
SqlError sqlMessage(int number, std::initializer_list<std::string> args) {
  for (const MessageRow& row : kMessages) {
    // Rows are searched in table order and the first row whose number matches wins, so a number
    // that appeared twice would always use its earlier row.
    if (row.number == number) return SqlError{number, row.severity, 1, fill(row.format, args)};
  }
  std::string text;
  // Joins the inserts with single spaces. The test is on the text built so far, not on the
  // position, so leading empty inserts add no space: {"", "x"} gives "x", and no inserts at all
  // give an empty text.
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  // With no row, the severity is fixed at 16, the value most rows in the table use.
  return SqlError{number, 16, 1, text};
}

}  // namespace sqlengine
