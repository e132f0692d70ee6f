#include "gridio/replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "gridio/blocked_signals.h"

namespace gridio {

namespace {

constexpr int max_link_hops = 40;
constexpr std::size_t max_hidden_base = 200;
constexpr int suffix_length = 6;
constexpr int max_name_attempts = 100;

// Holds back the interrupt and termination signals while a temporary file's name is made,
// recorded, renamed or removed, so that their handlers always find the name recorded
// exactly when the file has it.
class SignalsHeld : public BlockedSignals {
  public:
    SignalsHeld() : BlockedSignals({SIGINT, SIGTERM}) {}
};

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the target: a dot, the target's name (cut to leave room) and a
// random suffix.
void make_hidden_name(Replacement& r) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[suffix_length];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix =
            static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 16);
        for (unsigned char& byte : random) {
            mix = mix * 6364136223846793005UL + 1442695040888963407UL;
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    const std::size_t kept = r.target.size() < max_hidden_base ? r.target.size() : max_hidden_base;
    char* p = r.hidden;
    *p++ = '.';
    std::memcpy(p, r.target.data(), kept);
    p += kept;
    *p++ = '.';
    for (unsigned char byte : random) *p++ = alphabet[byte % (sizeof alphabet - 1)];
    *p = '\0';
}

// Whether the unnamed file `fd` can be given a name later through /proc/self/fd.
bool can_be_linked(int fd) {
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    struct stat by_fd {
    }, by_path{};
    return ::fstat(fd, &by_fd) == 0 && ::stat(proc, &by_path) == 0 &&
           by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

int open_unnamed(int directory) {
    int fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0 && !can_be_linked(fd)) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

// The errors by which a file system or kernel says it has no unnamed temporary files.
bool no_unnamed_files(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int create_hidden(Replacement& r) {
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        SignalsHeld held;
        make_hidden_name(r);
        int fd = ::openat(r.directory, r.hidden, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        const int error = errno;
        r.hidden[0] = '\0';
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file `fd` a hidden name; signals must be held.
bool link_hidden(Replacement& r, int fd) {
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        make_hidden_name(r);
        if (::linkat(AT_FDCWD, proc, r.directory, r.hidden, AT_SYMLINK_FOLLOW) == 0) return true;
        const int error = errno;
        r.hidden[0] = '\0';
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

void take_over_mode_and_owner(int fd, const struct stat& previous) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 &&
        (now.st_uid != previous.st_uid || now.st_gid != previous.st_gid)) {
        if (::fchown(fd, previous.st_uid, previous.st_gid) != 0) {
            // Another owner cannot be given: the new file stays the writer's own.
        }
    }
    if (::fchmod(fd, previous.st_mode & 07777) != 0) {
        // A file system without modes keeps its own.
    }
}

void finish(Replacement& r) {
    if (r.directory >= 0) ::close(r.directory);
    r.directory = -1;
    r.hidden[0] = '\0';
    r.target.clear();
    r.target_existed = false;
}

}  // namespace

std::string output_target(const std::string& name) {
    std::string path = name;
    for (int hop = 0; hop < max_link_hops; ++hop) {
        char link[PATH_MAX + 1];
        const ssize_t n = ::readlink(path.c_str(), link, PATH_MAX);
        if (n <= 0) return path;
        const std::string to(link, static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return path;
}

int begin_replacement(Replacement& r, const std::string& path, const struct stat* previous) {
    finish(r);
    r.target = base_of(path);
    r.directory = ::open(directory_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (r.directory < 0) return -1;
    r.target_existed = previous != nullptr;
    int fd = open_unnamed(r.directory);
    if (fd < 0 && no_unnamed_files(errno)) fd = create_hidden(r);
    if (fd < 0) {
        const int error = errno;
        finish(r);
        errno = error;
        return -1;
    }
    if (previous) take_over_mode_and_owner(fd, *previous);
    return fd;
}

namespace {

// Holds the file that a name leads to open until it goes out of scope. The file that a
// rename replaces is then freed at that close, after the rename, rather than inside it,
// where freeing a large file takes milliseconds (26 ms for 30 MB here) during which a run
// killed outright (SIGKILL, which no handler sees) would leave the hidden name behind.
class HeldFile {
  public:
    HeldFile(int directory, const char* name)
        : fd_(::openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC)) {}
    ~HeldFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

  private:
    int fd_;
};

}  // namespace

bool commit_replacement(Replacement& r, int fd, bool written) {
    if (!written && r.target_existed) {
        abandon_replacement(r, fd);
        return true;
    }
    const HeldFile previous(r.directory, r.target.c_str());
    SignalsHeld held;
    if (!r.hidden[0] && !link_hidden(r, fd)) {
        const int error = errno;
        ::close(fd);
        finish(r);
        errno = error;
        return false;
    }
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    if (!closed || ::renameat(r.directory, r.hidden, r.directory, r.target.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(r.directory, r.hidden, 0);
        finish(r);
        errno = error;
        return false;
    }
    finish(r);
    return true;
}

void abandon_replacement(Replacement& r, int fd) {
    SignalsHeld held;
    ::close(fd);
    if (r.hidden[0]) ::unlinkat(r.directory, r.hidden, 0);
    finish(r);
}

void remove_hidden_name(const Replacement& r) {
    if (r.directory >= 0 && r.hidden[0]) ::unlinkat(r.directory, r.hidden, 0);
}

}  // namespace gridio
