#include "frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "statement.h"
#include "units.h"

namespace gridio {

namespace {

bool report_made = false;
bool closed_all = false;
AbortHook abort_hook = nullptr;
const char* allocation_context = "malloc failure";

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
void write_stderr(const char* text) { write_stderr(text, std::strlen(text)); }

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
    const StatementState& s = statement_state();
    if (s.current_unit >= 0) {
        // A statement refused for its unit number records it all the same.
        const bool in_table = s.current_unit < unit_count;
        text << "apparent state: unit " << static_cast<long long>(s.current_unit) << " ";
        if (in_table && unit(s.current_unit).has_name) text << "named " << std::string_view(unit(s.current_unit).name);
        else text << "(unnamed)";
        text << "\n";
    } else {
        text << "apparent state: internal I/O\n";
    }
    if (s.last_layout) text << "last format: " << s.last_layout << "\n";
    text << "lately " << (s.direction == Direction::reading ? "reading" : "writing")
         << " sequential formatted external";
}

void close_all(Ending ending) {
    StatementState& s = statement_state();
    if (!s.initialised) return;
    s.in_progress = false;
    if (closed_all) return;
    closed_all = true;
    close_all_units(ending);
}

[[noreturn]] void abort_now() {
    std::signal(SIGABRT, SIG_DFL);
    if (abort_hook) abort_hook();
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

extern "C" void on_floating_exception(int) { end_by_signal("Floating Exception\n", true); }
extern "C" void on_abort_signal(int) { end_by_signal("IOT Trap\n", true); }
extern "C" void on_interrupt(int) { end_by_signal("Interrupt\n", false); }
extern "C" void on_termination(int) { end_by_signal("Killed\n", false); }

void install_signal_handlers() {
    std::signal(SIGFPE, on_floating_exception);
    std::signal(SIGABRT, on_abort_signal);
    if (std::signal(SIGINT, on_interrupt) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, on_termination);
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

void on_allocation_failure() { fatal(113, allocation_context); }

extern "C" void close_all_at_exit() { close_all(Ending::normal); }

}  // namespace

void fatal(int number, const char* context) {
    ReportText text;
    first_line(text, number, context);
    if (report_made) {
        text << "fatal error report entered a second time: aborting";
        text.write();
        abort_now();
    }
    report_made = true;
    if (statement_state().initialised) state_lines(text);
    statement_state().in_progress = false;
    text << " IO\n";
    text.write();
    close_all(Ending::abnormal);
    abort_now();
}

void close_all() { close_all(Ending::normal); }

AllocationContext::AllocationContext(const char* context) : saved_(allocation_context) {
    allocation_context = context;
}
AllocationContext::~AllocationContext() { allocation_context = saved_; }

void run_program(void (*body)()) {
    ensure_standard_descriptors();
    install_signal_handlers();
    connect_standard_units();
    statement_state().initialised = true;
    std::set_new_handler(on_allocation_failure);
    std::atexit(close_all_at_exit);
    body();
    stop();
}

void stop() { std::exit(0); }

void set_abort_hook(AbortHook hook) { abort_hook = hook; }

void reset_after_fatal() {
    report_made = false;
    closed_all = false;
    StatementState& s = statement_state();
    s.in_progress = false;
    s.current_unit = -1;
    s.last_layout = nullptr;
    s.direction = Direction::reading;
    connect_standard_units();  // the close-all of the fatal path disconnected them
}

}  // namespace gridio
