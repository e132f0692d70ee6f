#include "timestep.h"

#include <cmath>

#include "freewrite.h"
#include "lanes.h"
#include "precheck.h"
#include "units.h"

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

// The pre-check: a node whose two spacings are both positive and, squared, both exceed
// dtmax^2 g d by the margin (`scale` is dtmax^2 g (1 + margin), 0 when that does not
// hold for any node) has both candidates, each rounded once to single, above dtmax, so
// it cannot limit the step. Marks the wet nodes that it does not settle.
lanes::Mask may_limit(lanes::Pair depth, lanes::Pair along_x, lanes::Pair along_y, double scale) {
    using namespace lanes;
    const Pair zero = splat(0);
    const Pair limit = splat(scale) * depth;
    const Mask settled = (splat(scale) > zero) & precheck::depth_in_range(depth) &
                         (along_x > zero) & (along_y > zero) & (along_x * along_x > limit) &
                         (along_y * along_y > limit);
    return and_not(depth > zero, settled);
}

double precheck_scale(float dtmax) {
    return dtmax > 0 ? static_cast<double>(dtmax) * dtmax * gravity * (1 + precheck::margin) : 0;
}

}  // namespace

TimeStepSearch::TimeStepSearch(const gridio::Grid& g, const std::vector<double>& h1,
                               const std::vector<double>& h2)
    : grid_(g),
      h1_(h1),
      h2_(h2),
      factors_(latitude_factors(g)),
      scale_(precheck_scale(best_.dtmax)) {}

void TimeStepSearch::visit_row(int j, int first, int last) {
    using namespace lanes;
    const double* const row = grid_.row(j);
    const double* const h1 = h1_.data();
    const extended factor = factors_[static_cast<std::size_t>(j - 1)];
    const extended dy = h2_[static_cast<std::size_t>(j - 1)];
    const Pair factors = splat(static_cast<double>(factor));
    const Pair along_y = splat(static_cast<double>(dy));
    walk_segment(
        first, last,
        [this, row, h1, factors, along_y](int i, int count) {
            const Pair along_x = factors * load(h1 + (i - 1), count);
            return bits(may_limit(load(row + (i - 1), count), along_x, along_y, scale_));
        },
        [this, row, factor, dy, j](int i) {
            take_candidates(row[i - 1], factor, dy, i, j);
            return false;
        });
}

// Rows may come in any order, columns ascending within a row and rows ascending within
// a column: a candidate takes the step when it is smaller, or as small and in an earlier
// column, which gives the node of a column-by-column walk with a strict comparison.
void TimeStepSearch::take_candidates(double depth, extended factor, extended dy, int i, int j) {
    const extended root = std::sqrt(static_cast<extended>(gravity) * depth);
    const float dtx = static_cast<float>(factor * h1_[static_cast<std::size_t>(i - 1)] / root);
    const float dty = static_cast<float>(dy / root);
    const float m = dtx <= dty ? dtx : dty;
    if (m < best_.dtmax || (m == best_.dtmax && i < best_.idt)) {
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
