// bathygrid import and export: rasters made here through GDAL (GeoTIFF of single precision
// and 16-bit integers, NetCDF, header-labelled text with and without a no-data line, a NaN
// no-data value, 4600 columns) import to exactly the grid that rasterimport makes of the
// same values as header-labelled text, with the nodes at the cells' centres or corners;
// export keeps the heights in the precision asked for, states conventional longitudes,
// stops on an interrupt, and then import gives a grid back byte for byte; rasters that
// cannot be placed right or held by a grid file, remote sources without --allow-network,
// and formats that cannot hold the heights are refused with their message and status
// before anything is written; a raster GDAL cannot read ends with GDAL's message; an
// interrupt stops the writing of a large raster's text at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ogr_spatialref.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/file_tree.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

RunResult bathygrid(const fs::path& dir, std::vector<std::string> arguments) {
    return run(program_path("bathygrid"), {.workdir = dir, .arguments = std::move(arguments)});
}

std::string shortest(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

struct Raster {
    const char* what;
    const char* driver;  // a GDAL driver, or "text" for header-labelled text written here
    GDALDataType type;
    int nx, ny;
    double west, north, cell;
    std::optional<double> no_data;              // the band's no-data value (NaN allowed)
    bool text_no_data_line = true;              // header-labelled text only
    std::function<double(int i, int j)> value;  // j = 0 is the northern row
    bool south_up = false;                      // stored with the southern row first
};

// The value GDAL hands back for `v` stored in `type`.
double stored(GDALDataType type, double v) {
    if (type == GDT_Float32) return static_cast<double>(static_cast<float>(v));
    if (type == GDT_Int16) return static_cast<double>(static_cast<std::int16_t>(v));
    return v;
}

// Writes `r` to `path` through GDAL (or as text), in geographic coordinates.
void make(const Raster& r, const fs::path& path) {
    if (std::string(r.driver) == "text") {
        std::string text = "ncols " + std::to_string(r.nx) + "\nnrows " + std::to_string(r.ny) +
                           "\nxllcorner " + shortest(r.west) + "\nyllcorner " +
                           shortest(r.north - r.ny * r.cell) + "\ncellsize " + shortest(r.cell) +
                           "\n";
        if (r.text_no_data_line) text += "NODATA_value " + shortest(*r.no_data) + "\n";
        for (int j = 0; j < r.ny; ++j)
            for (int i = 0; i < r.nx; ++i)
                text += shortest(r.value(i, j)) + (i + 1 < r.nx ? " " : "\n");
        write_file(path, text);
        return;
    }
    GDALAllRegister();
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDataset* image = memory->Create("", r.nx, r.ny, 1, r.type, nullptr);
    double gt[6] = {r.west, r.cell, 0, r.north, 0, -r.cell};
    if (r.south_up) {
        gt[3] = r.north - r.ny * r.cell;
        gt[5] = r.cell;
    }
    image->SetGeoTransform(gt);
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    image->SetSpatialRef(&geographic);
    GDALRasterBand* band = image->GetRasterBand(1);
    if (r.no_data) band->SetNoDataValue(*r.no_data);
    std::vector<double> row(static_cast<std::size_t>(r.nx));
    for (int j = 0; j < r.ny; ++j) {
        for (int i = 0; i < r.nx; ++i) row[static_cast<std::size_t>(i)] = r.value(i, j);
        EXPECT_EQ(band->RasterIO(GF_Write, 0, r.south_up ? r.ny - 1 - j : j, r.nx, 1, row.data(),
                                 r.nx, 1, GDT_Float64, 0, 0, nullptr),
                  CE_None);
    }
    GDALDataset* copy = GetGDALDriverManager()->GetDriverByName(r.driver)->CreateCopy(
        path.c_str(), image, false, nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr) << CPLGetLastErrorMsg();
    GDALClose(copy);
    GDALClose(image);
}

// The header-labelled raster of the same values for rasterimport: the western and southern
// edges as GDAL places the file made (the southern one as its top edge moved down by the
// rows), half a cell added for nodes at centres; no-data cells (and NaN ones) carry
// -99999, which no value here takes.
std::string equivalent_text(const Raster& r, const fs::path& made, bool centres) {
    GDALAllRegister();
    GDALDataset* file = static_cast<GDALDataset*>(GDALOpen(made.c_str(), GA_ReadOnly));
    double gt[6] = {};
    EXPECT_NE(file, nullptr);
    if (file) {
        file->GetGeoTransform(gt);
        GDALClose(file);
    }
    const double half = centres ? gt[1] / 2 : 0.0;
    const double south = gt[5] > 0 ? gt[3] : gt[3] + r.ny * gt[5];
    const bool numeric_no_data = r.no_data && !std::isnan(*r.no_data);
    const double marker = numeric_no_data ? stored(r.type, *r.no_data) : -99999.0;
    std::string text = "ncols " + std::to_string(r.nx) + "\nnrows " + std::to_string(r.ny) +
                       "\nxllcorner " + shortest(gt[0] + half) + "\nyllcorner " +
                       shortest(south + half) + "\ncellsize " + shortest(gt[1]) +
                       "\nNODATA_value " + shortest(marker) + "\n";
    for (int j = 0; j < r.ny; ++j)
        for (int i = 0; i < r.nx; ++i) {
            const double v = stored(r.type, r.value(i, j));
            text += shortest(std::isnan(v) ? marker : v) + (i + 1 < r.nx ? " " : "\n");
        }
    return text;
}

double varied(int i, int j) {
    return -3000.0 + ((i * 37 + j * 101) % 4000) * 1.37 + 0.011 * i;
}

std::vector<Raster> rasters() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto with_holes = [](double hole) {
        return [hole](int i, int j) { return (i * 7 + j) % 13 == 0 ? hole : varied(i, j); };
    };
    return {
        {"GeoTIFF of single precision", "GTiff", GDT_Float32, 37, 23, -130.5, 50.25, 0.01, -9999.0,
         true, with_holes(-9999.0)},
        {"GeoTIFF of 16-bit integers", "GTiff", GDT_Int16, 31, 17, 140.0, -10.0, 1.0 / 120,
         -32768.0, true,
         [](int i, int j) { return (i * 7 + j) % 13 == 0 ? -32768.0 : std::round(varied(i, j)); }},
        {"NetCDF", "netCDF", GDT_Float64, 29, 19, 10.125, 45.5, 0.25, -1e20, true,
         with_holes(-1e20)},
        {"header-labelled text with a no-data line", "text", GDT_Float64, 25, 12, 234.0, 50.0,
         1.0 / 60, -9999.0, true, with_holes(-9999.0)},
        {"header-labelled text without a no-data line", "text", GDT_Float64, 25, 12, 234.0, 50.0,
         1.0 / 60, std::nullopt, false, varied},
        {"GeoTIFF whose no-data value is NaN", "GTiff", GDT_Float32, 20, 11, -5.0, 60.0, 0.05, nan,
         true, with_holes(nan)},
        {"GeoTIFF of 4600 columns", "GTiff", GDT_Float32, 4600, 3, 100.0, 20.0, 0.001, std::nullopt,
         true, varied},
        // Read in runs of rows from the south, each run laid out from the north.
        {"GeoTIFF stored south up", "GTiff", GDT_Float32, 30, 150, 20.0, -30.0, 0.125, -9999.0,
         true, with_holes(-9999.0), true},
    };
}

