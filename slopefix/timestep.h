// Stable time-step estimate: the largest step, at most 60 s, for which a long wave
// crosses at most one cell spacing at every wet node.
#pragma once

#include <cstdint>
#include <vector>

#include "gridio/extended.h"
#include "gridio/gridfile.h"
#include "slopefix/sweep.h"

namespace slopefix {

// Spacings in metres between neighbouring coordinates: (c[k+1] - c[k]) * 111320, signed;
// one fewer than the coordinates.
std::vector<double> spacings(const std::vector<double>& coordinates);

struct TimeStep {
    float dtmax = 60.0f;
    std::int32_t idt = 0;  // 0 when no node gave a candidate below 60
    std::int32_t jdt = 0;
};

// Whether candidate m of node (i, j) limits the step more than `step` does: it is smaller,
// or as small and its node comes first in column-by-column order.
inline bool limits_more(float m, std::int32_t i, std::int32_t j, const TimeStep& step) {
    return m < step.dtmax || (m == step.dtmax && (i < step.idt || (i == step.idt && j < step.jdt)));
}

// The step of two searches over different nodes: that of the one whose candidate limits
// the step more.
inline TimeStep combined(const TimeStep& a, const TimeStep& b) {
    return limits_more(b.dtmax, b.idt, b.jdt, a) ? b : a;
}

// The search for the smallest candidate over the wet nodes of columns 1..nx-1 and rows
// 1..ny-1, with spacings h1 and h2; of equal candidates the first in column-by-column
// order wins, in whatever order the rows come, so searches over different rows combine
// into the search over all of them. Reads the depths only.
class TimeStepSearch final : public Pass {
  public:
    TimeStepSearch(const gridio::Grid& grid, const std::vector<double>& h1,
                   const std::vector<double>& h2);
    NodeRange nodes() const override { return {1, grid_.nx - 1, 1, grid_.ny - 1}; }
    void visit_row(int j, int first, int last) override;
    TimeStep result() const { return best_; }

  private:
    // Takes the exact candidates of node (i, j) of depth `depth`, with the latitude
    // factor and Y spacing of its row, and the node when it limits the step.
    void take_candidates(double depth, gridio::extended factor, gridio::extended dy, int i, int j);

    const gridio::Grid& grid_;
    const std::vector<double>& h1_;
    const std::vector<double>& h2_;
    const std::vector<double> factors_;         // cos of each row's latitude
    const double smallest_h1_;                  // smallest positive X spacing
    const std::vector<int> unsettled_columns_;  // columns whose X spacing is not positive
    TimeStep best_;
    double scale_;  // of the pre-check: dtmax^2 g (1 + margin); infinite while dtmax <= 0
};

// The search over the whole grid on its own.
TimeStep stable_time_step(const gridio::Grid& grid, const std::vector<double>& h1,
                          const std::vector<double>& h2);

// Writes "Maximum dt=" and "at depth ... m; i,j=" with the limiting node (depth 0. and
// indices 0 0 when no node limits the step).
void report_time_step(const gridio::Grid& grid, const TimeStep& step);

}  // namespace slopefix
