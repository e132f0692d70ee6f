// A band of any raster that GDAL opens, checked to be a north-up grid of square cells in
// geographic coordinates, read by rows as the doubles that its header-labelled text would
// give rasterimport.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // The header, with the nodes placed as asked: the band's no-data value, or for a band
    // without one or whose no-data value is NaN, a value that no cell matches.
    RasterHeaderText header() const;

    // Reads `count` rows from row `first` on, counted from the north from 0, into `values`
    // (count × columns() doubles, row after row); no-data cells (NaN included) get the
    // header's no-data value. Stops at a row that cannot be read or holds an infinite
    // value, or when the front end was asked to stop, and tells which; GDAL's own messages
    // are not shown.
    RowsOutcome read_rows(int first, int count, double* values) const;

  private:
    // Refuses cells so small that two neighbouring nodes would print the same coordinate.
    void check_distinct_nodes() const;

    std::string name_;
    std::unique_ptr<GDALDataset, void (*)(GDALDataset*)> dataset_;
    int band_;
    NodePlacement placement_;
    int columns_ = 0, rows_ = 0;
    double west_ = 0, south_ = 0, cell_ = 0;
    bool south_up_ = false;
};

}  // namespace bathygrid
