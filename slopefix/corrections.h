// The report of a steepness pass: a header line, then three lines per correction.
#pragma once

#include <cstdint>
#include <vector>

namespace slopefix {

// One correction as its three report lines show it: the node, its neighbours along the
// pass axis and its depth before and after.
struct Correction {
    std::int32_t i, j;
    double previous, original, next, corrected;
};

// A correction as reported: its number, its node, the pass's axis ('x' or 'y') and the
// node's depth before and after it, in the raised depths the passes work on.
struct ReportedCorrection {
    std::int32_t number, i, j;
    char axis;
    double before, after;
};

// The corrections of one pass, held back in visiting order until the sweep prints them in
// column order, numbered by a counter that the passes share.
class CorrectionReports {
  public:
    // `header` is printed as a line before the pass's first correction (also when it has
    // none); nullptr prints no header.
    CorrectionReports(const char* header, std::int32_t& ncorr) : header_(header), ncorr_(ncorr) {}

    void hold(const Correction& c) { held.push_back(c); }
    // Writes the header line, when there is one.
    void print_header() const;
    // Adds one to the counter and writes the lines " n point: i,j= i j", "Original :"
    // with the neighbours and the old depth, "Corrected:" with the neighbours and the new;
    // also adds it to the record, when there is one.
    void print(const Correction& c) const;

    // Keeps each correction printed from now on in `record`, as made along `axis`.
    void record_into(std::vector<ReportedCorrection>* record, char axis) {
        record_ = record;
        axis_ = axis;
    }

    std::vector<Correction> held;  // in visiting order

  private:
    const char* header_;
    std::int32_t& ncorr_;
    std::vector<ReportedCorrection>* record_ = nullptr;
    char axis_ = 'x';
};

}  // namespace slopefix
