#include "gridio/gridfile.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>

#include "gridio/allocation.h"
#include "gridio/frame.h"
#include "gridio/freeread.h"
#include "gridio/freewrite.h"
#include "gridio/layouts.h"
#include "gridio/library.h"
#include "gridio/memory_budget.h"
#include "gridio/row_reading.h"
#include "gridio/units.h"

namespace gridio {

namespace {

constexpr int grid_unit = 1;

// Asks for huge pages on the whole pages of [p, p + bytes): a grid of many millions of
// nodes then takes one page fault where it took hundreds. Refused advice changes nothing
// but speed.
void advise_huge_pages(void* p, std::size_t bytes) {
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + huge_page - 1) & ~(huge_page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge_page - 1);
    if (to > from && library().huge_pages_for_depths)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

void allocate_depths(Grid& grid, std::int32_t nx, std::int32_t ny) {
    const auto nodes = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny);
    if (nodes > std::numeric_limits<std::size_t>::max() / sizeof(double))
        out_of_free_space("malloc failure");
    // calloc hands out zero pages that the system provides as they are first stored to, so
    // a header whose file ends early never commits the memory that it announces.
    grid.d.reset(
        static_cast<double*>(std::calloc(static_cast<std::size_t>(nodes), sizeof(double))));
    if (!grid.d) out_of_free_space("malloc failure");
    advise_huge_pages(grid.d.get(), static_cast<std::size_t>(nodes) * sizeof(double));
    grid.nx = nx;
    grid.ny = ny;
}

void allocate_grid(Grid& grid, std::int32_t nx, std::int32_t ny) {
    allocate_depths(grid, nx, ny);
    grid.h11.assign(static_cast<std::size_t>(nx), 0.0);
    grid.h22.assign(static_cast<std::size_t>(ny), 0.0);
}

void check_grid_count(std::int32_t count) {
    if (count < 1) fatal(Error::incomprehensible_list_input, "invalid count");
}

namespace {

// The values that one statement reads, in the order of the file. The vector grows as the
// values arrive, so a count that the file does not hold never commits its memory.
void read_statement_values(int unit, std::vector<double>& values, std::int32_t count) {
    constexpr std::size_t first_chunk = 4096;
    const auto wanted = static_cast<std::size_t>(count);
    values.clear();
    FreeRead statement(unit);
    while (values.size() < wanted) {
        const std::size_t done = values.size();
        const std::size_t chunk = std::min(wanted - done, std::max(done, first_chunk));
        values.resize(done + chunk);  // null values and a slash keep 0
        statement.items(values.data() + done, chunk);
    }
    statement.end();
}

}  // namespace

void read_grid_counts(int unit, std::int32_t& nx, std::int32_t& ny) {
    freeread(unit, nx, ny);
    check_grid_count(nx);
    check_grid_count(ny);
}

void read_grid_coordinates(int unit, Grid& grid, std::int32_t nx, std::int32_t ny) {
    read_statement_values(unit, grid.h11, nx);
    read_statement_values(unit, grid.h22, ny);
    std::reverse(grid.h22.begin(), grid.h22.end());  // the file lists the northern row first
    for (double& x : grid.h11) x = east_of_zero(x);
}

void bathread(Grid& grid, NameField& name, InputFile input, DepthsHeld held) {
    prompt(" Bathymetry filename: ");
    read_name_field(name);
    read_grid(grid, std::string_view(name.data(), name.size()), input, held);
}

void read_grid(Grid& grid, std::string_view path, InputFile input, DepthsHeld held) {
    unitopen(grid_unit, path, true);
    if (input == InputFile::kept) keep_from_output(grid_unit);
    std::int32_t nx = 0;
    std::int32_t ny = 0;
    read_grid_counts(grid_unit, nx, ny);
    const bool in_file =
        held == DepthsHeld::within_budget && leaves_values_in_file(grid_unit, nx, ny);
    // Before the coordinates: a count no memory holds fails at once.
    if (!in_file) allocate_depths(grid, nx, ny);
    read_grid_coordinates(grid_unit, grid, nx, ny);
    if (in_file) {
        grid.nx = nx;
        grid.ny = ny;
        grid.rows_in_file = std::make_unique<RowsInFile>();
        grid.rows_in_file->scan(grid_unit, nx, ny, memory_budget());
        unitopen_again(rereading_unit, grid_unit);
    } else {
        // The file lists the northern row, row ny, first.
        read_rows(grid_unit, nx, ny, RowPlaces{grid.row(ny), -std::ptrdiff_t{nx}});
    }
    unitclose(grid_unit);
}

// Both counts are formed in 64 bits: a stride near the 32-bit limit is a valid stride,
// and last - first + stride must not wrap around.
std::int32_t header_count(std::int32_t first, std::int32_t last, std::int32_t stride) {
    const std::int64_t span = std::int64_t{last} - first;
    return static_cast<std::int32_t>(span / stride + 1);
}

std::int32_t position_count(std::int32_t first, std::int32_t last, std::int32_t stride) {
    const std::int64_t quotient = (std::int64_t{last} - first + stride) / stride;
    return static_cast<std::int32_t>(std::max<std::int64_t>(quotient, 0));
}

namespace {

// The preparation of grid rows j, for the writer that numbers the rows of a window from 0.
class WindowRows final : public RowPreparation {
  public:
    WindowRows(RowPreparation& grid_rows, const Window& w) : grid_rows_(grid_rows), w_(w) {}
    void prepare_row(std::size_t k, unsigned worker) override {
        const std::int32_t j = w_.j2 - static_cast<std::int32_t>(k) * w_.y_stride;
        grid_rows_.prepare_row(static_cast<std::size_t>(j), worker);
    }

