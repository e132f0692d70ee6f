// The isolated shallow-cell fix on small maps (northern row first): which nodes become
// the replacement depth, and which stay.
#include <gtest/gtest.h>

#include "slopefix/shallow_fix.h"
#include "tests/slopefix_test_support.h"

using slopefix_test::grid_from_map;
using slopefix_test::Map;
using slopefix_test::map_of;

namespace {

// One parameter row: the hmin passed to widen_isolated_shallow_cells, the depths before, and the
// exact map expected afterwards. A node is deep only when its depth lies strictly above hmin.
struct WideningCase {
    const char* name;
    float hmin;
    Map before;
    Map after;
};

// Google Test calls this to name a failing parameter. It prints the name, hmin and row count and
// leaves out the maps, which the failing EXPECT_EQ already shows.
void PrintTo(const WideningCase& c, std::ostream* os) {
    *os << c.name << ": hmin " << c.hmin << ", " << c.before.size() << " rows";
}

// 5.0f less 0.5 is exactly 4.5, the same value the first row of the replacement-depth test below
// expects.
constexpr double a = 4.5;               // replacement depth for hmin = 5
// As a float this value becomes 5.0f, equal to hmin, so a single-precision comparison would count
// it shallow. Only the double comparison makes it deep.
constexpr double above5 = 5.000000001;  // deep, although it rounds to 5 in single precision

// In every expected map the shallow centre keeps its own depth. The deep nodes of one 2x2 block
// containing the centre take the replacement depth, and shallow nodes inside that block keep
// theirs, as in the row and column cases. For example, a centre of 0 surrounded by 10 with hmin 5
// leaves its east, south and south-east neighbours at 4.5.
const WideningCase widening_cases[] = {
    {"single_shallow_node_takes_south_east_block",
     5.0f,
     {{10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10}},
     {{10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 0, a, 10},
      {10, 10, a, a, 10},
      {10, 10, 10, 10, 10}}},
    {"shallower_north_east_diagonal_takes_north_east_block",
     5.0f,
     {{10, 10, 10, 10, 10},
      {10, 10, 10, 6, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10}},
     {{10, 10, 10, 10, 10},
      {10, 10, a, a, 10},
      {10, 10, 0, a, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10}}},
    {"shallower_north_west_diagonal_takes_north_west_block",
     5.0f,
     {{10, 10, 10, 10, 10},
      {10, 6, 10, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10}},
     {{10, 10, 10, 10, 10},
      {10, a, a, 10, 10},
      {10, a, 0, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10}}},
    {"shallower_south_west_diagonal_takes_south_west_block",
     5.0f,
     {{10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 6, 10, 10, 10},
      {10, 10, 10, 10, 10}},
     {{10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10},
      {10, a, 0, 10, 10},
      {10, a, a, 10, 10},
      {10, 10, 10, 10, 10}}},
    {"equal_smallest_averages_take_the_earlier_quadrant",
     5.0f,
     {{10, 10, 10, 10, 10},
      {10, 6, 10, 6, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10}},
     {{10, 10, 10, 10, 10},
      {10, 6, a, a, 10},
      {10, 10, 0, a, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10}}},
    // The south-east average is larger by 2.5e-13, which vanishes in single precision:
    // the four averages are equal and the south-east block is taken.
    {"averages_compared_in_single_precision",
     5.0f,
     {{10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 10, 10 + 1e-12, 10},
      {10, 10, 10, 10, 10}},
     {{10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10},
      {10, 10, 0, a, 10},
      {10, 10, a, a, 10},
      {10, 10, 10, 10, 10}}},
    {"centre_equal_to_hmin_is_shallow",
     5.0f,
     {{10, 10, 10}, {10, 5, 10}, {10, 10, 10}},
     {{10, 10, 10}, {10, 5, a}, {10, a, a}}},
    // The centre's -X and -Y neighbours are 5: neither axis has two deep neighbours.
    {"neighbours_equal_to_hmin_are_not_deep",
     5.0f,
     {{10, 10, 10}, {5, 0, 10}, {10, 5, 10}},
     {{10, 10, 10}, {5, 0, 10}, {10, 5, 10}}},
    // Depths are compared at double precision: X neighbours just above 5 are deep, so the
    // centre is isolated along X; its shallow south neighbour keeps its depth.
    {"depth_just_above_hmin_is_deep",
     5.0f,
     {{10, 5, 10}, {above5, 0, above5}, {10, 5, 10}},
     {{10, 5, 10}, {above5, 0, a}, {10, 5, a}}},
    {"row_of_shallow_nodes",
     5.0f,
     {{10, 10, 10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10, 10, 10},
      {0, 0, 0, 0, 0, 0, 0},
      {10, 10, 10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10, 10, 10}},
     {{10, 10, 10, 10, 10, 10, 10},
      {10, 10, 10, 10, 10, 10, 10},
      {0, 0, 0, 0, 0, 0, 0},
      {10, a, a, a, a, a, 10},
      {10, 10, 10, 10, 10, 10, 10}}},
    {"column_of_shallow_nodes",
     5.0f,
     {{10, 10, 0, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 0, 10, 10},
      {10, 10, 0, 10, 10}},
     {{10, 10, 0, 10, 10},
      {10, 10, 0, a, 10},
      {10, 10, 0, a, 10},
      {10, 10, 0, a, 10},
      {10, 10, 0, a, 10},
      {10, 10, 0, a, 10},
      {10, 10, 0, a, 10}}},
    {"shallow_nodes_on_the_edges_are_never_centres",
     5.0f,
     {{10, 10, 0, 10, 10},
      {10, 10, 10, 10, 10},
      {0, 10, 10, 10, 0},
      {10, 10, 10, 10, 10},
      {10, 10, 0, 10, 10}},
     {{10, 10, 0, 10, 10},
      {10, 10, 10, 10, 10},
      {0, 10, 10, 10, 0},
      {10, 10, 10, 10, 10},
      {10, 10, 0, 10, 10}}},
    {"two_columns_have_no_centres",
     5.0f,
     {{10, 10}, {0, 10}, {10, 0}, {10, 10}},
     {{10, 10}, {0, 10}, {10, 0}, {10, 10}}},
    {"two_rows_have_no_centres",
     5.0f,
     {{10, 0, 10, 10}, {10, 10, 0, 10}},
     {{10, 0, 10, 10}, {10, 10, 0, 10}}},
    // A depth typed as 0.1 is below the single-precision 0.1, so it is shallow.
    {"replacement_below_half_a_metre_is_land",
     0.1f,
     {{10, 10, 10}, {10, 0.1, 10}, {10, 10, 10}},
     {{10, 10, 10},
      {10, 0.1, -0.399999998509883880615234375},
      {10, -0.399999998509883880615234375, -0.399999998509883880615234375}}},
};

// The fixture only carries the parameter; it has no setup or state of its own.
class Widening : public testing::TestWithParam<WideningCase> {};

// The whole map is compared, so a node changed outside the expected block fails the test as surely
// as a missing change.
TEST_P(Widening, ChangesExactlyTheExpectedNodes) {
    // The grid is rebuilt from the map for each row, so no case sees another's edits.
    gridio::Grid grid = grid_from_map(GetParam().before);
    // The fix edits the grid in place and takes hmin as given, in single precision.
    slopefix::widen_isolated_shallow_cells(grid, GetParam().hmin);
    EXPECT_EQ(map_of(grid), GetParam().after);
}

// The same table drives every instance; each row becomes one test.
INSTANTIATE_TEST_SUITE_P(ShallowFix, Widening, testing::ValuesIn(widening_cases),
                         [](const testing::TestParamInfo<WideningCase>& row) {
                             // The case name becomes the test-name suffix, so names must stay
                             // unique and use only letters, digits and underscores.
                             return row.param.name;
                         });

// The subtraction happens after hmin is already a float. For example, 0.1f is
// 0.100000001490116..., and less 0.5 that gives -0.399999998509883880615234375 exactly, not -0.4.
TEST(ShallowFix, ReplacementDepthIsSinglePrecisionHminLessHalfAMetre) {
    struct Row {
        float hmin;
        double expected;
    };
    // The rows cover a positive hmin, hmin 0 and a negative hmin; -2.25f is exact, so the result
    // is exactly -2.75.
    const Row rows[] = {
        {5.0f, 4.5},
        {0.1f, -0.399999998509883880615234375},
        {0.0f, -0.5},
        {-2.25f, -2.75},
    };
    // EXPECT_EQ compares doubles bit for bit, and the streamed hmin identifies which row failed.
    for (const Row& row : rows)
        EXPECT_EQ(slopefix::shallow_replacement_depth(row.hmin), row.expected) << row.hmin;
}

}  // namespace
