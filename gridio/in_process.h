// Running the record library inside a process that goes on after a fatal error: fuzz
// targets, in-process tests and the front end. The programs never use these.
#pragma once

#include <functional>
#include <string_view>

#include "gridio/failure.h"

namespace gridio {

// While alive, a fatal error raised on the calling thread is thrown as a gridio::Failure
// instead of ending the process: nothing is written to standard error and the units stay
// as the failure left them, until reset_after_fatal(). Scopes nest. A failure raised on
// another thread, or while an exception unwinds the stack, still ends the process with its
// report, as outside any scope.
class FailureScope {
  public:
    FailureScope();
    ~FailureScope();
    FailureScope(const FailureScope&) = delete;
    FailureScope& operator=(const FailureScope&) = delete;
};

// Readies the library for the next step after a caught Failure (harmless without one):
// closes every unit as the fatal path does (outputs that replace a file are dropped, files
// written in place keep what was written, failures ignored), releases the inputs kept from
// output, clears the statement record and the report and close-all flags, and starts the
// library again (units 0, 5 and 6 connected). Cannot fail.
void reset_after_fatal();

// While alive, what the library writes to the console (unit 6: lines and prompts) goes to
// `sink`, as it would have been written, instead of to standard output. Not nested; the
// sink is called on the thread that writes and must not use the record library.
class ConsoleCapture {
  public:
    explicit ConsoleCapture(std::function<void(std::string_view)> sink);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  private:
    std::function<void(std::string_view)> sink_;
};

// Writes `answer` and a line end to the console, as a user's typed answer appears after
// its question in a terminal; a failed write is fatal as any console write.
void echo_answer(std::string_view answer);

// Thrown, inside a FailureScope, where a long step of the library finds that a stop was
// requested (see watch_stop_requests).
struct StopRequested {};

// Makes the library's long loops (reading and writing rows, the depth corrector's sweep)
// ask `requested` between rows and throw StopRequested when it returns true, on a
// thread inside a FailureScope. nullptr (the default) asks nothing.
void watch_stop_requests(bool (*requested)());

// Stops advising huge pages for the depths of the grids allocated from now on. A process
// that runs several steps one after another allocates a new grid for each, and in it the
// kernel's finding and clearing of 2 MiB pages costs more than the page faults they save.
void use_small_pages_for_depths();

// Throws StopRequested when a stop was requested and the calling thread is inside a
// FailureScope; else does nothing.
void check_stop_request();

}  // namespace gridio
