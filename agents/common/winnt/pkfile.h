// Files: the size of a file as a 64-bit number, an exclusive open with retries, and the names
// under which the engine uses the C stream calls.
#pragma once

#include <cstdio>

#include "pkint64.h"

// 0 and the file's size in *sizeP; 407 when the file's status cannot be read (missing file, bad
// path), *sizeP then untouched.
int pkFSize(const char* fileNameP, pkInt64* sizeP);

// Opens the file (open flags as for open(2)) and takes an exclusive lock on it, so that every
// other pkOpenAndLock of the same file waits; a new file is readable and writable by its owner.
// Tries 300 times, 100 ms apart. Returns the file descriptor, or -1 when every attempt failed.
int pkOpenAndLock(const char* fileNameP, int openFlags);

// The same with a chosen number of attempts and pause between them.
int pkOpenAndLockRetry(const char* fileNameP, int openFlags, unsigned attempts,
                       unsigned sleepMilliseconds);

// Takes an exclusive lock on the lock file (created when missing), waiting while another
// process or thread holds it; the lock lasts until pkUnlockFile. Returns the descriptor to hand
// to pkUnlockFile, or -1 when the file cannot be opened or locked.
int pkLockFile(const char* lockFileNameP);
// Removes the lock file and releases the lock: no lock file stays behind its holder. A waiter
// that was waiting on the removed file goes on to lock a new one.
void pkUnlockFile(const char* lockFileNameP, int fd);

// Opens a file the user named (a trace or an activity log) for appending, creating it when
// missing, into *streamPP. In a folder other users may write to, the name is never followed
// through a link nor taken when it is not a regular file, since another user may have put it
// there. 0; 412 when the name was refused for that; 406 when the file cannot be opened. Traces
// nothing: the trace file itself is opened this way.
int pkFopenAppend(const char* fileNameP, FILE** streamPP);

// Opens a file for reading into *streamPP as zkroot::openForRead opens it: never waiting on a
// pipe, and where other users may write to its folder, never through a link nor another user's
// file. 0; 413 when the name was refused for that; 408 when the file cannot be opened (errno
// tells why: ENOENT for a missing file). Traces nothing.
int pkFopenRead(const char* fileNameP, FILE** streamPP);

// The C stream calls, with their arguments and results.
inline FILE* pkFopen(const char* fileNameP, const char* modeP) {
  return fopen(fileNameP, modeP);
}
inline size_t pkFread(void* bufferP, size_t size, size_t count, FILE* streamP) {
  return fread(bufferP, size, count, streamP);
}
inline size_t pkFwrite(const void* bufferP, size_t size, size_t count, FILE* streamP) {
  return fwrite(bufferP, size, count, streamP);
}
inline int pkFclose(FILE* streamP) {
  return fclose(streamP);
}
inline int pkRemove(const char* fileNameP) {
  return remove(fileNameP);
}
