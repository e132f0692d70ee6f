// Calls into the library from Python: one at a time, the interpreter free meanwhile, the
// console discarded, and every way a call can fail turned into the Python exception a
// caller expects.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "bathygrid/errors.h"
#include "gridio/failure.h"
#include "gridio/in_process.h"

namespace bathygrid_python {

namespace py = pybind11;

// How a call failed, kept until the interpreter is held again.
struct CallFailure {
    enum Kind { library, usage, run, memory, stopped } kind;
    std::string message;  // the report, for a library failure
    int number = 0;
    std::string context;
};

// Raises the Python exception of `failure`: bathygrid.Error (with the error's number,
// context and report) for a failure of the library, ValueError for a value refused,
// OSError for a source GDAL cannot read, MemoryError, KeyboardInterrupt.
[[noreturn]] void raise(const CallFailure& failure);

// The library keeps one set of units for the process: one call at a time.
std::mutex& library_lock();

// Runs `work` over the library, its console discarded, with the interpreter released;
// afterwards, done or failed, the library is readied for the next call. `own_frame`:
// whether `work` raises the library's failures itself, or leaves them to this frame.
template <class Work>
auto call_library(Work work, bool own_frame = true) -> decltype(work()) {
    std::optional<CallFailure> failed;
    {
        py::gil_scoped_release released;
        const std::lock_guard<std::mutex> lock(library_lock());
        try {
            if (!own_frame) return work();
            const gridio::FailureScope scope;
            const gridio::ConsoleCapture console([](std::string_view) {});
            auto result = work();
            gridio::reset_after_fatal();
            return result;
        } catch (const gridio::Failure& f) {
            gridio::reset_after_fatal();
            failed = CallFailure{CallFailure::library, std::string(f.report()), f.number(),
                                 std::string(f.context())};
        } catch (const gridio::StopRequested&) {
            gridio::reset_after_fatal();
            failed = CallFailure{CallFailure::stopped, "", 0, ""};
        } catch (const bathygrid::ProgramFailure& f) {
            failed =
                CallFailure{CallFailure::library, f.report, f.identity.number, f.identity.context};
        } catch (const bathygrid::UsageError& e) {
            gridio::reset_after_fatal();
            failed = CallFailure{CallFailure::usage, e.message, 0, ""};
        } catch (const bathygrid::RunFailure& e) {
            gridio::reset_after_fatal();
            failed = CallFailure{CallFailure::run, e.message, 0, ""};
        } catch (const bathygrid::Interrupted&) {
            failed = CallFailure{CallFailure::stopped, "", 0, ""};
        } catch (const std::bad_alloc&) {
            gridio::reset_after_fatal();
            failed = CallFailure{CallFailure::memory, "", 0, ""};
        }
    }
    raise(*failed);
}

}  // namespace bathygrid_python