const char* extension(const Raster& r) {
    const std::string driver = r.driver;
    return driver == "GTiff" ? ".tif" : driver == "netCDF" ? ".nc" : ".asc";
}

class Import : public testing::TestWithParam<Raster> {};

void PrintTo(const Raster& r, std::ostream* os) {
    *os << r.what;
}

}  // namespace

TEST_P(Import, GivesRasterimportsGridOfTheSameValues) {
    const Raster& r = GetParam();
    TempDir dir;
    const std::string source = std::string("source") + extension(r);
    make(r, dir / source);
    for (bool centres : {true, false}) {
        SCOPED_TRACE(centres ? "nodes at cell centres" : "nodes at cell corners");
        write_file(dir / "same.asc", equivalent_text(r, dir / source, centres));
        RunResult expected = run(program_path("rasterimport"),
                                 {.workdir = dir.path(), .input = "same.asc\nsame.grd\n"});
        ASSERT_TRUE(expected.exited_with(0)) << expected.err;
        std::vector<std::string> arguments{"import", source, "-o", "imported.grd"};
        if (!centres) arguments.push_back("--nodes-at-corners");
        // A budget that the raster's values exceed: the raster is read a row at a time.
        std::vector<std::string> within_budget = arguments;
        within_budget.insert(within_budget.end(), {"--memory", "1"});
        RunResult bounded = bathygrid(dir.path(), within_budget);
        ASSERT_TRUE(bounded.exited_with(0)) << bounded.err;
        EXPECT_EQ(read_file(dir / "imported.grd"), read_file(dir / "same.grd"));
        RunResult imported = bathygrid(dir.path(), arguments);
        ASSERT_TRUE(imported.exited_with(0)) << imported.err;
        EXPECT_EQ(read_file(dir / "imported.grd"), read_file(dir / "same.grd"));
        EXPECT_EQ(bounded.out, imported.out);
        if (std::string(r.driver) == "text" && r.text_no_data_line && !centres) {
            // Header-labelled text with its corners kept: just what rasterimport makes of it.
            RunResult own = run(program_path("rasterimport"),
                                {.workdir = dir.path(), .input = source + "\nown.grd\n"});
            ASSERT_TRUE(own.exited_with(0)) << own.err;
            EXPECT_EQ(read_file(dir / "imported.grd"), read_file(dir / "own.grd"));
        }
        // The report counts the no-data cells as rasterimport counted them.
        const std::size_t at = expected.out.find("NODATA points ");
        ASSERT_NE(at, std::string::npos);
        const std::string count =
            expected.out.substr(at + 14, expected.out.find('\n', at) - at - 14);
        EXPECT_TRUE(imported.out.starts_with("import: imported.grd: " + std::to_string(r.nx) +
                                             " x " + std::to_string(r.ny) + " nodes, " + count +
                                             " no-data values replaced by 0 ("))
            << imported.out;
    }
}

