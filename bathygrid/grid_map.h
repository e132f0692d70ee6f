// The picture of a grid file, drawn with GMT: depths in a colour scale fitted to the grid,
// the 0 m coastline, the minimum-depth contour when the minimum depth is known, and, given
// the grid before a correction, the nodes the correction changed.
#pragma once

#include <string>

#include "bathygrid/commands.h"
#include "bathygrid/workspace.h"

namespace bathygrid {

struct MapRequest {
    std::string grid;    // the grid file to draw
    std::string before;  // the same grid before the correction, or empty
    FixOptions fix;      // the correction's answers as typed, each empty when not known
};

// Draws the map of `request` as the PNG file `png_name` in the working folder `ws`; returns
// one line that says what it shows, with the fix's corrections counted as fix counts them
// when its three answers are given. Throws UsageError for a grid of a single column or row
// or when the grid before the correction has other nodes, ProgramFailure with the reader's
// report for a grid that cannot be read, RunFailure when GMT or Ghostscript is missing or
// GMT fails, Interrupted.
std::string draw_map(const MapRequest& request, const Workspace& ws, const std::string& png_name);

}  // namespace bathygrid
