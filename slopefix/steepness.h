// Steepness correction: replaces wet depths whose steps to their two neighbours along
// one axis are too large for their depth, printing three lines per correction.
#pragma once

#include <cstdint>

#include "gridfile.h"

namespace slopefix {

struct SteepnessSettings {
    float hmin;
    float thres;
    float sscale = 5000.0f;
};

enum class Axis { x, y };

// One pass along `axis` over the raised depths, in place, with the results of a walk
// column by column and row by row within a column; the X pass skips the first and last
// column, the Y pass the first and last row. Each correction adds one to `ncorr` and
// writes its three lines to standard output, in the order of that walk.
void correct_steepness(gridio::Grid& grid, Axis axis, const SteepnessSettings& settings,
                       std::int32_t& ncorr);

// Raises every depth by `hwave` (as shift_depths does) and runs the X pass over the
// raised depths, in one sweep: each strip of columns is raised row by row just before the
// pass reads it.
void raise_and_correct_along_x(gridio::Grid& grid, float hwave, const SteepnessSettings& settings,
                               std::int32_t& ncorr);

// The replacement depth of a steep node between neighbour values L and R: the formula
// value, or the mean of L and R when that lies outside [min(L,R), max(L,R)] or is not a
// number.
double replacement_depth(float left, float right, const SteepnessSettings& settings);

// The steepness measure sL + sR of depth `depth` between neighbour values L and R,
// without rounding the sum.
long double steepness(double depth, float left, float right, float sscale);

}  // namespace slopefix
