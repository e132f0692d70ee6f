#include "bathygrid/grid_export.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bathygrid/errors.h"
#include "bathygrid/grid_probe.h"
#include "bathygrid/run.h"
#include "gridio/extended.h"
#include "gridio/gridfile.h"
#include "gridio/render.h"

namespace bathygrid {

namespace {

// A coordinate as a grid file holds it: 13 decimals.
std::string as_written(double value) {
    char field[20];
    gridio::render_field(field, value, 20, 13);
    return std::string(field, sizeof field);
}

// The coordinate of node `k` from `first` and `cell`, formed as rasterimport forms it.
double node(double first, std::size_t k, double cell) {
    return static_cast<double>(static_cast<gridio::extended>(first) +
                               static_cast<gridio::extended>(k) * cell);
}

// The first node and cell size from which rasterimport forms exactly the coordinates that
// the grid file holds. The file keeps 13 decimals, so each coordinate only bounds the true
// one to half a unit of the 13th decimal: for each first node a few units of the last place
// around the value read, the cell sizes that keep every node within its bounds form an
// interval, and a size from it is taken, preferring one with few significant digits (a
// size typed as 0.0166666667 is found again). When none gives every coordinate back: the
// value read and the mean spacing. Cell 0 when the nodes are not regularly spaced; `alone`
// for a single node.
struct Axis {
    double first;
    double cell;
    bool exact = false;  // rasterimport forms every coordinate again
};

// `cell`, when not 0, is the one size to try: both axes share the cell of an import.
Axis fit_axis(const std::vector<double>& coordinates, double alone, double cell = 0) {
    const double read = coordinates.front();
    if (coordinates.size() < 2) return {read, alone, true};
    const double mean = (coordinates.back() - read) / static_cast<double>(coordinates.size() - 1);
    if (!(mean > 0)) return {read, 0};
    // Half a unit of the 13th decimal, and the last place of a coordinate read as a double.
    const gridio::extended reach = 0.5e-13L + std::fabs(coordinates.back()) * 0x1p-52L;
    auto gives_back = [&coordinates](double first, double size) {
        for (std::size_t k = 0; k < coordinates.size(); ++k)
            if (as_written(node(first, k, size)) != as_written(coordinates[k])) return false;
        return true;
    };
    auto fits = [&](double first, Axis& found) {
        gridio::extended low = -HUGE_VALL, high = HUGE_VALL;
        for (std::size_t k = 1; k < coordinates.size(); ++k) {
            const gridio::extended span = static_cast<gridio::extended>(k);
            low = std::max(low,
                           (static_cast<gridio::extended>(coordinates[k]) - reach - first) / span);
            high = std::min(high,
                            (static_cast<gridio::extended>(coordinates[k]) + reach - first) / span);
        }
        if (!(low <= high)) return false;
        if (cell > 0) return gives_back(first, cell) && (found = {first, cell, true}, true);
        const double lower = static_cast<double>(low), upper = static_cast<double>(high);
        const double middle = static_cast<double>(low + (high - low) / 2);
        for (int digits = 6; digits <= 17; ++digits) {
            char text[40];
            std::snprintf(text, sizeof text, "%.*g", digits, middle);
            const double typed = std::strtod(text, nullptr);
            if (typed >= lower && typed <= upper && gives_back(first, typed))
                return found = {first, typed, true}, true;
        }
        // Every size of the interval, from its middle outwards (a few thousand at most).
        double below = middle, above = middle;
        for (int step = 0; step <= 4096 && (below >= lower || above <= upper); ++step) {
            if (below >= lower && gives_back(first, below))
                return found = {first, below, true}, true;
            if (above <= upper && gives_back(first, above))
                return found = {first, above, true}, true;
            below = std::nextafter(below, -HUGE_VAL);
            above = std::nextafter(above, HUGE_VAL);
        }
        return false;
    };
    Axis found{read, mean};
    double below = read, above = read;
    for (int step = 0; step <= 16; ++step) {
        if (fits(below, found) || fits(above, found)) return found;
        below = std::nextafter(below, -HUGE_VAL);
        above = std::nextafter(above, HUGE_VAL);
    }
    for (std::size_t k = 0; k < coordinates.size(); ++k)
        if (std::fabs(coordinates[k] - node(read, k, mean)) > 1e-6 * mean) return {read, 0};
    return {read, mean};
}

// The value v next to `start` for which `lands(v)` equals `target`: the grid's first node
// must come back exactly from the edge that the raster stores.
template <class Lands>
double edge_for(double start, double target, Lands lands) {
    double edge = start;
    for (int step = 0; step < 64 && lands(edge) != target; ++step)
        edge = std::nextafter(edge, lands(edge) < target ? HUGE_VAL : -HUGE_VAL);
    return lands(edge) == target ? edge : start;
}

// The western edge the raster states for a first node at longitude `first` and cells of
// `dx`. The readers hold western longitudes with 360 added, so a grid may lie wholly east
// of 180: its edge is then stated 360 (or a multiple) less, from -180 on, the same in every
// format, and the extent stays continuous. An import adds the 360 to a negative edge again,
// and forms the first node back exactly from the edge chosen here.
double west_edge(double first, double dx) {
    double start = first - dx / 2, target = first;
    while (start >= 180) start -= 360;
    while (target >= 360) target -= 360;
    return edge_for(start, target,
                    [dx](double edge) { return gridio::east_of_zero(edge + dx / 2); });
}

// GDAL's progress callback: stops the writing as soon as the front end is asked to stop.
int CPL_STDCALL continue_unless_interrupted(double, const char*, void*) {
    return interrupted() ? FALSE : TRUE;
}

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};

}  // namespace

