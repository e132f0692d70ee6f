/*
 * Turns option text into typed values by parsing it with the number readers. Any refusal throws
 * UsageError, quoting the option and the text as typed. read_longitudes moves the eastern end of a
 * range that crosses the edge of its convention before it checks order and width.
 * check_window_options looks at fields set by several options, so it judges them only once they
 * have all been read.
 */
#include "bathygrid/options.h"

#include <utility>

#include "bathygrid/errors.h"
#include "bathygrid/numbers.h"

namespace bathygrid {

void read_strides(const std::string& text, ThinOptions& t) {
    const auto strides = stride_pair(text);
    if (!strides)
        throw UsageError{"--stride \"" + text + "\": not N or NX,NY with strides of at least 1"};
    // The throw comes before both assignments, so a refused text leaves t unchanged.
    t.x_stride = strides->first;
    t.y_stride = strides->second;
}

IndexRange read_indices(const std::string& text, const char* option) {
    const auto range = index_range(text);
    if (!range)
        throw UsageError{std::string(option) + " \"" + text +
                         "\": not FIRST:LAST with 1 <= FIRST <= LAST"};
    return {range->first, range->second, text};
}

namespace {

std::pair<double, double> degrees(const std::string& text, const char* option) {
    const auto range = degree_range(text);
    if (!range) throw UsageError{std::string(option) + " \"" + text + "\": not FROM:TO in degrees"};
    return *range;
}

}  // namespace

DegreeRange read_latitudes(const std::string& text) {
    const auto [from, to] = degrees(text, "--lat");
    // Equal ends such as "10:10" pass; only south above north is refused.
    if (from > to)
        throw UsageError{"--lat \"" + text + "\": reversed; give the range from south to north"};
    return {from, to, text};
}

DegreeRange read_longitudes(const std::string& text) {
    auto [from, to] = degrees(text, "--lon");
    // Across the dateline of -180..180 ("170:-170") or the prime meridian of 0..360
    // ("350:10"): the eastern end a turn further east.
    if (to < from && ((to < 0 && from >= 0) || (to < 180 && from >= 180))) to += 360;
    // Worked: "170:-170" gives 170 to 190, and "350:10" gives 350 to 370. "10:-170" also shifts,
    // to 10 to 190. "-10:-20" is not moved and is refused here as reversed.
    if (from > to)
        throw UsageError{"--lon \"" + text +
                         "\": reversed; give the range from west to east (170:-170 crosses the "
                         "dateline)"};
    // Exactly a whole turn, such as "-180:180" or "0:360", passes; "-180:400" spans 580 degrees
    // and is refused.
    if (to - from > 360)
        throw UsageError{"--lon \"" + text + "\": wider than the 360 degrees of the globe"};
    return {from, to, text};
}

Answer read_answer(const std::string& text, const char* option) {
    const std::optional<float> value = plain_single(text);
    const std::string named = std::string(option) + " \"" + text + "\": ";
    if (!value)
        throw UsageError{
            named + "not a plain decimal number that single precision holds (such as 0.3 or 1e-3)"};
    const std::string name = option;
    // Negated this way, the test refuses every zero, including "-0".
    if (name == "--thres" && !(*value > 0)) throw UsageError{named + "must be above 0"};
    // "-0" passes for --hmin, since -0.0 < 0 is false.
    if (name == "--hmin" && *value < 0) throw UsageError{named + "must be at least 0"};
    return {text, *value};
}

void check_window_options(const ThinOptions& t, bool at_corners) {
    // Both options select columns, so only one of them may be given.
    if (t.x && t.lon) throw UsageError{"--x and --lon exclude each other"};
    if (t.y && t.lat) throw UsageError{"--y and --lat exclude each other"};
    if (t.average && at_corners)
        throw UsageError{
            "--average and --nodes-at-corners exclude each other: a mean is placed at the centre "
            "of its block of cells"};
}

}  // namespace bathygrid
