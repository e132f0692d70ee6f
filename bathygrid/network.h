// Whether a raster name reaches the network, and keeping GDAL off it: the front end reads
// remote rasters only when asked to with --allow-network.
#pragma once

#include <string>

namespace bathygrid {

// Whether `name` (a file, a subdataset name or a chain of virtual file systems) names a
// remote source: a URL or one of GDAL's network file systems (/vsicurl/, /vsis3/...).
bool names_remote_source(const std::string& name);

// Sets the GDAL configuration for a run that must not reach the network: the drivers
// that only talk to servers are skipped and /vsicurl/ and the file systems built on it
// open nothing. Call before GDAL registers its drivers.
void keep_gdal_off_the_network();

}  // namespace bathygrid