INSTANTIATE_TEST_SUITE_P(EachKind, Import, testing::ValuesIn(rasters()),
                         [](const testing::TestParamInfo<Raster>& row) {
                             return test_name(row.param.what);
                         });

TEST(Export, ThenImportGivesTheGridBack) {
    TempDir dir;
    write_file(dir / "r.asc", read_file(source_path("examples/topobathy.asc")));
    RunResult imported =
        run(program_path("rasterimport"), {.workdir = dir.path(), .input = "r.asc\nr.grd\n"});
    ASSERT_TRUE(imported.exited_with(0)) << imported.err;
    RunResult thinned = run(program_path("gridthin"),
                            {.workdir = dir.path(), .input = "r.grd\n3\n7\n220\n3\n5\n101\n"});
    ASSERT_TRUE(thinned.exited_with(0)) << thinned.err;
    // The grid lies east of 180 (at 234 E): the export states it from -126, and the import
    // puts it back at 234.
    for (const char* type : {"Float64", "Float32"})
        for (const char* grid : {"r.grd", "r.grd.s"}) {
            SCOPED_TRACE(std::string(grid) + " as " + type);
            RunResult out =
                bathygrid(dir.path(), {"export", grid, "--type", type, "-o", "out.tif"});
            ASSERT_TRUE(out.exited_with(0)) << out.err;
            EXPECT_EQ(out.out, std::string("export: out.tif: GTiff, ") + type + "\n");
            RunResult back = bathygrid(dir.path(), {"import", "out.tif", "-o", "back.grd"});
            ASSERT_TRUE(back.exited_with(0)) << back.err;
            EXPECT_EQ(read_file(dir / "back.grd"), read_file(dir / grid));
        }
    // Header-labelled text holds every digit of a double, though GDAL lists it as a format
    // of single precision: the depths come back as they were (the header's corner keeps 12
    // decimals, so the coordinates may not).
    RunResult text =
        bathygrid(dir.path(), {"export", "r.grd.s", "--format", "AAIGrid", "-o", "out.asc"});
    ASSERT_TRUE(text.exited_with(0)) << text.err;
    RunResult back = bathygrid(dir.path(), {"import", "out.asc", "-o", "back.grd"});
    ASSERT_TRUE(back.exited_with(0)) << back.err;
    auto depth_rows = [](const std::string& grid) {
        std::size_t at = 0;
        for (int line = 0; line < 1 + 72 + 33; ++line) at = grid.find('\n', at) + 1;
        return grid.substr(at);
    };
    const std::string depths = depth_rows(read_file(dir / "r.grd.s"));
    ASSERT_EQ(std::count(depths.begin(), depths.end(), '\n'), 33);
    EXPECT_TRUE(depth_rows(read_file(dir / "back.grd")) == depths);
}

