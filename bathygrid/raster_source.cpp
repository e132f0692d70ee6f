#include "bathygrid/raster_source.h"

#include <fcntl.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "bathygrid/errors.h"
#include "bathygrid/network.h"
#include "bathygrid/run.h"
#include "gridio/extended.h"
#include "gridio/gridfile.h"
#include "gridio/render.h"

namespace bathygrid {

namespace {

// The NODATA_value of a band without one, or whose no-data value is NaN (which no text can
// carry): the lowest double, which no elevation takes.
constexpr double no_data_stand_in = std::numeric_limits<double>::lowest();

void close_dataset(GDALDataset* dataset) {
    if (dataset) GDALClose(dataset);
}

std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

GDALDataset* open_quietly(const std::string& name, const char* const* options) {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDataset* dataset =
        GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, options);
    CPLPopErrorHandler();
    return dataset;
}

// A coordinate as the grid file holds it: 13 decimals in 20 characters.
std::string as_written(double value) {
    char field[20];
    gridio::render_field(field, value, 20, 13);
    return std::string(field, sizeof field);
}

// The first of `count` coordinates origin + k × cell, formed as rasterimport forms them,
// that the grid file would print as the one before it; `count` when none does.
std::int64_t first_repeated(double origin, std::int64_t count, double cell) {
    std::string before;
    for (std::int64_t k = 0; k < count; ++k) {
        const auto node = static_cast<double>(static_cast<gridio::extended>(origin) +
                                              static_cast<gridio::extended>(k) * cell);
        std::string written = as_written(node);
        if (k > 0 && written == before) return k;
        before = std::move(written);
    }
    return count;
}

// The first file of the dataset that is remote, or "".
std::string remote_file(GDALDataset& dataset) {
    char** files = dataset.GetFileList();
    std::string remote;
    for (char** f = files; f && *f && remote.empty(); ++f)
        if (names_remote_source(*f)) remote = *f;
    CSLDestroy(files);
    return remote;
}

}  // namespace

RasterSource::RasterSource(const std::string& name, int band, NodePlacement placement,
                           Network network)
    : name_(name), dataset_(nullptr, close_dataset), band_(band), placement_(placement) {
    if (network == Network::refused) keep_gdal_off_the_network();
    GDALAllRegister();
    GDALDataset* dataset = open_quietly(name, nullptr);
    if (dataset && EQUAL(dataset->GetDriver()->GetDescription(), "AAIGrid")) {
        // Header-labelled text: read every digit into a double, not into single precision.
        GDALClose(dataset);
        const char* const as_doubles[] = {"DATATYPE=Float64", nullptr};
        dataset = open_quietly(name, as_doubles);
    }
    if (!dataset) {
        const std::string why = CPLGetLastErrorMsg();
        throw RunFailure{"SOURCE " + name + ": " +
                         (why.empty() ? std::string("cannot be opened") : why)};
    }
    dataset_.reset(dataset);
    if (network == Network::refused) {
        const std::string remote = remote_file(*dataset);
        if (!remote.empty())
            throw UsageError{name + ": refers to " + remote +
                             ", which is read over the network; give --allow-network to read it"};
    }
    const int bands = dataset->GetRasterCount();
    if (band < 1 || band > bands)
        throw UsageError{"--band " + std::to_string(band) + ": " + name + " has " +
                         std::to_string(bands) + (bands == 1 ? " band" : " bands")};
    if (GDALDataTypeIsComplex(dataset->GetRasterBand(band)->GetRasterDataType()))
        throw UsageError{name + ": band " + std::to_string(band) +
                         " holds complex values, which a grid cannot; take their real part "
                         "first, e.g. gdal_translate -b " +
                         std::to_string(band) + " -ot Float64 " + name + " real.tif"};
    columns_ = dataset->GetRasterXSize();
    rows_ = dataset->GetRasterYSize();
    size_cache_for(whole());
    double gt[6];
    if (dataset->GetGeoTransform(gt) != CE_None)
        throw UsageError{
            name +
            ": has no georeferencing; give it one first, e.g. gdal_translate -a_ullr WEST NORTH "
            "EAST SOUTH -a_srs EPSG:4326 " +
            name + " placed.tif"};
    if (gt[2] != 0 || gt[4] != 0 || !(gt[1] > 0) || gt[5] == 0)
        throw UsageError{
            name +
            ": the raster is rotated, sheared or flipped; warp it north-up first, e.g. gdalwarp " +
            name + " northup.tif"};
    const double width = gt[1], height = std::fabs(gt[5]);
    if (std::fabs(width - height) > 1e-9 * width)
        throw UsageError{name + ": its cells are not square (" + shortest(width) + " by " +
                         shortest(height) + "); resample them first, e.g. gdalwarp -tr " +
                         shortest(width) + " " + shortest(width) + " " + name + " square.tif"};
    const OGRSpatialReference* srs = dataset->GetSpatialRef();
    if (srs && srs->IsProjected())
        throw UsageError{name +
                         ": its coordinates are projected, not degrees; reproject it first, e.g. "
                         "gdalwarp -t_srs EPSG:4326 " +
                         name + " geographic.tif"};
    west_ = gt[0];
    cell_ = width;
    top_ = gt[3];
    row_height_ = gt[5];
    south_up_ = gt[5] > 0;
    check_distinct_nodes();
}

