// The log chain the ordinary restore of what is listed applies: the one rule (chooseRestoreChain)
// that every side asks, over one fact record per listed backup (ChainSet): the log backup (may
// this log go on?), the look after a backup's commit (lookAfterCommit), the restore of listed
// backups (which logs to apply, which to leave out, which it cannot apply, and before anything
// is sent, where a stop time lies: placeStopInChain), the restore window's check (the same
// placeStopInChain, and the backups it cuts) and its tree's check box of a log (does the log
// go on from the backups checked?), the user's inactivation after its last commit, and the
// backup's own decision before and at its statement (decideChain). No other code follows links
// or compares orders to decide whether a backup applies. Each asks over the numbers the backups
// stored (chainNumbersOfStored), and over SQL Server's history only for sets that stored none,
// so that every side gets one answer whatever that history still holds.
//
// SQL Server gives each backup set the points where its log begins and ends: a recovery path
// (a restore that recovers a database starts a new one at the point restored) and a log
// sequence number on it, and for a log that began on the path a restore left, the fork point
// where its records go on along the new one. A log restores onto a database that stands inside
// its records on the path it has there; a log that ends before that point holds nothing the
// database lacks and is passed over (too early); any other is refused.
//
// A set's end is known only once SQL Server's statement has ended, after the storage server
// committed the backup (so that SQL Server never records a backup the storage server lacks).
// So each backup keeps, with its attributes, the link its own point gives: the listed log that
// ends exactly where the database's next log begins when the backup is made (its log chain's
// last link; none when no listed log ends there), and, for a log, whether it began on the path
// a restore left. The log backup finds that link from SQL Server's facts (linkNewLog); the
// restore follows the links from the newest listed backup back (chooseRestoreChain): the logs
// met lie on the one line of records that leads to it, the others on lines a restore left or
// before it. Those made before the full or differential backup restored are passed over by SQL
// Server as too early; the others apply one after another.
//
// Plain functions without state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dateutil.h"
#include "objinfo.h"
#include "objname.h"

// A log sequence number as SQL Server writes it (numeric(25,0)): up to 25 decimal digits.
struct ChainLsn {
  std::string digits;  // without leading zeros; empty for zero
  bool operator==(const ChainLsn&) const = default;
};
// The number a text holds; false for anything but 1 to 25 digits (an empty text: none).
bool chainLsnFromText(const char* textP, std::optional<ChainLsn>* lsnP);
int compareLsn(const ChainLsn& a, const ChainLsn& b);

// SQL Server's facts of one backup set as its history holds them: where its records begin (a
// log's; none for a full or differential) and end, on which recovery paths, and where the path
// it ends on left the one it began on.
struct ChainNumbers {
  std::optional<ChainLsn> firstLsn;
  ChainLsn lastLsn;
  std::string firstPath;
  std::string lastPath;
  std::optional<ChainLsn> forkLsn;  // where lastPath left firstPath; none while they are one
};

enum class ChainKind { Full, Diff, Log };

// Where the next log backup begins, as SQL Server tells it before the statement; a backup
// stores the one its statement read (objInfoNumbers).
struct LogBegin {
  std::string path;       // the path the database is on
  std::string firstPath;  // the path the log begins on
  ChainLsn beginLsn;
  std::optional<ChainLsn> forkLsn;  // where path left firstPath, when they differ
  bool forked() const { return firstPath != path; }
};

