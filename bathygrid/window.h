// The nodes a window keeps along each axis of a grid file or a raster, from the window
// options: index ranges, degree ranges in either longitude convention, strides. A window
// that lies outside the nodes is refused, never clamped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bathygrid/options.h"
#include "gridio/gridfile.h"

namespace bathygrid {

// A run of neighbouring nodes along an axis: the first (0-based, from the west or the
// south) and how many.
struct Span {
    std::int32_t first = 0, count = 0;
};

// The nodes a window keeps along one axis: its spans read one after another as one run,
// and every stride-th node of that run, as a thinning keeps them: from the western end
// along X, from the northern end along Y.
struct AxisWindow {
    // One span, or two where a range of longitudes crosses the edge of a raster that goes
    // round the globe: the eastern end of the raster, then its western start.
    std::vector<Span> spans;
    std::int32_t stride = 1;
    // Blocks of `stride` nodes instead: each kept node stands for a whole block, from the
    // same end, and a last block cut short by the window's end is left out.
    bool blocks = false;

    // The nodes of the run, kept or not.
    std::int64_t length() const;
    // The nodes kept, or the whole blocks.
    std::int64_t kept() const { return blocks ? length() / stride : (length() - 1) / stride + 1; }
};

// The nodes of one axis, west to east or south to north.
struct AxisNodes {
    std::vector<double> coordinates;  // ascending, at least one
    // Longitudes that go round the globe (the nodes' count times their spacing is 360
    // degrees): a range may cross the edge and be read in two spans.
    bool round_the_globe = false;
};

// The nodes of `count` cells of `cell` degrees from `first` on, and whether, as
// longitudes, they go round the globe.
AxisNodes regular_nodes(double first, double cell, std::int32_t count, bool longitudes);

// Refuses (UsageError) the index range `r` of `option` ("--x") when it passes the `count`
// columns (`longitude`) or rows of the `what` ("grid", "raster").
void check_index_range(const IndexRange& r, const char* option, std::int32_t count,
                       const std::string& what, bool longitude);

// The nodes of a grid file along one axis, at `coordinates` as read; as longitudes, round
// the globe when their count times their mean spacing is 360 degrees.
AxisNodes listed_nodes(const std::vector<double>& coordinates, bool longitudes);

// The window of `t` on nodes `x` (longitudes) and `y` (latitudes). Refuses (UsageError,
// naming the option, its text and the nodes' extent) an index range past the nodes and a
// degree range outside them, and a window too small for one block of `t.average`; a
// longitude range is moved by whole turns to meet the nodes, and crosses the edge of `x`
// only when `x` goes round the globe and `two_spans` allows.
// `what` names the nodes in messages ("grid", "raster").
struct NodeWindow {
    AxisWindow x, y;
};
NodeWindow window_on(const ThinOptions& t, const AxisNodes& x, const AxisNodes& y,
                     const std::string& what, bool two_spans);

// A window of one span along each axis as gridwrite (and gridthin's answers) take it:
// 1-based first and last indices and the strides.
gridio::Window grid_window(const NodeWindow& w);

}  // namespace bathygrid
