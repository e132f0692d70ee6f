// slopefix: widens isolated shallow cells, raises depths by the wave height, corrects
// too-steep depth steps along X and Y, lowers the depths, writes "Bat.corrected" and
// reports the largest stable time step.
#include <cstdint>
#include <vector>

#include "gridio/frame.h"
#include "gridio/gridfile.h"
#include "gridio/layouts.h"
#include "gridio/records.h"
#include "gridio/threads.h"
#include "slopefix/depth_shift.h"
#include "slopefix/lower_and_search.h"
#include "slopefix/shallow_fix.h"
#include "slopefix/steepness.h"
#include "slopefix/sweep.h"
#include "slopefix/timestep.h"

using namespace gridio;
using namespace slopefix;

namespace {

float ask_real(const char* question) {
    freewrite(stdout_unit, question);
    float answer = 0;
    freeread(stdin_unit, answer);
    return answer;
}

void body() {
    const float hwave = ask_real("Max wave height estimate:");
    const float hmin = ask_real("Minimum depth in computation:");
    const float thres = ask_real("Steepness threshold:");
    const SteepnessSettings settings{hmin, thres, 5000.0f};

    freewrite(stdout_unit, "Reading Bathymetry");
    Grid grid;
    NameField name{};
    bathread(grid, name, InputFile::may_be_replaced);
    const std::vector<double> h1 = spacings(grid.h11);
    const std::vector<double> h2 = spacings(grid.h22);

    // The passes over the depths, in the order they take effect; the sweep runs them
    // together in one walk through the rows. The last two, lowering the depths back and
    // the time-step search, read and change each row alone: with more than one thread they
    // run on each row as the writer's threads format it instead.
    const unsigned threads = thread_count();
    const bool last_passes_at_writing = threads > 1;
    std::int32_t ncorr = 0;
    ShallowFix widen(grid, hmin);
    DepthShift raise(grid, hwave);
    SteepnessPass along_x(grid, Axis::x, settings, "Corrections along X", ncorr);
    SteepnessPass along_y(grid, Axis::y, settings, "Corrections along Y", ncorr);
    LowerAndSearch lower_and_search(grid, -static_cast<extended>(hwave), h1, h2, threads);
    std::vector<Pass*> passes{&widen, &raise, &along_x, &along_y};
    if (!last_passes_at_writing)
        for (Pass* pass : lower_and_search.passes()) passes.push_back(pass);
    sweep(grid, passes);

    const Window everything{1, grid.nx, 1, grid.ny, 1, 1};
    gridwrite(corrected_name("Bat"), grid, everything, depth_layout_4, false,
              last_passes_at_writing ? &lower_and_search : nullptr, threads);
    report_time_step(grid, lower_and_search.time_step());
}

}  // namespace

int main() {
    run_program(body);
}
