#include "logchain.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "stoptime.h"

namespace {

struct Point {
  std::string path;
  ChainLsn lsn;
};

bool within(const ChainLsn& low, const ChainLsn& lsn, const ChainLsn& high) {
  return compareLsn(low, lsn) <= 0 && compareLsn(lsn, high) <= 0;
}

// Whether a log's records take a database that stands at `at` on: it stands inside them, on
// the path they have there (at the fork point, on either).
bool logTakes(const ChainNumbers& log, const Point& at) {
  if (!log.firstLsn || !within(*log.firstLsn, at.lsn, log.lastLsn)) return false;
  if (!log.forkLsn || log.firstPath == log.lastPath) return at.path == log.lastPath;
  int c = compareLsn(at.lsn, *log.forkLsn);
  return (c <= 0 && at.path == log.firstPath) || (c >= 0 && at.path == log.lastPath);
}

bool sameId(const zarnakObjId& a, const zarnakObjId& b) {
  return a.processId == b.processId && dateCompare(&a.backupTime, &b.backupTime) == 0;
}

// The newest set of that identity, or none. Two backups may share one (two agents that are
// each process 1 of their own machine, in one second): forkPlace of earlier versions' logs.
std::optional<std::size_t> findSet(const std::vector<ChainSet>& sets, const zarnakObjId& id) {
  for (std::size_t i = sets.size(); i-- > 0;)
    if (sameId(sets[i].id, id)) return i;
  return std::nullopt;
}

// The log a kept link names: the newest log of that identity made before the set at `before`.
// A link names a log, never the full or differential backup that may share its identity.
std::optional<std::size_t> findLinkedLog(const std::vector<ChainSet>& sets, const zarnakObjId& id,
                                         std::size_t before) {
  for (std::size_t i = std::min(before, sets.size()); i-- > 0;)
    if (sets[i].kind == ChainKind::Log && sameId(sets[i].id, id)) return i;
  return std::nullopt;
}

bool endRecorded(const ChainSet& set) {
  return dateYear(&set.ended) != 0 && dateCompare(&set.ended, &set.id.backupTime) >= 0;
}

// The local time a backup's data ended in: the one recorded, else (earlier versions) the second
// its identity names, which for a log is the second it read its records in.
const agentDateTime& endOf(const ChainSet& set) {
  return endRecorded(set) ? set.ended : set.id.backupTime;
}

// The local time of a backup's identity against a stop time: -1 earlier, 0 the same second, 1
// later.
int againstStop(const zarnakObjId& id, const agentDateTime& stop) {
  return dateCompare(&id.backupTime, &stop);
}

// Whether the backups' own times show the local clock reading the stop time twice: a backup
// names a later time, one made after it the stop time or an earlier one (the clock went back
// across it), and that one or a later one the stop time or a later one (the clock came up to it
// again). The first log after a restore over the database that names an earlier time than a
// backup made before it shows the clock set back between that backup and the log, before or
// after the restore: the clock may have shown a stop time after that backup's before the
// restore, on the path it left, where no backup holds it, and a later log would stop on the
// other path. A clock set back between two backups that name times on the same side of the
// stop time shows in neither: with no restore between them, SQL Server stops at the first
// record written after the time. The time zone's repeated hour is told apart (ChainStop).
bool shownTwice(const std::vector<ChainSet>& sets, const agentDateTime& stop) {
  const agentDateTime* latestP = nullptr;  // the latest time a backup made so far names
  bool wentBack = false;
  for (const ChainSet& s : sets) {
    // A full or differential backup is listed once its data ended, and its identity names the
    // second it began: only the end it recorded shows where the clock stood then.
    if (s.kind != ChainKind::Log && !endRecorded(s)) continue;
    const agentDateTime& at = endOf(s);
    if (latestP != nullptr && dateCompare(&stop, latestP) < 0 && dateCompare(&at, &stop) <= 0)
      wentBack = true;
    bool firstAfterRestore = s.kind == ChainKind::Log && s.known && s.forked;
    if (firstAfterRestore && latestP != nullptr && dateCompare(&at, latestP) < 0 &&
        dateCompare(&stop, latestP) > 0)
      wentBack = true;
    if (wentBack && dateCompare(&at, &stop) >= 0) return true;
    if (latestP == nullptr || dateCompare(&at, latestP) > 0) latestP = &at;
  }
  return false;
}

// The place of the backup a log of an earlier version names as its fork, in the order made:
// one not listed (inactivated since) was made before every listed one.
std::ptrdiff_t forkPlace(const std::vector<ChainSet>& sets, const zarnakObjId& fork) {
  std::optional<std::size_t> at = findSet(sets, fork);
  return at ? static_cast<std::ptrdiff_t>(*at) : -1;
}

// Where a stop time lies against the restore that forked a log of an earlier version (the log
// names the backup at whose end its path forked). The logs made between that backup and the
// forked log were made before the restore, on the path it left.
enum class ForkSide {
  Shared,   // at or before the backup it forked at: on the records both paths hold
  Left,     // held by a log of the path the restore left
  New,      // after the forked log was made: on the path the restore began
  Unknown,  // after the path left's last log and before the forked log: the restore lies between
};

ForkSide stopSide(const std::vector<ChainSet>& sets, std::size_t forked,
                  const agentDateTime& stop) {
  const zarnakObjId& at = sets[forked].legacyFork;
  if (againstStop(at, stop) >= 0) return ForkSide::Shared;
  for (std::size_t i = forkPlace(sets, at) + 1; i < forked; i++)
    if (sets[i].kind == ChainKind::Log && againstStop(sets[i].id, stop) >= 0) return ForkSide::Left;
  return againstStop(sets[forked].id, stop) >= 0 ? ForkSide::Unknown : ForkSide::New;
}

// As earlier versions restore: every log, less those made between the backup a later log names
// as its fork and that log (going from the newest to the oldest; a log left out names no fork
// that counts). With a stop time that lies on the path such a fork left, its logs are the ones
// that hold it and are kept; *unknownP when a fork leaves the stop time's path unknown.
std::vector<bool> unlinkedLogsLeftOut(const std::vector<ChainSet>& sets,
                                      const std::optional<ChainStop>& stop, bool* unknownP) {
  *unknownP = false;
  std::vector<bool> off(sets.size(), false);
  std::vector<bool> forks(sets.size(), false);  // a log whose fork leaves out the logs before it
  for (std::size_t i = sets.size(); i-- > 0;) {
    const ChainSet& s = sets[i];
    if (s.kind != ChainKind::Log) continue;
    if (!s.named && s.inList) {
      for (std::size_t k = i + 1; k < sets.size() && !off[i]; k++)
        off[i] = forks[k] && forkPlace(sets, sets[k].legacyFork) < static_cast<std::ptrdiff_t>(i);
    }
    if (off[i] || !zarnakObjIdKnown(s.legacyFork)) continue;
    ForkSide side = stop ? stopSide(sets, i, stop->at) : ForkSide::New;
    *unknownP = *unknownP || side == ForkSide::Unknown;
    forks[i] = side != ForkSide::Left;
  }
  return off;
}

// Whether a stop time may lie after records that ended in the second `ended`: past the start of
// that second (a backup's identity and its recorded end count whole seconds).
bool mayFollow(const agentDateTime& ended, const ChainStop& stop) {
  int c = dateCompare(&stop.at, &ended);
  return c > 0 || (c == 0 && stop.milliseconds != 0);
}

// With a stop time: the log whose records hold it along the path the database was on then: the
// first whose data ended at or after that time and whose range continues a log that ended
// before it (their recorded ends; earlier versions' the seconds they were made in). A log whose
// link names a log no longer listed continues one that ended in the second of that log's
// identity, and may hold a stop time inside that second. None when no log holds the time (it
// lies before the backups restored or after the last log: SQL Server tells). The first log made
// after a restore over the database began on the path that restore left, and its records begin
// where the restore recovered the database: it holds a time after that restore, and SQL Server
// refuses a stop time before its first record (as before any log's), so that a time between the
// restore and the last log before it ends non-zero, saying so.
std::optional<std::size_t> holdingLog(const std::vector<ChainSet>& sets, const ChainStop& stop) {
  for (std::size_t i = 0; i < sets.size(); i++) {
    const ChainSet& s = sets[i];
    if (s.kind != ChainKind::Log || !s.known || dateCompare(&endOf(s), &stop.at) < 0) continue;
    if (zarnakObjIdKnown(s.after)) {
      std::optional<std::size_t> before = findLinkedLog(sets, s.after, i);
      if (before ? dateCompare(&endOf(sets[*before]), &stop.at) >= 0
                 : !mayFollow(s.after.backupTime, stop))
        continue;
    }
    return i;
  }
  return std::nullopt;
}

// Whether a stop time may lie after the records of the log holdingLog found: past the start of
// the second its data ended in, or after the end it recorded where that lies before the second
// of its identity (the clocks set back onto a stored backup's second: the identity is the next
// second free, the records end before it).
bool mayFollowLog(const ChainSet& log, const ChainStop& stop) {
  return mayFollow(dateYear(&log.ended) != 0 ? log.ended : log.id.backupTime, stop);
}

// The log the chain leads to for a stop time. Where the stop time may lie after that log's
// records (mayFollowLog), the next log of its chain holds it: the chain goes on to that one, and
// SQL Server stops inside whichever of the two holds the point.
std::optional<std::size_t> stopTarget(const std::vector<ChainSet>& sets, const ChainStop& stop) {
  std::optional<std::size_t> target = holdingLog(sets, stop);
  if (!target || !mayFollowLog(sets[*target], stop)) return target;
  for (std::size_t i = *target + 1; i < sets.size(); i++) {
    const ChainSet& s = sets[i];
    if (s.kind == ChainKind::Log && s.known && sameId(s.after, sets[*target].id)) return i;
  }
  return target;
}

ChainChoice chainOf(const std::vector<ChainSet>& sets, const std::optional<ChainStop>& stop,
                    bool startsRead);

}  // namespace

