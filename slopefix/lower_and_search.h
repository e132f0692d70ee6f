// The last two passes, run on each depth row as the row is written, on the writer's
// threads: the depths lowered by the wave height, then the time-step search over them.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "gridio/extended.h"
#include "gridio/gridfile.h"
#include "gridio/row_writer.h"
#include "slopefix/depth_shift.h"
#include "slopefix/sweep.h"
#include "slopefix/timestep.h"

namespace slopefix {

class LowerAndSearch final : public gridio::RowPreparation {
  public:
    // Adds `amount` to the depths as DepthShift does and searches with spacings h1 and h2,
    // with one search for each of the writer's `threads` workers.
    LowerAndSearch(gridio::Grid& grid, gridio::extended amount, const std::vector<double>& h1,
                   const std::vector<double>& h2, unsigned threads);

    // Shifts grid row j, then searches it with the worker's own search.
    void prepare_row(std::size_t j, unsigned worker) override;

    // The shift and the first worker's search as two passes, for a sweep to run instead.
    std::array<Pass*, 2> passes() { return {&shift_, &searches_[0]}; }

    // The step over every row prepared or swept, the workers' searches combined: that of
    // one search over the whole grid once every row has been prepared or swept.
    TimeStep time_step() const;

  private:
    DepthShift shift_;
    std::vector<TimeStepSearch> searches_;
};

}  // namespace slopefix
