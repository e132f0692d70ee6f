// bathygrid import and prepare of a window: the grid written is byte for byte the import of
// the window cut out of the raster exactly (GDAL's translation of a source window, no
// resampling), thinned at the same strides; for GeoTIFF of single precision and of 16-bit
// integers and for NetCDF, windows inside, touching each edge, with strides, by indices and
// by degrees in either longitude convention, and across the dateline of a raster that goes
// round the globe (against the two pieces cut out and joined). The import's summary gives
// the share of no-data nodes and warns when they are many; info tells a raster from a grid
// file.
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bathygrid/summaries.h"
#include "tests/support/environment.h"
#include "tests/support/file_tree.h"
#include "tests/support/process.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

RunResult front_end(const fs::path& dir, std::vector<std::string> arguments) {
    return run(program_path("bathygrid"), {.workdir = dir, .arguments = std::move(arguments)});
}

struct Source {
    const char* what;
    const char* driver;
    const char* extension;
    GDALDataType type;
    int nx, ny;
    double west, north, cell;
};

double height(int i, int j) {
    // Holes of no-data (-9999), a patch of them in the north-west corner, and heights on
    // both sides of 0.
    if ((i * 7 + j * 3) % 17 == 0 || (i < 3 && j < 3)) return -9999.0;
    return -2500.0 + ((i * 37 + j * 101) % 4000) * 1.37 + 0.013 * i;
}

GDALDataset* in_memory(int nx, int ny, GDALDataType type, const double gt[6]) {
    GDALAllRegister();
    GDALDataset* image =
        GetGDALDriverManager()->GetDriverByName("MEM")->Create("", nx, ny, 1, type, nullptr);
    image->SetGeoTransform(const_cast<double*>(gt));
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    image->SetSpatialRef(&geographic);
    image->GetRasterBand(1)->SetNoDataValue(-9999.0);
    return image;
}

// Writes `image` as `path` in `driver`'s format.
void write_copy(GDALDataset* image, const char* driver, const fs::path& path) {
    GDALDataset* copy = GetGDALDriverManager()->GetDriverByName(driver)->CreateCopy(
        path.c_str(), image, false, nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr) << CPLGetLastErrorMsg();
    GDALClose(copy);
}

void make(const Source& s, const fs::path& path) {
    const double gt[6] = {s.west, s.cell, 0, s.north, 0, -s.cell};
    GDALDataset* image = in_memory(s.nx, s.ny, s.type, gt);
    std::vector<double> row(static_cast<std::size_t>(s.nx));
    for (int j = 0; j < s.ny; ++j) {
        for (int i = 0; i < s.nx; ++i) row[static_cast<std::size_t>(i)] = height(i, j);
        ASSERT_EQ(image->GetRasterBand(1)->RasterIO(GF_Write, 0, j, s.nx, 1, row.data(), s.nx, 1,
                                                    GDT_Float64, 0, 0, nullptr),
                  CE_None);
    }
    write_copy(image, s.driver, path);
    GDALClose(image);
}

