#include "bathygrid/options.h"

#include "bathygrid/errors.h"
#include "bathygrid/numbers.h"

namespace bathygrid {

void read_strides(const std::string& text, ThinOptions& t) {
    const auto strides = stride_pair(text);
    if (!strides)
        throw UsageError{"--stride \"" + text + "\": not N or NX,NY with strides of at least 1"};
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

DegreeRange read_degrees(const std::string& text, const char* option) {
    const auto range = degree_range(text);
    if (!range) throw UsageError{std::string(option) + " \"" + text + "\": not FROM:TO in degrees"};
    return {range->first, range->second, text};
}

Answer read_answer(const std::string& text, const char* option) {
    const std::optional<float> value = plain_single(text);
    const std::string named = std::string(option) + " \"" + text + "\": ";
    if (!value)
        throw UsageError{
            named + "not a plain decimal number that single precision holds (such as 0.3 or 1e-3)"};
    const std::string name = option;
    if (name == "--thres" && !(*value > 0)) throw UsageError{named + "must be above 0"};
    if (name == "--hmin" && *value < 0) throw UsageError{named + "must be at least 0"};
    return {text, *value};
}

void check_window_options(const ThinOptions& t) {
    if (t.x && t.lon) throw UsageError{"--x and --lon exclude each other"};
    if (t.y && t.lat) throw UsageError{"--y and --lat exclude each other"};
}

}  // namespace bathygrid
