// A seeded synthetic bathymetry: land in the east, a coast with bays and headlands, a
// shelf, a continental slope and an abyssal plain in the west, islands, a few one-node
// pinnacles and patches of no-data. Elevations are whole centimetres (height positive).
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// Marker of a node without data in the rows produced by Terrain.
inline constexpr std::int32_t no_data = INT32_MIN;

class Terrain {
  public:
    // A terrain of nx columns (west to east) and ny rows (south to north); the same seed
    // gives the same terrain.
    Terrain(std::int32_t nx, std::int32_t ny, std::uint64_t seed);

    // Fills `centimetres` (nx values) with the elevations of row `row` (0 = southern
    // row), west first; no_data where the terrain has no value.
    void row(std::int32_t row, std::vector<std::int32_t>& centimetres);

  private:
    struct Octave {
        int frequency;
        double amplitude;
        std::vector<int> cell;       // per column: lattice cell along X
        std::vector<double> weight;  // per column: smoothed position inside the cell
        std::vector<double> line;    // per row: lattice values interpolated along Y
    };
    struct Island {
        double u, v, radius, peak, base_depth;
    };
    struct Patch {
        double u, v, radius_u, radius_v;
    };
    struct Pinnacle {
        std::int32_t i, j, centimetres;
    };

    double lattice(int octave, int ix, int iy) const;
    void prepare_octaves(double v);
    double base_elevation(std::int32_t i, double u) const;
    void raise_islands(double v, std::vector<double>& elevation) const;
    void cut_patches(double v, std::vector<std::int32_t>& centimetres) const;

    std::int32_t nx_, ny_;
    std::uint64_t seed_;
    std::vector<Octave> octaves_;
    std::vector<Island> islands_;
    std::vector<Patch> patches_;
    std::vector<Pinnacle> pinnacles_;
    std::vector<double> elevation_;
};

}  // namespace bench
