// The frame of a step run over the library in the front end's process.
#pragma once

#include <string>

#include "bathygrid/errors.h"
#include "bathygrid/library_steps.h"
#include "gridio/in_process.h"

namespace bathygrid {

// Runs `work` over the library with its console going to `transcript`; afterwards, done
// or not, the library is readied for the next step (its units closed, kept inputs let go).
template <class Work>
auto in_library(const Transcript& transcript, Work work) {
    try {
        const gridio::FailureScope scope;
        const gridio::ConsoleCapture console(transcript);
        auto result = work();
        gridio::reset_after_fatal();
        return result;
    } catch (const gridio::Failure& failure) {
        gridio::reset_after_fatal();
        throw ProgramFailure{std::string(failure.report()),
                             FailureIdentity{failure.number(), std::string(failure.context())}};
    } catch (const gridio::StopRequested&) {
        gridio::reset_after_fatal();
        throw Interrupted{};
    } catch (...) {
        gridio::reset_after_fatal();
        throw;
    }
}

}  // namespace bathygrid
