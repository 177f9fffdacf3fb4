// The chain a backup rests on (CBackupDb): the snapshot of its facts and the one decision over
// it (logchain.h decideChain).
//
// SQL Server tells where the database's next log begins (its recovery path and sequence
// number, and the point the path forked from the one the log begins on when a restore that
// recovered the database started a new one); its backup history tells where each set it
// finished begins and ends, and names the agent's by their identities; it names a
// differential's base. From those facts and what the storage server lists, the backup takes its
// link (the listed log that ends where the next log begins) and a differential its full backup.
// A log backup goes on only when the ordinary restore of what is listed (the listed
// differential or else the listed full backup, then the logs along the chain) stands at the
// point where it begins, or inside its records on the path they have there; any other log is
// refused with a message that says what clears it: after a point in time inside a log, an older
// full backup or another database's backup restored, with no full backup listed, or a log of
// the chain of an earlier version, which keeps no link. A differential goes on only on the
// listed full backup SQL Server bases it on.
//
// The facts are read as one snapshot twice: before SQL Server's statement (checkChain), only to
// refuse early, and while the statement holds the database (decideAtStatement), when no other
// backup or restore of it runs, on a connection of its own and with the listed backups read
// afresh. The second decides what is stored: a log refused then, or a differential whose base
// is not the listed full backup, votes abort. A log must begin where its checks found. A full or
// differential backup whose facts cannot be read then keeps no link, as earlier versions' do;
// so does one whose listing lacks a log SQL Server's history says the agent stored where the
// next log begins, once read again: it never goes on from nothing. A fact SQL Server does not
// give (its recovery status, its history, the statement's begin on a second connection, a
// differential's base it gave before) refuses the backup with a message of its own that names
// the fact and SQL Server's text. So does a history whose sets cannot be told apart by the
// identities the listed backups are stored under, naming the identity, and one that no longer
// holds the set of a listed backup of the chain, naming that backup: a full backup clears a
// missing full backup's set, a differential a missing log's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "agtrc.h"
#include "agttrc.h"
#include "bkdb.h"
#include "chainhistory.h"
#include "logchain.h"
#include "msgids.h"
#include "msgout.h"
#include "objname.h"
#include "qrydataobj.h"
#include "sqlapi.h"
#include "sqlstmt.h"

namespace {

// The listed backups' records by their identities' texts.
using ListedById = std::unordered_map<std::string_view, const objInfo*>;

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

// Why a set is not taken where a sequence number of its row is no number.
constexpr const char* kNumberUnread = "a sequence number of SQL Server's history cannot be read";

// The listed backups SQL Server's history holds, in the order they finished, and where the
// ordinary restore begins its logs. Null when every fact was read, else why not. Two sets of the
// history that carry one listed backup's identity (stores of earlier versions, which moved a
// backup's names past another's after SQL Server had its identity; two agents of one process id
// in one second) cannot be told apart: neither is taken for it, and *sharedIdP names the identity;
// so it names a set a sequence number of which is no number (kNumberUnread).
const char* listedHistory(const std::vector<CSqlApi::SqlHistorySet>& history,
                          const ListedById& listed, const std::string& startId,
                          std::vector<HistorySet>* setsP, std::optional<std::size_t>* startP,
                          std::string* sharedIdP) {
  std::unordered_map<std::string_view, int> described;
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
    if (!historySetOf(row, found->second->id, found->second->chainFacts >= OBJINFO_CHAIN_FACTS,
                      &set)) {
      *sharedIdP = row.id;
      return kNumberUnread;
    }
    if (row.id == startId) *startP = setsP->size();
    setsP->push_back(set);
  }
  return nullptr;
}

