// The steepness passes: which wet nodes are corrected, the replacement depth, the three
// report lines, the visiting order and the counter carried from the X into the Y pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gridio/freewrite.h"
#include "slopefix/shallow_fix.h"
#include "slopefix/steepness.h"
#include "tests/slopefix_test_support.h"

using slopefix::Axis;
using slopefix::SteepnessSettings;
using slopefix_test::console_of;
using slopefix_test::grid_from_map;
using slopefix_test::Map;

namespace {

// One node between two neighbours (raised depths), and what the pass makes of it.
struct NodeCase {
    const char* name;
    double previous, depth, next;
    float hmin, thres;
    const char* original;   // "Original :" line, or nullptr when the node is not corrected
    const char* corrected;  // "Corrected:" line
    double result;          // depth of the node after the pass
};

void PrintTo(const NodeCase& c, std::ostream* os) {
    *os << c.name << ": depths " << c.previous << ", " << c.depth << ", " << c.next << "; hmin "
        << c.hmin << ", thres " << c.thres;
}

constexpr double just_above_5000 = 5000.0 + 0x1p-30;

const NodeCase node_cases[] = {
    // 990^2 / 5000 / 0.25 = 784.08 lies between 10 and 1000.
    {"replacement_from_the_formula", 10, 100, 1000, 1, 1, " Original :  10.  100.  1000.",
     " Corrected:  10.  784.08  1000.", 784.08},
    // 990^2 / 5000 / 0.0025 lies above 1000: the mean of 10 and 1000.
    {"replacement_capped_to_the_mean", 10, 100, 1000, 1, 0.1f, " Original :  10.  100.  1000.",
     " Corrected:  10.  505.  1000.", 505},
    {"node_equal_to_hmin_is_dry", 10, 1, 1000, 1, -1, nullptr, nullptr, 1},
    {"node_just_above_hmin_is_wet", 10, 1.0000000001, 10, 1, -1, " Original :  10.  1.  10.",
     " Corrected:  10.  10.  10.", 10},
    // The land neighbour -3 enters as hmin = 1: 999^2 / 1250 = 798.4008, the mean 500.5;
    // the report lines still show -3.
    {"neighbour_below_hmin_enters_formula_as_hmin", -3, 100, 1000, 1, 1,
     " Original : -3.  100.  1000.", " Corrected: -3.  798.4008  1000.", 798.4008},
    {"neighbour_below_hmin_enters_mean_as_hmin", -3, 100, 1000, 1, 0.1f,
     " Original : -3.  100.  1000.", " Corrected: -3.  500.5  1000.", 500.5},
    // sL = 2500 / 5000 = 0.5 and sR = 7500 / 5000 = 1.5 exactly.
    {"sum_equal_to_threshold_is_no_correction", 2500, 5000, 12500, 1, 2, nullptr, nullptr, 5000},
    {"sum_above_threshold_is_corrected", 2500, 5000, 12500, 1, 1.99f,
     " Original :  2500.  5000.  12500.", " Corrected:  2500.  7500.  12500.", 7500},
    // sL rounds to 1 in single precision and sR is about 1.9e-13: their sum exceeds 1
    // only when it is not rounded to single precision.
    {"sum_of_single_measures_is_not_rounded", 0, just_above_5000, 5000, 0, 1,
     " Original :  0.  5000.  5000.", " Corrected:  0.  2500.  5000.", 2500},
    // Each measure is about 1 + 9e-14 before, and exactly 1 after rounding to single.
    {"measures_are_rounded_to_single", 0, just_above_5000, 0, 0, 2, nullptr, nullptr,
     just_above_5000},
    {"equal_positive_neighbours_give_their_value", 200, 2, 200, 1, 1, " Original :  200.  2.  200.",
     " Corrected:  200.  200.  200.", 200},
    {"equal_zero_neighbours_give_zero", 0, 100, 0, 0, 0.1f, " Original :  0.  100.  0.",
     " Corrected:  0.  0.  0.", 0},
    {"neighbours_below_zero_hmin_give_zero", -5, 100, -5, 0, 0.1f, " Original : -5.  100. -5.",
     " Corrected: -5.  0. -5.", 0},
    // 5000^2 / 5000 / 1 = 5000: equal to the larger neighbour, so the mean is not used.
    {"replacement_equal_to_larger_neighbour_stays", 0, 1, 5000, 0, 2, " Original :  0.  1.  5000.",
     " Corrected:  0.  5000.  5000.", 5000},
    {"replacement_equal_to_smaller_neighbour_stays", 5000, 1, 10000, 0, 2,
     " Original :  5000.  1.  10000.", " Corrected:  5000.  5000.  10000.", 5000},
    {"replacement_above_larger_neighbour_takes_mean", 0, 1, 5000, 0, 1.99f,
     " Original :  0.  1.  5000.", " Corrected:  0.  2500.  5000.", 2500},
    {"negative_threshold_corrects_a_flat_node", 10, 10, 10, 1, -1, " Original :  10.  10.  10.",
     " Corrected:  10.  10.  10.", 10},
    // Threshold 0: 0/0 for equal neighbours takes the mean instead of a value that is
    // not a number; a nonzero step over 0 is infinite and takes the mean as well.
    {"zero_threshold_equal_neighbours_take_mean", 10, 100, 10, 1, 0, " Original :  10.  100.  10.",
     " Corrected:  10.  10.  10.", 10},
    {"zero_threshold_unequal_neighbours_take_mean", 10, 100, 1000, 1, 0,
     " Original :  10.  100.  1000.", " Corrected:  10.  505.  1000.", 505},
    {"zero_threshold_zero_neighbours_take_mean", 0, 100, 0, 0, 0, " Original :  0.  100.  0.",
     " Corrected:  0.  0.  0.", 0},
    // hmin below 0: a wet depth of 0 has an infinite measure unless a step is 0/0; a
    // negative wet depth has no measure. Either way no depth becomes not a number.
    {"negative_hmin_zero_depth_is_corrected", 10, 0, 10, -1, 1, " Original :  10.  0.  10.",
     " Corrected:  10.  10.  10.", 10},
    {"negative_hmin_zero_depth_with_land_neighbour", -5, 0, 10, -1, 1, " Original : -5.  0.  10.",
     " Corrected: -5.  0.0968  10.", 0.0968},
    {"negative_hmin_zero_depth_equal_neighbour_is_kept", 0, 0, 10, -1, 1, nullptr, nullptr, 0},
    {"negative_hmin_negative_depth_is_kept", 10, -0.5, 10, -1, -1, nullptr, nullptr, -0.5},
};

struct Oriented {
    Axis axis;
    Map map;           // the three nodes along the pass axis
    const char* node;  // indices of the middle node as reported
    int i, j;
};

// The case as one row of the X pass and as one column of the Y pass.
std::vector<Oriented> orientations(const NodeCase& c) {
    return {
        {Axis::x, {{c.previous, c.depth, c.next}}, " 2 1", 2, 1},
        {Axis::y, {{c.next}, {c.depth}, {c.previous}}, " 1 2", 1, 2},
    };
}

class Node : public testing::TestWithParam<NodeCase> {};

TEST_P(Node, IsCorrectedAndReportedAlongBothAxes) {
    const NodeCase& c = GetParam();
    for (const Oriented& o : orientations(c)) {
        SCOPED_TRACE(o.axis == Axis::x ? "X pass" : "Y pass");
        gridio::Grid grid = grid_from_map(o.map);
        std::int32_t ncorr = 0;
        const std::string console = console_of([&] {
            slopefix::correct_steepness(grid, o.axis, SteepnessSettings{c.hmin, c.thres, 5000.0f},
                                        ncorr);
        });
        if (c.original == nullptr) {
            EXPECT_EQ(console, "");
            EXPECT_EQ(ncorr, 0);
        } else {
            EXPECT_EQ(console, std::string(" 1 point: i,j=") + o.node + "\n" + c.original + "\n" +
                                   c.corrected + "\n");
            EXPECT_EQ(ncorr, 1);
        }
        EXPECT_EQ(grid.at(o.i, o.j), c.result);
        EXPECT_FALSE(std::isnan(grid.at(o.i, o.j)));
    }
}

INSTANTIATE_TEST_SUITE_P(Steepness, Node, testing::ValuesIn(node_cases),
                         [](const testing::TestParamInfo<NodeCase>& row) {
                             return row.param.name;
                         });

// The reported corrections as (counter, i, j), in the order printed.
std::vector<std::vector<int>> reported_nodes(const std::string& console) {
    std::vector<std::vector<int>> nodes;
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);) {
        int counter = 0, i = 0, j = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), " %d point: i,j= %d %d%c", &counter, &i, &j, &rest) == 3)
            nodes.push_back({counter, i, j});
    }
    return nodes;
}

