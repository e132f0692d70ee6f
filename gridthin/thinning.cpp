#include "gridthin/thinning.h"

#include <vector>

#include "gridio/frame.h"
#include "gridio/records.h"

using namespace gridio;

namespace gridthin {

namespace {

constexpr LayoutElement east_west_elements[] = {
    literal("Geographic area (E-W): "), real_field(9, 3), literal(" -- "), real_field(9, 3)};
constexpr LayoutElement south_north_elements[] = {
    literal("Geographic area (S-N): "), real_field(9, 3), literal(" -- "), real_field(9, 3)};
constexpr Layout east_west{"(A,F9.3,A,F9.3)", east_west_elements};
constexpr Layout south_north{"(A,F9.3,A,F9.3)", south_north_elements};

// Refuses, right after its answer, a window index outside 1..count.
std::int32_t ask_index(Answers& answers, const char* question, std::int32_t count) {
    const std::int32_t index = answers.integer(question);
    if (index < 1 || index > count) fatal(Error::subscript_out_of_bounds, "window index");
    return index;
}

// Refuses, right after its answer, a stride of 0.
std::int32_t ask_stride(Answers& answers) {
    const std::int32_t stride = answers.integer("Saving grid every n-th node, n=");
    if (stride == 0) fatal(Error::subscript_out_of_bounds, "zero stride");
    return stride;
}

// The stride and the first and last index of one axis.
struct AxisAnswers {
    std::int32_t stride, first, last;
};

// Asks the stride, first and last index along the axis of `count` nodes at `coordinates`
// under `heading`, each index echoed with its coordinate and `unit`.
AxisAnswers ask_axis(Answers& answers, const char* heading, const std::vector<double>& coordinates,
                     std::int32_t count, const char* unit) {
    freewrite(stdout_unit, heading);
    AxisAnswers a{};
    a.stride = ask_stride(answers);
    a.first = ask_index(answers, "... starting from:", count);
    freewrite(stdout_unit, a.first, coordinates[static_cast<std::size_t>(a.first - 1)], unit);
    a.last = ask_index(answers, "... until:", count);
    freewrite(stdout_unit, a.last, coordinates[static_cast<std::size_t>(a.last - 1)], unit);
    return a;
}

// Whether the header count along one axis equals the nodes written and is at least 1.
bool axis_writes_its_count(std::int32_t first, std::int32_t last, std::int32_t stride) {
    const std::int32_t count = header_count(first, last, stride);
    return count >= 1 && count == position_count(first, last, stride);
}

// Refuses a window whose header counts would differ from the nodes written, or that
// would keep no node along an axis (a grid that no reader takes).
void check_counts_agree(const Window& w) {
    if (!axis_writes_its_count(w.i1, w.i2, w.x_stride) ||
        !axis_writes_its_count(w.j1, w.j2, w.y_stride))
        fatal(Error::subscript_out_of_bounds, "window and stride");
}

}  // namespace

Window thin_grid(const Grid& grid, Answers& answers, GridOutput output) {
    freewrite(stdout_unit, "Grid dimensions in X,Y:", grid.nx, grid.ny);
    fieldwrite(stdout_unit, east_west, {grid.x(1), grid.x(grid.nx)});
    fieldwrite(stdout_unit, south_north, {grid.y(1), grid.y(grid.ny)});
    const AxisAnswers x = ask_axis(answers, "ALONG X:", grid.h11, grid.nx, "degr E");
    const AxisAnswers y = ask_axis(answers, "ALONG Y:", grid.h22, grid.ny, "degr N");
    const Window w{x.first, x.last, y.first, y.last, x.stride, y.stride};
    check_counts_agree(w);
    gridwrite(output, grid, w, depth_layout_2, true);
    return w;
}

}  // namespace gridthin