namespace {

struct Opened {
    std::array<double, 6> transform{};
    GDALDataType type = GDT_Unknown;
    std::vector<double> values;  // rows from the north
};

// What GDAL reads of the raster `path`: its geotransform, band type and values.
Opened open_raster(const fs::path& path) {
    GDALAllRegister();
    Opened o;
    GDALDataset* file = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
    EXPECT_NE(file, nullptr) << path;
    if (!file) return o;
    EXPECT_EQ(file->GetGeoTransform(o.transform.data()), CE_None);
    GDALRasterBand* band = file->GetRasterBand(1);
    o.type = band->GetRasterDataType();
    const int nx = file->GetRasterXSize(), ny = file->GetRasterYSize();
    o.values.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    EXPECT_EQ(
        band->RasterIO(GF_Read, 0, 0, nx, ny, o.values.data(), nx, ny, GDT_Float64, 0, 0, nullptr),
        CE_None);
    GDALClose(file);
    return o;
}

// The depths of a grid file, rows from the north, as a number reader takes its text.
std::vector<double> depths_of(const std::string& grid) {
    std::istringstream in(grid);
    long nx = 0, ny = 0;
    in >> nx >> ny;
    std::string word;
    for (long k = 0; k < nx + ny; ++k) in >> word;
    std::vector<double> depths;
    while (in >> word) depths.push_back(std::strtod(word.c_str(), nullptr));
    EXPECT_EQ(depths.size(), static_cast<std::size_t>(nx * ny));
    return depths;
}

// A grid file of 3 x 2 nodes 0.05 degrees apart from longitude `west`, latitudes -4, -4.05.
std::string grid_from(const char* west) {
    const double w = std::strtod(west, nullptr);
    char text[400];
    std::snprintf(text, sizeof text,
                  " 3 2\n%20.13f\n%20.13f\n%20.13f\n%20.13f\n%20.13f\n"
                  "   -2083.6200   12.3456    0.0001\n    1.0000   -7.7777  100.1000\n",
                  w, w + 0.05, w + 0.1, -4.0, -4.05);
    return text;
}

}  // namespace

// A corrected grid keeps four decimals: in double precision every height is its depth
// negated, exactly; in single precision, that value rounded once.
TEST(Export, KeepsTheHeightsInThePrecisionAsked) {
    TempDir dir;
    write_file(dir / "g.grd", grid_from("10"));
    const std::vector<double> depths = depths_of(read_file(dir / "g.grd"));
    const struct {
        const char* type;
        GDALDataType stored;
    } types[] = {{"Float64", GDT_Float64}, {"Float32", GDT_Float32}};
    for (const auto& t : types)
        for (const char* format : {"GTiff", "netCDF"}) {
            SCOPED_TRACE(std::string(format) + " " + t.type);
            std::vector<std::string> arguments{"export", "g.grd", "--format",
                                               format,   "-o",    "out.raster"};
            if (std::string(t.type) != "Float64")
                arguments.insert(arguments.end(), {"--type", t.type});
            RunResult r = bathygrid(dir.path(), arguments);
            ASSERT_TRUE(r.exited_with(0)) << r.err;
            const Opened o = open_raster(dir / "out.raster");
            EXPECT_EQ(o.type, t.stored);
            ASSERT_EQ(o.values.size(), depths.size());
            for (std::size_t k = 0; k < depths.size(); ++k) {
                const double height = -depths[k];
                EXPECT_EQ(o.values[k], t.stored == GDT_Float64
                                           ? height
                                           : static_cast<double>(static_cast<float>(height)))
                    << "node " << k;
            }
        }
    // The depth -2083.62 (a height of 2083.62 m) is no longer 2083.6201171875.
    EXPECT_EQ(depths[0], -2083.62);
}

// Longitudes that the readers hold east of 180 are stated from -180 on when the whole grid
// lies there, the same in GeoTIFF and netCDF; a grid across 180 keeps its continuous
// extent.
TEST(Export, StatesTheSameConventionalLongitudesInEveryFormat) {
    const struct {
        const char* first;  // longitude of the first column, as the grid file holds it
        double west;        // western edge of the raster
    } cases[] = {
        {"10", 9.975},       {"235", -125.025},    {"500", 139.975},
        {"179.95", 179.925}, {"180.05", -179.975},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TempDir dir;
        write_file(dir / "g.grd", grid_from(c.first));
        for (const char* format : {"GTiff", "netCDF"}) {
            SCOPED_TRACE(format);
            RunResult r = bathygrid(dir.path(), {"export", "g.grd", "--format", format, "-o",
                                                 std::string("out.") + format});
            ASSERT_TRUE(r.exited_with(0)) << r.err;
            const Opened o = open_raster(dir / (std::string("out.") + format));
            EXPECT_NEAR(o.transform[0], c.west, 1e-9);
            EXPECT_NEAR(o.transform[1], 0.05, 1e-9);
            EXPECT_NEAR(o.transform[3], -3.975, 1e-9);
        }
    }
}

