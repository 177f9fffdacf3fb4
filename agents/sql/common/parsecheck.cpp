// Which options each command accepts (the option matrix, built from rows of allowed options
// per command) and the checks of option combinations after a parse.
#include <cctype>
#include <cstring>
#include <string>

#include "agtrc.h"
#include "agttrc.h"
#include "parseint.h"

namespace {

// Options that every command accepts.
const char kEveryCommand[] = "STATUSInterval TRACEFIle TRACEFLags";

// The option keywords of all backup commands, 1 to 6. optionId compares each with the option table
// in full and by case, so a spelling that differs makes initializeParse return RC_INTERNAL_ERROR.
const char kBackup[] =
    "ADJUSTKBhublorestimate ADJUSTPERcenthublorestimate BUFFers BUFFERSIze CONFIGfile "
    "DEBUGBACKUPPATH LOGFile LOGPrune MOUNTWait OLDerthan Quiet SQLAUTHentication SQLBUFFers "
    "SQLBUFFERSIze SQLPassword SQLSERVer SQLUSer STRIPes HUBLORNODe HUBLOROPTFile HUBLORPassword";
// Shared by the inactivate commands 47 to 53.
const char kInactivate[] =
    "CONFIGfile FROMSQLSERVer LOGFile LOGPrune OBJect OLDerthan Quiet HUBLORNODe HUBLOROPTFile "
    "HUBLORPassword";
// Shared by the query commands 59 to 70.
const char kQuery[] =
    "BUFFers BUFFERSIze CONFIGfile LOGFile LOGPrune SQLAUTHentication SQLPassword SQLUSer "
    "HUBLORNODe HUBLOROPTFile HUBLORPassword";
// Shared by the restore commands 72 to 77.
const char kRestore[] =
    "BUFFers BUFFERSIze CONFIGfile DEBUGBACKUPPATH DBOonly FROMSQLSERVer INTO LOGFile LOGPrune "
    "MOUNTWait OBJect Quiet RELocate SQLAUTHentication SQLBUFFers SQLBUFFERSIze SQLPassword "
    "SQLSERVer SQLUSer STRIPes TO HUBLORNODe HUBLOROPTFile HUBLORPassword";

// Commands first..last accept the options of `shared` and of `own`, blank-separated keywords.
struct AllowedRow {
  // first and last are inclusive command ids.
  uint32_t first;
  uint32_t last;
  // An empty list adds nothing, and the rows leave sharedP empty where a command shares no list.
  const char* sharedP;
  const char* ownP;
};

// Ids without a row (46, 58, 71, 78, 84, 96 and the help ids 8 to 45) accept only the
// kEveryCommand options.
const AllowedRow kAllowed[] = {
    {0, 0, "", "CONFIGfile SQLSERVer HUBLOROPTFile"},
    {1, 1, kBackup, "DIFFESTimate"},
    {2, 2, kBackup, "INCLUDELOGBackup"},
    {3, 3, kBackup, ""},
    {4, 4, kBackup, "INCLUDELOGBackup"},
    {5, 5, kBackup, "LOGESTimate TRUNCate"},
    {6, 6, kBackup, "FIles GRoups INCLUDELOGBackup"},
    {7, 7, "", "CONFIGfile LOGFile LOGPrune HUBLORNODe HUBLOROPTFile"},
    {47, 53, kInactivate, ""},
    {59, 61, kQuery, "COMPATibilityinfo SQLSERVer"},
    {62, 62, kQuery, "COMPATibilityinfo FROMSQLSERVer"},
    {63, 63, kQuery, "COMPATibilityinfo ACtive ALl FROMSQLSERVer OBJect"},
    {64, 64, kQuery, "COMPATibilityinfo ACtive ALl FROMSQLSERVer OBJect FILEInfo"},
    {65, 67, kQuery, "COMPATibilityinfo ACtive ALl FROMSQLSERVer OBJect FILEInfo MOUNTWait"},
    {68, 68, kQuery, "COMPATibilityinfo ACtive ALl FROMSQLSERVer OBJect FILEInfo"},
    {69, 69, kQuery, "COMPATibilityinfo ACtive ALl FROMSQLSERVer OBJect FILEInfo MOUNTWait"},
    {70, 70, kQuery, "ACtive ALl FROMSQLSERVer OBJect"},
    {72, 72, kRestore, "RECOVery REPlace STANDby"},
    {73, 73, kRestore, "REPlace"},
    {74, 74, kRestore, "FIles GRoups PARTial RECOVery REPlace STANDby"},
    {75, 75, kRestore, "FIles REPlace"},
    {76, 76, kRestore, "AFTER RECOVery STANDby STOPAT STOPATMark STOPBEFOREMark"},
    {77, 77, kRestore, "FIles GRoups REPlace"},
    {79, 83, "", "CONFIGfile"},
    {85, 95, "", "CONFIGfile"},
};

// The option id of a keyword written in full, or -1.
int optionId(const char* keywordP, size_t length) {
  for (const ParseOptionRow* rowP = gParseOptions; rowP->keywordP != nullptr; rowP++) {
    // The length test keeps a shorter keyword from matching the front of a longer one, and the
    // comparison is case-sensitive.
    if (strlen(rowP->keywordP) == length && strncmp(rowP->keywordP, keywordP, length) == 0) {
      return int(rowP->id);
    }
  }
  return -1;
}

// Allows every option of the keyword list for commands first..last.
int allow(const char* keywordsP, uint32_t first, uint32_t last) {
  while (*keywordsP != '\0') {
    // The length runs up to the next blank or the end.
    size_t length = strcspn(keywordsP, " ");
    // A doubled blank gives length 0. The placeholder id 0 is then never used, because the loop
    // below needs length > 0.
    int id = length == 0 ? 0 : optionId(keywordsP, length);
    if (id < 0) return RC_INTERNAL_ERROR;  // the rows name an option the table lacks
    for (uint32_t command = first; length > 0 && command <= last; command++) {
      optionAllowed[command][id] = 1;
    }
    // This steps past the word and at most one blank, never past the terminator. Example: "A  B"
    // yields "A", an empty word and then "B".
    keywordsP += length + (keywordsP[length] == ' ' ? 1 : 0);
  }
  return RC_OK;
}

bool isRestore(uint32_t command) {
  // CMD_RESTORE_WINDOWED (71) is not counted as a restore.
  return command >= CMD_RESTORE_DIFF && command <= CMD_RESTORE_SET;
}

// Exactly one name in the list, without a wildcard.
template <class Entry>
bool oneName(CLinkedList<Entry>& listR) {
  // A '*' anywhere in the single name disqualifies it.
  return listR.getCount() == 1 && strchr(listR.getFirst()->szName, '*') == nullptr;
}

template <class Entry>
bool hasWildcard(CLinkedList<Entry>& listR) {
  // This is true only for a list of exactly one name with a '*'. Two names, one of them wild, give
  // false.
  return listR.getCount() == 1 && strchr(listR.getFirst()->szName, '*') != nullptr;
}

int noCombination(OptionsInfo* o, int rc) {
  // The error is then reported by its conflict text alone, with no word of the line named.
  o->pszErrorArg = nullptr;
  return rc;
}

// 1210 with the option that needs one database name, and the names given, in the conflict
// text: the message then says which option and which names.
int oneDatabaseNeeded(OptionsInfo* o, const char* optionP, CLinkedList<OptLogicalName>& names) {
  parseSetConflict(o, 9, {optionP});
  std::string given;
  for (OptLogicalName* nameP = names.getFirst(); nameP != nullptr; nameP = names.getNext(nameP)) {
    // The names are joined by commas, e.g. "db1,db2".
    given += (given.empty() ? "" : ",") + std::string(nameP->szName);
  }
  // An empty list adds no names to the message.
  if (!given.empty()) parseAddConflict(o, given.c_str());
  return RC_PARSE_ONE_DATABASE;
}

int checkBackupSet(OptionsInfo* o) {
  // A set backup needs at least one of FIles or GRoups.
  if (o->fileNameList.getCount() > 0 || o->groupNameList.getCount() > 0) return RC_OK;
  parseSetConflict(o, 9, {"FIles", "GRoups"});
  return RC_PARSE_REQUIRED;
}

// A set restore without FIles and GRoups restores every file and every group.
int checkRestoreSet(OptionsInfo* o) {
  if (o->fileNameList.getCount() > 0 || o->groupNameList.getCount() > 0) return RC_OK;
  // Both lists get "*". If the first append fails, the group list is left untouched.
  int rc = parseListOfLogicalnames("*", &o->fileNameList);
  if (rc != RC_OK) return rc;
  return parseListOfLogicalnames("*", &o->groupNameList);
}

int checkRestoreLog(OptionsInfo* o) {
  // STOPAT cannot be combined with RECOVery=No, AFTER, STANDby or either mark. The conflict list
  // names STOPAT and each of these that is set, with null for the rest.
  if (o->bStopAt == 1 &&
      (o->bRecovery == 0 || o->szAfter[0] != '\0' || o->szStandbyFile[0] != '\0' ||
       o->bStopAtMark == 1 || o->bStopBeforeMark == 1)) {
    parseSetConflict(o, 8,
                     {"STOPAT", o->bRecovery == 0 ? "RECOVery=No" : nullptr,
                      o->szAfter[0] != '\0' ? "AFTER" : nullptr,
                      o->szStandbyFile[0] != '\0' ? "STANDby" : nullptr,
                      o->bStopAtMark == 1 ? "STOPATMark" : nullptr,
                      o->bStopBeforeMark == 1 ? "STOPBEFOREMark" : nullptr});
    return RC_PARSE_EXCLUSIVE;
  }
  // The two marks exclude each other.
  if (o->bStopAtMark == 1 && o->bStopBeforeMark == 1) {
    parseSetConflict(o, 8, {"STOPATMark", "STOPBEFOREMark"});
    return RC_PARSE_EXCLUSIVE;
  }
  // AFTER has meaning only with a mark, so one is required.
  if (o->bAfter == 1 && o->bStopAtMark == 0 && o->bStopBeforeMark == 0) {
    parseSetConflict(o, 9, {"STOPATMark", "STOPBEFOREMark"});
    return RC_PARSE_REQUIRED;
  }
  return RC_OK;
}

int checkRestoreFull(OptionsInfo* o) {
  bool files = o->fileNameList.getCount() > 0;
  bool groups = o->groupNameList.getCount() > 0;
  // A standby full restore needs one database name without a wildcard, and cannot be combined with
  // FIles, GRoups or PARTial.
  if (o->bStandby == 1) {
    if (!oneName(o->dbNameList)) return oneDatabaseNeeded(o, "STANDby", o->dbNameList);
    if (files || groups || o->bPartial == 1) {
      parseSetConflict(o, 8,
                       {"STANDby", files ? "FIles" : nullptr, groups ? "GRoups" : nullptr,
                        o->bPartial == 1 ? "PARTial" : nullptr});
      return RC_PARSE_EXCLUSIVE;
    }
  }
  // A RECOVery given on the line, with either value, cannot be combined with a partial restore or
  // with files or groups.
  if (o->bRecoverySpecified == 1 && (o->bPartial == 1 || files || groups)) {
    parseSetConflict(o, 8,
                     {"RECOVery", files ? "FIles" : nullptr, groups ? "GRoups" : nullptr,
                      o->bPartial == 1 ? "PARTial" : nullptr});
    return RC_PARSE_EXCLUSIVE;
  }
  return RC_OK;
}

int checkStandbyDatabase(OptionsInfo* o) {
  bool standbyType = o->command == CMD_RESTORE_DIFF || o->command == CMD_RESTORE_FULL ||
                     o->command == CMD_RESTORE_LOG;
  // This also covers the DIFF and LOG restores, which checkRestoreFull does not reach, and it
  // tests the standby file's text rather than bStandby.
  if (!standbyType || o->szStandbyFile[0] == '\0' || oneName(o->dbNameList)) return RC_OK;
  return oneDatabaseNeeded(o, "STANDby", o->dbNameList);
}

// Two target names for one file: the same name without regard to case, "/" and "\\" alike, as
// the file system of SQL Server's machine compares them.
bool sameFile(const char* aP, const char* bP) {
  auto fold = [](char c) {
    return c == '/' ? '\\' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
  };
  for (; *aP != '\0' && *bP != '\0'; ++aP, ++bP) {
    if (fold(*aP) != fold(*bP)) return false;
  }
  // After the loop the names match only if both ended together: "a\\b" equals "A/B", but "ab"
  // differs from "abc".
  return *aP == *bP;
}

// Each target of TO holds one file of the database: a name given twice would have SQL Server
// write two files into one.
int checkTargetsDistinct(OptionsInfo* o) {
  // Each pair is compared once, and the first repeat found reports the later name.
  for (OptPhysicalName* toP = o->toNameList.getFirst(); toP != nullptr;
       toP = o->toNameList.getNext(toP)) {
    for (OptPhysicalName* laterP = o->toNameList.getNext(toP); laterP != nullptr;
         laterP = o->toNameList.getNext(laterP)) {
      if (!sameFile(toP->szName, laterP->szName)) continue;
      parseSetConflict(o, 9, {"TO", laterP->szName});
      return noCombination(o, RC_PARSE_SAME_TARGET);
    }
  }
  return RC_OK;
}

// Relocated and target names are paired in order; neither may hold a wildcard.
int checkRelocate(OptionsInfo* o) {
  if (!oneName(o->dbNameList)) return oneDatabaseNeeded(o, "RELocate", o->dbNameList);
  // Names pair by position, so the two counts must match. This also keeps toP non-null in the loop
  // below.
  if (o->relocateNameList.getCount() != o->toNameList.getCount()) {
    return noCombination(o, RC_PARSE_RELOCATE_COUNT);
  }
  int rc = RC_OK;
  OptPhysicalName* toP = o->toNameList.getFirst();
  for (OptLogicalName* fromP = o->relocateNameList.getFirst(); fromP != nullptr;
       fromP = o->relocateNameList.getNext(fromP), toP = o->toNameList.getNext(toP)) {
    bool fromWild = strchr(fromP->szName, '*') != nullptr;
    bool toWild = strchr(toP->szName, '*') != nullptr;
    if (!fromWild && !toWild) continue;
    // The first wild pair starts the conflict text and later pairs append to it. Example:
    // RELocate=a*,b with TO=x,y* gives "RELocate TO".
    if (rc == RC_OK) parseSetConflict(o, 9, {});
    if (fromWild) parseAddConflict(o, "RELocate");
    if (toWild) parseAddConflict(o, "TO");
    rc = RC_PARSE_WILDCARD;
  }
  // Duplicate targets are checked only when no wildcard was found.
  return rc != RC_OK ? rc : checkTargetsDistinct(o);
}

int checkInto(OptionsInfo* o) {
  // Both lists must hold exactly one name, and only then are wildcards refused.
  if (o->dbNameList.getCount() != 1) return oneDatabaseNeeded(o, "INTO", o->dbNameList);
  if (o->intoNameList.getCount() != 1) return oneDatabaseNeeded(o, "INTO", o->intoNameList);
  if (!hasWildcard(o->dbNameList) && !hasWildcard(o->intoNameList)) return RC_OK;
  parseSetConflict(o, 9, {"dbname INTO"});
  return RC_PARSE_WILDCARD;
}

// A restore reads the backups of the server it restores to unless told otherwise.
void defaultSourceServer(OptionsInfo* o) {
  // This runs only when SQLSERVer was given and FROMSQLSERVer was not.
  if (o->bSqlServer != 1 || o->bFromSqlServer != 0) return;
  strcpy(o->szFromSqlServer, o->szSqlServer);
  parseUpperCase(o->szFromSqlServer);
}

int checkRestore(OptionsInfo* o) {
  int rc = RC_OK;
  if (o->bRelocate == 1) rc = checkRelocate(o);
  // INTO is checked only when RELocate passed.
  if (rc == RC_OK && o->bInto == 1) rc = checkInto(o);
  // The source server defaults even when a check above failed.
  defaultSourceServer(o);
  return rc;
}

}  // namespace

