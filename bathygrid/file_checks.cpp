/*
 * Checks the files a run will touch before it does any work. require_regular_input refuses inputs
 * that are not regular files. check_outputs takes the outputs in order and resolves each through
 * reached_by: the FIFO or character device itself, or else the name gridio::output_target gives.
 * It then compares the result with every input by device and inode, and with every earlier output
 * by identity or canonical place. grid_file_bytes estimates a grid file's size, and require_room
 * compares such a figure with the free space of a folder's file system.
 */
#include "bathygrid/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "bathygrid/errors.h"
#include "gridio/replacement.h"

namespace bathygrid {

namespace {

namespace fs = std::filesystem;

// Examples: "a/b/c" gives "a/b", "c" gives "." and "/c" gives "/". Only the last slash counts, so
// "a/" gives "a".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A name that cannot be stat'ed, such as an output not yet written, has no identity and so matches
// nothing by device and inode.
std::optional<gridio::FileIdentity> identity_of(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return std::nullopt;
    return gridio::FileIdentity{st.st_dev, st.st_ino};
}

// Why a file of this type is not a grid or raster to read, or empty for a regular file.
std::string why_not_readable(mode_t mode) {
    // stat follows links, so the mode is that of the file reached. Anything that is not a regular
    // file, folder, FIFO or socket falls through to the device message.
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode))
        return "is a pipe or FIFO, which can be read only once, but bathygrid reads its input "
               "more than once; save it to a file first";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is a device, not a file";
}

// Why an existing output of this type is not replaced or written, or empty.
std::string why_not_writable(mode_t mode) {
    // FIFOs and character devices pass, because they are written in place; a regular file passes,
    // because it is replaced.
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISBLK(mode)) return "is a block device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "";
}

// The same place for two names of files that may not exist yet.
std::string place_of(const std::string& target) {
    // The existing leading part of the path is resolved through links and the rest is kept as
    // written, so "out.tif" and "./out.tif" give the same place even before either exists.
    std::error_code ignored;
    return fs::weakly_canonical(fs::absolute(target), ignored).string();
}

// The file that the output `name` reaches: the FIFO or device it names (through any link,
// /dev/stdout included), or the regular file that a replacement puts at its target.
std::string reached_by(const std::string& name) {
    return written_in_place(name) ? name : gridio::output_target(name);
}

// Order matters: the checks on an existing target come first, then those on the folder a replaced
// file is created in.
void check_one_output(const PlannedOutput& o) {
    if (o.name.empty()) throw UsageError{o.option + " \"\": an empty file name"};
    const std::string target = reached_by(o.name);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        const std::string why = why_not_writable(st.st_mode);
        if (!why.empty()) throw UsageError{o.option + " " + o.name + ": " + why};
        // AT_EACCESS checks with the effective user and group, the ones the later write runs as.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            throw UsageError{o.option + " " + o.name + ": cannot be written (" +
                             std::strerror(errno) + "); chmod it or remove it"};
        // A FIFO or device is written where it is, so its folder needs no write permission.
        if (written_in_place(target)) return;
    } else if (errno == ENAMETOOLONG || errno == ELOOP) {
        // A name no file can have, or links that lead nowhere: no result could be put there.
        throw UsageError{o.option + " " + o.name + ": " + std::strerror(errno)};
    }
    // The folder of the target, not of the name, because a replacement creates its file beside the
    // target.
    const std::string folder = folder_of(target);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw UsageError{o.option + " " + o.name + ": no folder " + folder};
    // Creating or renaming an entry in a folder needs both write and search permission.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        throw UsageError{o.option + " " + o.name + ": its folder " + folder +
                         " cannot be written (" + std::strerror(errno) + ")"};
}

}  // namespace

void require_regular_input(const std::string& name, const std::string& what) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) throw UsageError{what + " " + name + ": no such file"};
    const std::string why = why_not_readable(st.st_mode);
    if (!why.empty()) throw UsageError{what + " " + name + ": " + why};
}

// realpath allocates the result with malloc, so it is freed here. When the name cannot be resolved
// it comes back unchanged.
std::string resolved_path(const std::string& name) {
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (!resolved) return name;
    std::string path = resolved;
    std::free(resolved);
    return path;
}

void check_outputs(const std::vector<PlannedOutput>& outputs,
                   const std::vector<std::string>& inputs) {
    // Inputs that cannot be stat'ed are dropped, so they take no part in the comparison.
    std::vector<gridio::FileIdentity> read;
    for (const std::string& input : inputs)
        if (auto id = identity_of(input)) read.push_back(*id);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const PlannedOutput& o = outputs[k];
        check_one_output(o);
        const std::string target = reached_by(o.name);
        const auto id = identity_of(target);
        for (const gridio::FileIdentity& input : read)
            if (id && *id == input)
                throw UsageError{o.option + " " + o.name + ": is the input file itself"};
        for (std::size_t earlier = 0; earlier < k; ++earlier) {
            const std::string other = reached_by(outputs[earlier].name);
            const auto other_id = identity_of(other);
            // Identity catches the same existing file under two names; place catches two names of
            // a file not yet written, where identity_of gives nothing.
            if ((id && other_id && *id == *other_id) || place_of(target) == place_of(other))
                throw UsageError{o.option + " " + o.name + ": is also the file of " +
                                 outputs[earlier].option + " " + outputs[earlier].name};
        }
    }
}

// stat follows links, so /dev/stdout counts as written in place when it reaches a terminal (a
// character device) or a pipe.
bool written_in_place(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

// Traced for nx=10, ny=5, width=8: lines_per_row is 1. The fixed part is 3+2+1 bytes plus
// 21×15=315 bytes for the coordinate lines, 321 in all. The rows add 5×(80+1)=405, for 726 bytes.
std::uint64_t grid_file_bytes(std::int64_t nx, std::int64_t ny, int width) {
    constexpr std::int64_t values_per_line = 4500;
    constexpr std::int64_t coordinate_line = 21;
    const auto digits = [](std::int64_t n) { return std::to_string(n).size(); };
    const std::int64_t lines_per_row = (nx + values_per_line - 1) / values_per_line;
    return 3 + digits(nx) + digits(ny) + static_cast<std::uint64_t>(coordinate_line * (nx + ny)) +
           static_cast<std::uint64_t>(ny) *
               (static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(width) +
                static_cast<std::uint64_t>(lines_per_row));
}

void require_room(const std::string& folder, std::uint64_t bytes, const std::string& what) {
    struct statvfs fsinfo {};
    // When statvfs fails, nothing is refused.
    if (::statvfs(folder.c_str(), &fsinfo) != 0) return;  // no figure: the write will tell
    // The blocks kept for the system count for a process that may use them.
    const std::uint64_t blocks = ::geteuid() == 0 ? fsinfo.f_bfree : fsinfo.f_bavail;
    // Block counts are in units of f_frsize, the fragment size.
    const std::uint64_t free = blocks * fsinfo.f_frsize;
    if (bytes > free)
        throw RunFailure{what + ": needs " + std::to_string(bytes) +
                         " bytes, but its file system has " + std::to_string(free) + " bytes free"};
}

}  // namespace bathygrid