void RasterSource::check_distinct_nodes() const {
    // The origins as rasterimport reads them from the header: a western edge west of 0
    // is moved east by 360 degrees.
    const RasterHeaderText h = header(whole());
    const double x_origin = gridio::east_of_zero(h.x_origin);
    if (first_repeated(x_origin, columns_, cell_) < columns_ ||
        first_repeated(h.y_origin, rows_, cell_) < rows_)
        throw UsageError{name_ + ": its cells of " + shortest(cell_) +
                         " degrees are too small for a grid file, whose coordinates keep 13 "
                         "decimals: neighbouring nodes would have the same coordinate; resample "
                         "it to larger cells first, e.g. gdalwarp -tr 1e-9 1e-9 " +
                         name_ + " larger.tif"};
}

RasterSource::~RasterSource() = default;

void RasterSource::size_cache_for(const NodeWindow& w) const {
    // The rows are read once, from the north: GDAL's block cache needs to hold no more than
    // two rows of the blocks the window's columns lie in, and a larger one only takes
    // memory the grid's writing could use (a window's rows out of a raster stored a row a
    // block would otherwise stay cached whole).
    GDALRasterBand* band = dataset_->GetRasterBand(band_);
    int block_columns = 0, block_rows = 0;
    band->GetBlockSize(&block_columns, &block_rows);
    GIntBig columns = 0;
    for (const Span& span : w.x.spans) {
        const GIntBig first_block = span.first / block_columns;
        const GIntBig last_block = (GIntBig{span.first} + span.count - 1) / block_columns;
        columns += (last_block - first_block + 1) * block_columns;
    }
    const GIntBig row_of_blocks =
        block_rows * columns * GDALGetDataTypeSizeBytes(band->GetRasterDataType());
    GDALSetCacheMax64(std::max<GIntBig>(GIntBig{1} << 20, 2 * row_of_blocks));
}

std::vector<std::string> RasterSource::files() const {
    std::vector<std::string> names;
    char** list = dataset_->GetFileList();
    for (char** name = list; name && *name; ++name) names.emplace_back(*name);
    CSLDestroy(list);
    return names;
}

RasterSource::Facts RasterSource::facts() const {
    GDALRasterBand* band = dataset_->GetRasterBand(band_);
    return {dataset_->GetDriver()->GetDescription(), dataset_->GetRasterCount(),
            GDALGetDataTypeName(band->GetRasterDataType()), cell_};
}

AxisNodes RasterSource::longitudes() const {
    const RasterHeaderText h = header(whole());
    return regular_nodes(h.x_origin, cell_, columns_, true);
}

