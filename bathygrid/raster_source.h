// A band of any raster that GDAL opens, checked to be a north-up grid of square cells in
// geographic coordinates, read by rows as the doubles that its header-labelled text would
// give rasterimport.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bathygrid/window.h"

class GDALDataset;

namespace bathygrid {

// Where the grid's first node goes: the centre of the first cell (as pixel values are
// placed), or its corner (as rasterimport places the header's corner value).
enum class NodePlacement { cell_centres, cell_corners };

// Whether the raster may be read over the network.
enum class Network { refused, allowed };

// How reading a raster's rows ended.
enum class RowsEnd {
    read,            // every row asked for
    read_failed,     // GDAL could not read a row
    infinite_value,  // a value is +inf or -inf, which no grid file holds
    interrupted,     // the front end was asked to stop
};

struct RowsOutcome {
    RowsEnd end = RowsEnd::read;
    std::string why;  // GDAL's message for read_failed
};

// The header of the raster as a header-labelled text would carry it, with each value as
// rasterimport reads it back.
struct RasterHeaderText {
    std::int32_t columns = 0, rows = 0;
    const char* x_label = "";  // "xllcenter" or "xllcorner"
    const char* y_label = "";
    double x_origin = 0;  // the first node's longitude, as written (west of 0 not yet moved)
    double y_origin = 0;  // the southern row's latitude
    double cell = 0;
    double no_data = 0;  // the value that no-data cells carry
};

class RasterSource {
  public:
    // Opens band `band` of `name` (a file or a subdataset name), to be written with its
    // nodes placed as `placement` says; header-labelled text is read as double precision.
    // Throws UsageError with a hint of the command that fixes it for a raster that is
    // rotated or sheared, has cells that are not square, is projected, lacks the band,
    // holds complex values, has cells too small for the grid file's coordinates of 13
    // decimals, or (with Network::refused) names or refers to a remote file; RunFailure
    // when GDAL cannot open it. With Network::refused, GDAL is kept off the network.
    RasterSource(const std::string& name, int band, NodePlacement placement, Network network);
    ~RasterSource();
    RasterSource(const RasterSource&) = delete;
    RasterSource& operator=(const RasterSource&) = delete;

    // Every file GDAL reads for the raster (a subdataset's file, a VRT's sources).
    std::vector<std::string> files() const;

    // What the raster is: GDAL's driver, its bands, the band's value type, its cell size.
    struct Facts {
        std::string driver;
        int bands = 0;
        std::string type;
        double cell = 0;
    };
    Facts facts() const;

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // The longitudes (west to east) and latitudes (south to north) of the nodes, placed as
    // asked, for finding a window's nodes.
    AxisNodes longitudes() const;
    AxisNodes latitudes() const;

    // The whole raster as a window: every node, strides 1.
    NodeWindow whole() const;

    // The header of the part of the raster that the spans of `w` cover, as the raster cut
    // out there (its spans joined, with no resampling) would have it, the origin computed
    // as GDAL computes a cut-out window's, with the nodes placed as asked: the band's
    // no-data value, or for a band without one or whose no-data value is NaN, a value that
    // no cell matches.
    RasterHeaderText header(const NodeWindow& w) const;

    // Sizes GDAL's block cache for reading the window `w` from the north: two rows of the
    // blocks its columns lie in, at least 8 MiB.
    void size_cache_for(const NodeWindow& w) const;

    // Reads `count` of the rows that `w` keeps, from the `first` of them (0 the northern
    // one) on, each with only the columns `w` keeps, into `values` (count × w.x.kept()
    // doubles, row after row); no-data cells (NaN included) get the header's no-data value.
    // A window of blocks gives each block's mean over its cells that hold data, computed
    // with a 64-bit significand, and the no-data value for a block without any.
    // Stops at a row that cannot be read or holds an infinite value, or when the front end
    // was asked to stop, and tells which; GDAL's own messages are not shown.
    RowsOutcome read_rows(const NodeWindow& w, std::int64_t first, std::int64_t count,
                          double* values) const;

  private:
    // The no-data value the header carries.
    double no_data() const;

    // The storage row of `row_from_north`.
    int stored_row(std::int64_t row_from_north) const;

    // Reads the `rows` rows from `north_row` (from the north, 0-based) on, the spans of
    // `w` joined, into `values` (rows × w.x.length() doubles).
    RowsOutcome read_run(const NodeWindow& w, std::int64_t north_row, int rows,
                         double* values) const;

    // read_rows of a window of blocks.
    RowsOutcome read_block_means(const NodeWindow& w, std::int64_t first, std::int64_t count,
                                 double* values) const;

    // Refuses cells so small that two neighbouring nodes would print the same coordinate.
    void check_distinct_nodes() const;

    std::string name_;
    std::unique_ptr<GDALDataset, void (*)(GDALDataset*)> dataset_;
    int band_;
    NodePlacement placement_;
    int columns_ = 0, rows_ = 0;
    double west_ = 0, top_ = 0, cell_ = 0;
    double row_height_ = 0;  // negative for a raster stored north up
    bool south_up_ = false;
};

}  // namespace bathygrid
