// The one line that the front end prints for each step, taken from the program's console.
#pragma once

#include <string>

#include "bathygrid/grid_probe.h"

namespace bathygrid {

// "NX x NY" from gridthin's "New dimensions:" line.
std::string thinned_size(const std::string& console);

// "NX x NY nodes, K no-data values replaced by 0" from rasterimport's console and the
// header of the grid it wrote at `grid_path`.
std::string imported_summary(const std::string& console, const std::string& grid_path);

// "N corrections; largest stable time step T s at i,j = I J (LON E, LAT N), depth D m"
// from slopefix's console, with the node's coordinates from the grid it wrote.
std::string fix_summary(const std::string& console, const GridSummary& written);

}  // namespace bathygrid
