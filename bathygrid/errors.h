// How a subcommand ends when it does not succeed; main turns each into its exit status.
#pragma once

#include <string>

namespace bathygrid {

// Wrong usage (status 2), with its message; nothing has run.
struct UsageError {
    std::string message;
};

// A program's failure (status 1): its failure report, shown with advice.
struct ProgramFailure {
    std::string report;
};

// A failure of the front end itself (status 1), with its message.
struct RunFailure {
    std::string message;
};

// The front end was asked to stop by a signal (status 128 + the signal).
struct Interrupted {};

}  // namespace bathygrid