ChainKind chainKindOf(uint32_t backupType) {
  return backupType == BACKUP_TYPE_FULL       ? ChainKind::Full
         : backupType == BACKUP_TYPE_DIFFFULL ? ChainKind::Diff
                                              : ChainKind::Log;
}

ChainSet chainSetOf(uint32_t backupType, const objInfo& info) {
  ChainSet set;
  set.kind = chainKindOf(backupType);
  set.id = info.id;
  set.ended = info.dataEnded;
  set.base = info.baseId;
  set.known = info.chainFacts >= OBJINFO_CHAIN_FACTS;
  if (set.known) {
    set.after = info.linkId;
    set.forked = (info.chainFlags & OBJINFO_CHAIN_FORKED) != 0;
    set.linkEarly =
        set.kind != ChainKind::Log && (info.chainFlags & OBJINFO_CHAIN_AT_STATEMENT) == 0;
  } else {
    set.legacyFork = info.linkId;
  }
  const objInfoNumbers& n = info.numbers;
  if (n.version == OBJINFO_NUMBERS) {
    set.beganChain = (n.flags & OBJINFO_NUMBERS_CHAIN_BEGINS) != 0;
    if (!set.beganChain) {
      LogBegin begun;
      begun.path = n.path;
      begun.firstPath = n.firstPath;
      begun.beginLsn = ChainLsn{n.beginLsn};
      if (n.flags & OBJINFO_NUMBERS_FORK) begun.forkLsn = ChainLsn{n.forkLsn};
      set.begun = begun;
    }
  }
  return set;
}

