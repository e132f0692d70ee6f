/*
 * Tells which nodes a correction changed. When hmin is given, the constructor records which nodes
 * were deeper than hmin and then widens the grid's isolated shallow cells. compare_row then sorts
 * each node of an after-row into widened and/or corrected. Without hmin it sorts each node only
 * into changed.
 */
#include "bathygrid/grid_changes.h"

#include <cmath>
#include <utility>

#include "slopefix/shallow_fix.h"

namespace bathygrid {

ChangeFinder::ChangeFinder(gridio::Grid before, std::optional<float> hmin)
    : before_(std::move(before)), hmin_(hmin) {
    if (!hmin_) return;
    // The widening only ever turns deep nodes shallow: the ones it set are those that were
    // deep before it and are shallow after it.
    deep_before_.resize(static_cast<std::size_t>(before_.nx) *
                        static_cast<std::size_t>(before_.ny));
    for (std::int32_t j = 1; j <= before_.ny; ++j)
        for (std::int32_t i = 1; i <= before_.nx; ++i)
            deep_before_[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(before_.nx) +
                         static_cast<std::size_t>(i - 1)] =
                before_.at(i, j) > static_cast<double>(*hmin_);
    // The snapshot is taken before this call, so before_ afterwards holds the widened grid, and
    // corrected compares against it.
    slopefix::widen_isolated_shallow_cells(before_, *hmin_);
}

bool ChangeFinder::was_widened(std::int32_t i, std::int32_t j) const {
    const std::size_t k = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(before_.nx) +
                          static_cast<std::size_t>(i - 1);
    // Widened means deep in the snapshot and no longer deeper than hmin after the widening.
    return deep_before_[k] && !(before_.at(i, j) > static_cast<double>(*hmin_));
}

void ChangeFinder::compare_row(std::int32_t j, const double* after) {
    for (std::int32_t i = 1; i <= before_.nx; ++i) {
        // The comparison is negated so that a NaN difference counts as a change.
        const bool differs = !(std::fabs(after[i - 1] - before_.at(i, j)) <= unchanged_within);
        if (!hmin_) {
            if (differs) changes_.changed.push_back({i, j});
            continue;
        }
        if (was_widened(i, j)) changes_.widened.push_back({i, j});
        if (differs) changes_.corrected.push_back({i, j});
    }
}

}  // namespace bathygrid
