#include "slopefix/depth_shift.h"

#include <cmath>

#include "slopefix/lanes.h"

namespace slopefix {

namespace {

// The sum s in double precision and its exact error e (Knuth's two-sum) say where the
// exact sum lies. With |e| below 2^-55 |s|, less than a quarter unit in the last place of
// s, rounding the exact sum to a 64-bit significand and then to double gives s again (at
// worst a tie that goes to s, a power of two). Returns the lanes where s is the sum.
lanes::Mask sum_is_exact_enough(lanes::Pair a, lanes::Pair b, lanes::Pair s) {
    using namespace lanes;
    const Pair bb = s - a;
    const Pair e = (a - (s - bb)) + (b - bb);
    return abs(e) < abs(s) * splat(0x1p-55);
}

}  // namespace

DepthShift::DepthShift(gridio::Grid& grid, gridio::extended amount)
    : grid_(grid), amount_(amount), step_(static_cast<double>(amount)) {
    if (amount == 0)
        sums_ = std::signbit(amount) ? Sums::none : Sums::zero_signs;
    else if (static_cast<gridio::extended>(step_) == amount)
        sums_ = Sums::checked;
    else
        sums_ = Sums::extended;
}

NodeRange DepthShift::nodes() const {
    if (sums_ == Sums::none) return {1, 0, 1, 0};
    return {1, grid_.nx, 1, grid_.ny};
}

// Nodes whose double sum is not the sum get the extended one, both nodes of a pair.
void DepthShift::visit_row(int j, int first, int last) {
    using namespace lanes;
    double* const row = grid_.row(j);
    const gridio::extended amount = amount_;
    const auto exact = [row, amount](int i) {
        double& node = row[i - 1];
        node = static_cast<double>(node + amount);
        return false;
    };
    const Pair b = splat(step_);
    const Sums sums = sums_;
    walk_segment(
        first, last,
        [row, b, sums](int i, int count) {
            const int all = count == 2 ? 3 : 1;
            if (sums == Sums::extended) return all;
            double* const node = row + (i - 1);
            const Pair a = load(node, count);
            if (sums == Sums::zero_signs) return bits(a == splat(0)) & all;
            const Pair s = a + b;
            if (sums == Sums::checked && (bits(sum_is_exact_enough(a, b, s)) & all) != all)
                return all;
            store(node, s, count);
            return 0;
        },
        exact);
}

void shift_depths(gridio::Grid& grid, gridio::extended amount) {
    DepthShift shift(grid, amount);
    Pass* const passes[] = {&shift};
    sweep(grid, passes);
}

}  // namespace slopefix
