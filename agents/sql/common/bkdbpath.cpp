// The link of a backup's log chain (CBackupDb, a step before SQL Server's statement), and for a
// log backup whether it restores from what the storage server lists (logchain.h).
//
// SQL Server tells where the database's next log begins (its recovery path and sequence
// number, and the point the path forked from the one the log begins on when a restore that
// recovered the database started a new one); its backup history tells where each set it
// finished begins and ends, and names the agent's by their identities. From those facts and
// what the storage server lists, the backup takes its link: the listed log that ends where the
// next log begins. A log backup goes on only when the ordinary restore of what is listed (the
// listed differential or else the listed full backup, then the logs along the chain) stands at
// the point where it begins, or inside its records on the path they have there; any other log
// is refused before anything is stored, with a message that says to take a full backup:
// after a point in time inside a log, an older full backup or another database's backup
// restored, with no full backup listed, or where a fact cannot be read (a history without the
// listed backups, a text that is no sequence number, a log of the chain of an earlier version,
// which keeps no link). A full or differential backup whose facts cannot be read goes on
// keeping none, as earlier versions' do. During the statement, before the commit, a log backup
// reads its begin again (confirmLogBegin): a restore that recovered the database between the
// first read and the statement makes it vote abort and refuse. A full or differential backup
// reads it again there too (confirmLink): a log of the database that another agent made
// between the first read and the statement (no backup of the database runs beside the
// statement) is the last log SQL Server made before it, and its link is found again to name
// that log. A list read before the begin (the differential's base check reads it first) is
// read again when the history holds an unlisted log of the agent's that ends at the begin. A
// log refused where SQL Server's history holds no set of a listed backup from the chain's start
// on (a clean-up of the history deleted it) says so, naming that backup. A fact SQL Server does not
// give (its recovery status, its history, the statement's begin on a second connection) refuses the
// log with a message of its own that names the fact and SQL Server's text, not as a log that
// the listed backups do not reach. Nor does a history whose sets cannot be told apart by the
// identities the listed backups are stored under: the log is refused naming the identity.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "bkdb.h"
#include "logchain.h"
#include "msgids.h"
#include "msgout.h"
#include "objname.h"
#include "sqlapi.h"
#include "sqlstmt.h"

