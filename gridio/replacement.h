// Atomic replacement of output files: the run writes a temporary file in the directory of
// the file it replaces, and only a complete, closed file is put in place under the target's
// name. An interrupted or failed run leaves the previous file as it was.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <string>

namespace gridio {

struct Replacement {
    int directory = -1;              // the target's directory; -1: no replacement under way
    std::string target;              // the target's name in that directory
    char hidden[NAME_MAX + 1] = {};  // the temporary file's name while it has one, else ""
    bool target_existed = false;     // an unwritten unit leaves an existing target alone
    bool active() const { return directory >= 0; }
};

// Device and inode of a file: the same file under any name or link.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file that an output named `name` lands in: symbolic links followed to the path they
// name, also when that file does not exist yet.
std::string output_target(const std::string& name);

// Starts replacing `path`, the regular file `previous` describes, or none yet (nullptr):
// opens an unnamed temporary file in its directory (a hidden name where the file system has
// no unnamed ones) with the mode and owner of the file it replaces. Returns its descriptor,
// or -1 with errno set.
int begin_replacement(Replacement& r, const std::string& path, const struct stat* previous);

// Puts the written temporary file in place under the target's name and closes `fd`; an
// unwritten one replacing an existing target is dropped. Returns false with errno set,
// having removed the temporary file, when the close or the renaming fails.
bool commit_replacement(Replacement& r, int fd, bool written);

// Closes `fd` and removes the temporary file; the target stays as it was.
void abandon_replacement(Replacement& r, int fd);

// Removes the temporary file's name, if it has one; async-signal-safe, for the signal
// handlers, after which the process ends without closing anything else.
void remove_hidden_name(const Replacement& r);

}  // namespace gridio
