// bathygrid map: the colour scale fitted to a grid's depths, the nodes a correction
// changed told apart and its corrections counted as fix counts them, the raster placed west
// to east whatever the order of the grid's nodes, the projection, grids refused, and the
// map drawn by GMT from the bundled example.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bathygrid/correction_count.h"
#include "bathygrid/grid_changes.h"
#include "bathygrid/map_frame.h"
#include "bathygrid/map_scale.h"
#include "tests/support/file_tree.h"
#include "tests/support/process.h"

using namespace bathygrid;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Each row gives an extent, a span and the bounds expected from round_bounds. The bounds start at
// 0, step 1, 2, 5 per decade, and end at the first such value at or past the extent. The smallest
// non-zero bound is that last bound divided by the span. For example, 311.43 with span 1000 ends
// at 500, and 500/1000 gives 0.5. Likewise, 1110.68 with span 100 ends at 2000 and starts at 20.
// An extent of zero, a negative extent or NaN gives no bounds at all.
TEST(MapScale, RoundBoundsCloseTogetherNearZeroAndEndPastTheExtent) {
    const struct {
        double extent, span;
        std::vector<double> bounds;
    } cases[] = {
        {311.43, 1000, {0, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500}},
        {1110.68, 100, {0, 20, 50, 100, 200, 500, 1000, 2000}},
        {1000,
         1000,
         {0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}},  // a round extent is the last bound
        {0.3, 100, {0, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5}},
        {0, 1000, {}},
        {-5, 1000, {}},
        {NAN, 1000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "extent " << c.extent << ", span " << c.span);
        const std::vector<double> bounds = round_bounds(c.extent, c.span);
        // The sizes are checked first so that the loop below can index both vectors by the same k
        // without reading past either one.
        ASSERT_EQ(bounds.size(), c.bounds.size());
        for (std::size_t k = 0; k < bounds.size(); ++k)
            EXPECT_DOUBLE_EQ(bounds[k], c.bounds[k]) << "bound " << k;
    }
}

// Flattens classes into the list of their joins: the first class's low, then each class's high.
// For example, classes [-2.5, 0] and [0, 0.0001] give {-2.5, 0, 0.0001}. The check fails the test
// if a class does not start where the one before it ended. An empty list of classes gives an empty
// list of bounds.
std::vector<double> bounds_of(const std::vector<ColourClass>& classes) {
    std::vector<double> bounds;
    for (const ColourClass& c : classes) {
        if (bounds.empty()) bounds.push_back(c.low);
        EXPECT_EQ(c.low, bounds.back()) << "classes must join";
        bounds.push_back(c.high);
    }
    return bounds;
}

// A plain sum of the three channels, used only to compare which of two colours is lighter.
int brightness(const Colour& c) {
    return c.red + c.green + c.blue;
}

