// The values a user types on the command line, checked before any program runs: a value
// that a program's dialogue would read differently is refused, never reinterpreted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace bathygrid {

// A plain decimal number (optional sign, digits with an optional point, an optional
// exponent E, e, D or d with an optional sign and digits) that single precision holds as a
// finite value; nullopt for anything else ("0,3", "0.3m", "1e39", "inf").
std::optional<float> plain_single(const std::string& text);

// A whole number of at least 1 that fits 32 bits ("4", "+4"); nullopt for anything else.
std::optional<std::int32_t> positive_count(const std::string& text);

// "N" (both axes) or "NX,NY": strides of at least 1.
std::optional<std::pair<std::int32_t, std::int32_t>> stride_pair(const std::string& text);

// "FIRST:LAST": node indices of at least 1 with FIRST <= LAST.
std::optional<std::pair<std::int32_t, std::int32_t>> index_range(const std::string& text);

// "FROM:TO": two plain decimal numbers in degrees, in either order.
std::optional<std::pair<double, double>> degree_range(const std::string& text);

// `value` to 9 significant digits, as the front end shows numbers ("%.9g").
std::string number(double value);

}  // namespace bathygrid
