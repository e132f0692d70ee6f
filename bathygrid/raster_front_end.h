// The front end built with GDAL, which reads and writes rasters (import, export, map): the
// front end without it hands those subcommands over to it.
#pragma once

namespace bathygrid {

// Replaces this process by the front end built with GDAL, run with the same arguments
// `argv`: beside this executable (the build tree) or in ../libexec/bathygrid (installed).
// Returns only when that front end cannot be run, after saying so on standard error, with
// exit status 1.
[[noreturn]] void hand_over_to_raster_front_end(char** argv);

}  // namespace bathygrid