// One listed backup of one database as the restore sees it. Every caller gives the sets in the
// order the backups were made (the storage server numbers objects as it takes them: its numbers
// of their meta-data objects); the local time in an identity orders nothing, as the local clock
// repeats an hour every autumn and is corrected back now and then.
struct ChainSet {
  ChainKind kind = ChainKind::Log;
  zarnakObjId id{};
  zarnakObjId base{};   // a differential's full backup; zeros: not named (earlier versions)
  bool known = false;   // it keeps its link (backups of earlier versions keep none)
  zarnakObjId after{};  // known: the listed log its log chain goes on from; zeros: none
  bool forked = false;  // known, a log: it began on the path a restore left
  // Known, a full or differential backup: its link was read before SQL Server's statement
  // (earlier versions), so a log made meanwhile may go on from it as well.
  bool linkEarly = false;
  zarnakObjId legacyFork{};  // not known, a log: the backup at whose end its path forked, if named
  bool named = false;        // a log the user named: never left out
  bool inList = true;        // false: listed on the storage server but not restored by this list
  // Not in the list: the full or differential backup the destination holds, as SQL Server
  // names the backup restored last into the database, which waits for more: the logs go on
  // from it, whatever newer one is listed.
  bool inDestination = false;
  // The time the agent's machine (SQL Server's clock) showed when the backup's data had ended
  // (objInfo::dataEnded): a full or differential backup holds what the database held up to it,
  // a log its records up to it. Zeros: not recorded (earlier versions).
  agentDateTime ended{};
  // SQL Server's facts of the set: from what the backups stored (chainNumbersOfStored), else
  // where its history was read and holds it (one set of that identity): the rule decides by
  // them wherever the path's backups all have them.
  std::optional<ChainNumbers> numbers;
  // The numbers the backup stored (objInfo::numbers): where the database's next log began while
  // its statement held the database (a log's own first record; the log a full or differential
  // backup's chain goes on to begins there), or that no log chain was begun yet (a full backup
  // that begins it). chainNumbersOfStored lays them onto `numbers`.
  std::optional<LogBegin> begun;
  bool beganChain = false;
  // A full or differential backup whose `numbers` stand where its chain's next log began, not
  // at the point it ended (which SQL Server gives only after the commit): SQL Server's history,
  // where it holds the set, gives that point instead.
  bool startFromBegin = false;
};

// The kind of a backup type (full, differential, else log), and a stored backup as the chain
// sees it from its meta-data object's attributes.
ChainKind chainKindOf(uint32_t backupType);
ChainSet chainSetOf(uint32_t backupType, const objInfo& info);

// SQL Server's numbers of the sets laid on from what they stored, in the order made, over
// numbers SQL Server's history gave (which stay only on sets that stored none, or whose numbers
// the stored ones cannot give): a full or differential backup stands where its log chain's next
// log began (that log begins there and takes the database on from it); a log's records begin
// where it stored, and end where the next backup made after it on its path whose link names it
// stored its begin, or, for a log no later set follows, past every set (no listed backup was
// made after it). A full backup that began the log chain stands where the first log after it
// that names no log began. Every builder of the listed sets the rule decides over calls it once
// the sets are whole, so that every side decides by the same numbers whatever SQL Server's
// history still holds.
void chainNumbersOfStored(std::vector<ChainSet>* setsP);

// The listed backups the ordinary restore of what is listed begins from: the newest full backup,
// then the newest differential made after it on it (or naming no full backup, as earlier
// versions' differentials do); where a set is inDestination, that one, with the full
// backup such a differential was made on. The log backup's decision and the restore of
// listed backups both take it from here.
struct ChainStart {
  std::optional<std::size_t> full;
  std::optional<std::size_t> diff;
  // The backup the logs go on from: the differential, else the full backup.
  std::optional<std::size_t> from() const { return diff ? diff : full; }
};
ChainStart chooseChainStart(const std::vector<ChainSet>& sets);

// A stop time as the restore places it: the local time it names (readStopTime), and whether the
// machine's time zone shows that local time twice (the hour repeated when summer time ends);
// with the milliseconds past that second, as a backup made in the second may have read its log
// before the point or after it.
struct ChainStop {
  agentDateTime at{};
  bool repeatedByZone = false;
  uint16_t milliseconds = 0;
};

// The stop time a text names as the chain places it (readStopTime, and whether the machine's
// time zone shows it twice); none when the text names no time. The restore and the window's
// check before a restore both read a stop point through it.
std::optional<ChainStop> readChainStop(const char* textP);

