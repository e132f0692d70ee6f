#include "gridio/freeread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "gridio/allocation.h"
#include "gridio/decimal.h"
#include "gridio/frame.h"
#include "gridio/plain_decimal.h"
#include "gridio/statement.h"
#include "gridio/units.h"

namespace gridio {

namespace {

constexpr const char* list_in = "list in";
constexpr int max_significant_digits = 40;
constexpr std::int64_t max_exponent = 99999999;
constexpr std::int64_t max_repeat = std::numeric_limits<std::int64_t>::max() / 16;
constexpr std::size_t first_text_buffer = 128;
// The longest text item read: a label or word beyond it is no text of a grid or raster
// (e.g. a device that never ends a word), and reading it on would never end.
constexpr std::size_t max_text_length = std::size_t{1} << 20;

bool is_digit(int ch) {
    return ch >= '0' && ch <= '9';
}
bool is_blank(int ch) {
    return ch == ' ' || ch == '\t';
}
bool ends_null_after_star(int ch) {
    return ch == ',' || ch == '/' || ch == ' ' || ch == '\t' || ch == '\n';
}
bool ends_unquoted_text(int ch) {
    return ch == ' ' || ch == '\t' || ch == ',' || ch == '/' || ch == '\n' || ch == end_of_input;
}

std::int32_t truncate_to_int32(double value) {
    if (!(value > -2147483649.0)) return std::numeric_limits<std::int32_t>::min();
    if (!(value < 2147483648.0)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

FreeRead::FreeRead(int unit_number) : u_(unit(unit_number)) {
    begin_statement(unit_number, Direction::reading, list_io);
    if (!u_.connected()) fatal(Error::unit_not_connected, "read start");
    if (u_.end_reached) fatal(end_of_file, "read start");
    u_.written = false;
}

// The start of an item: a quit or a repeated value ends the search; else blanks and line
// ends are skipped to the next value, slash or comma. Returns true when a value is to be
// read or is repeated (then after_value() must follow), false when the item keeps its
// content.
bool FreeRead::start_item() {
    if (quit_) return false;
    if (u_.end_reached) fatal(end_of_file, list_in);
    if (serve_ > 0) return true;
    int ch = get(u_, list_in);
    while (is_blank(ch) || ch == '\n') ch = get(u_, list_in);
    if (ch == end_of_input) fatal(end_of_file, list_in);
    if (ch == '/') {
        quit_ = true;
        return false;
    }
    if (ch == ',') {
        last_null_ = true;  // a null value: the comma is used up, and it serves this item only
        return false;
    }
    unget(u_, ch);
    return true;
}

// After a value: blanks and tabs skipped, one comma used up unless a repeat still serves,
// and one use of the value counted.
void FreeRead::after_value() {
    int ch = get(u_, list_in);
    while (is_blank(ch)) ch = get(u_, list_in);
    if (!(ch == ',' && serve_ <= 1)) unget(u_, ch);
    if (serve_ > 0) --serve_;
}

bool FreeRead::next_number(bool integer) {
    if (!start_item()) return false;
    if (serve_ == 0) read_number(integer);
    after_value();
    return !last_null_;
}

bool FreeRead::next_text() {
    if (!start_item()) return false;
    if (serve_ == 0) read_text();
    after_value();
    return !last_null_;
}

FreeRead& FreeRead::item(std::int32_t& value) {
    if (next_number(true)) value = truncate_to_int32(last_number_);
    return *this;
}

FreeRead& FreeRead::item(float& value) {
    if (next_number(false)) value = static_cast<float>(last_number_);
    return *this;
}

FreeRead& FreeRead::item(double& value) {
    if (next_number(false)) value = last_number_;
    return *this;
}

FreeRead& FreeRead::item(TextItem text) {
    if (next_text()) {
        std::size_t kept = std::min(text.size, last_text_.size());
        std::memcpy(text.data, last_text_.data(), kept);
        std::memset(text.data + kept, ' ', text.size - kept);
    }
    return *this;
}

FreeRead& FreeRead::items(double* first, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        double& value = first[k];
        if (serve_ == 0 && !quit_ && plain_double(value)) continue;
        if (next_number(false)) value = last_number_;
    }
    return *this;
}

// The common case of a grid file, read straight from the buffer: separators, an optional
// sign, at most 19 digits with an optional point, then a blank, tab, line end or comma,
// with what the general reader would do after it (blanks, tabs and one comma used up).
// Returns false, having used up nothing, for anything else (exponents, repeat prefixes,
// slashes, CR, long mantissas, the end of the buffer), which the general reader takes.
bool FreeRead::plain_double(double& value) {
    // The sentinel at input.end stops every scan below; it is no separator, digit or point.
    const BufferedInput input = buffered_input(u_);
    const char* p = input.begin;
    if (p == input.end) return false;  // no buffer yet, or nothing left in it
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    double number = 0;
    p = scan_plain_decimal(p, number);
    if (!p || p >= input.end) return false;
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != ',') return false;
    while (*p == ' ' || *p == '\t') ++p;
    if (p == input.end) return false;
    if (*p == ',') ++p;
    last_number_ = number;
    last_null_ = false;
    value = number;
    consume_buffered(u_, p);
    return true;
}

void FreeRead::read_number(bool integer) {
    char digits[max_significant_digits];
    int kept = 0;
    std::int64_t exponent = 0;
    bool any_digit = false;
    bool negative = false;
    bool after_star = false;
    int ch;
    for (;;) {
        ch = get(u_, list_in);
        negative = false;
        if (ch == '-' || ch == '+') {
            negative = ch == '-';
            ch = get(u_, list_in);
        }
        for (; ch == '0'; ch = get(u_, list_in)) any_digit = true;
        for (; is_digit(ch); ch = get(u_, list_in)) {
            any_digit = true;
            if (kept < max_significant_digits)
                digits[kept++] = static_cast<char>(ch);
            else
                ++exponent;
        }
        // An asterisk with no digit before it is no repeat prefix: a number without digits.
        if (ch != '*' || after_star || !any_digit) break;
        // Repeat prefix: a nonzero count of at most 40 digits without a minus sign.
        if (negative || kept == 0 || exponent != 0)
            fatal(Error::incomprehensible_list_input, "bad repetition count");
        std::int64_t count = 0;
        for (int k = 0; k < kept; ++k) count = std::min(max_repeat, count * 10 + (digits[k] - '0'));
        serve_ = count;
        ch = get(u_, list_in);
        unget(u_, ch);
        if (ends_null_after_star(ch)) {
            last_null_ = true;
            return;
        }
        after_star = true;
        kept = 0;
        any_digit = false;
    }
    if (ch == '.') {
        if (integer) fatal(Error::read_unexpected_character, "invalid integer");
        ch = get(u_, list_in);
        if (kept == 0)
            for (; ch == '0'; ch = get(u_, list_in)) {
                any_digit = true;
                --exponent;
            }
        for (; is_digit(ch); ch = get(u_, list_in)) {
            any_digit = true;
            if (kept < max_significant_digits) {
                digits[kept++] = static_cast<char>(ch);
                --exponent;
            }
        }
    }
    bool exponent_follows = false;
    if (ch == '+' || ch == '-') {
        exponent_follows = true;
    } else if (any_digit && (ch == 'e' || ch == 'E' || ch == 'd' || ch == 'D')) {
        if (integer) fatal(Error::read_unexpected_character, "invalid integer");
        exponent_follows = true;
        ch = get(u_, list_in);
        if (ch != '+' && ch != '-') unget(u_, ch);
    }
    if (exponent_follows) {
        bool exponent_negative = ch == '-';
        ch = get(u_, list_in);
        if (!is_digit(ch)) fatal(Error::incomprehensible_list_input, "exponent field");
        std::int64_t e = 0;
        for (; is_digit(ch); ch = get(u_, list_in)) {
            e = e * 10 + (ch - '0');
            if (e > max_exponent) fatal(Error::incomprehensible_list_input, "exponent field");
        }
        exponent += exponent_negative ? -e : e;
    }
    unget(u_, ch);
    if (!any_digit) fatal(Error::incomprehensible_list_input, "invalid number");
    if (serve_ == 0) serve_ = 1;
    last_null_ = false;
    if (kept == 0) {
        last_number_ = 0.0;  // all digits zero: plus zero whatever the sign
        return;
    }
    double magnitude = decimal_to_double(digits, kept, exponent);
    last_number_ = negative ? -magnitude : magnitude;
}

namespace {
// Appends one character to a text item; a text past the limit is refused.
void append_text_character(std::string& text, int ch) {
    if (text.size() == max_text_length) fatal(Error::incomprehensible_list_input, "text too long");
    text.push_back(static_cast<char>(ch));
}
}  // namespace

void FreeRead::read_text() {
    std::string& text = last_text_;
    text.clear();
    {
        AllocationContext context("no space");  // the first buffer
        text.reserve(first_text_buffer);
    }
    AllocationContext context("realloc failure");  // growing it
    int ch = get(u_, list_in);
    if (is_digit(ch)) {
        bool all_zero = true;
        for (; is_digit(ch); ch = get(u_, list_in)) {
            all_zero = all_zero && ch == '0';
            append_text_character(text, ch);
        }
        if (ch == '*' && !all_zero) {
            std::int64_t count = 0;
            for (char c : text) count = std::min(max_repeat, count * 10 + (c - '0'));
            serve_ = count;
            text.clear();
            ch = get(u_, list_in);
            if (is_blank(ch) || ch == ',' || ch == '/') {
                unget(u_, ch);
                last_null_ = true;
                return;
            }
        }
    }
    if (text.empty() && (ch == '\'' || ch == '"')) {
        const int mark = ch;
        for (ch = get(u_, list_in); ch != end_of_input; ch = get(u_, list_in)) {
            if (ch == mark) {
                ch = get(u_, list_in);
                if (ch != mark) break;
                append_text_character(text, mark);
            } else if (ch == '\\') {
                int next = get(u_, list_in);
                if (next == '\n') {
                    append_text_character(text, '\n');
                } else {
                    append_text_character(text, '\\');
                    unget(u_, next);
                }
            } else if (ch != '\n') {
                append_text_character(text, ch);
            }
        }
    } else {
        for (; !ends_unquoted_text(ch); ch = get(u_, list_in)) append_text_character(text, ch);
    }
    unget(u_, ch);
    if (serve_ == 0) serve_ = 1;
    last_null_ = false;
}

void FreeRead::end() {
    if (!u_.end_reached)
        for (int ch = get(u_, list_in); ch != '\n' && ch != end_of_input; ch = get(u_, list_in)) {
        }
    end_statement(false);
}

}  // namespace gridio
