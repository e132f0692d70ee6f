// Nodes placed right at the steepness threshold and candidates right at the current time
// step: the passes settle most nodes with a quick double-precision test, and these cases
// show that the quick test never decides otherwise than the extended-precision measure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "slopefix/shallow_fix.h"
#include "slopefix/steepness.h"
#include "slopefix/sweep.h"
#include "slopefix/timestep.h"
#include "tests/slopefix_test_support.h"

using namespace slopefix;
using slopefix_test::console_of;

namespace {

using Rng = std::mt19937_64;

double uniform(Rng& rng, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
}

// A depth whose measure lies within a few units in the last place of `thres`: bisection
// on a stretch where the measure crosses the threshold (between the neighbour values it
// falls, beyond both it rises), then a random number of ulps either way.
double depth_at_threshold(Rng& rng, float left, float right, float thres) {
    const auto steep = [&](double depth) { return steepness(depth, left, right, 5000.0f) > thres; };
    double low = std::max(left, right);
    double high = 1e12;
    if (steep(low) == steep(high)) {
        high = low;
        low = std::min(left, right) + 1e-3;
    }
    if (steep(low) == steep(high)) return -1;  // no crossing for these neighbours
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (low + high);
        (steep(mid) == steep(low) ? low : high) = mid;
    }
    double depth = low;
    for (long ulps = std::uniform_int_distribution<long>(-40, 40)(rng); ulps != 0;
         ulps += ulps > 0 ? -1 : 1)
        depth = std::nextafter(depth, ulps > 0 ? 1e300 : -1e300);
    return depth;
}

TEST(NearLimits, NodesAtTheThresholdAreDecidedByTheExactMeasure) {
    Rng rng(0x5eed0201);
    for (const float thres : {0.3f, 1.0f, 0.05f, 2.5f}) {
        // One X-pass node per row: column 2 between columns 1 and 3.
        constexpr int rows = 4000;
        gridio::Grid grid;
        gridio::allocate_grid(grid, 3, rows);
        std::vector<bool> steep(rows + 1);
        for (int j = 1; j <= rows; ++j) {
            float left = 0, right = 0;
            double depth = -1;
            while (depth < 0) {
                left = static_cast<float>(uniform(rng, 1, 300));
                right = static_cast<float>(uniform(rng, 1, 3000));
                depth = depth_at_threshold(rng, left, right, thres);
            }
            grid.at(1, j) = left;
            grid.at(3, j) = right;
            grid.at(2, j) = depth;
            steep[static_cast<std::size_t>(j)] =
                steepness(grid.at(2, j), left, right, 5000.0f) > thres;
        }
        const std::vector<double> before(grid.d.get(), grid.d.get() + 3 * rows);
        std::int32_t ncorr = 0;
        console_of([&] { correct_steepness(grid, Axis::x, {0.5f, thres, 5000.0f}, ncorr); });
        int expected = 0;
        for (int j = 1; j <= rows; ++j) {
            const bool changed = grid.at(2, j) != before[static_cast<std::size_t>(3 * (j - 1) + 1)];
            EXPECT_EQ(changed, steep[static_cast<std::size_t>(j)])
                << "thres " << thres << " row " << j;
            expected += steep[static_cast<std::size_t>(j)] ? 1 : 0;
        }
        EXPECT_EQ(ncorr, expected);
        EXPECT_GT(expected, rows / 10) << "the cases must straddle the threshold";
        EXPECT_LT(expected, rows - rows / 10) << "the cases must straddle the threshold";
    }
}

TEST(NearLimits, CandidatesAtTheCurrentStepFollowTheColumnByColumnWalk) {
    Rng rng(0x5eed0202);
    for (int trial = 0; trial < 40; ++trial) {
        // Depths a few ulps around the depth at which both candidates lie halfway between
        // a single `target` and the next single up, at latitude 0 where the factor is 1:
        // the candidates round to one or the other at random, so many nodes tie.
        const int nx = 60, ny = 50;
        gridio::Grid grid;
        gridio::allocate_grid(grid, nx, ny);
        for (int i = 1; i <= nx; ++i) grid.h11[static_cast<std::size_t>(i - 1)] = 0.01 * i;
        for (int j = 1; j <= ny; ++j) grid.h22[static_cast<std::size_t>(j - 1)] = 0.0;
        const std::vector<double> h1(static_cast<std::size_t>(nx - 1), 1000.0);
        const std::vector<double> h2(static_cast<std::size_t>(ny - 1), 1000.0);
        const auto target = static_cast<float>(uniform(rng, 5, 55));
        const double halfway = 0.5 * (static_cast<double>(target) + std::nextafter(target, 100.0f));
        const double exact_depth =
            (1000.0 / halfway) * (1000.0 / halfway) / static_cast<double>(9.8f);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                double depth = exact_depth;
                for (long ulps = std::uniform_int_distribution<long>(-30, 30)(rng); ulps != 0;
                     ulps += ulps > 0 ? -1 : 1)
                    depth = std::nextafter(depth, ulps > 0 ? 1e300 : -1e300);
                grid.at(i, j) = depth;
            }
        const TimeStep want = slopefix_test::walk_column_by_column(grid, h1, h2);
        const TimeStep got = stable_time_step(grid, h1, h2);
        EXPECT_EQ(got.dtmax, want.dtmax);
        EXPECT_EQ(got.idt, want.idt);
        EXPECT_EQ(got.jdt, want.jdt);
    }
}

}  // namespace

