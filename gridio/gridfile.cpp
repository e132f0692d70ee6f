#include "gridfile.h"

#include <algorithm>
#include <limits>
#include <new>

#include "freeread.h"
#include "freewrite.h"
#include "frame.h"
#include "layouts.h"
#include "units.h"

namespace gridio {

namespace {
constexpr int grid_unit = 1;
}

void allocate_grid(Grid& grid, std::int32_t nx, std::int32_t ny) {
    const auto nodes = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny);
    if (nodes > std::numeric_limits<std::size_t>::max() / sizeof(double)) fatal(113, "malloc failure");
    // The matrix first: it is the large part, and the coordinate vectors are filled with
    // zeros, so a header that cannot be had fails before any memory is touched.
    grid.d.reset(new (std::nothrow) double[static_cast<std::size_t>(nodes)]);
    if (!grid.d) fatal(113, "malloc failure");
    try {
        grid.h11.assign(static_cast<std::size_t>(nx), 0.0);
        grid.h22.assign(static_cast<std::size_t>(ny), 0.0);
    } catch (const std::bad_alloc&) {
        fatal(113, "malloc failure");
    }
    grid.nx = nx;
    grid.ny = ny;
    grid.mm = nx;
}

void check_grid_count(std::int32_t count) {
    if (count < 1) fatal(112, "invalid count");
}

void bathread(Grid& grid, NameField& name, const std::function<void(Grid&)>& after_close) {
    prompt(" Bathymetry filename: ");
    read_name_field(name);
    unitopen(grid_unit, name.data(), name.size(), true);
    std::int32_t nx = 0;
    std::int32_t ny = 0;
    freeread(grid_unit, nx, ny);
    check_grid_count(nx);
    check_grid_count(ny);
    allocate_grid(grid, nx, ny);
    FreeRead xs(grid_unit);
    xs.items(grid.h11.data(), grid.h11.size());
    xs.end();
    FreeRead ys(grid_unit);
    ys.items(&grid.h22.back(), grid.h22.size(), -1);
    ys.end();
    for (double& x : grid.h11) x = east_of_zero(x);
    for (std::int32_t j = ny; j >= 1; --j) {
        // Null values and a slash keep what the row held: zero, never unset storage.
        std::fill_n(grid.row(j), nx, 0.0);
        FreeRead row(grid_unit);
        row.items(grid.row(j), static_cast<std::size_t>(nx));
        row.end();
    }
    unitclose(grid_unit);
    if (after_close) after_close(grid);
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

void gridwrite(std::string_view name, const Grid& grid, const Window& w,
               const Layout& depth_layout, bool print_dimensions) {
    freewrite(stdout_unit, "Writing surface into file ", name);
    unitopen(grid_unit, name, false);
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
    for (std::int32_t k = 0; k < rows; ++k) {
        const std::int32_t j = w.j2 - k * w.y_stride;
        FieldWrite row(grid_unit, depth_layout);
        row.values(static_cast<std::size_t>(columns),
                   [&](std::size_t c) { return grid.at(w.i1 + static_cast<std::ptrdiff_t>(c) * w.x_stride, j); });
        row.end();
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
