// Free-format writes: the leading blank, the 80-column rule for text, integer and real
// items, and bytes written exactly as they are.
#include "gridio/freewrite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/record_files.h"

using namespace gridio;
using recordtest::written_by;

namespace {

// Builds a run of n copies of c, so that a case can place the next item at an exact column: a
// leading blank plus text_of(69) fills columns 1 to 70.
std::string text_of(std::size_t n, char c = 'x') {
    return std::string(n, c);
}

// Each case pairs a label for failure traces with a statement that writes to the unit it is given
// and the exact text expected, newlines and the leading blank included.
struct Case {
    const char* what;
    std::function<void(int unit)> statement;
    std::string expected;
};

// 11 characters of name and 69 blanks make 80, so this field alone fills a whole line.
const std::string field80 = "surface.grd" + text_of(69, ' ');

// Columns are counted after the leading blank: with text_of(69) in columns 2 to 70, ten more
// characters end at column 80 and move to a new line, while nine end at 79 and stay.
const std::vector<Case> cases = {
    {"a name field after the text does not fit: two lines",
     [](int u) { freewrite(u, "Writing surface into file ", std::string_view(field80)); },
     " Writing surface into file \n " + field80 + "\n"},
    {"thirteen characters after the text fit: one line of 40",
     [](int u) { freewrite(u, "Writing surface into file ", "Bat.corrected"); },
     " Writing surface into file Bat.corrected\n"},
    {"an 80-character first item: one line of 81",
     [](int u) { freewrite(u, std::string_view(field80)); }, " " + field80 + "\n"},
    {"an 80-character text after another item ends the line first",
     [](int u) { freewrite(u, 5, std::string_view(field80)); }, " 5\n " + field80 + "\n"},
    {"a code-0 byte is written", [](int u) { freewrite(u, std::string_view("ab\0cd  ", 7)); },
     std::string(" ab\0cd  \n", 9)},
    {"a text that reaches column 80 starts a new line",
     [](int u) { freewrite(u, text_of(69), text_of(10, 'y')); },
     " " + text_of(69) + "\n " + text_of(10, 'y') + "\n"},
    {"a text that stops at column 79 stays on the line",
     [](int u) { freewrite(u, text_of(69), text_of(9, 'y')); },
     " " + text_of(69) + text_of(9, 'y') + "\n"},
    {"an integer whose digits stop at column 79 stays: the blank is not counted",
     [](int u) { freewrite(u, text_of(77), 7); }, " " + text_of(77) + " 7\n"},
    {"a minus sign is not counted either: a line of 81",
     [](int u) { freewrite(u, text_of(77), -7); }, " " + text_of(77) + " -7\n"},
    {"an integer whose digits reach column 80 starts a new line",
     [](int u) { freewrite(u, text_of(77), 12); }, " " + text_of(77) + "\n 12\n"},
    {"a real is counted with its leading blanks", [](int u) { freewrite(u, text_of(74), 1.0); },
     " " + text_of(74) + "  1.\n"},
    {"a real that reaches column 80 starts a new line",
     [](int u) { freewrite(u, text_of(75), 1.0); }, " " + text_of(75) + "\n  1.\n"},
    {"a single is widened to double before the count",
     [](int u) { freewrite(u, text_of(67), 0.1f); }, " " + text_of(67) + "\n  0.100000001\n"},
    {"a text after an item gets no blank of its own",
     [](int u) { freewrite(u, " point: i,j=", 3, 4, "degr E"); }, "  point: i,j= 3 4degr E\n"},
    {"an empty statement writes an empty line", [](int u) { freewrite(u); }, "\n"},
};

TEST(FreeWrite, EightyColumnRule) {
    // All cases run in one test, so SCOPED_TRACE attaches the label that tells which case failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(written_by(c.statement), c.expected);
    }
}

TEST(FreeWrite, LongStatementContinuesOnFurtherLines) {
    // Each " 4500" adds 5 characters; the 17th would put its digits at column 81.
    std::string line;
    for (int k = 0; k < 16; ++k) line += " 4500";
    // Thirty items, with 16 on the first line, leave 14 for the second, 70 characters in all.
    const std::string rest = line.substr(0, 14 * 5);
    const std::string got = written_by([](int u) {
        // This is the item-by-item form: one statement object takes every item, and end() closes
        // the last line.
        FreeWrite statement(u);
        for (int k = 0; k < 30; ++k) statement.item(std::int32_t{4500});
        statement.end();
    });
    EXPECT_EQ(got, line + "\n" + rest + "\n");
}

// Each call begins its own line with a leading blank; 1.0e-5f shows the single widened to double
// as 9.99999975E-06.
TEST(FreeWrite, StatementsFollowEachOtherOnTheirOwnLines) {
    const std::string got = written_by([](int u) {
        freewrite(u, "Corrections along X");
        freewrite(u, " point: i,j=", 12, 7);
        freewrite(u, -2.5, 1.0e-5f);
    });
    EXPECT_EQ(got, " Corrections along X\n  point: i,j= 12 7\n -2.5  9.99999975E-06\n");
}

}  // namespace
