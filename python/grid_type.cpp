/*
 * Builds the Python type Grid over a PyGrid. new_grid allocates the library's grid under
 * call_library, and the constructor fills a fresh one through grid_from_arrays with copies of the
 * caller's arrays. The x, y and depth properties return numpy arrays laid over the grid's own
 * coordinate vectors and depth buffer. Each of these arrays has the Python Grid object as its
 * base, so the storage stays alive while any array over it does. The decimals field travels with
 * the grid and only picks the depth layout that module-level writing uses.
 */
#include "python/grid_type.h"

#include <algorithm>
#include <string>

#include "python/library_frame.h"

namespace bathygrid_python {

namespace {

// A numpy array over `data` with `shape`, kept alive by (and writing through to) `owner`.
py::array view(const py::object& owner, std::vector<py::ssize_t> shape, double* data) {
    // Every axis steps by one double; a 2-D array's rows step by nx doubles, so depth[r][c] is
    // data[r*nx + c] (shape (3, 4) gives strides (32, 8)).
    std::vector<py::ssize_t> strides(shape.size(), sizeof(double));
    if (shape.size() == 2) strides[0] = shape[1] * static_cast<py::ssize_t>(sizeof(double));
    // With a base object given, pybind11 wraps the data without copying and keeps a reference to
    // owner, so writes through the array reach the grid.
    return py::array(py::dtype::of<double>(), std::move(shape), std::move(strides), data, owner);
}

using Values = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Grid(x, y, depth, decimals=2): a grid of copies of the arrays given.
py::object grid_from_arrays(const Values& x, const Values& y, const Values& depth, int decimals) {
    // Values converts each argument to a C-contiguous double array (forcecast), so the raw copies
    // below read the values in row order; each axis needs at least one coordinate.
    if (x.ndim() != 1 || y.ndim() != 1 || x.size() < 1 || y.size() < 1)
        throw py::value_error("x and y must be 1-D arrays of at least one coordinate");
    // Rows are latitudes: x of 4 values and y of 3 need depth of shape (3, 4).
    if (depth.ndim() != 2 || depth.shape(0) != y.size() || depth.shape(1) != x.size())
        throw py::value_error("depth must have the shape (len(y), len(x)) = (" +
                              std::to_string(y.size()) + ", " + std::to_string(x.size()) + ")");
    // Only the two depth layouts the writer knows are accepted.
    if (decimals != 2 && decimals != 4) throw py::value_error("decimals must be 2 or 4");
    // The grid counts nodes in 32-bit integers, so larger axes are refused before the narrowing
    // casts below.
    if (x.size() > INT32_MAX || y.size() > INT32_MAX)
        throw py::value_error("a grid file counts at most 2147483647 nodes along an axis");
    // made owns the new PyGrid; if a check below throws, Python frees it.
    py::object made = new_grid(static_cast<std::int32_t>(x.size()),
                               static_cast<std::int32_t>(y.size()), decimals);
    gridio::Grid& g = made.cast<PyGrid&>().grid;
    // Each copy writes exactly size() values, the counts new_grid was given; depth, being
    // C-contiguous of shape (ny, nx), fills the buffer row 0 first, the same order view() exposes.
    std::copy_n(x.data(), x.size(), g.h11.begin());
    std::copy_n(y.data(), y.size(), g.h22.begin());
    std::copy_n(depth.data(), depth.size(), g.d.get());
    return made;
}

// For 4 x 3 nodes this reads like "<bathygrid.Grid 4 x 3 nodes, longitude 10.0 to 13.0, latitude
// 50.0 to 52.0, 2 decimals>"; the coordinate part is left out when either count is 0.
std::string grid_repr(const PyGrid& g) {
    std::string text = "<bathygrid.Grid " + std::to_string(g.grid.nx) + " x " +
                       std::to_string(g.grid.ny) + " nodes";
    if (g.grid.nx > 0 && g.grid.ny > 0) {
        text += ", longitude " + py::repr(py::float_(g.grid.x(1))).cast<std::string>() + " to " +
                py::repr(py::float_(g.grid.x(g.grid.nx))).cast<std::string>() + ", latitude " +
                py::repr(py::float_(g.grid.y(1))).cast<std::string>() + " to " +
                py::repr(py::float_(g.grid.y(g.grid.ny))).cast<std::string>();
    }
    return text + ", " + std::to_string(g.decimals) + " decimals>";
}

// The grid as an xarray DataArray of its depths, with its coordinates; ImportError without
// xarray.
py::object to_xarray(const py::object& self) {
    // xarray is imported only when this is called; a missing module raises ImportError through
    // pybind11.
    const py::module_ xarray = py::module_::import("xarray");
    const py::dict coordinates;
    // lat and lon are read through the Python properties, the same views a caller sees; dims
    // ("lat", "lon") match depth's (ny, nx) shape.
    coordinates["lat"] = self.attr("y");
    coordinates["lon"] = self.attr("x");
    py::dict attributes;
    attributes["units"] = "m";
    attributes["long_name"] = "depth, positive in water";
    return xarray.attr("DataArray")(self.attr("depth"), py::arg("coords") = coordinates,
                                    py::arg("dims") = py::make_tuple("lat", "lon"),
                                    py::arg("name") = "depth", py::arg("attrs") = attributes);
}

}  // namespace

// The allocation runs under call_library, with the interpreter released and the library lock held;
// it returns 0 only because call_library passes on work's result. On failure call_library raises
// and the unique_ptr frees the PyGrid; on success py::cast hands ownership to the new Python
// object.
py::object new_grid(std::int32_t nx, std::int32_t ny, int decimals) {
    auto made = std::make_unique<PyGrid>();
    made->decimals = decimals;
    PyGrid* grid = made.get();
    call_library([grid, nx, ny] {
        gridio::allocate_grid(grid->grid, nx, ny);
        return 0;
    });
    return py::cast(std::move(made));
}

void define_grid_type(py::module_& module) {
    py::class_<PyGrid>(module, "Grid",
                       "A bathymetry grid: longitudes x, latitudes y and depths (metres, positive "
                       "in water) as numpy arrays over the library's own storage.\n\n"
                       "Grid(x, y, depth, decimals=2) makes one of copies of the arrays given: x "
                       "of nx longitudes, y of ny latitudes from the south, depth of shape (ny, "
                       "nx), row 0 the southern row.")
        .def(py::init([](const Values& x, const Values& y, const Values& depth, int decimals) {
                 // The factory returns a PyGrid by value: the grid is moved out of the temporary
                 // Python object, which then frees its emptied PyGrid.
                 return std::move(*grid_from_arrays(x, y, depth, decimals).cast<PyGrid*>());
             }),
             py::arg("x"), py::arg("y"), py::arg("depth"), py::arg("decimals") = 2)
        .def_property_readonly(
            "nx", [](const PyGrid& g) { return g.grid.nx; }, "The number of columns (longitudes).")
        .def_property_readonly(
            "ny", [](const PyGrid& g) { return g.grid.ny; }, "The number of rows (latitudes).")
        .def_property_readonly(
            "x",
            [](const py::object& self) {
                // self, not the PyGrid, is given as the view's owner, so the array pins the Python
                // Grid object and its storage.
                PyGrid& g = self.cast<PyGrid&>();
                return view(self, {g.grid.nx}, g.grid.h11.data());
            },
            "Longitudes of the columns, west to east, in degrees east as the reader holds them "
            "(a negative one read with 360 added); a view of the grid's storage.")
        .def_property_readonly(
            "y",
            [](const py::object& self) {
                PyGrid& g = self.cast<PyGrid&>();
                return view(self, {g.grid.ny}, g.grid.h22.data());
            },
            "Latitudes of the rows, south to north (the file lists the northern row first); a "
            "view of the grid's storage.")
        .def_property_readonly(
            "depth",
            [](const py::object& self) {
                PyGrid& g = self.cast<PyGrid&>();
                // Shape (ny, nx) over the whole depth buffer; writing to the array writes to the
                // grid.
                return view(self, {g.grid.ny, g.grid.nx}, g.grid.d.get());
            },
            "Depths in metres, positive in water, shape (ny, nx), row 0 the southern row: the "
            "library's own buffer, not a copy; writing to it changes the grid.")
        .def_readwrite("decimals", &PyGrid::decimals,
                       "The decimals write_grid writes the depths with by default: 2 (as "
                       "rasterimport and gridthin write them) or 4 (as slopefix does).")
        .def("to_xarray", &to_xarray,
             "The depths as an xarray.DataArray with coordinates lat and lon (needs xarray).")
        .def("__repr__", &grid_repr);
}

}  // namespace bathygrid_python
