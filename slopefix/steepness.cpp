#include "steepness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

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

// One correction as its three report lines show it.
struct Correction {
    int i, j;
    double previous, original, next, corrected;
};

void report(const Correction& c, std::int32_t& ncorr) {
    ++ncorr;
    gridio::freewrite(gridio::stdout_unit, ncorr, " point: i,j=", c.i, c.j);
    gridio::freewrite(gridio::stdout_unit, "Original :", c.previous, c.original, c.next);
    gridio::freewrite(gridio::stdout_unit, "Corrected:", c.previous, c.corrected, c.next);
}

// A quick test that settles most nodes without the extended-precision measure. The
// measure is (|D-L| + |D-R|) / sqrt(sscale D) within a relative 2^-23 (each single half
// is rounded once); comparing squares in double with a margin of 2^-17 therefore only
// ever answers "not steep" where the exact test does too. Nodes near the threshold, and
// thresholds or depths far outside everyday magnitudes, get the exact test.
struct GentleTest {
    double scale = 0;  // thres^2 sscale (1 - 2^-17); 0 turns the quick test off

    explicit GentleTest(const SteepnessSettings& s) {
        if (s.thres > 1e-10f && s.thres < 1e10f && s.sscale > 0)
            scale = static_cast<double>(s.thres) * s.thres * s.sscale * (1 - 0x1p-17);
    }
    bool surely_not_steep(double depth, float left, float right) const {
        if (!(depth > 1e-30 && depth < 1e30)) return false;
        const double steps = std::fabs(depth - left) + std::fabs(depth - right);
        return steps * steps < scale * depth;
    }
};

// Tests the node between `previous` and `next` and, when it is wet and steep, replaces
// it and returns true with the correction in `c`.
bool correct_node(double& node, double previous, double next, const SteepnessSettings& s,
                  const GentleTest& gentle, Correction& c) {
    const double depth = node;
    if (!(depth > s.hmin)) return false;
    const float left = neighbour_value(previous, s.hmin);
    const float right = neighbour_value(next, s.hmin);
    if (gentle.surely_not_steep(depth, left, right)) return false;
    if (!(steepness(depth, left, right, s.sscale) > s.thres)) return false;
    node = replacement_depth(left, right, s);
    c.previous = previous;
    c.original = depth;
    c.next = next;
    c.corrected = node;
    return true;
}

// Columns taken together in one sweep over the rows: wide enough to read each row in
// whole cache lines, narrow enough that the corrections held back stay few.
int strip_width(std::int32_t rows) {
    constexpr std::int64_t held_back_limit = 1 << 19;
    return static_cast<int>(std::min<std::int64_t>(128, 1 + held_back_limit / std::max(rows, 1)));
}

}  // namespace

// A node reads only its two neighbours along the pass axis: the previous one already
// visited, the next one not yet. Sweeping a strip of columns row by row keeps that, so
// every depth comes out as in a column-by-column walk, and so do the report lines: the
// strip's first column reports at once, its other columns after the strip, each column
// in row order.
void correct_steepness(gridio::Grid& g, Axis axis, const SteepnessSettings& s, std::int32_t& ncorr) {
    const int di = axis == Axis::x ? 1 : 0;
    const int dj = axis == Axis::y ? 1 : 0;
    const std::ptrdiff_t step = axis == Axis::x ? 1 : g.mm;
    const int width = strip_width(g.ny);
    const GentleTest gentle(s);
    std::vector<std::vector<Correction>> held_back(static_cast<std::size_t>(width));
    for (int first = 1 + di; first <= g.nx - di; first += width) {
        const int last = std::min(first + width - 1, g.nx - di);
        for (int j = 1 + dj; j <= g.ny - dj; ++j) {
            double* node = &g.at(first, j);
            for (int i = first; i <= last; ++i, ++node) {
                Correction c{i, j, 0, 0, 0, 0};
                if (!correct_node(*node, node[-step], node[step], s, gentle, c)) continue;
                if (i == first)
                    report(c, ncorr);
                else
                    held_back[static_cast<std::size_t>(i - first)].push_back(c);
            }
        }
        for (std::vector<Correction>& column : held_back) {
            for (const Correction& c : column) report(c, ncorr);
            column.clear();
        }
    }
}

}  // namespace slopefix
