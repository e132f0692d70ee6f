// Run frame: start-up, normal stop, signals and the fatal-error report.
#pragma once

namespace gridio {

// Error number of an end of input in fatal().
inline constexpr int end_of_file = -1;

// Message of a number of the 100..132 table; nullptr for any other number.
const char* message_text(int number);

// Writes the fatal-error report for `number` (system error 0..99, end_of_file or a
// table number) and `context` to standard error, closes all units and aborts.
[[noreturn]] void fatal(int number, const char* context);

// Starts the run (descriptors 0, 1 and 2 open, signal handlers, units 0, 5 and 6, every
// failed allocation fatal, close-all at exit), runs `body`, then stops normally. Never
// returns.
[[noreturn]] void run_program(void (*body)());

// Normal stop: writes nothing and exits with status 0 (the close-all runs at exit).
[[noreturn]] void stop();

// Closes every connected unit, ignoring failures, and puts finished outputs in place; runs
// at most once per process (the fatal path runs it first, dropping unfinished outputs).
void close_all();

// Names the context of the 113 "out of free space" report of an allocation that fails
// while the object lives (the default is "malloc failure").
class AllocationContext {
public:
    explicit AllocationContext(const char* context);
    ~AllocationContext();
    AllocationContext(const AllocationContext&) = delete;
    AllocationContext& operator=(const AllocationContext&) = delete;

private:
    const char* saved_;
};

// Replaces the final abort of the fatal path (fuzzing and in-process tests). When the
// hook returns, the process aborts all the same. Pass nullptr to restore the default.
using AbortHook = void (*)();
void set_abort_hook(AbortHook hook);

// Clears the report and close-all flags and the statement state and reconnects units 0,
// 5 and 6, so that an in-process caller whose abort hook did not end the process can run
// statements again.
void reset_after_fatal();

}  // namespace gridio
