// Stable time-step estimate: the largest step, at most 60 s, for which a long wave
// crosses at most one cell spacing at every wet node.
#pragma once

#include <cstdint>
#include <vector>

#include "gridfile.h"

namespace slopefix {

// Spacings in metres between neighbouring coordinates: (c[k+1] - c[k]) * 111320, signed;
// one fewer than the coordinates.
std::vector<double> spacings(const std::vector<double>& coordinates);

struct TimeStep {
    float dtmax = 60.0f;
    std::int32_t idt = 0;  // 0 when no node gave a candidate below 60
    std::int32_t jdt = 0;
};

// Smallest candidate over the wet nodes of columns 1..nx-1 and rows 1..ny-1; of equal
// candidates the first in column-by-column order wins.
TimeStep stable_time_step(const gridio::Grid& grid, const std::vector<double>& h1,
                          const std::vector<double>& h2);

// Lowers every depth by `hwave` (as shift_depths does) and finds, in the same sweep, the
// stable time step of the lowered grid.
TimeStep lower_and_find_time_step(gridio::Grid& grid, float hwave, const std::vector<double>& h1,
                                  const std::vector<double>& h2);

// Writes "Maximum dt=" and "at depth ... m; i,j=" with the limiting node (depth 0. and
// indices 0 0 when no node limits the step).
void report_time_step(const gridio::Grid& grid, const TimeStep& step);

}  // namespace slopefix