namespace {

// The end of a log no set made after it follows: past every number SQL Server writes.
const ChainLsn kOpenEnd{"9999999999999999999999999"};

// Where the log at `i` ends by what the sets made after it stored: the begin of the first on
// its path whose link names it; past every set where none was made after it. None otherwise.
std::optional<ChainLsn> storedEnd(const std::vector<ChainSet>& sets, std::size_t i) {
  const ChainSet& log = sets[i];
  if (i + 1 == sets.size()) return kOpenEnd;
  for (std::size_t j = i + 1; j < sets.size(); j++) {
    const ChainSet& s = sets[j];
    if (s.begun && s.known && sameId(s.after, log.id) && s.begun->firstPath == log.begun->path)
      return s.begun->beginLsn;
  }
  return std::nullopt;
}

// Where a full backup that began the log chain stands: where the first log after it that names
// no log began, on the path it began on (a log that began after a restore forked from it).
std::optional<ChainNumbers> chainBeginning(const std::vector<ChainSet>& sets, std::size_t i) {
  for (std::size_t j = i + 1; j < sets.size(); j++) {
    const ChainSet& s = sets[j];
    if (s.kind != ChainKind::Log) continue;
    if (!s.begun || !s.known || zarnakObjIdKnown(s.after) || s.forked || s.begun->forked())
      return std::nullopt;
    ChainNumbers n;
    n.lastLsn = s.begun->beginLsn;
    n.firstPath = n.lastPath = s.begun->firstPath;
    return n;
  }
  return std::nullopt;
}

}  // namespace

void chainNumbersOfStored(std::vector<ChainSet>* setsP) {
  std::vector<ChainSet>& sets = *setsP;
  for (std::size_t i = 0; i < sets.size(); i++) {
    ChainSet& set = sets[i];
    if (set.beganChain && set.kind == ChainKind::Full) {
      if (std::optional<ChainNumbers> n = chainBeginning(sets, i)) {
        set.numbers = n;
        set.startFromBegin = true;
      }
      continue;
    }
    if (!set.begun) continue;
    const LogBegin& b = *set.begun;
    ChainNumbers n;
    if (set.kind != ChainKind::Log) {
      // Where a restore left the path the next log began on, the backup stands on the new
      // path, at the fork point or after it: the next log holds it from there on.
      n.lastLsn = b.forked() ? b.forkLsn.value_or(b.beginLsn) : b.beginLsn;
      n.firstPath = n.lastPath = b.path;
      set.numbers = n;
      set.startFromBegin = true;
      continue;
    }
    std::optional<ChainLsn> end = storedEnd(sets, i);
    if (!end) continue;
    n.firstLsn = b.beginLsn;
    n.lastLsn = *end;
    n.firstPath = b.firstPath;
    n.lastPath = b.path;
    if (b.forked()) n.forkLsn = b.forkLsn.value_or(b.beginLsn);
    set.numbers = n;
  }
}

std::optional<ChainStop> readChainStop(const char* textP) {
  std::optional<StopTime> time = readStopTime(textP);
  if (!time) return std::nullopt;
  return ChainStop{time->at, dateLocalTimeRepeats(&time->at), time->milliseconds};
}

ChainStart chooseChainStart(const std::vector<ChainSet>& sets) {
  ChainStart start;
  for (std::size_t i = 0; i < sets.size(); i++) {
    if (!sets[i].inDestination) continue;
    if (sets[i].kind == ChainKind::Full) return ChainStart{i, std::nullopt};
    // A differential the destination holds goes on from the full backup it was made on (earlier
    // versions' name none: the full backup made last before it).
    for (std::size_t k = i; k-- > 0;) {
      if (sets[k].kind != ChainKind::Full) continue;
      if (!start.full) start.full = k;
      if (zarnakObjIdKnown(sets[i].base) && sameId(sets[i].base, sets[k].id)) start.full = k;
    }
    start.diff = i;
    return start;
  }
  for (std::size_t i = 0; i < sets.size(); i++) {
    const ChainSet& s = sets[i];
    if (s.kind == ChainKind::Full) {
      start.full = i;
      start.diff.reset();
    } else if (s.kind == ChainKind::Diff && start.full &&
               (!zarnakObjIdKnown(s.base) || sameId(s.base, sets[*start.full].id))) {
      start.diff = i;
    }
  }
  return start;
}