namespace {

// Runs bathygrid with `arguments` in `dir`, sends it `signal` as soon as a file appears in
// its working folder (GDAL has begun writing the raster), and returns its wait status.
int signalled_while_writing(const fs::path& dir, const std::vector<std::string>& arguments,
                            int signal) {
    const std::string program = program_path("bathygrid").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (::chdir(dir.c_str()) == 0) ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    auto writing = [&dir] {
        std::error_code error;
        for (const auto& e : fs::directory_iterator(dir, error))
            if (e.path().filename().string().rfind(".bathygrid-", 0) == 0)
                for (const auto& inside : fs::directory_iterator(e.path(), error))
                    if (inside.path().filename().string().rfind("export", 0) == 0) return true;
        return false;
    };
    int status = 0;
    for (int waited = 0; waited < 60000; ++waited) {
        if (writing()) {
            ::kill(pid, signal);
            break;
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace

// GDAL writes in the front end's own process: an interrupt or termination request stops
// it, the run ends with 128 + the signal, and the previous output and the folder are as
// they were.
TEST(Export, InterruptStopsTheWritingAndLeavesTheOutputAsItWas) {
    TempDir dir;
    // 3000 x 1500 nodes: a cloud-optimised GeoTIFF of them takes GDAL a good part of a second.
    std::string grid = " 3000 1500\n";
    char field[32];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(field, sizeof field, "%20.13f\n", 10 + i * 0.01);
        grid += field;
    }
    for (int j = 0; j < 1500; ++j) {
        std::snprintf(field, sizeof field, "%20.13f\n", 40 - j * 0.01);
        grid += field;
    }
    std::string row;
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(field, sizeof field, "%10.2f", (i * 37) % 5000 - 1000.5);
        row += field;
    }
    row += "\n";
    for (int j = 0; j < 1500; ++j) grid += row;
    write_file(dir / "g.grd", grid);
    // The output in a folder of its own, where the working folder is made: its tree is
    // compared whole, without the grid's 45 MB.
    fs::create_directory(dir / "out");
    write_file(dir / "out" / "out.tif", "the previous output\n");
    const std::map<std::string, std::string> before = tree_of(dir / "out");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const int status = signalled_while_writing(
            dir / "out", {"export", "../g.grd", "--format", "COG", "-o", "out.tif"}, signal);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(tree_of(dir / "out"), before);
    }
}

namespace {

struct Refusal {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes "bad.tif" (or nothing)
    std::vector<std::string> arguments;
    int status;
    std::string err;
};

// A GeoTIFF of 4 x 3 cells of `type` with the given geotransform and EPSG code.
void tiff(const fs::path& path, std::array<double, 6> gt, int epsg,
          GDALDataType type = GDT_Float32) {
    GDALAllRegister();
    GDALDataset* image = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        path.c_str(), 4, 3, 1, type, nullptr);
    image->SetGeoTransform(gt.data());
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    image->SetSpatialRef(&srs);
    GDALClose(image);
}

// A single-precision GeoTIFF of 50 x 40 cells with +inf and -inf among its values.
void with_infinities(const fs::path& path) {
    make({"infinities", "GTiff", GDT_Float32, 50, 40, 10.0, 50.0, 0.01, -9999.0, true,
          [](int i, int j) {
              const double inf = std::numeric_limits<double>::infinity();
              return i == 7 && j == 31 ? inf : i == 49 && j == 39 ? -inf : varied(i, j);
          }},
         path);
}

// The refusal of a remote source named on the command line.
Refusal remote(const char* what, const std::string& name) {
    return {what,
            [](const fs::path&) {},
            {"import", name, "-o", "out.grd"},
            2,
            "bathygrid: SOURCE " + name +
                ": a remote source, read over the network only with --allow-network\n"};
}

// The common formats that this build's GDAL writes real values of each type with.
const std::string float64_formats = "GTiff, COG, netCDF, HFA, ENVI, SAGA, AAIGrid\n";
const std::string float32_formats = "GTiff, COG, netCDF, HFA, ENVI, SAGA, AAIGrid\n";

std::vector<Refusal> refusals() {
    const std::vector<std::string> import_bad = {"import", "bad.tif", "-o", "out.grd"};
    const std::string infinite =
        "bathygrid: bad.tif: holds infinite values, which a grid file cannot; make them no-data "
        "values first\n";
    return {
        {"complex band",
         [](const fs::path& p) {
             tiff(p, {10, 0.5, 0, 50, 0, -0.5}, 4326, GDT_CFloat32);
         },
         import_bad, 2,
         "bathygrid: bad.tif: band 1 holds complex values, which a grid cannot; take their real "
         "part first, e.g. gdal_translate -b 1 -ot Float64 bad.tif real.tif\n"},
        {"infinite values, text through a FIFO", with_infinities, import_bad, 2, infinite},
        {"infinite values, text through a file",
         with_infinities,
         {"import", "bad.tif", "-o", "out.grd", "--memory", "1"},
         2,
         infinite},
        {"cells too small for 13 decimals",
         [](const fs::path& p) {
             tiff(p, {10, 1e-14, 0, 50, 0, -1e-14}, 4326);
         },
         import_bad, 2,
         "bathygrid: bad.tif: its cells of 1e-14 degrees are too small for a grid file, whose "
         "coordinates keep 13 decimals: neighbouring nodes would have the same coordinate; "
         "resample it to larger cells first, e.g. gdalwarp -tr 1e-9 1e-9 bad.tif larger.tif\n"},
        remote("vsicurl", "/vsicurl/http://127.0.0.1:9/x.tif"),
        remote("vsicurl with options", "/vsicurl?url=x.tif"),
        remote("https URL", "https://example.com/x.tif"),
        remote("ftp URL in capitals", "FTP://example.com/x.tif"),
        remote("vsis3 streaming", "/vsis3_streaming/bucket/x.tif"),
        remote("vsiaz", "/vsiaz/container/x.tif"),
        remote("vsiwebhdfs", "/vsiwebhdfs/http://127.0.0.1:9/x.tif"),
        remote("subdataset of a vsigs file", "NETCDF:\"/vsigs/bucket/x.nc\":elevation"),
        remote("vsizip chain over vsioss", "/vsizip/{/vsioss/bucket/x.zip}/x.tif"),
        {"rotated",
         [](const fs::path& p) {
             tiff(p, {10, 0.5, 0.1, 50, 0, -0.5}, 4326);
         },
         import_bad, 2,
         "bathygrid: bad.tif: the raster is rotated, sheared or flipped; warp it north-up first, "
         "e.g. gdalwarp "
         "bad.tif northup.tif\n"},
        {"cells not square",
         [](const fs::path& p) {
             tiff(p, {10, 0.5, 0, 50, 0, -0.25}, 4326);
         },
         import_bad, 2,
         "bathygrid: bad.tif: its cells are not square (0.5 by 0.25); resample them first, e.g. "
         "gdalwarp -tr 0.5 "
         "0.5 bad.tif square.tif\n"},
        {"projected",
         [](const fs::path& p) {
             tiff(p, {500000, 100, 0, 5000000, 0, -100}, 32610);
         },
         import_bad, 2,
         "bathygrid: bad.tif: its coordinates are projected, not degrees; reproject it first, e.g. "
         "gdalwarp -t_srs "
         "EPSG:4326 bad.tif geographic.tif\n"},
        {"no such band",
         [](const fs::path& p) {
             tiff(p, {10, 0.5, 0, 50, 0, -0.5}, 4326);
         },
         {"import", "bad.tif", "--band", "2", "-o", "out.grd"},
         2,
         "bathygrid: --band 2: bad.tif has 1 band\n"},
        {"no such file",
         [](const fs::path&) {},
         {"import", "nosuch.tif", "-o", "out.grd"},
         2,
         "bathygrid: SOURCE nosuch.tif: no such file\n"},
        {"unknown export format",
         [](const fs::path&) {},
         {"export", "g.grd", "--format", "NoSuch", "-o", "g.tif"},
         2,
         "bathygrid: --format NoSuch: not a raster format that GDAL writes\n"},
        {"export to bytes",
         [](const fs::path&) {},
         {"export", "g.grd", "--format", "PNG", "-o", "out.grd"},
         2,
         "bathygrid: --format PNG: cannot hold Float64 heights in its file; write one of " +
             float64_formats},
        {"export to bytes in single precision",
         [](const fs::path&) {},
         {"export", "g.grd", "--format", "GIF", "--type", "Float32", "-o", "out.grd"},
         2,
         "bathygrid: --format GIF: cannot hold Float32 heights in its file; write one of " +
             float32_formats},
        {"export to a format of single precision only",
         [](const fs::path&) {},
         {"export", "g.grd", "--format", "XYZ", "-o", "out.grd"},
         2,
         "bathygrid: --format XYZ: cannot hold Float64 heights in its file; write one of " +
             float64_formats},
        {"export to a virtual raster",
         [](const fs::path&) {},
         {"export", "g.grd", "--format", "VRT", "-o", "out.grd"},
         2,
         "bathygrid: --format VRT: cannot hold Float64 heights in its file; write one of " +
             float64_formats},
        {"export of a missing grid to bytes",
         [](const fs::path&) {},
         {"export", "nosuch.grd", "--format", "JPEG", "-o", "out.grd"},
         2,
         "bathygrid: --format JPEG: cannot hold Float64 heights in its file; write one of " +
             float64_formats},
        {"export type unknown",
         [](const fs::path&) {},
         {"export", "g.grd", "--type", "Float16", "-o", "out.grd"},
         2,
         "--type: Float16 not in {Float64,Float32}\nRun with --help for more information.\n"},
    };
}

class ImportRefusal : public testing::TestWithParam<Refusal> {};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.what;
}

}  // namespace