// The numbers a backup stores of where its log chain stands (the next log's begin as the
// statement read it); none where the begin was not read. A full backup made before the
// database had a log chain begins it.
objInfoNumbers numbersOf(const ChainSnapshot& facts, const CSqlApi::SqlLogBegin& read) {
  objInfoNumbers n;
  if (!facts.beginRead) return n;
  n.version = OBJINFO_NUMBERS;
  if (!facts.begin) {
    n.flags = facts.kind == ChainKind::Full ? OBJINFO_NUMBERS_CHAIN_BEGINS : 0;
    if (n.flags == 0) n.version = 0;
    return n;
  }
  const LogBegin& b = *facts.begin;
  auto fits = [](const std::string& text, size_t size) { return text.size() < size; };
  bool fit = fits(b.firstPath, sizeof n.firstPath) && fits(b.path, sizeof n.path) &&
             fits(b.beginLsn.digits, sizeof n.beginLsn) &&
             (!b.forkLsn || fits(b.forkLsn->digits, sizeof n.forkLsn));
  if (!fit) return objInfoNumbers{};
  snprintf(n.firstPath, sizeof n.firstPath, "%s", b.firstPath.c_str());
  snprintf(n.path, sizeof n.path, "%s", b.path.c_str());
  snprintf(n.beginLsn, sizeof n.beginLsn, "%s", b.beginLsn.digits.c_str());
  if (b.forkLsn) {
    n.flags = OBJINFO_NUMBERS_FORK;
    snprintf(n.forkLsn, sizeof n.forkLsn, "%s", b.forkLsn->digits.c_str());
  }
  if (!objInfoNumbersStorable(n)) {
    TRACE_LINE(TRC_ENGINE, "The chain's numbers are not stored: a path is not a GUID's (%s).\n",
               beginText(read).c_str());
    return objInfoNumbers{};
  }
  return n;
}

}  // namespace

// What a backup read of its chain on one connection of SQL Server (the snapshot the decision
// takes), with what its refusals name.
struct CBackupDb::LinkFinding {
  ChainSnapshot facts;
  UnreadFact unread;      // the fact a log needs that could not be read
  std::string baseWhy;    // SQL Server's text where the differential base could not be read
  std::string listWhy;    // the storage server's text where the listing could not be read
  std::string sharedId;   // an identity two sets of the history carry
  std::string missingId;  // a listed backup of the chain whose set the history no longer holds
  std::string fullId;     // the listed full backup
  CSqlApi::SqlLogBegin read{};
  std::vector<CSqlApi::SqlHistorySet> history;  // from the oldest listed set on
  std::size_t historySets = 0;
  std::size_t listed = 0;
};

