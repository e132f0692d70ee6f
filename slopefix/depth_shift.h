// Raising and lowering every depth by the wave height.
#pragma once

#include "extended.h"
#include "gridfile.h"
#include "sweep.h"

namespace slopefix {

// The pass that adds `amount` to every depth (a negative amount lowers), each sum formed
// with a 64-bit significand and rounded once to double.
class DepthShift final : public Pass {
  public:
    DepthShift(gridio::Grid& grid, gridio::extended amount);
    NodeRange nodes() const override { return {1, grid_.nx, 1, grid_.ny}; }
    void visit_row(int j, int first, int last) override;

    // Shifts the `count` nodes from (i, j) on where double precision gives the same sums;
    // marks the others.
    int screen(int j, int i, int count);
    // Shifts node (i, j) with a 64-bit significand.
    bool visit(int j, int i);

  private:
    gridio::Grid& grid_;
    gridio::extended amount_;
    double step_;  // amount_ in double precision
    bool quick_;   // whether amount_ is a double, so that the quick sums may hold
};

// Runs the shift over the whole grid on its own.
void shift_depths(gridio::Grid& grid, gridio::extended amount);

}  // namespace slopefix
