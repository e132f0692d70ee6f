// bathygrid_generate: writes a synthetic header-labelled raster or grid file of
// nx × ny nodes for the benchmarks.
//
//   bathygrid_generate raster|grid NX NY FILE [SEED]
//
// The raster is laid out as common GIS tools write it (labels padded to 13 columns,
// corner and cell size with 12 decimals, every row on one line beginning with a blank,
// elevations with 2 decimals, no-data as -9999). The grid file holds exactly what
// rasterimport makes of the raster of the same size and seed: depths are negated
// elevations, no-data becomes 0.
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

[[noreturn]] void usage() {
    std::fputs("usage: bathygrid_generate raster|grid NX NY FILE [SEED]\n", stderr);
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
    else
        usage();
}