  private:
    RowPreparation& grid_rows_;
    const Window& w_;
};

// Writes the depth rows of the window from depths that stay in their file, a batch of
// rows at a time: window row k is grid row j2 - k × y_stride, file row ny - j.
void write_rows_in_file(const Grid& grid, const Window& w, const Layout& depth_layout,
                        RowCounts counts, unsigned threads) {
    RowsInFile& rows = *grid.rows_in_file;
    const std::ptrdiff_t nx = grid.nx;
    for (std::size_t k = 0; k < counts.rows; k += rows.batch_rows()) {
        const std::size_t count = std::min(rows.batch_rows(), counts.rows - k);
        const std::int64_t j = w.j2 - static_cast<std::int64_t>(k) * w.y_stride;
        const double* batch = rows.read_again(rereading_unit, grid.ny - j, w.y_stride, count);
        const auto depth_row = [batch, nx, &w](std::size_t r) {
            const double* row = batch + static_cast<std::ptrdiff_t>(r) * nx + (w.i1 - 1);
            return [row, &w](std::size_t c) {
                return row[static_cast<std::ptrdiff_t>(c) * w.x_stride];
            };
        };
        write_rows(grid_unit, depth_layout, {count, counts.columns}, depth_row, nullptr,
                   rows.writing_threads(threads));
    }
}

}  // namespace

void gridwrite(std::string_view name, const Grid& grid, const Window& w, const Layout& depth_layout,
               bool print_dimensions, RowPreparation* preparation, unsigned threads) {
    gridwrite(GridOutput{name, name}, grid, w, depth_layout, print_dimensions, preparation,
              threads);
}

void gridwrite(GridOutput output, const Grid& grid, const Window& w, const Layout& depth_layout,
               bool print_dimensions, RowPreparation* preparation, unsigned threads) {
    freewrite(stdout_unit, "Writing surface into file ", output.shown);
    unitopen(grid_unit, output.path, false);
    const std::int32_t count_x = header_count(w.i1, w.i2, w.x_stride);
    const std::int32_t count_y = header_count(w.j1, w.j2, w.y_stride);
    if (print_dimensions) freewrite(stdout_unit, "New dimensions:", count_x, count_y);
    freewrite(grid_unit, count_x, count_y);
    const std::int32_t columns = position_count(w.i1, w.i2, w.x_stride);
    const std::int32_t rows = position_count(w.j1, w.j2, w.y_stride);
    for (std::int32_t k = 0; k < columns; ++k)
        fieldwrite(grid_unit, coordinate_layout, {grid.x(w.i1 + k * w.x_stride)});
    for (std::int32_t k = 0; k < rows; ++k)
        fieldwrite(grid_unit, coordinate_layout, {grid.y(w.j2 - k * w.y_stride)});
    const auto depth_row = [&grid, &w](std::size_t k) {
        const std::int32_t j = w.j2 - static_cast<std::int32_t>(k) * w.y_stride;
        return [&grid, &w, j](std::size_t c) {
            return grid.at(w.i1 + static_cast<std::ptrdiff_t>(c) * w.x_stride, j);
        };
    };
    const RowCounts counts{static_cast<std::size_t>(rows), static_cast<std::size_t>(columns)};
    if (!grid.d) {
        write_rows_in_file(grid, w, depth_layout, counts, threads);
    } else if (preparation) {
        WindowRows window_rows(*preparation, w);
        write_rows(grid_unit, depth_layout, counts, depth_row, &window_rows, threads);
    } else {
        write_rows(grid_unit, depth_layout, counts, depth_row, nullptr, threads);
    }
    unitclose(grid_unit);
}

std::string corrected_name(std::string_view base) {
    std::string name(base);
    name += ".corrected";
    return name;
}

std::string thinned_name(const NameField& input) {
    std::string block(input.begin(), input.end());
    const std::size_t length = std::min(block.find('\0'), block.size());
    if (length + 2 > block.size()) return block.substr(0, length) + ".s";
    block[length] = '.';
    block[length + 1] = 's';
    if (length + 2 < block.size()) block[length + 2] = '\0';
    return block;
}

}  // namespace gridio
