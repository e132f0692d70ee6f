// The dialogue of gridthin after the grid is read: the grid's dimensions and area, the
// window and strides asked along X and then Y, and the thinned grid written.
#pragma once

#include "gridio/answers.h"
#include "gridio/gridfile.h"

namespace gridthin {

// Shows the dimensions and area of `grid`, asks the stride, first and last index along X
// and then along Y from `answers` (each index echoed with its coordinate), and writes the
// window at those strides to `output` with its new dimensions. An index outside the grid
// (125 "subscript out of bounds", context "window index"), a zero stride (context "zero
// stride") or a window whose counts keep no node or differ from the nodes written
// (context "window and stride") is fatal, as is every failure of the writing. Returns
// the window written.
gridio::Window thin_grid(const gridio::Grid& grid, gridio::Answers& answers,
                         gridio::GridOutput output);

}  // namespace gridthin
