#include "timestep.h"

#include <cmath>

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

}  // namespace

// Swept row by row for locality; the tie rule of `limits` gives the node that a
// column-by-column walk with a strict comparison would keep.
TimeStep stable_time_step(const gridio::Grid& g, const std::vector<double>& h1,
                          const std::vector<double>& h2) {
    const std::vector<double> factors = latitude_factors(g);
    TimeStep best;
    LongerTest longer;
    longer.update(best.dtmax);
    for (int j = 1; j <= g.ny - 1; ++j) {
        const long double factor = factors[static_cast<std::size_t>(j - 1)];
        const long double dy = h2[static_cast<std::size_t>(j - 1)];
        const double* row = &g.d[static_cast<std::size_t>((j - 1) * g.mm)];
        for (int i = 1; i <= g.nx - 1; ++i) {
            const double depth = row[i - 1];
            if (!(depth > 0)) continue;
            const double along_x = static_cast<double>(factor) * h1[static_cast<std::size_t>(i - 1)];
            if (longer.surely_longer(depth, along_x, static_cast<double>(dy))) continue;
            const long double root = std::sqrt(static_cast<long double>(gravity) * depth);
            const float dtx = static_cast<float>(factor * h1[static_cast<std::size_t>(i - 1)] / root);
            const float dty = static_cast<float>(dy / root);
            const float m = dtx <= dty ? dtx : dty;
            if (limits(m, i, best)) {
                best = {m, i, j};
                longer.update(best.dtmax);
            }
        }
    }
    return best;
}

void report_time_step(const gridio::Grid& g, const TimeStep& step) {
    gridio::freewrite(gridio::stdout_unit, "Maximum dt=", step.dtmax);
    const double depth = step.idt > 0 ? g.at(step.idt, step.jdt) : 0.0;
    gridio::freewrite(gridio::stdout_unit, "at depth", depth, "m; i,j=", step.idt, step.jdt);
}

}  // namespace slopefix
