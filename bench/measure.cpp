// bathygrid_measure: runs one program as a whole process and reports its wall time and
// peak resident set.
//
//   bathygrid_measure [--stdin FILE] [--stdout FILE] [--cwd DIR] [--warm MIB] -- PROGRAM [ARGS...]
//
// --warm MIB stores to and frees that much memory before the program starts (see
// warm_memory).
// Prints one line "SECONDS PEAK_KB CPU_SECONDS STATUS" on standard output: wall time,
// peak resident set in KiB, user plus system time, and "exit N" or "signal N"; exits with the
// program's exit status (128 + signal when killed). Standard input defaults to /dev/null, standard
// output to /dev/null; standard error is inherited.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

[[noreturn]] void usage() {
    std::fputs(
        "usage: bathygrid_measure [--stdin FILE] [--stdout FILE] [--cwd DIR] [--warm MIB] -- "
        "PROGRAM "
        "[ARGS...]\n",
        stderr);
    std::exit(2);
}

struct Options {
    const char* input = "/dev/null";
    const char* output = "/dev/null";
    const char* directory = nullptr;
    std::size_t warm_bytes = 0;
    char** command = nullptr;
};

Options parse(int argc, char** argv) {
    Options o;
    int k = 1;
    for (; k < argc; ++k) {
        std::string_view a = argv[k];
        if (a == "--") break;
        if (k + 1 >= argc) usage();
        if (a == "--stdin")
            o.input = argv[++k];
        else if (a == "--stdout")
            o.output = argv[++k];
        else if (a == "--cwd")
            o.directory = argv[++k];
        else if (a == "--warm")
            o.warm_bytes = std::strtoull(argv[++k], nullptr, 10) << 20;
        else
            usage();
    }
    if (k + 1 >= argc) usage();
    o.command = argv + k + 1;
    return o;
}

// Stores to `bytes` of fresh memory and gives it back. On a virtual machine whose host takes
// back the memory the guest leaves free, the program then finds memory the host backs
// already, and its time is its own work rather than the host's (which varies twofold).
void warm_memory(std::size_t bytes) {
    if (bytes == 0) return;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    std::memset(p, 1, bytes);
    ::munmap(p, bytes);
}

// In the child: connects the streams, changes directory and starts the program.
[[noreturn]] void start(const Options& o) {
    int in = ::open(o.input, O_RDONLY);
    int out = ::open(o.output, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0) {
        std::perror("bathygrid_measure: streams");
        ::_exit(127);
    }
    if (o.directory && ::chdir(o.directory) != 0) {
        std::perror("bathygrid_measure: chdir");
        ::_exit(127);
    }
    ::execvp(o.command[0], o.command);
    std::perror("bathygrid_measure: exec");
    ::_exit(127);
}

double seconds_between(const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) +
           static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    warm_memory(o.warm_bytes);
    timespec begin{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &begin);
    pid_t child = ::fork();
    if (child < 0) {
        std::perror("bathygrid_measure: fork");
        return 127;
    }
    if (child == 0) start(o);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::perror("bathygrid_measure: wait4");
            return 127;
        }
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const bool killed = WIFSIGNALED(status);
    const int code = killed ? WTERMSIG(status) : WEXITSTATUS(status);
    std::printf("%.6f %ld %.6f %s %d\n", seconds_between(begin, end), usage.ru_maxrss,
                seconds(usage.ru_utime) + seconds(usage.ru_stime), killed ? "signal" : "exit",
                code);
    return killed ? 128 + code : code;
}
