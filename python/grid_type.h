// The Python type Grid: a grid of the library, its coordinates and depths seen from Python
// as numpy arrays over the library's own storage.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "gridio/gridfile.h"

namespace bathygrid_python {

namespace py = pybind11;

// A grid as the library holds it, and the decimals its depths are written with.
struct PyGrid {
    gridio::Grid grid;
    int decimals = 2;  // 2 as rasterimport and gridthin write them, 4 as slopefix
};

// Defines Grid in `module`.
void define_grid_type(py::module_& module);

// A new grid of nx × ny nodes, coordinates and depths 0; raises as the library's
// allocation fails.
py::object new_grid(std::int32_t nx, std::int32_t ny, int decimals);

}  // namespace bathygrid_python