// Cuts the columns `x` and the rows `y` (offset and size, rows from the north) out of
// `source` into a GeoTIFF at `path`, as GDAL's translation of a source window does, with
// `more` of its options.
void cut(const fs::path& source, int x, int y, int width, int height, const fs::path& path,
         std::vector<std::string> more = {}) {
    GDALAllRegister();
    GDALDatasetH in = GDALOpen(source.c_str(), GA_ReadOnly);
    ASSERT_NE(in, nullptr);
    std::vector<std::string> args{"-srcwin",
                                  std::to_string(x),
                                  std::to_string(y),
                                  std::to_string(width),
                                  std::to_string(height),
                                  "-of",
                                  "GTiff"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(argv.data(), nullptr);
    int usage_error = 0;
    GDALDatasetH out = GDALTranslate(path.c_str(), in, options, &usage_error);
    GDALTranslateOptionsFree(options);
    ASSERT_NE(out, nullptr) << CPLGetLastErrorMsg();
    GDALClose(out);
    GDALClose(in);
}

// Joins two GeoTIFFs of the same rows side by side into `path`, placed where the first is.
void join(const fs::path& west, const fs::path& east, const fs::path& path) {
    auto* a = static_cast<GDALDataset*>(GDALOpen(west.c_str(), GA_ReadOnly));
    auto* b = static_cast<GDALDataset*>(GDALOpen(east.c_str(), GA_ReadOnly));
    ASSERT_TRUE(a && b);
    double gt[6];
    a->GetGeoTransform(gt);
    const int wa = a->GetRasterXSize(), wb = b->GetRasterXSize(), ny = a->GetRasterYSize();
    GDALDataset* joined = in_memory(wa + wb, ny, a->GetRasterBand(1)->GetRasterDataType(), gt);
    std::vector<double> values(static_cast<std::size_t>(wa + wb) * ny);
    const GSpacing line = static_cast<GSpacing>(wa + wb) * sizeof(double);
    EXPECT_EQ(a->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, wa, ny, values.data(), wa, ny,
                                            GDT_Float64, sizeof(double), line, nullptr),
              CE_None);
    EXPECT_EQ(b->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, wb, ny, values.data() + wa, wb, ny,
                                            GDT_Float64, sizeof(double), line, nullptr),
              CE_None);
    EXPECT_EQ(joined->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, wa + wb, ny, values.data(),
                                                 wa + wb, ny, GDT_Float64, 0, 0, nullptr),
              CE_None);
    write_copy(joined, "GTiff", path);
    GDALClose(joined);
    GDALClose(a);
    GDALClose(b);
}

// The grid file bathygrid imports from `raster` in `dir`, thinned at `stride` when given.
std::string imported(const fs::path& dir, const std::string& raster, const std::string& stride) {
    RunResult r = front_end(dir, {"import", raster, "-o", "whole.grd"});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    if (stride.empty()) return read_file(dir / "whole.grd");
    r = front_end(dir, {"thin", "whole.grd", "--stride", stride, "-o", "thinned.grd"});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    return read_file(dir / "thinned.grd");
}

// Runs bathygrid in `dir` with `arguments`, which write `output` there: it must succeed and
// write `expected`.
void expect_written(const fs::path& dir, const std::vector<std::string>& arguments,
                    const char* output, const std::string& expected) {
    const RunResult r = front_end(dir, arguments);
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_TRUE(read_file(dir / output) == expected);
}

// The window options, and the source window they stand for: columns and rows (from the
// north) of GDAL's offsets and sizes.
struct Window {
    const char* what;
    std::vector<std::string> options;
    int x, y, width, height;
    std::string stride;  // "" for strides 1
};

const Source sources[] = {
    {"GeoTIFF of single precision", "GTiff", ".tif", GDT_Float32, 37, 23, -130.5, 50.25, 0.01},
    {"GeoTIFF of 16-bit integers", "GTiff", ".tif", GDT_Int16, 31, 17, 140.0, -10.0, 1.0 / 120},
    {"NetCDF", "netCDF", ".nc", GDT_Float64, 29, 19, 10.125, 45.5, 0.25},
};

// Windows by indices on a source of nx × ny cells.
std::vector<Window> index_windows(int nx, int ny) {
    const auto range = [](int a, int b) { return std::to_string(a) + ":" + std::to_string(b); };
    return {
        {"inside", {"--x", range(5, 20), "--y", range(3, 11)}, 4, ny - 11, 16, 9, ""},
        {"the western edge", {"--x", range(1, 4)}, 0, 0, 4, ny, ""},
        {"the eastern edge", {"--x", range(nx - 3, nx)}, nx - 4, 0, 4, ny, ""},
        {"the southern edge", {"--y", range(1, 3)}, 0, ny - 3, nx, 3, ""},
        {"the northern edge", {"--y", range(ny - 2, ny)}, 0, 0, nx, 3, ""},
        {"one node", {"--x", range(7, 7), "--y", range(5, 5)}, 6, ny - 5, 1, 1, ""},
        {"inside at strides",
         {"--x", range(2, 17), "--y", range(2, 16), "--stride", "3,2"},
         1,
         ny - 16,
         16,
         15,
         "3,2"},
        {"the whole raster at a stride", {"--stride", "4"}, 0, 0, nx, ny, "4"},
    };
}

}  // namespace

