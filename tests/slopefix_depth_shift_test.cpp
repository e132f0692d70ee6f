// Raising and lowering: every sum is formed with a 64-bit significand and rounded once to
// double, also where that differs from rounding the exact sum to double directly.
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "depth_shift.h"
#include "slopefix_test_support.h"
#include "steepness.h"
#include "timestep.h"

namespace {

gridio::Grid grid_of(const std::vector<double>& depths) {
    gridio::Grid grid;
    gridio::allocate_grid(grid, static_cast<std::int32_t>(depths.size()), 1);
    std::memcpy(grid.d.get(), depths.data(), depths.size() * sizeof(double));
    return grid;
}

double extended_sum(double depth, float amount) {
    return static_cast<double>(static_cast<long double>(depth) + amount);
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
        const auto amount = static_cast<float>(std::ldexp(1.0 + std::ldexp(1.0, -13), exponent - 53));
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
            depths.push_back(unit(rng) * std::pow(10.0, std::uniform_int_distribution<int>(-4, 6)(rng)));
        depths[static_cast<std::size_t>(trial) % depths.size()] = 0.0;
        const auto amount = static_cast<float>(unit(rng) * std::pow(10.0, std::uniform_int_distribution<int>(-12, 3)(rng)));
        gridio::Grid grid = grid_of(depths);
        slopefix::shift_depths(grid, amount);
        std::vector<double> raised(depths.size());
        for (std::size_t k = 0; k < depths.size(); ++k) {
            raised[k] = extended_sum(depths[k], amount);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(grid.d[k]), std::bit_cast<std::uint64_t>(raised[k]))
                << std::hexfloat << depths[k] << " + " << amount;
        }
        slopefix::shift_depths(grid, -static_cast<long double>(amount));
        for (std::size_t k = 0; k < depths.size(); ++k)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(grid.d[k]),
                      std::bit_cast<std::uint64_t>(extended_sum(raised[k], -amount)));
    }
}

}  // namespace

namespace {

// Lowering and the time-step search share one sweep: the same depths and the same step
// as lowering first and searching afterwards.
TEST(DepthShift, LoweringWithTheTimeStepMatchesTheTwoStepsApart) {
    std::mt19937_64 rng(0x5eed0303);
    std::uniform_real_distribution<double> depth(-50, 400);
    const int nx = 37, ny = 23;
    gridio::Grid together;
    gridio::Grid apart;
    gridio::allocate_grid(together, nx, ny);
    gridio::allocate_grid(apart, nx, ny);
    for (int i = 1; i <= nx; ++i) together.h11[static_cast<std::size_t>(i - 1)] = apart.h11[static_cast<std::size_t>(i - 1)] = 140 + 0.01 * i;
    for (int j = 1; j <= ny; ++j) together.h22[static_cast<std::size_t>(j - 1)] = apart.h22[static_cast<std::size_t>(j - 1)] = -30 + 0.02 * j;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) together.at(i, j) = apart.at(i, j) = depth(rng);
    const std::vector<double> h1 = slopefix::spacings(together.h11);
    const std::vector<double> h2 = slopefix::spacings(together.h22);
    const float hwave = 1.7f;
    const slopefix::TimeStep fused = slopefix::lower_and_find_time_step(together, hwave, h1, h2);
    slopefix::shift_depths(apart, -static_cast<long double>(hwave));
    const slopefix::TimeStep separate = slopefix::stable_time_step(apart, h1, h2);
    EXPECT_EQ(std::memcmp(together.d.get(), apart.d.get(), sizeof(double) * nx * ny), 0);
    EXPECT_EQ(fused.dtmax, separate.dtmax);
    EXPECT_EQ(fused.idt, separate.idt);
    EXPECT_EQ(fused.jdt, separate.jdt);
    EXPECT_GT(fused.idt, 0);
}

}  // namespace

namespace {

// Raising and the X pass share one sweep: the same depths, corrections and report lines
// as raising first and correcting afterwards, for grids of every width, strips included.
TEST(DepthShift, RaisingWithTheXPassMatchesTheTwoStepsApart) {
    std::mt19937_64 rng(0x5eed0304);
    std::uniform_real_distribution<double> depth(-5, 60);
    for (const auto& [nx, ny] : {std::pair{1, 5}, std::pair{2, 4}, std::pair{3, 3}, std::pair{300, 9}, std::pair{9, 700}}) {
        gridio::Grid together;
        gridio::Grid apart;
        gridio::allocate_grid(together, nx, ny);
        gridio::allocate_grid(apart, nx, ny);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) together.at(i, j) = apart.at(i, j) = depth(rng);
        const slopefix::SteepnessSettings settings{2.0f, 0.2f, 5000.0f};
        const float hwave = 0.7f;
        std::int32_t fused_count = 0;
        std::int32_t apart_count = 0;
        const std::string fused_lines = slopefix_test::console_of(
            [&] { slopefix::raise_and_correct_along_x(together, hwave, settings, fused_count); });
        slopefix::shift_depths(apart, hwave);
        const std::string apart_lines = slopefix_test::console_of(
            [&] { slopefix::correct_steepness(apart, slopefix::Axis::x, settings, apart_count); });
        EXPECT_EQ(std::memcmp(together.d.get(), apart.d.get(), sizeof(double) * nx * ny), 0) << nx << " x " << ny;
        EXPECT_EQ(fused_lines, apart_lines);
        EXPECT_EQ(fused_count, apart_count);
        if (nx > 2) {
            EXPECT_GT(fused_count, 0) << "the grid must hold steep nodes";
        }
    }
}

}  // namespace