ChainChoice chooseRestoreChain(const std::vector<ChainSet>& sets,
                               const std::optional<ChainStop>& stop, bool startsRead) {
  ChainChoice choice = chainOf(sets, stop, startsRead);
  choice.held.assign(sets.size(), false);
  if (choice.stopUnknown || choice.stopRepeated) return choice;
  for (std::size_t i = sets.size(); i-- > 0;) {
    if (sets[i].kind == ChainKind::Log || !sets[i].inList) continue;
    for (std::size_t k = 0; k < i; k++) {
      const ChainSet& log = sets[k];
      choice.held[k] = log.kind == ChainKind::Log && log.inList && !log.named && !choice.leftOut[k];
      if (choice.held[k]) choice.leftOut[k] = true;
    }
    break;
  }
  return choice;
}

CommitLook lookAfterCommit(const std::vector<ChainSet>& sets, ChainKind kind,
                           std::optional<std::size_t> own, bool numbersRead) {
  CommitLook look;
  look.start = chooseChainStart(sets).from();
  if (!look.start) return look;
  look.givenBack = own == look.start;
  if (look.givenBack || !own) {
    if (!own) look.ask = CommitLook::Ask::StartMadeAfter;
    return look;
  }
  ChainChoice choice = chooseRestoreChain(sets, std::nullopt);
  bool onChain = kind == ChainKind::Log && !choice.leftOut[*own];
  // The crossing of the start the links cannot tell: SQL Server's numbers decide it.
  if (!numbersRead && choice.unproved &&
      (onChain || (kind == ChainKind::Log && choice.cut[*own]))) {
    look.ask = CommitLook::Ask::Numbers;
    return look;
  }
  look.cut = choice.cut[*own];
  look.givenBack = onChain;
  if (!look.cut && !onChain) look.ask = CommitLook::Ask::StartMadeAfter;
  return look;
}

namespace {

// A log of the run made after the backup at `from` that the chain leaves out (not held by a
// later full or differential backup), followed by a log the chain applies that did not begin on
// the path a restore left: nothing but SQL Server's log sequence joins the two, and a log passed
// over leaves the next one refused. Known links only; none when every log left out lies on a
// path a restore left. The rule cannot tell this where the later log's link names no log (it
// applies that log, unproved); a log whose link names a log the run lacks it cuts.
std::optional<std::size_t> skippedOnPath(const std::vector<ChainSet>& sets,
                                         const ChainChoice& choice, std::size_t from) {
  std::optional<std::size_t> skipped;
  for (std::size_t i = from + 1; i < sets.size(); i++) {
    const ChainSet& s = sets[i];
    if (s.kind != ChainKind::Log || !s.inList || !s.known) continue;
    if (choice.leftOut[i]) {
      if (!choice.held[i] && !skipped) skipped = i;
      continue;
    }
    if (skipped && !s.forked) return skipped;
    skipped.reset();
  }
  return std::nullopt;
}

}  // namespace

StopPlace placeStopInChain(const std::vector<ChainSet>& sets, const ChainStop& stop) {
  bool logs = std::any_of(sets.begin(), sets.end(),
                          [](const ChainSet& s) { return s.kind == ChainKind::Log; });
  std::optional<std::size_t> from = chooseChainStart(sets).from();
  bool replaces = from && sets[*from].inList;
  // The destination holds the backup the logs go on from: they stop on it as on one restored.
  bool held = from && sets[*from].inDestination && endRecorded(sets[*from]);
  if (!logs && !replaces) return {};
  if (replaces && !endRecorded(sets[*from])) return {StopReach::EndUnknown, from};
  if ((replaces || held) && dateCompare(&sets[*from].ended, &stop.at) >= 0)
    return {StopReach::BeforeStart, from};
  if (!logs) return {StopReach::NoLog, from};
  ChainChoice choice = chooseRestoreChain(sets, stop);
  if (choice.stopUnknown || choice.stopRepeated) return {StopReach::Unplaced, std::nullopt};
  if (!replaces && !held) return {};
  // A differential or log of the run that the rule cuts goes on from nothing the run restores:
  // SQL Server refuses it, wherever the point lies.
  for (std::size_t i = 0; i < sets.size(); i++)
    if (choice.cut[i] && sets[i].inList) return {StopReach::Cut, i};
  // The logs the run applies after the backup it restores first, in the order made.
  std::optional<std::size_t> last, holding;
  for (std::size_t i = *from + 1; i < sets.size(); i++) {
    const ChainSet& s = sets[i];
    if (s.kind != ChainKind::Log || !s.inList || choice.leftOut[i]) continue;
    last = i;
    // A stop time inside the second a log's data ended in, past its start, may lie after that
    // log's records: the next log holds it then.
    if (!holding && endRecorded(s) && !mayFollow(s.ended, stop)) holding = i;
  }
  if (!last) return {StopReach::NoLog, from};
  if (!endRecorded(sets[*last])) return {StopReach::EndUnknown, last};
  if (!holding) return {StopReach::AfterLastLog, last};
  if (sets[*holding].forked) return {StopReach::AfterRestore, holding};
  if (std::optional<std::size_t> skipped = skippedOnPath(sets, choice, *from))
    return {StopReach::OffChain, skipped};
  return {};
}