// The scale has water bounds from 0 downwards and land bounds mirrored below 0. Where the minimum
// depth falls between two round bounds, it is added: 3 sits between 2 and 5. It is not repeated
// when it already is a bound (5). It is not added past the deepest class (20 with depths to 8). It
// is ignored when there is no water ("all land"). A grid that is all 0 still gets one class, 0 to
// 1.
TEST(MapScale, ClassesCoverTheRangeWithTheCoastAndMinimumDepthAsBounds) {
    const struct {
        const char* what;
        double shallowest, deepest;
        std::optional<double> hmin;
        std::vector<double> bounds;
    } cases[] = {
        {"land and water",
         -40,
         8,
         std::nullopt,
         {-50, -20, -10, -5, -2, -1, -0.5, 0, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10}},
        {"minimum depth between round bounds",
         0,
         8,
         3.0,
         {0, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 3, 5, 10}},
        {"minimum depth on a round bound",
         0,
         8,
         5.0,
         {0, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10}},
        {"minimum depth past the deepest class",
         0,
         8,
         20.0,
         {0, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10}},
        {"all land", -3, -1, 5.0, {-5, -2, -1, -0.5, -0.2, -0.1, -0.05, 0}},
        {"all zero", 0, 0, std::nullopt, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ColourClass> classes = depth_scale(c.shallowest, c.deepest, c.hmin);
        const std::vector<double> bounds = bounds_of(classes);
        ASSERT_EQ(bounds.size(), c.bounds.size());
        for (std::size_t k = 0; k < bounds.size(); ++k)
            EXPECT_DOUBLE_EQ(bounds[k], c.bounds[k]) << "bound " << k;
        // Water darkens with depth; land darkens with height: the coast is the lightest.
        for (const ColourClass& k : classes) {
            // Classes from 0 down are water and must darken from low to high. Classes above are
            // land and must lighten towards 0, so both sides meet at their lightest colour on the
            // coast.
            if (k.low >= 0)
                EXPECT_GT(brightness(k.low_colour), brightness(k.high_colour)) << k.low;
            else
                EXPECT_LT(brightness(k.low_colour), brightness(k.high_colour)) << k.low;
        }
    }
}

// Each class becomes a line of low, colour, high, colour, in GMT's palette layout. B takes the
// first class's low colour for values below the scale. F takes the last class's high colour for
// values beyond it. N, white, is for nodes without a value.
TEST(MapScale, PaletteTextGivesEachClassAndTheColoursBeyond) {
    const std::vector<ColourClass> classes = {{-2.5, 0, {95, 95, 95}, {235, 232, 222}},
                                              {0, 1e-4, {205, 235, 250}, {8, 20, 80}}};
    EXPECT_EQ(palette_text(classes),
              "# depth in metres, negative is the height of land\n"
              "-2.5\t95/95/95\t0\t235/232/222\n"
              "0\t205/235/250\t0.0001\t8/20/80\n"
              "B\t95/95/95\n"
              "F\t8/20/80\n"
              "N\t255/255/255\n");
}

// A grid of nx × ny nodes, rows from the south, all of depth `depth`.
gridio::Grid flat_grid(std::int32_t nx, std::int32_t ny, double depth) {
    // Nodes are addressed from 1 by at(i, j). The storage is sized nx*ny and zeroed by calloc, and
    // then every node is set to depth. h11 and h22 get one zeroed entry per column and per row.
    gridio::Grid g;
    g.nx = nx;
    g.ny = ny;
    g.d.reset(static_cast<double*>(std::calloc(static_cast<std::size_t>(nx * ny), sizeof(double))));
    for (std::int32_t j = 1; j <= ny; ++j)
        for (std::int32_t i = 1; i <= nx; ++i) g.at(i, j) = depth;
    g.h11.assign(static_cast<std::size_t>(nx), 0);
    g.h22.assign(static_cast<std::size_t>(ny), 0);
    return g;
}

// 5 × 5 nodes of depth 10 with one shallow node, (3,3) at 0: with a minimum depth of 5
// the widening takes the south-east block on equal averages and sets (3,2), (4,2) and
// (4,3) to 4.5. After it, (1,1) was corrected to 12, (4,3), widened, was corrected to 7,
// and (5,5) moved by less than the last decimal written.
Changes changes_in_example(std::optional<float> hmin) {
    // The grid before is rebuilt here and moved into the finder, which keeps it as the reference
    // for every row compared later.
    gridio::Grid before = flat_grid(5, 5, 10);
    before.at(3, 3) = 0;
    gridio::Grid after = flat_grid(5, 5, 10);
    after.at(3, 3) = 0;
    after.at(3, 2) = after.at(4, 2) = 4.5;
    after.at(1, 1) = 12;
    after.at(4, 3) = 7;
    // This node differs from 10 by 0.00004, below the last decimal written, so it must count as
    // unchanged in both results.
    after.at(5, 5) = 10.00004;
    ChangeFinder finder(std::move(before), hmin);
    // The rows arrive shuffled. The finder must still return its nodes ordered by row and then by
    // column, as the expected lists below are.
    for (std::int32_t j : {5, 1, 4, 2, 3}) finder.compare_row(j, after.row(j));  // any order
    return finder.changes();
}

// With a minimum depth, the nodes set to 4.5 are widened and the other moved nodes are corrected.
// (4,3) is in both lists, because it was widened and then corrected. The plain changed list stays
// empty.
TEST(ChangeFinder, TellsWidenedNodesFromCorrectedOnesWhenTheMinimumDepthIsKnown) {
    const Changes known = changes_in_example(5.0f);
    EXPECT_EQ(known.widened, (std::vector<NodeIndex>{{3, 2}, {4, 2}, {4, 3}}));
    EXPECT_EQ(known.corrected, (std::vector<NodeIndex>{{1, 1}, {4, 3}}));
    EXPECT_TRUE(known.changed.empty());

    // Without a minimum depth nothing can be told apart, so every moved node goes into changed
    // once. (4,3) appears a single time, (3,3) is left out because it kept its value 0, and (5,5)
    // is left out as below the last decimal.
    const Changes unknown = changes_in_example(std::nullopt);
    EXPECT_EQ(unknown.changed, (std::vector<NodeIndex>{{1, 1}, {3, 2}, {4, 2}, {4, 3}}));
    EXPECT_TRUE(unknown.widened.empty());
    EXPECT_TRUE(unknown.corrected.empty());
}

// Whatever the order of the lists, the frame's edges lie half a step outside the outermost nodes.
// For example, west is 10 - 0.5/2 = 9.75 and north is 40.25 + 0.25/2 = 40.375. The steps are
// always positive. The reverse flags say which lists run against the raster: longitudes falling,
// or latitudes in rising order.
TEST(MapFrame, RasterRunsWestToEastAndNorthToSouthWhateverTheGridsOrder) {
    const std::vector<double> east{10, 10.5, 11}, west{11, 10.5, 10};
    const std::vector<double> north{40, 40.25}, south{40.25, 40};
    const struct {
        const char* what;
        const std::vector<double>&x, &y;
        bool reverse_columns, reverse_rows;
    } cases[] = {
        {"as written", east, north, false, false},
        {"longitudes east to west", west, north, true, false},
        {"latitudes south first", east, south, false, true},
        {"both mirrored", west, south, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RasterFrame f = raster_frame(c.x, c.y);
        EXPECT_DOUBLE_EQ(f.west, 9.75);
        EXPECT_DOUBLE_EQ(f.north, 40.375);
        EXPECT_DOUBLE_EQ(f.dx, 0.5);
        EXPECT_DOUBLE_EQ(f.dy, 0.25);
        EXPECT_EQ(f.reverse_columns, c.reverse_columns);
        EXPECT_EQ(f.reverse_rows, c.reverse_rows);
    }
}

// M is GMT's Mercator code and Q its equidistant cylindrical one, and the number is the width in
// centimetres. The table keeps Mercator for limits within 80 degrees of the equator, -80 to 80
// included. It switches to Q once either limit passes that, as with -80.5 or 85.
TEST(MapFrame, MercatorUnlessTheGridReachesTowardsAPole) {
    const struct {
        double south, north;
        const char* projection;
    } cases[] = {
        {48, 49, "M16c"}, {-80, 80, "M16c"},    {-90, 90, "Q16c"},
        {70, 85, "Q16c"}, {-80.5, -60, "Q16c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(projection_for(c.south, c.north, 16), c.projection) << c.south << " " << c.north;
}

// 5 x 5 nodes of depth 100 around a hole 1000 deep: with a wave height of 2, a minimum
// depth of 5 and a threshold of 0.3, fix makes 7 corrections (3 along X, 4 along Y) of 6
// nodes, (2,3) twice, and writes `hole_fixed`.
gridio::Grid hole() {
    gridio::Grid g = flat_grid(5, 5, 100);
    g.at(3, 3) = 1000;
    return g;
}

// Compared with hole(), six nodes differ: the four neighbours of (3,3) at 212.5, and (3,3) and
// (2,2) at 325. That is the six the finder counts as corrected. Its deepest node, 325, is the
// range top that the map reports for this fix.
gridio::Grid hole_fixed() {
    gridio::Grid g = flat_grid(5, 5, 100);
    g.at(3, 4) = g.at(2, 3) = g.at(4, 3) = g.at(3, 2) = 212.5;
    g.at(3, 3) = g.at(2, 2) = 325;
    return g;
}

// Both start from the same grid and see the same rows. The replay counts corrections the way fix
// makes them, which gives 7, and says whether the grid after matches that fix. The finder counts
// nodes, which gives 6, because (2,3) was corrected twice.
TEST(CorrectionReplay, CountsEveryCorrectionAsFixDoesNotEveryNode) {
    // The answers are the wave height, the minimum depth and the threshold. The finder takes only
    // the minimum depth from them.
    const FixAnswers answers{2, 5, 0.3f};
    CorrectionReplay replay(hole(), answers);
    ChangeFinder finder(hole(), answers.hmin);
    const gridio::Grid after = hole_fixed();
    for (std::int32_t j = 1; j <= 5; ++j) {
        replay.compare_row(j, after.row(j));
        finder.compare_row(j, after.row(j));
    }
    EXPECT_EQ(replay.corrections(), 7);
    EXPECT_TRUE(replay.agrees());
    EXPECT_EQ(finder.changes().corrected.size(), 6u);

    // A grid that is not this fix of the grid before: its corrections are not these.
    CorrectionReplay other(hole(), answers);
    const gridio::Grid unchanged = hole();
    for (std::int32_t j = 1; j <= 5; ++j) other.compare_row(j, unchanged.row(j));
    EXPECT_FALSE(other.agrees());
}

// A grid file of the given longitudes and latitudes (listed as given: the file lists
// latitudes from its first row), depths from `depth(i, j)` with i, j counted from 0 in the
// file's order.
std::string grid_text(const std::vector<double>& x, const std::vector<double>& y,
                      double (*depth)(std::size_t, std::size_t)) {
    // The layout is a header line of " nx ny", then each longitude on its own line, then each
    // latitude, then one line of nx depths per listed row. The rows follow the latitudes in the
    // order given.
    std::string text = " ";
    text += std::to_string(x.size());
    text += " ";
    text += std::to_string(y.size());
    text += "\n";
    char field[32];
    // The comma operator lets snprintf fill field first, and then appends the formatted text.
    for (double v : x) text += (std::snprintf(field, sizeof field, "%20.13f\n", v), field);
    for (double v : y) text += (std::snprintf(field, sizeof field, "%20.13f\n", v), field);
    for (std::size_t j = 0; j < y.size(); ++j) {
        for (std::size_t i = 0; i < x.size(); ++i)
            text += (std::snprintf(field, sizeof field, "%10.2f", depth(i, j)), field);
        text += "\n";
    }
    return text;
}

// Depth rises 37.5 per column and falls 11.25 per row, so every grid built with it has a known,
// uneven slope and range.
double sloping(std::size_t i, std::size_t j) {
    return static_cast<double>(i) * 37.5 - static_cast<double>(j) * 11.25 + 3;
}

// One row of the refusal table: its label, the node positions, and the exact error text expected.
struct MapRefusal {
    const char* what;
    std::vector<double> x, y;
    std::string err;
};

class BathygridMapRefusal : public testing::TestWithParam<MapRefusal> {};

// Lets gtest print a failing parameter by its label instead of as raw bytes.
void PrintTo(const MapRefusal& r, std::ostream* os) {
    *os << r.what;
}

// GMT cannot draw a surface of one column or row; the refusal comes before it runs.
TEST_P(BathygridMapRefusal, ExactMessageStatusAndUnchangedFiles) {
    // A map.png is written beforehand, with content the refused run must not touch. The tree
    // snapshot taken after it makes any file created, changed or removed by the run fail the test.
    const MapRefusal& c = GetParam();
    TempDir dir;
    write_file(dir / "g.grd", grid_text(c.x, c.y, sloping));
    write_file(dir / "map.png", "the previous picture\n");
    const std::map<std::string, std::string> before = tree_of(dir.path());
    RunResult r = run(program_path("bathygrid"),
                      {.workdir = dir.path(), .arguments = {"map", "g.grd", "-o", "map.png"}});
    // Status 2 marks the refusal. The signal is printed too, so a crash is told apart from a wrong
    // status.
    EXPECT_TRUE(r.exited_with(2)) << "signal " << r.signal << ", status " << r.exit_status;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tree_of(dir.path()), before);
}

// Test names come from each row's label through test_name.
INSTANTIATE_TEST_SUITE_P(
    Table, BathygridMapRefusal,
    testing::Values(
        MapRefusal{
            "a single node",
            {10},
            {40},
            "bathygrid: GRID g.grd: 1 x 1 nodes; a map needs at least 2 columns and 2 rows\n"},
        MapRefusal{
            "a single column",
            {10},
            {40.2, 40.1, 40},
            "bathygrid: GRID g.grd: 1 x 3 nodes; a map needs at least 2 columns and 2 rows\n"},
        MapRefusal{
            "a single row",
            {10, 10.1, 10.2, 10.3},
            {40},
            "bathygrid: GRID g.grd: 4 x 1 nodes; a map needs at least 2 columns and 2 rows\n"}),
    [](const testing::TestParamInfo<MapRefusal>& row) { return test_name(row.param.what); });

// Only these two fixed paths are checked. The tests that draw skip when either one is not
// executable.
bool gmt_installed() {
    return ::access("/usr/bin/gmt", X_OK) == 0 && ::access("/usr/bin/gs", X_OK) == 0;
}

// Runs bathygrid in dir and allows up to 120 seconds for each drawing run.
RunResult bathygrid(const fs::path& dir, std::vector<std::string> arguments) {
    return run(program_path("bathygrid"),
               {.workdir = dir, .arguments = std::move(arguments), .timeout_seconds = 120});
}

// The width and height of a PNG image from its header, or 0 × 0 when it is none.
std::pair<unsigned, unsigned> png_size(const std::string& bytes) {
    // A PNG begins with its 8-byte signature, then the IHDR chunk's length and its name at byte
    // 12. The width and height follow at bytes 16 and 20, so 24 bytes are needed to read both.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto word = [&bytes](std::size_t at) {
        unsigned v = 0;
        // Reads four bytes big-endian. For example, 00 00 04 B0 gives 1200. The cast to unsigned
        // char keeps bytes of 0x80 and above from sign-extending.
        for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    return {word(16), word(20)};
}

TEST(BathygridMap, DrawsTheExampleBeforeAndAfterItsFix) {
    if (!gmt_installed())
        GTEST_SKIP() << "GMT and Ghostscript are not installed (tests/run-all installs them)";
    TempDir dir;
    // --keep leaves the import and thin grids beside fixed.grd. The window of columns 61 to 220
    // and rows 1 to 60 gives the 160 x 60 nodes that each summary line reports.
    RunResult prepared = bathygrid(
        dir.path(), {"prepare", "--nodes-at-corners",
                     source_path("examples/topobathy.asc").string(), "--x", "61:220", "--y", "1:60",
                     "--hwave", "2", "--hmin", "5", "--thres", "0.3", "--keep", "-o", "fixed.grd"});
    ASSERT_TRUE(prepared.exited_with(0)) << prepared.err;
    // The text written here must be replaced by a real PNG each time, which png_size checks
    // through the image's size.
    write_file(dir / "map.png", "the previous picture\n");
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        // Three nodes of the example lie at exactly 0 m.
        {{"map", "fixed.grd", "-o", "map.png"},
         "map: map.png: 160 x 60 nodes, depth -1110.68 to 311.43 m; 3 nodes at 0 m (grey "
         "crosses)\n"},
        {{"map", "fixed.grd", "--before", "fixed.grd.thin.grd", "--hmin", "5", "--hwave", "2",
          "--thres", "0.3", "-o", "map.png"},
         "map: map.png: 160 x 60 nodes, depth -1110.68 to 311.43 m; against fixed.grd.thin.grd: "
         "68 corrections, 68 nodes corrected (red circles), 20 nodes widened (orange squares); 3 "
         "nodes at 0 m (grey crosses)\n"},
        {{"map", "fixed.grd", "--before", "fixed.grd.thin.grd", "-o", "map.png"},
         "map: map.png: 160 x 60 nodes, depth -1110.68 to 311.43 m; against fixed.grd.thin.grd: "
         "76 nodes changed (red circles); 3 nodes at 0 m (grey crosses); corrections not counted "
         "without --hwave, --hmin and --thres\n"},
    };
    // Without the three answers, the changed nodes are reported as one count rather than split
    // into corrected and widened. The summary says why the corrections were not counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        RunResult r = bathygrid(dir.path(), c.arguments);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        EXPECT_EQ(r.out, c.said);
        const auto [width, height] = png_size(read_file(dir / "map.png"));
        EXPECT_GT(width, 1000u);
        EXPECT_GT(height, 400u);
        // Nothing of GMT's session or of the working folder is left behind.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"fixed.grd", "fixed.grd.import.grd",
                                                   "fixed.grd.thin.grd", "map.png"}));
    }
}

