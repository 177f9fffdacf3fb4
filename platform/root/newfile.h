// Files written beside others, in folders other users may write to as well: a file is written
// under a temporary name that did not exist before (never through a symbolic link or over a file
// another user put at that name), then renamed over its target; a lock file is opened only when
// it is a regular file at the name itself, never a link's target; a file the user names for
// appending, or one read from such a folder, is not reached through a link another user may have
// put at its name.
#pragma once

#include <sys/types.h>

#include <string>

namespace zkroot {

// Creates and opens for writing a file that did not exist: named `first`, or, while a name is
// taken (by a file, a folder or a link, which are left as they are), `stem` + a random number +
// `tail`. Its permission bits are `mode` less the umask, or, when
// `modeOfP` names a regular file (itself, not a link to one), that file's bits exactly. Returns the
// descriptor and the name in `path`, or -1 with errno set when no name could be created.
int createNewFile(const std::string& first, const std::string& stem, const std::string& tail,
                  mode_t mode, const char* modeOfP, std::string& path);

// Flushes the file written at `path` (descriptor `fd`, closed here) to the disk and renames it
// over `target`; when anything fails, removes it and leaves the target as it was.
bool renameWrittenOver(int fd, const std::string& path, const std::string& target);

// Writes `text` to a new file beside `target` ("<target>.new<pid>.<number>", as createNewFile
// with `mode` and, when `keepTargetMode`, the target's bits) and renames it over the target;
// then removes the temporary files of the target that processes no longer running left.
enum class Replaced { Done, NotCreated, NotWritten };
Replaced replaceFile(const std::string& target, const std::string& text, mode_t mode,
                     bool keepTargetMode);

// Opens the lock file `path` for reading and writing, creating it (mode 0600) when missing;
// refuses (-1, errno ELOOP or EINVAL) a symbolic link or anything but a regular file there.
int openLockFile(const std::string& path);

// Opens the file `path` for reading, without ever waiting for a writer: anything but a regular
// file is refused (-1, errno EINVAL), a pipe among them. Where its folder is one other users may
// write to (as openForAppend tells), a symbolic link at the name is refused too (errno ELOOP),
// and so is a file of another user's (errno EINVAL), since either may have been put there; so is
// a folder on the way that is a link in such a folder (errno ELOOP).
int openForRead(const std::string& path);

// Appends what the descriptor gives until its end to `text`; false with errno set when a read
// fails.
bool readToEnd(int fd, std::string& text);

// The whole text of the file `path`, opened as openForRead opens it. False with errno set when
// it cannot be opened (ENOENT for a missing file; ELOOP or EINVAL where it is refused) or read.
bool readFileText(const std::string& path, std::string& text);

// Opens the file `path` for appending, creating it (permission bits `mode` less the umask) when
// missing. Where its folder is one other users may write to (writable by its group or by all, or
// owned by another user than this process's and root's), a name another user may have put there
// is not followed: a symbolic link is refused (-1, errno ELOOP), and so is anything but a regular
// file (errno EINVAL). In a folder only the user writes to, the name is the user's own choice and
// a link there is followed. A folder on the way that is a link in a folder other users may write
// to is refused as well (errno ELOOP): the file would be made where that link leads.
int openForAppend(const std::string& path, mode_t mode);

}  // namespace zkroot