namespace {

// Where the log a link names is no longer listed, SQL Server's numbers may still show a listed
// log ending where the log at `at` begins (the one named held no record past it): the latest such
// log made before it. None without numbers.
std::optional<std::size_t> numberedLogBefore(const std::vector<ChainSet>& sets, std::size_t at) {
  const std::optional<ChainNumbers>& n = sets[at].numbers;
  if (!n || !n->firstLsn) return std::nullopt;
  for (std::size_t i = at; i-- > 0;) {
    const std::optional<ChainNumbers>& before = sets[i].numbers;
    if (sets[i].kind == ChainKind::Log && before && before->lastPath == n->firstPath &&
        before->lastLsn == *n->firstLsn)
      return i;
  }
  return std::nullopt;
}

// Marks the backups met following the kept links from `from` back. A log of an earlier version
// that a kept link names is on the chain; the links end there, and at a link to a backup made
// later (a link names a backup made before the one keeping it).
void markChain(const std::vector<ChainSet>& sets, std::size_t from, std::vector<bool>* onChainP) {
  for (std::optional<std::size_t> at = from; at;) {
    (*onChainP)[*at] = true;
    const ChainSet& s = sets[*at];
    if (!s.known || !zarnakObjIdKnown(s.after)) break;
    std::optional<std::size_t> linked = findLinkedLog(sets, s.after, *at);
    at = linked ? linked : numberedLogBefore(sets, *at);
  }
}

// Whether the kept links lead from the log at `from` back to the link `to` (zeros: none) along
// logs made after the set at `after` (-1: all).
bool linksLeadTo(const std::vector<ChainSet>& sets, std::size_t from, const zarnakObjId& to,
                 std::ptrdiff_t after) {
  for (std::optional<std::size_t> at = from; at && static_cast<std::ptrdiff_t>(*at) > after;) {
    const ChainSet& s = sets[*at];
    if (!s.known) return false;
    if (sameId(s.after, to)) return true;
    if (!zarnakObjIdKnown(s.after)) return false;
    at = findLinkedLog(sets, s.after, *at);
  }
  return false;
}

// A full or differential backup that read its link before SQL Server's statement (earlier
// versions) names the last log made before that read: a log of the database that another agent
// made between the read and the statement goes on from the same link, and the backup holds what
// it holds. Such a log is the newest made before the target and after the full backup before
// it, begun no earlier than the target began (the two ran at once, while the target is listed
// after it) and going on to the target's link along logs made after that full backup. A log
// begun before the target began may lie on a path a restore over the database left before the
// target, which the listed backups do not show until a log is made after the restore; so may
// one whose links lead elsewhere. Where the local clock went back between the two, the times of
// their identities mislead: such a log is left out, as before.
std::optional<std::size_t> logMadeMeanwhile(const std::vector<ChainSet>& sets, std::size_t target) {
  std::ptrdiff_t full = static_cast<std::ptrdiff_t>(target);
  while (--full >= 0 && sets[full].kind != ChainKind::Full) {
  }
  std::ptrdiff_t log = static_cast<std::ptrdiff_t>(target);
  while (--log > full && sets[log].kind != ChainKind::Log) {
  }
  if (log <= full) return std::nullopt;
  const ChainSet& s = sets[log];
  if (dateCompare(&s.id.backupTime, &sets[target].id.backupTime) < 0) return std::nullopt;
  if (!linksLeadTo(sets, log, sets[target].after, full)) return std::nullopt;
  return static_cast<std::size_t>(log);
}

// How the chain's logs made after the start at `from` (logs, in the order made) go on from it.
// By SQL Server's numbers where the start and each of those logs have them: each log takes the
// point the one before leaves the database at, or ends before it on its path (SQL Server passes
// it over as too early); the first that does neither is cut, and the logs after it with it. By
// the kept links otherwise, at the first of them (a link names a listed log, so the rest follow):
// it goes on from the start where its link names the log the start's own link names; where it
// names another log no longer listed, no listed backup leads to it: cut, and unproved (a start
// that read its link before SQL Server's statement, of earlier versions, may hold it: unproved
// alone). Where it names another listed log made before the start (a restore left the start's
// path, or a log between held no record) or names none (the first log after the first full
// backup, as after a restore over the database), or the start keeps no link (earlier versions,
// a full backup made before the database had a log chain), the links cannot tell: unproved,
// applied as before. A log that keeps no link restores as before.
struct Crossing {
  std::optional<std::size_t> cut;  // of logs: the first cut
  bool unproved = false;
};

Crossing crossStart(const std::vector<ChainSet>& sets, std::size_t from,
                    const std::vector<std::size_t>& logs) {
  Crossing c;
  if (logs.empty()) return c;
  const ChainSet& start = sets[from];
  auto numbered = [&](std::size_t i) { return sets[i].numbers.has_value(); };
  // A start that stands where its chain's next log began (ChainSet::startFromBegin) ended at
  // that point or after it: a first log that begins after it may begin where the start ended
  // (after a restore of it that recovered the database), which the numbers cannot tell.
  const std::optional<ChainNumbers>& firstLog = sets[logs.front()].numbers;
  bool past = start.startFromBegin && start.numbers && firstLog && firstLog->firstLsn &&
              compareLsn(*firstLog->firstLsn, start.numbers->lastLsn) > 0;
  if (numbered(from) && numbered(logs.front()) && !past) {
    bool whole = std::all_of(logs.begin(), logs.end(), numbered);
    Point at{start.numbers->lastPath, start.numbers->lastLsn};
    for (std::size_t k = 0; k < (whole ? logs.size() : 1); k++) {
      const ChainNumbers& n = *sets[logs[k]].numbers;
      if (logTakes(n, at)) {
        at = Point{n.lastPath, n.lastLsn};
      } else if (n.lastPath != at.path || compareLsn(n.lastLsn, at.lsn) > 0) {
        c.cut = k;
        return c;
      }
    }
    return c;
  }
  const ChainSet& first = sets[logs.front()];
  if (!first.known) return c;
  bool named = zarnakObjIdKnown(first.after);
  if (named && start.known && sameId(first.after, start.after)) return c;
  c.unproved = true;
  if (named && !start.linkEarly && !findLinkedLog(sets, first.after, logs.front())) c.cut = 0;
  return c;
}

// The listed differentials and logs the ordinary restore cannot apply for want of a full
// backup: none is listed, or a differential made after the one listed names another.
void cutOffBase(const std::vector<ChainSet>& sets, const ChainStart& start, ChainChoice* choiceP) {
  for (std::size_t i = 0; i < sets.size(); i++) {
    const ChainSet& s = sets[i];
    if (s.kind == ChainKind::Full) continue;
    bool offBase = s.kind == ChainKind::Diff && start.full && i > *start.full &&
                   zarnakObjIdKnown(s.base) && !sameId(s.base, sets[*start.full].id);
    choiceP->cut[i] = !start.full || offBase;
  }
}

// The logs on the chain made after the set at `from`, in the order made.
std::vector<std::size_t> chainLogsAfter(const std::vector<ChainSet>& sets,
                                        const std::vector<bool>& onChain, std::size_t from) {
  std::vector<std::size_t> logs;
  for (std::size_t i = from + 1; i < sets.size(); i++)
    if (onChain[i] && sets[i].kind == ChainKind::Log) logs.push_back(i);
  return logs;
}

// The backups the kept links lead back over from the target (and from a log made meanwhile
// beside a start that read its link early).
std::vector<bool> chainTo(const std::vector<ChainSet>& sets, std::size_t target) {
  std::vector<bool> onChain(sets.size(), false);
  markChain(sets, target, &onChain);
  if (sets[target].linkEarly) {
    std::optional<std::size_t> meanwhile = logMadeMeanwhile(sets, target);
    if (meanwhile) markChain(sets, *meanwhile, &onChain);
  }
  return onChain;
}

// A start that keeps no link, newest of all: SQL Server's numbers tell the logs made before it
// that end on its recovery path at or before its point (passed over, or applied where the
// database was restored from the full backup alone) from those of a path a restore left, which
// SQL Server refuses after it: those are left out. Without numbers, as earlier versions.
void leaveOutOffStartPath(const std::vector<ChainSet>& sets, std::size_t start,
                          ChainChoice* choiceP) {
  const std::optional<ChainNumbers>& at = sets[start].numbers;
  if (!at) return;
  for (std::size_t i = 0; i < start; i++) {
    const ChainSet& s = sets[i];
    if (s.kind != ChainKind::Log || !s.inList || s.named || !s.numbers) continue;
    bool onPath =
        s.numbers->lastPath == at->lastPath && compareLsn(s.numbers->lastLsn, at->lastLsn) <= 0;
    if (!onPath) choiceP->leftOut[i] = true;
  }
}

// The newest set not cut: the backup the chain leads to without a stop time.
std::size_t newestNotCut(const std::vector<ChainSet>& sets, const std::vector<bool>& cut) {
  std::size_t i = sets.size() - 1;
  while (i > 0 && cut[i]) i--;
  return i;
}

ChainChoice chainOf(const std::vector<ChainSet>& sets, const std::optional<ChainStop>& stop,
                    bool startsRead) {
  ChainChoice choice;
  choice.leftOut.assign(sets.size(), false);
  choice.cut.assign(sets.size(), false);
  if (sets.empty()) return choice;
  ChainStart start = chooseChainStart(sets);
  if (start.full || startsRead) cutOffBase(sets, start, &choice);
  choice.target = newestNotCut(sets, choice.cut);
  auto noLog = [&](bool* reasonP) {
    *reasonP = true;
    for (std::size_t i = 0; i < sets.size(); i++)
      choice.leftOut[i] = sets[i].kind == ChainKind::Log && sets[i].inList;
    return choice;
  };
  auto leaveOutCut = [&]() {
    for (std::size_t i = 0; i < sets.size(); i++)
      if (choice.cut[i] && sets[i].kind == ChainKind::Log && sets[i].inList && !sets[i].named)
        choice.leftOut[i] = true;
    return choice;
  };
  if (stop && (stop->repeatedByZone || shownTwice(sets, stop->at)))
    return noLog(&choice.stopRepeated);
  if (!sets[choice.target].known) {
    bool unknown = false;
    choice.leftOut = unlinkedLogsLeftOut(sets, stop, &unknown);
    if (unknown) return noLog(&choice.stopUnknown);
    if (!stop && start.from() == choice.target) leaveOutOffStartPath(sets, choice.target, &choice);
    return leaveOutCut();
  }
  choice.linked = true;
  if (stop) choice.target = stopTarget(sets, *stop).value_or(choice.target);
  std::vector<bool> onChain = chainTo(sets, choice.target);
  // A chain whose logs do not go on from the start is cut from the first that does not; without
  // a stop time the restore then leads to the newest backup not cut.
  for (bool again = start.from().has_value(); again;) {
    std::vector<std::size_t> logs = chainLogsAfter(sets, onChain, *start.from());
    Crossing crossing = crossStart(sets, *start.from(), logs);
    if (crossing.unproved && !logs.empty()) choice.unproved = logs.front();
    again = crossing.cut.has_value();
    if (!again) break;
    for (std::size_t k = *crossing.cut; k < logs.size(); k++) choice.cut[logs[k]] = true;
    if (stop) break;
    choice.target = newestNotCut(sets, choice.cut);
    onChain = chainTo(sets, choice.target);
  }
  for (std::size_t i = 0; i < sets.size(); i++) {
    const ChainSet& s = sets[i];
    choice.leftOut[i] = s.kind == ChainKind::Log && s.inList && !s.named && !onChain[i];
  }
  return leaveOutCut();
}

}  // namespace