int initializeParse() {
  TRACE_ENTRY(TRC_PARSE, "initializeParse()");
  // The matrix is process-wide, so it is zeroed before it is refilled, and a second call gives the
  // same result.
  memset(optionAllowed, 0, sizeof optionAllowed);
  // Every command id, 0 to 96, accepts the kEveryCommand options.
  int rc = allow(kEveryCommand, 0, PARSE_NUM_COMMANDS - 1);
  if (rc != RC_OK) TRACE_RETURN(rc);
  for (const AllowedRow& row : kAllowed) {
    // Each row adds its shared list and then its own list, and the first unknown keyword stops the
    // fill.
    rc = allow(row.sharedP, row.first, row.last);
    if (rc != RC_OK) TRACE_RETURN(rc);
    rc = allow(row.ownP, row.first, row.last);
    if (rc != RC_OK) TRACE_RETURN(rc);
  }
  TRACE_RETURN(RC_OK);
}

int parseCheckOptions(OptionsInfo* o) {
  TRACE_ENTRY(TRC_PARSE, "parseCheckOptions()");
  int rc = RC_OK;
  // The command has one id, so at most one of these four checks runs.
  if (o->command == CMD_BACKUP_SET) rc = checkBackupSet(o);
  if (o->command == CMD_RESTORE_SET) rc = checkRestoreSet(o);
  if (o->command == CMD_RESTORE_LOG) rc = checkRestoreLog(o);
  if (o->command == CMD_RESTORE_FULL) rc = checkRestoreFull(o);
  // The first failing check ends the checks.
  if (rc != RC_OK) TRACE_RETURN(rc);
  rc = checkStandbyDatabase(o);
  // Commands other than restores end here. Restores go on to the RELocate, INTO and source-server
  // steps.
  if (rc != RC_OK || !isRestore(o->command)) TRACE_RETURN(rc);
  TRACE_RETURN(checkRestore(o));
}
