// bathygrid_generate: writes a synthetic header-labelled raster or grid file of
// nx × ny nodes for the benchmarks, or the raw values of a global raster.
//
//   bathygrid_generate raster|grid|global NX NY FILE [SEED]
//
// The raster is laid out as common GIS tools write it (labels padded to 13 columns,
// corner and cell size with 12 decimals, every row on one line beginning with a blank,
// elevations with 2 decimals, no-data as -9999). The grid file holds exactly what
// rasterimport makes of the raster of the same size and seed: depths are negated
// elevations, no-data becomes 0. The global raster (see write_global) is bare
// single-precision values, for GDAL to read through a raw-raster header.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/terrain.h"
#include "gridio/extended.h"

namespace {

constexpr double west_edge = 138.5;
constexpr double south_edge = 30.25;
constexpr double extent_degrees = 8.0;
constexpr std::size_t depth_fields_per_line = 4500;
constexpr std::size_t flush_size = std::size_t{8} << 20;

// A file written through one large buffer; any failure ends the program.
class Output {
  public:
    explicit Output(const char* path) : file_(std::fopen(path, "wb")), path_(path) {
        if (!file_) fail("cannot create");
        buffer_.reserve(flush_size + (std::size_t{1} << 20));
    }
    ~Output() {
        flush();
        if (std::fclose(file_) != 0) fail("cannot close");
    }
    std::string& text() { return buffer_; }
    void maybe_flush() {
        if (buffer_.size() >= flush_size) flush();
    }

  private:
    void flush() {
        if (!buffer_.empty() &&
            std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            fail("cannot write");
        buffer_.clear();
    }
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "bathygrid_generate: %s %s\n", what, path_);
        std::exit(1);
    }
    std::FILE* file_;
    const char* path_;
    std::string buffer_;
};

// Writes a value given in hundredths with two decimals ("-12.05", "0.00") so that it
// ends just before `end`; returns where it begins.
char* format_hundredths(char* end, std::int64_t hundredths) {
    char* p = end;
    const bool negative = hundredths < 0;
    std::uint64_t m =
        negative ? static_cast<std::uint64_t>(-hundredths) : static_cast<std::uint64_t>(hundredths);
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    if (negative) *--p = '-';
    return p;
}

void append_hundredths(std::string& out, std::int64_t hundredths) {
    char t[24];
    const char* begin = format_hundredths(t + sizeof t, hundredths);
    out.append(begin, static_cast<std::size_t>(t + sizeof t - begin));
}

// Appends a value in hundredths right-aligned in a field of `width` ("%10.2f").
void append_field(std::string& out, std::int64_t hundredths, std::size_t width) {
    char t[24];
    const char* begin = format_hundredths(t + sizeof t, hundredths);
    const auto length = static_cast<std::size_t>(t + sizeof t - begin);
    if (length < width) out.append(width - length, ' ');
    out.append(begin, length);
}

struct Header {
    std::string x_text, y_text, cell_text;
    double x_origin, y_origin, cell;  // the values that a reader takes from the texts
};

Header header_for(std::int32_t nx) {
    char t[64];
    Header h;
    std::snprintf(t, sizeof t, "%.12f", west_edge);
    h.x_text = t;
    std::snprintf(t, sizeof t, "%.12f", south_edge);
    h.y_text = t;
    std::snprintf(t, sizeof t, "%.12f", extent_degrees / nx);
    h.cell_text = t;
    h.x_origin = std::strtod(h.x_text.c_str(), nullptr);
    h.y_origin = std::strtod(h.y_text.c_str(), nullptr);
    h.cell = std::strtod(h.cell_text.c_str(), nullptr);
    return h;
}

void header_line(std::string& out, std::string_view label, std::string_view value) {
    out.append(label);
    out.append(13 - label.size(), ' ');
    out.append(value);
    out.push_back('\n');
}

