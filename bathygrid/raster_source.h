// A band of any raster that GDAL opens, checked to be a north-up grid of square cells in
// geographic coordinates, and written out as the header-labelled raster that rasterimport
// reads, every value as the shortest text that reads back to the same double.
#pragma once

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

// How writing a raster's text ended.
enum class TextEnd {
    written,         // every value
    write_failed,    // the descriptor refused the text (a reader that went away, a full disk)
    read_failed,     // GDAL could not read a row
    infinite_value,  // a value is +inf or -inf, which no grid file holds
    interrupted,     // the front end was asked to stop
};

struct TextOutcome {
    TextEnd end = TextEnd::written;
    std::string why;  // GDAL's message for read_failed, the system's for write_failed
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

    // Writes the header-labelled raster to `fd`: six header lines, then the rows from north
    // to south. No-data cells (the band's no-data value, NaN included) carry the value of
    // the NODATA_value line; a band without one gets a line that no cell matches. Stops at
    // the first row that cannot be read or written, that holds an infinite value, or that
    // comes after an interrupt, and tells which; GDAL's own messages are not shown.
    TextOutcome write_text(int fd) const;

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