namespace {

// The fix as one visit of every interior node, column by column.
void reference_widening(gridio::Grid& g, float hmin) {
    const double limit = hmin;
    const double replacement = shallow_replacement_depth(hmin);
    const int quadrant[4][3][2] = {{{0, -1}, {1, -1}, {1, 0}},
                                   {{0, 1}, {1, 1}, {1, 0}},
                                   {{0, 1}, {-1, 1}, {-1, 0}},
                                   {{0, -1}, {-1, -1}, {-1, 0}}};
    for (int i = 2; i <= g.nx - 1; ++i)
        for (int j = 2; j <= g.ny - 1; ++j) {
            if (!(g.at(i, j) <= limit)) continue;
            const bool along_x = g.at(i + 1, j) > limit && g.at(i - 1, j) > limit;
            const bool along_y = g.at(i, j + 1) > limit && g.at(i, j - 1) > limit;
            if (!along_x && !along_y) continue;
            float average[4];
            for (int q = 0; q < 4; ++q) {
                gridio::extended sum = g.at(i, j);
                for (const auto& o : quadrant[q]) sum += g.at(i + o[0], j + o[1]);
                average[q] = static_cast<float>(sum * 0.25L);
            }
            float smallest = average[0];
            for (int q = 1; q < 4; ++q) smallest = average[q] < smallest ? average[q] : smallest;
            int chosen = 0;
            while (!(average[chosen] <= smallest)) ++chosen;
            for (const auto& o : quadrant[chosen])
                if (g.at(i + o[0], j + o[1]) > limit) g.at(i + o[0], j + o[1]) = replacement;
        }
}

// Random grids dense with shallow nodes, where widenings interact, and sparse ones; the
// checkerboard (share -1) holds more isolated nodes than are collected ahead, so the fix
// visits every node there. The fix as a pass of a sweep gives the same depths, also on a
// grid (share -2) where it never has to finish the rest at once.
TEST(NearLimits, ShallowFixMatchesTheVisitOfEveryNode) {
    Rng rng(0x5eed0203);
    for (const auto& [nx, ny, shallow_share] :
         {std::tuple{40, 30, 0.2}, std::tuple{7, 300, 0.4}, std::tuple{300, 7, 0.3},
          std::tuple{1500, 1500, -1.0}, std::tuple{300, 200, 0.02}, std::tuple{64, 400, 0.05},
          std::tuple{1000, 60, 0.01}, std::tuple{400, 300, -2.0}}) {
        gridio::Grid fixed;
        gridio::Grid reference;
        gridio::allocate_grid(fixed, nx, ny);
        gridio::allocate_grid(reference, nx, ny);
        std::vector<bool> shallow(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
        const auto at = [nx](int i, int j) {
            return static_cast<std::size_t>((j - 1) * nx + (i - 1));
        };
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                if (shallow_share == -1.0) {
                    shallow[at(i, j)] = (i + j) % 2 == 0;
                } else if (shallow_share == -2.0) {
                    // One in twelve, but none one or two columns east of another one or
                    // two rows north: widenings that interact, none of them out of row
                    // order, so that the sweep widens row by row to the end.
                    bool allowed = uniform(rng, 0, 1) < 1.0 / 12;
                    for (int dj = 1; dj <= 2 && allowed; ++dj)
                        for (int di = 1; di <= 2 && allowed; ++di)
                            if (j - dj >= 1 && i + di <= nx && shallow[at(i + di, j - dj)])
                                allowed = false;
                    shallow[at(i, j)] = allowed;
                } else {
                    shallow[at(i, j)] = uniform(rng, 0, 1) < shallow_share;
                }
                const double depth =
                    shallow[at(i, j)] ? uniform(rng, -3, 5) : 5.0 + uniform(rng, 0, 40);
                fixed.at(i, j) = reference.at(i, j) = depth;
            }
        gridio::Grid swept;
        gridio::allocate_grid(swept, nx, ny);
        const std::size_t nodes = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
        std::memcpy(swept.d.get(), fixed.d.get(), nodes * sizeof(double));
        widen_isolated_shallow_cells(fixed, 5.0f);
        reference_widening(reference, 5.0f);
        // As the first pass of a sweep, row by row.
        ShallowFix pass(swept, 5.0f);
        Pass* const passes[] = {&pass};
        sweep(swept, passes);
        EXPECT_EQ(std::memcmp(fixed.d.get(), reference.d.get(), nodes * sizeof(double)), 0)
            << nx << " x " << ny;
        EXPECT_EQ(std::memcmp(swept.d.get(), reference.d.get(), nodes * sizeof(double)), 0)
            << nx << " x " << ny << " in a sweep";
    }
}

}  // namespace
