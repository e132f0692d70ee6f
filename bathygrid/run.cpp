#include "bathygrid/run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "bathygrid/descriptors.h"

namespace bathygrid {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

// Every signal whose default action ends a process and that a process can catch.
constexpr int stop_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ};

extern "C" void on_stop_request(int signal, siginfo_t* info, void*) {
    // A write of the front end's own to a pipe without reader or past the file size limit
    // raises SIGPIPE or SIGXFSZ on itself: that write fails and is reported as such. Only
    // the same signal sent by another process asks the run to stop.
    if ((signal == SIGPIPE || signal == SIGXFSZ) && info && info->si_pid == ::getpid()) return;
    stop_signal = signal;
}

// The signal that passes a stop request on to a program. The programs ignore SIGXFSZ (see
// start_child): they are asked to stop by SIGTERM instead.
int signal_passed_on(int signal) {
    return signal == SIGXFSZ ? SIGTERM : signal;
}

// The argument and environment vectors of the child, made before the fork: the child of a
// process with threads must not allocate.
struct Command {
    std::vector<char*> arguments;
    std::vector<char*> environment;
    explicit Command(const ProgramRun& run) {
        arguments.push_back(const_cast<char*>(run.program.c_str()));
        for (const std::string& a : run.arguments)
            arguments.push_back(const_cast<char*>(a.c_str()));
        arguments.push_back(nullptr);
        // The added settings first: a name the front end also has is looked up first there.
        for (const std::string& e : run.environment)
            environment.push_back(const_cast<char*>(e.c_str()));
        for (char** e = environ; *e; ++e) environment.push_back(*e);
        environment.push_back(nullptr);
    }
};

[[noreturn]] void start_child(const ProgramRun& run, const Command& command, int in, int out,
                              int err) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (::chdir(run.folder.c_str()) != 0) ::_exit(127);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // a failing program aborts; no core file
    // The signals the front end catches end the program as they would by default (exec
    // does that for caught signals; a signal ignored from the start stays ignored). A write
    // past the file size limit fails, and the program reports it, instead of ending it.
    std::signal(SIGXFSZ, SIG_IGN);
    ::execvpe(run.program.c_str(), command.arguments.data(), command.environment.data());
    std::fprintf(stderr, "exec %s: %s\n", run.program.c_str(), std::strerror(errno));
    ::_exit(127);
}

}  // namespace

void watch_for_interrupts() {
    struct sigaction action {};
    action.sa_sigaction = on_stop_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;  // no restart: a waiting poll returns at once
    for (int signal : stop_signals) {
        struct sigaction before {};
        ::sigaction(signal, nullptr, &before);
        // A signal ignored from the start (nohup) stays ignored, for the programs too.
        if (before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int interrupted() {
    return stop_signal;
}

Outcome run_program(const ProgramRun& run) {
    Outcome outcome;
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        outcome.report = std::string("pipe: ") + std::strerror(errno) + "\n";
        return outcome;
    }
    const Command command(run);
    const pid_t pid = ::fork();
    if (pid < 0) {
        outcome.report = std::string("fork: ") + std::strerror(errno) + "\n";
        return outcome;
    }
    if (pid == 0) start_child(run, command, in[0], out[1], err[1]);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[1]);

    bool passed_on = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_streams = 2;
    while (open_streams > 0) {
        if (stop_signal && !passed_on) {
            ::kill(pid, signal_passed_on(stop_signal));
            passed_on = true;
        }
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open_streams;
                continue;
            }
            const std::string piece(buffer, static_cast<std::size_t>(n));
            if (k == 0) {
                outcome.console += piece;
            } else {
                outcome.report += piece;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        if (stop_signal && !passed_on) {
            ::kill(pid, signal_passed_on(stop_signal));
            passed_on = true;
        }
    }
    outcome.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

}  // namespace bathygrid
