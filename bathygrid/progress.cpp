/*
 * Reports a step's progress from a background thread. The constructor starts it only for large
 * totals on a terminal. The thread polls the position callback about every 200 ms, and the
 * destructor stops it, joins it and erases the line. read_position supplies such a callback by
 * scanning this process's descriptors under /proc.
 */
#include "bathygrid/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bathygrid {

namespace {
constexpr long long progress_threshold = 100LL * 1000 * 1000;
constexpr auto progress_interval = std::chrono::milliseconds(200);
}  // namespace

long long read_position(const std::string& path) {
    char resolved[PATH_MAX];
    // A path that cannot be resolved gives -1. Resolving it lets the canonical targets of
    // /proc/self/fd links be matched.
    if (!::realpath(path.c_str(), resolved)) return -1;
    // Descriptors 3 to 255 are searched, and the first one on the file that reports a "pos:" wins.
    for (int fd = 3; fd < 256; ++fd) {
        char target[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::strcmp(target, resolved) != 0) continue;
        std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
        std::string key;
        long long position = -1;
        while (info >> key)
            if (key == "pos:" && info >> position) return position;
    }
    return -1;
}

long long file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

Progress::Progress(std::string label, long long total, std::function<long long()> position,
                   const char* done)
    : label_(std::move(label)), total_(total), done_(done), position_(std::move(position)) {
    if (!::isatty(STDERR_FILENO) || total_ <= progress_threshold) return;
    thread_ = std::thread([this] {
        auto next = std::chrono::steady_clock::now() + progress_interval;
        while (!stopping_) {
            // Short sleeps let a stop request end the thread within about 20 ms rather than a
            // whole interval.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < next) continue;
            // next advances from its own previous value, not from now, which keeps the 200 ms
            // rhythm.
            next += progress_interval;
            show();
        }
    });
}

Progress::~Progress() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    // The join orders the thread's write of shown_ before this read; \r and ESC[K then erase the
    // line.
    if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::show() {
    const long long at = position_();
    // An unknown position skips this update, leaving the previous line shown.
    if (at < 0) return;
    std::fprintf(stderr, "\r%s: %3lld%% of %lld MB %s", label_.c_str(),
                 std::min(at, total_) * 100 / total_, total_ / 1000000, done_);
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace bathygrid
