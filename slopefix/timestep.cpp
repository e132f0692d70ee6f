#include "timestep.h"

#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "depth_shift.h"
#include "freewrite.h"
#include "units.h"

namespace slopefix {

namespace {
constexpr double metres_per_degree = 111320.0;
constexpr float gravity = 9.8f;
constexpr float radians_per_degree = 0.017453292f;
}  // namespace

std::vector<double> spacings(const std::vector<double>& c) {
    std::vector<double> h;
    for (std::size_t k = 0; k + 1 < c.size(); ++k)
        h.push_back(static_cast<double>((static_cast<long double>(c[k + 1]) - c[k]) * metres_per_degree));
    return h;
}

namespace {

// cos of each row's latitude in radians, the product rounded to double first.
std::vector<double> latitude_factors(const gridio::Grid& g) {
    std::vector<double> factors;
    for (int j = 1; j <= g.ny - 1; ++j)
        factors.push_back(std::cos(static_cast<double>(static_cast<long double>(g.y(j)) * radians_per_degree)));
    return factors;
}

// True when the candidate m of node (i,j), met in a row-by-row sweep, is the step of a
// column-by-column walk so far: smaller, or as small and in an earlier column.
bool limits(float m, int i, const TimeStep& best) {
    return m < best.dtmax || (m == best.dtmax && i < best.idt);
}

// A quick test that settles most nodes without the extended-precision candidates: a
// node whose two spacings are both positive and, squared, both exceed dtmax^2 g d by a
// margin of 2^-17 has dtx and dty (each rounded once to single) above dtmax, so it
// cannot limit the step. Anything else, and depths far outside everyday magnitudes, get
// the exact test.
struct LongerTest {
    double scale = 0;  // dtmax^2 g (1 + 2^-17); 0 while dtmax is not positive

    void update(float dtmax) {
        scale = dtmax > 0 ? static_cast<double>(dtmax) * dtmax * gravity * (1 + 0x1p-17) : 0;
    }
    bool surely_longer(double depth, double along_x, double along_y) const {
        if (scale == 0 || !(depth > 1e-30 && depth < 1e30)) return false;
        const double limit = scale * depth;
        return along_x > 0 && along_y > 0 && along_x * along_x > limit && along_y * along_y > limit;
    }
};

// The exact candidates of node (i, j); it takes the step when it limits it.
void take_candidate(double depth, long double factor, double along_h1, long double dy, int i, int j,
                    TimeStep& best, LongerTest& longer) {
    const long double root = std::sqrt(static_cast<long double>(gravity) * depth);
    const float dtx = static_cast<float>(factor * along_h1 / root);
    const float dty = static_cast<float>(dy / root);
    const float m = dtx <= dty ? dtx : dty;
    if (limits(m, i, best)) {
        best = {m, i, j};
        longer.update(best.dtmax);
    }
}

// The search, swept row by row for locality: the tie rule of `limits` gives the node that
// a column-by-column walk with a strict comparison would keep.
class TimeStepSearch {
public:
    TimeStepSearch(const gridio::Grid& g, const std::vector<double>& h1, const std::vector<double>& h2)
        : g_(g), h1_(h1), h2_(h2), factors_(latitude_factors(g)) {
        longer_.update(best_.dtmax);
    }
    void visit_row(int j);
    TimeStep result() const { return best_; }

private:
    const gridio::Grid& g_;
    const std::vector<double>& h1_;
    const std::vector<double>& h2_;
    const std::vector<double> factors_;
    TimeStep best_;
    LongerTest longer_;
};

// Candidates of row j (none in the last row, which has no Y spacing).
void TimeStepSearch::visit_row(int j) {
    if (j > g_.ny - 1) return;
    const long double factor = factors_[static_cast<std::size_t>(j - 1)];
    const long double dy = h2_[static_cast<std::size_t>(j - 1)];
    const double* row = g_.row(j);
    int i = 1;
#ifdef __SSE2__
    // Two nodes at a time through the quick test; a node that it does not settle gets
    // the scalar tests, in visiting order (with a scale of 0 the quick test is off and
    // every wet node gets them).
    const __m128d factors_x = _mm_set1_pd(static_cast<double>(factor));
    const __m128d along_y = _mm_set1_pd(static_cast<double>(dy));
    const __m128d zero = _mm_setzero_pd();
    const __m128d smallest = _mm_set1_pd(1e-30);
    const __m128d largest = _mm_set1_pd(1e30);
    for (; i + 1 <= g_.nx - 1; i += 2) {
        const __m128d depth = _mm_loadu_pd(row + i - 1);
        const __m128d along_x = _mm_mul_pd(factors_x, _mm_loadu_pd(h1_.data() + i - 1));
        const __m128d limit = _mm_mul_pd(_mm_set1_pd(longer_.scale), depth);
        const __m128d settled = _mm_and_pd(
            _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(depth, smallest), _mm_cmplt_pd(depth, largest)),
                       _mm_and_pd(_mm_cmpgt_pd(along_x, zero), _mm_cmpgt_pd(along_y, zero))),
            _mm_and_pd(_mm_cmpgt_pd(_mm_mul_pd(along_x, along_x), limit),
                       _mm_cmpgt_pd(_mm_mul_pd(along_y, along_y), limit)));
        const int exact = _mm_movemask_pd(_mm_andnot_pd(settled, _mm_cmpgt_pd(depth, zero)));
        if (exact == 0 && longer_.scale != 0) continue;
        for (int lane = 0; lane < 2; ++lane) {
            const double d = row[i - 1 + lane];
            if (!(d > 0)) continue;
            const double h = h1_[static_cast<std::size_t>(i - 1 + lane)];
            if (longer_.surely_longer(d, static_cast<double>(factor) * h, static_cast<double>(dy))) continue;
            take_candidate(d, factor, h, dy, i + lane, j, best_, longer_);
        }
    }
#endif
    for (; i <= g_.nx - 1; ++i) {
        const double depth = row[i - 1];
        if (!(depth > 0)) continue;
        const double h = h1_[static_cast<std::size_t>(i - 1)];
        if (longer_.surely_longer(depth, static_cast<double>(factor) * h, static_cast<double>(dy))) continue;
        take_candidate(depth, factor, h, dy, i, j, best_, longer_);
    }
}

}  // namespace

TimeStep stable_time_step(const gridio::Grid& g, const std::vector<double>& h1,
                          const std::vector<double>& h2) {
    TimeStepSearch search(g, h1, h2);
    for (int j = 1; j <= g.ny - 1; ++j) search.visit_row(j);
    return search.result();
}

TimeStep lower_and_find_time_step(gridio::Grid& g, float hwave, const std::vector<double>& h1,
                                  const std::vector<double>& h2) {
    TimeStepSearch search(g, h1, h2);
    for (int j = 1; j <= g.ny; ++j) {
        shift_row(g.row(j), static_cast<std::size_t>(g.nx), -static_cast<long double>(hwave));
        search.visit_row(j);
    }
    return search.result();
}

void report_time_step(const gridio::Grid& g, const TimeStep& step) {
    gridio::freewrite(gridio::stdout_unit, "Maximum dt=", step.dtmax);
    const double depth = step.idt > 0 ? g.at(step.idt, step.jdt) : 0.0;
    gridio::freewrite(gridio::stdout_unit, "at depth", depth, "m; i,j=", step.idt, step.jdt);
}

}  // namespace slopefix
