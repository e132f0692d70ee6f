/*
 * Makes a private folder beside the output with mkdtemp, links inputs into it by absolute paths,
 * and at the end moves each result to its destination. Regular files are moved by rename, and the
 * renames already done are undone when a later one fails. FIFOs and devices are filled afterwards
 * by copying. The destructor removes the folder with everything left in it, including the kept
 * previous files.
 */
#include "bathygrid/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bathygrid/descriptors.h"
#include "bathygrid/file_checks.h"
#include "bathygrid/run.h"
#include "gridio/replacement.h"

namespace bathygrid {

namespace fs = std::filesystem;

namespace {

// The folder part of `path`: "a/b.grd" gives "a", "b.grd" gives "." and "/b.grd" gives "/".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Reads errno, so it must be called before any other call that may change it.
std::string system_text() {
    return std::strerror(errno);
}

}  // namespace

Workspace::Workspace(const std::string& output) {
    std::string pattern =
        (written_in_place(output) ? std::string(".") : folder_of(gridio::output_target(output))) +
        "/.bathygrid-XXXXXX";
    // mkdtemp rewrites the XXXXXX in `pattern` itself, so `pattern` then names the folder made.
    // Lying in the output's own folder, it is on the file system where rename can replace the
    // output.
    if (!::mkdtemp(pattern.data()))
        throw RunFailure{"cannot make a working folder beside " + output + ": " + system_text()};
    folder_ = pattern;
}

Workspace::~Workspace() {
    // Errors are ignored so that the destructor never throws, also while an exception unwinds.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void Workspace::link(const std::string& name, const std::string& file) const {
    std::error_code error;
    // The target is made absolute because a relative one would be resolved against the working
    // folder, where the link lies.
    const fs::path absolute = fs::absolute(file, error);
    if (error || ::symlink(absolute.c_str(), path(name).c_str()) != 0)
        throw RunFailure{"cannot link " + file + " into the working folder: " + system_text()};
}

namespace {

// A replaced destination and how to give it back: its previous file, linked into the
// working folder before the rename, or none when there was none.
struct Replaced {
    std::string target;
    std::string previous;  // empty: no previous file kept
    bool existed;
};

// Walks back from the last rename. A kept previous file is renamed onto its target again, and a
// target that did not exist before is removed. A target that existed but was not kept (not a
// regular file, or its hard link failed) keeps the new file.
void undo(const std::vector<Replaced>& done) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        if (!it->previous.empty())
            ::rename(it->previous.c_str(), it->target.c_str());
        else if (!it->existed)
            ::unlink(it->target.c_str());
    }
}

// Writes the file `from` into the FIFO or device `target`; false with errno set.
bool copy_into(const std::string& from, const std::string& target) {
    // Copies in 64 KiB blocks and retries a read cut by a signal; a read of 0 ends the copy with
    // success. errno is saved before closing and restored afterwards, so that system_text
    // describes the first failure unless closing the output fails after a full copy.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    const int out = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    bool copied = out >= 0;
    char buffer[1 << 16];
    while (copied) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        copied = write_all(out, buffer, static_cast<std::size_t>(n));
    }
    const int error = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && copied && errno != EINTR) return false;
    errno = error;
    return copied;
}

}  // namespace

void Workspace::put_in_place(const std::vector<Placement>& placements) const {
    std::vector<Replaced> done;
    for (std::size_t k = 0; k < placements.size(); ++k) {
        const Placement& p = placements[k];
        if (written_in_place(p.destination)) continue;
        const std::string target = gridio::output_target(p.destination);
        struct stat previous {};
        // lstat does not follow a link at the target, which output_target has already resolved.
        // Only a regular file gets its mode copied and a previous version kept.
        const bool existed = ::lstat(target.c_str(), &previous) == 0;
        std::string kept;
        if (existed && S_ISREG(previous.st_mode)) {
            // The new file takes the permission, set-id and sticky bits of the file it replaces.
            if (::chmod(path(p.name).c_str(), previous.st_mode & 07777) != 0) {
                // A file system without modes keeps its own.
            }
            // A hard link in the working folder keeps the old contents reachable after the rename
            // replaces the name, so undo can rename it back; `k` keeps the names distinct. When
            // linking fails, that file cannot be restored.
            kept = path(".previous." + std::to_string(k));
            if (::link(target.c_str(), kept.c_str()) != 0) kept.clear();
        }
        if (::rename(path(p.name).c_str(), target.c_str()) != 0) {
            // The message is taken before undo, whose calls may change errno.
            const std::string why = system_text();
            undo(done);
            throw RunFailure{"cannot put the result at " + p.destination + ": " + why};
        }
        done.push_back({target, kept, existed});
    }
    // This runs only after every rename, because writing into a FIFO or device cannot be taken
    // back, and opening a FIFO for writing waits for its reader.
    for (const Placement& p : placements) {
        if (written_in_place(p.destination) && !copy_into(path(p.name), p.destination)) {
            // A FIFO waiting for its reader is left by a stop request.
            if (interrupted()) throw Interrupted{};
            throw RunFailure{"cannot write the result into " + p.destination + ": " +
                             system_text()};
        }
    }
}

}  // namespace bathygrid
