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

class RasterSource {
  public:
    // Opens band `band` of `name` (a file or a subdataset name); header-labelled text is
    // read as double precision. Throws UsageError with a hint of the command that fixes it
    // for a raster that is rotated or sheared, has cells that are not square, is projected,
    // or lacks the band; RunFailure when GDAL cannot open it.
    RasterSource(const std::string& name, int band);
    ~RasterSource();
    RasterSource(const RasterSource&) = delete;
    RasterSource& operator=(const RasterSource&) = delete;

    // Every file GDAL reads for the raster (a subdataset's file, a VRT's sources).
    std::vector<std::string> files() const;

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // Writes the header-labelled raster to `fd`: six header lines, then the rows from north
    // to south. No-data cells (the band's no-data value, NaN included) carry the value of
    // the NODATA_value line; a band without one gets a line that no cell matches. Returns
    // false when the reader went away (a closed pipe) or a read failed.
    bool write_text(int fd, NodePlacement placement) const;

  private:
    std::string name_;
    std::unique_ptr<GDALDataset, void (*)(GDALDataset*)> dataset_;
    int band_;
    int columns_ = 0, rows_ = 0;
    double west_ = 0, south_ = 0, cell_ = 0;
    bool south_up_ = false;
};

}  // namespace bathygrid
