// Fuzz target: the grid reader. The fuzz data (after a control byte) is the grid file;
// standard input names it. Headers asking for more than a few million nodes are
// skipped: their allocation is not the reader's concern and would only slow the run.
// With the low control bit set, the isolated shallow-cell fix runs after the close, as
// in slopefix. Whatever was read is then written out again whole (to /dev/null), with
// the depth field of slopefix or of gridthin as the next control bit says.
#include <cmath>
#include <cstdint>
#include <cstdlib>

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
};

void read_header(void* context) {
    auto& c = *static_cast<Case*>(context);
    gridio::unitopen(file_unit, c.name, true);
    std::int32_t nx = 0, ny = 0;
    gridio::freeread(file_unit, nx, ny);
    c.small_enough = std::int64_t{nx} * ny <= max_nodes;
}

void read_grid(void* context) {
    auto& c = *static_cast<Case*>(context);
    fuzzing::set_standard_input(c.name + "\n");
    gridio::Grid grid;
    gridio::NameField field{};
    const float hmin = static_cast<float>(c.input.control >> 1);
    gridio::bathread(grid, field, gridio::InputFile::kept);
    if (c.input.control & 1) slopefix::widen_isolated_shallow_cells(grid, hmin);
    if (grid.nx < 1 || grid.ny < 1 || grid.h11.size() != static_cast<std::size_t>(grid.nx) ||
        grid.h22.size() != static_cast<std::size_t>(grid.ny))
        std::abort();
    for (double x : grid.h11)
        if (std::isnan(x)) std::abort();
    const gridio::Window everything{1, grid.nx, 1, grid.ny, 1, 1};
    const gridio::Layout& depths =
        c.input.control & 2 ? gridio::depth_layout_4 : gridio::depth_layout_2;
    gridio::gridwrite("/dev/null", grid, everything, depths, (c.input.control & 4) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Case c{fuzzing::split(data, size), {}, false};
    c.name = fuzzing::file_holding(c.input.rest);
    fuzzing::guarded(read_header, &c);
    if (c.small_enough) fuzzing::guarded(read_grid, &c);
    return 0;
}
