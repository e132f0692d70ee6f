#include "steepness.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstddef>
#include <vector>

#include "depth_shift.h"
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

// Marks the nodes of one row of a strip that may be steep: wet, and not settled by the
// quick test, with the neighbours as they stand. The neighbour values of the exact test
// are the neighbours rounded to single precision and raised to hmin; unrounded, they
// differ from those by at most 2^-24 of the neighbour, which the slack covers.
// Returns whether any node is marked.
bool mark_candidates(const double* depth, const double* previous, const double* next, int count,
                     float hmin, const GentleTest& gentle, unsigned char* candidate) {
    const double limit = hmin;
    const double scale = gentle.scale;
    int k = 0;
    int any = 0;
#ifdef __SSE2__
    // Two nodes at a time; the same operations as the loop below.
    const __m128d limits = _mm_set1_pd(limit);
    const __m128d scales = _mm_set1_pd(scale);
    const __m128d smallest = _mm_set1_pd(1e-30);
    const __m128d largest = _mm_set1_pd(1e30);
    const __m128d slack_share = _mm_set1_pd(0x1p-23);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    for (; k + 2 <= count; k += 2) {
        const __m128d d = _mm_loadu_pd(depth + k);
        const __m128d left = _mm_max_pd(_mm_loadu_pd(previous + k), limits);
        const __m128d right = _mm_max_pd(_mm_loadu_pd(next + k), limits);
        const __m128d slack =
            _mm_mul_pd(_mm_add_pd(_mm_and_pd(left, magnitude), _mm_and_pd(right, magnitude)), slack_share);
        const __m128d steps = _mm_add_pd(
            _mm_add_pd(_mm_and_pd(_mm_sub_pd(d, left), magnitude), _mm_and_pd(_mm_sub_pd(d, right), magnitude)),
            slack);
        const __m128d settled = _mm_and_pd(
            _mm_and_pd(_mm_cmpgt_pd(d, smallest), _mm_cmplt_pd(d, largest)),
            _mm_cmplt_pd(_mm_mul_pd(steps, steps), _mm_mul_pd(scales, d)));
        const int marks = _mm_movemask_pd(_mm_andnot_pd(settled, _mm_cmpgt_pd(d, limits)));
        candidate[k] = static_cast<unsigned char>(marks & 1);
        candidate[k + 1] = static_cast<unsigned char>(marks >> 1);
        any |= marks;
    }
#endif
    for (; k < count; ++k) {
        const double d = depth[k];
        const double left = previous[k] > limit ? previous[k] : limit;
        const double right = next[k] > limit ? next[k] : limit;
        const double slack = (std::fabs(left) + std::fabs(right)) * 0x1p-23;
        const double steps = std::fabs(d - left) + std::fabs(d - right) + slack;
        const bool settled = d > 1e-30 && d < 1e30 && steps * steps < scale * d;
        candidate[k] = static_cast<unsigned char>(d > limit && !settled);
        any |= candidate[k];
    }
    return any != 0;
}

// Asks for `count` depths from `first` on to be brought into the cache: the rows of a
// strip lie far apart in memory, where the hardware does not foresee the next one.
void prefetch_segment(const double* first, int count) {
    constexpr int per_line = 64 / sizeof(double);
    for (int k = 0; k < count; k += per_line) __builtin_prefetch(first + k);
    __builtin_prefetch(first + count - 1);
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
namespace {

// The pass along `axis`; with `raise`, each row of a strip first has its columns that no
// earlier strip raised (up to the next neighbour) raised by *raise, so that every depth is
// raised once before the pass reads it.
void sweep(gridio::Grid& g, Axis axis, const SteepnessSettings& s, std::int32_t& ncorr,
           const long double* raise) {
    const int di = axis == Axis::x ? 1 : 0;
    const int dj = axis == Axis::y ? 1 : 0;
    const std::ptrdiff_t step = axis == Axis::x ? 1 : g.nx;
    const int width = strip_width(g.ny);
    const GentleTest gentle(s);
    std::vector<std::vector<Correction>> held_back(static_cast<std::size_t>(width));
    std::vector<unsigned char> candidate(static_cast<std::size_t>(width));
    int raised = 0;  // columns 1..raised are raised in every row
    for (int first = 1 + di; first <= g.nx - di; first += width) {
        const int last = std::min(first + width - 1, g.nx - di);
        const int count = last - first + 1;
        const int raise_to = std::min(last + 1, g.nx);
        for (int j = 1 + dj; j <= g.ny - dj; ++j) {
            double* const row = &g.at(first, j);
            if (raise) shift_row(&g.at(raised + 1, j), static_cast<std::size_t>(raise_to - raised), *raise);
            if (j + 2 <= g.ny) prefetch_segment(row + 2 * std::ptrdiff_t{g.nx} - 1, count + 2);
            if (!mark_candidates(row, row - step, row + step, count, s.hmin, gentle, candidate.data()))
                continue;
            bool previous_replaced = false;
            for (int k = 0; k < count; ++k) {
                // Along X a replacement is the next node's previous neighbour, which the
                // marking has not seen: that node gets the full test.
                if (!candidate[static_cast<std::size_t>(k)] && !previous_replaced) continue;
                double* const node = row + k;
                Correction c{first + k, j, 0, 0, 0, 0};
                const bool replaced = correct_node(*node, node[-step], node[step], s, gentle, c);
                previous_replaced = replaced && axis == Axis::x;
                if (!replaced) continue;
                if (k == 0)
                    report(c, ncorr);
                else
                    held_back[static_cast<std::size_t>(k)].push_back(c);
            }
        }
        raised = raise_to;
        for (std::vector<Correction>& column : held_back) {
            for (const Correction& c : column) report(c, ncorr);
            column.clear();
        }
    }
    if (raise && raised < g.nx) shift_depths(g, *raise);  // a pass that visits nothing
}

}  // namespace

void correct_steepness(gridio::Grid& g, Axis axis, const SteepnessSettings& s, std::int32_t& ncorr) {
    sweep(g, axis, s, ncorr, nullptr);
}

void raise_and_correct_along_x(gridio::Grid& g, float hwave, const SteepnessSettings& s,
                               std::int32_t& ncorr) {
    const long double raise = hwave;
    sweep(g, Axis::x, s, ncorr, &raise);
}

}  // namespace slopefix
