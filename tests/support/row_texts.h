// Texts of rows of values in many layouts, for the tests of the readers that parse rows on
// every core: random rows with odd text here and there, and a table of small cases.
#pragma once

#include <ostream>
#include <random>
#include <string>

namespace testsupport {

using Rng = std::mt19937_64;

inline int uniform(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

inline std::string plain_number(Rng& rng) {
    static const char* const signs[] = {"", "-", "", "+"};
    std::string text = signs[uniform(rng, 0, 3)];
    const int digits = uniform(rng, 1, 8);
    const int point = uniform(rng, -1, digits);
    for (int k = 0; k < digits; ++k) {
        if (k == point) text += '.';
        text += static_cast<char>('0' + uniform(rng, 0, 9));
    }
    return text;
}

// A value that the quick parse does not take, or a separator or line end it leaves to the
// statements.
inline std::string odd_value(Rng& rng) {
    static const char* const forms[] = {"1.5e2",  "2*3.25", "12345678901234567890.5", ",,", "7 /",
                                        "-0.0d1", "3*"};
    return forms[uniform(rng, 0, 6)];
}

// Rows laid out with `per_line` values on a line (0: a row to a line), and now and then
// (at `odd_rate` per row) text of another form: odd values, commas, CR LF, blank lines,
// short lines, values past the row's end. Marker lines follow the rows.
inline std::string random_rows(Rng& rng, int columns, int rows, int per_line, double odd_rate) {
    std::bernoulli_distribution odd(odd_rate);
    std::string text;
    for (int r = 0; r < rows; ++r) {
        const bool odd_row = odd(rng);
        const int odd_kind = odd_row ? uniform(rng, 0, 5) : -1;
        const int odd_at = uniform(rng, 0, columns - 1);
        if (odd_kind == 0) text += "\n";
        for (int c = 0; c < columns; ++c) {
            text += odd_kind == 1 && c == odd_at ? odd_value(rng) : plain_number(rng);
            if (c + 1 == columns) break;
            if (per_line > 0 && (c + 1) % per_line == 0)
                text += odd_kind == 2 ? "\r\n" : "\n";
            else if (odd_kind == 3 && c == odd_at)
                text += " , ";
            else if (odd_kind == 4 && c == odd_at)
                text += "\n";
            else
                text += uniform(rng, 0, 3) == 0 ? "\t" : " ";
        }
        if (odd_kind == 5 || uniform(rng, 0, 9) == 0) text += " 7.5 -1 /";
        text += odd_kind == 2 ? "\r\n" : "\n";
    }
    text += " 424242\n 424242\n 424242\n";  // more than a shifted row can take
    return text;
}

// A plain decimal of `decimals` decimals flush right in a field of `width` characters
// (4 to 16) that starts with a blank.
inline std::string fixed_width_number(Rng& rng, int width, int decimals) {
    std::string digits;
    const int count = uniform(rng, decimals + 1, width - 2);
    for (int k = 0; k < count; ++k) digits += static_cast<char>('0' + uniform(rng, 0, 9));
    std::string text = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals)) + '.' +
                       digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    if (text.size() + 2 <= static_cast<std::size_t>(width) && uniform(rng, 0, 1) == 1)
        text = (uniform(rng, 0, 3) == 0 ? '+' : '-') + text;
    return std::string(static_cast<std::size_t>(width) - text.size(),
                       uniform(rng, 0, 9) ? ' ' : '\t') +
           text;
}

// Rows of fields of one width (4 to 16) and decimals, `per_line` on a line (0: a row to a
// line), as the grid writers lay them out; now and then (at `odd_rate` per row) a field or
// line of another form: a field too wide for its place, other decimals, a field of an odd
// value, trailing blanks, CR LF, values past the row's end, or a row a byte narrower in
// each field followed by a line of one value that makes up the difference, so that the
// two lines take the length of one. Marker lines follow the rows.
inline std::string fixed_width_rows(Rng& rng, int columns, int rows, int per_line, int width,
                                    int decimals, double odd_rate) {
    std::bernoulli_distribution odd(odd_rate);
    std::string text;
    for (int r = 0; r < rows; ++r) {
        int odd_kind = odd(rng) ? uniform(rng, 0, 6) : -1;
        if (odd_kind == 6 && (per_line > 0 || columns < 2 || width < decimals + 4)) odd_kind = -1;
        const int odd_at = uniform(rng, 0, columns - 1);
        for (int c = 0; c < columns; ++c) {
            if (odd_kind == 6)
                text += fixed_width_number(rng, width - 1, decimals);
            else if (c == odd_at && odd_kind == 0)
                text += " 1" + std::string(static_cast<std::size_t>(width), '2') + ".5";
            else if (c == odd_at && odd_kind == 1)
                text += fixed_width_number(rng, width + 1, decimals + 1);
            else if (c == odd_at && odd_kind == 2)
                text += ' ' + odd_value(rng);
            else
                text += fixed_width_number(rng, width, decimals);
            const bool line_ends = c + 1 == columns || (per_line > 0 && (c + 1) % per_line == 0);
            if (!line_ends) continue;
            if (odd_kind == 3 && c == columns - 1) text += "   ";
            if (odd_kind == 5 && c == columns - 1) text += " 7.5 -1 /";
            text += odd_kind == 4 ? "\r\n" : "\n";
        }
        if (odd_kind == 6) text += std::string(static_cast<std::size_t>(columns) - 2, ' ') + "7\n";
    }
    text += " 424242\n 424242\n 424242\n";  // more than a shifted row can take
    return text;
}

