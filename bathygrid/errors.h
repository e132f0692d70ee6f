// How a subcommand ends when it does not succeed; main turns each into its exit status.
#pragma once

#include <optional>
#include <string>

namespace bathygrid {

// What failed, as the library raised it: the number its report was made from (a system
// error 0..99, gridio::end_of_file or a number of the library's table, 100..132) and the
// context its report's first line names ("open", "list in", "window index").
struct FailureIdentity {
    int number;
    std::string context;
};

// The number of the identity of a program ended by a signal from outside, paired with the
// context "signal" of the report's first line; apart from every number the library raises.
inline constexpr int ended_by_signal = -2;

// The identity of a program ended by a signal from outside: {ended_by_signal, "signal"},
// the same whichever signal it was.
inline FailureIdentity signal_ending() {
    return {ended_by_signal, "signal"};
}

// Wrong usage (status 2), with its message; nothing has run.
struct UsageError {
    std::string message;
};

// A program's failure (status 1): its failure report, shown with advice, and what failed
// when the front end knows it (none for the report of a program run as a child process).
struct ProgramFailure {
    std::string report;
    std::optional<FailureIdentity> identity = std::nullopt;
};

// A failure of the front end itself (status 1), with its message.
struct RunFailure {
    std::string message;
};

// The front end was asked to stop by a signal (status 128 + the signal).
struct Interrupted {};

}  // namespace bathygrid