namespace {

std::string idText(const zarnakObjId& id) {
  char text[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(id, text);
  return text;
}

std::string beginText(const CSqlApi::SqlLogBegin& b) {
  return std::string(b.path) + "|" + b.firstPath + "|" + b.forkLsn + "|" + b.beginLsn;
}

// A fact of SQL Server that the log's decision needs and that could not be read: which, as a
// message, and why (SQL Server's text where it gave one). A log is then refused with a message
// of its own: nothing says the listed backups do not reach it.
struct UnreadFact {
  int factMsg = 0;  // 0: none
  std::string why;
};

// After a read that failed (rc, with the call's text) or found no database.
UnreadFact unreadFact(int factMsg, const CSqlApi& api, int rc) {
  if (rc != RC_OK) return {factMsg, api.ErrorText()};
  char why[NLS_MSG_MAX];
  nlsprintf(why, sizeof why, zmsg::LOG_FACT_NO_DATABASE);
  return {factMsg, why};
}

UnreadFact notANumber(const char* textP) {
  char why[NLS_MSG_MAX];
  nlsprintf(why, sizeof why, zmsg::LOG_FACT_NOT_A_NUMBER, textP);
  return {zmsg::LOG_FACT_RECOVERY_STATUS, why};
}

// The refusal's text into msgP (size bytes) and its code.
int refuseUnread(const UnreadFact& unread, const char* dbNameP, char* msgP, size_t size) {
  char fact[NLS_MSG_MAX];
  nlsprintf(fact, sizeof fact, unread.factMsg);
  nlsprintf(msgP, size, zmsg::BACKUP_LOG_FACT_UNREAD, dbNameP, fact, unread.why.c_str());
  return RC_LOG_FACT_UNREAD;
}

ChainKind kindOfLetter(char type) {
  return type == 'D' ? ChainKind::Full : type == 'I' ? ChainKind::Diff : ChainKind::Log;
}

// The listed backups SQL Server's history holds, in the order they finished, and where the
// ordinary restore begins its logs. Null when every fact was read, else why not. Two sets of the
// history that carry one listed backup's identity (stores of earlier versions, which moved a
// backup's names past another's after SQL Server had its identity; two agents of one process id
// in one second) cannot be told apart: neither is taken for it, and *sharedIdP names the identity.
const char* listedHistory(const std::vector<CSqlApi::SqlHistorySet>& history,
                          const std::map<std::string, objInfo>& listed, const std::string& startId,
                          std::vector<HistorySet>* setsP, std::optional<std::size_t>* startP,
                          std::string* sharedIdP) {
  std::map<std::string, int> described;
  for (const CSqlApi::SqlHistorySet& row : history) {
    if (row.type != 'D' && row.type != 'I' && row.type != 'L') continue;
    if (listed.count(row.id) == 0 || ++described[row.id] < 2) continue;
    *sharedIdP = row.id;
    return "two sets of SQL Server's history carry the identity of one listed backup";
  }
  for (const CSqlApi::SqlHistorySet& row : history) {
    auto found = listed.find(row.id);
    if (row.id[0] == '\0' || found == listed.end()) continue;
    if (row.type != 'D' && row.type != 'I' && row.type != 'L') continue;
    HistorySet set;
    set.kind = kindOfLetter(row.type);
    set.id = found->second.id;
    set.known = found->second.chainFacts >= OBJINFO_CHAIN_FACTS;
    std::optional<ChainLsn> last;
    if (!chainLsnFromText(row.firstLsn, &set.firstLsn) || !chainLsnFromText(row.lastLsn, &last) ||
        !chainLsnFromText(row.forkLsn, &set.forkLsn) || !last)
      return "a sequence number of SQL Server's history cannot be read";
    set.lastLsn = *last;
    set.firstPath = row.firstPath;
    set.lastPath = row.lastPath;
    if (row.id == startId) *startP = setsP->size();
    setsP->push_back(set);
  }
  return nullptr;
}

}  // namespace

// The facts of a backup's link as read on one connection of SQL Server, and the link they give.
struct CBackupDb::LinkFinding {
  bool noChain = false;        // no log chain yet (before the first full backup)
  bool linked = false;         // every fact read: link holds the backup's link
  const char* whyP = nullptr;  // why a log does not go on; null: it does
  UnreadFact unread;
  std::string sharedId;
  std::string missingId;  // a listed backup of the chain whose set the history no longer holds
  CSqlApi::SqlLogBegin read{};
  LogLink link;
  std::size_t historySets = 0;
  std::size_t listed = 0;
};

namespace {

// The newest listed backup from the chain's start on whose set the history does not hold (a
// clean-up of the history deleted it, SQL Server never finished it, or an earlier version of
// the agent did not describe it by its identity). Empty when there is none.
std::string missingFromHistory(const std::vector<CSqlApi::SqlHistorySet>& history,
                               const std::vector<ListedBackup>& listed,
                               std::optional<std::size_t> from) {
  if (!from) return "";
  for (std::size_t i = listed.size(); i-- > *from;) {
    std::string id = idText(listed[i].info.id);
    bool held = std::any_of(history.begin(), history.end(),
                            [&](const CSqlApi::SqlHistorySet& row) { return id == row.id; });
    if (!held) return id;
  }
  return "";
}

}  // namespace

namespace {

// Where the database's next log begins, read on api into foundP (its text, or why not) and
// *beginP.
int readBegin(CSqlApi& api, const char* dbNameP, uint32_t* cancelP, CBackupDb::LinkFinding* foundP,
              LogBegin* beginP) {
  CSqlApi::SqlLogBegin& read = foundP->read;
  bool found = false;
  int rc = api.ReadLogBegin(dbNameP, &read, &found, cancelP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  if (rc != RC_OK || !found) {
    foundP->whyP = "SQL Server's recovery status of the database cannot be read";
    foundP->unread = unreadFact(zmsg::LOG_FACT_RECOVERY_STATUS, api, rc);
    return RC_OK;
  }
  if (read.beginLsn[0] == '\0') {
    // No log chain yet (before the first full backup): SQL Server says so to a log backup.
    foundP->noChain = true;
    return RC_OK;
  }
  std::optional<ChainLsn> beginLsn;
  if (!chainLsnFromText(read.beginLsn, &beginLsn) || !beginLsn ||
      !chainLsnFromText(read.forkLsn, &beginP->forkLsn)) {
    foundP->whyP = "a sequence number of SQL Server's recovery status cannot be read";
    foundP->unread = notANumber(beginLsn ? read.forkLsn : read.beginLsn);
    return RC_OK;
  }
  beginP->path = read.path;
  beginP->firstPath = read.firstPath;
  beginP->beginLsn = *beginLsn;
  return RC_OK;
}

// Whether the history holds a log set of the agent's, made after every listed one, that ends
// where the next log begins: a list read before the begin misses a log made between the two.
bool unlistedLogEndsAt(const std::vector<CSqlApi::SqlHistorySet>& history,
                       const std::map<std::string, objInfo>& listed, const LogBegin& begin) {
  auto newest = std::find_if(history.rbegin(), history.rend(),
                             [&](const auto& row) { return listed.count(row.id) != 0; });
  return std::any_of(history.rbegin(), newest, [&](const CSqlApi::SqlHistorySet& row) {
    std::optional<ChainLsn> last;
    return row.type == 'L' && row.id[0] != '\0' && begin.firstPath == row.lastPath &&
           chainLsnFromText(row.lastLsn, &last) && last == begin.beginLsn;
  });
}

}  // namespace

int CBackupDb::findLink(CSqlApi& api, uint32_t* cancelP, LinkFinding* foundP) {
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  bool listedBefore = m_Listed.has_value();  // a differential's base check read the list
  LogBegin begin;
  int rc = readBegin(api, dbNameP, cancelP, foundP, &begin);
  if (rc != RC_OK || foundP->noChain || foundP->whyP != nullptr) return rc;
  bool stale = false;
  rc = linkFrom(api, cancelP, begin, foundP, &stale);
  if (rc != RC_OK || !listedBefore || !stale) return rc;
  TRACE_LINE(TRC_ENGINE, "A log made after the list was read ends where the log begins.\n");
  m_Listed.reset();
  LinkFinding again;
  again.read = foundP->read;
  *foundP = again;
  return linkFrom(api, cancelP, begin, foundP, &stale);
}

// The link from what the storage server lists and SQL Server's history (read on api) for the
// begin; *staleP when the history holds a log of the agent's, not listed, that ends there.
int CBackupDb::linkFrom(CSqlApi& api, uint32_t* cancelP, const LogBegin& begin, LinkFinding* foundP,
                        bool* staleP) {
  bool log = m_BackupType == BACKUP_TYPE_LOG;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  // What is listed, in the order made; the ordinary restore begins its logs from the listed
  // differential made on the listed full backup, else from that full backup (chooseChainStart).
  const std::vector<ListedBackup>* listedP = nullptr;
  int rc = listedBackups(&listedP);
  if (rc == RC_CANCELED_BY_USER || (rc != RC_OK && log)) return rc;
  // A full or differential backup needs its link only for the logs after it: without the list
  // it goes on keeping none, as the header says.
  if (rc != RC_OK) {
    foundP->whyP = "the storage server's list of the database's backups cannot be read";
    m_ConsumerErrorMsg[0] = '\0';
    m_ResultMsgP = nullptr;
    return RC_OK;
  }
  std::map<std::string, objInfo> listed;
  std::vector<std::string> idsAsMade;
  std::vector<ChainSet> listedSets;
  for (const ListedBackup& backup : *listedP) {
    idsAsMade.push_back(idText(backup.info.id));
    listed[idsAsMade.back()] = backup.info;
    listedSets.push_back(chainSetOf(backup.type, backup.info));
  }
  foundP->listed = listed.size();
  std::optional<std::size_t> from = chooseChainStart(listedSets).from();
  std::string startId = from ? idText(listedSets[*from].id) : "";
  // The history from the oldest listed backup's set on: the decision looks at nothing older.
  std::vector<CSqlApi::SqlHistorySet> history;
  rc = api.ReadHistorySets(dbNameP, idsAsMade, &history, cancelP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  if (rc != RC_OK) {
    foundP->whyP = "SQL Server's backup history cannot be read";
    foundP->unread = unreadFact(zmsg::LOG_FACT_BACKUP_HISTORY, api, rc);
    return RC_OK;
  }
  foundP->historySets = history.size();
  *staleP = unlistedLogEndsAt(history, listed, begin);
  std::vector<HistorySet> sets;
  std::optional<std::size_t> start;
  foundP->whyP = listedHistory(history, listed, startId, &sets, &start, &foundP->sharedId);
  if (foundP->whyP != nullptr) return RC_OK;
  foundP->link = linkNewLog(sets, start, begin);
  foundP->linked = true;
  if (foundP->link.reached) return RC_OK;
  foundP->whyP = foundP->link.whyP;
  foundP->missingId = missingFromHistory(history, *listedP, from);
  return RC_OK;
}

int CBackupDb::checkLogPath() {
  if (gSqlApiP == nullptr) return RC_OK;
  bool log = m_BackupType == BACKUP_TYPE_LOG;
  if (!log && m_BackupType != BACKUP_TYPE_FULL && m_BackupType != BACKUP_TYPE_DIFFFULL)
    return RC_OK;
  LinkFinding found;
  int rc = findLink(*gSqlApiP, m_ProcessCancelledP, &found);
  if (rc != RC_OK || found.noChain) return rc;
  if (found.linked) {
    m_LinkId = found.link.after;
    m_ChainFacts = OBJINFO_CHAIN_FACTS;
    m_ChainFlags = log && found.link.forked ? OBJINFO_CHAIN_FORKED : 0;
    m_LogBegin = beginText(found.read);
  }
  if (!log) {
    if (m_ChainFacts == 0)
      TRACE_LINE(TRC_ENGINE, "The backup keeps no link of its log chain: %s.\n", found.whyP);
    return RC_OK;
  }
  if (found.whyP == nullptr) {
    TRACE_LINE(TRC_ENGINE, "The log goes on from the listed log %s (%s).\n",
               idText(m_LinkId).c_str(), m_LogBegin.c_str());
    return RC_OK;
  }
  m_LinkId = zarnakObjId{};
  m_ChainFacts = 0;
  m_ChainFlags = 0;
  m_LogBegin.clear();
  TRACE_LINE(TRC_ENGINE, "The log backup is refused: %s (%u sets of the history, %u listed).\n",
             found.whyP, static_cast<unsigned>(found.historySets),
             static_cast<unsigned>(found.listed));
  m_ResultMsgP = m_ConsumerErrorMsg;
  return refuseLog(found);
}

// The refusal of a log whose link was not found: its text into m_ConsumerErrorMsg and its code.
int CBackupDb::refuseLog(const LinkFinding& found) {
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  if (found.unread.factMsg != 0)
    return refuseUnread(found.unread, dbNameP, m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg);
  if (!found.sharedId.empty()) {
    nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_LOG_ID_SHARED, dbNameP,
              found.sharedId.c_str());
    return RC_LOG_ID_SHARED;
  }
  if (!found.missingId.empty()) {
    nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_LOG_SET_NOT_IN_HISTORY,
              dbNameP, found.missingId.c_str());
    return RC_SET_NOT_IN_HISTORY;
  }
  nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_LOG_PATH_NOT_LISTED,
            dbNameP);
  return RC_LOG_PATH_NOT_LISTED;
}

