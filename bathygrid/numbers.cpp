/*
 * Checks command-line text against an exact decimal grammar before any conversion. plain_decimal
 * walks the characters itself and also builds a copy that strtod can read, with a D exponent
 * rewritten as e. plain_single and degree_range convert that copy and refuse results that are not
 * finite. positive_count reads whole numbers digit by digit, and stride_pair and index_range apply
 * it to each side of a separator.
 */
#include "bathygrid/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace bathygrid {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `text` is a plain decimal number as plain_single describes it; `c_text` gets it
// with a D exponent written as E, for strtod.
bool plain_decimal(const std::string& text, std::string& c_text) {
    std::size_t k = 0;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    // digits counts both sides of the point, so "5." and ".5" pass while "." and "" do not.
    std::size_t digits = 0;
    while (k < text.size() && is_digit(text[k])) ++k, ++digits;
    if (k < text.size() && text[k] == '.') {
        ++k;
        while (k < text.size() && is_digit(text[k])) ++k, ++digits;
    }
    if (digits == 0) return false;
    // The copy stops before the exponent letter so that letter can be replaced: "1.5D3" becomes
    // "1.5e3".
    c_text = text.substr(0, k);
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E' || text[k] == 'd' || text[k] == 'D')) {
        c_text += 'e';
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) c_text += text[k++];
        const std::size_t first = k;
        while (k < text.size() && is_digit(text[k])) c_text += text[k++];
        // An exponent letter without digits ("1e", "1e+") is refused, as is one with more than 8
        // digits.
        if (k == first || k - first > 8) return false;  // the programs take at most 8 digits
    }
    // Any leftover character, such as the m of "0.3m" or the comma of "0,3", refuses the whole
    // text.
    return k == text.size();
}

std::optional<std::pair<std::string, std::string>> split(const std::string& text, char separator) {
    const std::size_t at = text.find(separator);
    // Only the first separator splits: "1:2:3" gives "1" and "2:3", which positive_count then
    // refuses.
    if (at == std::string::npos) return std::nullopt;
    return std::make_pair(text.substr(0, at), text.substr(at + 1));
}

}  // namespace

std::optional<float> plain_single(const std::string& text) {
    std::string c_text;
    if (!plain_decimal(text, c_text)) return std::nullopt;
    const double value = std::strtod(c_text.c_str(), nullptr);
    // "1e39" fits a double but not a float, and the finiteness check below refuses it.
    const float single = static_cast<float>(value);
    if (!std::isfinite(single)) return std::nullopt;
    return single;
}

std::optional<std::int32_t> positive_count(const std::string& text) {
    // A leading '+' is skipped; a lone "+" or an empty text is refused on the next line.
    std::size_t k = text.size() > 0 && text[0] == '+' ? 1 : 0;
    if (k == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; k < text.size(); ++k) {
        if (!is_digit(text[k])) return std::nullopt;
        value = value * 10 + (text[k] - '0');
        // Checking after each digit keeps value far from int64 overflow: "2147483648" is refused
        // at its last digit.
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    // Digits that are all zero, such as "0" or "+00", give 0 and are refused.
    if (value < 1) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::pair<std::int32_t, std::int32_t>> stride_pair(const std::string& text) {
    // With a comma, each side must be a count: "4,2" gives (4,2), while "4," fails on its empty
    // second part.
    if (auto parts = split(text, ',')) {
        auto x = positive_count(parts->first);
        auto y = positive_count(parts->second);
        if (!x || !y) return std::nullopt;
        return std::make_pair(*x, *y);
    }
    // Without a comma, one count serves both axes: "3" gives (3,3).
    auto both = positive_count(text);
    if (!both) return std::nullopt;
    return std::make_pair(*both, *both);
}

std::optional<std::pair<std::int32_t, std::int32_t>> index_range(const std::string& text) {
    auto parts = split(text, ':');
    if (!parts) return std::nullopt;
    auto first = positive_count(parts->first);
    auto last = positive_count(parts->second);
    // A reversed range such as "5:2" is refused; equal ends such as "3:3" pass.
    if (!first || !last || *first > *last) return std::nullopt;
    return std::make_pair(*first, *last);
}

std::optional<std::pair<double, double>> degree_range(const std::string& text) {
    auto parts = split(text, ':');
    if (!parts) return std::nullopt;
    std::string a, b;
    // No order is required here; read_latitudes and read_longitudes judge it.
    if (!plain_decimal(parts->first, a) || !plain_decimal(parts->second, b)) return std::nullopt;
    const double from = std::strtod(a.c_str(), nullptr);
    const double to = std::strtod(b.c_str(), nullptr);
    if (!std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
    return std::make_pair(from, to);
}

std::string number(double value) {
    char text[32];
    // For example, 0.1 is shown as "0.1" and 123456789012 as "1.23456789e+11".
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace bathygrid
