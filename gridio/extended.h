// The working precision of the programs' sums, products and roots: values formed with a
// 64-bit significand and rounded to single or double precision only where they are
// stored. The bytes the programs write depend on it.
#pragma once

#include <limits>

namespace gridio {

// x87 extended precision. Where long double has another significand (53 bits on many
// ARM and Windows targets, 113 on others) the build stops here rather than writing
// different numbers.
using extended = long double;

static_assert(std::numeric_limits<extended>::digits == 64,
              "bathygrid needs a long double with a 64-bit significand (x87 extended precision); "
              "with any other the programs would write different bytes");

}  // namespace gridio
