#include "bathygrid/network.h"

#include <cpl_conv.h>

#include <algorithm>
#include <cctype>

namespace bathygrid {

namespace {

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether `text` holds `prefix` followed by '/', '_' (as in "_streaming/") or '?' (as in
// "/vsicurl?url=").
bool holds_file_system(const std::string& text, const std::string& prefix) {
    for (std::size_t at = text.find(prefix); at != std::string::npos;
         at = text.find(prefix, at + 1)) {
        const std::size_t after = at + prefix.size();
        if (after < text.size() && (text[after] == '/' || text[after] == '_' || text[after] == '?'))
            return true;
    }
    return false;
}

}  // namespace

bool names_remote_source(const std::string& name) {
    const std::string text = lower_case(name);
    for (const char* scheme : {"http://", "https://", "ftp://"})
        if (text.find(scheme) != std::string::npos) return true;
    for (const char* system : {"/vsicurl", "/vsis3", "/vsigs", "/vsiaz", "/vsiadls", "/vsioss",
                               "/vsiswift", "/vsihdfs", "/vsiwebhdfs"})
        if (holds_file_system(text, system)) return true;
    return false;
}

void keep_gdal_off_the_network() {
    // Drivers whose datasets live on servers (web map services, cloud catalogues, a
    // database): registered, they would connect while probing a name.
    CPLSetConfigOption("GDAL_SKIP",
                       "HTTP WMS WMTS WCS OGCAPI DAAS EEDA PLMOSAIC STACIT STACTA PostGISRaster "
                       "KMLSUPEROVERLAY");
    // /vsicurl/ and the cloud file systems built on it open only this name, which no
    // source takes: a VRT that refers to a remote file then fails to open it instead of
    // fetching it.
    CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_FILENAME", "/vsicurl/network-not-allowed");
}

}  // namespace bathygrid
