// Isolated shallow-cell fix: widens every shallow node that stands alone between two
// deep nodes along X or Y into a 2 x 2 shallow block.
#pragma once

#include <cstdint>
#include <vector>

#include "gridio/gridfile.h"
#include "slopefix/sweep.h"

namespace slopefix {

// Depth given to the deep nodes of a widened block: hmin as a double, minus 0.5.
double shallow_replacement_depth(float hmin);

// One pass over the interior nodes, column by column, in place; shallow means
// depth <= hmin. Prints nothing and cannot fail.
void widen_isolated_shallow_cells(gridio::Grid& grid, float hmin);

// The same fix as a pass of a sweep, with the result of widen_isolated_shallow_cells:
// visiting row j widens that row's isolated centres, having found those of the next two
// rows in the depths as read; it reads three rows ahead and changes the rows next to the
// one it visits, so the passes after it follow three rows behind. It works on whole rows.
class ShallowFix final : public Pass {
  public:
    ShallowFix(gridio::Grid& grid, float hmin);
    NodeRange nodes() const override { return {1, grid_.nx, 1, grid_.ny}; }
    int reach() const override { return 3; }
    void visit_row(int j, int first, int last) override;

    struct Centre {
        int i, j;
    };
    // One row's nodes as bits: bit k of word w stands for column 64 w + k + 1.
    using RowBits = std::vector<std::uint64_t>;

  private:
    void collect_row(int q);
    bool comes_before(int later, int row) const;

    gridio::Grid& grid_;
    double limit_;
    double replacement_;
    std::vector<std::vector<Centre>> candidates_;  // by row, isolated in the depths as read
    RowBits deep_[3], shallow_[3];                 // rows classified, by row % 3
    int classified_ = 0;                           // rows 1..classified_ are classified
    int collected_ = 1;                            // candidates of rows 2..collected_ found
    bool finished_ = false;                        // the rest was done at once
};

}  // namespace slopefix
