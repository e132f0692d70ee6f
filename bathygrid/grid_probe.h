// A grid file read with the programs' own reader, in the front end's process: a malformed
// file gives the programs' failure report as a value, and the front end goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bathygrid/errors.h"

namespace bathygrid {

struct GridSummary {
    std::int32_t nx = 0;
    std::int32_t ny = 0;
    std::vector<double> x;  // x[i-1]: longitude of column i, negative ones +360 as read
    std::vector<double> y;  // y[j-1]: latitude of row j, row 1 the southern one
    // With depths only:
    double shallowest = 0;  // smallest depth (highest land)
    double deepest = 0;
    std::int64_t water = 0, land = 0, zero = 0;
};

struct Probe {
    bool read = false;  // false: `report` holds the reader's failure report
    GridSummary grid;
    std::string report;
    FailureIdentity identity{};  // of that failure
};

// Takes each depth row as it is read: its index from the north (0 first) and its values.
using RowSink = std::function<void(std::int32_t row_from_north, const std::vector<double>& depths)>;

// Learns the counts of the grid before its rows arrive.
using SizeSink = std::function<void(std::int32_t nx, std::int32_t ny)>;

// Whether `path` is a regular file that begins as a grid file does: two counts of at least
// 1, then a number; a raster (header-labelled text, a binary format) does not.
bool looks_like_grid_file(const std::string& path);

// Reads the header and coordinates of the grid file `path`, and every depth when
// `with_depths`, telling `size` the counts and handing each row to `rows` when given. A
// file that cannot be read gives read false and the report; so does a stop request
// (interrupted()) between rows, with no report.
Probe probe_grid(const std::string& path, bool with_depths, const RowSink& rows = {},
                 const SizeSink& size = {});

}  // namespace bathygrid
