// What to do about a failure report: one plain sentence for the report's first line.
#pragma once

#include <string>

namespace bathygrid {

// The advice for the failure report `report` (its first line decides); a general pointer
// to the manual when the report is not one the programs make.
std::string advice_for(const std::string& report);

}  // namespace bathygrid
