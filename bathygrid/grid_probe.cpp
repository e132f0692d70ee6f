#include "bathygrid/grid_probe.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "bathygrid/numbers.h"
#include "bathygrid/run.h"
#include "gridio/freeread.h"
#include "gridio/gridfile.h"
#include "gridio/in_process.h"
#include "gridio/units.h"

namespace bathygrid {

namespace {

constexpr int probe_unit = 1;

void read_values(std::vector<double>& values, std::int32_t count) {
    values.assign(static_cast<std::size_t>(count), 0.0);
    gridio::FreeRead statement(probe_unit);
    statement.items(values.data(), values.size());
    statement.end();
}

void count_depths(const std::vector<double>& row, GridSummary& g, bool& first) {
    for (double d : row) {
        if (first || d < g.shallowest) g.shallowest = d;
        if (first || d > g.deepest) g.deepest = d;
        first = false;
        if (d > 0)
            ++g.water;
        else if (d < 0)
            ++g.land;
        else
            ++g.zero;
    }
}

// Reads the grid as bathread does: the counts and coordinates, then, with depths, each
// row, handed to `rows` and counted. False when a stop request came first; any failure
// of the file is thrown as the library's failure value.
bool read_summary(const std::string& path, bool with_depths, const RowSink& rows,
                  const SizeSink& size, GridSummary& g) {
    gridio::unitopen(probe_unit, path, true);
    gridio::read_grid_counts(probe_unit, g.nx, g.ny);
    gridio::Grid coordinates;
    gridio::read_grid_coordinates(probe_unit, coordinates, g.nx, g.ny);
    g.x = std::move(coordinates.h11);
    g.y = std::move(coordinates.h22);
    if (size) size(g.nx, g.ny);
    std::vector<double> row;
    bool first = true;
    for (std::int32_t j = 0; with_depths && j < g.ny; ++j) {
        if (interrupted()) return false;
        read_values(row, g.nx);
        if (rows) rows(j, row);
        count_depths(row, g, first);
    }
    gridio::unitclose(probe_unit);
    return true;
}

}  // namespace

bool looks_like_grid_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream file(path, std::ios::binary);
    std::string start(256, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    std::istringstream words(start);
    std::string nx, ny, first;
    if (!(words >> nx >> ny >> first)) return false;
    char* end = nullptr;
    std::strtod(first.c_str(), &end);
    return positive_count(nx) && positive_count(ny) && end != first.c_str() && *end == '\0';
}

Probe probe_grid(const std::string& path, bool with_depths, const RowSink& rows,
                 const SizeSink& size) {
    Probe probe;
    try {
        const gridio::FailureScope scope;
        probe.read = read_summary(path, with_depths, rows, size, probe.grid);
    } catch (const gridio::Failure& failure) {
        probe.report.assign(failure.report());
        probe.identity = FailureIdentity{failure.number(), std::string(failure.context())};
    } catch (...) {
        // A sink's own failure: the file is closed before it goes on.
        gridio::reset_after_fatal();
        throw;
    }
    // Closes the file when the reading stopped short, and readies the library for the next.
    if (!probe.read) gridio::reset_after_fatal();
    return probe;
}

}  // namespace bathygrid