bool chainLsnFromText(const char* textP, std::optional<ChainLsn>* lsnP) {
  lsnP->reset();
  size_t length = strlen(textP);
  if (length == 0) return true;
  if (length > 25) return false;
  for (size_t i = 0; i < length; i++)
    if (!std::isdigit(static_cast<unsigned char>(textP[i]))) return false;
  while (*textP == '0') textP++;
  *lsnP = ChainLsn{textP};
  return true;
}

int compareLsn(const ChainLsn& a, const ChainLsn& b) {
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size() ? -1 : 1;
  int c = a.digits.compare(b.digits);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

// The same for the log about to be taken, whose end lies ahead on the database's path.
bool newLogTakes(const LogBegin& begin, const Point& at) {
  if (compareLsn(begin.beginLsn, at.lsn) > 0) return false;
  if (!begin.forked()) return at.path == begin.path;
  ChainLsn fork = begin.forkLsn.value_or(begin.beginLsn);
  int c = compareLsn(at.lsn, fork);
  return (c <= 0 && at.path == begin.firstPath) || (c >= 0 && at.path == begin.path);
}

// The listed log made latest before `before` (all when none) that ends at the point.
std::optional<std::size_t> logEndingAt(const std::vector<HistorySet>& listed,
                                       const std::string& path, const ChainLsn& lsn,
                                       std::size_t before) {
  for (std::size_t i = before; i-- > 0;) {
    const HistorySet& s = listed[i];
    if (s.kind == ChainKind::Log && s.lastPath == path && s.lastLsn == lsn) return i;
  }
  return std::nullopt;
}

// The log made latest that ends where the next log begins: the one a new backup's link names.
std::optional<std::size_t> logEndingAtBegin(const std::vector<HistorySet>& listed,
                                            const LogBegin& begin) {
  return logEndingAt(listed, begin.firstPath, begin.beginLsn, listed.size());
}

}  // namespace

