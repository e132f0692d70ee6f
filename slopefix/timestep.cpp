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

TimeStep stable_time_step(const gridio::Grid& g, const std::vector<double>& h1,
                          const std::vector<double>& h2) {
    TimeStep best;
    for (int i = 1; i <= g.nx - 1; ++i) {
        for (int j = 1; j <= g.ny - 1; ++j) {
            const double depth = g.at(i, j);
            if (!(depth > 0)) continue;
            const double latitude = static_cast<double>(static_cast<long double>(g.y(j)) * radians_per_degree);
            const long double factor = std::cos(latitude);
            const long double root = std::sqrt(static_cast<long double>(gravity) * depth);
            const float dtx = static_cast<float>(factor * h1[static_cast<std::size_t>(i - 1)] / root);
            const float dty = static_cast<float>(h2[static_cast<std::size_t>(j - 1)] / root);
            const float m = dtx <= dty ? dtx : dty;
            if (m < best.dtmax) best = {m, i, j};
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
