#include "gridio/frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "gridio/in_process.h"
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
void write_stderr(std::string_view text) {
    write_stderr(text.data(), text.size());
}

// The depth of the FailureScopes alive on this thread.
thread_local int failure_scopes = 0;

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
    std::abort();
}

// The end of a run by a failure: writes its report, closes all units, dropping unfinished
// outputs, and aborts. A failure during the close-all is a second entry.
[[noreturn]] void end_with_report(std::string_view report) {
    Library& lib = library();
    lib.report_made = true;
    lib.failure_thrown = false;
    write_stderr(report);
    close_all(Ending::abnormal);
    abort_now();
}

// A report entered while another is written or unwinds the stack: a thrown report not yet
// written goes out first, with the close-all that follows it, then this report's first
// line and a notice, and the process aborts.
[[noreturn]] void enter_second_time(int number, const char* context) {
    Library& lib = library();
    if (lib.failure_thrown) {
        lib.failure_thrown = false;
        lib.report_made = true;
        write_stderr(lib.thrown_report.view());
        close_all(Ending::abnormal);
    }
    ReportText text;
    first_line(text, number, context);
    text << "fatal error report entered a second time: aborting";
    write_stderr(text.view());
    abort_now();
}

// The report of `number` and `context`; the statement in progress is cut short.
void build_report(ReportText& text, int number, const char* context) {
    Library& lib = library();
    first_line(text, number, context);
    if (lib.started()) state_lines(text);
    lib.statement.interrupt();
    text << " IO\n";
}

// Whether a failure raised now would be a second entry.
bool second_entry() {
    const Library& lib = library();
    return lib.report_made || (lib.failure_thrown && std::uncaught_exceptions() > 0);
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
    if (second_entry()) enter_second_time(number, context);
    Library& lib = library();
    ReportText text;
    build_report(text, number, context);
    // An exception must not leave a destructor run by unwinding, and a thread outside any
    // scope (a worker of the parallel reader or writer) has nobody to catch it.
    if (failure_scopes > 0 && std::uncaught_exceptions() == 0) {
        lib.thrown_report = text;
        lib.failure_thrown = true;
        throw Failure(number, context, text);
    }
    end_with_report(text.view());
}

void fatal_without_throwing(int number, const char* context) {
    if (second_entry()) enter_second_time(number, context);
    ReportText text;
    build_report(text, number, context);
    end_with_report(text.view());
}

void close_all() {
    close_all(Ending::normal);
}

void run_program(void (*body)()) {
    ensure_standard_descriptors();
    install_signal_handlers();
    start_library();
    std::atexit(close_all_at_exit);
    library().in_program = true;
    try {
        const FailureScope scope;
        body();
    } catch (const Failure& failure) {
        end_with_report(failure.report());
    }
    stop();
}

void stop() {
    std::exit(0);
}

FailureScope::FailureScope() {
    ++failure_scopes;
}

FailureScope::~FailureScope() {
    --failure_scopes;
}

void reset_after_fatal() {
    Library& lib = library();
    if (lib.started()) close_all(Ending::abnormal);
    for (const KeptInput& kept : lib.kept_inputs) ::close(kept.fd);
    lib.kept_inputs.clear();
    lib.report_made = false;
    lib.closed_all = false;
    lib.failure_thrown = false;
    lib.statement.forget();
    start_library();  // the close-all disconnected the standard units
}

ConsoleCapture::ConsoleCapture(std::function<void(std::string_view)> sink)
    : sink_(std::move(sink)) {
    Library& lib = library();
    if (lib.started()) flush(unit(stdout_unit));  // what was written before goes out first
    lib.console_sink = &sink_;
}

ConsoleCapture::~ConsoleCapture() {
    Library& lib = library();
    Unit& console = unit(stdout_unit);
    if (console.connected() && !console.out.empty()) sink_(console.out);
    console.out.clear();
    lib.console_sink = nullptr;
}

void echo_answer(std::string_view answer) {
    if (!library().started()) start_library();
    Unit& console = unit(stdout_unit);
    console.out.append(answer);
    console.out.push_back('\n');
    flush(console);
}

void use_small_pages_for_depths() {
    library().huge_pages_for_depths = false;
}

void watch_stop_requests(bool (*requested)()) {
    library().stop_requested = requested;
}

void check_stop_request() {
    const Library* lib = library_if_made();
    if (lib && lib->stop_requested && failure_scopes > 0 && lib->stop_requested())
        throw StopRequested{};
}

}  // namespace gridio
