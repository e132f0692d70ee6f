// bathygrid map: the colour scale fitted to a grid's depths, the nodes a correction
// changed told apart, and the map drawn by GMT from the bundled example.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bathygrid/grid_changes.h"
#include "bathygrid/map_scale.h"
#include "tests/support/file_tree.h"
#include "tests/support/process.h"

using namespace bathygrid;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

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
        ASSERT_EQ(bounds.size(), c.bounds.size());
        for (std::size_t k = 0; k < bounds.size(); ++k)
            EXPECT_DOUBLE_EQ(bounds[k], c.bounds[k]) << "bound " << k;
    }
}

std::vector<double> bounds_of(const std::vector<ColourClass>& classes) {
    std::vector<double> bounds;
    for (const ColourClass& c : classes) {
        if (bounds.empty()) bounds.push_back(c.low);
        EXPECT_EQ(c.low, bounds.back()) << "classes must join";
        bounds.push_back(c.high);
    }
    return bounds;
}

int brightness(const Colour& c) {
    return c.red + c.green + c.blue;
}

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
            if (k.low >= 0)
                EXPECT_GT(brightness(k.low_colour), brightness(k.high_colour)) << k.low;
            else
                EXPECT_LT(brightness(k.low_colour), brightness(k.high_colour)) << k.low;
        }
    }
}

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
    gridio::Grid before = flat_grid(5, 5, 10);
    before.at(3, 3) = 0;
    gridio::Grid after = flat_grid(5, 5, 10);
    after.at(3, 3) = 0;
    after.at(3, 2) = after.at(4, 2) = 4.5;
    after.at(1, 1) = 12;
    after.at(4, 3) = 7;
    after.at(5, 5) = 10.00004;
    ChangeFinder finder(std::move(before), hmin);
    for (std::int32_t j : {5, 1, 4, 2, 3}) finder.compare_row(j, after.row(j));  // any order
    return finder.changes();
}

TEST(ChangeFinder, TellsWidenedNodesFromCorrectedOnesWhenTheMinimumDepthIsKnown) {
    const Changes known = changes_in_example(5.0f);
    EXPECT_EQ(known.widened, (std::vector<NodeIndex>{{3, 2}, {4, 2}, {4, 3}}));
    EXPECT_EQ(known.corrected, (std::vector<NodeIndex>{{1, 1}, {4, 3}}));
    EXPECT_TRUE(known.changed.empty());

    const Changes unknown = changes_in_example(std::nullopt);
    EXPECT_EQ(unknown.changed, (std::vector<NodeIndex>{{1, 1}, {3, 2}, {4, 2}, {4, 3}}));
    EXPECT_TRUE(unknown.widened.empty());
    EXPECT_TRUE(unknown.corrected.empty());
}

bool gmt_installed() {
    return ::access("/usr/bin/gmt", X_OK) == 0 && ::access("/usr/bin/gs", X_OK) == 0;
}

RunResult bathygrid(const fs::path& dir, std::vector<std::string> arguments) {
    return run(program_path("bathygrid"),
               {.workdir = dir, .arguments = std::move(arguments), .timeout_seconds = 120});
}

// The width and height of a PNG image from its header, or 0 × 0 when it is none.
std::pair<unsigned, unsigned> png_size(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto word = [&bytes](std::size_t at) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    return {word(16), word(20)};
}

TEST(BathygridMap, DrawsTheExampleBeforeAndAfterItsFix) {
    if (!gmt_installed())
        GTEST_SKIP() << "GMT and Ghostscript are not installed (tests/run-all installs them)";
    TempDir dir;
    RunResult prepared =
        bathygrid(dir.path(), {"prepare", source_path("examples/topobathy.asc").string(), "--x",
                               "61:220", "--y", "1:60", "--hwave", "2", "--hmin", "5", "--thres",
                               "0.3", "--keep", "-o", "fixed.grd"});
    ASSERT_TRUE(prepared.exited_with(0)) << prepared.err;
    write_file(dir / "map.png", "the previous picture\n");
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"map", "fixed.grd", "-o", "map.png"},
         "map: map.png: 160 x 60 nodes, depth -1110.68 to 311.43 m\n"},
        {{"map", "fixed.grd", "--before", "fixed.grd.thin.grd", "--hmin", "5", "--hwave", "2",
          "--thres", "0.3", "-o", "map.png"},
         "map: map.png: 160 x 60 nodes, depth -1110.68 to 311.43 m; 68 corrected (red circles), 20 "
         "widened (orange "
         "squares) against fixed.grd.thin.grd\n"},
        {{"map", "fixed.grd", "--before", "fixed.grd.thin.grd", "-o", "map.png"},
         "map: map.png: 160 x 60 nodes, depth -1110.68 to 311.43 m; 76 changed (red circles) "
         "against "
         "fixed.grd.thin.grd\n"},
    };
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
    write_file(dir / "g.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n");
    write_file(dir / "short.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n");
    const std::map<std::string, std::string> before = tree_of(dir.path());
    RunResult r = bathygrid(dir.path(), {"map", "g.grd", "--before", "short.grd", "-o", "map.png"});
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

}  // namespace
