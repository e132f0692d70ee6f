// The spacings and the stable time-step estimate: the limiting node, its candidate at
// single precision, and the two report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "slopefix/timestep.h"
#include "tests/slopefix_test_support.h"

using slopefix_test::console_of;
using slopefix_test::grid_from_map;
using slopefix_test::Map;

namespace {

TEST(Spacings, AreSignedCoordinateStepsTimes111320) {
    const struct {
        std::vector<double> coordinates;
        std::vector<double> expected;
    } rows[] = {
        {{140.0, 140.0078125, 139.9921875}, {869.6875, -1739.375}},
        // Longitudes that wrap from 359.99 to 0 step back by almost a full turn.
        {{359.98, 359.99, 0.0, 0.01}, {1113.1999999989876, -40074086.800000004, 1113.2}},
        // Difference and product in extended precision: in double the step is
        // -66124.08000000002.
        {{0.685, 0.091}, {-66124.08}},
        {{12.5}, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(slopefix::spacings(row.coordinates), row.expected);
}

struct StepCase {
    const char* name;
    Map map;
    std::vector<double> h22;  // latitude of each row, row 1 first
    std::vector<double> h1, h2;
    float dtmax;
    int idt, jdt;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name << ": " << c.map.size() << " rows, limiting node " << c.idt << "," << c.jdt;
}

constexpr double flat = 1000;  // spacing in metres
// The spacing that makes a node of depth 100 give exactly 60.0 in single precision.
const double sixty = 60 * std::sqrt(9.800000190734863 * 100);

const StepCase step_cases[] = {
    // 1000 / sqrt(9.8 * 100) at latitude 0, and dtx halved at latitude 60.
    {"flat_spacing_at_latitude_0",
     {{0, 0}, {100, 0}},
     {0, 1},
     {flat},
     {flat},
     0x1.ff19ecp+4f,
     1,
     1},
    {"flat_spacing_at_latitude_60",
     {{0, 0}, {100, 0}},
     {60, 61},
     {flat},
     {flat},
     0x1.ff19ecp+3f,
     1,
     1},
    // At latitude 80 the single-precision 9.8 and degree factor show in the last bit:
    // 9.8 in double gives 0x1.c10d76p+0, 0.017453292 in double 0x1.c10d7ap+0, pi/180
    // 0x1.c10d72p+0.
    {"single_precision_constants",
     {{0, 0}, {1000, 0}},
     {80, 81},
     {flat},
     {flat},
     0x1.c10d74p+0f,
     1,
     1},
    {"depth_zero_and_land_are_skipped",
     {{0, 0, 0}, {400, 0, 0}, {0, -5, 0}},
     {0, 0, 0},
     {flat, flat},
     {flat, flat},
     0x1.ff19ecp+3f,
     1,
     2},
    {"tiny_positive_depth_is_a_candidate",
     {{0, 0}, {1e-4, 0}},
     {0, 0},
     {1},
     {1},
     0x1.ff19ecp+4f,
     1,
     1},
    {"last_column_and_row_never_limit",
     {{1e6, 1e6, 1e6}, {100, 100, 1e6}, {100, 100, 1e6}},
     {0, 0, 0},
     {flat, flat},
     {flat, flat},
     0x1.ff19ecp+4f,
     1,
     1},
    {"candidate_of_exactly_60_does_not_limit",
     {{0, 0}, {100, 0}},
     {0, 0},
     {1e6},
     {sixty},
     60.0f,
     0,
     0},
    {"candidate_just_below_60_limits",
     {{0, 0}, {100, 0}},
     {0, 0},
     {1e6},
     {sixty * 0.999998},
     0x1.dfffc2p+5f,
     1,
     1},
    // Equal candidates at (2,1) and (1,2): column by column, (1,2) comes first.
    {"first_of_equal_candidates_by_column",
     {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}},
     {0, 0, 0},
     {flat, flat},
     {flat, flat},
     0x1.ff19ecp+4f,
     1,
     2},
    {"first_of_equal_candidates_in_a_column",
     {{0, 0, 0}, {100, 100, 0}, {100, 100, 0}},
     {0, 0, 0},
     {flat, flat},
     {flat, flat},
     0x1.ff19ecp+4f,
     1,
     1},
    // Where longitudes wrap the X spacing is negative, and so are its candidates: the
    // most negative one is the maximum step.
    {"negative_spacing_gives_negative_step",
     {{0, 0, 0}, {400, 400, 0}, {100, 400, 0}},
     {0, 0, 0},
     {-flat, flat},
     {flat, flat},
     -0x1.ff19ecp+4f,
     1,
     1},
    {"zero_spacing_gives_zero_step",
     {{0, 0, 0}, {100, 100, 0}, {100, 100, 0}},
     {0, 0, 0},
     {flat, flat},
     {0, flat},
     0.0f,
     1,
     1},
    {"one_column_has_no_candidates",
     {{100}, {100}, {100}},
     {0, 1, 2},
     {},
     {flat, flat},
     60.0f,
     0,
     0},
    {"grid_without_water_has_no_candidates",
     {{0, 0}, {-1, -2}},
     {0, 1},
     {flat},
     {flat},
     60.0f,
     0,
     0},
};

class Step : public testing::TestWithParam<StepCase> {};

TEST_P(Step, FindsTheLimitingNode) {
    const StepCase& c = GetParam();
    gridio::Grid grid = grid_from_map(c.map);
    grid.h22 = c.h22;
    const slopefix::TimeStep step = slopefix::stable_time_step(grid, c.h1, c.h2);
    EXPECT_EQ(step.dtmax, c.dtmax);
    EXPECT_EQ(step.idt, c.idt);
    EXPECT_EQ(step.jdt, c.jdt);
}

INSTANTIATE_TEST_SUITE_P(TimeStep, Step, testing::ValuesIn(step_cases),
                         [](const testing::TestParamInfo<StepCase>& row) {
                             return row.param.name;
                         });

TEST(TimeStep, ReportShowsStepDepthAndIndices) {
    const gridio::Grid grid = grid_from_map({{0, 0, 0}, {0, 12.5, 0}, {0, 0, 0}});
    const struct {
        slopefix::TimeStep step;
        const char* expected;
    } rows[] = {
        {{0x1.ff19ecp+4f, 2, 2}, " Maximum dt=  31.9438286\n at depth  12.5m; i,j= 2 2\n"},
        {{-0x1.ff19ecp+3f, 2, 2}, " Maximum dt= -15.9719143\n at depth  12.5m; i,j= 2 2\n"},
        // No limiting node: depth 0. and indices 0 0; no node is read.
        {{60.0f, 0, 0}, " Maximum dt=  60.\n at depth  0.m; i,j= 0 0\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(console_of([&] { slopefix::report_time_step(grid, row.step); }), row.expected);
}

// The estimate sweeps rows for speed; the node it reports must be the one of the plain
// walk, also among equal candidates, with zero and negative spacings and without water.
TEST(TimeStep, SweepMatchesThePlainWalk) {
    const struct {
        int nx, ny;
        std::vector<double> h1_override;  // first X spacings replaced, when given
    } shapes[] = {{40, 30, {}},
                  {200, 7, {}},
                  {5, 400, {}},
                  {30, 30, {1113.2, 0.0}},
                  {30, 30, {1113.2, -4e7}}};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        for (const auto& shape : shapes) {
            gridio::Grid grid = slopefix_test::tied_grid(shape.nx, shape.ny, seed);
            std::vector<double> h1 = slopefix::spacings(grid.h11);
            const std::vector<double> h2 = slopefix::spacings(grid.h22);
            std::copy(shape.h1_override.begin(), shape.h1_override.end(), h1.begin());
            const slopefix::TimeStep swept = slopefix::stable_time_step(grid, h1, h2);
            const slopefix::TimeStep walked = slopefix_test::walk_column_by_column(grid, h1, h2);
            EXPECT_EQ(swept.dtmax, walked.dtmax) << seed;
            EXPECT_EQ(swept.idt, walked.idt) << seed;
            EXPECT_EQ(swept.jdt, walked.jdt) << seed;
        }
    }
}

}  // namespace