std::vector<HistorySet> historySetsOf(const std::vector<ChainSet>& sets, const LogBegin& begin,
                                      std::vector<std::size_t>* indexP) {
  std::vector<HistorySet> out;
  indexP->clear();
  for (std::size_t i = 0; i < sets.size(); i++) {
    const ChainSet& s = sets[i];
    if (!s.numbers) continue;
    HistorySet h;
    static_cast<ChainNumbers&>(h) = *s.numbers;
    h.kind = s.kind;
    h.id = s.id;
    h.known = s.known;
    if (s.kind == ChainKind::Log && h.lastLsn == kOpenEnd && h.firstLsn &&
        h.lastPath == begin.firstPath && compareLsn(*h.firstLsn, begin.beginLsn) <= 0)
      h.lastLsn = begin.beginLsn;
    out.push_back(h);
    indexP->push_back(i);
  }
  return out;
}

bool logGoesOnFrom(const ChainNumbers& log, const ChainNumbers& start) {
  return !start.lastPath.empty() && logTakes(log, Point{start.lastPath, start.lastLsn});
}

std::optional<zarnakObjId> startLinkWanted(const std::vector<HistorySet>& listed,
                                           const ChainSet& start, const LogBegin& begin) {
  if (!start.known || !zarnakObjIdKnown(start.after) || logEndingAtBegin(listed, begin))
    return std::nullopt;
  bool held = std::any_of(listed.begin(), listed.end(),
                          [&](const HistorySet& s) { return sameId(s.id, start.after); });
  return held ? std::nullopt : std::optional<zarnakObjId>(start.after);
}

void addStartLink(std::vector<HistorySet>* listedP, std::optional<std::size_t>* startP,
                  const HistorySet& link) {
  listedP->insert(listedP->begin(), link);
  if (*startP) ++**startP;
}