TEST(ImportWindow, IsTheWindowCutOutImportedAndThinned) {
    for (const Source& s : sources) {
        SCOPED_TRACE(s.what);
        TempDir dir;
        const std::string source = std::string("source") + s.extension;
        make(s, dir / source);
        for (const Window& w : index_windows(s.nx, s.ny)) {
            SCOPED_TRACE(w.what);
            cut(dir / source, w.x, w.y, w.width, w.height, dir / "cut.tif");
            const std::string expected = imported(dir.path(), "cut.tif", w.stride);
            std::vector<std::string> arguments{"import", source, "-o", "window.grd"};
            arguments.insert(arguments.end(), w.options.begin(), w.options.end());
            expect_written(dir.path(), arguments, "window.grd", expected);
            // Within a budget of a row at a time, the same bytes.
            arguments.insert(arguments.end(), {"--memory", "1"});
            expect_written(dir.path(), arguments, "window.grd", expected);
        }
    }
}

TEST(ImportWindow, DegreesFindTheNearestNodesInEitherConvention) {
    // Cells of a quarter degree from 10.125 E, 45.5 N: centres at 10.25 + k / 4 E and
    // 45.375 - k / 4 N.
    const Source s = sources[2];
    TempDir dir;
    make(s, dir / "source.nc");
    cut(dir / "source.nc", 3, 5, 5, 6, dir / "cut.tif");  // 11.0..12.0 E, 44.125..42.875 N
    const std::string expected = imported(dir.path(), "cut.tif", "");
    for (const char* lon : {"--lon=11:12", "--lon=10.9:12.1", "--lon=-349:-348", "--lon=371:372"}) {
        SCOPED_TRACE(lon);
        expect_written(dir.path(),
                       {"import", "source.nc", lon, "--lat", "42.9:44.1", "-o", "w.grd"}, "w.grd",
                       expected);
    }
}

TEST(ImportWindow, AcrossTheDatelineIsTheTwoPiecesJoined) {
    // A raster round the globe, 5-degree cells from 180 W: centres at -177.5 + 5 k.
    for (const Source s :
         {Source{"GeoTIFF", "GTiff", ".tif", GDT_Float32, 72, 9, -180.0, 60.0, 5.0},
          Source{"NetCDF", "netCDF", ".nc", GDT_Float64, 72, 9, -180.0, 60.0, 5.0}}) {
        SCOPED_TRACE(s.what);
        TempDir dir;
        const std::string source = std::string("globe") + s.extension;
        make(s, dir / source);
        // 167.5 and 172.5 E, then 177.5 and 172.5 W: columns 70, 71, 0 and 1.
        // Rows at 37.5 N to 22.5 N: rows 4 to 7 from the north.
        cut(dir / source, 69, 4, 3, 4, dir / "east.tif");
        cut(dir / source, 0, 4, 2, 4, dir / "west.tif");
        join(dir / "east.tif", dir / "west.tif", dir / "joined.tif");
        for (const char* stride : {"", "2"}) {
            const std::string expected = imported(dir.path(), "joined.tif", stride);
            // Longitudes run on east of 180 without a wrap.
            EXPECT_NE(expected.find("\n   187.5000000000000\n"), std::string::npos);
            for (const char* lon : {"--lon=166:-171", "--lon=166:189", "--lon=-194:-171"}) {
                SCOPED_TRACE(std::string(lon) + " " + stride);
                std::vector<std::string> arguments{"import", source, lon,    "--lat",
                                                   "21:39",  "-o",   "w.grd"};
                if (*stride) arguments.insert(arguments.end(), {"--stride", stride});
                expect_written(dir.path(), arguments, "w.grd", expected);
            }
        }
    }
}

