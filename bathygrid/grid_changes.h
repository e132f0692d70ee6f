// What a correction changed in a grid: the nodes whose depth differs from the grid it read.
// When the minimum depth it ran with is known, the nodes that the isolated shallow-cell
// widening set are told apart from the ones that the steepness correction replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gridio/gridfile.h"

namespace bathygrid {

// A node: column from the west and row from the south, both from 1.
struct NodeIndex {
    std::int32_t i, j;
    bool operator==(const NodeIndex&) const = default;
};

struct Changes {
    std::vector<NodeIndex> corrected;  // minimum depth known: differs from the widened grid
    std::vector<NodeIndex> widened;    // minimum depth known: set by the widening
    std::vector<NodeIndex> changed;    // minimum depth unknown: differs at all
};

// Depths that differ by at most this much are the same: half a unit of the fourth
// decimal, the last one a corrected grid keeps, with room for the rounding of a value read.
constexpr double unchanged_within = 0.0000501;

class ChangeFinder {
  public:
    // Takes the grid before the correction; with `hmin`, widens its isolated shallow cells
    // as the correction does when it reads it.
    ChangeFinder(gridio::Grid before, std::optional<float> hmin);

    // Compares the `nx` depths of row `j` (from the south, from 1) of the grid after the
    // correction with the grid before; rows may come in any order, each once.
    void compare_row(std::int32_t j, const double* after);

    const Changes& changes() const { return changes_; }

  private:
    bool was_widened(std::int32_t i, std::int32_t j) const;

    gridio::Grid before_;
    std::optional<float> hmin_;
    std::vector<bool> deep_before_;  // per node, rows from the south: deeper than hmin as read
    Changes changes_;
};

}  // namespace bathygrid
