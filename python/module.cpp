// The Python module bathygrid: grid files read into numpy arrays and written back byte for
// byte, and the front end's steps (thinning, correction, raster import) as functions, over
// the library the programs use.
#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bathygrid/errors.h"
#include "bathygrid/library_steps.h"
#include "bathygrid/raster_source.h"
#include "bathygrid/window.h"
#include "gridio/extended.h"
#include "gridio/in_process.h"
#include "gridio/layouts.h"
#include "gridio/memory_budget.h"
#include "python/grid_type.h"
#include "python/library_frame.h"
#include "python/python_values.h"
#include "slopefix/correction_run.h"

namespace py = pybind11;
using namespace bathygrid_python;

namespace {

// A file of its own in the temporary folder, removed when done with.
class ScratchFile {
  public:
    // mkstemp replaces the trailing "XXXXXX" of path_ in place, so path_ needs that suffix and a
    // writable buffer (data() is non-const since C++17). The descriptor is closed at once, because
    // only the name is used: the library's writers open it again by path.
    ScratchFile() {
        path_ = (std::filesystem::temp_directory_path() / "bathygrid-XXXXXX").string();
        const int fd = ::mkstemp(path_.data());
        // The C library's errno becomes the OSError raised.
        if (fd < 0) {
            PyErr_SetFromErrno(PyExc_OSError);
            throw py::error_already_set();
        }
        ::close(fd);
    }
    // Copying is deleted, so exactly one object unlinks each name.
    ~ScratchFile() { ::unlink(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The decimals of the first depth of the grid file at `path` (after its counts and nx + ny
// coordinates): 4 as slopefix writes them, else 2.
int written_decimals(const std::string& path, std::int64_t nx, std::int64_t ny) {
    std::ifstream file(path);
    std::string word;
    // Skips the two counts and the nx + ny coordinates as whitespace-separated words (nx 3, ny 2:
    // seven words), stopping early if the file ends first.
    for (std::int64_t k = 0; k < 2 + nx + ny && file >> word;) ++k;
    // A file with no depth after the coordinates counts as two decimals.
    if (!(file >> word)) return 2;
    const std::size_t point = word.find('.');
    // Counts the digits after the point: "12.3456" has its point at 2 and size 7, so 7 - 2 - 1 = 4
    // gives 4; no point, or any other count, gives 2.
    return point != std::string::npos && word.size() - point - 1 == 4 ? 4 : 2;
}

// Refuses a grid whose values take more than `memory` (a size in bytes, or text such as
// "64M"), by the counts at the start of the file at `path`.
void check_memory(const std::string& path, const py::object& memory) {
    std::uint64_t budget = 0;
    // Text goes to parse_memory_size, which yields nothing for a size it cannot read.
    if (py::isinstance<py::str>(memory)) {
        const auto size = gridio::parse_memory_size(memory.cast<std::string>());
        if (!size) throw py::value_error("memory: not a size such as 64M, 2G or unlimited");
        budget = *size;
    } else if (py::isinstance<py::int_>(memory) && !py::isinstance<py::bool_>(memory)) {
        const long long size = memory.cast<long long>();
        if (size <= 0) throw py::value_error("memory: must be above 0");
        budget = static_cast<std::uint64_t>(size);
    } else {
        throw py::type_error("memory takes a size in bytes or text such as \"64M\"");
    }
    // Only the two counts at the start of the file are read. A file whose counts cannot be read,
    // or are not both above 0, passes this check and is left to the reader.
    std::ifstream file(path);
    long long nx = 0, ny = 0;
    if (file >> nx >> ny && nx > 0 && ny > 0 &&
        static_cast<long double>(nx) * ny * sizeof(double) > budget) {
        // PyErr_Format sets the MemoryError; error_already_set carries it out to Python.
        PyErr_Format(PyExc_MemoryError,
                     "%s: its %lld x %lld depths take %.0Lf bytes, more than memory=%llu",
                     path.c_str(), nx, ny, static_cast<long double>(nx) * ny * sizeof(double),
                     static_cast<unsigned long long>(budget));
        throw py::error_already_set();
    }
}

// Reads the grid file at `path` into a new Grid.
py::object read_into_grid(const std::string& path) {
    auto made = std::make_unique<PyGrid>();
    PyGrid* grid = made.get();
    // Capturing by reference is sound because call_library runs the work before it returns.
    call_library([&] {
        gridio::read_grid(grid->grid, path, gridio::InputFile::kept, gridio::DepthsHeld::in_memory);
        return 0;
    });
    // The file is scanned again for its decimals, so that write_grid writes a four-decimal file
    // back with four by default.
    grid->decimals = written_decimals(path, grid->grid.nx, grid->grid.ny);
    return py::cast(std::move(made));
}

py::object read_grid(const py::object& path_given, const py::object& memory) {
    const std::string path = path_of(path_given);
    // The budget is checked before reading, so a grid that is too large is refused before any
    // depth is allocated; None skips the check.
    if (!memory.is_none()) check_memory(path, memory);
    return read_into_grid(path);
}

// The whole of `g`, strides 1.
gridio::Window everything(const gridio::Grid& g) {
    // The fields are first and last column, first and last row, then the x and y strides: a 4 x 3
    // grid gives {1, 4, 1, 3, 1, 1}.
    return {1, g.nx, 1, g.ny, 1, 1};
}

const gridio::Layout& depth_layout(int decimals) {
    // Any other value raises ValueError before anything is written.
    if (decimals != 2 && decimals != 4) throw py::value_error("decimals must be 2 or 4");
    return decimals == 4 ? gridio::depth_layout_4 : gridio::depth_layout_2;
}

void write_grid(const py::object& path_given, const PyGrid& g, const py::object& decimals) {
    const std::string path = path_of(path_given);
    // An explicit decimals argument wins over the grid's own.
    const gridio::Layout& layout =
        depth_layout(decimals.is_none() ? g.decimals : decimals.cast<int>());
    call_library([&] {
        gridio::gridwrite(gridio::GridOutput{path, path}, g.grid, everything(g.grid), layout,
                          false);
        return 0;
    });
}

py::object thin(const PyGrid& g, const py::object& x, const py::object& y, const py::object& lon,
                const py::object& lat, const py::object& stride) {
    const bathygrid::ThinOptions t = thin_options(x, y, lon, lat, stride, false);
    // refused_as_value_error turns a window the nodes cannot hold into ValueError, before anything
    // is written.
    const bathygrid::NodeWindow w = refused_as_value_error([&] {
        return bathygrid::window_on(t, bathygrid::listed_nodes(g.grid.h11, true),
                                    bathygrid::listed_nodes(g.grid.h22, false), "grid", false);
    });
    const gridio::Window window = bathygrid::grid_window(w);
    // The thinned grid is what gridthin writes: the depths with their two decimals.
    const ScratchFile written;
    // The window is written to the scratch file and read back, so the result holds exactly what
    // gridthin's output would: depths rounded to two decimals and the new dimensions. written is
    // declared before this, so it outlives the reading at the return and is unlinked when thin
    // returns.
    call_library([&] {
        gridio::gridwrite(gridio::GridOutput{written.path(), written.path()}, g.grid, window,
                          gridio::depth_layout_2, false);
        return 0;
    });
    return read_into_grid(written.path());
}

// What fix returns.
struct PyFix {
    // Plain Python objects, so that None can stand in the node fields when no node limits the
    // step.
    py::object grid, corrections, node, node_depth, node_longitude, node_latitude;
    double time_step = 0;
};

// A depth of the correction's raised grid as the grid holds it once lowered back.
double lowered(double raised, float hwave) {
    // The subtraction is done in gridio::extended precision and only the result is rounded to
    // double.
    return static_cast<double>(static_cast<gridio::extended>(raised) -
                               static_cast<gridio::extended>(hwave));
}

// A structured numpy array, one record per correction: i4 for the int32 fields, U1 for the
// one-letter axis, f8 for the depths. The field list and each row tuple must keep the same order;
// an empty list gives an empty array of this dtype.
py::object corrections_array(const std::vector<slopefix::ReportedCorrection>& made, float hwave) {
    const py::module_ numpy = py::module_::import("numpy");
    py::list fields;
    fields.append(py::make_tuple("number", "i4"));
    fields.append(py::make_tuple("i", "i4"));
    fields.append(py::make_tuple("j", "i4"));
    fields.append(py::make_tuple("axis", "U1"));
    fields.append(py::make_tuple("before", "f8"));
    fields.append(py::make_tuple("after", "f8"));
    py::list rows;
    for (const slopefix::ReportedCorrection& c : made)
        rows.append(py::make_tuple(c.number, c.i, c.j, std::string(1, c.axis),
                                   lowered(c.before, hwave), lowered(c.after, hwave)));
    return numpy.attr("array")(rows, py::arg("dtype") = numpy.attr("dtype")(fields));
}

PyFix fix(const PyGrid& g, const py::object& hwave, const py::object& hmin,
          const py::object& thres) {
    // answer_of takes a number or text as typed to slopefix; a refused value raises naming its
    // argument.
    const slopefix::FixAnswers answers{answer_of(hwave, "hwave").value,
                                       answer_of(hmin, "hmin").value,
                                       answer_of(thres, "thres").value};
    // The correction works on a copy: the grid given stays as it is.
    py::object copy = new_grid(g.grid.nx, g.grid.ny, 4);
    gridio::Grid& corrected = copy.cast<PyGrid&>().grid;
    corrected.h11 = g.grid.h11;
    corrected.h22 = g.grid.h22;
    // The count is computed in size_t: 50000 x 50000 nodes would overflow a 32-bit product.
    std::copy_n(g.grid.d.get(), static_cast<std::size_t>(g.grid.nx) * g.grid.ny, corrected.d.get());
    const ScratchFile written;
    // The corrected grid is written to the scratch file; the FixResult comes back through
    // call_library.
    const slopefix::FixResult r = call_library([&] {
        return slopefix::correct_and_write(
            corrected, answers, gridio::GridOutput{written.path(), "Bat.corrected"}, true);
    });
    PyFix result;
    // The corrected grid as slopefix writes it: four decimals.
    result.grid = read_into_grid(written.path());
    // Before and after values are lowered by the same hwave the correction used.
    result.corrections = corrections_array(r.made, answers.hwave);
    result.time_step = static_cast<double>(r.step.dtmax);
    result.node = py::none();
    result.node_depth = result.node_longitude = result.node_latitude = py::none();
    // A node index above 0 means one limits the step. Its coordinates come from the corrected copy
    // at 1-based indices; otherwise all four node fields stay None.
    if (r.step.idt > 0) {
        result.node = py::make_tuple(r.step.idt, r.step.jdt);
        result.node_depth = py::float_(r.depth);
        result.node_longitude = py::float_(corrected.x(r.step.idt));
        result.node_latitude = py::float_(corrected.y(r.step.jdt));
    }
    return result;
}

py::object import_raster(const py::object& source_given, const py::object& x, const py::object& y,
                         const py::object& lon, const py::object& lat, const py::object& stride,
                         bool average, bool nodes_at_corners, int band, bool allow_network) {
    // Text is passed as given, since a subdataset name is not a path; anything else goes through
    // path_of.
    const std::string source_name = py::isinstance<py::str>(source_given)
                                        ? source_given.cast<std::string>()
                                        : path_of(source_given);
    bathygrid::ThinOptions t = thin_options(x, y, lon, lat, stride, average);
    // Refused before any raster is opened.
    if (average && nodes_at_corners)
        throw py::value_error(
            "average and nodes_at_corners exclude each other: a mean is placed at the centre of "
            "its block of cells");
    const ScratchFile written;
    // own_frame false: the work runs with no FailureScope or console capture of this frame, and
    // only the frame's catches apply.
    call_library(
        [&] {
            // The raster is opened inside the lock, so its reads are serialised with every other
            // library call.
            const bathygrid::RasterSource source(
                source_name, band,
                nodes_at_corners ? bathygrid::NodePlacement::cell_corners
                                 : bathygrid::NodePlacement::cell_centres,
                allow_network ? bathygrid::Network::allowed : bathygrid::Network::refused);
            const bathygrid::NodeWindow w =
                bathygrid::window_on(t, source.longitudes(), source.latitudes(), "raster", true);
            // The empty callback discards the step's messages. The step's result becomes
            // call_library's and is ignored, because the grid is taken from the written file.
            return bathygrid::import_step(source, w, {source_name, source_name},
                                          {written.path(), written.path()},
                                          [](std::string_view) {});
        },
        false);
    return read_into_grid(written.path());
}

}  // namespace

PYBIND11_MODULE(bathygrid, m) {
    m.doc() =
        "Bathymetry grids for long-wave models, over the library of rasterimport, gridthin and "
        "slopefix.\n\n"
        "read_grid reads a grid file into a Grid whose x, y and depth are numpy arrays over the "
        "library's own storage; write_grid writes it back byte for byte; thin cuts a window, "
        "fix corrects too-steep depth steps and finds the largest stable time step, "
        "import_raster turns a window of any raster GDAL reads into a grid. A failure of the "
        "library raises bathygrid.Error with the failure's number, context and report.";

    // An interpreter holds and frees many grids over its life: finding and clearing huge
    // pages for each costs more than the page faults they save.
    gridio::use_small_pages_for_depths();

    // Error is defined by running Python source in the module's namespace, so it is a real
    // subclass of Exception. raise() later fetches it as bathygrid.Error. Its message is the
    // report's first line, or the context when the report is empty.
    py::exec(R"(
class Error(Exception):
    """A failure of the library, as the programs report it.

    number: the error's number (a system error 0..99, -1 for end of file, or the library's
    100..132); context: the operation that failed, as the report's first line names it;
    report: the report's text, as the programs write it; lines: its lines.
    """

    def __init__(self, report, number, context):
        super().__init__(report.splitlines()[0] if report else context)
        self.report = report
        self.lines = report.splitlines()
        self.number = number
        self.context = context
)",
             m.attr("__dict__"));
    // The class then shows as bathygrid.Error in reprs and tracebacks.
    m.attr("Error").attr("__module__") = "bathygrid";

    define_grid_type(m);

    py::class_<PyFix>(m, "FixResult",
                      "What fix found: the corrected grid, the corrections, and the largest "
                      "stable time step with the node that limits it.")
        .def_readonly("grid", &PyFix::grid,
                      "The corrected grid, as slopefix writes it (four decimals).")
        .def_readonly("corrections", &PyFix::corrections,
                      "The steepness corrections in the order slopefix numbers them: a numpy "
                      "structured array of number, i, j (the node, from 1 at the south-west), "
                      "axis ('x' or 'y'), before and after (the node's depth, m).")
        .def_readonly("time_step", &PyFix::time_step,
                      "The largest stable time step, s, as slopefix reports it (at most 60).")
        .def_readonly("node", &PyFix::node,
                      "The node (i, j) that limits the time step, or None when none does.")
        .def_readonly("node_depth", &PyFix::node_depth, "That node's corrected depth, m.")
        .def_readonly("node_longitude", &PyFix::node_longitude, "That node's longitude.")
        .def_readonly("node_latitude", &PyFix::node_latitude, "That node's latitude.")
        .def("__repr__", [](const PyFix& f) {
            // An empty corrections array gives "0 corrections"; a node of None shows as "None".
            return "<bathygrid.FixResult " + std::to_string(py::len(f.corrections)) +
                   " corrections, time step " +
                   py::repr(py::float_(f.time_step)).cast<std::string>() + " s at " +
                   py::repr(f.node).cast<std::string>() + ">";
        });

    // With memory left as None, the file is read with no budget check.
    m.def("read_grid", &read_grid, py::arg("path"), py::arg("memory") = py::none(),
          "read_grid(path, memory=None) -> Grid\n\n"
          "Reads the grid file at path with the programs' reader: x and y as it holds them "
          "(negative longitudes with 360 added), depth of shape (ny, nx), row 0 the southern "
          "row. memory: a size in bytes or text such as \"2G\"; a grid whose depths (8 bytes "
          "each) take more raises MemoryError before it is read. A file the reader refuses "
          "raises bathygrid.Error.");
    m.def("write_grid", &write_grid, py::arg("path"), py::arg("grid"),
          py::arg("decimals") = py::none(),
          "write_grid(path, grid, decimals=None)\n\n"
          "Writes grid to path as the programs write grid files, depths with grid.decimals (2 "
          "or 4) unless decimals is given; the file at path is replaced only by the whole new "
          "one. A failure raises bathygrid.Error, and path keeps what it held.");
    m.def("thin", &thin, py::arg("grid"), py::arg("x") = py::none(), py::arg("y") = py::none(),
          py::arg("lon") = py::none(), py::arg("lat") = py::none(), py::arg("stride") = py::none(),
          "thin(grid, x=None, y=None, lon=None, lat=None, stride=None) -> Grid\n\n"
          "The window of grid that gridthin writes: x=(I1, I2) and y=(J1, J2) node indices from "
          "1 at the west and the south, or lon=(W, E) and lat=(S, N) in degrees (the nearest "
          "nodes; longitudes from -180 to 180 or 0 to 360), stride N or (NX, NY). A window "
          "outside the grid raises ValueError.");
    m.def("fix", &fix, py::arg("grid"), py::arg("hwave"), py::arg("hmin"), py::arg("thres"),
          "fix(grid, hwave, hmin, thres) -> FixResult\n\n"
          "Corrects a copy of grid as slopefix does with these answers (numbers, or text as "
          "typed to slopefix): the isolated shallow cells widened, the too-steep depth steps "
          "corrected, and the largest stable time step found. grid is left as it is.");
    m.def("import_raster", &import_raster, py::arg("source"), py::arg("x") = py::none(),
          py::arg("y") = py::none(), py::arg("lon") = py::none(), py::arg("lat") = py::none(),
          py::arg("stride") = py::none(), py::arg("average") = false,
          py::arg("nodes_at_corners") = false, py::arg("band") = 1,
          py::arg("allow_network") = false,
          "import_raster(source, x=None, y=None, lon=None, lat=None, stride=None, "
          "average=False, nodes_at_corners=False, band=1, allow_network=False) -> Grid\n\n"
          "The grid bathygrid import writes of source (any raster GDAL reads, or a subdataset "
          "name such as NETCDF:file.nc:elevation), reading only the window's kept rows and "
          "columns; the window as for thin, across the dateline on a raster round the globe. "
          "average: each node the mean of its block of stride x stride cells. A raster that "
          "cannot be placed raises ValueError, one GDAL cannot read OSError.");
}
