// gridthin: cuts a window out of a grid file, keeps every n-th node along each axis and
// writes the result to the input name followed by ".s".
#include "gridio/frame.h"
#include "gridio/gridfile.h"
#include "gridio/records.h"
#include "gridthin/thinning.h"

using namespace gridio;

namespace {

void body() {
    freewrite(stdout_unit, "Reading Bathymetry");
    Grid grid;
    NameField name{};
    bathread(grid, name, InputFile::kept, DepthsHeld::within_budget);
    const std::string output = thinned_name(name);
    TypedAnswers answers;
    gridthin::thin_grid(grid, answers, GridOutput{output, output});
}

}  // namespace

int main() {
    run_program(body);
}
