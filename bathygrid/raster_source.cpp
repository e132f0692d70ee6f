#include "bathygrid/raster_source.h"

#include <fcntl.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "bathygrid/descriptors.h"
#include "bathygrid/errors.h"

namespace bathygrid {

namespace {

// The NODATA_value of a band without one, or whose no-data value is NaN (which no text can
// carry): the lowest double, which no elevation takes.
constexpr double no_data_stand_in = std::numeric_limits<double>::lowest();
constexpr std::size_t write_size = std::size_t{1} << 20;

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

}  // namespace

RasterSource::RasterSource(const std::string& name, int band)
    : name_(name), dataset_(nullptr, close_dataset), band_(band) {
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
    const int bands = dataset->GetRasterCount();
    if (band < 1 || band > bands)
        throw UsageError{"--band " + std::to_string(band) + ": " + name + " has " +
                         std::to_string(bands) + (bands == 1 ? " band" : " bands")};
    columns_ = dataset->GetRasterXSize();
    rows_ = dataset->GetRasterYSize();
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
    south_up_ = gt[5] > 0;
    // The southern edge: the top edge moved down by the rows (or, south up, the first edge).
    south_ = south_up_ ? gt[3] : gt[3] + rows_ * gt[5];
}

RasterSource::~RasterSource() = default;

std::vector<std::string> RasterSource::files() const {
    std::vector<std::string> names;
    char** list = dataset_->GetFileList();
    for (char** name = list; name && *name; ++name) names.emplace_back(*name);
    CSLDestroy(list);
    return names;
}

bool RasterSource::write_text(int fd, NodePlacement placement) const {
    GDALRasterBand* band = dataset_->GetRasterBand(band_);
    int has_no_data = 0;
    const double source_no_data = band->GetNoDataValue(&has_no_data);
    const bool numeric_no_data = has_no_data && !std::isnan(source_no_data);
    const double no_data = numeric_no_data ? source_no_data : no_data_stand_in;
    const double half = placement == NodePlacement::cell_centres ? cell_ / 2 : 0.0;
    const char* x_label = placement == NodePlacement::cell_centres ? "xllcenter " : "xllcorner ";
    const char* y_label = placement == NodePlacement::cell_centres ? "yllcenter " : "yllcorner ";
    std::string text = "ncols " + std::to_string(columns_) + "\nnrows " + std::to_string(rows_) +
                       "\n" + x_label + shortest(west_ + half) + "\n" + y_label +
                       shortest(south_ + half) + "\ncellsize " + shortest(cell_) +
                       "\nNODATA_value " + shortest(no_data) + "\n";
    std::vector<double> row(static_cast<std::size_t>(columns_));
    text.reserve(write_size + 32 * row.size());
    for (int r = 0; r < rows_; ++r) {
        const int source_row = south_up_ ? rows_ - 1 - r : r;  // the northern row first
        if (band->RasterIO(GF_Read, 0, source_row, columns_, 1, row.data(), columns_, 1,
                           GDT_Float64, 0, 0, nullptr) != CE_None)
            return false;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const double value = std::isnan(row[i]) ? no_data : row[i];
            char number[32];
            const auto end = std::to_chars(number, number + sizeof number, value).ptr;
            text.append(number, end);
            text += i + 1 < row.size() ? ' ' : '\n';
        }
        if (text.size() >= write_size) {
            if (!write_all(fd, text.data(), text.size())) return false;
            text.clear();
        }
    }
    return write_all(fd, text.data(), text.size());
}

}  // namespace bathygrid