struct TextCase {
    const char* name;
    const char* text;  // three rows of four values, then the marker
};

inline void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// Three rows of four values in many forms, each followed by the marker value 424242.
inline const TextCase row_texts[] = {
    TextCase{"row_to_a_line", "1 2 3 4\n5 6 7 8\n9 10 11 12\n424242\n"},
    TextCase{"two_lines_to_a_row", "1 2\n3 4\n5 6\n7 8\n9 10\n11 12\n424242\n"},
    TextCase{"a_line_longer_than_the_first", "1 2\n3 4\n5 6 77\n7 8\n9 10\n11 12\n424242\n"},
    TextCase{"first_line_longer_than_a_row", "1 2 3 4 99\n5 6 7 8\n9 10 11 12 13\n424242\n"},
    TextCase{"rest_of_row_line_dropped", "1 2 3 4 ,/ x\n5 6 7 8 'a\n9 10 11 12 */\n424242\n"},
    TextCase{"slash_shifts_the_rows_after_it",
             "1 2\n3 4\n5 /\n7 8\n9 /                    \n11 12\n13 14\n15 16\n424242\n"},
    TextCase{"slash_in_the_last_row", "1 2 3 4\n5 6 7 8\n9 / 11 12\n424242\n"},
    TextCase{"null_values", "1 2 3 4\n5,,7 8\n9 10 11 12\n424242\n"},
    TextCase{"repeat_counts", "4*1.5\n5 6 7 8\n9 10 2*2\n424242\n"},
    TextCase{"blank_lines_between_rows", "1 2 3 4\n\n\n5 6 7 8\n\n9 10 11 12\n424242\n"},
    TextCase{"row_split_unevenly", "1 2 3 4\n5\n6 7 8\n9 10 11 12\n424242\n"},
    TextCase{"crlf_line_ends", "1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n424242\r\n"},
    TextCase{"exponents", "1 2 3 4\n5e1 6 7 8\n9 10 11 1.2E+2\n424242\n"},
    TextCase{"no_line_end_at_the_end", "1 2 3 4\n5 6 7 8\n9 10 11 12\n424242"},
    TextCase{"tabs_and_leading_blanks", "\t1\t2 3  4\n   5 6\t7 8\n9 10 11 12\t\n424242\n"},
    TextCase{"minus_zero", "-0 -0.0 1 2\n5 6 7 8\n9 10 11 12\n424242\n"},
    // Fields of one width, as the grid writers give them, and the same broken here and there.
    TextCase{"fixed_width",
             "   1.00  -2.00   3.25   4.50\n   5.00   6.00   7.00   8.00\n"
             "  -0.00  10.00  11.00  12.00\n424242\n"},
    TextCase{"fixed_width_other_decimals",
             "   1.00   2.00  3.000   4.00\n   5.00   6.00   7.00   8.00\n"
             "   9.00  10.00  11.00  12.0\n424242\n"},
    TextCase{"fixed_width_trailing_blanks",
             "   1.00   2.00   3.00   4.00   \n   5.00   6.00   7.00   8.00\n"
             "   9.00  10.00  11.00  12.00 \n424242\n"},
    TextCase{"fixed_width_values_past_the_row",
             "   1.00   2.00   3.00   4.00  99.00\n   5.00   6.00   7.00   8.00\n"
             "   9.00  10.00  11.00  12.00   /\n424242\n"},
    TextCase{"fixed_width_signs_and_tabs",
             "  +1.00\t  2.00  -3.00   4.00\n   5.00\t-6.00  +7.00   8.00\n"
             "   9.00  10.00  11.00  12.00\n424242\n"},
    TextCase{"fixed_width_crlf",
             "   1.00   2.00   3.00   4.00\r\n   5.00   6.00   7.00   8.00\r\n"
             "   9.00  10.00  11.00  12.00\r\n424242\n"},
    // Lines of one length but one, which holds two rows' worth and is twice as long: a
    // split by lengths takes it for two lines until its parse finds otherwise.
    TextCase{"fixed_width_a_line_twice_as_long",
             "   1.00   2.00   3.00   4.00\n"
             "   5.00   6.00   7.00   8.00  99.00  99.00  99.00  99.00 \n"
             "   9.00  10.00  11.00  12.00\n                      424242\n"},
    TextCase{"fixed_width_two_lines_to_a_row",
             "   1.00   2.00\n   3.00   4.00\n   5.00   6.00\n   7.00   8.00\n"
             "   9.00  10.00\n  11.00  12.00\n424242\n"}};

}  // namespace testsupport
