// The last two passes run row by row on the writer's threads, or by the sweep: the depths
// lowered exactly as the depth shift lowers them, and the step and node of the search over
// the whole grid, also among equal candidates, whatever order the rows come in and however
// the workers share them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "slopefix/depth_shift.h"
#include "slopefix/lower_and_search.h"
#include "slopefix/sweep.h"
#include "slopefix/timestep.h"
#include "tests/slopefix_test_support.h"

namespace {

using gridio::extended;

// Rows j and the worker that prepares each, in the order of the preparations.
using Order = std::vector<std::pair<int, unsigned>>;

Order ascending(int ny) {
    Order order;
    for (int j = 1; j <= ny; ++j) order.push_back({j, 0});
    return order;
}

// The writer's order, northern row first, row k of the file on worker k mod `workers`.
Order dealt_from_the_north(int ny, unsigned workers) {
    Order order;
    for (int j = ny, k = 0; j >= 1; --j, ++k)
        order.push_back({j, static_cast<unsigned>(k) % workers});
    return order;
}

// Blocks of four rows from the north, each on one of four workers, the later blocks
// of each worker finished first.
Order blocks_out_of_order(int ny) {
    Order order;
    std::vector<int> firsts;
    for (int j = ny; j >= 1; j -= 4) firsts.push_back(j);
    std::reverse(firsts.begin(), firsts.end());
    for (std::size_t b = 0; b < firsts.size(); ++b)
        for (int j = firsts[b]; j >= std::max(1, firsts[b] - 3); --j)
            order.push_back({j, static_cast<unsigned>(b % 4)});
    return order;
}

bool same_bits(const gridio::Grid& a, const gridio::Grid& b) {
    const std::size_t nodes = static_cast<std::size_t>(a.nx) * static_cast<std::size_t>(a.ny);
    return a.nx == b.nx && a.ny == b.ny &&
           std::memcmp(a.d.get(), b.d.get(), nodes * sizeof(double)) == 0;
}

TEST(LowerAndSearch, GivesTheShiftsDepthsAndTheWholeSearchForAnyRowOrder) {
    const struct { int nx, ny; } shapes[] = {{40, 30}, {200, 7}, {5, 400}};
    // A double amount, and one that needs the 64-bit significand.
    const extended amounts[] = {-0.75L, -0.1L};
    for (unsigned seed = 1; seed <= 10; ++seed) {
        for (const auto& shape : shapes) {
            for (const extended amount : amounts) {
                gridio::Grid lowered = slopefix_test::tied_grid(shape.nx, shape.ny, seed);
                const std::vector<double> h1 = slopefix::spacings(lowered.h11);
                const std::vector<double> h2 = slopefix::spacings(lowered.h22);
                slopefix::shift_depths(lowered, amount);
                const slopefix::TimeStep walked =
                    slopefix_test::walk_column_by_column(lowered, h1, h2);
                const struct {
                    const char* what;
                    Order order;
                    unsigned workers;
                } orders[] = {
                    {"ascending on one worker", ascending(shape.ny), 1},
                    {"from the north on one worker", dealt_from_the_north(shape.ny, 1), 1},
                    {"from the north on three workers", dealt_from_the_north(shape.ny, 3), 3},
                    {"blocks out of order on four workers", blocks_out_of_order(shape.ny), 4},
                };
                for (const auto& o : orders) {
                    SCOPED_TRACE(testing::Message()
                                 << o.what << ", seed " << seed << ", " << shape.nx << " x "
                                 << shape.ny << ", " << static_cast<double>(amount));
                    ASSERT_EQ(o.order.size(), static_cast<std::size_t>(shape.ny));
                    gridio::Grid grid = slopefix_test::tied_grid(shape.nx, shape.ny, seed);
                    slopefix::LowerAndSearch last(grid, amount, h1, h2, o.workers);
                    for (const auto& [j, worker] : o.order)
                        last.prepare_row(static_cast<std::size_t>(j), worker);
                    EXPECT_TRUE(same_bits(grid, lowered));
                    const slopefix::TimeStep step = last.time_step();
                    EXPECT_EQ(step.dtmax, walked.dtmax);
                    EXPECT_EQ(step.idt, walked.idt);
                    EXPECT_EQ(step.jdt, walked.jdt);
                }
                // The same two passes run by a sweep, as with one thread.
                gridio::Grid swept = slopefix_test::tied_grid(shape.nx, shape.ny, seed);
                slopefix::LowerAndSearch last(swept, amount, h1, h2, 1);
                const std::array<slopefix::Pass*, 2> passes = last.passes();
                slopefix::sweep(swept, passes);
                EXPECT_TRUE(same_bits(swept, lowered));
                EXPECT_EQ(last.time_step().dtmax, walked.dtmax);
                EXPECT_EQ(last.time_step().idt, walked.idt);
                EXPECT_EQ(last.time_step().jdt, walked.jdt);
            }
        }
    }
}

TEST(TimeStep, CombinedTakesTheSmallerCandidateThenTheFirstNodeByColumns) {
    const slopefix::TimeStep none;  // 60 s, no node
    const struct {
        slopefix::TimeStep a, b, expected;
    } rows[] = {
        {none, none, none},
        {none, {59.5f, 7, 3}, {59.5f, 7, 3}},
        {{59.5f, 7, 3}, none, {59.5f, 7, 3}},
        {{12.0f, 9, 1}, {11.0f, 20, 20}, {11.0f, 20, 20}},
        {{12.0f, 9, 5}, {12.0f, 8, 9}, {12.0f, 8, 9}},
        {{12.0f, 8, 9}, {12.0f, 8, 5}, {12.0f, 8, 5}},
        {{12.0f, 8, 5}, {12.0f, 8, 9}, {12.0f, 8, 5}},
        // Zeros of either sign are equal candidates: the earlier node wins with its own sign.
        {{0.0f, 4, 4}, {-0.0f, 3, 9}, {-0.0f, 3, 9}},
    };
    for (const auto& r : rows) {
        const slopefix::TimeStep c = slopefix::combined(r.a, r.b);
        EXPECT_EQ(c.dtmax, r.expected.dtmax);
        EXPECT_EQ(std::signbit(c.dtmax), std::signbit(r.expected.dtmax));
        EXPECT_EQ(c.idt, r.expected.idt);
        EXPECT_EQ(c.jdt, r.expected.jdt);
    }
}

}  // namespace
