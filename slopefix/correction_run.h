// The work of slopefix on a grid read: its passes over the depths, the corrected grid
// written, and the largest stable time step reported.
#pragma once

#include <cstdint>
#include <vector>

#include "gridio/answers.h"
#include "gridio/gridfile.h"
#include "slopefix/corrections.h"
#include "slopefix/timestep.h"

namespace slopefix {

// The three answers of the dialogue, as single-precision values.
struct FixAnswers {
    float hwave = 0;  // the largest wave height expected, m
    float hmin = 0;   // the smallest depth the model computes with, m
    float thres = 0;  // the steepness threshold
};

// Asks the wave height, the minimum depth and the steepness threshold, in that order.
FixAnswers ask_fix_answers(gridio::Answers& answers);

// What a correction run found.
struct FixResult {
    std::int32_t corrections = 0;  // steepness corrections, as numbered on the console
    TimeStep step;                 // the largest stable time step and the node limiting it
    double depth = 0;              // the written depth at that node; 0 when no node limits it
    std::vector<ReportedCorrection> made;  // when asked for: every correction, in order
};

// Widens isolated shallow cells, raises the depths by the wave height, corrects the
// too-steep steps along X and then Y (each correction shown on the console), lowers the
// depths back, writes the grid to `output` with four decimals and reports the largest
// stable time step. `grid` holds the corrected depths afterwards. With `record`, the result
// lists every correction made. Every failure is fatal.
FixResult correct_and_write(gridio::Grid& grid, const FixAnswers& answers,
                            gridio::GridOutput output, bool record = false);

}  // namespace slopefix
