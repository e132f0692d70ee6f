/*
 * Produces a synthetic elevation model of nx × ny nodes row by row, in centimetres, determined
 * entirely by the seed. The constructor draws islands, no-data patches and pinnacles, and for each
 * of seven noise octaves precomputes every column's lattice cell and smoothed weight. row() then
 * interpolates hashed lattice values along v (prepare_octaves) and along u (base_elevation). It
 * shapes them into land east of a wandering coast and into shelf, slope and deep floor west of it,
 * and raises islands. It then rounds to centimetres, sets pinnacle nodes and finally cuts patches.
 * The per-row buffer elevation_ is reused by each call.
 */
#include "bench/terrain.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

constexpr int octave_count = 7;
constexpr int base_frequency = 4;

// Normalised distance offshore (u units, west of the coast) where each zone ends.
constexpr double shelf_end = 0.08;
constexpr double slope_end = 0.16;
constexpr double shelf_break_depth = 170.0;
constexpr double slope_foot_depth = 4100.0;

// Scrambles a 64-bit value so that nearby inputs give unrelated outputs. Every random value below
// is a pure function of the seed.
std::uint64_t mix(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A seeded sequence of uniform numbers for placing features.
class Draw {
  public:
    explicit Draw(std::uint64_t seed) : state_(mix(seed ^ 0x5eed)) {}
    double uniform(double low, double high) {
        state_ = mix(state_);
        // The top 53 bits scaled by 2^-53 give a fraction in [0, 1), so the result lies in [low,
        // high).
        return low + (high - low) * static_cast<double>(state_ >> 11) * 0x1.0p-53;
    }

  private:
    std::uint64_t state_;
};

double smooth(double t) {
    // Smoothstep: 0 at 0 and 1 at 1, with zero slope at both ends, so interpolated noise has no
    // creases at lattice lines; smooth(0.4) = 0.352.
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

Terrain::Terrain(std::int32_t nx, std::int32_t ny, std::uint64_t seed)
    : nx_(nx), ny_(ny), seed_(seed), elevation_(static_cast<std::size_t>(nx)) {
    double amplitude = 1.0;
    for (int k = 0; k < octave_count; ++k, amplitude *= 0.5) {
        Octave o;
        // Octave k has 4 << k lattice cells across the grid (4 up to 256) and amplitude 0.5^k.
        // With nx = 10 and frequency 4, column 3 lies at x = 1.4, giving cell 1 and weight
        // smooth(0.4) = 0.352.
        o.frequency = base_frequency << k;
        o.amplitude = amplitude;
        o.cell.resize(static_cast<std::size_t>(nx));
        o.weight.resize(static_cast<std::size_t>(nx));
        for (std::int32_t i = 0; i < nx; ++i) {
            double x = (i + 0.5) / nx * o.frequency;
            double cell = std::floor(x);
            o.cell[static_cast<std::size_t>(i)] = static_cast<int>(cell);
            o.weight[static_cast<std::size_t>(i)] = smooth(x - cell);
        }
        // This holds the lattice columns 0 to frequency + 1 that prepare_octaves fills. A column's
        // cell is at most frequency - 1, so reading cell + 1 stays inside.
        o.line.resize(static_cast<std::size_t>(o.frequency) + 2);
        octaves_.push_back(std::move(o));
    }

    // Features are drawn in a fixed order, so reordering these draws changes every feature made
    // from the same seed.
    Draw draw(seed);
    // The count is 4 plus the whole part of a draw in [0, 5), so 4 to 8 islands.
    const int islands = 4 + static_cast<int>(draw.uniform(0, 5));
    for (int k = 0; k < islands; ++k)
        islands_.push_back({draw.uniform(0.05, 0.55), draw.uniform(0.05, 0.95),
                            draw.uniform(0.004, 0.02), draw.uniform(30, 900),
                            draw.uniform(3000, 4500)});
    for (int k = 0; k < 5; ++k) {
        const bool on_land = k < 3;
        // The first three patches take their first value from 0.8–0.97 and the other two from
        // 0.05–0.6.
        patches_.push_back({on_land ? draw.uniform(0.8, 0.97) : draw.uniform(0.05, 0.6),
                            draw.uniform(0.05, 0.95), draw.uniform(0.005, 0.04),
                            draw.uniform(0.005, 0.04)});
    }
    const auto nodes = static_cast<double>(nx) * static_cast<double>(ny);
    // One pinnacle per million nodes, at least two: 4500 × 4500 nodes give 20.
    const int pinnacles = std::max(2, static_cast<int>(nodes / 1.0e6));
    for (int k = 0; k < pinnacles; ++k)
        pinnacles_.push_back({static_cast<std::int32_t>(draw.uniform(0.02, 0.4) * nx),
                              static_cast<std::int32_t>(draw.uniform(0.02, 0.98) * ny),
                              -static_cast<std::int32_t>(draw.uniform(600, 900))});
}

double Terrain::lattice(int octave, int ix, int iy) const {
    // Hashes the octave, the lattice column and the row into separate bit ranges, then mixes the
    // result with the seed. Each lattice point therefore has a fixed value per seed, whichever
    // rows are asked for.
    std::uint64_t h =
        mix(seed_ ^ mix(static_cast<std::uint64_t>(octave) << 48 ^
                        static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 24 ^
                        static_cast<std::uint64_t>(static_cast<std::uint32_t>(iy))));
    // The 53 top bits times 2^-52 lie in [0, 2), so values lie in [-1, 1).
    return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

// For row position v, each octave blends its lattice rows iy and iy + 1 with a smoothed weight,
// one value per lattice column. base_elevation then only blends along u, so this must run first
// for each row.
void Terrain::prepare_octaves(double v) {
    for (int k = 0; k < octave_count; ++k) {
        Octave& o = octaves_[static_cast<std::size_t>(k)];
        double y = v * o.frequency;
        int iy = static_cast<int>(std::floor(y));
        double t = smooth(y - iy);
        for (int ix = 0; ix <= o.frequency + 1; ++ix) {
            double a = lattice(k, ix, iy), b = lattice(k, ix, iy + 1);
            o.line[static_cast<std::size_t>(ix)] = a + (b - a) * t;
        }
    }
}

// Elevation in metres of column i before islands, pinnacles and patches.
double Terrain::base_elevation(std::int32_t i, double u) const {
    const auto column = static_cast<std::size_t>(i);
    double low = 0, high = 0;
    for (int k = 0; k < octave_count; ++k) {
        const Octave& o = octaves_[static_cast<std::size_t>(k)];
        const auto c = static_cast<std::size_t>(o.cell[column]);
        double a = o.line[c], b = o.line[c + 1];
        double value = (a + (b - a) * o.weight[column]) * o.amplitude;
        (k < 2 ? low : high) += value;
    }
    // The octave sums are normalised: octaves 0–1 have amplitudes totalling 1.5, and octaves 2–6
    // total 0.484375, so low lies within ±1 and high within about ±0.97.
    low /= 1.5;
    high /= 0.5;
    // The coast sits near u = 0.70, moved by up to about 0.12 by the noise; offshore is the
    // distance west of it.
    const double offshore = 0.70 + 0.10 * low + 0.02 * high - u;
    if (offshore < 0) {
        const double inland = -offshore;
        // Land rises from 1.5 m, with a ridge term that fades in over the first 1/30 inland. For
        // inland 0.1 and high 0, the height is 1.5 + 3500 × 0.1 × 0.8 = 281.5 m.
        return 1.5 + 3500.0 * inland * (0.8 + 0.4 * high) +
               250.0 * std::max(0.0, high) * std::min(1.0, inland * 30.0);
    }
    if (offshore < shelf_end) {
        const double t = offshore / shelf_end;
        // The shelf deepens from 1 m to 171 m at its break; offshore 0.04 with high 0 gives t =
        // 0.5 and -86 m.
        return -(1.0 + shelf_break_depth * t + 25.0 * high * t);
    }
    if (offshore < slope_end) {
        const double t = (offshore - shelf_end) / (slope_end - shelf_end);
        // The slope falls from 171 m to 4101 m along a smoothstep. The bump term vanishes at both
        // ends of the slope.
        return -(shelf_break_depth + 1.0 + (slope_foot_depth - shelf_break_depth) * smooth(t) +
                 150.0 * high * t * (1.0 - t));
    }
    const double beyond = offshore - slope_end;
    // The deep floor approaches 5000 m: 0.1 beyond the slope foot it is 4550 m when high is 0.
    return -(slope_foot_depth + 900.0 * beyond / (beyond + 0.1) + 120.0 * high);
}

// Islands: a cone above the sea inside the radius, a flank down to the sea floor over
// three radii beyond it; the higher of island and sea floor wins.
void Terrain::raise_islands(double v, std::vector<double>& elevation) const {
    // Row differences are scaled by ny / nx so that distances are measured in u units and an
    // island is round in nodes.
    const double aspect = static_cast<double>(ny_) / nx_;
    for (const Island& island : islands_) {
        // The search reaches the radius plus three radii of flank; the +1 on the last column
        // covers truncation.
        const double reach = 4.0 * island.radius;
        const double dv = (v - island.v) * aspect;
        if (std::fabs(dv) >= reach) continue;
        const auto first =
            std::max<std::int32_t>(0, static_cast<std::int32_t>((island.u - reach) * nx_));
        const auto last = std::min<std::int32_t>(
            nx_ - 1, static_cast<std::int32_t>((island.u + reach) * nx_) + 1);
        for (std::int32_t i = first; i <= last; ++i) {
            const double du = (i + 0.5) / nx_ - island.u;
            const double distance = std::sqrt(du * du + dv * dv);
            if (distance >= reach) continue;
            // Inside the radius a cone falls from the peak at the centre to 0 at the rim. Beyond
            // it the flank sinks smoothly to -base_depth at the reach.
            const double e = distance < island.radius
                                 ? island.peak * (1.0 - distance / island.radius)
                                 : -island.base_depth *
                                       smooth((distance - island.radius) / (reach - island.radius));
            double& here = elevation[static_cast<std::size_t>(i)];
            // The higher of island and existing surface wins, so an island never deepens shallower
            // ground.
            here = std::max(here, e);
        }
    }
}

void Terrain::cut_patches(double v, std::vector<std::int32_t>& centimetres) const {
    const double aspect = static_cast<double>(ny_) / nx_;
    for (const Patch& patch : patches_) {
        const double dv = (v - patch.v) * aspect / patch.radius_v;
        if (std::fabs(dv) >= 1.0) continue;
        // A patch is an ellipse with radius_u across and radius_v along, so each row gets the
        // half-width from the ellipse equation at its dv.
        const double half_width = patch.radius_u * std::sqrt(1.0 - dv * dv);
        const auto first =
            std::max<std::int32_t>(0, static_cast<std::int32_t>((patch.u - half_width) * nx_));
        const auto last = std::min<std::int32_t>(
            nx_ - 1, static_cast<std::int32_t>((patch.u + half_width) * nx_));
        for (std::int32_t i = first; i <= last; ++i)
            centimetres[static_cast<std::size_t>(i)] = no_data;
    }
}

void Terrain::row(std::int32_t j, std::vector<std::int32_t>& centimetres) {
    // Row j sits at v = (j + 0.5) / ny. Each step below depends on the one before it.
    const double v = (j + 0.5) / ny_;
    prepare_octaves(v);
    for (std::int32_t i = 0; i < nx_; ++i)
        elevation_[static_cast<std::size_t>(i)] = base_elevation(i, (i + 0.5) / nx_);
    raise_islands(v, elevation_);
    centimetres.resize(static_cast<std::size_t>(nx_));
    for (std::int32_t i = 0; i < nx_; ++i)
        centimetres[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(std::lround(elevation_[static_cast<std::size_t>(i)] * 100.0));
    // A pinnacle replaces its node's value outright, after the rounding.
    for (const Pinnacle& p : pinnacles_)
        if (p.j == j) centimetres[static_cast<std::size_t>(p.i)] = p.centimetres;
    // Patches come last, so no-data overrides pinnacles and islands.
    cut_patches(v, centimetres);
}

}  // namespace bench
