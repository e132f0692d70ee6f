#include "steepness.h"

#include <cmath>

#include "freewrite.h"
#include "units.h"

namespace slopefix {

long double steepness(double depth, float left, float right, float sscale) {
    const long double d = depth;
    const long double root = std::sqrt(static_cast<long double>(sscale) * d);
    const float s_left = static_cast<float>(std::fabs(d - left) / root);
    const float s_right = static_cast<float>(std::fabs(d - right) / root);
    return static_cast<long double>(s_left) + s_right;
}

double replacement_depth(float left, float right, const SteepnessSettings& s) {
    const long double step = static_cast<long double>(right) - left;
    const long double half = static_cast<long double>(s.thres) * 0.5L;
    const double formula = static_cast<double>(step * step / s.sscale / (half * half));
    const float high = left > right ? left : right;
    const float low = left > right ? right : left;
    if (formula > high || formula < low || std::isnan(formula))
        return static_cast<double>((static_cast<long double>(left) + right) * 0.5L);
    return formula;
}

namespace {

// Neighbour value: the depth rounded to single precision, or hmin below hmin.
float neighbour_value(double depth, float hmin) {
    return depth < hmin ? hmin : static_cast<float>(depth);
}

void correct_node(double& node, double previous, double next, int i, int j,
                  const SteepnessSettings& s, std::int32_t& ncorr) {
    const double depth = node;
    if (!(depth > s.hmin)) return;
    const float left = neighbour_value(previous, s.hmin);
    const float right = neighbour_value(next, s.hmin);
    if (!(steepness(depth, left, right, s.sscale) > s.thres)) return;
    ++ncorr;
    gridio::freewrite(gridio::stdout_unit, ncorr, " point: i,j=", i, j);
    gridio::freewrite(gridio::stdout_unit, "Original :", previous, depth, next);
    node = replacement_depth(left, right, s);
    gridio::freewrite(gridio::stdout_unit, "Corrected:", previous, node, next);
}

}  // namespace

void correct_steepness(gridio::Grid& g, Axis axis, const SteepnessSettings& s, std::int32_t& ncorr) {
    const int di = axis == Axis::x ? 1 : 0;
    const int dj = axis == Axis::y ? 1 : 0;
    for (int i = 1 + di; i <= g.nx - di; ++i)
        for (int j = 1 + dj; j <= g.ny - dj; ++j)
            correct_node(g.at(i, j), g.at(i - di, j - dj), g.at(i + di, j + dj), i, j, s, ncorr);
}

}  // namespace slopefix
