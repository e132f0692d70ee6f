/*
 * Builds report text in ReportText's fixed buffer and sorts a Failure's number into four kinds,
 * from which the typed accessors answer. Each accessor first asks kind(), so a number gives a
 * table error or a system error number only when kind() puts it in that class.
 */
#include "gridio/failure.h"

#include <charconv>

namespace gridio {

// Characters past the capacity are dropped without notice, and the code-0 end is written after
// every append, so c_str() stays ended even when the text was cut.
ReportText& ReportText::operator<<(std::string_view text) {
    for (char c : text) {
        if (length_ == capacity) break;
        text_[length_++] = c;
    }
    text_[length_] = '\0';
    return *this;
}

// Twenty-four characters hold any long long in decimal (twenty at most, sign included), so
// to_chars always fits; the digits then pass through the string append and its cut-off.
ReportText& ReportText::operator<<(long long number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

// The order decides overlaps: 0..99 counts as a system number before end_of_file or the table is
// consulted, and a number message_text has no text for is illegal.
Failure::Kind Failure::kind() const {
    if (number_ >= 0 && number_ <= 99) return Kind::system;
    if (number_ == gridio::end_of_file) return Kind::input_ended;
    if (message_text(number_)) return Kind::table;
    return Kind::illegal;
}

std::optional<Error> Failure::error() const {
    if (kind() != Kind::table) return std::nullopt;
    return static_cast<Error>(number_);
}

std::optional<int> Failure::system_error() const {
    if (kind() != Kind::system) return std::nullopt;
    return number_;
}

}  // namespace gridio
