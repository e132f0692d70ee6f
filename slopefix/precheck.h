// The bounds within which the double-precision pre-checks of the passes are sound. A
// pre-check settles a node only where its conclusion holds for the exact test too; any
// node it does not settle gets the exact test.
#pragma once

#include "slopefix/lanes.h"

namespace slopefix::precheck {

// Depths whose squares and products with the pass scales stay far from underflow and
// overflow in double precision; other depths always get the exact test.
constexpr double smallest_depth = 1e-30;
constexpr double largest_depth = 1e30;

// Relative margin by which a pre-check clears its threshold: it covers the roundings of
// the pre-check itself and those of the single-precision results of the exact test (each
// rounded once, a relative 2^-24 at most).
constexpr double margin = 0x1p-17;

// Lanes whose depth lies strictly between smallest_depth and largest_depth.
inline lanes::Mask depth_in_range(lanes::Pair depth) {
    return (depth > lanes::splat(smallest_depth)) & (depth < lanes::splat(largest_depth));
}

}  // namespace slopefix::precheck
