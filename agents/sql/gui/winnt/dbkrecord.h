// The record of a backup command (commands 1-6): the engine's parameter record, filled from the
// options record on the window's thread when the user presses Backup, and the backup window's
// lists of SQL Server elements, whose selection flags say what to back up. The command worker
// reads the record only; it never reads the options record, which the window may change while
// the backup runs.
#pragma once

#include <cstdint>

#include "eriparms.h"
#include "linklist.h"
#include "optinfo.h"
#include "sqltypes.h"

struct DBackupRecord {
  // Every value of the backup but its status callback and message buffer, which the worker
  // supplies.
  DSqlBackupDatabaseParms parms{};
  CLinkedList<SqlDatabaseElement>* databasesP = nullptr;
  CLinkedList<SqlGroupElement>* groupsP = nullptr;
  CLinkedList<SqlFileElement>* filesP = nullptr;
};

// Fills the record's parameters for the backup command (1-6) from the options (window's
// thread); the lists are the caller's to set.
void fillBackupRecord(uint32_t command, const OptionsInfo& options, DBackupRecord* recordP);
