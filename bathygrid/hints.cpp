#include "bathygrid/hints.h"

namespace bathygrid {

namespace {

struct Hint {
    const char* first_line;  // the report's first line begins with this
    const char* advice;
};

constexpr Hint hints[] = {
    {"list in: end of file",
     "The file has fewer values than its header says: it was cut short, or its counts are wrong."},
    {"read start: end of file",
     "The file has fewer lines than its header says: it was cut short, or its counts are wrong."},
    {"invalid number:",
     "The file holds something that is not a number where a value is due: check that it is a grid "
     "file (or, for prepare, a header-labelled raster) and not another format."},
    {"invalid integer:", "A count in the file's header is not a whole number."},
    {"invalid count:", "A count in the file's header is below 1."},
    {"exponent field:", "A number in the file has an exponent without digits or beyond 99999999."},
    {"bad repetition count:",
     "A repeat count (such as 3*5) in the file is 0, negative or too long."},
    {"text too long:",
     "A header label runs on for more than 1 MiB: the file is not a header-labelled raster."},
    {"open: No such file or directory", "The input file does not exist."},
    {"open: Permission denied",
     "The file cannot be read, or the output's folder cannot be written."},
    {"output is input:", "The output would replace the input: choose another output name."},
    {"window index:",
     "The window lies outside the grid: indices run from 1 to the counts that bathygrid info "
     "shows."},
    {"window and stride:",
     "This window and stride keep no node along an axis: widen the window or lower the stride."},
    {"zero stride:", "A stride must be at least 1."},
    {"value not finite:",
     "A value is infinite or not a number: check the input's values (or the wave height)."},
    {"field overflow:",
     "A value does not fit the grid file's fields: depths must lie between -99999.99 and 999999.99 "
     "m."},
    {"malloc failure:", "There is not enough memory for this grid."},
    {"input changed:",
     "The input was changed while a program read it a second time (its values did not fit the "
     "memory budget); the output was left as it was. Run it again when nothing writes to the "
     "input."},
    {"write: No space left on device", "The disk is full; the output was left as it was."},
    {"signal:",
     "The program was stopped from outside (by another process, or by the system for want of "
     "memory); the output was left as it was. Run it again."},
    {"write: File too large",
     "The output passes the file size limit (ulimit -f); the output was left as it was."},
};

}  // namespace

std::string advice_for(const std::string& report) {
    for (const Hint& hint : hints)
        if (report.rfind(hint.first_line, 0) == 0) return hint.advice;
    return "The manual page of the program that failed explains this report (DIAGNOSTICS).";
}

}  // namespace bathygrid
