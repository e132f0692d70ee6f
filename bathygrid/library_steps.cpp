/*
 * Runs the thinning, slope-correction and raster-import steps in the front end's own process
 * through in_library, so a library failure comes back as a ProgramFailure or Interrupted instead
 * of ending the process. Each step first builds a Progress that reports how far its input file has
 * been read, and keeps it alive for the whole step. Inside in_library, each step writes the
 * program's prompts and echoes the shown names, so the transcript reads like the program's own
 * console, while the real reads and writes use the paths.
 */
#include "bathygrid/library_steps.h"

#include <string>
#include <string_view>

#include "bathygrid/errors.h"
#include "bathygrid/in_library.h"
#include "bathygrid/progress.h"
#include "bathygrid/run.h"
#include "gridio/fieldwrite.h"
#include "gridio/freewrite.h"
#include "gridio/in_process.h"
#include "gridio/units.h"
#include "gridthin/thinning.h"
#include "rasterimport/text_import.h"

namespace bathygrid {

namespace {

// " Bathymetry filename: " and the name, as the programs ask for their input.
void ask_input_name(const StepFile& input) {
    // Echoes input.shown as the typed answer, while the caller reads input.path.
    gridio::freewrite(gridio::stdout_unit, "Reading Bathymetry");
    gridio::prompt(" Bathymetry filename: ");
    gridio::echo_answer(input.shown);
}

// The path is where the file goes; the shown name is what messages print.
gridio::GridOutput output_of(const StepFile& f) {
    return {f.path, f.shown};
}

// A progress line while the file `input` is read, named after the program the step stands for.
Progress reading_progress(const char* program, const std::string& input) {
    // The lambda captures a copy of the path, so it stays valid for as long as the Progress polls
    // it.
    return Progress(program, file_size(input), [input] { return read_position(input); });
}

// An answer of slopefix as typed, and its value.
gridio::GivenAnswer given(const Answer& answer) {
    // Keeps the answer's text as typed beside its parsed value.
    return {answer.text, answer.value};
}

}  // namespace

void thin_step(const StepFile& input, const gridio::Window& w, const StepFile& output,
               const Transcript& transcript) {
    // Declared before in_library, so the progress line lasts until the step has finished or
    // thrown.
    const Progress progress = reading_progress("gridthin", input.path);
    in_library(transcript, [&] {
        ask_input_name(input);
        gridio::Grid grid;
        gridio::read_grid(grid, input.path, gridio::InputFile::kept,
                          gridio::DepthsHeld::within_budget);
        // Given in the order x stride, i1, i2, y stride, j1, j2, the order the thinning takes its
        // answers.
        gridio::GivenAnswers answers({gridio::given_integer(w.x_stride),
                                      gridio::given_integer(w.i1), gridio::given_integer(w.i2),
                                      gridio::given_integer(w.y_stride),
                                      gridio::given_integer(w.j1), gridio::given_integer(w.j2)});
        return gridthin::thin_grid(grid, answers, output_of(output));
    });
}

FixOutcome fix_step(const StepFile& input, const FixOptions& f, const StepFile& output,
                    const Transcript& transcript) {
    const Progress progress = reading_progress("slopefix", input.path);
    return in_library(transcript, [&] {
        // Dereferences all three optionals, so the caller must have set hwave, hmin and thres.
        gridio::GivenAnswers given_answers({given(*f.hwave), given(*f.hmin), given(*f.thres)});
        // The answers are taken before the input name is asked for, the reverse of thin_step.
        const slopefix::FixAnswers answers = slopefix::ask_fix_answers(given_answers);
        ask_input_name(input);
        gridio::Grid grid;
        gridio::read_grid(grid, input.path, gridio::InputFile::may_be_replaced);
        FixOutcome outcome;
        outcome.result = slopefix::correct_and_write(grid, answers, output_of(output));
        // Only a positive idt gets a position; otherwise longitude and latitude keep FixOutcome's
        // defaults.
        if (outcome.result.step.idt > 0) {
            outcome.longitude = grid.x(outcome.result.step.idt);
            outcome.latitude = grid.y(outcome.result.step.jdt);
        }
        return outcome;
    });
}

ImportOutcome import_text_step(const StepFile& raster, const StepFile& output,
                               const Transcript& transcript) {
    const Progress progress = reading_progress("rasterimport", raster.path);
    return in_library(transcript, [&] {
        rasterimport::TextImport import;
        gridio::prompt(" Bathymetry filename: ");
        gridio::echo_answer(raster.shown);
        import.read(raster.path);
        gridio::prompt("Nerivale bathymetry filename: ");
        gridio::echo_answer(output.shown);
        import.write(output.path);
        return ImportOutcome{import.header().nx, import.header().ny, import.nodata_count()};
    });
}

namespace {
// Adapts interrupted()'s int to the bool the library's stop watch takes.
bool stop_requested() {
    return interrupted() != 0;
}
}  // namespace

// Call this before any step, so that the library's stop checks consult interrupted().
void ready_library_steps() {
    gridio::watch_stop_requests(stop_requested);
}

}  // namespace bathygrid