// A full or differential backup's link, read before SQL Server's statement, read again while
// the statement holds the database, before the commit: no log backup of the database runs then,
// and a log another agent made between the two reads is the last one SQL Server made before
// this backup, which the link then names. Facts that cannot be read then leave the backup
// keeping no link, as earlier versions' backups keep none.
int CBackupDb::confirmLink() {
  if (m_BackupType == BACKUP_TYPE_LOG || m_ChainFacts == 0 || gSqlApiP == nullptr) return RC_OK;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  int rc = RC_OK;
  CSqlApi second(&gSqlApiP->LogonInfo(), &rc, nullptr);
  CSqlApi::SqlLogBegin read;
  bool found = false;
  if (rc == RC_OK) rc = second.ReadLogBegin(dbNameP, &read, &found, &m_StripesCancelled);
  if (rc == RC_CANCELED_BY_USER) return rc;
  LinkFinding again;
  bool same = rc == RC_OK && found && beginText(read) == m_LogBegin;
  if (!same && rc == RC_OK && found) {
    TRACE_LINE(TRC_ENGINE, "The log began at %s before SQL Server's statement, now at %s.\n",
               m_LogBegin.c_str(), beginText(read).c_str());
    m_Listed.reset();  // the log made meanwhile is listed now
    rc = findLink(second, &m_StripesCancelled, &again);
    if (rc == RC_CANCELED_BY_USER) return rc;
  }
  if (same || (rc == RC_OK && again.linked && !again.noChain)) {
    if (!same) m_LinkId = again.link.after;
    m_ChainFlags = OBJINFO_CHAIN_AT_STATEMENT;
    TRACE_LINE(TRC_ENGINE, "The backup's log chain goes on from the listed log %s.\n",
               idText(m_LinkId).c_str());
    return RC_OK;
  }
  TRACE_LINE(TRC_ENGINE,
             "The backup keeps no link of its log chain: its facts cannot be read "
             "again at SQL Server's statement (rc = %d).\n",
             rc);
  m_LinkId = zarnakObjId{};
  m_ChainFacts = 0;
  m_ChainFlags = 0;
  m_ConsumerErrorMsg[0] = '\0';
  m_ResultMsgP = nullptr;
  return RC_OK;
}

