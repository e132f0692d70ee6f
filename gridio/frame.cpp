#include "gridio/frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gridio/library.h"

namespace gridio {

namespace {

// Writes `text` to standard error with write() alone: async-signal-safe.
void write_stderr(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}
void write_stderr(const char* text) {
    write_stderr(text, std::strlen(text));
}

// The text of a report, built without allocating: a report may be due because memory ran out.
class ReportText {
  public:
    ReportText& operator<<(const char* text) {
        while (*text && length_ < sizeof text_) text_[length_++] = *text++;
        return *this;
    }
    ReportText& operator<<(std::string_view text) {
        for (char c : text) {
            if (length_ == sizeof text_) break;
            text_[length_++] = c;
        }
        return *this;
    }
    ReportText& operator<<(long long number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    void write() const { write_stderr(text_, length_); }

  private:
    char text_[8192];
    std::size_t length_ = 0;
};

void first_line(ReportText& text, int number, const char* context) {
    text << context;
    if (number >= 0 && number <= 99) {
        text << ": " << std::strerror(number);
    } else if (number == end_of_file) {
        text << ": end of file";
    } else if (const char* message = message_text(number)) {
        text << ": " << message;
    } else {
        text << ": illegal error number " << static_cast<long long>(number);
    }
    text << "\n";
}

void state_lines(ReportText& text) {
    const Library& lib = library();
    const StatementRecord& s = lib.statement;
    if (s.has_unit()) {
        // A statement refused for its unit number records it all the same.
        const int number = s.current_unit();
        const Unit* u = number < unit_count ? &lib.units[number] : nullptr;
        text << "apparent state: unit " << static_cast<long long>(number) << " ";
        if (u && u->has_name)
            text << "named " << std::string_view(u->name);
        else
            text << "(unnamed)";
        text << "\n";
    } else {
        text << "apparent state: internal I/O\n";
    }
    if (s.last_layout()) text << "last format: " << s.last_layout() << "\n";
    text << "lately " << (s.direction() == Direction::reading ? "reading" : "writing")
         << " sequential formatted external";
}

void close_all(Ending ending) {
    Library& lib = library();
    if (!lib.started()) return;
    lib.statement.interrupt();
    if (lib.closed_all) return;
    lib.closed_all = true;
    close_all_units(ending);
}

[[noreturn]] void abort_now() {
    std::signal(SIGABRT, SIG_DFL);
    if (AbortHook hook = library().abort_hook) hook();
    std::abort();
}

// The signal handlers use only async-signal-safe calls: they write their line, remove the
// names of unfinished outputs (an unnamed temporary file vanishes with the process) and end
// the process. Nothing buffered is written again, so no byte is ever written twice.
[[noreturn]] void end_by_signal(const char* text, bool abnormal) {
    write_stderr(text);
    remove_temporary_outputs();
    if (!abnormal) ::_exit(1);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

extern "C" void on_floating_exception(int) {
    end_by_signal("Floating Exception\n", true);
}
extern "C" void on_abort_signal(int) {
    end_by_signal("IOT Trap\n", true);
}
extern "C" void on_interrupt(int) {
    end_by_signal("Interrupt\n", false);
}
extern "C" void on_termination(int) {
    end_by_signal("Killed\n", false);
}

// The other signals that end a process by default: the run ends as the signal would end
// it, with the names of unfinished outputs removed first.
extern "C" void on_other_ending_signal(int signal) {
    remove_temporary_outputs();
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

constexpr int other_ending_signals[] = {SIGHUP,  SIGQUIT, SIGPIPE, SIGUSR1,
                                        SIGUSR2, SIGALRM, SIGXFSZ};

void install_signal_handlers() {
    std::signal(SIGFPE, on_floating_exception);
    std::signal(SIGABRT, on_abort_signal);
    if (std::signal(SIGINT, on_interrupt) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, on_termination);
    // A signal ignored at the start stays ignored: under nohup, or a write past the file
    // size limit that is to fail with its report rather than end the run.
    for (int signal : other_ending_signals)
        if (std::signal(signal, on_other_ending_signal) == SIG_IGN) std::signal(signal, SIG_IGN);
}

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the
// program opens can take the place of a standard stream.
void ensure_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

extern "C" void close_all_at_exit() {
    close_all(Ending::normal);
}

}  // namespace

void fatal(int number, const char* context) {
    Library& lib = library();
    ReportText text;
    first_line(text, number, context);
    if (lib.report_made) {
        text << "fatal error report entered a second time: aborting";
        text.write();
        abort_now();
    }
    lib.report_made = true;
    if (lib.started()) state_lines(text);
    lib.statement.interrupt();
    text << " IO\n";
    text.write();
    close_all(Ending::abnormal);
    abort_now();
}

void close_all() {
    close_all(Ending::normal);
}

void run_program(void (*body)()) {
    ensure_standard_descriptors();
    install_signal_handlers();
    start_library();
    std::atexit(close_all_at_exit);
    body();
    stop();
}

void stop() {
    std::exit(0);
}

void set_abort_hook(AbortHook hook) {
    library().abort_hook = hook;
}

void reset_after_fatal() {
    Library& lib = library();
    lib.report_made = false;
    lib.closed_all = false;
    lib.statement.forget();
    start_library();  // the close-all of the fatal path disconnected the standard units
}

}  // namespace gridio