TEST_P(ImportRefusal, ExactMessageStatusAndUnchangedFiles) {
    const Refusal& c = GetParam();
    TempDir dir;
    c.make(dir / "bad.tif");
    write_file(dir / "g.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n");
    write_file(dir / "out.grd", "the previous output\n");
    const std::map<std::string, std::string> before = tree_of(dir.path());
    RunResult r = bathygrid(dir.path(), c.arguments);
    EXPECT_TRUE(r.exited_with(c.status)) << "signal " << r.signal << ", status " << r.exit_status;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(tree_of(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Table, ImportRefusal, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& row) {
                             return test_name(row.param.what);
                         });

namespace {

// A TCP server on the loopback interface that counts the connections it is offered.
class Listener {
  public:
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(fd_, 16), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    // The connections waiting to be accepted.
    int connections() const {
        int count = 0;
        for (int fd; (fd = ::accept(fd_, nullptr, nullptr)) >= 0; ++count) ::close(fd);
        return count;
    }

  private:
    int fd_;
    int port_ = 0;
};

// A VRT of one band of 4 x 3 cells whose values come from `source`.
std::string vrt_over(const std::string& source) {
    return "<VRTDataset rasterXSize=\"4\" rasterYSize=\"3\">\n"
           "  <SRS>EPSG:4326</SRS>\n"
           "  <GeoTransform>10, 0.5, 0, 50, 0, -0.5</GeoTransform>\n"
           "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
           "    <SimpleSource>\n"
           "      <SourceFilename relativeToVRT=\"0\">" +
           source +
           "</SourceFilename>\n"
           "      <SourceBand>1</SourceBand>\n"
           "    </SimpleSource>\n"
           "  </VRTRasterBand>\n"
           "</VRTDataset>\n";
}

}  // namespace

// A local raster that refers to a remote file is refused without a single connection; a
// remote name refused up front reaches no server either; --allow-network lets it through.
TEST(ImportWithoutNetwork, ReachesNoServer) {
    const Listener server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/x.tif";
    TempDir dir;
    write_file(dir / "out.grd", "the previous output\n");
    const struct {
        std::string source;
        std::string err;
    } cases[] = {
        {"remote.vrt", "bathygrid: remote.vrt: refers to /vsicurl/" + url +
                           ", which is read over the network; give --allow-network to read it\n"},
        {"/vsicurl/" + url,
         "bathygrid: SOURCE /vsicurl/" + url +
             ": a remote source, read over the network only with --allow-network\n"},
    };
    write_file(dir / "remote.vrt", vrt_over("/vsicurl/" + url));
    const std::map<std::string, std::string> before = tree_of(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        RunResult r = bathygrid(dir.path(), {"import", c.source, "-o", "out.grd"});
        EXPECT_TRUE(r.exited_with(2)) << "signal " << r.signal << ", status " << r.exit_status;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(tree_of(dir.path()), before);
        EXPECT_EQ(server.connections(), 0);
    }
    // Asked to, it does go to the server (which never answers: the open fails).
    const SettingOfPrograms timeout("GDAL_HTTP_TIMEOUT", "1");
    RunResult r =
        bathygrid(dir.path(), {"import", "/vsicurl/" + url, "-o", "out.grd", "--allow-network"});
    EXPECT_TRUE(r.exited_with(1)) << "signal " << r.signal << ", status " << r.exit_status;
    EXPECT_GE(server.connections(), 1);
    EXPECT_EQ(tree_of(dir.path()), before);
}

// A TIFF whose compressed strips are damaged ends the import with GDAL's own message for
// the row it cannot read, whether the text goes through a file or a FIFO.
TEST(Import, UnreadableRasterEndsWithGdalsMessage) {
    TempDir dir;
    GDALAllRegister();
    {
        Raster r{"damaged", "GTiff", GDT_Float32,  400,  400,   10.0,
                 50.0,      0.01,    std::nullopt, true, varied};
        make(r, dir / "plain.tif");
    }
    GDALDataset* plain =
        static_cast<GDALDataset*>(GDALOpen((dir / "plain.tif").c_str(), GA_ReadOnly));
    ASSERT_NE(plain, nullptr);
    const char* deflate[] = {"COMPRESS=DEFLATE", nullptr};
    GDALDataset* packed = GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(
        (dir / "bad.tif").c_str(), plain, false, const_cast<char**>(deflate), nullptr, nullptr);
    ASSERT_NE(packed, nullptr);
    GDALClose(packed);
    GDALClose(plain);
    fs::remove(dir / "plain.tif");
    // Garbage over the second half of the file: the strips there no longer inflate.
    const auto size = static_cast<long>(fs::file_size(dir / "bad.tif"));
    overwrite_file_at(dir / "bad.tif", size / 2,
                      std::string(static_cast<std::size_t>(size / 4), 'x'));
    // GDAL's message for the first row it cannot read, as the test itself reads the rows.
    std::string message;
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        GDALDataset* bad =
            static_cast<GDALDataset*>(GDALOpen((dir / "bad.tif").c_str(), GA_ReadOnly));
        ASSERT_NE(bad, nullptr);
        std::vector<double> row(400);
        for (int j = 0; j < 400 && message.empty(); ++j) {
            CPLErrorReset();
            if (bad->GetRasterBand(1)->RasterIO(GF_Read, 0, j, 400, 1, row.data(), 400, 1,
                                                GDT_Float64, 0, 0, nullptr) != CE_None)
                message = CPLGetLastErrorMsg();
        }
        GDALClose(bad);
        CPLPopErrorHandler();
    }
    ASSERT_FALSE(message.empty()) << "the damage left every row readable";
    // bathygrid opens the file by the name it was given.
    const std::string opened = (dir / "bad.tif").string();
    message.replace(message.find(opened), opened.size(), "bad.tif");
    write_file(dir / "out.grd", "the previous output\n");
    const std::map<std::string, std::string> before = tree_of(dir.path());
    for (const char* budget : {"1M", "unlimited"}) {
        SCOPED_TRACE(budget);
        RunResult r =
            bathygrid(dir.path(), {"import", "bad.tif", "-o", "out.grd", "--memory", budget});
        EXPECT_TRUE(r.exited_with(1)) << "signal " << r.signal << ", status " << r.exit_status;
        EXPECT_EQ(r.err, "bathygrid: SOURCE bad.tif: " + message + "\n");
        EXPECT_EQ(tree_of(dir.path()), before);
    }
}

