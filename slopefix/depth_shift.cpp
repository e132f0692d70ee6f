#include "depth_shift.h"

#include "lanes.h"

namespace slopefix {

DepthShift::DepthShift(gridio::Grid& grid, gridio::extended amount)
    : grid_(grid),
      amount_(amount),
      step_(static_cast<double>(amount)),
      quick_(static_cast<gridio::extended>(step_) == amount) {}

// The sum s in double precision and its exact error e (Knuth's two-sum) say where the
// exact sum lies. With |e| below 2^-55 |s|, less than a quarter unit in the last place of
// s, rounding the exact sum to a 64-bit significand and then to double gives s again (at
// worst a tie that goes to s, a power of two). Other sums take the extended-precision
// path, for both nodes of the pair.
int DepthShift::screen(int j, int i, int count) {
    const int all = count == 2 ? 3 : 1;
    if (!quick_) return all;
    using namespace lanes;
    double* const node = &grid_.at(i, j);
    const Pair a = load(node, count);
    const Pair b = splat(step_);
    const Pair s = a + b;
    const Pair bb = s - a;
    const Pair e = (a - (s - bb)) + (b - bb);
    const Mask close = abs(e) < abs(s) * splat(0x1p-55);
    if ((bits(close) & all) != all) return all;
    store(node, s, count);
    return 0;
}

void DepthShift::visit_row(int j, int first, int last) {
    walk_segment(*this, j, first, last);
}

bool DepthShift::visit(int j, int i) {
    double& node = grid_.at(i, j);
    node = static_cast<double>(node + amount_);
    return false;
}

void shift_depths(gridio::Grid& grid, gridio::extended amount) {
    DepthShift shift(grid, amount);
    Pass* const passes[] = {&shift};
    sweep(grid, passes);
}

}  // namespace slopefix
