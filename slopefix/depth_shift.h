// Raising and lowering every depth by the wave height.
#pragma once

#include <cstddef>

#include "gridfile.h"

namespace slopefix {

// Adds `amount` to every depth (a negative amount lowers), each sum formed with a 64-bit
// significand and rounded once to double.
void shift_depths(gridio::Grid& grid, long double amount);

// The same for `count` depths from `first` on.
void shift_row(double* first, std::size_t count, long double amount);

}  // namespace slopefix
