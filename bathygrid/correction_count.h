// The corrections that fix makes of a grid, counted as its summary counts them ("N
// corrections": one for each report of a node, so a node corrected along X and again
// along Y counts twice), found by running the correction again on the grid before it.
#pragma once

#include <cstdint>

#include "gridio/gridfile.h"

namespace bathygrid {

// slopefix's three answers, as single precision reads them.
struct FixAnswers {
    float hwave, hmin, thres;
};

class CorrectionReplay {
  public:
    // Runs the correction with `answers` on `before` (the grid fix read), as slopefix runs
    // it: the isolated shallow cells widened, the depths raised by the wave height, the
    // steep nodes corrected along X, then along Y, and the depths lowered again.
    CorrectionReplay(gridio::Grid before, const FixAnswers& answers);

    // The corrections made, as fix's summary counts them.
    std::int64_t corrections() const { return corrections_; }

    // Compares the `nx` depths of row `j` (from the south, from 1) of the grid said to be
    // fix's output with the depths the replay gives, within the last decimal fix writes.
    void compare_row(std::int32_t j, const double* after);

    // Whether every row compared agreed: the grid is what fix makes of the grid before with
    // these answers, so its corrections are the ones counted.
    bool agrees() const { return agrees_; }

  private:
    gridio::Grid fixed_;
    std::int64_t corrections_ = 0;
    bool agrees_ = true;
};

}  // namespace bathygrid
