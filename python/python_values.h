// The arguments of the module's functions read into the front end's typed options, checked
// as the front end checks them: a value refused raises ValueError, a value of the wrong
// type TypeError.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "bathygrid/options.h"

namespace bathygrid_python {

namespace py = pybind11;

// A path: str or os.PathLike, as os.fspath gives it.
std::string path_of(const py::handle& path);

// The window and strides of x=(I1, I2), y=(J1, J2), lon=(W, E), lat=(S, N) and stride (N
// or (NX, NY)), each None when not given; average with it.
bathygrid::ThinOptions thin_options(const py::object& x, const py::object& y,
                                    const py::object& lon, const py::object& lat,
                                    const py::object& stride, bool average);

// One answer of slopefix (`name` is "hwave", "hmin" or "thres"): a number, read as its
// shortest text would be typed, or a str typed as is.
bathygrid::Answer answer_of(const py::handle& value, const char* name);

}  // namespace bathygrid_python
