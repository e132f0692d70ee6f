// The arguments of the module's functions read into the front end's typed options, checked
// as the front end checks them: a value refused raises ValueError, a value of the wrong
// type TypeError.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "bathygrid/errors.h"
#include "bathygrid/options.h"

namespace bathygrid_python {

namespace py = pybind11;

// A refusal of the front end as a Python caller reads it: the option it names ("--lon")
// named as the argument ("lon").
std::string as_argument_message(const std::string& message);

// Runs a reading of the front end's options or windows; its refusal raises ValueError.
template <class Read>
auto refused_as_value_error(Read read) {
    try {
        return read();
    } catch (const bathygrid::UsageError& e) {
        throw py::value_error(as_argument_message(e.message));
    }
}

// A path: str or os.PathLike, as os.fspath gives it.
std::string path_of(const py::handle& path);

// The window and strides of x=(I1, I2), y=(J1, J2), lon=(W, E), lat=(S, N) and stride (N
// or (NX, NY)), each None when not given; average with it.
bathygrid::ThinOptions thin_options(const py::object& x, const py::object& y, const py::object& lon,
                                    const py::object& lat, const py::object& stride, bool average);

// One answer of slopefix (`name` is "hwave", "hmin" or "thres"): a number, read as its
// shortest text would be typed, or a str typed as is.
bathygrid::Answer answer_of(const py::handle& value, const char* name);

}  // namespace bathygrid_python
