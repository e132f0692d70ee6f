// Raising and lowering every depth by the wave height.
#pragma once

#include "gridio/extended.h"
#include "gridio/gridfile.h"
#include "slopefix/sweep.h"

namespace slopefix {

// The pass that adds `amount` to every depth (a negative amount lowers), each sum formed
// with a 64-bit significand and rounded once to double.
class DepthShift final : public Pass {
  public:
    DepthShift(gridio::Grid& grid, gridio::extended amount);
    NodeRange nodes() const override;
    void visit_row(int j, int first, int last) override;

  private:
    // How the sums are formed. Adding -0 leaves every depth as it is; adding +0 changes
    // only a depth of -0, to +0. Another amount that is a double gives most sums in double
    // precision, which a check finds; any other amount needs the 64-bit significand.
    enum class Sums { none, zero_signs, checked, extended };

    gridio::Grid& grid_;
    gridio::extended amount_;
    double step_;  // amount_ in double precision
    Sums sums_;
};

// Runs the shift over the whole grid on its own.
void shift_depths(gridio::Grid& grid, gridio::extended amount);

}  // namespace slopefix
