// A grid file written out as a raster of any format GDAL writes: heights (the depths
// negated, as the raster that rasterimport reads holds them) in single precision, in
// geographic coordinates, each node at the centre of its cell.
#pragma once

#include <string>

namespace bathygrid {

// Writes the grid file `grid` to `path` in the GDAL format `format` (GeoTIFF as "GTiff").
// Throws UsageError for an unknown format or a grid whose spacing is not regular,
// ProgramFailure with the reader's report for a grid that cannot be read, RunFailure when
// GDAL cannot write.
void export_grid(const std::string& grid, const std::string& path, const std::string& format);

}  // namespace bathygrid