TEST(BathygridMap, AGridBeforeTheFixCutShortShowsTheReadersReportAndWritesNothing) {
    if (!gmt_installed())
        GTEST_SKIP() << "GMT and Ghostscript are not installed (tests/run-all installs them)";
    TempDir dir;
    // The header says 3 x 2 nodes. g.grd gives both rows of depths, and short.grd stops after the
    // first row.
    write_file(dir / "g.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n");
    write_file(dir / "short.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n");
    const std::map<std::string, std::string> before = tree_of(dir.path());
    RunResult r = bathygrid(dir.path(), {"map", "g.grd", "--before", "short.grd", "-o", "map.png"});
    // Status 1, with the reader's own report lines first and bathygrid's explanation last. No
    // map.png may appear.
    EXPECT_TRUE(r.exited_with(1)) << "signal " << r.signal << ", status " << r.exit_status;
    EXPECT_EQ(r.err,
              "list in: end of file\napparent state: unit 1 named short.grd\nlast format: list io\n"
              "lately reading sequential formatted external IO\nbathygrid: The file has fewer "
              "values than its header "
              "says: it was cut short, or its counts are wrong.\n");
    EXPECT_EQ(tree_of(dir.path()), before);
}

TEST(BathygridMap, WithoutGmtSaysHowToInstallItAndWritesNothing) {
    TempDir dir;
    write_file(dir / "g.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n");
    fs::create_directory(dir / "empty");
    const std::map<std::string, std::string> before = tree_of(dir.path());
    // env runs bathygrid with PATH set to an empty folder, so no gmt command can be found even
    // where GMT is installed. That is why this test never skips.
    RunResult r = run("/usr/bin/env", {.workdir = dir.path(),
                                       .arguments = {"PATH=" + (dir / "empty").string(),
                                                     program_path("bathygrid").string(), "map",
                                                     "g.grd", "-o", "map.png"}});
    EXPECT_TRUE(r.exited_with(1)) << "signal " << r.signal << ", status " << r.exit_status;
    EXPECT_EQ(r.err,
              "bathygrid: map: GMT is not installed (no gmt command); install it with: apt-get "
              "install gmt "
              "ghostscript\n");
    EXPECT_EQ(tree_of(dir.path()), before);
}