void export_grid(const std::string& grid_name, const std::string& path,
                 const ExportFormat& format) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
    const GDALDataType type = GDALGetDataTypeByName(format.type.c_str());
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    std::unique_ptr<GDALDataset, DatasetCloser> image;
    std::vector<double> heights;
    Probe probe = probe_grid(
        grid_name, true,
        [&](std::int32_t row, const std::vector<double>& depths) {
            if (heights.empty()) heights.resize(depths.size());
            for (std::size_t i = 0; i < depths.size(); ++i) heights[i] = -depths[i];
            if (image &&
                image->GetRasterBand(1)->RasterIO(
                    GF_Write, 0, row, static_cast<int>(depths.size()), 1, heights.data(),
                    static_cast<int>(depths.size()), 1, GDT_Float64, 0, 0, nullptr) != CE_None)
                image.reset();
        },
        [&](std::int32_t nx, std::int32_t ny) {
            image.reset(memory->Create("", nx, ny, 1, type, nullptr));
        });
    if (interrupted()) throw Interrupted{};
    if (!probe.read) throw ProgramFailure{probe.report, probe.identity};
    if (!image) throw RunFailure{"not enough memory for the raster of " + grid_name};
    const GridSummary& g = probe.grid;
    // One cell for both axes, as an import takes it: fitted along X, else along Y.
    Axis x = fit_axis(g.x, 0);
    Axis y = fit_axis(g.y, x.cell, g.y.size() > 1 && x.exact ? x.cell : 0);
    if (!y.exact) {
        y = fit_axis(g.y, 0);
        const Axis along_y = fit_axis(g.x, y.cell, g.x.size() > 1 && y.exact ? y.cell : 0);
        if (along_y.exact) x = along_y;
    }
    if (g.x.size() < 2) x.cell = y.cell;
    const double dx = x.cell;
    const double cell_y = g.y.size() < 2 ? dx : y.cell;
    if (!(dx > 0) || !(cell_y > 0))
        throw UsageError{
            grid_name +
            ": its nodes are not regularly spaced from west to east and south to north"};
    // The edges from which an import places the nodes at the cells' centres again.
    const double rows = static_cast<double>(g.ny);
    const double west = west_edge(x.first, dx);
    const double north =
        edge_for(y.first + rows * cell_y - cell_y / 2, y.first,
                 [rows, cell_y](double edge) { return (edge + rows * -cell_y) + cell_y / 2; });
    double transform[6] = {west, dx, 0, north, 0, -cell_y};
    image->SetGeoTransform(transform);
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    image->SetSpatialRef(&geographic);
    image->GetRasterBand(1)->SetDescription("height (m; the grid's depths negated)");
    CPLPushErrorHandler(CPLQuietErrorHandler);
    std::unique_ptr<GDALDataset, DatasetCloser> written(driver->CreateCopy(
        path.c_str(), image.get(), false, nullptr, continue_unless_interrupted, nullptr));
    CPLPopErrorHandler();
    if (interrupted()) throw Interrupted{};
    if (!written) throw RunFailure{"cannot write " + path + ": " + CPLGetLastErrorMsg()};
    written.reset();  // closing finishes the file
    if (interrupted()) throw Interrupted{};
}

}  // namespace bathygrid
