// The subcommands of bathygrid: each checks its values, runs its programs in a private
// working folder and puts the result in place. Wrong usage throws UsageError, a program's
// failure ProgramFailure, an interrupt Interrupted (errors.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bathygrid/export_format.h"
#include "bathygrid/log_file.h"
#include "bathygrid/options.h"
#include "bathygrid/raster_source.h"

namespace bathygrid {

// Options shared by the subcommands that run programs.
struct Common {
    bool verbose = false;
    std::string memory;                   // --memory: the budget the programs get; empty: their own
    std::optional<std::string> log_name;  // --log, when given
    std::unique_ptr<LogFile> log;         // opened once every check has passed
};

// Cuts a window out of `grid` and thins it with gridthin; writes it to `output`.
int thin_command(const std::string& grid, const std::string& output, const ThinOptions& t,
                 Common& c);

// Corrects `grid` with slopefix; writes the corrected grid to `output`.
int fix_command(const std::string& grid, const std::string& output, const FixOptions& f, Common& c);

// Whether prepare reads `raster` as rasterimport does, in the front end without GDAL: a
// header-labelled text with the nodes at its corners.
bool prepare_reads_text(const std::string& raster, NodePlacement placement);

// Imports the window `t` of `raster` with its nodes placed as `placement` says, corrects it
// with slopefix and writes the result to `output`; keeps the intermediate grids beside it
// when `keep`. A header-labelled text with its nodes at the corners goes through
// rasterimport, gridthin and slopefix byte for byte; any other raster GDAL reads is read by
// window, only the nodes kept; a grid file is thinned as gridthin does, without an import.
int prepare_command(const std::string& raster, const std::string& output, const ThinOptions& t,
                    const FixOptions& f, bool keep, NodePlacement placement, Common& c);

// Imports the window `t` of band `band` of `source`, any raster GDAL reads, as rasterimport
// would the window cut out, thinned as gridthin thins it, with the nodes at the cells'
// centres or corners; writes the grid to `output`. A remote source is refused unless
// `network` allows it.
int import_command(const std::string& source, const std::string& output, int band,
                   const ThinOptions& t, NodePlacement placement, Network network, Common& c);

// Writes `grid` as a raster of `format` (GDAL driver and type of the heights) to `output`.
int export_command(const std::string& grid, const std::string& output, const ExportFormat& format);

struct MapRequest;

// Draws the map of `request` with GMT and writes it as a PNG file to `output`.
int map_command(const MapRequest& request, const std::string& output);

// Prints the dimensions, extent, spacing, depth range and node counts of `grid`.
int info_command(const std::string& grid);

}  // namespace bathygrid
