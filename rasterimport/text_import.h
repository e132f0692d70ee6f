// The import of a header-labelled raster as rasterimport's dialogue goes: its header and
// values read (and echoed) once the raster's name is given, the grid file written once
// the grid's name is given.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "rasterimport/raster_grid.h"

namespace rasterimport {

class TextImport {
  public:
    TextImport();
    ~TextImport();
    TextImport(const TextImport&) = delete;
    TextImport& operator=(const TextImport&) = delete;

    // Opens the raster at `raster` on unit 1 (kept from output), reads its six header lines
    // (echoing each, a western origin moved east of zero) and its values, and shows how
    // many no-data values it holds and their substitute. Every failure is fatal.
    void read(std::string_view raster);

    // Writes the grid file at `grid`: counts, coordinates, then the depth rows (heights
    // negated, no-data values replaced by 0). Every failure is fatal.
    void write(std::string_view grid);

    const RasterHeader& header() const { return header_; }
    // The no-data values.
    std::uint64_t nodata_count() const { return nodata_count_; }

  private:
    struct Values;
    RasterHeader header_;
    std::uint64_t nodata_count_ = 0;
    std::unique_ptr<Values> values_;
};

}  // namespace rasterimport
