/*
 * Builds the colour palette a depth map is drawn with. round_bounds picks round class bounds from
 * 0 outward; depth_scale negates the land's bounds into grey classes and uses the water's as blue
 * ones, optionally split at hmin; palette_text prints the classes with background, foreground and
 * no-data colours.
 */
#include "bathygrid/map_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bathygrid {

namespace {

// Water: about ten classes over three decades; land: about six over two.
constexpr double water_span = 1000;
// A span divides the extent to give the first bound above 0, so water's first class ends near a
// thousandth of the deepest depth, land's near a hundredth of the highest land.
constexpr double land_span = 100;

// From the shallowest to the deepest water, and from the coast to the highest land.
constexpr Colour water_colours[] = {
    {205, 235, 250}, {140, 200, 240}, {60, 130, 210}, {20, 60, 150}, {8, 20, 80}};
constexpr Colour land_colours[] = {{235, 232, 222}, {190, 186, 176}, {140, 138, 132}, {95, 95, 95}};

// The colour at `t` (0 to 1) along `anchors`, linear between neighbours.
template <std::size_t N>
Colour along(const Colour (&anchors)[N], double t) {
    // t is scaled onto the N-1 gaps between anchors, and k is capped at N-2 so that t = 1 uses the
    // last gap with f = 1. With the five water colours, t = 0.5 gives at = 2, k = 2, f = 0: the
    // middle colour.
    const double at = std::clamp(t, 0.0, 1.0) * static_cast<double>(N - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(at), N - 2);
    const double f = at - static_cast<double>(k);
    auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    return {mix(anchors[k].red, anchors[k + 1].red), mix(anchors[k].green, anchors[k + 1].green),
            mix(anchors[k].blue, anchors[k + 1].blue)};
}

// The smallest value 1, 2 or 5 times a power of ten that is at least `value` (> 0).
double round_up(double value) {
    // For 37 the decade is 10; 10 and 20 fall short, so 50 is returned. The tolerance lets a value
    // a hair above a round number still round to it.
    const double decade = std::pow(10.0, std::floor(std::log10(value)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= value * (1 - 1e-12)) return m * decade;
    return 10 * decade;
}

// The next value after `value` among 1, 2 and 5 times a power of ten.
double next_round(double value) {
    // 50 gives m = 5 and returns 100; the tolerance keeps a round value whose log10 comes out just
    // under an integer in its own decade.
    const double decade = std::pow(10.0, std::floor(std::log10(value) + 1e-12));
    const double m = value / decade;
    return m < 1.5 ? 2 * decade : m < 3.5 ? 5 * decade : 10 * decade;
}

void append_classes(std::vector<ColourClass>& classes, const std::vector<double>& bounds,
                    bool land) {
    const double n = static_cast<double>(bounds.size() - 1);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const double t0 = static_cast<double>(k) / n, t1 = static_cast<double>(k + 1) / n;
        if (land)  // from the highest land down to the coast
            classes.push_back(
                {-bounds[k + 1], -bounds[k], along(land_colours, t1), along(land_colours, t0)});
        else
            classes.push_back(
                {bounds[k], bounds[k + 1], along(water_colours, t0), along(water_colours, t1)});
    }
}

void put_colour(std::string& text, const Colour& c) {
    char part[24];
    std::snprintf(part, sizeof part, "%d/%d/%d", c.red, c.green, c.blue);
    text += part;
}

void put_value(std::string& text, double value) {
    char part[32];
    std::snprintf(part, sizeof part, "%.10g", value);
    text += part;
}

}  // namespace

std::vector<double> round_bounds(double extent, double span) {
    if (!(extent > 0) || !std::isfinite(extent)) return {};
    std::vector<double> bounds{0};
    // For deepest 4000 and span 1000 the first bound is round_up(4) = 5; the loop adds 10, 20, ...
    // up to 5000, the first that reaches 4000: ten classes.
    for (double b = round_up(extent / span); bounds.back() < extent * (1 - 1e-12);
         b = next_round(b))
        bounds.push_back(b);
    return bounds;
}

std::vector<ColourClass> depth_scale(double shallowest, double deepest,
                                     std::optional<double> hmin) {
    std::vector<ColourClass> classes;
    const std::vector<double> land = round_bounds(-shallowest, land_span);
    if (!land.empty()) append_classes(classes, land, true);
    // Land classes come out from the coast upward; reversing them before water is added leaves the
    // whole list in increasing depth.
    std::reverse(classes.begin(), classes.end());  // the highest land first
    std::vector<double> water = round_bounds(deepest, water_span);
    if (water.empty() && land.empty()) water = {0, 1};
    // hmin splits the water class it falls in, and the colours are then spread evenly over one
    // more class; a bound already equal to hmin is not repeated.
    if (hmin && !water.empty() && *hmin > 0 && *hmin < water.back() &&
        std::find(water.begin(), water.end(), *hmin) == water.end())
        water.insert(std::upper_bound(water.begin(), water.end(), *hmin), *hmin);
    if (!water.empty()) append_classes(classes, water, false);
    return classes;
}

std::string palette_text(const std::vector<ColourClass>& classes) {
    std::string text = "# depth in metres, negative is the height of land\n";
    for (const ColourClass& c : classes) {
        put_value(text, c.low);
        text += '\t';
        put_colour(text, c.low_colour);
        text += '\t';
        put_value(text, c.high);
        text += '\t';
        put_colour(text, c.high_colour);
        text += '\n';
    }
    if (!classes.empty()) {
        // B and F colour values below the first and above the last class, and N nodes with no
        // value, as GMT's palette format reads them.
        text += "B\t";
        put_colour(text, classes.front().low_colour);
        text += "\nF\t";
        put_colour(text, classes.back().high_colour);
        text += "\n";
    }
    text += "N\t255/255/255\n";
    return text;
}

}  // namespace bathygrid
