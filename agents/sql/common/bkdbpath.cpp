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
// first read and the statement makes it vote abort and refuse. A fact SQL Server does not give
// (its recovery status, its history, the statement's begin on a second connection) refuses the
// log with a message of its own that names the fact and SQL Server's text, not as a log that
// the listed backups do not reach. Nor does a history whose sets cannot be told apart by the
// identities the listed backups are stored under: the log is refused naming the identity.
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

int CBackupDb::checkLogPath() {
  if (gSqlApiP == nullptr) return RC_OK;
  bool log = m_BackupType == BACKUP_TYPE_LOG;
  if (!log && m_BackupType != BACKUP_TYPE_FULL && m_BackupType != BACKUP_TYPE_DIFFFULL)
    return RC_OK;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  const char* whyP = nullptr;
  CSqlApi::SqlLogBegin read;
  bool found = false;
  int rc = gSqlApiP->ReadLogBegin(dbNameP, &read, &found, m_ProcessCancelledP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  LogBegin begin;
  std::optional<ChainLsn> beginLsn;
  UnreadFact unread;
  if (rc != RC_OK || !found) {
    whyP = "SQL Server's recovery status of the database cannot be read";
    unread = unreadFact(zmsg::LOG_FACT_RECOVERY_STATUS, *gSqlApiP, rc);
  }
  if (whyP == nullptr && read.beginLsn[0] == '\0') {
    // No log chain yet (before the first full backup): SQL Server says so to a log backup.
    return RC_OK;
  }
  if (whyP == nullptr && (!chainLsnFromText(read.beginLsn, &beginLsn) || !beginLsn ||
                          !chainLsnFromText(read.forkLsn, &begin.forkLsn))) {
    whyP = "a sequence number of SQL Server's recovery status cannot be read";
    unread = notANumber(beginLsn ? read.forkLsn : read.beginLsn);
  }
  std::vector<CSqlApi::SqlHistorySet> history;
  if (whyP == nullptr) {
    begin.path = read.path;
    begin.firstPath = read.firstPath;
    begin.beginLsn = *beginLsn;
  }
  // What is listed, in the order made; the ordinary restore begins its logs from the listed
  // differential made on the listed full backup, else from that full backup (chooseChainStart).
  const std::vector<ListedBackup>* listedP = nullptr;
  if (whyP == nullptr) {
    rc = listedBackups(&listedP);
    if (rc == RC_CANCELED_BY_USER || (rc != RC_OK && log)) return rc;
    // A full or differential backup needs its link only for the logs after it: without the
    // list it goes on keeping none, as the header says.
    if (rc != RC_OK) {
      whyP = "the storage server's list of the database's backups cannot be read";
      m_ConsumerErrorMsg[0] = '\0';
      m_ResultMsgP = nullptr;
    }
  }
  std::map<std::string, objInfo> listed;
  std::vector<std::string> idsAsMade;
  std::vector<ChainSet> listedSets;
  const std::vector<ListedBackup> none;
  for (const ListedBackup& backup : listedP != nullptr ? *listedP : none) {
    idsAsMade.push_back(idText(backup.info.id));
    listed[idsAsMade.back()] = backup.info;
    listedSets.push_back(chainSetOf(backup.type, backup.info));
  }
  std::optional<std::size_t> from = chooseChainStart(listedSets).from();
  std::string startId = from ? idText(listedSets[*from].id) : "";
  if (whyP == nullptr) {
    // The history from the oldest listed backup's set on: the decision looks at nothing older.
    rc = gSqlApiP->ReadHistorySets(dbNameP, idsAsMade, &history, m_ProcessCancelledP);
    if (rc == RC_CANCELED_BY_USER) return rc;
    if (rc != RC_OK) {
      whyP = "SQL Server's backup history cannot be read";
      unread = unreadFact(zmsg::LOG_FACT_BACKUP_HISTORY, *gSqlApiP, rc);
    }
  }
  std::vector<HistorySet> sets;
  std::optional<std::size_t> start;
  std::string sharedId;
  if (whyP == nullptr) whyP = listedHistory(history, listed, startId, &sets, &start, &sharedId);
  LogLink link;
  if (whyP == nullptr) {
    link = linkNewLog(sets, start, begin);
    m_LinkId = link.after;
    m_ChainFacts = OBJINFO_CHAIN_FACTS;
    m_ChainFlags = log && link.forked ? OBJINFO_CHAIN_FORKED : 0;
    if (!link.reached) whyP = link.whyP;
  }
  if (!log) {
    if (m_ChainFacts == 0)
      TRACE_LINE(TRC_ENGINE, "The backup keeps no link of its log chain: %s.\n", whyP);
    return RC_OK;
  }
  if (whyP == nullptr) {
    m_LogBegin = beginText(read);
    TRACE_LINE(TRC_ENGINE, "The log goes on from the listed log %s (%s).\n",
               idText(m_LinkId).c_str(), m_LogBegin.c_str());
    return RC_OK;
  }
  m_LinkId = zarnakObjId{};
  m_ChainFacts = 0;
  m_ChainFlags = 0;
  TRACE_LINE(TRC_ENGINE, "The log backup is refused: %s (%u sets of the history, %u listed).\n",
             whyP, static_cast<unsigned>(history.size()), static_cast<unsigned>(listed.size()));
  if (unread.factMsg != 0) {
    m_ResultMsgP = m_ConsumerErrorMsg;
    return refuseUnread(unread, dbNameP, m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg);
  }
  if (!sharedId.empty()) {
    nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_LOG_ID_SHARED, dbNameP,
              sharedId.c_str());
    m_ResultMsgP = m_ConsumerErrorMsg;
    return RC_LOG_ID_SHARED;
  }
  nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_LOG_PATH_NOT_LISTED,
            dbNameP);
  m_ResultMsgP = m_ConsumerErrorMsg;
  return RC_LOG_PATH_NOT_LISTED;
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