// The begin SQL Server's statement took: read on a connection of its own while the statement
// holds the database, so that no restore can come between; it must be the one the link was
// found for.
int CBackupDb::confirmLogBegin() {
  if (m_BackupType != BACKUP_TYPE_LOG || m_LogBegin.empty() || gSqlApiP == nullptr) return RC_OK;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  int rc = RC_OK;
  CSqlApi::SqlLogBegin read;
  bool found = false;
  UnreadFact unread;
  {
    CSqlApi second(&gSqlApiP->LogonInfo(), &rc, nullptr);
    if (rc == RC_OK) rc = second.ReadLogBegin(dbNameP, &read, &found, &m_StripesCancelled);
    if (rc != RC_OK || !found) unread = unreadFact(zmsg::LOG_FACT_STATEMENT_BEGIN, second, rc);
  }
  if (rc == RC_OK && found && beginText(read) == m_LogBegin) return RC_OK;
  TRACE_LINE(TRC_ENGINE,
             "The log backup is refused: SQL Server's statement began at %s, not at %s (rc = "
             "%d).\n",
             found ? beginText(read).c_str() : "(not read)", m_LogBegin.c_str(), rc);
  if (unread.factMsg != 0)
    return refuseUnread(unread, dbNameP, m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg);
  nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_LOG_PATH_NOT_LISTED,
            dbNameP);
  return RC_LOG_PATH_NOT_LISTED;
}
