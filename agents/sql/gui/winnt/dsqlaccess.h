// The windowed program's one SQL access object (gSqlApiP, sqlapi.h) and the lock that
// serialises its use: the user-interface thread's queries and a command's worker never use it
// at the same time, and a refresh never replaces it while a command holds it. A command runner
// holds the lock for the whole command; a query holds it for the query.
#pragma once

#include <mutex>
#include <string>

#include "linklist.h"
#include "optinfo.h"
#include "sqltypes.h"

// Waits for the object (a query of the user-interface thread, or a command for its run) and
// has it log on as the options record says now: an object made for another server, user,
// password or authentication (the configuration sheet or the SQL Server login changed them)
// is replaced first, so that each query and command works on the server the user configured.
// User-interface thread, as the options record is its own.
std::unique_lock<std::mutex> lockSqlAccess();
// The SQL Server the present object logs on to (empty before the first); the lock held.
std::string sqlAccessServer();

// Creates the object from the record's server, user, password and authentication kind and
// stores it in gSqlApiP: 0, the object's code, or 421. A failing object is kept, as the engine
// reports its failure at the next use.
int createSqlAccess(const OptionsInfo& options);
// Replaces the object with a new one from the record, unless a command holds it: then the
// present object stays and the result is false. *rcP receives createSqlAccess's code.
bool renewSqlAccess(const OptionsInfo& options, int* rcP);
// Frees the object and clears gSqlApiP.
void freeSqlAccess();

// The databases of another SQL Server than the object's, with their states, on an access object
// of its own made from the record's login with that server's name (a restore left a database
// waiting there before the configuration named another): 0, or the object's or the query's
// code, its message in msgP (a buffer of NLS_MSG_MAX bytes). User-interface thread.
int listDatabasesOn(const OptionsInfo& options, const std::string& server,
                    CLinkedList<SqlDatabaseElement>* databasesP, char* msgP);
