#include "bathygrid/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gridio/replacement.h"

namespace bathygrid {

namespace fs = std::filesystem;

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string system_text() {
    return std::strerror(errno);
}

}  // namespace

Workspace::Workspace(const std::string& output) {
    std::string pattern = folder_of(gridio::output_target(output)) + "/.bathygrid-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw RunFailure{"cannot make a working folder beside " + output + ": " + system_text()};
    folder_ = pattern;
}

Workspace::~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void Workspace::link(const std::string& name, const std::string& file) const {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    if (error || ::symlink(absolute.c_str(), path(name).c_str()) != 0)
        throw RunFailure{"cannot link " + file + " into the working folder: " + system_text()};
}

void Workspace::put_in_place(const std::string& name, const std::string& destination) const {
    const std::string target = gridio::output_target(destination);
    struct stat previous {};
    if (::stat(target.c_str(), &previous) == 0 && S_ISREG(previous.st_mode)) {
        if (::chmod(path(name).c_str(), previous.st_mode & 07777) != 0) {
            // A file system without modes keeps its own.
        }
    }
    if (::rename(path(name).c_str(), target.c_str()) != 0)
        throw RunFailure{"cannot put the result at " + destination + ": " + system_text()};
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace bathygrid