namespace {

// The newest listed backup from the chain's start on whose set the history does not hold (a
// clean-up of the history deleted it, SQL Server never finished it, or an earlier version of
// the agent did not describe it by its identity). None when there is none. idsAsMade: the
// listed backups' identities as text.
std::optional<std::size_t> missingFromHistory(const std::vector<CSqlApi::SqlHistorySet>& history,
                                              const std::vector<std::string>& idsAsMade,
                                              std::optional<std::size_t> from) {
  if (!from) return std::nullopt;
  std::vector<std::string> notIn = idsNotIn(history, idsAsMade);
  std::unordered_set<std::string> missing(notIn.begin(), notIn.end());
  for (std::size_t i = idsAsMade.size(); i-- > *from;)
    if (missing.count(idsAsMade[i]) != 0) return i;
  return std::nullopt;
}

// Where the database's next log begins, read on api into foundP (its text, or why not) and
// *beginP.
int readBegin(CSqlApi& api, const char* dbNameP, uint32_t* cancelP, CBackupDb::LinkFinding* foundP,
              LogBegin* beginP) {
  CSqlApi::SqlLogBegin& read = foundP->read;
  bool found = false;
  int rc = api.ReadLogBegin(dbNameP, &read, &found, cancelP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  if (rc != RC_OK || !found) {
    foundP->unread = unreadFact(zmsg::LOG_FACT_RECOVERY_STATUS, api, rc);
    return RC_OK;
  }
  if (read.beginLsn[0] == '\0') {
    // No log chain yet (before the first full backup): SQL Server says so to a log backup.
    foundP->facts.beginRead = true;
    return RC_OK;
  }
  std::optional<ChainLsn> beginLsn;
  if (!chainLsnFromText(read.beginLsn, &beginLsn) || !beginLsn ||
      !chainLsnFromText(read.forkLsn, &beginP->forkLsn)) {
    foundP->unread = notANumber(beginLsn ? read.forkLsn : read.beginLsn);
    return RC_OK;
  }
  beginP->path = read.path;
  beginP->firstPath = read.firstPath;
  beginP->beginLsn = *beginLsn;
  foundP->facts.beginRead = true;
  foundP->facts.begin = *beginP;
  return RC_OK;
}

// Whether the history holds a log set of the agent's, made after every listed one, that ends
// where the next log begins: a listing that lacks what SQL Server's history says the agent stored.
bool unlistedLogEndsAt(const std::vector<CSqlApi::SqlHistorySet>& history, const ListedById& listed,
                       const LogBegin& begin) {
  auto newest = std::find_if(history.rbegin(), history.rend(),
                             [&](const auto& row) { return listed.count(row.id) != 0; });
  return std::any_of(history.rbegin(), newest, [&](const CSqlApi::SqlHistorySet& row) {
    std::optional<ChainLsn> last;
    return row.type == 'L' && row.id[0] != '\0' && begin.firstPath == row.lastPath &&
           chainLsnFromText(row.lastLsn, &last) && last == begin.beginLsn;
  });
}

// The set of the log `id` (startLinkWanted) from the history already read, else read from that
// set on; none where the history holds no set of that identity or two, or its numbers cannot be
// read.
int startLinkSet(CSqlApi& api, const char* dbNameP, const zarnakObjId& link,
                 const std::vector<CSqlApi::SqlHistorySet>& history, uint32_t* cancelP,
                 std::optional<HistorySet>* setP) {
  setP->reset();
  const std::string id = idText(link);
  auto ofId = [&](const CSqlApi::SqlHistorySet& row) { return id == row.id; };
  const std::vector<CSqlApi::SqlHistorySet>* rowsP = &history;
  std::vector<CSqlApi::SqlHistorySet> read;
  if (std::none_of(history.begin(), history.end(), ofId)) {
    TRACE_LINE(TRC_ENGINE, "The log %s the start's link names is not listed: its set is read.\n",
               id.c_str());
    int rc = api.ReadHistorySets(dbNameP, {id}, &read, cancelP);
    if (rc == RC_CANCELED_BY_USER) return rc;
    rowsP = &read;
  }
  auto row = std::find_if(rowsP->begin(), rowsP->end(), ofId);
  if (row == rowsP->end() || row->type != 'L' || std::count_if(row, rowsP->end(), ofId) != 1)
    return RC_OK;
  HistorySet set;
  if (historySetOf(*row, link, true, &set)) *setP = set;
  return RC_OK;
}

}  // namespace

// One snapshot: where the next log begins, the listed backups (read again once when they lack a
// log the history says the agent stored there: a query of the listing answered short), SQL
// Server's history of them and a differential's base.
int CBackupDb::readChain(CSqlApi& api, uint32_t* cancelP, LinkFinding* foundP) {
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  foundP->facts.kind = chainKindOf(uint32_t(m_BackupType));
  foundP->facts.baseAsked = m_Chain.baseAsked;
  LogBegin begin;
  int rc = readBegin(api, dbNameP, cancelP, foundP, &begin);
  if (rc != RC_OK) return rc;
  const LogBegin* beginP = foundP->facts.begin ? &begin : nullptr;
  rc = readListing(api, cancelP, beginP, foundP);
  if (rc == RC_OK && foundP->facts.unlistedLogEndsAtBegin) {
    TRACE_LINE(TRC_ENGINE, "A log the history holds is not listed: the list is read again.\n");
    m_Listed.reset();
    LinkFinding again;
    again.facts.kind = foundP->facts.kind;
    again.facts.baseAsked = foundP->facts.baseAsked;
    again.facts.beginRead = foundP->facts.beginRead;
    again.facts.begin = foundP->facts.begin;
    again.read = foundP->read;
    again.unread = foundP->unread;
    *foundP = again;
    rc = readListing(api, cancelP, beginP, foundP);
  }
  if (rc != RC_OK) return rc;
  return readBase(api, cancelP, foundP);
}

// The listed backups and SQL Server's history of them, for the begin (null: not read, or no log
// chain yet).
int CBackupDb::readListing(CSqlApi& api, uint32_t* cancelP, const LogBegin* beginP,
                           LinkFinding* foundP) {
  bool log = m_BackupType == BACKUP_TYPE_LOG;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  ChainSnapshot& facts = foundP->facts;
  // What is listed, in the order made; the ordinary restore begins its logs from the listed
  // differential made on the listed full backup, else from that full backup (chooseChainStart).
  const std::vector<ListedBackup>* listedP = nullptr;
  int rc = listedBackups(&listedP);
  if (rc == RC_CANCELED_BY_USER || (rc != RC_OK && log)) return rc;
  if (rc != RC_OK) {
    foundP->listWhy = m_ConsumerErrorMsg;
    m_ConsumerErrorMsg[0] = '\0';
    m_ResultMsgP = nullptr;
    return RC_OK;
  }
  facts.listedRead = true;
  std::vector<std::string> idsAsMade;
  std::vector<ChainSet> listedSets;
  idsAsMade.reserve(listedP->size());
  listedSets.reserve(listedP->size());
  for (const ListedBackup& backup : *listedP) {
    idsAsMade.push_back(idText(backup.info.id));
    listedSets.push_back(chainSetOf(backup.type, backup.info));
  }
  // Keyed by the texts of idsAsMade, which stay where they are from here on.
  ListedById listed;
  listed.reserve(listedP->size());
  for (std::size_t i = 0; i < listedP->size(); ++i) listed[idsAsMade[i]] = &(*listedP)[i].info;
  foundP->listed = listed.size();
  ChainStart chainStart = chooseChainStart(listedSets);
  if (chainStart.full) {
    facts.listedFull = listedSets[*chainStart.full].id;
    foundP->fullId = idsAsMade[*chainStart.full];
  }
  std::optional<std::size_t> from = chainStart.from();
  std::string startId = from ? idsAsMade[*from] : "";
  // The history from the oldest listed backup's set on: the decision looks at nothing older.
  std::vector<CSqlApi::SqlHistorySet>& history = foundP->history;
  rc = api.ReadHistorySets(dbNameP, idsAsMade, &history, cancelP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  if (rc != RC_OK) {
    foundP->unread = unreadFact(zmsg::LOG_FACT_BACKUP_HISTORY, api, rc);
    return RC_OK;
  }
  facts.historyRead = true;
  foundP->historySets = history.size();
  facts.fullInHistory =
      chainStart.full && std::any_of(history.begin(), history.end(),
                                     [&](const auto& row) { return foundP->fullId == row.id; });
  // The numbers the listed backups stored, and the history's for those that stored none.
  chainNumbersOfStored(&listedSets);
  attachNumbers(history, idsAsMade, &listedSets);
  std::optional<std::size_t> missing = missingFromHistory(history, idsAsMade, from);
  // The history lacks a listed set: the decision takes the listed sets by their numbers, and
  // lacks only those that have none.
  bool storedFill = !idsNotIn(history, idsAsMade).empty();
  if (missing) {
    missing.reset();
    for (std::size_t i = idsAsMade.size(); from && i-- > *from && !missing;)
      if (!listedSets[i].numbers) missing = i;
  }
  if (missing) {
    foundP->missingId = idsAsMade[*missing];
    facts.missingKind = listedSets[*missing].kind;
  }
  if (beginP == nullptr) return RC_OK;
  facts.unlistedLogEndsAtBegin = unlistedLogEndsAt(history, listed, *beginP);
  facts.setsWhyP =
      listedHistory(history, listed, startId, &facts.sets, &facts.start, &foundP->sharedId);
  if (storedFill && facts.setsWhyP == nullptr) {
    std::vector<std::size_t> index;
    facts.sets = historySetsOf(listedSets, *beginP, &index);
    facts.start.reset();
    for (std::size_t k = 0; k < index.size(); k++)
      if (from && index[k] == *from) facts.start = k;
    TRACE_LINE(TRC_ENGINE, "The history lacks listed sets: %u of %u listed decide by numbers.\n",
               static_cast<unsigned>(facts.sets.size()), static_cast<unsigned>(listedSets.size()));
  }
  std::optional<zarnakObjId> wanted;
  if (facts.setsWhyP == nullptr && facts.start)
    wanted = startLinkWanted(facts.sets, listedSets[*from], *beginP);
  if (!wanted) return RC_OK;
  std::optional<HistorySet> startLink;
  rc = startLinkSet(api, dbNameP, *wanted, history, cancelP, &startLink);
  if (rc == RC_OK && startLink) addStartLink(&facts.sets, &facts.start, *startLink);
  return rc;
}

int CBackupDb::readBase(CSqlApi& api, uint32_t* cancelP, LinkFinding* foundP) {
  if (m_BackupType != BACKUP_TYPE_DIFFFULL) return RC_OK;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  CSqlApi::SqlBackupSetInfo base;
  bool found = false;
  int rc = api.ReadDifferentialBase(dbNameP, &base, &found, cancelP);
  if (rc == RC_CANCELED_BY_USER) return rc;
  BaseFacts& facts = foundP->facts.base;
  if (rc != RC_OK) {
    TRACE_LINE(TRC_ENGINE, "SQL Server's differential base cannot be read, rc = %d.\n", rc);
    foundP->baseWhy = api.ErrorText();
    return RC_OK;
  }
  facts.read = true;
  facts.found = found;
  if (!found) return RC_OK;
  facts.sameDatabase = strcmp(base.databaseName, dbNameP) == 0;  // as SQL Server spells it
  facts.agents = base.agents;
  if (base.id[0] != '\0') facts.id = base.id;
  TRACE_LINE(TRC_ENGINE, "SQL Server's differential base: %s of %s.\n", base.id, base.databaseName);
  return RC_OK;
}

int CBackupDb::checkChain() {
  if (gSqlApiP == nullptr) return RC_OK;
  // A full backup is refused for nothing its chain rests on: it reads its facts at the
  // statement alone.
  if (m_BackupType != BACKUP_TYPE_LOG && m_BackupType != BACKUP_TYPE_DIFFFULL) return RC_OK;
  LinkFinding found;
  int rc = readChain(*gSqlApiP, m_ProcessCancelledP, &found);
  if (rc != RC_OK) return rc;
  m_Chain.baseAsked = found.facts.base.read;
  m_Chain.logBegin = found.facts.begin ? beginText(found.read) : "";
  ChainDecision decision = decideChain(found.facts);
  if (decision.verdict != ChainVerdict::Refuse) {
    TRACE_LINE(TRC_ENGINE, "Before the statement the chain holds (%s).\n", decision.whyP);
    return RC_OK;
  }
  return refuseChain(found, decision);
}

// The refusal of a backup whose chain does not hold: its text into m_ConsumerErrorMsg and its
// code.
int CBackupDb::refuseChain(const LinkFinding& found, const ChainDecision& decision) {
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  TRACE_LINE(TRC_ENGINE, "The backup is refused: %s (%u sets of the history, %u listed).\n",
             decision.whyP, static_cast<unsigned>(found.historySets),
             static_cast<unsigned>(found.listed));
  m_Chain = ChainAnswer{};
  m_ResultMsgP = m_ConsumerErrorMsg;
  char* msgP = m_ConsumerErrorMsg;
  size_t size = sizeof m_ConsumerErrorMsg;
  switch (decision.refusal) {
    case ChainRefusal::FactUnread:
      if (found.unread.factMsg != 0) return refuseUnread(found.unread, dbNameP, msgP, size);
      break;
    case ChainRefusal::SharedIdentity:
      if (decision.whyP == kNumberUnread) {
        nlsprintf(msgP, size, zmsg::BACKUP_LOG_NUMBER_UNREAD, dbNameP, found.sharedId.c_str());
        return RC_LOG_NUMBER_UNREAD;
      }
      nlsprintf(msgP, size, zmsg::BACKUP_LOG_ID_SHARED, dbNameP, found.sharedId.c_str());
      return RC_LOG_ID_SHARED;
    case ChainRefusal::SetNotInHistory:
      nlsprintf(msgP, size, zmsg::BACKUP_LOG_SET_NOT_IN_HISTORY, dbNameP, found.missingId.c_str());
      return RC_SET_NOT_IN_HISTORY;
    case ChainRefusal::LogNotInHistory:
      nlsprintf(msgP, size, zmsg::BACKUP_LOG_LOG_NOT_IN_HISTORY, dbNameP, found.missingId.c_str());
      return RC_SET_NOT_IN_HISTORY;
    case ChainRefusal::BaseNotListed:
      nlsprintf(msgP, size, zmsg::BACKUP_DIFF_BASE_NOT_LISTED, dbNameP);
      return RC_DIFF_BASE_NOT_LISTED;
    case ChainRefusal::BaseSetNotInHistory:
      nlsprintf(msgP, size, zmsg::BACKUP_DIFF_SET_NOT_IN_HISTORY, dbNameP, found.fullId.c_str());
      return RC_SET_NOT_IN_HISTORY;
    case ChainRefusal::BaseUnread:
    case ChainRefusal::ListingUnread: {
      bool base = decision.refusal == ChainRefusal::BaseUnread;
      char fact[NLS_MSG_MAX];
      nlsprintf(fact, sizeof fact, base ? zmsg::DIFF_FACT_BASE : zmsg::DIFF_FACT_LISTING);
      nlsprintf(msgP, size, zmsg::BACKUP_DIFF_FACT_UNREAD, dbNameP, fact,
                (base ? found.baseWhy : found.listWhy).c_str());
      return RC_DIFF_FACT_UNREAD;
    }
    default:
      break;
  }
  nlsprintf(msgP, size, zmsg::BACKUP_LOG_PATH_NOT_LISTED, dbNameP);
  return RC_LOG_PATH_NOT_LISTED;
}

// While SQL Server's statement holds the database no other backup or restore of it runs: the
// snapshot read then, on a connection of its own and with the listed backups read afresh, is
// what the backup's chain rests on. A log is refused unless its statement began where its checks
// found and the ordinary restore of what is listed now reaches it; a differential unless SQL
// Server makes it on the listed full backup; a full or differential backup whose link facts
// fall short keeps none.
int CBackupDb::decideAtStatement() {
  if (gSqlApiP == nullptr) return RC_OK;
  bool log = m_BackupType == BACKUP_TYPE_LOG;
  if (!log && m_BackupType != BACKUP_TYPE_FULL && m_BackupType != BACKUP_TYPE_DIFFFULL)
    return RC_OK;
  if (log && m_Chain.logBegin.empty()) return RC_OK;  // no log chain yet: SQL Server refuses it
  int rc = RC_OK;
  LinkFinding found;
  m_Listed.reset();
  {
    CSqlApi second(&gSqlApiP->LogonInfo(), &rc, nullptr);
    if (rc == RC_OK) rc = readChain(second, &m_StripesCancelled, &found);
    if (rc == RC_CANCELED_BY_USER) return rc;
    if (rc != RC_OK) {
      found.unread = unreadFact(zmsg::LOG_FACT_STATEMENT_BEGIN, second, rc);
    } else if (!found.facts.beginRead && found.unread.factMsg == zmsg::LOG_FACT_RECOVERY_STATUS) {
      found.unread.factMsg = zmsg::LOG_FACT_STATEMENT_BEGIN;
    }
  }
  if (rc != RC_OK && !log) {
    found = LinkFinding{};  // the facts fall short: a full or differential keeps none
    found.facts.kind = chainKindOf(uint32_t(m_BackupType));
    found.facts.baseAsked = m_Chain.baseAsked;
    rc = RC_OK;
  }
  if (rc != RC_OK) return rc;
  m_History = std::move(found.history);
  std::string began = found.facts.begin ? beginText(found.read) : "";
  found.facts.beginMoved = began != m_Chain.logBegin;
  if (found.facts.beginMoved && !m_Chain.logBegin.empty())
    TRACE_LINE(TRC_ENGINE, "The log began at %s before SQL Server's statement, now at %s.\n",
               m_Chain.logBegin.c_str(), began.c_str());
  ChainDecision decision = decideChain(found.facts);
  if (decision.verdict == ChainVerdict::Refuse) return refuseChain(found, decision);
  m_Chain.base = decision.base;
  m_Chain.numbers = numbersOf(found.facts, found.read);
  if (decision.verdict == ChainVerdict::KeepNone) {
    TRACE_LINE(TRC_ENGINE, "The backup keeps no link of its log chain: %s.\n", decision.whyP);
    m_Chain.link = zarnakObjId{};
    m_Chain.facts = 0;
    m_Chain.flags = 0;
  } else {
    m_Chain.link = decision.link.after;
    m_Chain.facts = OBJINFO_CHAIN_FACTS;
    m_Chain.flags =
        log ? (decision.link.forked ? OBJINFO_CHAIN_FORKED : 0) : OBJINFO_CHAIN_AT_STATEMENT;
    TRACE_LINE(TRC_ENGINE, "The backup's log chain goes on from the listed log %s (%s).\n",
               idText(m_Chain.link).c_str(), began.c_str());
  }
  m_ConsumerErrorMsg[0] = '\0';
  m_ResultMsgP = nullptr;
  return RC_OK;
}

// The listing is read again once the backup is stored and SQL Server's statement has ended.
// The new differential or log must be where the ordinary restore of what is listed takes it
// (lookAfterCommit, the one rule of chooseRestoreChain): the chain's start, or a log the rule
// applies; or the restore begins from a full or differential backup that SQL Server made after
// this one, which holds what this one holds. Where the rule asks, SQL Server's history is read
// once for the listed sets (its numbers decide the chain, its order which backup was made
// first: never the order the storage server took them in, as a full whose statement ended before
// this backup's can commit after it and then holds none of its changes). A look that does not
// give the backup back reads the listing once more before it says so: a storage server that
// answered a query short is not taken for another run's inactivation. A cancel no longer stops
// the reads: the backup is stored.
int CBackupDb::lastLook() {
  bool log = m_BackupType == BACKUP_TYPE_LOG;
  if (gSqlApiP == nullptr || (!log && m_BackupType != BACKUP_TYPE_DIFFFULL)) return RC_OK;
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  std::string id = idText(m_ZarnakObjId);
  m_ResultMsgP = m_ConsumerErrorMsg;
  auto unproved = [&](const std::string& why) {
    nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, zmsg::BACKUP_UNPROVED_AFTER, dbNameP,
              id.c_str(), why.c_str());
    return RC_NOT_RESTORED_AFTER;
  };
  // A look that gives the backup back settles; the second read stands, whatever it finds.
  CommitLook look;
  std::string why;
  int rc = readListingWhole(
      2, [&] { return lookOnce(&look, &why); }, [&] { return look.givenBack; }, nullptr);
  if (rc != RC_OK) return unproved(why);
  if (look.givenBack) {
    m_ConsumerErrorMsg[0] = '\0';
    m_ResultMsgP = nullptr;
    return RC_OK;
  }
  int msg = !log         ? zmsg::BACKUP_DIFF_NOT_RESTORED_AFTER
            : look.start ? zmsg::BACKUP_LOG_NOT_RESTORED_AFTER
                         : zmsg::BACKUP_LOG_NO_FULL_AFTER;
  nlsprintf(m_ConsumerErrorMsg, sizeof m_ConsumerErrorMsg, msg, dbNameP, id.c_str());
  return RC_NOT_RESTORED_AFTER;
}

// One look after the commit: the listing read afresh and, where the rule asks, SQL Server's
// history of it. Not RC_OK where either could not be read (why in *whyP).
int CBackupDb::lookOnce(CommitLook* lookP, std::string* whyP) {
  m_Listed.reset();
  const char* dbNameP = m_SqlDbInfoP->sqlDatabaseElementP->szSqlDatabaseName;
  ChainKind kind = chainKindOf(uint32_t(m_BackupType));
  std::string id = idText(m_ZarnakObjId);
  uint32_t uncancelled = 0;
  const std::vector<ListedBackup>* listedP = nullptr;
  int rc = listedBackups(&listedP, &uncancelled);
  if (rc != RC_OK) {
    TRACE_LINE(TRC_ENGINE, "The listing cannot be read after the commit, rc = %d.\n", rc);
    *whyP = m_ConsumerErrorMsg;
    return rc;
  }
  std::vector<ChainSet> sets;
  std::vector<std::string> ids;
  std::optional<std::size_t> own;
  for (const ListedBackup& backup : *listedP) {
    ids.push_back(idText(backup.info.id));
    if (backup.type == uint32_t(m_BackupType) && ids.back() == id) own = sets.size();
    sets.push_back(chainSetOf(backup.type, backup.info));
  }
  chainNumbersOfStored(&sets);
  attachNumbers(m_History, ids, &sets);  // what the history at the statement held
  *lookP = lookAfterCommit(sets, kind, own);
  if (lookP->ask != CommitLook::Ask::None) {
    // The sets the history read at the statement lacks (this one, and any listed since), read
    // from the oldest on: this one, where it is no longer listed, was made before the start it
    // is asked against.
    std::vector<std::string> asked = ids;
    if (!own) asked.insert(asked.begin(), id);
    std::vector<std::string> lacked = idsNotIn(m_History, asked);
    if (!lacked.empty()) {
      std::vector<CSqlApi::SqlHistorySet> fresh;
      rc = gSqlApiP->ReadHistorySets(dbNameP, lacked, &fresh, &uncancelled);
      if (rc != RC_OK) {
        TRACE_LINE(TRC_ENGINE, "The history cannot be read after the commit, rc = %d.\n", rc);
        *whyP = gSqlApiP->ErrorText();
        return rc;
      }
      m_History = historyJoined(std::move(m_History), std::move(fresh));
    }
    const std::vector<CSqlApi::SqlHistorySet>& history = m_History;
    if (lookP->ask == CommitLook::Ask::Numbers) {
      attachNumbers(history, ids, &sets);
      *lookP = lookAfterCommit(sets, kind, own, true);
    }
    if (lookP->ask == CommitLook::Ask::StartMadeAfter)
      lookP->givenBack = madeAfter(history, id, ids[*lookP->start]);
  }
  TRACE_LINE(TRC_ENGINE, "After the commit %u backups are listed; this one %s, %s.\n",
             static_cast<unsigned>(sets.size()), own ? "among them" : "not",
             lookP->givenBack ? "given back by the ordinary restore" : "not given back by it");
  return RC_OK;
}