// The same nodes listed west to east or east to west (a window taken with a negative
// stride), north first or south first, give the same picture, pixel for pixel.
TEST(BathygridMap, DrawsAMirroredGridAtItsOwnPlaces) {
    if (!gmt_installed())
        GTEST_SKIP() << "GMT and Ghostscript are not installed (tests/run-all installs them)";
    const std::vector<double> east{10, 10.1, 10.2, 10.3, 10.4, 10.5};
    const std::vector<double> north{40.3, 40.2, 40.1, 40};
    // These are reversed copies, so each case lists the same places in another order.
    const std::vector<double> west(east.rbegin(), east.rend());
    const std::vector<double> south(north.rbegin(), north.rend());
    const struct {
        const char* what;
        const std::vector<double>&x, &y;
        double (*depth)(std::size_t, std::size_t);
    } cases[] = {
        {"as written", east, north, sloping},
        {"longitudes east to west", west, north,
         [](std::size_t i, std::size_t j) { return sloping(5 - i, j); }},
        {"latitudes south first", east, south,
         [](std::size_t i, std::size_t j) { return sloping(i, 3 - j); }},
    };
    std::string first_picture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;  // the same file name each time: it is the map's title
        write_file(dir / "g.grd", grid_text(c.x, c.y, c.depth));
        RunResult r = bathygrid(dir.path(), {"map", "g.grd", "-o", "map.png"});
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        const std::string picture = read_file(dir / "map.png");
        EXPECT_GT(png_size(picture).first, 0u);
        // The first picture is the reference. The later ones must match it byte for byte.
        if (first_picture.empty())
            first_picture = picture;
        else
            EXPECT_TRUE(picture == first_picture) << "the picture differs from the grid as written";
    }
}

