// Helpers of the slopefix tests: grids written as maps (northern row first, as a grid
// file lists them) and the console output of in-process calls.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "gridio/extended.h"
#include "gridio/freewrite.h"
#include "gridio/gridfile.h"
#include "gridio/units.h"
#include "slopefix/steepness.h"
#include "slopefix/timestep.h"
#include "tests/support/process.h"

namespace slopefix_test {

// Rows of depths, the northern row (j = ny) first; each row lists columns 1..nx.
using Map = std::vector<std::vector<double>>;

// A grid holding `map`, with X = 0, 1, 2, ... and Y = 0, 1, 2, ... degrees.
inline gridio::Grid grid_from_map(const Map& map) {
    gridio::Grid grid;
    const auto ny = static_cast<std::int32_t>(map.size());
    const auto nx = static_cast<std::int32_t>(map.front().size());
    gridio::allocate_grid(grid, nx, ny);
    for (std::int32_t i = 1; i <= nx; ++i) grid.h11[static_cast<std::size_t>(i - 1)] = i - 1;
    for (std::int32_t j = 1; j <= ny; ++j) grid.h22[static_cast<std::size_t>(j - 1)] = j - 1;
    for (std::int32_t j = 1; j <= ny; ++j)
        for (std::int32_t i = 1; i <= nx; ++i)
            grid.at(i, j) = map[static_cast<std::size_t>(ny - j)][static_cast<std::size_t>(i - 1)];
    return grid;
}

// The depths of `grid` as a map, northern row first.
inline Map map_of(const gridio::Grid& grid) {
    Map map;
    for (std::int32_t j = grid.ny; j >= 1; --j) {
        std::vector<double> row;
        for (std::int32_t i = 1; i <= grid.nx; ++i) row.push_back(grid.at(i, j));
        map.push_back(row);
    }
    return map;
}

// Runs `action` with unit 6 connected to a scratch file and returns what it wrote there.
inline std::string console_of(const std::function<void()>& action) {
    testsupport::TempDir dir;
    const std::string path = (dir / "console").string();
    gridio::unitclose(gridio::stdout_unit);
    gridio::unitopen(gridio::stdout_unit, path, false);
    action();
    gridio::unitclose(gridio::stdout_unit);
    return testsupport::read_file(path);
}

// Depths from a few values, so that many nodes share the smallest candidate, with dry
// and land nodes; rows in pairs of equal latitude.
inline gridio::Grid tied_grid(int nx, int ny, unsigned seed) {
    gridio::Grid grid;
    gridio::allocate_grid(grid, nx, ny);
    for (int i = 1; i <= nx; ++i) grid.h11[static_cast<std::size_t>(i - 1)] = 0.01 * i;
    for (int j = 1; j <= ny; ++j) grid.h22[static_cast<std::size_t>(j - 1)] = 40 + 0.01 * (j / 2);
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned r = (seed >> 8) % 8;
            grid.at(i, j) = r == 0 ? 0.0 : r == 1 ? -3.0 : 100.0 * r;
        }
    }
    return grid;
}

// The estimate as a plain walk, column by column, keeping the first smallest candidate.
inline slopefix::TimeStep walk_column_by_column(const gridio::Grid& g,
                                                const std::vector<double>& h1,
                                                const std::vector<double>& h2) {
    slopefix::TimeStep best;
    for (int i = 1; i <= g.nx - 1; ++i) {
        for (int j = 1; j <= g.ny - 1; ++j) {
            const double depth = g.at(i, j);
            if (!(depth > 0)) continue;
            const double latitude =
                static_cast<double>(static_cast<gridio::extended>(g.y(j)) * 0.017453292f);
            const gridio::extended c = std::cos(latitude);
            const gridio::extended root = std::sqrt(static_cast<gridio::extended>(9.8f) * depth);
            const float dtx = static_cast<float>(c * h1[static_cast<std::size_t>(i - 1)] / root);
            const float dty = static_cast<float>(h2[static_cast<std::size_t>(j - 1)] / root);
            const float m = dtx <= dty ? dtx : dty;
            if (m < best.dtmax) best = {m, i, j};
        }
    }
    return best;
}

// A steepness pass as a plain walk, column by column and row by row within a column,
// printing each correction at once.
inline void correct_column_by_column(gridio::Grid& g, slopefix::Axis axis,
                                     const slopefix::SteepnessSettings& s, std::int32_t& ncorr) {
    const int di = axis == slopefix::Axis::x ? 1 : 0;
    const int dj = axis == slopefix::Axis::y ? 1 : 0;
    for (int i = 1 + di; i <= g.nx - di; ++i) {
        for (int j = 1 + dj; j <= g.ny - dj; ++j) {
            const double p = g.at(i - di, j - dj), d = g.at(i, j), n = g.at(i + di, j + dj);
            if (!(d > s.hmin)) continue;
            const float left = p < s.hmin ? s.hmin : static_cast<float>(p);
            const float right = n < s.hmin ? s.hmin : static_cast<float>(n);
            if (!(slopefix::steepness(d, left, right, s.sscale) > s.thres)) continue;
            g.at(i, j) = slopefix::replacement_depth(left, right, s);
            gridio::freewrite(gridio::stdout_unit, ++ncorr, " point: i,j=", i, j);
            gridio::freewrite(gridio::stdout_unit, "Original :", p, d, n);
            gridio::freewrite(gridio::stdout_unit, "Corrected:", p, g.at(i, j), n);
        }
    }
}

}  // namespace slopefix_test
