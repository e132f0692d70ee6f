// Isolated shallow-cell fix: widens every shallow node that stands alone between two
// deep nodes along X or Y into a 2 x 2 shallow block.
#pragma once

#include "gridfile.h"

namespace slopefix {

// Depth given to the deep nodes of a widened block: hmin as a double, minus 0.5.
double shallow_replacement_depth(float hmin);

// One pass over the interior nodes, column by column, in place; shallow means
// depth <= hmin. Prints nothing and cannot fail.
void widen_isolated_shallow_cells(gridio::Grid& grid, float hmin);

}  // namespace slopefix
