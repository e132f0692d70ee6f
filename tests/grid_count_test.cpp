// Header counts that no grid can have are refused by the reader (112 "incomprehensible
// list input", context "invalid count") before anything is allocated, and counts whose
// storage cannot be had end with 113 "out of free space", never with a crash.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/environment.h"
#include "tests/support/process.h"

using namespace testsupport;

namespace {

const std::string gridthin_prompts = " Reading Bathymetry\n Bathymetry filename: ";
const std::string slopefix_prompts =
    " Max wave height estimate:\n Minimum depth in computation:\n Steepness threshold:\n"
    " Reading Bathymetry\n Bathymetry filename: ";

std::string report(const std::string& first_line, const std::string& state) {
    return first_line + "\n" + state + "lately reading sequential formatted external IO\n";
}
const std::string grid_state = "apparent state: unit 1 named g.grd\nlast format: list io\n";
const std::string raster_state = "apparent state: unit 1 named r.asc\nlast format: list io\n";
const std::string invalid_count = "invalid count: incomprehensible list input";
const std::string no_storage = "malloc failure: out of free space";

std::string raster_header(const std::string& nx, const std::string& ny) {
    return "ncols " + nx + "\nnrows " + ny +
           "\nxllcorner 1\nyllcorner 2\ncellsize 0.5\nNODATA_value -9\n";
}
// rasterimport's echo of the header lines read before the failure.
std::string raster_echo(const std::string& nx, const std::string& ny, bool whole_header) {
    std::string echo = " Bathymetry filename:  ncols          " + nx + "\n";
    if (!whole_header) return echo;
    return echo + " nrows          " + ny +
           "\n xllcorner       1.\n yllcorner       2.\n cellsize        0.5\n NODATA_value   "
           "-9.\n";
}

}  // namespace

TEST(GridCounts, CountsBelowOneAreRefusedAndCountsBeyondMemoryEndWithOutOfFreeSpace) {
    // Grids held in memory; within a smaller budget their values would stay in the file
    // and the run reads on (see memory_budget_test.cpp).
    const SettingOfPrograms whole_grids("BATHYGRID_MEMORY", "unlimited");
    // gridthin and slopefix allocate right after the header read on unit 1; rasterimport
    // after echoing the whole header on standard output.
    const std::string after_echo =
        "malloc failure: out of free space\napparent state: unit 6 (unnamed)\n"
        "last format: list io\nlately writing sequential formatted external IO\n";
    const struct {
        const char* what;
        const char* program;
        std::string file;  // g.grd for gridthin and slopefix, r.asc for rasterimport
        std::string out;
        std::string err;
    } cases[] = {
        {"gridthin, no columns", "gridthin", "0 2\n1\n", gridthin_prompts,
         report(invalid_count, grid_state)},
        {"gridthin, negative rows", "gridthin", "2 -1\n1 2\n", gridthin_prompts,
         report(invalid_count, grid_state)},
        {"gridthin, most negative count", "gridthin", "-2147483648 3\n", gridthin_prompts,
         report(invalid_count, grid_state)},
        {"gridthin, nodes beyond any address space", "gridthin", "2147483647 2147483647\n",
         gridthin_prompts, report(no_storage, grid_state)},
        {"gridthin, 320 GB of nodes", "gridthin", "200000 200000\n", gridthin_prompts,
         report(no_storage, grid_state)},
        {"slopefix, no rows", "slopefix", "3 0\n", slopefix_prompts,
         report(invalid_count, grid_state)},
        {"slopefix, negative columns", "slopefix", "-7 3\n", slopefix_prompts,
         report(invalid_count, grid_state)},
        {"slopefix, nodes beyond any address space", "slopefix", "2147483647 2147483647\n",
         slopefix_prompts, report(no_storage, grid_state)},
        {"slopefix, 320 GB of nodes", "slopefix", "200000 200000\n", slopefix_prompts,
         report(no_storage, grid_state)},
        {"rasterimport, no columns", "rasterimport", raster_header("0", "2"),
         " Bathymetry filename: ", report(invalid_count, raster_state)},
        {"rasterimport, no rows", "rasterimport", raster_header("2", "0"),
         raster_echo("2", "0", false), report(invalid_count, raster_state)},
        {"rasterimport, 320 GB of cells", "rasterimport", raster_header("200000", "200000"),
         raster_echo("200000", "200000", true), after_echo},
        {"rasterimport, cells beyond any address space", "rasterimport",
         raster_header("2147483647", "2147483647"), raster_echo("2147483647", "2147483647", true),
         after_echo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const bool raster = std::string(c.program) == "rasterimport";
        const std::string input_name = raster ? "r.asc" : "g.grd";
        write_file(dir / input_name, c.file);
        const std::string answers = raster ? "r.asc\nout.grd\n"
                                    : std::string(c.program) == "slopefix"
                                        ? "1\n1\n1\ng.grd\n"
                                        : "g.grd\n1\n1\n1\n1\n1\n1\n";
        RunResult r = run(program_path(c.program), {.workdir = dir.path(), .input = answers});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir / input_name), c.file);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);  // nothing written besides the input
    }
}
