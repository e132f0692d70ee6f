// slopefix: raises depths by the wave height, corrects too-steep depth steps along X and
// Y, writes "Bat.corrected" and reports the largest stable time step.
#include "frame.h"
#include "gridfile.h"
#include "records.h"
#include "shallow_fix.h"
#include "steepness.h"
#include "timestep.h"

using namespace gridio;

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
    freewrite(stdout_unit, "Reading Bathymetry");
    const slopefix::SteepnessSettings settings{hmin, thres, 5000.0f};
    Grid grid;
    NameField name{};
    bathread(grid, name, InputFile::may_be_replaced, [hmin](Grid& g) { slopefix::widen_isolated_shallow_cells(g, hmin); });
    const std::vector<double> h1 = slopefix::spacings(grid.h11);
    const std::vector<double> h2 = slopefix::spacings(grid.h22);
    std::int32_t ncorr = 0;
    freewrite(stdout_unit, "Corrections along X");
    slopefix::raise_and_correct_along_x(grid, hwave, settings, ncorr);
    freewrite(stdout_unit, "Corrections along Y");
    slopefix::correct_steepness(grid, slopefix::Axis::y, settings, ncorr);
    const slopefix::TimeStep step = slopefix::lower_and_find_time_step(grid, hwave, h1, h2);
    const Window everything{1, grid.nx, 1, grid.ny, 1, 1};
    gridwrite(corrected_name("Bat"), grid, everything, depth_layout_4, false);
    slopefix::report_time_step(grid, step);
}

}  // namespace

int main() { run_program(body); }
