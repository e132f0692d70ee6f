/*
 * Prints each steepness correction as three console lines and, when a record is set, also keeps it
 * there. Its number comes from a counter that the passes share by reference.
 */
#include "slopefix/corrections.h"

#include "gridio/freewrite.h"
#include "gridio/units.h"

namespace slopefix {

void CorrectionReports::print_header() const {
    if (header_ != nullptr) gridio::freewrite(gridio::stdout_unit, header_);
}

void CorrectionReports::print(const Correction& c) const {
    // The counter is raised before writing, so the first correction is number 1, and the record
    // keeps that same number.
    ++ncorr_;
    gridio::freewrite(gridio::stdout_unit, ncorr_, " point: i,j=", c.i, c.j);
    gridio::freewrite(gridio::stdout_unit, "Original :", c.previous, c.original, c.next);
    gridio::freewrite(gridio::stdout_unit, "Corrected:", c.previous, c.corrected, c.next);
    if (record_ != nullptr) record_->push_back({ncorr_, c.i, c.j, axis_, c.original, c.corrected});
}

}  // namespace slopefix