AxisNodes RasterSource::latitudes() const {
    const RasterHeaderText h = header(whole());
    return regular_nodes(h.y_origin, cell_, rows_, false);
}

NodeWindow RasterSource::whole() const {
    return {{{{0, columns_}}, 1}, {{{0, rows_}}, 1}};
}

double RasterSource::no_data() const {
    int has_no_data = 0;
    const double source_no_data = dataset_->GetRasterBand(band_)->GetNoDataValue(&has_no_data);
    return has_no_data && !std::isnan(source_no_data) ? source_no_data : no_data_stand_in;
}

RasterHeaderText RasterSource::header(const NodeWindow& w) const {
    const Span& columns = w.x.spans.front();
    const Span& rows = w.y.spans.front();  // counted from the south
    const auto height = static_cast<std::int32_t>(w.y.length());
    // The window's first stored row, and its edges as GDAL moves a cut-out window's origin:
    // by the offset times the cell, added to the raster's.
    const double first_row = south_up_ ? rows.first : rows_ - (rows.first + height);
    const double west = west_ + columns.first * cell_;
    const double first_edge = top_ + first_row * row_height_;
    const double south = south_up_ ? first_edge : first_edge + height * row_height_;
    const bool centres = placement_ == NodePlacement::cell_centres;
    const double half = centres ? cell_ / 2 : 0.0;
    RasterHeaderText h;
    h.columns = static_cast<std::int32_t>(w.x.length());
    h.rows = height;
    h.x_label = centres ? "xllcenter" : "xllcorner";
    h.y_label = centres ? "yllcenter" : "yllcorner";
    h.x_origin = west + half;
    h.y_origin = south + half;
    h.cell = cell_;
    h.no_data = no_data();
    return h;
}

int RasterSource::stored_row(std::int64_t row_from_north) const {
    return static_cast<int>(south_up_ ? rows_ - 1 - row_from_north : row_from_north);
}

RowsOutcome RasterSource::read_run(const NodeWindow& w, std::int64_t north_row, int rows,
                                   double* values) const {
    GDALRasterBand* band = dataset_->GetRasterBand(band_);
    const auto width = static_cast<std::size_t>(w.x.length());
    const GSpacing line = static_cast<GSpacing>(width * sizeof(double));
    // A raster stored south up has its rows in the other order: the run is read from its
    // southern row, into the buffer from its last row up.
    const int top = south_up_ ? stored_row(north_row + rows - 1) : stored_row(north_row);
    double* start = south_up_ ? values + static_cast<std::size_t>(rows - 1) * width : values;
    std::size_t column = 0;
    for (const Span& span : w.x.spans) {
        CPLErrorReset();
        if (band->RasterIO(GF_Read, span.first, top, span.count, rows, start + column, span.count,
                           rows, GDT_Float64, sizeof(double), south_up_ ? -line : line,
                           nullptr) != CE_None)
            return {RowsEnd::read_failed, CPLGetLastErrorMsg()};
        column += static_cast<std::size_t>(span.count);
    }
    return {RowsEnd::read, {}};
}

