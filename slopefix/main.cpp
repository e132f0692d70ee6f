// slopefix: widens isolated shallow cells, raises depths by the wave height, corrects
// too-steep depth steps along X and Y, lowers the depths, writes "Bat.corrected" and
// reports the largest stable time step.
#include "gridio/frame.h"
#include "gridio/gridfile.h"
#include "gridio/records.h"
#include "slopefix/correction_run.h"

using namespace gridio;

namespace {

void body() {
    TypedAnswers typed;
    const slopefix::FixAnswers answers = slopefix::ask_fix_answers(typed);
    freewrite(stdout_unit, "Reading Bathymetry");
    Grid grid;
    NameField name{};
    bathread(grid, name, InputFile::may_be_replaced);
    const std::string output = corrected_name("Bat");
    slopefix::correct_and_write(grid, answers, GridOutput{output, output});
}

}  // namespace

int main() {
    run_program(body);
}