void write_raster(const char* path, std::int32_t nx, std::int32_t ny, std::uint64_t seed) {
    const Header h = header_for(nx);
    Output file(path);
    std::string& out = file.text();
    header_line(out, "ncols", std::to_string(nx));
    header_line(out, "nrows", std::to_string(ny));
    header_line(out, "xllcorner", h.x_text);
    header_line(out, "yllcorner", h.y_text);
    header_line(out, "cellsize", h.cell_text);
    out.append("NODATA_value  -9999\n");
    bench::Terrain terrain(nx, ny, seed);
    std::vector<std::int32_t> row;
    for (std::int32_t j = ny - 1; j >= 0; --j) {
        terrain.row(j, row);
        for (std::int32_t c : row) {
            out.push_back(' ');
            if (c == bench::no_data)
                out.append("-9999");
            else
                append_hundredths(out, c);
            file.maybe_flush();
        }
        out.push_back('\n');
    }
}

// Origin + index × cell formed with a 64-bit significand and rounded once, as the
// importer computes the coordinates it writes.
double coordinate(double origin, std::int64_t index, double cell) {
    return static_cast<double>(static_cast<gridio::extended>(origin) +
                               static_cast<gridio::extended>(index) * cell);
}

void append_coordinate(std::string& out, double value) {
    char t[64];
    int n = std::snprintf(t, sizeof t, "%20.13f\n", value);
    out.append(t, static_cast<std::size_t>(n));
}

void write_grid(const char* path, std::int32_t nx, std::int32_t ny, std::uint64_t seed) {
    const Header h = header_for(nx);
    Output file(path);
    std::string& out = file.text();
    out += ' ' + std::to_string(nx) + ' ' + std::to_string(ny) + '\n';
    for (std::int32_t i = 1; i <= nx; ++i) {
        append_coordinate(out, coordinate(h.x_origin, i - 1, h.cell));
        file.maybe_flush();
    }
    for (std::int32_t j = 1; j <= ny; ++j) {
        append_coordinate(out, coordinate(h.y_origin, ny - j, h.cell));
        file.maybe_flush();
    }
    bench::Terrain terrain(nx, ny, seed);
    std::vector<std::int32_t> row;
    for (std::int32_t j = ny - 1; j >= 0; --j) {
        terrain.row(j, row);
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0 && i % depth_fields_per_line == 0) out.push_back('\n');
            const std::int32_t c = row[i];
            append_field(out, c == bench::no_data ? 0 : -static_cast<std::int64_t>(c), 10);
            file.maybe_flush();
        }
        out.push_back('\n');
    }
}

