// Where the three programs are: beside the front end when installed, or in the build tree.
#pragma once

#include <string>

namespace bathygrid {

// The path of program `name` ("rasterimport", "gridthin", "slopefix"): beside this
// executable, else in the build tree's layout (../name/name). Throws RunFailure.
std::string program_path(const std::string& name);

}  // namespace bathygrid