// Mercator cannot reach the poles: a global grid is drawn all the same.
TEST(BathygridMap, DrawsAGlobalGrid) {
    if (!gmt_installed())
        GTEST_SKIP() << "GMT and Ghostscript are not installed (tests/run-all installs them)";
    // Thirty-six longitudes from 0 to 350 and nineteen latitudes from 90 to -90 reach both poles,
    // so projection_for picks Q here. From sloping, the shallowest node is 0 - 18 × 11.25 + 3 =
    // -199.5 and the deepest is 35 × 37.5 + 3 = 1315.5. No node of sloping is exactly 0, and the
    // line has no part for nodes at 0 m.
    std::vector<double> x, y;
    for (int i = 0; i < 36; ++i) x.push_back(i * 10.0);
    for (int j = 0; j <= 18; ++j) y.push_back(90 - j * 10.0);
    TempDir dir;
    write_file(dir / "g.grd", grid_text(x, y, sloping));
    RunResult r = bathygrid(dir.path(), {"map", "g.grd", "-o", "map.png"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.out, "map: map.png: 36 x 19 nodes, depth -199.5 to 1315.5 m\n");
    const auto [width, height] = png_size(read_file(dir / "map.png"));
    EXPECT_GT(width, 1000u);
    EXPECT_GT(height, 400u);
}

// A node corrected along X and again along Y is one node and two corrections: the map
// states both, its corrections as fix's summary line counts them.
TEST(BathygridMap, CountsCorrectionsAsFixDoesAndNodesApart) {
    if (!gmt_installed())
        GTEST_SKIP() << "GMT and Ghostscript are not installed (tests/run-all installs them)";
    TempDir dir;
    // This is the hole() grid again, now as a file with latitudes listed from the north. The
    // centre node, (2, 2) counted from 0, is 1000 deep and the rest are 100.
    write_file(
        dir / "g.grd",
        grid_text({10, 10.01, 10.02, 10.03, 10.04}, {40.04, 40.03, 40.02, 40.01, 40},
                  [](std::size_t i, std::size_t j) { return i == 2 && j == 2 ? 1000.0 : 100.0; }));
    const std::vector<std::string> answers{"--hwave", "2", "--hmin", "5", "--thres", "0.3"};
    std::vector<std::string> fix{"fix", "g.grd", "-o", "f.grd"};
    fix.insert(fix.end(), answers.begin(), answers.end());
    RunResult fixed = bathygrid(dir.path(), fix);
    ASSERT_TRUE(fixed.exited_with(0)) << fixed.err;
    // rfind from position 0 returns 0 only when the output starts with the given text.
    ASSERT_EQ(fixed.out.rfind("fix: f.grd: 7 corrections;", 0), 0u) << fixed.out;
    const struct {
        std::vector<std::string> answers;
        std::string said;
    } cases[] = {
        {answers,
         "map: map.png: 5 x 5 nodes, depth 100 to 325 m; against g.grd: 7 corrections, 6 nodes "
         "corrected (red circles), 0 nodes widened (orange squares)\n"},
        {{"--hwave", "2", "--hmin", "5", "--thres", "30"},
         "map: map.png: 5 x 5 nodes, depth 100 to 325 m; against g.grd: 6 nodes corrected (red "
         "circles), 0 nodes widened (orange squares); corrections not counted: f.grd is not "
         "g.grd fixed with these answers\n"},
        {{"--hmin", "5"},
         "map: map.png: 5 x 5 nodes, depth 100 to 325 m; against g.grd: 6 nodes corrected (red "
         "circles), 0 nodes widened (orange squares); corrections not counted without --hwave, "
         "--hmin and --thres\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // The command is rebuilt for each case, and that case's answers are appended after -o.
        std::vector<std::string> map{"map", "f.grd", "--before", "g.grd", "-o", "map.png"};
        map.insert(map.end(), c.answers.begin(), c.answers.end());
        RunResult r = bathygrid(dir.path(), map);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        EXPECT_EQ(r.out, c.said);
    }
}

}  // namespace
