#include "slopefix/steepness.h"

#include <cmath>

#include "slopefix/lanes.h"
#include "slopefix/precheck.h"

namespace slopefix {

using gridio::extended;

extended steepness(double depth, float left, float right, float sscale) {
    const extended d = depth;
    const extended root = std::sqrt(static_cast<extended>(sscale) * d);
    const float s_left = static_cast<float>(std::fabs(d - left) / root);
    const float s_right = static_cast<float>(std::fabs(d - right) / root);
    return static_cast<extended>(s_left) + s_right;
}

double replacement_depth(float left, float right, const SteepnessSettings& s) {
    const extended step = static_cast<extended>(right) - left;
    const extended half = static_cast<extended>(s.thres) * 0.5L;
    const double formula = static_cast<double>(step * step / s.sscale / (half * half));
    const float high = left > right ? left : right;
    const float low = left > right ? right : left;
    if (formula > high || formula < low || std::isnan(formula))
        return static_cast<double>((static_cast<extended>(left) + right) * 0.5L);
    return formula;
}

namespace {

// Neighbour value: the depth rounded to single precision, or hmin below hmin.
float neighbour_value(double depth, float hmin) {
    return depth < hmin ? hmin : static_cast<float>(depth);
}

// The neighbour values of the exact test are the neighbours rounded to single precision
// and raised to hmin; the pre-check takes them unrounded, which differ by at most 2^-24
// of the neighbour, and adds this share of both as slack.
constexpr double rounding_slack = 0x1p-23;

// The pre-check: a wet node is not steep when (|D-L| + |D-R|)^2 < thres^2 sscale D by the
// margin (`scale` is thres^2 sscale (1 - margin)): the measure is that quotient within a
// relative 2^-23, each single-precision half rounded once. Marks the wet nodes that it
// does not settle.
lanes::Mask may_be_steep(lanes::Pair depth, lanes::Pair previous, lanes::Pair next,
                         lanes::Pair limit, lanes::Pair scale) {
    using namespace lanes;
    const Pair left = max(previous, limit);
    const Pair right = max(next, limit);
    const Pair slack = (abs(left) + abs(right)) * splat(rounding_slack);
    const Pair steps = abs(depth - left) + abs(depth - right) + slack;
    const Mask settled = precheck::depth_in_range(depth) & (steps * steps < scale * depth);
    return and_not(depth > limit, settled);
}

// Thresholds and scales for which the pre-check's products stay in range; others turn
// it off.
double precheck_scale(const SteepnessSettings& s) {
    if (!(s.thres > 1e-10f && s.thres < 1e10f && s.sscale > 0)) return 0;
    return static_cast<double>(s.thres) * s.thres * s.sscale * (1 - precheck::margin);
}

}  // namespace

SteepnessPass::SteepnessPass(gridio::Grid& grid, Axis axis, const SteepnessSettings& settings,
                             const char* header, std::int32_t& ncorr)
    : grid_(grid),
      axis_(axis),
      settings_(settings),
      step_(axis == Axis::x ? 1 : grid.nx),
      scale_(precheck_scale(settings)),
      reports_(header, ncorr) {}

NodeRange SteepnessPass::nodes() const {
    if (axis_ == Axis::x) return {2, grid_.nx - 1, 1, grid_.ny};
    return {1, grid_.nx, 2, grid_.ny - 1};
}

void SteepnessPass::visit_row(int j, int first, int last) {
    using namespace lanes;
    double* const row = grid_.row(j);
    const std::ptrdiff_t step = step_;
    const Pair limit = splat(settings_.hmin);
    const Pair scale = splat(scale_);
    walk_segment(
        first, last,
        [row, step, limit, scale](int i, int count) {
            const double* const node = row + (i - 1);
            return bits(may_be_steep(load(node, count), load(node - step, count),
                                     load(node + step, count), limit, scale));
        },
        [this, row, j](int i) { return correct(row + (i - 1), i, j); });
}

bool SteepnessPass::correct(double* node, int i, int j) {
    const double depth = *node;
    if (!(depth > settings_.hmin)) return false;
    const double previous = node[-step_];
    const double next = node[step_];
    const float left = neighbour_value(previous, settings_.hmin);
    const float right = neighbour_value(next, settings_.hmin);
    if (!(steepness(depth, left, right, settings_.sscale) > settings_.thres)) return false;
    *node = replacement_depth(left, right, settings_);
    reports_.hold({i, j, previous, depth, next, *node});
    return axis_ == Axis::x;
}

void correct_steepness(gridio::Grid& grid, Axis axis, const SteepnessSettings& settings,
                       std::int32_t& ncorr) {
    SteepnessPass pass(grid, axis, settings, nullptr, ncorr);
    Pass* const passes[] = {&pass};
    sweep(grid, passes);
}

}  // namespace slopefix