// With a negative threshold every wet visited node is a correction, which shows the
// visiting order, the first and last column (X) and row (Y) left unvisited, and the
// counter running on into the Y pass.
TEST(Steepness, PassesVisitColumnByColumnAndNumberAcrossBothPasses) {
    gridio::Grid grid = grid_from_map({{10, 10, 10, 10}, {10, 1, 10, 10}, {10, 10, 10, 10}});
    const SteepnessSettings settings{1.0f, -1.0f, 5000.0f};
    std::int32_t ncorr = 0;
    const std::string x =
        console_of([&] { slopefix::correct_steepness(grid, Axis::x, settings, ncorr); });
    // (2,2) equals hmin: dry, skipped.
    EXPECT_EQ(reported_nodes(x), (std::vector<std::vector<int>>{
                                     {1, 2, 1}, {2, 2, 3}, {3, 3, 1}, {4, 3, 2}, {5, 3, 3}}));
    const std::string y =
        console_of([&] { slopefix::correct_steepness(grid, Axis::y, settings, ncorr); });
    EXPECT_EQ(reported_nodes(y), (std::vector<std::vector<int>>{{6, 1, 2}, {7, 3, 2}, {8, 4, 2}}));
    EXPECT_EQ(ncorr, 8);
}

TEST(Steepness, PassAlongAnAxisOfAtMostTwoNodesVisitsNothing) {
    const SteepnessSettings every_wet_node{1.0f, -1.0f, 5000.0f};
    const std::pair<Axis, Map> cases[] = {
        {Axis::x, {{10, 10}, {10, 10}, {10, 10}}},
        {Axis::x, {{10}, {10}, {10}}},
        {Axis::y, {{10, 10, 10}, {10, 10, 10}}},
        {Axis::y, {{10, 10, 10}}},
    };
    for (const auto& [axis, map] : cases) {
        gridio::Grid grid = grid_from_map(map);
        std::int32_t ncorr = 0;
        EXPECT_EQ(
            console_of([&] { slopefix::correct_steepness(grid, axis, every_wet_node, ncorr); }),
            "");
        EXPECT_EQ(ncorr, 0);
        EXPECT_EQ(slopefix_test::map_of(grid), map);
    }
}

