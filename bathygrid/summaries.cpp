#include "bathygrid/summaries.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace bathygrid {

namespace {

// The rest of the console line that begins with `label` (after the line's leading blank),
// trimmed; empty when there is none.
std::string after(const std::string& console, const std::string& label) {
    const std::size_t at = console.find(label);
    if (at == std::string::npos) return "";
    std::size_t begin = at + label.size();
    std::size_t end = console.find('\n', begin);
    if (end == std::string::npos) end = console.size();
    while (begin < end && console[begin] == ' ') ++begin;
    return console.substr(begin, end - begin);
}

std::string degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

}  // namespace

std::string thinned_size(const std::string& console) {
    std::istringstream counts(after(console, "New dimensions:"));
    long nx = 0, ny = 0;
    counts >> nx >> ny;
    return std::to_string(nx) + " x " + std::to_string(ny);
}

std::string imported_summary(const std::string& console, const std::string& grid_path) {
    std::ifstream grid(grid_path);
    long nx = 0, ny = 0;
    grid >> nx >> ny;
    return std::to_string(nx) + " x " + std::to_string(ny) + " nodes, " +
           after(console, "NODATA points") + " no-data values replaced by 0";
}

std::string fix_summary(const std::string& console, const GridSummary& written) {
    long corrections = 0;
    for (std::size_t at = console.find(" point: i,j="); at != std::string::npos;
         at = console.find(" point: i,j=", at + 1))
        ++corrections;
    const std::string step = after(console, "Maximum dt=");
    // "at depth  311.43m; i,j= 9 23"
    const std::string limit = after(console, "at depth");
    const std::size_t unit = limit.find("m; i,j=");
    std::string summary = std::to_string(corrections) +
                          (corrections == 1 ? " correction" : " corrections") +
                          "; largest stable time step " + step + " s";
    if (unit == std::string::npos) return summary;
    std::istringstream indices(limit.substr(unit + 7));
    long i = 0, j = 0;
    indices >> i >> j;
    if (i < 1 || j < 1 || i > written.nx || j > written.ny) return summary + ", limited by no node";
    return summary + " at i,j = " + std::to_string(i) + " " + std::to_string(j) + " (" +
           degrees(written.x[static_cast<std::size_t>(i - 1)]) + " E, " +
           degrees(written.y[static_cast<std::size_t>(j - 1)]) + " N), depth " +
           limit.substr(0, unit) + " m";
}

}  // namespace bathygrid
