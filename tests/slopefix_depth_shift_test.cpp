// Raising and lowering: every sum is formed with a 64-bit significand and rounded once to
// double, also where that differs from rounding the exact sum to double directly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "slopefix/depth_shift.h"
#include "tests/slopefix_test_support.h"

namespace {

gridio::Grid grid_of(const std::vector<double>& depths) {
    gridio::Grid grid;
    gridio::allocate_grid(grid, static_cast<std::int32_t>(depths.size()), 1);
    std::memcpy(grid.d.get(), depths.data(), depths.size() * sizeof(double));
    return grid;
}

double extended_sum(double depth, float amount) {
    return static_cast<double>(static_cast<gridio::extended>(depth) + amount);
}

// s + 2^-53 s' + 2^-66 s' (s' the power of two of s) lies just above the midpoint between
// s and the next double, and rounds to that midpoint with a 64-bit significand: the tie
// then goes to the even one of the two, so an even s stays s, while rounding the exact
// sum directly would give the next double.
TEST(DepthShift, SumsAtAMidpointRoundTwiceAsWithA64BitSignificand) {
    std::mt19937_64 rng(0x5eed0301);
    for (int exponent : {-10, 0, 3, 10, 20}) {
        std::vector<double> depths;
        for (int k = 0; k < 101; ++k) {
            const double fraction = std::ldexp(static_cast<double>(rng() >> 12), -52);  // [0, 1)
            depths.push_back(std::ldexp(1.0 + fraction, exponent));
        }
        const auto amount =
            static_cast<float>(std::ldexp(1.0 + std::ldexp(1.0, -13), exponent - 53));
        gridio::Grid grid = grid_of(depths);
        slopefix::shift_depths(grid, amount);
        for (std::size_t k = 0; k < depths.size(); ++k) {
            const double s = depths[k];
            const bool even = (std::bit_cast<std::uint64_t>(s) & 1) == 0;
            const double expected = even ? s : std::nextafter(s, INFINITY);
            EXPECT_EQ(grid.d[k], expected) << std::hexfloat << s;
            EXPECT_EQ(grid.d[k], extended_sum(s, amount));
        }
    }
}

// Random depths and amounts of every magnitude, raised and then lowered.
TEST(DepthShift, MatchesExtendedPrecisionSumsOnRandomValues) {
    std::mt19937_64 rng(0x5eed0302);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<double> depths;
        for (int k = 0; k < 999; ++k)
            depths.push_back(unit(rng) *
                             std::pow(10.0, std::uniform_int_distribution<int>(-4, 6)(rng)));
        depths[static_cast<std::size_t>(trial) % depths.size()] = 0.0;
        const auto amount = static_cast<float>(
            unit(rng) * std::pow(10.0, std::uniform_int_distribution<int>(-12, 3)(rng)));
        gridio::Grid grid = grid_of(depths);
        slopefix::shift_depths(grid, amount);
        std::vector<double> raised(depths.size());
        for (std::size_t k = 0; k < depths.size(); ++k) {
            raised[k] = extended_sum(depths[k], amount);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(grid.d[k]),
                      std::bit_cast<std::uint64_t>(raised[k]))
                << std::hexfloat << depths[k] << " + " << amount;
        }
        slopefix::shift_depths(grid, -static_cast<gridio::extended>(amount));
        for (std::size_t k = 0; k < depths.size(); ++k)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(grid.d[k]),
                      std::bit_cast<std::uint64_t>(extended_sum(raised[k], -amount)));
    }
}

// With a wave height of 0 the raise adds +0, which turns a depth of -0 into +0, and the
// lowering adds -0, which leaves every depth as it is: both as with a 64-bit significand.
TEST(DepthShift, ZeroAmountsMatchExtendedPrecisionSums) {
    const std::vector<double> depths = {-0.0,    0.0,     1.5,      -2.25,    1e-310,
                                        -1e-310, 4877.74, INFINITY, -INFINITY};
    for (const gridio::extended amount : {0.0L, -0.0L}) {
        gridio::Grid grid = grid_of(depths);
        slopefix::shift_depths(grid, amount);
        for (std::size_t k = 0; k < depths.size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(grid.d[k]),
                      std::bit_cast<std::uint64_t>(static_cast<double>(depths[k] + amount)))
                << depths[k] << " + " << static_cast<double>(amount);
    }
}

}  // namespace
