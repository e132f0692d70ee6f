// The colour scale of a map of depths: classes bounded by round values that lie close
// together near the coast and far apart in deep water, so that the shallow band gets as
// many colours as the deep one; land (negative depth) in greys, water in blues.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bathygrid {

struct Colour {
    int red, green, blue;
};

// Depths from `low` to `high` (metres, negative is land), shaded from `low_colour` to
// `high_colour`.
struct ColourClass {
    double low, high;
    Colour low_colour, high_colour;
};

// 0, then the values 1, 2 and 5 times a power of ten from the first one of at least
// extent / span up to the first one of at least `extent`. Empty when `extent` is not above 0.
std::vector<double> round_bounds(double extent, double span);

// The classes for depths from `shallowest` to `deepest`, in increasing depth, covering
// both; `hmin`, when given and inside the water's range, is a class bound as well. A grid
// that is all 0 gets one water class from 0 to 1.
std::vector<ColourClass> depth_scale(double shallowest, double deepest, std::optional<double> hmin);

// The classes as a colour palette table ("low r/g/b high r/g/b" lines), depths below the
// first class in its colour, beyond the last in the last one's.
std::string palette_text(const std::vector<ColourClass>& classes);

}  // namespace bathygrid