// The global raster: nx × ny cells covering longitudes -180 to 180 and latitudes -90 to 90,
// heights in metres (positive up) at the cells' centres, northern row first, west first in
// each row, as little-endian 32-bit floats, without no-data. bench/terrain.h does not fit
// here: its coast runs the whole height of the grid at a fixed share of its width, it cuts
// patches of no-data, and its east edge does not meet its west edge.
//
// Oceans and continents come from a seeded sum of waves, each a whole number of periods
// round the globe, so the terrain is smooth everywhere, across 180 degrees too; the heights
// rise from the coast at 3000 m for each unit of that sum and the depths fall towards 5000 m.
// Around (143 E, 37.5 N) the sum gives way to a deep basin with an island 2.2 degrees in
// radius in its middle, so that the window bench/window reads (140..146 E, 34..41 N) holds
// land in its middle and ocean round it (the basin outweighs all but the highest sums of
// waves), and a coast between.
void write_global(const char* path, std::int32_t nx, std::int32_t ny, std::uint64_t seed) {
    static_assert(std::endian::native == std::endian::little, "values are written as they lie");
    constexpr int waves = 12;
    constexpr double pi = 3.14159265358979323846;
    constexpr double coast_level = 0.25;  // sum of waves above which there is land
    constexpr double island_lon = 143.0, island_lat = 37.5, island_radius = 2.2;
    constexpr double basin_radius = 10.0;  // degrees over which the basin blends in

    // Wave k: amplitude × cos(m × longitude + phase) × cos(n × latitude + phase'), m and n
    // whole numbers; the longer waves carry more.
    std::uint64_t state = seed ^ 0x6c6f6261;
    auto uniform = [&state](double low, double high) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return low + (high - low) * static_cast<double>(z >> 11) * 0x1.0p-53;
    };
    const auto columns = static_cast<std::size_t>(nx);
    std::vector<double> along_x(columns * waves);  // per column, the waves' longitude factors
    double amplitude[waves], n[waves], lat_phase[waves];
    for (int k = 0; k < waves; ++k) {
        const double m = std::floor(uniform(1, 2 + 2 * k));
        const double lon_phase = uniform(0, 2 * pi);
        n[k] = std::floor(uniform(1, 2 + k));
        lat_phase[k] = uniform(0, 2 * pi);
        amplitude[k] = uniform(0.5, 1.0) / (1.0 + 0.35 * k);
        for (std::size_t i = 0; i < columns; ++i) {
            const double lon = (-180.0 + (static_cast<double>(i) + 0.5) * 360.0 / nx) * pi / 180;
            along_x[i * waves + k] = std::cos(m * lon + lon_phase);
        }
    }

    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "bathygrid_generate: cannot create %s\n", path);
        std::exit(1);
    }
    std::vector<float> row(columns);
    const double shrink = std::cos(island_lat * pi / 180);  // degrees of longitude to distance
    for (std::int32_t j = 0; j < ny; ++j) {
        const double lat = 90.0 - (j + 0.5) * 180.0 / ny;
        double along_y[waves];
        for (int k = 0; k < waves; ++k)
            along_y[k] = amplitude[k] * std::cos(n[k] * lat * pi / 180 + lat_phase[k]);
        for (std::size_t i = 0; i < columns; ++i) {
            double sum = 0;
            for (int k = 0; k < waves; ++k) sum += along_y[k] * along_x[i * waves + k];
            const double lon = -180.0 + (static_cast<double>(i) + 0.5) * 360.0 / nx;
            const double dx = (lon - island_lon) * shrink, dy = lat - island_lat;
            if (std::fabs(dx) < basin_radius && std::fabs(dy) < basin_radius) {
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < basin_radius) {
                    const double t = 1.0 - d / basin_radius;
                    const double weight = t * t * (3.0 - 2.0 * t);
                    const double island =
                        coast_level + std::max(-0.8, 0.8 * (1.0 - d / island_radius)) + 0.1 * sum;
                    sum = (1.0 - weight) * sum + weight * island;
                }
            }
            const double above = sum - coast_level;
            row[i] = static_cast<float>(above >= 0 ? 3000.0 * above
                                                   : -5000.0 * (1.0 - std::exp(above / 0.3)));
        }
        if (std::fwrite(row.data(), sizeof(float), columns, file) != columns) {
            std::fprintf(stderr, "bathygrid_generate: cannot write %s\n", path);
            std::exit(1);
        }
    }
    if (std::fclose(file) != 0) {
        std::fprintf(stderr, "bathygrid_generate: cannot close %s\n", path);
        std::exit(1);
    }
}

[[noreturn]] void usage() {
    std::fputs("usage: bathygrid_generate raster|grid|global NX NY FILE [SEED]\n", stderr);
    std::exit(2);
}

std::int32_t count_argument(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 100000) usage();
    return static_cast<std::int32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) usage();
    const std::string_view kind = argv[1];
    const std::int32_t nx = count_argument(argv[2]);
    const std::int32_t ny = count_argument(argv[3]);
    const std::uint64_t seed = argc == 6 ? std::strtoull(argv[5], nullptr, 10) : 1;
    if (kind == "raster")
        write_raster(argv[4], nx, ny, seed);
    else if (kind == "grid")
        write_grid(argv[4], nx, ny, seed);
    else if (kind == "global")
        write_global(argv[4], nx, ny, seed);
    else
        usage();
}
