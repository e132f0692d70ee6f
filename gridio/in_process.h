// Running the record library inside a process that goes on after a fatal error: fuzz
// targets, in-process tests and the front end. The programs never use these.
#pragma once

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

}  // namespace gridio
