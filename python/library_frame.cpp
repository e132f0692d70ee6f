/*
 * Holds the lock that call_library takes for each call, and turns a recorded CallFailure into a
 * Python exception once the interpreter is held again.
 */
#include "python/library_frame.h"

#include "python/python_values.h"

namespace bathygrid_python {

std::mutex& library_lock() {
    // A function-local static: built on first use, then shared by every call in the process.
    static std::mutex lock;
    return lock;
}

void raise(const CallFailure& failure) {
    switch (failure.kind) {
        case CallFailure::library: {
            const py::object error = py::module_::import("bathygrid").attr("Error");
            // The instance carries report, number and context, and is set as the raised value so
            // that Python code sees those fields.
            const py::object raised = error(failure.message, failure.number, failure.context);
            PyErr_SetObject(error.ptr(), raised.ptr());
            throw py::error_already_set();
        }
        case CallFailure::usage:
            throw py::value_error(as_argument_message(failure.message));
        case CallFailure::run:
            PyErr_SetString(PyExc_OSError, failure.message.c_str());
            throw py::error_already_set();
        case CallFailure::memory:
            throw std::bad_alloc();
        case CallFailure::stopped:
            PyErr_SetNone(PyExc_KeyboardInterrupt);
            throw py::error_already_set();
    }
    // Reached only for a kind outside the enum's listed values.
    throw std::logic_error("unknown failure");
}

}  // namespace bathygrid_python
