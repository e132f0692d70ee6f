#include "frame.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "statement.h"
#include "units.h"

namespace gridio {

namespace {

bool report_made = false;
bool closed_all = false;
AbortHook abort_hook = nullptr;

void write_stderr(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string first_line(int number, const char* context) {
    std::string line = context;
    if (number >= 0 && number <= 99) {
        line += ": ";
        line += std::strerror(number);
    } else if (number == end_of_file) {
        line += ": end of file";
    } else if (const char* message = message_text(number)) {
        line += ": ";
        line += message;
    } else {
        line += ": illegal error number " + std::to_string(number);
    }
    return line + "\n";
}

std::string state_lines() {
    const StatementState& s = statement_state();
    std::string text;
    if (s.current_unit >= 0) {
        // A statement refused for its unit number records it all the same.
        const bool in_table = s.current_unit < unit_count;
        text = "apparent state: unit " + std::to_string(s.current_unit) + " ";
        text += in_table && unit(s.current_unit).has_name ? "named " + unit(s.current_unit).name
                                                          : std::string("(unnamed)");
        text += "\n";
    } else {
        text = "apparent state: internal I/O\n";
    }
    if (s.last_layout) text += std::string("last format: ") + s.last_layout + "\n";
    text += "lately ";
    text += s.direction == Direction::reading ? "reading" : "writing";
    text += " sequential formatted external";
    return text;
}

[[noreturn]] void abort_abnormally() {
    close_all();
    std::signal(SIGABRT, SIG_DFL);
    if (abort_hook) abort_hook();
    std::abort();
}

extern "C" void on_floating_exception(int) {
    write_stderr("Floating Exception\n");
    abort_abnormally();
}
extern "C" void on_abort_signal(int) {
    write_stderr("IOT Trap\n");
    abort_abnormally();
}
extern "C" void on_interrupt(int) {
    write_stderr("Interrupt\n");
    std::exit(1);
}
extern "C" void on_termination(int) {
    write_stderr("Killed\n");
    std::exit(1);
}

void install_signal_handlers() {
    std::signal(SIGFPE, on_floating_exception);
    std::signal(SIGABRT, on_abort_signal);
    if (std::signal(SIGINT, on_interrupt) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, on_termination);
}

extern "C" void close_all_at_exit() { close_all(); }

}  // namespace

void fatal(int number, const char* context) {
    write_stderr(first_line(number, context));
    if (report_made) {
        write_stderr("fatal error report entered a second time: aborting");
        std::signal(SIGABRT, SIG_DFL);
        if (abort_hook) abort_hook();
        std::abort();
    }
    report_made = true;
    std::string report;
    if (statement_state().initialised) report = state_lines();
    statement_state().in_progress = false;
    write_stderr(report + " IO\n");
    abort_abnormally();
}

void close_all() {
    StatementState& s = statement_state();
    if (!s.initialised) return;
    s.in_progress = false;
    if (closed_all) return;
    closed_all = true;
    close_all_units();
}

void run_program(void (*body)()) {
    install_signal_handlers();
    connect_standard_units();
    statement_state().initialised = true;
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
