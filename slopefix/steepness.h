// Steepness correction: replaces wet depths whose steps to their two neighbours along
// one axis are too large for their depth, printing three lines per correction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gridio/extended.h"
#include "gridio/gridfile.h"
#include "slopefix/corrections.h"
#include "slopefix/sweep.h"

namespace slopefix {

struct SteepnessSettings {
    float hmin;
    float thres;
    float sscale = 5000.0f;
};

enum class Axis { x, y };

// The pass along `axis` over the raised depths, in place: the X pass skips the first and
// last column, the Y pass the first and last row. Each correction replaces the node's
// depth at once and is held back for the sweep to print after `header` (nullptr: no
// header line), numbered by `ncorr`.
class SteepnessPass final : public Pass {
  public:
    SteepnessPass(gridio::Grid& grid, Axis axis, const SteepnessSettings& settings,
                  const char* header, std::int32_t& ncorr);
    NodeRange nodes() const override;
    int reach() const override { return axis_ == Axis::y ? 1 : 0; }
    void visit_row(int j, int first, int last) override;
    CorrectionReports* reports() override { return &reports_; }

  private:
    // Tests the node exactly and corrects it when it is wet and steep; true when a
    // correction along X changed the next node's previous neighbour.
    bool correct(double* node, int i, int j);

    gridio::Grid& grid_;
    Axis axis_;
    SteepnessSettings settings_;
    std::ptrdiff_t step_;  // from a node to its next neighbour along the axis
    double scale_;         // of the pre-check; 0 turns it off
    CorrectionReports reports_;
};

// One pass along `axis` on its own: the corrections are printed, without a header, column
// by column and row by row within a column.
void correct_steepness(gridio::Grid& grid, Axis axis, const SteepnessSettings& settings,
                       std::int32_t& ncorr);

// The replacement depth of a steep node between neighbour values L and R: the formula
// value, or the mean of L and R when that lies outside [min(L,R), max(L,R)] or is not a
// number.
double replacement_depth(float left, float right, const SteepnessSettings& settings);

// The steepness measure sL + sR of depth `depth` between neighbour values L and R,
// without rounding the sum.
gridio::extended steepness(double depth, float left, float right, float sscale);

}  // namespace slopefix