// An interrupt while the text of a large raster is written to the working folder (a budget
// that its values exceed) ends the import within half a second, with 130, the working
// folder gone and the previous output kept.
TEST(Import, InterruptStopsTheWritingOfALargeRastersText) {
    TempDir dir;
    make({"large", "GTiff", GDT_Float32, 6000, 6000, 10.0, 50.0, 0.001, std::nullopt, true, varied},
         dir / "large.tif");
    write_file(dir / "out.grd", "the previous output\n");
    const std::map<std::string, std::string> before = tree_of(dir.path());
    constexpr int delay_ms = 500;
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run(program_path("bathygrid"),
                      {.workdir = dir.path(),
                       .arguments = {"import", "large.tif", "-o", "out.grd", "--memory", "1M"},
                       .timeout_seconds = 60,
                       .send_signal = SIGINT,
                       .signal_after = "",
                       .signal_delay_ms = delay_ms});
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(r.exited_with(128 + SIGINT))
        << "signal " << r.signal << ", status " << r.exit_status;
    EXPECT_EQ(r.err, "");
    const std::chrono::milliseconds bound(address_sanitizer ? 3000 : 500);
    EXPECT_LT(elapsed - std::chrono::milliseconds(delay_ms), bound);
    EXPECT_EQ(tree_of(dir.path()), before);
}