// A replacement is seen at once by the next node of the pass: the second node's
// previous neighbour is 31.3632, not 2, and its formula value 22.75 lies below it.
TEST(Steepness, ReplacementIsTheNextNodesPreviousNeighbour) {
    const char* expected_lines =
        " 1 point: i,j=%s\n"
        " Original :  200.  2.  2.\n"
        " Corrected:  200.  31.3632  2.\n"
        " 2 point: i,j=%s\n"
        " Original :  31.3632  2.  200.\n"
        " Corrected:  31.3632  115.6816  200.\n";
    const struct {
        Axis axis;
        Map map;
        const char* first;
        const char* second;
    } cases[] = {
        {Axis::x, {{200, 2, 2, 200}}, " 2 1", " 3 1"},
        {Axis::y, {{200}, {2}, {2}, {200}}, " 1 2", " 1 3"},
    };
    for (const auto& c : cases) {
        gridio::Grid grid = grid_from_map(c.map);
        std::int32_t ncorr = 0;
        const std::string console = console_of([&] {
            slopefix::correct_steepness(grid, c.axis, SteepnessSettings{1.0f, 1.0f, 5000.0f},
                                        ncorr);
        });
        char expected[512];
        std::snprintf(expected, sizeof expected, expected_lines, c.first, c.second);
        EXPECT_EQ(console, expected);
    }
}

