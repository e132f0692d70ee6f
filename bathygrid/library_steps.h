// The steps of the three programs run in the front end's own process, over the library:
// the same files byte for byte, their consoles (the dialogue each step is equivalent to,
// answers written in) handed to a transcript, their results typed. A failure of the
// library becomes ProgramFailure, a stop request Interrupted (errors.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bathygrid/options.h"
#include "bathygrid/window.h"
#include "gridio/answers.h"
#include "gridio/gridfile.h"
#include "slopefix/correction_run.h"

namespace bathygrid {

class RasterSource;

// Takes the console text of a step as it is written.
using Transcript = std::function<void(std::string_view)>;

// A file a step reads or writes: where it is, and the name its dialogue shows.
struct StepFile {
    std::string path;
    std::string shown;
};

// Reads the grid `input` (within the memory budget) and writes the window `w` of it to
// `output`, as gridthin does with the strides and indices of `w` for answers.
void thin_step(const StepFile& input, const gridio::Window& w, const StepFile& output,
               const Transcript& transcript);

// What a correction found, with the place of the node that limits the time step.
struct FixOutcome {
    slopefix::FixResult result;
    double longitude = 0, latitude = 0;  // of that node, when there is one
};

// Reads the grid `input` and writes it corrected to `output`, as slopefix does with the
// answers `f`, all three given.
FixOutcome fix_step(const StepFile& input, const FixOptions& f, const StepFile& output,
                    const Transcript& transcript);

// What an import wrote.
struct ImportOutcome {
    std::int32_t nx = 0, ny = 0;
    std::uint64_t no_data = 0;  // nodes whose no-data value became 0
};

// Writes the grid file of the window `window` of `source` to `output`: the grid that
// rasterimport writes from the header-labelled text of the window cut out, thinned at the
// window's strides as gridthin thins it. Reads only the rows and columns kept, a batch of
// rows at a time within the memory budget. The source's own failures end it as UsageError
// (an infinite value), RunFailure (a row GDAL cannot read) or Interrupted.
ImportOutcome import_step(const RasterSource& source, const NodeWindow& window,
                          const StepFile& raster, const StepFile& output,
                          const Transcript& transcript);

// Writes the grid file of the header-labelled raster `raster` to `output`, as rasterimport
// does.
ImportOutcome import_text_step(const StepFile& raster, const StepFile& output,
                               const Transcript& transcript);

// Readies the library for steps in this process (at start-up): its long loops end at a
// stop request of the front end.
void ready_library_steps();

}  // namespace bathygrid
