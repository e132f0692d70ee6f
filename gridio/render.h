// Number renderings of the record library: free-format reals and fixed real fields.
#pragma once

#include <string>

namespace gridio {

// Appends the free-format rendering of x: "  0." for a zero, else a blank, a minus sign
// or a blank, and "%.9G" of |x| made to hold a point ("  60.", " -0.5", "  1.E+10").
void append_free_real(std::string& out, double x);

// Writes exactly `width` characters at `out`: x rounded to `decimals` decimals as
// "%#.*f" gives it, right-aligned, without a minus sign on a value that rounds to zero,
// with the leading 0 dropped when only that makes it fit, else `width` asterisks.
void render_field(char* out, double x, int width, int decimals);

}  // namespace gridio
