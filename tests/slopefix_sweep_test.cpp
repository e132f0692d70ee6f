// The sweep that runs slopefix's passes together: the shallow-cell fix, raising, both
// steepness passes, lowering and the time-step search in one walk through the rows must give the
// depths, report lines and time step of running each pass in turn as a plain walk, also when it
// holds back so many corrections that it finishes the passes one by one in strips of columns.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gridio/extended.h"
#include "gridio/freewrite.h"
#include "slopefix/depth_shift.h"
#include "slopefix/shallow_fix.h"
#include "slopefix/steepness.h"
#include "slopefix/sweep.h"
#include "slopefix/timestep.h"
#include "tests/slopefix_test_support.h"

using namespace slopefix;
using slopefix_test::console_of;

namespace {

// Depths around the steepness threshold, with spikes, land and dry nodes; coordinates of
// a small window at mid latitude.
gridio::Grid rough_grid(int nx, int ny, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    gridio::Grid grid;
    gridio::allocate_grid(grid, nx, ny);
    for (int i = 1; i <= nx; ++i) grid.h11[static_cast<std::size_t>(i - 1)] = 140 + 0.01 * i;
    for (int j = 1; j <= ny; ++j) grid.h22[static_cast<std::size_t>(j - 1)] = -30 + 0.01 * j;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const double r = unit(rng);
            grid.at(i, j) = r < 0.05 ? -5 * r : r < 0.15 ? 1 + 20 * r : 50 + 400 * unit(rng);
        }
    return grid;
}

struct Outcome {
    std::string console;
    std::int32_t ncorr = 0;
    TimeStep step;
};

// Each pass in turn, as a plain walk over the whole grid.
Outcome one_after_another(gridio::Grid& g, float hwave, const SteepnessSettings& s) {
    Outcome o;
    const std::vector<double> h1 = spacings(g.h11);
    const std::vector<double> h2 = spacings(g.h22);
    o.console = console_of([&] {
        widen_isolated_shallow_cells(g, s.hmin);
        const std::size_t nodes = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
        for (std::size_t k = 0; k < nodes; ++k)
            g.d[k] = static_cast<double>(g.d[k] + static_cast<gridio::extended>(hwave));
        gridio::freewrite(gridio::stdout_unit, "Corrections along X");
        slopefix_test::correct_column_by_column(g, Axis::x, s, o.ncorr);
        gridio::freewrite(gridio::stdout_unit, "Corrections along Y");
        slopefix_test::correct_column_by_column(g, Axis::y, s, o.ncorr);
        for (std::size_t k = 0; k < nodes; ++k)
            g.d[k] = static_cast<double>(g.d[k] - static_cast<gridio::extended>(hwave));
    });
    o.step = slopefix_test::walk_column_by_column(g, h1, h2);
    return o;
}

// The six passes in one sweep, as slopefix runs them.
Outcome swept(gridio::Grid& g, float hwave, const SteepnessSettings& s,
              std::size_t held_back_limit) {
    Outcome o;
    const std::vector<double> h1 = spacings(g.h11);
    const std::vector<double> h2 = spacings(g.h22);
    ShallowFix widen(g, s.hmin);
    DepthShift raise(g, hwave);
    SteepnessPass along_x(g, Axis::x, s, "Corrections along X", o.ncorr);
    SteepnessPass along_y(g, Axis::y, s, "Corrections along Y", o.ncorr);
    DepthShift lower(g, -static_cast<gridio::extended>(hwave));
    TimeStepSearch time_step(g, h1, h2);
    Pass* const passes[] = {&widen, &raise, &along_x, &along_y, &lower, &time_step};
    o.console = console_of([&] { sweep(g, passes, held_back_limit); });
    o.step = time_step.result();
    return o;
}

TEST(Sweep, AllPassesTogetherMatchEachPassInTurn) {
    const SteepnessSettings settings{2.0f, 0.3f, 5000.0f};
    const float hwave = 1.3f;
    const struct {
        int nx, ny;
    } shapes[] = {{1, 1}, {1, 6}, {6, 1},   {2, 2},    {2, 9},
                  {9, 2}, {3, 3}, {40, 30}, {301, 17}, {7, 250}};
    // Held back at most: as slopefix holds; so few that the sweep goes to strips early;
    // a number that it reaches halfway through the grid.
    const std::size_t limits[] = {default_held_back_limit, 5, 400};
    unsigned seed = 1;
    for (const auto& shape : shapes) {
        for (const std::size_t limit : limits) {
            SCOPED_TRACE(std::to_string(shape.nx) + " x " + std::to_string(shape.ny) + ", limit " +
                         std::to_string(limit));
            gridio::Grid apart = rough_grid(shape.nx, shape.ny, seed);
            gridio::Grid together = rough_grid(shape.nx, shape.ny, seed);
            ++seed;
            const Outcome want = one_after_another(apart, hwave, settings);
            const Outcome got = swept(together, hwave, settings, limit);
            EXPECT_EQ(got.ncorr, want.ncorr);
            EXPECT_TRUE(got.console == want.console);
            const std::size_t nodes =
                static_cast<std::size_t>(shape.nx) * static_cast<std::size_t>(shape.ny);
            EXPECT_EQ(std::memcmp(together.d.get(), apart.d.get(), nodes * sizeof(double)), 0);
            EXPECT_EQ(got.step.dtmax, want.step.dtmax);
            EXPECT_EQ(got.step.idt, want.step.idt);
            EXPECT_EQ(got.step.jdt, want.step.jdt);
            if (shape.nx >= 40) {
                EXPECT_GT(want.ncorr, 400) << "the grid must be steep enough to reach the strips";
            }
        }
    }
}

}  // namespace
