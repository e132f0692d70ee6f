#include "shallow_fix.h"

#include <algorithm>
#include <vector>

#include "extended.h"
#include "lanes.h"
#include "sweep.h"

namespace slopefix {

double shallow_replacement_depth(float hmin) {
    return static_cast<double>(static_cast<gridio::extended>(hmin) - 0.5L);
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
    gridio::extended sum = g.at(i, j);
    for (const Offset& o : nodes) sum += g.at(i + o.di, j + o.dj);
    return static_cast<float>(sum * 0.25L);
}

bool isolated(const gridio::Grid& g, int i, int j, double hmin) {
    if (!(g.at(i, j) <= hmin)) return false;
    bool deep_along_x = g.at(i + 1, j) > hmin && g.at(i - 1, j) > hmin;
    bool deep_along_y = g.at(i, j + 1) > hmin && g.at(i, j - 1) > hmin;
    return deep_along_x || deep_along_y;
}

// Widens the isolated shallow centre (i, j) into the 2 x 2 block of smallest average.
void widen(gridio::Grid& g, int i, int j, double limit, double replacement) {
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

struct Centre {
    int i, j;
};

// At most about this many centres are collected ahead (8 MB); beyond, every node is
// visited.
constexpr std::size_t max_collected = std::size_t{1} << 20;

// Appends the isolated nodes of row j, testing two at a time.
void append_isolated_in_row(const gridio::Grid& g, int j, double limit,
                            std::vector<Centre>& centres) {
    using namespace lanes;
    const double* const row = g.row(j);
    const std::ptrdiff_t mm = g.mm;
    const Pair limits = splat(limit);
    walk_segment(
        2, g.nx - 1,
        [row, mm, limits](int i, int count) {
            const double* const node = row + (i - 1);
            const Mask shallow = load(node, count) <= limits;
            const Mask deep_along_x =
                (load(node + 1, count) > limits) & (load(node - 1, count) > limits);
            const Mask deep_along_y =
                (load(node + mm, count) > limits) & (load(node - mm, count) > limits);
            return bits(shallow & (deep_along_x | deep_along_y));
        },
        [&centres, j](int i) {
            centres.push_back({i, j});
            return false;
        });
}

// The interior nodes isolated in the depths as they stand, in column-by-column order;
// false when there are too many to collect.
bool collect_isolated(const gridio::Grid& g, double limit, std::vector<Centre>& centres) {
    for (int j = 2; j <= g.ny - 1; ++j) {
        append_isolated_in_row(g, j, limit, centres);
        if (centres.size() > max_collected) return false;
    }
    std::sort(centres.begin(), centres.end(),
              [](const Centre& a, const Centre& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
    return true;
}

}  // namespace

// The pass only ever turns deep nodes shallow, and every node it widens into ends in a
// shallow 2 x 2 block, so a centre that is isolated when its turn comes was isolated
// before the pass began. Visiting just those nodes, in the same order and testing each
// again, gives exactly the result of visiting every node; the list is found row by row,
// which reads the matrix in storage order.
void widen_isolated_shallow_cells(gridio::Grid& g, float hmin) {
    const double limit = hmin;
    const double replacement = shallow_replacement_depth(hmin);
    std::vector<Centre> centres;
    if (collect_isolated(g, limit, centres)) {
        for (const Centre& c : centres)
            if (isolated(g, c.i, c.j, limit)) widen(g, c.i, c.j, limit, replacement);
        return;
    }
    for (int i = 2; i <= g.nx - 1; ++i)
        for (int j = 2; j <= g.ny - 1; ++j)
            if (isolated(g, i, j, limit)) widen(g, i, j, limit, replacement);
}

}  // namespace slopefix
