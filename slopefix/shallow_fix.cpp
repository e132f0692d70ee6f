#include "slopefix/shallow_fix.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "gridio/extended.h"
#include "slopefix/lanes.h"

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

using Centre = ShallowFix::Centre;

// At most about this many centres are collected ahead (8 MB); beyond, every node is
// visited.
constexpr std::size_t max_collected = std::size_t{1} << 20;

using RowBits = ShallowFix::RowBits;

// Sets in `deep` the columns of `row` (nx nodes) whose depth exceeds `limit`, and in
// `shallow` those whose depth is at most `limit`, two at a time.
void classify_row(const double* row, int nx, double limit, RowBits& deep, RowBits& shallow) {
    using namespace lanes;
    const std::size_t words = static_cast<std::size_t>(nx + 63) / 64;
    deep.resize(words);
    shallow.resize(words);
    const Pair limits = splat(limit);
    int k = 0;
    for (std::size_t w = 0; w < words; ++w) {
        const int end = std::min(k + 64, nx);
        std::uint64_t deep_word = 0;
        std::uint64_t shallow_word = 0;
        for (int bit = 0; k + 1 < end; k += 2, bit += 2) {
            const Pair d = load_two(row + k);
            deep_word |= static_cast<std::uint64_t>(bits(d > limits)) << bit;
            shallow_word |= static_cast<std::uint64_t>(bits(d <= limits)) << bit;
        }
        if (k < end) {  // the odd last column
            const Pair d = load_one(row + k);
            deep_word |= static_cast<std::uint64_t>(bits(d > limits) & 1) << (k % 64);
            shallow_word |= static_cast<std::uint64_t>(bits(d <= limits) & 1) << (k % 64);
            ++k;
        }
        deep[w] = deep_word;
        shallow[w] = shallow_word;
    }
}

// Appends the isolated nodes of row j, in column order, from the deep nodes of rows j-1,
// j and j+1 and the shallow nodes of row j: 64 columns at a time.
void append_isolated_in_row(int nx, int j, const RowBits& south, const RowBits& deep,
                            const RowBits& north, const RowBits& shallow,
                            std::vector<Centre>& centres) {
    const std::size_t words = deep.size();
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t east = (deep[w] >> 1) | (w + 1 < words ? deep[w + 1] << 63 : 0);
        const std::uint64_t west = (deep[w] << 1) | (w > 0 ? deep[w - 1] >> 63 : 0);
        std::uint64_t isolated = shallow[w] & ((east & west) | (north[w] & south[w]));
        while (isolated != 0) {
            const int i = static_cast<int>(64 * w) + std::countr_zero(isolated) + 1;
            isolated &= isolated - 1;
            if (i >= 2 && i <= nx - 1) centres.push_back({i, j});
        }
    }
}

// The interior nodes of rows first_row..ny-1 isolated in the depths as they stand, in
// column-by-column order; false when there are too many to collect.
bool collect_isolated(const gridio::Grid& g, double limit, int first_row,
                      std::vector<Centre>& centres) {
    if (first_row > g.ny - 1) return true;
    RowBits south, deep, north, unused, shallow, shallow_north;
    classify_row(g.row(first_row - 1), g.nx, limit, south, unused);
    classify_row(g.row(first_row), g.nx, limit, deep, shallow);
    for (int j = first_row; j <= g.ny - 1; ++j) {
        classify_row(g.row(j + 1), g.nx, limit, north, shallow_north);
        append_isolated_in_row(g.nx, j, south, deep, north, shallow, centres);
        if (centres.size() > max_collected) return false;
        std::swap(south, deep);
        std::swap(deep, north);
        std::swap(shallow, shallow_north);
    }
    std::sort(centres.begin(), centres.end(),
              [](const Centre& a, const Centre& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
    return true;
}

// The pass only ever turns deep nodes shallow, and every node it widens into ends in a
// shallow 2 x 2 block, so a centre that is isolated when its turn comes was isolated
// before the pass began. Visiting just those nodes, in the same order and testing each
// again, gives exactly the result of visiting every node; the list is found row by row,
// which reads the matrix in storage order. Centres in rows before first_row are left.
void widen_from_row(gridio::Grid& g, double limit, double replacement, int first_row) {
    std::vector<Centre> centres;
    if (collect_isolated(g, limit, first_row, centres)) {
        for (const Centre& c : centres)
            if (isolated(g, c.i, c.j, limit)) widen(g, c.i, c.j, limit, replacement);
        return;
    }
    for (int i = 2; i <= g.nx - 1; ++i)
        for (int j = first_row; j <= g.ny - 1; ++j)
            if (isolated(g, i, j, limit)) widen(g, i, j, limit, replacement);
}

}  // namespace

void widen_isolated_shallow_cells(gridio::Grid& g, float hmin) {
    widen_from_row(g, hmin, shallow_replacement_depth(hmin), 2);
}

ShallowFix::ShallowFix(gridio::Grid& grid, float hmin)
    : grid_(grid),
      limit_(hmin),
      replacement_(shallow_replacement_depth(hmin)),
      candidates_(static_cast<std::size_t>(std::max(grid.ny, 0)) + 3) {}

// The row's centres are widened in column order once the rows before it are done; two
// centres less than three columns and three rows apart read or change a common node, and
// of those the one in the earlier column must come first. A centre of row j+1 or j+2 that
// lies one or two columns before a centre of row j would have to come first: then the
// rest of the pass, from row j on, is done at once column by column.
void ShallowFix::visit_row(int j, int, int) {
    if (finished_ || j < 2 || j > grid_.ny - 1) return;
    while (collected_ < std::min(j + 2, grid_.ny - 1)) collect_row(++collected_);
    if (comes_before(j + 1, j) || comes_before(j + 2, j)) {
        widen_from_row(grid_, limit_, replacement_, j);
        finished_ = true;
        return;
    }
    std::vector<Centre>& centres = candidates_[static_cast<std::size_t>(j)];
    for (const Centre& c : centres)
        if (isolated(grid_, c.i, c.j, limit_)) widen(grid_, c.i, c.j, limit_, replacement_);
    centres = {};
}

// The nodes of row q isolated in the depths as read (rows q-1..q+1 are untouched then).
void ShallowFix::collect_row(int q) {
    while (classified_ < q + 1) {
        ++classified_;
        const auto slot = static_cast<std::size_t>(classified_ % 3);
        classify_row(grid_.row(classified_), grid_.nx, limit_, deep_[slot], shallow_[slot]);
    }
    const auto at = [](int row) { return static_cast<std::size_t>(row % 3); };
    append_isolated_in_row(grid_.nx, q, deep_[at(q - 1)], deep_[at(q)], deep_[at(q + 1)],
                           shallow_[at(q)], candidates_[static_cast<std::size_t>(q)]);
}

// Whether a centre of row `later` lies one or two columns before one of row `row`.
bool ShallowFix::comes_before(int later, int row) const {
    if (later > grid_.ny - 1) return false;
    const std::vector<Centre>& early = candidates_[static_cast<std::size_t>(later)];
    if (early.empty()) return false;
    for (const Centre& c : candidates_[static_cast<std::size_t>(row)]) {
        const auto it = std::lower_bound(early.begin(), early.end(), c.i - 2,
                                         [](const Centre& e, int i) { return e.i < i; });
        if (it != early.end() && it->i < c.i) return true;
    }
    return false;
}

}  // namespace slopefix
