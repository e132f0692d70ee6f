// How a subcommand ends when it does not succeed; main turns each into its exit status.
#pragma once

#include <string>

namespace bathygrid {

// What failed, as the library raised it: the number its report was made from (a system
// error 0..99, gridio::end_of_file or a number of the library's table, 100..132) and the
// context its report's first line names ("open", "list in", "window index").
struct FailureIdentity {
    int number;
    std::string context;
};

// Wrong usage (status 2), with its message; nothing has run.
struct UsageError {
    std::string message;
};

// A step's failure (status 1): its failure report, shown with the advice for what failed.
struct ProgramFailure {
    std::string report;
    FailureIdentity identity;
};

// A failure of the front end itself (status 1), with its message.
struct RunFailure {
    std::string message;
};

// The front end was asked to stop by a signal (status 128 + the signal).
struct Interrupted {};

}  // namespace bathygrid
