// Run frame: start-up, normal stop, signals and the fatal-error report.
#pragma once

#include "gridio/messages.h"

namespace gridio {

// A fatal error of `number` (system error 0..99, end_of_file or a table number) in
// `context`. Builds the report from the statement record without allocating; then, on a
// thread inside a FailureScope (see in_process.h) and with no exception unwinding the
// stack, throws it as a gridio::Failure; else writes it to standard error, closes all
// units (dropping unfinished outputs) and aborts. A report entered while another is
// written, or while a thrown one unwinds, writes its first line and a notice and aborts.
// `context` is a string of static storage (a literal): a thrown Failure keeps it.
[[noreturn]] void fatal(int number, const char* context);

// The fatal-error report for an error of the message table.
[[noreturn]] inline void fatal(Error error, const char* context) {
    fatal(static_cast<int>(error), context);
}

// As fatal(), but never throws: for failures raised where an exception cannot travel to
// the run frame (operator new's handler in the programs).
[[noreturn]] void fatal_without_throwing(int number, const char* context);

// Starts the run (descriptors 0, 1 and 2 open, signal handlers, the library's start-up,
// close-all at exit), runs `body`, then stops normally. A failure thrown by the body is
// caught here: its report goes to standard error, all units are closed (unfinished
// outputs dropped) and the process aborts. Never returns.
[[noreturn]] void run_program(void (*body)());

// Normal stop: writes nothing and exits with status 0 (the close-all runs at exit).
[[noreturn]] void stop();

// Closes every connected unit, ignoring failures, and puts finished outputs in place; runs
// at most once per process (the fatal path runs it first, dropping unfinished outputs).
void close_all();

}  // namespace gridio
