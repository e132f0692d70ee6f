#include "shallow_fix.h"

namespace slopefix {

double shallow_replacement_depth(float hmin) {
    return static_cast<double>(static_cast<long double>(hmin) - 0.5L);
}

namespace {

struct Offset {
    int di, dj;
};

// The three nodes of each quadrant besides the centre, in the order summed and widened:
// south-east, north-east, north-west, south-west.
constexpr Offset quadrants[4][3] = {
    {{0, -1}, {1, -1}, {1, 0}},
    {{0, 1}, {1, 1}, {1, 0}},
    {{0, 1}, {-1, 1}, {-1, 0}},
    {{0, -1}, {-1, -1}, {-1, 0}},
};

float quadrant_average(const gridio::Grid& g, int i, int j, const Offset (&nodes)[3]) {
    long double sum = g.at(i, j);
    for (const Offset& o : nodes) sum += g.at(i + o.di, j + o.dj);
    return static_cast<float>(sum * 0.25L);
}

bool isolated(const gridio::Grid& g, int i, int j, double hmin) {
    if (!(g.at(i, j) <= hmin)) return false;
    bool deep_along_x = g.at(i + 1, j) > hmin && g.at(i - 1, j) > hmin;
    bool deep_along_y = g.at(i, j + 1) > hmin && g.at(i, j - 1) > hmin;
    return deep_along_x || deep_along_y;
}

}  // namespace

void widen_isolated_shallow_cells(gridio::Grid& g, float hmin) {
    const double limit = hmin;
    const double replacement = shallow_replacement_depth(hmin);
    for (int i = 2; i <= g.nx - 1; ++i) {
        for (int j = 2; j <= g.ny - 1; ++j) {
            if (!isolated(g, i, j, limit)) continue;
            float average[4];
            for (int q = 0; q < 4; ++q) average[q] = quadrant_average(g, i, j, quadrants[q]);
            float smallest = average[0];
            for (int q = 1; q < 4; ++q)
                if (average[q] < smallest) smallest = average[q];
            int chosen = 0;
            while (chosen < 3 && !(average[chosen] <= smallest)) ++chosen;
            for (const Offset& o : quadrants[chosen]) {
                double& node = g.at(i + o.di, j + o.dj);
                if (node > limit) node = replacement;
            }
        }
    }
}

}  // namespace slopefix
