// The one line that the front end prints for each step, made from the step's typed result.
#pragma once

#include <cstdint>
#include <string>

#include "bathygrid/library_steps.h"

namespace bathygrid {

// "NX x NY".
std::string grid_size(std::int64_t nx, std::int64_t ny);

// "NX x NY nodes, K no-data values replaced by 0".
std::string imported_summary(const ImportOutcome& imported);

// "N corrections; largest stable time step T s at i,j = I J (LON E, LAT N), depth D m",
// the step and the depth as slopefix shows them; ", limited by no node" when none limits it.
std::string fix_summary(const FixOutcome& fixed);

}  // namespace bathygrid
