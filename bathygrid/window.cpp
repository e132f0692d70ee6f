/*
 * Turns the window options (index ranges, degree ranges, strides, block averaging) into spans of
 * node indices on each axis, each axis chosen on its own. An index range is checked against the
 * node count and made 0-based. A degree range is matched to its nearest nodes after it is checked
 * against the outer cells' edges, with a millionth of a cell of slack. A longitude range is first
 * moved by whole turns and, where the nodes go round the globe, may wrap into two spans.
 */
#include "bathygrid/window.h"

#include <algorithm>
#include <cmath>

#include "bathygrid/errors.h"
#include "bathygrid/numbers.h"

namespace bathygrid {

namespace {

// The mean spacing of the nodes, 0 for a single node.
double spacing(const std::vector<double>& c) {
    // Nodes at 10, 10.5 and 11 give (11 − 10) / 2 = 0.5.
    return c.size() < 2 ? 0.0 : (c.back() - c.front()) / static_cast<double>(c.size() - 1);
}

// How far a range's end may pass the outer nodes' cells and still be inside: a millionth of
// a cell, for ends written as the edges of the cells.
double slack(double cell) {
    // A single node has a cell of 0, so a fixed 1e-9 degrees is used instead.
    return cell > 0 ? cell * 1e-6 : 1e-9;
}

// The index (0-based) of the node nearest to `value`; of two as near, the first.
std::int32_t nearest(const std::vector<double>& c, double value) {
    // The coordinates must ascend for lower_bound. With nodes 0, 1, 2 and a value of 1.5, above is
    // 2 and below is 1; the tie goes to below, index 1.
    const auto above = std::lower_bound(c.begin(), c.end(), value);
    if (above == c.begin()) return 0;
    if (above == c.end()) return static_cast<std::int32_t>(c.size() - 1);
    const auto below = above - 1;
    const auto k = value - *below <= *above - value ? below : above;
    return static_cast<std::int32_t>(k - c.begin());
}

AxisWindow one_span(std::int32_t first, std::int32_t last, std::int32_t stride) {
    // A span is {first, count}: nodes 3 to 5 give {3, 3}.
    return {{{first, last - first + 1}}, stride};
}

std::string extent(const std::string& option, const std::string& text, const std::string& what,
                   const std::vector<double>& c, const char* unit) {
    return option + " " + text + ": outside the " + what + ", whose nodes run from " +
           number(c.front()) + " to " + number(c.back()) + " " + unit;
}

AxisWindow longitude_window(const DegreeRange& r, const AxisNodes& nodes, std::int32_t stride,
                            const std::string& what, bool two_spans) {
    const std::vector<double>& c = nodes.coordinates;
    const double cell = spacing(c), west = c.front() - cell / 2, east = c.back() + cell / 2;
    const double tolerance = slack(cell);
    // The same meridians a whole number of turns east or west: the first at or east of the
    // nodes' western edge.
    const double turns = std::ceil((west - tolerance - r.from) / 360.0);
    const double from = r.from + 360.0 * turns, to = from + (r.to - r.from);
    if (from > east + tolerance) throw UsageError{extent("--lon", r.text, what, c, "degrees E")};
    // An end within the eastern edge gives a single span.
    if (to <= east + tolerance) return one_span(nearest(c, from), nearest(c, to), stride);
    // Passing the eastern edge is allowed only when the nodes wrap round.
    if (!nodes.round_the_globe) throw UsageError{extent("--lon", r.text, what, c, "degrees E")};
    if (!two_spans)
        throw UsageError{"--lon " + r.text + ": crosses the edge of the " + what + " at " +
                         number(c.back()) +
                         " degrees E; a grid file is cut in one piece: import the window from "
                         "the raster the grid came from instead"};
    const std::int32_t first = nearest(c, from);
    // A range of a whole turn ends where it began: each meridian once.
    const std::int32_t last = std::min(nearest(c, to - 360.0), first - 1);
    const auto count = static_cast<std::int32_t>(c.size());
    // last is below 0 only when first is 0, and then the first span already holds every node.
    if (last < 0) return one_span(first, count - 1, stride);
    return {{{first, count - first}, {0, last + 1}}, stride};
}

AxisWindow latitude_window(const DegreeRange& r, const AxisNodes& nodes, std::int32_t stride,
                           const std::string& what) {
    const std::vector<double>& c = nodes.coordinates;
    const double cell = spacing(c), tolerance = slack(cell);
    // Latitudes never wrap, so both ends must lie within the outer cells' edges.
    if (r.from < c.front() - cell / 2 - tolerance || r.to > c.back() + cell / 2 + tolerance)
        throw UsageError{extent("--lat", r.text, what, c, "degrees N")};
    return one_span(nearest(c, r.from), nearest(c, r.to), stride);
}

AxisWindow index_window(const IndexRange& r, const char* option, std::int32_t count,
                        std::int32_t stride, const std::string& what, bool longitude) {
    check_index_range(r, option, count, what, longitude);
    // The 1-based inclusive range becomes 0-based.
    return one_span(r.first - 1, r.last - 1, stride);
}

// Whether `count` nodes `cell` degrees apart go round the globe.
bool round_the_globe(double count, double cell) {
    // 720 nodes 0.5 apart cover exactly 360. 721 nodes miss by 0.5, which is not under 0.25.
    return std::fabs(count * cell - 360.0) < cell / 2;
}

}  // namespace

void check_index_range(const IndexRange& r, const char* option, std::int32_t count,
                       const std::string& what, bool longitude) {
    // Only the upper end is checked against the count here.
    if (r.last > count)
        throw UsageError{std::string(option) + " " + r.text + ": the " + what + " has " +
                         std::to_string(count) + (longitude ? " columns" : " rows")};
}

gridio::Window grid_window(const NodeWindow& w) {
    const Span& x = w.x.spans.front();
    const Span& y = w.y.spans.front();
    // Only the first span of each axis is turned into gridio's 1-based inclusive range: {first 4,
    // count 3} gives 5 to 7.
    return {x.first + 1, x.first + x.count, y.first + 1, y.first + y.count, w.x.stride, w.y.stride};
}

std::int64_t AxisWindow::length() const {
    // The sum of the span counts, before any stride is applied.
    std::int64_t n = 0;
    for (const Span& s : spans) n += s.count;
    return n;
}

AxisNodes regular_nodes(double first, double cell, std::int32_t count, bool longitudes) {
    AxisNodes nodes;
    nodes.coordinates.resize(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
        nodes.coordinates[static_cast<std::size_t>(k)] = first + k * cell;
    nodes.round_the_globe = longitudes && round_the_globe(count, cell);
    return nodes;
}

AxisNodes listed_nodes(const std::vector<double>& coordinates, bool longitudes) {
    const bool more_than_one = coordinates.size() > 1;
    // A single coordinate has a spacing of 0, so it is never taken to go round the globe.
    return {coordinates,
            longitudes && more_than_one &&
                round_the_globe(static_cast<double>(coordinates.size()), spacing(coordinates))};
}

NodeWindow window_on(const ThinOptions& t, const AxisNodes& x, const AxisNodes& y,
                     const std::string& what, bool two_spans) {
    const auto columns = static_cast<std::int32_t>(x.coordinates.size());
    const auto rows = static_cast<std::int32_t>(y.coordinates.size());
    NodeWindow w;
    if (t.x)
        w.x = index_window(*t.x, "--x", columns, t.x_stride, what, true);
    else if (t.lon)
        w.x = longitude_window(*t.lon, x, t.x_stride, what, two_spans);
    else
        w.x = one_span(0, columns - 1, t.x_stride);
    if (t.y)
        w.y = index_window(*t.y, "--y", rows, t.y_stride, what, false);
    else if (t.lat)
        w.y = latitude_window(*t.lat, y, t.y_stride, what);
    else
        w.y = one_span(0, rows - 1, t.y_stride);
    w.x.blocks = w.y.blocks = t.average;
    // With --average the strides act as block sizes, so a window shorter than a stride on either
    // axis keeps no block and is refused.
    if (t.average && (w.x.kept() == 0 || w.y.kept() == 0))
        throw UsageError{"--average: the window of " + std::to_string(w.x.length()) + " x " +
                         std::to_string(w.y.length()) + " cells holds no whole block of " +
                         std::to_string(t.x_stride) + " x " + std::to_string(t.y_stride)};
    return w;
}

}  // namespace bathygrid
