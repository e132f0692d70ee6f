#include "slopefix/timestep.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gridio/freewrite.h"
#include "gridio/units.h"
#include "slopefix/lanes.h"
#include "slopefix/precheck.h"

namespace slopefix {

using gridio::extended;

namespace {
constexpr double metres_per_degree = 111320.0;
constexpr float gravity = 9.8f;
constexpr float radians_per_degree = 0.017453292f;
}  // namespace

std::vector<double> spacings(const std::vector<double>& c) {
    std::vector<double> h;
    for (std::size_t k = 0; k + 1 < c.size(); ++k)
        h.push_back(
            static_cast<double>((static_cast<extended>(c[k + 1]) - c[k]) * metres_per_degree));
    return h;
}

namespace {

// cos of each row's latitude in radians, the product rounded to double first.
std::vector<double> latitude_factors(const gridio::Grid& g) {
    std::vector<double> factors;
    for (int j = 1; j <= g.ny - 1; ++j)
        factors.push_back(
            std::cos(static_cast<double>(static_cast<extended>(g.y(j)) * radians_per_degree)));
    return factors;
}

// The pre-check: a node whose X and Y spacings (with the latitude factor) are positive
// and, squared, both at least `shortest` (their smallest square over the row) with
// `shortest` > dtmax^2 g d by the margin (`scale` is dtmax^2 g (1 + margin), infinite
// when no node can be settled) has both candidates, each rounded once to single, above
// dtmax, so it cannot limit the step. Marks the wet nodes that it does not settle.
lanes::Mask may_limit(lanes::Pair depth, lanes::Pair shortest, lanes::Pair scale) {
    using namespace lanes;
    const Mask settled = precheck::depth_in_range(depth) & (shortest > scale * depth);
    return and_not(depth > splat(0), settled);
}

double precheck_scale(float dtmax) {
    if (!(dtmax > 0)) return std::numeric_limits<double>::infinity();
    return static_cast<double>(dtmax) * dtmax * gravity * (1 + precheck::margin);
}

// The smallest positive spacing of `h1` (infinite when there is none), and the columns
// whose spacing is not positive, which the pre-check leaves to the exact test.
double smallest_positive(const std::vector<double>& h1) {
    double smallest = std::numeric_limits<double>::infinity();
    for (double h : h1)
        if (h > 0 && h < smallest) smallest = h;
    return smallest;
}

std::vector<int> columns_not_positive(const std::vector<double>& h1) {
    std::vector<int> columns;
    for (std::size_t k = 0; k < h1.size(); ++k)
        if (!(h1[k] > 0)) columns.push_back(static_cast<int>(k) + 1);
    return columns;
}

}  // namespace

TimeStepSearch::TimeStepSearch(const gridio::Grid& g, const std::vector<double>& h1,
                               const std::vector<double>& h2)
    : grid_(g),
      h1_(h1),
      h2_(h2),
      factors_(latitude_factors(g)),
      smallest_h1_(smallest_positive(h1)),
      unsettled_columns_(columns_not_positive(h1)),
      scale_(precheck_scale(best_.dtmax)) {}

// The X spacing of a column, fl(factor h1), is at least fl(factor smallest_h1) when the
// factor is positive (rounding keeps the order), so the smallest square over the row
// bounds every node's; columns of other spacings get the exact test.
void TimeStepSearch::visit_row(int j, int first, int last) {
    using namespace lanes;
    const double* const row = grid_.row(j);
    const extended factor = factors_[static_cast<std::size_t>(j - 1)];
    const extended dy = h2_[static_cast<std::size_t>(j - 1)];
    const double along_x = static_cast<double>(factor) * smallest_h1_;
    const double along_y = static_cast<double>(dy);
    const double shortest =
        along_x > 0 && along_y > 0 ? std::min(along_x * along_x, along_y * along_y) : 0;
    const Pair shortest_pair = splat(shortest);
    const auto screen = [this, row, shortest_pair](int i, int count) {
        return bits(may_limit(load(row + (i - 1), count), shortest_pair, splat(scale_)));
    };
    const auto visit = [this, row, factor, dy, j](int i) {
        take_candidates(row[i - 1], factor, dy, i, j);
        return false;
    };
    int from = first;
    for (const int column : unsettled_columns_) {
        if (column < first || column > last) continue;
        walk_segment(from, column - 1, screen, visit);
        if (row[column - 1] > 0) visit(column);
        from = column + 1;
    }
    walk_segment(from, last, screen, visit);
}

// Rows and columns may come in any order: a candidate takes the step when it is smaller,
// or as small at a node earlier in column-by-column order, which gives the node of a
// column-by-column walk with a strict comparison. A node that the pre-check settles has
// a candidate above the step, so it could never take it.
void TimeStepSearch::take_candidates(double depth, extended factor, extended dy, int i, int j) {
    const extended root = std::sqrt(static_cast<extended>(gravity) * depth);
    const float dtx = static_cast<float>(factor * h1_[static_cast<std::size_t>(i - 1)] / root);
    const float dty = static_cast<float>(dy / root);
    const float m = dtx <= dty ? dtx : dty;
    if (limits_more(m, i, j, best_)) {
        best_ = {m, i, j};
        scale_ = precheck_scale(best_.dtmax);
    }
}

TimeStep stable_time_step(const gridio::Grid& g, const std::vector<double>& h1,
                          const std::vector<double>& h2) {
    TimeStepSearch search(g, h1, h2);
    Pass* const passes[] = {&search};
    sweep(g, passes);
    return search.result();
}

void report_time_step(const gridio::Grid& g, const TimeStep& step) {
    gridio::freewrite(gridio::stdout_unit, "Maximum dt=", step.dtmax);
    const double depth = step.idt > 0 ? g.at(step.idt, step.jdt) : 0.0;
    gridio::freewrite(gridio::stdout_unit, "at depth", depth, "m; i,j=", step.idt, step.jdt);
}

}  // namespace slopefix