// What the restore of a database's listed logs does.
struct ChainChoice {
  std::vector<bool> leftOut;  // for each set: a log of the list that is not applied
  // For each set: a log of the list left out as a full or differential backup restored after
  // it in the list holds what it holds.
  std::vector<bool> held;
  // Backups of earlier versions, which keep no link: the stop time lies where a restore changed
  // the database's path between two of them, so which records it held then the listed backups
  // cannot tell. No log is to be applied.
  bool stopUnknown = false;
  // The local clock showed the stop time twice (the time zone repeats it, or the backups' own
  // times went back across it), or may have (they went back between the first log after a restore
  // over the database and a backup before it, and the stop time is later than that backup's
  // end): which of the two the user means cannot be told. No log is to be applied.
  bool stopRepeated = false;
  std::size_t target = 0;  // the backup the chain leads to
  bool linked = false;     // the chain was found by the kept links (else: as earlier versions)
  // For each set: a listed differential or log that the ordinary restore cannot apply, as what it
  // rests on is no longer listed: no full backup is, the differential's full backup is not, or
  // the log does not go on from the full or differential backup the restore begins its logs
  // from (a log of its chain, or the start it went on from, inactivated or replaced). SQL Server
  // would refuse it. A log so cut is left out too.
  std::vector<bool> cut;
  // The chain's first log after that start, where neither SQL Server's numbers (the sets lack
  // them) nor the kept links tell whether it goes on from the start: its link names no log
  // (the first log after a restore, or after a start made with no log listed), or one no longer
  // listed (then cut as well). Given the numbers, the rule decides.
  std::optional<std::size_t> unproved;
};

// The logs the ordinary restore applies and those it leaves out, for one database's listed
// backups: the chain that leads to the newest (or, with a stop time, to the log that holds that
// time on the path the database was on then). Backups that keep no link (earlier versions)
// restore as they did: every log, less those made between a later log's named fork and it;
// with a stop time on the path such a fork left, those logs are the ones that hold it, and one
// that lies between that path's last log and the forked log is placed on neither.
// The list restores in the order the backups were made: a log made before a full or
// differential backup of the list is left out as that backup holds it.
// The sets are what the storage server lists of the database (with what the list restores);
// where the caller could not read whether it lists a full backup (startsRead false), a set is
// not cut for want of one.
ChainChoice chooseRestoreChain(const std::vector<ChainSet>& sets,
                               const std::optional<ChainStop>& stop, bool startsRead = true);

// Whether the chain the restore of the sets applies (chooseChainStart, chooseRestoreChain) can
// reach a stop time, for a front end that asks before anything is restored. The sets hold the
// full or differential backup the logs go on from, as the restore has them. Times are the ones
// the agent's machine showed when each backup's data ended (ChainSet::ended), never another
// machine's. SQL Server stops a log only after the data of the backup restored first ended, and
// the database stands at that end: a time up to it is not reached. A log holds the times after
// the end of the log its range continues up to its own end; the first log after a restore over
// the database holds only times after that restore, which no listed backup records. A backup
// the sets list but the restore does not restore (inList false) replaces nothing: the logs go
// onto the database as SQL Server has it (a copy a restore left waiting at its point, for one),
// and SQL Server tells whether they reach the time; one the destination holds (inDestination) is
// where the logs go on from, and a time up to its end is not reached either.
enum class StopReach {
  Reachable,     // a log the chain applies holds it (or the sets hold no log and restore no full
                 // or differential backup: nothing stops)
  BeforeStart,   // the restore restores the backup the logs go on from, whose data ended after
                 // it: no log reaches it
  Unplaced,      // the chain cannot place it (stopUnknown, stopRepeated): no log is applied
  EndUnknown,    // the end of the backup restored first, or of the chain's last log, is not
                 // recorded (earlier versions), or lies before the second it began (the clock
                 // went back): where the point lies cannot be told
  AfterRestore,  // the log that would hold it is the first after a restore over the database:
                 // the point may lie between the log before and that restore, in no backup
  AfterLastLog,  // after the end of the chain's last log: a log not yet made would hold it
  NoLog,         // after the end of the backup the restore restores first, and the chain applies
                 // no log after it: the database would stand at that end, not at the point
  OffChain,      // a log of the sets made after the backup restored first is left out, and the
                 // next log the chain applies after it neither names it nor began after a
                 // restore over the database: SQL Server's log sequence went from the one to the
                 // other (a newer full backup does not break it, and the later log's link could
                 // not name a log no longer listed), so SQL Server would refuse the later log
  Cut,           // the rule cuts a differential or log the sets restore (ChainChoice::cut): it
                 // does not go on from the backup restored first (a log its link names is not
                 // among the sets), so SQL Server would refuse it
};
struct StopPlace {
  StopReach reach = StopReach::Reachable;
  // The set the answer names: BeforeStart, the backup the logs go on from; EndUnknown, the backup
  // whose end is not recorded; AfterRestore, the first log after the restore; AfterLastLog, the
  // chain's last log; NoLog, the backup restored first; OffChain, the log left out; Cut, the
  // first set cut. None otherwise.
  std::optional<std::size_t> named;
};
StopPlace placeStopInChain(const std::vector<ChainSet>& sets, const ChainStop& stop);

