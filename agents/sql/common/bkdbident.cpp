// The identity of a backup (CBackupDb, the last step before SQL Server's statement): the time and
// process id that the names and attributes of its objects carry and that SQL Server's history
// describes its set by (the end of the statement's DESCRIPTION). The next log backup maps the
// history's sets to the listed backups by it, and a differential finds its base by it, so no two
// backups of a database may share one. Agents started in fresh containers are all process 1, and a
// clock set back gives a second again: an identity that a stored backup of the database already
// has, of any type, active or inactive, finished or with its first stripe stored, takes the next
// second, until one is free. Only then is the statement built: the identity SQL Server records is
// the one the backup is stored under, and nothing moves it afterwards.
#include <cstdio>
#include <cstring>

#include "agtrc.h"
#include "agttrc.h"
#include "bkdb.h"
#include "moxtarutil.h"
#include "objinfo.h"
#include "objname.h"

namespace {

// The high-level names a stored backup of the database stands under.
enum class HlForm {
  Identity,    // "\db\time\pid": log and set backups, whose names carry the identity
  Database,    // "\db": full and differential backups
  SecondPart,  // "\db\*": group and file backups
};

// Where a stored backup of the database with the identity would be found: the filespace (0 the
// meta-data objects, 1 the first stripe's data), the high-level name, the type of the low-level
// name (BACKUP_TYPE_QUERY_ANY: any) and whether it is the temporary name of the identity (a
// backup whose completion is still to come). Every place names either its high-level name or its
// low-level name whole, so that the storage server reads only the versions under it: never the
// log backups of other identities, which a high-level pattern of the database would take in,
// however many the store keeps.
struct Place {
  uint32_t fsIndex;
  HlForm hl;
  uint32_t llType;
  bool temporary;
};
constexpr Place kPlaces[] = {
    {0, HlForm::Identity, BACKUP_TYPE_QUERY_ANY, false},  // finished log and set backups
    {0, HlForm::Database, BACKUP_TYPE_QUERY_ANY, false},  // finished full and differential
    {0, HlForm::SecondPart, BACKUP_TYPE_GROUP, false},    // finished group backups
    {0, HlForm::SecondPart, BACKUP_TYPE_FILE, false},     // finished file backups
    {1, HlForm::Identity, BACKUP_TYPE_QUERY_ANY, true},   // log and set backups to complete
    {1, HlForm::Database, BACKUP_TYPE_QUERY_ANY, true},   // full and differential to complete
    {1, HlForm::SecondPart, BACKUP_TYPE_GROUP, true},     // group backups to complete
    {1, HlForm::SecondPart, BACKUP_TYPE_FILE, true},      // file backups to complete
};

// One place's query: an answer is the identity's when the place's names carry it, or else when
// its attributes do.
struct Search {
  zarnakObjId id;
  bool byName;
};

int takeAnswer(const qryRespBackupData& answer, void* contextP) {
  const Search& search = *static_cast<const Search*>(contextP);
  if (search.byName || compareZarnakObjIds(objInfoIdOfResp(answer), search.id) == 0)
    return RC_ID_TAKEN;
  return RC_OK;
}

// The name a place is queried by, for the backup of the database (named with the delimiter)
// on the server whose identity is id.
struct BackupOf {
  const char* serverP;
  const char* dbNameP;
  char delimiter;
  zarnakObjId id;
};

int placeHl(const Place& place, const BackupOf& backup, char* hlP) {
  char d = backup.delimiter;
  switch (place.hl) {
    case HlForm::Identity:
      return buildHl(hlP, backup.dbNameP, nullptr, nullptr, d, BACKUP_TYPE_LOG, &backup.id);
    case HlForm::Database:
      return buildHl(hlP, backup.dbNameP, nullptr, nullptr, d, BACKUP_TYPE_FULL, nullptr);
    case HlForm::SecondPart:
      return buildHl(hlP, backup.dbNameP, "*", nullptr, d, BACKUP_TYPE_GROUP, nullptr);
  }
  return RC_INTERNAL_ERROR;
}

int placeName(const Place& place, const BackupOf& backup, pelkObjName* nameP) {
  memset(nameP, 0, sizeof *nameP);
  nameP->objType = PELK_OBJ_FILE;
  int rc = buildFsName(nameP->fs, backup.serverP, place.fsIndex);
  if (rc != RC_OK) return rc;
  rc = placeHl(place, backup, nameP->hl);
  if (rc != RC_OK) return rc;
  if (place.temporary)
    return buildTemporaryLl(nameP->ll, backup.delimiter, place.llType, &backup.id);
  nameP->ll[0] = backup.delimiter;
  snprintf(nameP->ll + 1, sizeof nameP->ll - 1, "%s", backupTypeQueryLlNames[place.llType]);
  return RC_OK;
}

}  // namespace

int CBackupDb::settleIdentity() {
  for (;;) {
    bool taken = false;
    int rc = identityTaken(&taken);
    if (rc != RC_OK || !taken) return rc;
    char id[ZARNAK_OBJ_ID_TEXT_SIZE];
    zarnakObjIdText(m_ZarnakObjId, id);
    TRACE_LINE(TRC_ENGINE,
               "A stored backup of the database has the identity %s: the next second is taken.\n",
               id);
    dateAddSeconds(&m_ZarnakObjId.backupTime, 1, &m_ZarnakObjId.backupTime);
  }
}

int CBackupDb::identityTaken(bool* takenP) {
  *takenP = false;
  const HublorSessionInfo& session = *m_StripeDataList.getFirst()->hublorSessionInfoP;
  BackupOf backup{m_SqlServerElementP->szSqlServerName,
                  m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName, session.apiSessInfo.hldelim,
                  m_ZarnakObjId};
  for (const Place& place : kPlaces) {
    pelkObjName name;
    int rc = placeName(place, backup, &name);
    if (rc != RC_OK) return rc;
    Search search{m_ZarnakObjId, place.hl == HlForm::Identity || place.temporary};
    char text[MOXTAR_ERROR_TEXT_SIZE] = "";
    m_ConsumerApiStatus.apiNameP = "HUBLOR";
    rc = qryBackupObjectsEach(&m_ConsumerApiStatus, session.pelkHandle, PELK_ANYMATCH, name,
                              m_ProcessCancelledP, takeAnswer, &search, text);
    m_ConsumerApiStatus.apiNameP = "Sql";
    if (rc == RC_ID_TAKEN) {
      *takenP = true;
      return RC_OK;
    }
    if (rc == RC_OK || rc == RC_NO_BACKUP_MATCH) continue;
    snprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, "%s", text);
    m_ResultMsgP = m_ConsumerErrorMsg;
    return rc;
  }
  return RC_OK;
}
