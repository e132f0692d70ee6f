// The raster formats an export may write: GDAL drivers that create a file holding the
// heights as real values of the precision asked for.
#pragma once

#include <string>

namespace bathygrid {

struct ExportFormat {
    std::string driver = "GTiff";  // GDAL's short name
    std::string type = "Float64";  // the heights' type: "Float64" or "Float32"
};

// Throws UsageError for a driver GDAL does not have, or one that cannot put real values of
// `format.type` into its file (a format of bytes such as PNG, or VRT and MEM, which hold
// no values); the message names the common formats at hand that can.
void check_export_format(const ExportFormat& format);

}  // namespace bathygrid
