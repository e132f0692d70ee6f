// The grid file: reader (bathread), writer (gridwrite) and the output names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gridio/extended.h"
#include "gridio/fieldread.h"
#include "gridio/fieldwrite.h"
#include "gridio/row_writer.h"
#include "gridio/rows_in_file.h"
#include "gridio/threads.h"

namespace gridio {

// Releases storage that came from calloc.
struct FreeStorage {
    void operator()(double* p) const { std::free(p); }
};

// A grid in memory: d(i,j) is the depth at column i = 1..nx and row j = 1..ny. Column 1
// is the western edge and row 1 the southern edge, so a file's first (northern) row is
// row ny. The storage is sized to the grid: row j takes the nx values from d[(j-1)*nx]
// on, with no gap between rows, so the nx*ny values of d can also be walked as one run.
// A grid read within a memory budget that it does not fit has no d: its depths stay in
// the file, in rows_in_file.
struct Grid {
    std::int32_t nx = 0;
    std::int32_t ny = 0;
    std::vector<double> h11;                   // h11[i-1]: X of column i, degrees east
    std::vector<double> h22;                   // h22[j-1]: Y of row j, degrees north
    std::unique_ptr<double[], FreeStorage> d;  // depths, metres, positive is water
    std::unique_ptr<RowsInFile> rows_in_file;  // instead of d: file row k is row ny - k

    double& at(std::ptrdiff_t i, std::ptrdiff_t j) {
        return d[(j - 1) * std::ptrdiff_t{nx} + (i - 1)];
    }
    double at(std::ptrdiff_t i, std::ptrdiff_t j) const {
        return d[(j - 1) * std::ptrdiff_t{nx} + (i - 1)];
    }
    double* row(std::ptrdiff_t j) { return &d[(j - 1) * std::ptrdiff_t{nx}]; }
    const double* row(std::ptrdiff_t j) const { return &d[(j - 1) * std::ptrdiff_t{nx}]; }
    double x(std::ptrdiff_t i) const { return h11[static_cast<std::size_t>(i - 1)]; }
    double y(std::ptrdiff_t j) const { return h22[static_cast<std::size_t>(j - 1)]; }
};

// Sizes the depth matrix of `grid` for nx × ny nodes, all zero, and sets its counts; the
// memory is committed only as nodes are stored. Fails with 113 "out of free space",
// context "malloc failure", when the storage cannot be had.
void allocate_depths(Grid& grid, std::int32_t nx, std::int32_t ny);

// Sizes `grid` for nx × ny nodes, coordinates and depths all zero; fails as
// allocate_depths.
void allocate_grid(Grid& grid, std::int32_t nx, std::int32_t ny);

// A negative longitude moved east by 360 degrees, the sum formed with a 64-bit significand
// and rounded once to double; zero and positive longitudes unchanged.
inline double east_of_zero(double longitude) {
    return longitude < 0.0 ? static_cast<double>(static_cast<extended>(longitude) + 360.0L)
                           : longitude;
}

// Refuses a header count below 1: 112 "incomprehensible list input", context
// "invalid count".
void check_grid_count(std::int32_t count);

// Reads the header of a grid file open on `unit`: the column and row counts, each of at
// least 1 (else 112 "incomprehensible list input", context "invalid count").
void read_grid_counts(int unit, std::int32_t& nx, std::int32_t& ny);

// Reads the X and then the Y coordinates of a grid file open on `unit`, after its header,
// into grid.h11 (negative longitudes +360) and grid.h22 (row 1 the southern one), each
// vector growing as its values arrive. Every failure is fatal.
void read_grid_coordinates(int unit, Grid& grid, std::int32_t nx, std::int32_t ny);

// Whether the grid file read may later be replaced by the program's own output.
enum class InputFile { kept, may_be_replaced };

// Whether the depths must be held in memory, or may stay in the file when the memory
// budget does not hold them.
enum class DepthsHeld { in_memory, within_budget };

// The unit on which the depths that stay in their file are read again.
inline constexpr int rereading_unit = 3;

// Prompts " Bathymetry filename: ", reads the name field into `name` (first blank marked
// by a code-0 character), reads the grid file on unit 1 (negative longitudes +360, rows
// north first) and closes it. A kept input file can not be opened as an output later in
// the run. Within the budget, a regular file whose depths the budget does not hold has
// every depth read and checked, but they stay in the file (grid.rows_in_file, grid.d
// empty), which stays open on rereading_unit for the rest of the run. Every failure is
// fatal, the same whether the depths are held or not.
void bathread(Grid& grid, NameField& name, InputFile input,
              DepthsHeld held = DepthsHeld::in_memory);

// Reads the grid file at `path` as bathread does once it has the name, without the
// prompt: the same values, failures and units.
void read_grid(Grid& grid, std::string_view path, InputFile input,
               DepthsHeld held = DepthsHeld::in_memory);

// Window and strides of gridwrite: columns i1, i1+x_stride, ... up to i2; rows j2,
// j2-y_stride, ... down to j1.
struct Window {
    std::int32_t i1, i2, j1, j2;
    std::int32_t x_stride, y_stride;
};

// Header counts (i2-i1)/x_stride+1 and (j2-j1)/y_stride+1 (truncating division).
std::int32_t header_count(std::int32_t first, std::int32_t last, std::int32_t stride);
// Positions written: (last-first+stride)/stride, none when not positive.
std::int32_t position_count(std::int32_t first, std::int32_t last, std::int32_t stride);

// Writes the window of `grid` to the file named by `name` (a name field: trailing blanks
// removed, cut at a code-0 character): the console line "Writing surface into file "
// with `name` as held, "New dimensions:" when asked, then the grid file on unit 1 with
// depths after `depth_layout`, closed on return. The depth rows are written by write_rows
// on `threads` threads; `preparation`, when given, is run on each grid row written, its
// number j passed as the row, before the row's depths are read. Depths that stay in their
// file are read again, a batch of rows at a time, each batch written before the next is
// read; a file changed since it was read ends the run (126 "can't read file", context
// "input changed"). Every failure is fatal.
void gridwrite(std::string_view name, const Grid& grid, const Window& window,
               const Layout& depth_layout, bool print_dimensions,
               RowPreparation* preparation = nullptr, unsigned threads = thread_count());

// Where gridwrite writes: the file at `path`, named `shown` on the console.
struct GridOutput {
    std::string_view path;
    std::string_view shown;
};

// As gridwrite above, to `output.path`, the console naming it `output.shown`.
void gridwrite(GridOutput output, const Grid& grid, const Window& window,
               const Layout& depth_layout, bool print_dimensions,
               RowPreparation* preparation = nullptr, unsigned threads = thread_count());

// "Bat" joined with ".corrected".
std::string corrected_name(std::string_view base);

// The name block of a thinned grid: the input name (text before the code-0 mark) with
// ".s" and a new mark in place of the old mark and the character after it; a name of 79
// or more characters becomes the whole name followed by ".s", so the output can never
// take the input's own name.
std::string thinned_name(const NameField& input);

}  // namespace gridio
