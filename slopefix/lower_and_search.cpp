#include "slopefix/lower_and_search.h"

namespace slopefix {

LowerAndSearch::LowerAndSearch(gridio::Grid& grid, gridio::extended amount,
                               const std::vector<double>& h1, const std::vector<double>& h2,
                               unsigned threads)
    : shift_(grid, amount), searches_(threads, TimeStepSearch(grid, h1, h2)) {}

// The search reads only the row it visits, which the shift has just finished.
void LowerAndSearch::prepare_row(std::size_t j, unsigned worker) {
    visit_whole_row(shift_, static_cast<int>(j));
    visit_whole_row(searches_[worker], static_cast<int>(j));
}

TimeStep LowerAndSearch::time_step() const {
    TimeStep step;
    for (const TimeStepSearch& search : searches_) step = combined(step, search.result());
    return step;
}

}  // namespace slopefix
