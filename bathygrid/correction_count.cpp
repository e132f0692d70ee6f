/*
 * Counts slopefix's corrections by replaying them on the grid before the fix: the constructor runs
 * the whole replay on its own copy and adds up the held reports of the X and Y passes. Each output
 * row can then go to compare_row, and agrees stays false from the first depth that differs.
 */
#include "bathygrid/correction_count.h"

#include <cmath>
#include <utility>

#include "bathygrid/grid_changes.h"
#include "slopefix/depth_shift.h"
#include "slopefix/shallow_fix.h"
#include "slopefix/steepness.h"

namespace bathygrid {

namespace {

// Runs one steepness pass over the whole grid, row by row, and returns how many
// corrections it made; it holds them back instead of printing them.
std::int64_t corrections_along(gridio::Grid& grid, slopefix::Axis axis,
                               const slopefix::SteepnessSettings& settings) {
    std::int32_t numbered = 0;
    slopefix::SteepnessPass pass(grid, axis, settings, nullptr, numbered);
    // Rows run from 1 to ny inclusive, each visited whole, so every node is seen.
    for (int j = 1; j <= grid.ny; ++j) slopefix::visit_whole_row(pass, j);
    return static_cast<std::int64_t>(pass.reports()->held.size());
}

}  // namespace

CorrectionReplay::CorrectionReplay(gridio::Grid before, const FixAnswers& answers)
    : fixed_(std::move(before)) {
    const slopefix::SteepnessSettings settings{answers.hmin, answers.thres, 5000.0f};
    slopefix::widen_isolated_shallow_cells(fixed_, answers.hmin);
    slopefix::shift_depths(fixed_, answers.hwave);
    corrections_ = corrections_along(fixed_, slopefix::Axis::x, settings) +
                   corrections_along(fixed_, slopefix::Axis::y, settings);
    // Without undoing the shift, every replayed depth would stay offset by hwave and no row would
    // agree.
    slopefix::shift_depths(fixed_, -static_cast<gridio::extended>(answers.hwave));
}

void CorrectionReplay::compare_row(std::int32_t j, const double* after) {
    const double* replayed = fixed_.row(j);
    for (std::int32_t i = 0; i < fixed_.nx; ++i)
        if (!(std::fabs(after[i] - replayed[i]) <= unchanged_within)) agrees_ = false;
}

}  // namespace bathygrid