// With hmin below 0, wet depths of 0 and below meet divisions by zero and square roots
// of negative numbers; the fix and both passes still leave only numbers in the grid.
TEST(Steepness, NegativeHminLeavesOnlyNumbers) {
    const Map map = {
        {0, -0.5, 0, 3, 0}, {-0.5, 0, 0, -2, 0}, {0, 0, -0.9, 0, 1e-300}, {5, -5, 0, 0, -0.5}};
    for (float thres : {1.0f, 0.0f, -1.0f, 1e-30f}) {
        gridio::Grid grid = grid_from_map(map);
        const float hmin = -1.0f;
        slopefix::widen_isolated_shallow_cells(grid, hmin);
        std::int32_t ncorr = 0;
        const std::string console = console_of([&] {
            slopefix::correct_steepness(grid, Axis::x, SteepnessSettings{hmin, thres, 5000.0f},
                                        ncorr);
            slopefix::correct_steepness(grid, Axis::y, SteepnessSettings{hmin, thres, 5000.0f},
                                        ncorr);
        });
        EXPECT_GT(ncorr, 0) << thres;
        for (const auto& row : slopefix_test::map_of(grid))
            for (double depth : row) EXPECT_TRUE(std::isfinite(depth)) << thres;
        std::string lower = console;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_EQ(lower.find("nan"), std::string::npos) << console;
        EXPECT_EQ(lower.find("inf"), std::string::npos) << console;
    }
}

// Depths for the comparison with the plain walk: a smooth sea floor with shallow
// spikes and land nodes scattered over it.
gridio::Grid scattered_grid(int nx, int ny) {
    gridio::Grid grid;
    gridio::allocate_grid(grid, nx, ny);
    unsigned seed = 2024;
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned r = (seed >> 8) % 1000;
            double depth = 100 + 50 * std::sin(i / 7.0) * std::cos(j / 11.0) + r % 20;
            if (r < 10)
                depth = 2 + r / 4.0;
            else if (r < 15)
                depth = -5;
            grid.at(i, j) = depth;
        }
    }
    return grid;
}

// The sweep walks rows and holds corrections back; depths and report lines must be those
// of the plain walk, bit for bit and line for line.
TEST(Steepness, SweepMatchesThePlainWalkOnLargeGrids) {
    const SteepnessSettings settings{2.0f, 0.5f, 5000.0f};
    const struct { int nx, ny; } shapes[] = {{300, 40}, {7, 200000}, {3, 600000}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.nx) + " x " + std::to_string(shape.ny));
        gridio::Grid swept = scattered_grid(shape.nx, shape.ny);
        gridio::Grid walked = scattered_grid(shape.nx, shape.ny);
        std::int32_t swept_count = 0, walked_count = 0;
        const std::string swept_console = console_of([&] {
            slopefix::correct_steepness(swept, Axis::x, settings, swept_count);
            slopefix::correct_steepness(swept, Axis::y, settings, swept_count);
        });
        const std::string walked_console = console_of([&] {
            slopefix_test::correct_column_by_column(walked, Axis::x, settings, walked_count);
            slopefix_test::correct_column_by_column(walked, Axis::y, settings, walked_count);
        });
        EXPECT_GT(walked_count, 100);
        EXPECT_EQ(swept_count, walked_count);
        EXPECT_TRUE(swept_console == walked_console);
        const std::size_t nodes =
            static_cast<std::size_t>(shape.nx) * static_cast<std::size_t>(shape.ny);
        EXPECT_EQ(std::memcmp(swept.d.get(), walked.d.get(), nodes * sizeof(double)), 0);
    }
}

}  // namespace