TEST(PrepareWindow, ImportsTheWindowAndFixesIt) {
    const Source s = sources[0];
    TempDir dir;
    make(s, dir / "source.tif");
    RunResult r = front_end(dir.path(), {"import", "source.tif", "--x", "3:30", "--y", "2:20",
                                         "--stride", "2", "-o", "window.grd"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    r = front_end(dir.path(), {"fix", "window.grd", "--hwave", "2", "--hmin", "5", "--thres", "0.3",
                               "-o", "fixed.grd"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    r = front_end(dir.path(), {"prepare", "source.tif", "--x", "3:30", "--y", "2:20", "--stride",
                               "2", "--hwave", "2", "--hmin", "5", "--thres", "0.3", "--keep", "-o",
                               "prepared.grd"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_TRUE(read_file(dir / "prepared.grd.import.grd") == read_file(dir / "window.grd"));
    EXPECT_TRUE(read_file(dir / "prepared.grd") == read_file(dir / "fixed.grd"));
    EXPECT_FALSE(fs::exists(dir / "prepared.grd.thin.grd"));
}

TEST(ImportNoData, TheSummaryGivesTheirShareAndWarnsAboveOnePercent) {
    // 6 x 5 cells of which the first `holes` (row by row from the north) have no data.
    const struct {
        int holes;
        std::string share;
        std::string warning;
    } cases[] = {
        {0, "0", ""},
        {1, "3.3",
         "bathygrid: warning: 3.3 % of the nodes had no data and are now 0 m deep: the model "
         "sees them as a shore at 0 m; fill them first (gdal_fillnodata) or choose a window "
         "without them\n"},
        {30, "100.0",
         "bathygrid: warning: 100.0 % of the nodes had no data and are now 0 m deep: the model "
         "sees them as a shore at 0 m; fill them first (gdal_fillnodata) or choose a window "
         "without them\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holes);
        TempDir dir;
        std::string text =
            "ncols 6\nnrows 5\nxllcorner 10\nyllcorner 40\ncellsize 0.5\n"
            "NODATA_value -9999\n";
        for (int k = 0; k < 30; ++k)
            text += (k < c.holes ? "-9999" : std::to_string(-100 - k)) + (k % 6 == 5 ? "\n" : " ");
        write_file(dir / "r.asc", text);
        RunResult r = front_end(dir.path(), {"import", "r.asc", "-o", "r.grd"});
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        EXPECT_EQ(r.out, "import: r.grd: 6 x 5 nodes, " + std::to_string(c.holes) +
                             " no-data values replaced by 0 (" + c.share + " % of the nodes)\n");
        EXPECT_EQ(r.err, c.warning);
    }
    // A share too small to show at a tenth; exactly 1 % gets no warning, just above it does.
    EXPECT_EQ(bathygrid::imported_summary({100, 20, 1}),
              "100 x 20 nodes, 1 no-data values replaced by 0 (under 0.1 % of the nodes)");
    EXPECT_EQ(bathygrid::no_data_warning({100, 20, 20}), "");
    EXPECT_NE(bathygrid::no_data_warning({100, 20, 21}), "");
}

namespace {

// The numbers of a grid file as they follow one another: counts, coordinates, depths.
std::vector<double> numbers_of(const std::string& text) {
    std::vector<double> numbers;
    std::istringstream in(text);
    for (double v; in >> v;) numbers.push_back(v);
    return numbers;
}

}  // namespace

TEST(ImportAverage, EachNodeIsItsBlocksMeanAsGdalAveragesIt) {
    // GDAL's average resampling of the window's whole blocks, imported: the same counts,
    // coordinates within 1e-9 degrees (the block centres are formed another way) and depths
    // within 0.01 m (a unit of the file's last decimal, the means rounded apart). A block of
    // only no-data cells stays no-data: 0 m.
    Source s = sources[0];
    s.nx = 40;
    s.ny = 25;
    TempDir dir;
    make(s, dir / "source.tif");
    const struct {
        const char* what;
        std::vector<std::string> options;
        int x, y, width, height, columns, rows;  // the whole blocks' cells, and their count
    } cases[] = {
        {"the whole raster in blocks of 3", {"--stride", "3"}, 0, 0, 39, 24, 13, 8},
        // 19 rows: the southern one, of a block cut short, is left out.
        {"a window in blocks of 2",
         {"--x", "5:36", "--y", "4:22", "--stride", "2"},
         4,
         3,
         32,
         18,
         16,
         9},
        {"blocks of 1", {"--x", "2:9", "--y", "1:5"}, 1, 20, 8, 5, 8, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cut(dir / "source.tif", c.x, c.y, c.width, c.height, dir / "mean.tif",
            {"-outsize", std::to_string(c.columns), std::to_string(c.rows), "-r", "average"});
        const std::vector<double> expected = numbers_of(imported(dir.path(), "mean.tif", ""));
        std::vector<std::string> arguments{"import", "source.tif", "--average", "-o", "m.grd"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        RunResult r = front_end(dir.path(), arguments);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        const std::vector<double> got = numbers_of(read_file(dir / "m.grd"));
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(got[0], c.columns);
        EXPECT_EQ(got[1], c.rows);
        const std::size_t coordinates = 2 + static_cast<std::size_t>(c.columns + c.rows);
        for (std::size_t k = 2; k < got.size(); ++k)
            EXPECT_NEAR(got[k], expected[k], k < coordinates ? 1e-9 : 0.01 + 1e-9) << "at " << k;
    }
}

TEST(Info, SaysWhatItFoundAndDescribesARaster) {
    TempDir dir;
    make(sources[2], dir / "source.nc");
    RunResult r = front_end(dir.path(), {"info", "source.nc"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.out,
              "source.nc: raster (netCDF), 29 x 19 cells of 0.25 degrees, band 1 of 1, Float64\n"
              "  longitude 10.25 to 17.25 degrees E at the cells' centres\n"
              "  latitude 40.875 to 45.375 degrees N\n"
              "  no-data value -9999\n");
    r = front_end(dir.path(), {"import", "source.nc", "-o", "g.grd"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    r = front_end(dir.path(), {"info", "g.grd"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_TRUE(r.out.starts_with("g.grd: grid file, 29 x 19 nodes\n")) << r.out;
}

TEST(PrepareGrid, IsTheWindowThinnedThenFixedWithoutAnImport) {
    const Source s = sources[0];
    TempDir dir;
    make(s, dir / "source.tif");
    ASSERT_TRUE(front_end(dir.path(), {"import", "source.tif", "-o", "g.grd"}).exited_with(0));
    ASSERT_TRUE(front_end(dir.path(), {"thin", "g.grd", "--x", "3:30", "--lat", "50.1:50.2",
                                       "--stride", "2", "-o", "thin.grd"})
                    .exited_with(0));
    ASSERT_TRUE(front_end(dir.path(), {"fix", "thin.grd", "--hwave", "2", "--hmin", "5", "--thres",
                                       "0.3", "-o", "fixed.grd"})
                    .exited_with(0));
    RunResult r = front_end(
        dir.path(), {"prepare", "g.grd", "--x", "3:30", "--lat", "50.1:50.2", "--stride", "2",
                     "--hwave", "2", "--hmin", "5", "--thres", "0.3", "--keep", "-o", "p.grd"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_TRUE(r.out.starts_with("thin: the grid: 14 x 6 nodes\nfix: p.grd: ")) << r.out;
    EXPECT_TRUE(read_file(dir / "p.grd.thin.grd") == read_file(dir / "thin.grd"));
    EXPECT_TRUE(read_file(dir / "p.grd") == read_file(dir / "fixed.grd"));
    EXPECT_FALSE(fs::exists(dir / "p.grd.import.grd"));
}