// A set of SQL Server's history as the log backup reads it, with what the storage server lists.
struct HistorySet : ChainNumbers {
  ChainKind kind = ChainKind::Log;
  zarnakObjId id{};
  bool known = false;  // the listed backup keeps its link
};

// The link of a new backup and whether its log restores from what is listed.
struct LogLink {
  zarnakObjId after{};  // the listed log that ends where the log begins; zeros: none
  bool forked = false;
  // A log: the restore of what is listed (the listed full backup and differential, then the
  // logs along the chain) stands where this log begins, or inside it on its path.
  bool reached = false;
  const char* whyP = "";  // when not reached, for the trace
};

// Whether SQL Server applies the log onto a database restored from the full or differential
// backup `start`: the point the start leaves the database at lies inside the log's records, on
// the path they have there. A log that goes on from the start this way restores after it
// whatever was inactivated between them.
bool logGoesOnFrom(const ChainNumbers& log, const ChainNumbers& start);

// What the look after a backup's commit decides over what is listed then (sets, in the order
// made; own: the backup, none when it is not listed): whether the ordinary restore of what is
// listed (chooseRestoreChain) gives it back. Given back: it is the start the restore begins its
// logs from, or a log the rule applies. Else one question may still decide it, which the
// caller answers from SQL Server's history and asks again.
struct CommitLook {
  enum class Ask {
    None,            // decided: givenBack
    Numbers,         // the rule needs SQL Server's numbers of the listed sets (ChainSet::numbers)
    StartMadeAfter,  // given back if SQL Server made the start after the backup: it holds it
  };
  Ask ask = Ask::None;
  bool givenBack = false;
  bool cut = false;                  // not given back: the rule cuts it (ChainChoice::cut)
  std::optional<std::size_t> start;  // the start (ChainStart::from); none: none is listed
};
// numbersRead: SQL Server's history was read for the sets; where it still lacks the numbers the
// rule asks for, the rule's answer by the links stands (a log it applies as before is given
// back, as the restore with those facts sends it).
CommitLook lookAfterCommit(const std::vector<ChainSet>& sets, ChainKind kind,
                           std::optional<std::size_t> own, bool numbersRead = false);

// The log the start's own link names (`start` as stored), where a backup that begins at `begin`
// takes its link from it: none of the listed sets the history holds ends there, and they do not
// hold that log (the storage server no longer lists it: a newer full backup inactivated the
// older one and its logs). A full or differential backup does not break SQL Server's log
// sequence, so the next log begins where that log ended, and a log that names it restores after
// it across the start. None otherwise. The caller reads its set from SQL Server's history and
// adds it (addStartLink); where the history lacks it the link names no log.
std::optional<zarnakObjId> startLinkWanted(const std::vector<HistorySet>& listed,
                                           const ChainSet& start, const LogBegin& begin);
// Adds that log's set before the listed ones: it was made before the start.
void addStartLink(std::vector<HistorySet>* listedP, std::optional<std::size_t>* startP,
                  const HistorySet& link);

// The listed sets (in the order made, with their numbers: chainNumbersOfStored, then SQL
// Server's history for those that stored none) as a backup's decision takes them where the
// history lacks a listed set: each that has numbers, in the order made; the log no set made
// after it follows ends where the next log begins now, where it began on that path before
// that point (no log was made since). *indexP: the listed set each came from. Sets without
// numbers are left out.
std::vector<HistorySet> historySetsOf(const std::vector<ChainSet>& sets, const LogBegin& begin,
                                      std::vector<std::size_t>* indexP);