LogLink linkNewLog(const std::vector<HistorySet>& listed, std::optional<std::size_t> start,
                   const LogBegin& begin) {
  LogLink link;
  link.forked = begin.forked();
  std::optional<std::size_t> at = logEndingAtBegin(listed, begin);
  if (at) link.after = listed[*at].id;
  if (!start) {
    link.whyP = "no full backup is listed";
    return link;
  }
  const HistorySet& from = listed[*start];
  Point stands{from.lastPath, from.lastLsn};
  if (stands.path.empty()) {
    link.whyP = "SQL Server's history names no path of the backup restored first";
    return link;
  }
  if (newLogTakes(begin, stands)) {
    link.reached = true;
    return link;
  }
  // Back along the chain: the restore passes over the logs that end before the point it
  // stands at, and applies the one that holds it and every one after it.
  for (; at; at = logEndingAt(listed, listed[*at].firstPath, *listed[*at].firstLsn, *at)) {
    const HistorySet& log = listed[*at];
    if (!log.known) {
      link.whyP = "a log of the chain keeps no link (an earlier version's)";
      return link;
    }
    if (logGoesOnFrom(log, from)) {
      link.reached = true;
      return link;
    }
    if (!log.firstLsn || *at < *start) break;
  }
  link.whyP = "no listed log chain leads from the listed backups to the log's first record";
  return link;
}

namespace {

// A differential's base against the listed full backup: refused (with why), or its base.
bool baseRefused(const ChainSnapshot& s, ChainDecision* decisionP) {
  auto refuse = [&](ChainRefusal refusal, const char* whyP) {
    decisionP->verdict = ChainVerdict::Refuse;
    decisionP->refusal = refusal;
    decisionP->whyP = whyP;
    return true;
  };
  const BaseFacts& base = s.base;
  if (!base.read) {
    // SQL Server that keeps no base it can be asked for: as before, not checked.
    if (!s.baseAsked) return false;
    return refuse(ChainRefusal::BaseUnread, "SQL Server's differential base cannot be read");
  }
  if (!s.listedRead)
    return refuse(ChainRefusal::ListingUnread,
                  "the storage server's list of the database's backups cannot be read");
  if (!s.listedFull) return refuse(ChainRefusal::BaseNotListed, "no full backup is listed");
  if (!base.found) {
    if (s.historyRead && !s.fullInHistory)
      return refuse(ChainRefusal::BaseSetNotInHistory,
                    "SQL Server's history holds no set of the listed full backup");
    return refuse(ChainRefusal::BaseNotListed, "SQL Server's history holds no differential base");
  }
  if (!base.sameDatabase)
    return refuse(ChainRefusal::BaseNotListed, "the base is a backup of another database");
  if (!base.agents) return refuse(ChainRefusal::BaseNotListed, "the base is not the agent's");
  if (!base.id) return false;  // an earlier version's full backup
  char listed[ZARNAK_OBJ_ID_TEXT_SIZE];
  zarnakObjIdText(*s.listedFull, listed);
  if (*base.id != listed)
    return refuse(ChainRefusal::BaseNotListed,
                  "the base is another full backup than the listed one");
  decisionP->base = *s.listedFull;
  return false;
}

}  // namespace

ChainDecision decideChain(const ChainSnapshot& s) {
  ChainDecision decision;
  bool log = s.kind == ChainKind::Log;
  if (s.kind == ChainKind::Diff && baseRefused(s, &decision)) return decision;
  auto refuse = [&](ChainRefusal refusal, const char* whyP) {
    decision.verdict = ChainVerdict::Refuse;
    decision.refusal = refusal;
    decision.whyP = whyP;
    return decision;
  };
  // What a full or differential does where the link facts fall short; a log is refused.
  auto shortOf = [&](ChainRefusal refusal, const char* whyP) {
    if (log) return refuse(refusal, whyP);
    decision.verdict = ChainVerdict::KeepNone;
    decision.whyP = whyP;
    return decision;
  };
  if (!s.beginRead)
    return shortOf(ChainRefusal::FactUnread,
                   "SQL Server's recovery status of the database cannot be read");
  if (log && s.beginMoved)
    return refuse(ChainRefusal::PathNotListed,
                  "SQL Server's statement began elsewhere than the checks found");
  if (!s.begin) {
    // No log chain yet: SQL Server itself refuses a log then, and a full or differential has
    // nothing to go on from.
    decision.verdict = ChainVerdict::KeepNone;
    decision.whyP = "no log chain yet";
    return decision;
  }
  if (!s.listedRead) {
    return shortOf(ChainRefusal::FactUnread,
                   "the storage server's list of the database's backups cannot be read");
  }
  if (!s.historyRead)
    return shortOf(ChainRefusal::FactUnread, "SQL Server's backup history cannot be read");
  if (s.setsWhyP != nullptr) return shortOf(ChainRefusal::SharedIdentity, s.setsWhyP);
  if (!log && s.unlistedLogEndsAtBegin)
    return shortOf(ChainRefusal::PathNotListed,
                   "the listing lacks a log SQL Server's history says the agent stored");
  decision.link = linkNewLog(s.sets, s.start, *s.begin);
  if (!log || decision.link.reached) {
    decision.verdict = ChainVerdict::Link;
    return decision;
  }
  if (s.missingKind)
    return refuse(*s.missingKind == ChainKind::Full ? ChainRefusal::SetNotInHistory
                                                    : ChainRefusal::LogNotInHistory,
                  decision.link.whyP);
  return refuse(ChainRefusal::PathNotListed, decision.link.whyP);
}
