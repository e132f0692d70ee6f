/*
 * Builds the one-line texts the front end prints after the import and slope-fix steps: the grid
 * size, the no-data count and its share, a warning when that share passes 1 %, and the correction
 * count with the largest stable time step and where it is set. Values that slopefix also prints go
 * through gridio::append_free_real, so both consoles agree. Other numbers are given fixed decimals
 * by snprintf.
 */
#include "bathygrid/summaries.h"

#include <cstdio>

#include "gridio/render.h"

namespace bathygrid {

namespace {

// A value as slopefix's console shows it, without the blanks before it.
std::string as_shown(double value) {
    std::string text;
    gridio::append_free_real(text, value);
    // The result starts at the first non-blank character, so a value padded to a column width
    // reads the same as in running text.
    return text.substr(text.find_first_not_of(' '));
}

std::string degrees(double value) {
    char text[32];
    // Four decimals, so 12.345678 is shown as 12.3457.
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

}  // namespace

std::string grid_size(std::int64_t nx, std::int64_t ny) {
    return std::to_string(nx) + " x " + std::to_string(ny);
}

namespace {

// The share of the nodes that had no data, in percent.
double no_data_percent(const ImportOutcome& imported) {
    const double nodes = static_cast<double>(imported.nx) * static_cast<double>(imported.ny);
    // Both factors are doubles, so a large nx × ny is not multiplied in integers. A grid without
    // nodes gives 0 rather than a division by zero.
    return nodes > 0 ? 100.0 * static_cast<double>(imported.no_data) / nodes : 0.0;
}

std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", share);
    return text;
}

}  // namespace

std::string imported_summary(const ImportOutcome& imported) {
    const double share = no_data_percent(imported);
    // The zero test comes first, so a grid with none shows "0" and not "0.0". With 3 no-data
    // values among 10000 nodes, the share is 0.03 and is shown as "under 0.1".
    const std::string shown = imported.no_data == 0 ? "0"
                              : share < 0.1         ? "under 0.1"
                                                    : percent(share);
    return grid_size(imported.nx, imported.ny) + " nodes, " + std::to_string(imported.no_data) +
           " no-data values replaced by 0 (" + shown + " % of the nodes)";
}

std::string no_data_warning(const ImportOutcome& imported) {
    const double share = no_data_percent(imported);
    // The test is strict, so a share of exactly 1 % gives no warning.
    if (!(share > 1.0)) return "";
    return "warning: " + percent(share) +
           " % of the nodes had no data and are now 0 m deep: the model sees them as a shore at "
           "0 m; fill them first (gdal_fillnodata) or choose a window without them";
}

std::string fix_summary(const FixOutcome& fixed) {
    const slopefix::FixResult& r = fixed.result;
    std::string summary = std::to_string(r.corrections) +
                          (r.corrections == 1 ? " correction" : " corrections") +
                          "; largest stable time step " + as_shown(r.step.dtmax) + " s";
    // An idt below 1 means no node set the step, so no position or depth is added.
    if (r.step.idt < 1) return summary + ", limited by no node";
    return summary + " at i,j = " + std::to_string(r.step.idt) + " " + std::to_string(r.step.jdt) +
           " (" + degrees(fixed.longitude) + " E, " + degrees(fixed.latitude) + " N), depth " +
           as_shown(r.depth) + " m";
}

}  // namespace bathygrid
