// The state of the record library and the run frame, kept in one object for the whole
// run, and the start-up that readies it.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "gridio/failure.h"
#include "gridio/record_buffer.h"
#include "gridio/statement.h"
#include "gridio/units.h"

namespace gridio {

class Library {
  public:
    Unit units[unit_count];              // the unit table, indexed by unit number
    std::vector<KeptInput> kept_inputs;  // files kept from output, held open for the run
    RecordBuffer record;                 // the record of every output statement
    StatementRecord statement;           // what the fatal-error report prints
    bool report_made = false;            // the fatal-error report is being written
    bool closed_all = false;             // the close-all has run
    bool in_program = false;             // run_program runs: failed allocations end the run
    bool failure_thrown = false;         // a Failure has been thrown since the last report
    ReportText thrown_report;            // its report, for a second entry while it unwinds
    const char* allocation_context = "malloc failure";  // of the 113 report of operator new
    // Where the console's output goes instead of standard output, when set (in process).
    const std::function<void(std::string_view)>* console_sink = nullptr;
    bool (*stop_requested)() = nullptr;  // asked between rows of long loops, when set
    bool huge_pages_for_depths = true;   // a grid's depths are advised to take huge pages

    // Whether start_library() has run: the initialised bit of the run flags.
    bool started() const { return started_; }

  private:
    friend void start_library();
    bool started_ = false;
};

// The one Library of the process: made on first use and never destroyed, since signal
// handlers and exit-time handlers may still use it.
Library& library();

// The Library if it has been made, else nullptr; async-signal-safe.
Library* library_if_made();

// Start-up of the record library: connects units 0, 5 and 6 (those not yet connected),
// makes every failed operator new end in the 113 report, and sets the initialised bit.
// The run frame runs it before the body; a statement or open runs it when the library
// is not yet started (tests, fuzz targets, a forked child). Cannot fail.
void start_library();

}  // namespace gridio
