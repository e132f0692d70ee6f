// Fuzz target: the grid reader. The fuzz data (after a control byte) is the grid file;
// standard input names it. Headers asking for more than a few million nodes are
// skipped: their allocation is not the reader's concern and would only slow the run.
// With the low control bit set, the isolated shallow-cell fix runs after the close, as
// in slopefix. Whatever was read is then written out again whole, with the depth field of
// slopefix or of gridthin as the next control bit says. Without the fix and with control
// bit 8, the grid is read a second time with its depths left in the file (a budget of one
// byte) and written again: both runs must end alike, and finished ones with the same file.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/harness.h"
#include "gridio/gridfile.h"
#include "gridio/layouts.h"
#include "gridio/records.h"
#include "slopefix/shallow_fix.h"

namespace {

constexpr int file_unit = 1;
constexpr std::int64_t max_nodes = std::int64_t{1} << 22;

struct Case {
    fuzzing::Split input;
    std::string name;
    bool small_enough = false;
    bool finished[2] = {false, false};  // held in memory, left in the file
};

// A folder of the process's own for the files written.
const std::string& output_folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/gridread-fuzz-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return folder;
}

std::string output_name(int way) {
    return output_folder() + (way == 0 ? "/held.grd" : "/in_file.grd");
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void read_header(void* context) {
    auto& c = *static_cast<Case*>(context);
    gridio::unitopen(file_unit, c.name, true);
    std::int32_t nx = 0, ny = 0;
    gridio::freeread(file_unit, nx, ny);
    c.small_enough = std::int64_t{nx} * ny <= max_nodes;
}

void read_grid(Case& c, int way) {
    fuzzing::set_standard_input(c.name + "\n");
    gridio::Grid grid;
    gridio::NameField field{};
    const float hmin = static_cast<float>(c.input.control >> 1);
    gridio::bathread(grid, field, gridio::InputFile::kept,
                     way == 0 ? gridio::DepthsHeld::in_memory : gridio::DepthsHeld::within_budget);
    if (c.input.control & 1) slopefix::widen_isolated_shallow_cells(grid, hmin);
    if (grid.nx < 1 || grid.ny < 1 || grid.h11.size() != static_cast<std::size_t>(grid.nx) ||
        grid.h22.size() != static_cast<std::size_t>(grid.ny))
        std::abort();
    for (double x : grid.h11)
        if (std::isnan(x)) std::abort();
    const gridio::Window everything{1, grid.nx, 1, grid.ny, 1, 1};
    const gridio::Layout& depths =
        c.input.control & 2 ? gridio::depth_layout_4 : gridio::depth_layout_2;
    gridio::gridwrite(output_name(way), grid, everything, depths, (c.input.control & 4) != 0);
    c.finished[way] = true;
}

void read_grid_held(void* context) {
    read_grid(*static_cast<Case*>(context), 0);
}

void read_grid_in_file(void* context) {
    read_grid(*static_cast<Case*>(context), 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("BATHYGRID_MEMORY", "1", 1);  // grids read within the budget stay in the file
    fuzzing::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Case c{fuzzing::split(data, size), {}, false};
    c.name = fuzzing::file_holding(c.input.rest);
    fuzzing::guarded(read_header, &c);
    if (!c.small_enough) return 0;
    std::remove(output_name(0).c_str());
    fuzzing::guarded(read_grid_held, &c);
    if ((c.input.control & 8) == 0 || (c.input.control & 1) != 0) return 0;
    std::remove(output_name(1).c_str());
    fuzzing::guarded(read_grid_in_file, &c);
    if (c.finished[0] != c.finished[1]) std::abort();
    if (c.finished[0] && contents(output_name(0)) != contents(output_name(1))) std::abort();
    return 0;
}
