#include "slopefix/correction_run.h"

#include <vector>

#include "gridio/layouts.h"
#include "gridio/threads.h"
#include "slopefix/depth_shift.h"
#include "slopefix/lower_and_search.h"
#include "slopefix/shallow_fix.h"
#include "slopefix/steepness.h"
#include "slopefix/sweep.h"

namespace slopefix {

FixAnswers ask_fix_answers(gridio::Answers& answers) {
    FixAnswers a;
    a.hwave = answers.real("Max wave height estimate:");
    a.hmin = answers.real("Minimum depth in computation:");
    a.thres = answers.real("Steepness threshold:");
    return a;
}

FixResult correct_and_write(gridio::Grid& grid, const FixAnswers& answers,
                            gridio::GridOutput output, bool record) {
    const SteepnessSettings settings{answers.hmin, answers.thres, 5000.0f};
    const std::vector<double> h1 = spacings(grid.h11);
    const std::vector<double> h2 = spacings(grid.h22);

    // The passes over the depths, in the order they take effect; the sweep runs them
    // together in one walk through the rows. The last two, lowering the depths back and
    // the time-step search, read and change each row alone: with more than one thread they
    // run on each row as the writer's threads format it instead.
    const unsigned threads = gridio::thread_count();
    const bool last_passes_at_writing = threads > 1;
    FixResult result;
    ShallowFix widen(grid, answers.hmin);
    DepthShift raise(grid, answers.hwave);
    SteepnessPass along_x(grid, Axis::x, settings, "Corrections along X", result.corrections);
    SteepnessPass along_y(grid, Axis::y, settings, "Corrections along Y", result.corrections);
    if (record) {
        along_x.reports()->record_into(&result.made, 'x');
        along_y.reports()->record_into(&result.made, 'y');
    }
    LowerAndSearch lower_and_search(grid, -static_cast<gridio::extended>(answers.hwave), h1, h2,
                                    threads);
    std::vector<Pass*> passes{&widen, &raise, &along_x, &along_y};
    if (!last_passes_at_writing)
        for (Pass* pass : lower_and_search.passes()) passes.push_back(pass);
    sweep(grid, passes);

    const gridio::Window everything{1, grid.nx, 1, grid.ny, 1, 1};
    gridwrite(output, grid, everything, gridio::depth_layout_4, false,
              last_passes_at_writing ? &lower_and_search : nullptr, threads);
    result.step = lower_and_search.time_step();
    report_time_step(grid, result.step);
    result.depth = result.step.idt > 0 ? grid.at(result.step.idt, result.step.jdt) : 0.0;
    return result;
}

}  // namespace slopefix
