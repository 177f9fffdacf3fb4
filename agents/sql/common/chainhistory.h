// SQL Server's history of a database's backup sets as the log chain's rule takes it (logchain.h):
// each row read into the facts of one set, and those facts laid onto the listed backups the rule
// decides over. The backup's decisions and the restore of listed backups both read them here.
//
// Plain functions without state.
#pragma once

#include <string>
#include <vector>

#include "logchain.h"
#include "sqlapi.h"

// The kind of a backup set by SQL Server's letter of it: D full, I differential, else log.
ChainKind chainKindOfLetter(char type);

// A row of SQL Server's history as the rule takes it, for the backup of that identity; false
// when a sequence number is no number.
bool historySetOf(const CSqlApi::SqlHistorySet& row, const zarnakObjId& id, bool known,
                  HistorySet* setP);

// SQL Server's numbers laid onto each listed set (ids: their identities as text) that carries
// none of its own (chainNumbersOfStored), or only a start's begin (ChainSet::startFromBegin),
// and whose identity one set of the history alone carries, of the set's kind; the others keep
// what they have.
void attachNumbers(const std::vector<CSqlApi::SqlHistorySet>& history,
                   const std::vector<std::string>& ids, std::vector<ChainSet>* setsP);

// The identities of `ids` whose set the history's rows do not hold, in their order.
std::vector<std::string> idsNotIn(const std::vector<CSqlApi::SqlHistorySet>& history,
                                  const std::vector<std::string>& ids);

// The history known after a read of `fresh` that follows a read of `kept`: each read holds every
// set of the database from its first on, in the order SQL Server made them, so a fresh read that
// holds a kept set holds every kept set after it too.
std::vector<CSqlApi::SqlHistorySet> historyJoined(std::vector<CSqlApi::SqlHistorySet> kept,
                                                  std::vector<CSqlApi::SqlHistorySet> fresh);

// Whether SQL Server made the set `later` after the set `earlier`: the history's rows come in
// the order SQL Server made the sets, and it holds both.
bool madeAfter(const std::vector<CSqlApi::SqlHistorySet>& history, const std::string& earlier,
               const std::string& later);
