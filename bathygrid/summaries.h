// The one line that the front end prints for each step, made from the step's typed result.
#pragma once

#include <cstdint>
#include <string>

#include "bathygrid/library_steps.h"

namespace bathygrid {

// "NX x NY".
std::string grid_size(std::int64_t nx, std::int64_t ny);

// "NX x NY nodes, K no-data values replaced by 0 (P % of the nodes)": P to a tenth, "0"
// for none and "under 0.1" for fewer.
std::string imported_summary(const ImportOutcome& imported);

// The warning that the no-data nodes, when above 1 % of them, became a 0 m shore; empty
// otherwise.
std::string no_data_warning(const ImportOutcome& imported);

// "N corrections; largest stable time step T s at i,j = I J (LON E, LAT N), depth D m",
// the step and the depth as slopefix shows them; ", limited by no node" when none limits it.
std::string fix_summary(const FixOutcome& fixed);

}  // namespace bathygrid
