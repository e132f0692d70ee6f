#include "bathygrid/summaries.h"

#include <cstdio>

#include "gridio/render.h"

namespace bathygrid {

namespace {

// A value as slopefix's console shows it, without the blanks before it.
std::string as_shown(double value) {
    std::string text;
    gridio::append_free_real(text, value);
    return text.substr(text.find_first_not_of(' '));
}

std::string degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

}  // namespace

std::string grid_size(std::int64_t nx, std::int64_t ny) {
    return std::to_string(nx) + " x " + std::to_string(ny);
}

std::string imported_summary(const ImportOutcome& imported) {
    return grid_size(imported.nx, imported.ny) + " nodes, " + std::to_string(imported.no_data) +
           " no-data values replaced by 0";
}

std::string fix_summary(const FixOutcome& fixed) {
    const slopefix::FixResult& r = fixed.result;
    std::string summary = std::to_string(r.corrections) +
                          (r.corrections == 1 ? " correction" : " corrections") +
                          "; largest stable time step " + as_shown(r.step.dtmax) + " s";
    if (r.step.idt < 1) return summary + ", limited by no node";
    return summary + " at i,j = " + std::to_string(r.step.idt) + " " + std::to_string(r.step.jdt) +
           " (" + degrees(fixed.longitude) + " E, " + degrees(fixed.latitude) + " N), depth " +
           as_shown(r.depth) + " m";
}

}  // namespace bathygrid
