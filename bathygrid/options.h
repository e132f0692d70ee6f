// The values of the subcommands' options, typed once as the command line is read: each is
// checked as the programs' dialogues would read it, and a value that they would read
// differently is refused (UsageError, with the option and the text as typed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bathygrid {

// A range of node indices "FIRST:LAST", 1 <= FIRST <= LAST, and the text it came from.
struct IndexRange {
    std::int32_t first = 1, last = 1;
    std::string text;
};

// A range of degrees "FROM:TO" and the text it came from; FROM <= TO, and for longitudes
// TO - FROM at most 360 (a range across the edge of its convention has TO moved a turn
// east: "170:-170" is 170 to 190).
struct DegreeRange {
    double from = 0, to = 0;
    std::string text;
};

// The window and strides of a thinning.
struct ThinOptions {
    std::int32_t x_stride = 1, y_stride = 1;
    std::optional<IndexRange> x, y;       // --x, --y
    std::optional<DegreeRange> lon, lat;  // --lon, --lat
    // --average: each node the mean of its block of stride × stride cells, not its first.
    bool average = false;
    // Whether the options ask for anything but the whole grid at strides 1.
    bool any() const { return x_stride != 1 || y_stride != 1 || x || y || lon || lat; }
};

// One answer of slopefix: the text as typed, and the single-precision value slopefix reads.
struct Answer {
    std::string text;
    float value = 0;
};

// The three answers of slopefix, each absent until given.
struct FixOptions {
    std::optional<Answer> hwave, hmin, thres;
    bool all() const { return hwave && hmin && thres; }
    bool none() const { return !hwave && !hmin && !thres; }
};

// "N" (both axes) or "NX,NY", strides of at least 1, into `t`; else UsageError.
void read_strides(const std::string& text, ThinOptions& t);

// "FIRST:LAST" of `option` ("--x"); else UsageError.
IndexRange read_indices(const std::string& text, const char* option);

// "FROM:TO" in degrees of --lat, south to north; else UsageError.
DegreeRange read_latitudes(const std::string& text);

// "WEST:EAST" in degrees of --lon, in -180..180 or 0..360: east of WEST, or across the edge
// of its convention ("170:-170" crosses the dateline, "350:10" the prime meridian); at most
// a whole turn; else UsageError.
DegreeRange read_longitudes(const std::string& text);

// The answer `text` of `option` ("--hwave", "--hmin", "--thres"): a plain decimal that
// single precision holds; --hmin at least 0 and --thres above 0; else UsageError.
Answer read_answer(const std::string& text, const char* option);

// Refuses (UsageError) both an index and a degree range along one axis, and averaging with
// the nodes at the cells' corners (`at_corners`): a mean belongs to its block's centre.
void check_window_options(const ThinOptions& t, bool at_corners = false);

}  // namespace bathygrid
