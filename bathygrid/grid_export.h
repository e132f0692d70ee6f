// A grid file written out as a raster of a format GDAL writes: heights (the depths
// negated, as the raster that rasterimport reads holds them) in double precision unless
// single is asked for, in geographic coordinates with longitudes from -180 on, each node
// at the centre of its cell.
#pragma once

#include <string>

#include "bathygrid/export_format.h"

namespace bathygrid {

// Writes the grid file `grid` to `path` in `format`, one that check_export_format accepts.
// Throws UsageError for a grid whose spacing is not regular, ProgramFailure with
// the reader's report for a grid that cannot be read, RunFailure when GDAL cannot write,
// Interrupted as soon as an interrupt or termination request arrives.
void export_grid(const std::string& grid, const std::string& path, const ExportFormat& format);

}  // namespace bathygrid
