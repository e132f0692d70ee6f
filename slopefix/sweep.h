// The sweep engine: runs passes over the depth matrix together, in one walk through the
// rows, with the results and report lines of running them one after another.
#pragma once

#include <cstddef>
#include <span>

#include "gridio/gridfile.h"
#include "slopefix/corrections.h"

namespace slopefix {

// The nodes a pass visits: columns i1..i2 of rows j1..j2 (none when a range is empty).
struct NodeRange {
    int i1, i2, j1, j2;
};

// One pass over the depths, in place. Its result must be that of a walk column by column
// and, within a column, row by row, and also that of any walk that visits each row on
// ascending columns and each column on ascending rows; so a pass reads and changes,
// besides the nodes of the row it visits, only the rows `reach` above and below. A pass
// that holds back no corrections is always handed whole rows, in ascending order.
class Pass {
  public:
    virtual ~Pass() = default;
    virtual NodeRange nodes() const = 0;
    // Rows read or changed on either side of the visited row: 1 for a pass along Y, 3 for
    // the shallow-cell fix, else 0.
    virtual int reach() const { return 0; }
    // Visits columns first..last (within nodes()) of row j, in ascending order.
    virtual void visit_row(int j, int first, int last) = 0;
    // The corrections the pass holds back for the sweep to print, or nullptr.
    virtual CorrectionReports* reports() { return nullptr; }
};

// Visits the columns of row j that `pass` covers, when it covers the row.
void visit_whole_row(Pass& pass, int j);

// Corrections held back by all passes together before the sweep goes strip by strip.
constexpr std::size_t default_held_back_limit = std::size_t{1} << 19;

// Runs `passes` over `grid`, in place, with the depths and console lines of running each
// in turn over the whole grid: each row is visited by each pass as soon as the passes
// before it are done with the rows it reads. Corrections are held back and printed, pass
// by pass after its header, in column order and within a column in row order. When more
// than `held_back_limit` are held, each pass is finished in turn, a reporting one in
// strips of columns whose corrections are printed strip by strip. Prints nothing else.
void sweep(const gridio::Grid& grid, std::span<Pass* const> passes,
           std::size_t held_back_limit = default_held_back_limit);

// Visits columns first..last of a row two at a time: screen(i, count) is the pre-check of
// the `count` (1 or 2) nodes from column i on, bit k set when node i+k needs the exact
// step visit(i); marked nodes get it in column order, the odd last node alone. When visit
// returns true it has changed what the next node reads, and a next node screened before
// that change gets the exact step too.
template <class Screen, class Visit>
void walk_segment(int first, int last, const Screen& screen, const Visit& visit) {
    int i = first;
    for (; i + 1 <= last; i += 2) {
        const int marks = screen(i, 2);
        if (marks == 0) continue;
        const bool changed = (marks & 1) != 0 && visit(i);
        if ((marks & 2) != 0 || changed) visit(i + 1);
    }
    if (i == last && (screen(i, 1) & 1) != 0) visit(i);
}

}  // namespace slopefix