RowsOutcome RasterSource::read_block_means(const NodeWindow& w, std::int64_t first,
                                           std::int64_t count, double* values) const {
    const double no_data_value = no_data();
    const auto blocks = static_cast<std::size_t>(w.x.kept());
    const auto width = static_cast<std::size_t>(w.x.length());
    const auto block_width = static_cast<std::size_t>(w.x.stride);
    const std::int64_t north = rows_ - (w.y.spans.front().first + w.y.length());
    // The block's rows are read in runs through a scratch buffer of at most 8 MiB.
    const int run = static_cast<int>(std::clamp<std::size_t>((std::size_t{1} << 20) / width, 1,
                                                             static_cast<std::size_t>(w.y.stride)));
    std::vector<double> scratch(static_cast<std::size_t>(run) * width);
    std::vector<gridio::extended> sums(blocks);
    std::vector<std::int64_t> cells(blocks);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const RowsOutcome outcome = [&]() -> RowsOutcome {
        for (std::int64_t q = 0; q < count; ++q) {
            std::fill(sums.begin(), sums.end(), 0);
            std::fill(cells.begin(), cells.end(), 0);
            const std::int64_t top = north + (first + q) * w.y.stride;
            for (int done = 0; done < w.y.stride; done += run) {
                if (interrupted()) return {RowsEnd::interrupted, {}};
                const int rows = std::min(run, w.y.stride - done);
                const RowsOutcome read = read_run(w, top + done, rows, scratch.data());
                if (read.end != RowsEnd::read) return read;
                for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
                    const double* cell = scratch.data() + r * width;
                    for (std::size_t b = 0; b < blocks; ++b)
                        for (const double* end = cell + block_width; cell < end; ++cell) {
                            if (std::isinf(*cell)) return {RowsEnd::infinite_value, {}};
                            // A cell of no data takes no part.
                            if (std::isnan(*cell) || *cell == no_data_value) continue;
                            sums[b] += *cell;
                            ++cells[b];
                        }
                    // The cells of a block cut short at the window's east end take no part.
                    for (const double* end = scratch.data() + (r + 1) * width; cell < end; ++cell)
                        if (std::isinf(*cell)) return {RowsEnd::infinite_value, {}};
                }
            }
            double* row = values + static_cast<std::size_t>(q) * blocks;
            for (std::size_t b = 0; b < blocks; ++b)
                row[b] = cells[b] == 0 ? no_data_value : static_cast<double>(sums[b] / cells[b]);
        }
        return {RowsEnd::read, {}};
    }();
    CPLPopErrorHandler();
    return outcome;
}

RowsOutcome RasterSource::read_rows(const NodeWindow& w, std::int64_t first, std::int64_t count,
                                    double* values) const {
    if (w.x.blocks) return read_block_means(w, first, count, values);
    const double no_data_value = no_data();
    const auto kept = static_cast<std::size_t>(w.x.kept());
    const auto width = static_cast<std::size_t>(w.x.length());
    const auto x_stride = static_cast<std::size_t>(w.x.stride);
    // The window's northern row, from the north; the kept rows follow at the Y stride.
    const std::int64_t north = rows_ - (w.y.spans.front().first + w.y.length());
    // Neighbouring rows are read in runs of up to 64: fewer calls, and a stop request is
    // seen between runs. Rows whose columns are thinned go through a scratch buffer of at
    // most 8 MiB.
    int run = w.y.stride == 1 ? 64 : 1;
    std::vector<double> scratch;
    if (x_stride > 1) {
        run = static_cast<int>(std::clamp<std::size_t>((std::size_t{1} << 20) / width, 1,
                                                       static_cast<std::size_t>(run)));
        scratch.resize(static_cast<std::size_t>(run) * width);
    }
    // GDAL's messages (errors and warnings of this thread) are kept for the outcome, not shown.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const RowsOutcome outcome = [&]() -> RowsOutcome {
        for (std::int64_t done = 0; done < count; done += run) {
            if (interrupted()) return {RowsEnd::interrupted, {}};
            const int rows = static_cast<int>(std::min<std::int64_t>(run, count - done));
            double* at = values + static_cast<std::size_t>(done) * kept;
            const RowsOutcome read = read_run(w, north + (first + done) * w.y.stride, rows,
                                              x_stride > 1 ? scratch.data() : at);
            if (read.end != RowsEnd::read) return read;
            for (std::size_t r = 0; x_stride > 1 && r < static_cast<std::size_t>(rows); ++r)
                for (std::size_t k = 0; k < kept; ++k)
                    at[r * kept + k] = scratch[r * width + k * x_stride];
            for (std::size_t k = 0; k < static_cast<std::size_t>(rows) * kept; ++k) {
                if (std::isinf(at[k])) return {RowsEnd::infinite_value, {}};
                if (std::isnan(at[k])) at[k] = no_data_value;
            }
        }
        return {RowsEnd::read, {}};
    }();
    CPLPopErrorHandler();
    return outcome;
}

}  // namespace bathygrid
