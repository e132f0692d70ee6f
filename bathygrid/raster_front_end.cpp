/*
 * Replaces this process with the GDAL-built front end, first trying the folder beside this
 * executable and then the installed libexec folder.
 */
#include "bathygrid/raster_front_end.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bathygrid {

namespace {
constexpr const char* raster_front_end = "bathygrid-raster";
}  // namespace

void hand_over_to_raster_front_end(char** argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // When readlink fails, folder is empty, and the candidates become paths from the root.
    const std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : "";
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string candidates[] = {folder + "/" + raster_front_end,
                                      folder + "/../libexec/bathygrid/" + raster_front_end};
    int error = ENOENT;
    for (const std::string& candidate : candidates) {
        ::execv(candidate.c_str(), argv);
        // execv returns only on failure. ENOENT is reported only when both candidates are missing;
        // otherwise the message gives the last other error, such as EACCES.
        if (errno != ENOENT) error = errno;
    }
    std::fprintf(stderr, "bathygrid: cannot run %s beside %s: %s\n", raster_front_end,
                 folder.c_str(), std::strerror(error));
    std::exit(1);
}

}  // namespace bathygrid
