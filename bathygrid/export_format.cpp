#include "bathygrid/export_format.h"

#include <gdal_priv.h>

#include <cstring>
#include <sstream>
#include <string>

#include "bathygrid/errors.h"

namespace bathygrid {

namespace {

// Formats that create files but keep no values of their own in them.
constexpr const char* hold_no_values[] = {"VRT", "MEM"};

// The common formats offered when one is refused, in this order, where GDAL has them.
constexpr const char* common_formats[] = {"GTiff", "COG",  "netCDF", "HFA",
                                          "ENVI",  "SAGA", "AAIGrid"};

bool writes_rasters(GDALDriver* driver) {
    return driver && driver->GetMetadataItem(GDAL_DCAP_RASTER) &&
           (driver->GetMetadataItem(GDAL_DCAP_CREATE) ||
            driver->GetMetadataItem(GDAL_DCAP_CREATECOPY));
}

// Formats of text that write each value of a double-precision raster with all its digits,
// though they list no type beyond single precision.
constexpr const char* text_of_doubles[] = {"AAIGrid"};

// Whether `driver` lists `type` among the types it creates, or writes it as text.
bool creates_type(GDALDriver* driver, const std::string& type) {
    for (const char* text : text_of_doubles)
        if (type == "Float64" && EQUAL(driver->GetDescription(), text)) return true;
    const char* types = driver->GetMetadataItem(GDAL_DMD_CREATIONDATATYPES);
    if (!types) return false;
    std::istringstream names(types);
    for (std::string name; names >> name;)
        if (name == type) return true;
    return false;
}

bool holds_values(const std::string& name) {
    for (const char* none : hold_no_values)
        if (EQUAL(name.c_str(), none)) return false;
    return true;
}

bool suits(GDALDriver* driver, const std::string& name, const std::string& type) {
    return writes_rasters(driver) && holds_values(name) && creates_type(driver, type);
}

std::string suitable_formats(const std::string& type) {
    std::string list;
    for (const char* name : common_formats)
        if (suits(GetGDALDriverManager()->GetDriverByName(name), name, type))
            list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

}  // namespace

void check_export_format(const ExportFormat& format) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
    if (!writes_rasters(driver))
        throw UsageError{"--format " + format.driver + ": not a raster format that GDAL writes"};
    if (!suits(driver, format.driver, format.type))
        throw UsageError{"--format " + format.driver + ": cannot hold " + format.type +
                         " heights in its file; write one of " + suitable_formats(format.type)};
}

}  // namespace bathygrid