// listed: the database's sets the storage server lists and SQL Server's history holds, in the
// order they were made (before them, the log addStartLink adds); start: the one the ordinary
// restore begins its logs from (the listed differential, else the listed full backup), or none.
LogLink linkNewLog(const std::vector<HistorySet>& listed, std::optional<std::size_t> start,
                   const LogBegin& begin);

// A differential's base as SQL Server names it (its differential base: the full backup set the
// database was last backed up or restored from).
struct BaseFacts {
  bool read = false;          // SQL Server answered (found or not)
  bool found = false;         // it names a base
  bool sameDatabase = false;  // the base is a backup of this database
  bool agents = false;        // its description is the agent's
  // The identity that ends its description, as text; none: an earlier version's full backup.
  std::optional<std::string> id;
};

// What a backup reads of its chain while SQL Server's statement holds the database (no other
// backup or restore of it runs then), or before the statement to refuse early: one snapshot.
struct ChainSnapshot {
  ChainKind kind = ChainKind::Full;  // the backup's own
  bool beginRead = false;            // where the next log begins was read
  std::optional<LogBegin> begin;     // read, none: no log chain yet (before a first full)
  bool beginMoved = false;           // a log: the begin is not the one its checks found it at
  // The listed backups (read so that no commit tore them) and SQL Server's history of them.
  bool listedRead = false;
  bool historyRead = false;
  // The history's sets could not be taken for the listed backups (two carry one identity, a
  // sequence number is no number): why; null: they were.
  const char* setsWhyP = nullptr;
  std::vector<HistorySet> sets;           // the listed backups the history holds, in the order made
  std::optional<std::size_t> start;       // of sets: where the ordinary restore begins its logs
  std::optional<zarnakObjId> listedFull;  // the listed full backup that restore begins from
  bool fullInHistory = false;             // the history holds that full backup's set
  // The newest listed backup from the chain's start on whose set the history lacks; none: none.
  std::optional<ChainKind> missingKind;
  // The history holds a log of the agent's, made after every listed backup, that ends where the
  // next log begins: the listing lacks what SQL Server's history says the agent stored.
  bool unlistedLogEndsAtBegin = false;
  bool baseAsked = false;  // a differential: SQL Server gave its base before the statement
  BaseFacts base;          // a differential's
};

// What the backup does with its chain.
enum class ChainVerdict {
  Link,      // store the link (and a differential's base)
  KeepNone,  // store no chain facts, as earlier versions' backups keep none
  Refuse,    // store nothing: the refusal says why
};
enum class ChainRefusal {
  None,
  FactUnread,           // a fact of SQL Server a log needs could not be read
  SharedIdentity,       // the history's sets cannot be told apart by the listed identities
  SetNotInHistory,      // the history lacks a listed full backup's set: a full backup clears it
  LogNotInHistory,      // the history lacks a listed differential's or log's set: a differential
                        // backup on the listed full clears it
  PathNotListed,        // the listed backups do not restore to where the log begins
  BaseNotListed,        // SQL Server bases the differential on another full than the listed one
  BaseSetNotInHistory,  // no base, as the history lacks the listed full backup's set
  BaseUnread,           // the differential's base could not be read where it could before
  ListingUnread,        // a differential: the storage server's list could not be read, so the
                        // full backup it would be made on is not known
};
struct ChainDecision {
  ChainVerdict verdict = ChainVerdict::KeepNone;
  ChainRefusal refusal = ChainRefusal::None;
  LogLink link;           // Link: the backup's link
  zarnakObjId base{};     // Link or KeepNone, a differential: its full backup; zeros: not named
  const char* whyP = "";  // for the trace
};

// The one decision over a snapshot. A log goes on only when every fact was read and the
// ordinary restore of what is listed reaches where it begins; a differential only on the listed
// full backup that SQL Server bases it on. A full or differential backup whose link facts cannot
// be read, or whose listing lacks a log the history says the agent stored there, keeps no chain
// facts: neither ever goes on from nothing.
ChainDecision decideChain(const ChainSnapshot& snapshot);
