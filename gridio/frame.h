// Run frame: start-up, normal stop, signals and the fatal-error report.
#pragma once

#include "gridio/messages.h"

namespace gridio {

// Writes the fatal-error report for `number` (system error 0..99, end_of_file or a
// table number) and `context` to standard error, closes all units and aborts.
[[noreturn]] void fatal(int number, const char* context);

// The fatal-error report for an error of the message table.
[[noreturn]] inline void fatal(Error error, const char* context) {
    fatal(static_cast<int>(error), context);
}

// Starts the run (descriptors 0, 1 and 2 open, signal handlers, the library's start-up,
// close-all at exit), runs `body`, then stops normally. Never returns.
[[noreturn]] void run_program(void (*body)());

// Normal stop: writes nothing and exits with status 0 (the close-all runs at exit).
[[noreturn]] void stop();

// Closes every connected unit, ignoring failures, and puts finished outputs in place; runs
// at most once per process (the fatal path runs it first, dropping unfinished outputs).
void close_all();

}  // namespace gridio
