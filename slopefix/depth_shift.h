// Raising and lowering every depth by the wave height.
#pragma once

#include "gridfile.h"

namespace slopefix {

// Adds `amount` to every depth (a negative amount lowers), each sum formed with a 64-bit
// significand and rounded once to double.
void shift_depths(gridio::Grid& grid, long double amount);

}  // namespace slopefix
