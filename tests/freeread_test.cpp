// Free-format read statements on a file unit: the grammar of numbers and texts, repeat
// prefixes, null values, the slash, the end of input and the failure report.
#include "gridio/freeread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gridio/in_process.h"
#include "gridio/units.h"
#include "tests/support/process.h"

using namespace gridio;
using testsupport::TempDir;

namespace {

constexpr int test_unit = 11;

// Contents every item holds before the statement; rendered as "=" when still there.
constexpr std::int32_t old_integer = -999;
constexpr float old_single = -9.5f;
constexpr double old_double = -99.25;
constexpr char old_text_char = '#';

// One item of a statement: its kind ('i' integer, 's' single, 'd' double, 't' text of
// `size` characters) and its current content.
struct Slot {
    char kind = 'i';
    std::size_t size = 0;
    std::int32_t integer = old_integer;
    float single = old_single;
    double real = old_double;
    std::string text;
};

// "i s d t14" -> four slots holding their old contents.
std::vector<Slot> make_slots(const std::string& kinds) {
    std::vector<Slot> slots;
    for (std::size_t at = 0; at < kinds.size();) {
        if (kinds[at] == ' ') {
            ++at;
            continue;
        }
        Slot slot;
        slot.kind = kinds[at++];
        if (slot.kind == 't') {
            std::size_t used = 0;
            slot.size = std::stoul(kinds.substr(at), &used);
            at += used;
            slot.text.assign(slot.size, old_text_char);
        }
        slots.push_back(slot);
    }
    return slots;
}

template <class T>
std::string shortest(T value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Integers in decimal, reals in their shortest round-trip form ("-0" keeps its sign),
// texts as stored; "=" for an item that still holds its old content.
std::string render(const Slot& slot) {
    switch (slot.kind) {
        case 'i':
            return slot.integer == old_integer ? "=" : std::to_string(slot.integer);
        case 's':
            return slot.single == old_single ? "=" : shortest(slot.single);
        case 'd':
            return slot.real == old_double ? "=" : shortest(slot.real);
        default:
            return slot.text == std::string(slot.size, old_text_char) ? "=" : slot.text;
    }
}

std::vector<std::string> render(const std::vector<Slot>& slots) {
    std::vector<std::string> shown;
    for (const Slot& slot : slots) shown.push_back(render(slot));
    return shown;
}

// One statement on `unit` into all slots, in order.
void read_statement(int unit, std::vector<Slot>& slots) {
    FreeRead statement(unit);
    for (Slot& slot : slots) {
        switch (slot.kind) {
            case 'i':
                statement.item(slot.integer);
                break;
            case 's':
                statement.item(slot.single);
                break;
            case 'd':
                statement.item(slot.real);
                break;
            default:
                statement.item(TextItem{slot.text.data(), slot.size});
                break;
        }
    }
    statement.end();
}

void open_file(int unit, const std::string& path) {
    unitopen(unit, path, true);
}

// The fatal report of a failing read on the test unit.
std::string report_on_file(const std::string& first_line, const std::string& path) {
    return first_line + "\napparent state: unit " + std::to_string(test_unit) + " named " + path +
           "\nlast format: list io\nlately reading sequential formatted external IO\n";
}

// A statement run on a file, with what its items must hold afterwards. `failure`, when
// not empty, is the first line of the report of the failure that must end the statement;
// `contents` then lists what the items hold after it.
struct Row {
    std::string input;
    std::string items;
    std::vector<std::string> contents;
    std::string failure = {};
};

// Runs `step` in a FailureScope, where it must fail with exactly `report`; then resets
// the library, which must leave the test unit closed.
void expect_failure(const std::function<void()>& step, const std::string& report) {
    try {
        const FailureScope scope;
        step();
        ADD_FAILURE() << "the step did not fail";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.report(), report);
    }
    reset_after_fatal();
    EXPECT_FALSE(unit(test_unit).connected());
}

// Runs `row` in this process; a successful statement must also leave the input at the
// start of the next line (the file carries "NEXT" after the row's input).
void check_reads(const Row& row) {
    TempDir dir;
    const std::string path = (dir / "input.txt").string();
    testsupport::write_file(path, row.input + "NEXT\n");
    std::vector<Slot> slots = make_slots(row.items);
    std::vector<Slot> next = make_slots("t6");
    try {
        const FailureScope scope;
        open_file(test_unit, path);
        read_statement(test_unit, slots);
        read_statement(test_unit, next);
        unitclose(test_unit);
    } catch (const Failure& failure) {
        ADD_FAILURE() << "the read failed:\n" << failure.report();
        reset_after_fatal();
    }
    EXPECT_EQ(render(slots), row.contents);
    EXPECT_EQ(next[0].text, "NEXT  ") << "where the statement left the input";
}

// Runs `row` in this process: the statement must fail with the whole report, its items
// holding row.contents.
void check_fails(const Row& row) {
    TempDir dir;
    const std::string path = (dir / "input.txt").string();
    testsupport::write_file(path, row.input);
    std::vector<Slot> slots = make_slots(row.items);
    expect_failure(
        [&] {
            open_file(test_unit, path);
            read_statement(test_unit, slots);
        },
        report_on_file(row.failure, path));
    EXPECT_EQ(render(slots), row.contents);
}

void check_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE("input \"" + row.input + "\", items \"" + row.items + "\"");
        if (row.failure.empty())
            check_reads(row);
        else
            check_fails(row);
    }
}

const std::string invalid_number = "invalid number: incomprehensible list input";
const std::string invalid_integer = "invalid integer: read unexpected character";
const std::string exponent_field = "exponent field: incomprehensible list input";
const std::string bad_count = "bad repetition count: incomprehensible list input";
const std::string list_in_end = "list in: end of file";

TEST(FreeRead, ReadsCommonAnswerAndRecordForms) {
    check_rows({
        {"60\n", "s", {"60"}},
        {"\n2.5\n", "s", {"2.5"}},
        {"4 extra words\n", "i", {"4"}},
        {"100,200\n", "i i", {"100", "200"}},
        {"100\n200\n", "i i", {"100", "200"}},
        {"1.5 ,, 7\n", "d d d", {"1.5", "=", "7"}},
        {"3*0\n", "d d d", {"0", "0", "0"}},
        {"2* 9\n", "d d d", {"=", "=", "9"}},
        {"5 / 6\n", "i i i", {"5", "=", "="}},
        {"count 4500\n", "t14 i", {"count         ", "4500"}},
        {"1.0E2\n", "d", {"100"}},
        {"1.0d2\n", "d", {"100"}},
        {"1.0+2\n", "d", {"100"}},
        {"12.\n", "i", {"="}, invalid_integer},
    });
}

TEST(FreeRead, HandlesTheLineAndSeparatorEdgeCases) {
    check_rows({
        // Lines of blanks or nothing are skipped while an answer is due.
        {"   \n\n\t\n42\n", "i", {"42"}},
        // Two answers on one line: the second is dropped with the rest of the line.
        {"7 8\n", "i", {"7"}},
        // A row spread over lines, with a comma at a line end, reads as on one line.
        {"1,2,\n3,\n4\n", "d d d d", {"1", "2", "3", "4"}},
        {"1,2,3,4\n", "d d d d", {"1", "2", "3", "4"}},
        // A comma at the start of a line after a value is a null value.
        {"5\n,6\n", "i i i", {"5", "=", "6"}},
        // A lone slash leaves the item unchanged.
        {"/\n", "d", {"="}},
        {"/ 9\n", "i i", {"=", "="}},
        // Any all-zero number is plus zero; a nonzero one that underflows keeps its sign.
        {"-0\n", "d", {"0"}},
        {"-0.0 -.0e5 -0+3 +00\n", "d s d d", {"0", "0", "0", "0"}},
        {"-1e-400\n", "d", {"-0"}},
        // 1.5q3: the number ends at q; the rest goes with the end of the statement.
        {"1.5q3\n", "d", {"1.5"}},
        {"12abc\n", "i t5", {"12", "abc  "}},
        // Labels longer than the item keep their first characters; the value follows.
        {"a_label_over_14_chars 17\n", "t14 i", {"a_label_over_1", "17"}},
        // A slash inside a label ends the label and then the statement.
        {"lab/el 17\n", "t14 i", {"lab           ", "="}},
        // Tabs separate like blanks; CR LF is one line end.
        {"\t3\t,\t4\r\n", "i i", {"3", "4"}},
        {"3\r\n4\r\n", "i i", {"3", "4"}},
    });
}

TEST(FreeRead, ReadsTheNumberGrammar) {
    check_rows({
        {"5 5. 5.25 .25\n", "d d d d", {"5", "5", "5.25", "0.25"}},
        {"+7 -7 007 -.5\n", "d d d d", {"7", "-7", "7", "-0.5"}},
        // Exponent letters E e D d, with or without a sign, and the sign-only form.
        {"1E2 1e2 1D2 1d2 1e+2 1D-2 1.5-3 1.5+03 25.e-1\n",
         "d d d d d d d d d",
         {"100", "100", "100", "100", "100", "0.01", "0.0015", "1500", "2.5"}},
        // The exponent may reach 99999999.
        {"1e99999999 -1e99999999 1d-99999999\n", "d d d", {"inf", "-inf", "0"}},
        // 40 significant digits are kept and leading zeros do not count: both values lie
        // just above a tie between two doubles, by their 40th significant digit.
        {"0001267650600228229542234191560704.000000001 "
         "0.0001267650600228229542234191560704000000001e34\n",
         "d d",
         {"1.2676506002282297e+30", "1.2676506002282297e+30"}},
        // Digits after the 40th behind the point are dropped: this value is just above
        // a tie between two doubles, its first 40 digits are the tie, which rounds to
        // the even neighbour below.
        {"1267650600228229542234191560704.0000000001\n", "d", {"1.2676506002282294e+30"}},
        // Digits after the 40th before the point only scale by ten: the last three
        // digits 005 count as 000, again an exact tie rounding down to even.
        {"1393796574908184527099135511487592792064005\n", "d", {"1.3937965749081844e+42"}},
        // A single is the double rounded to single: this text rounds to the double
        // 1 + 2^-24, a tie between two singles, so the single is 1 (not 1.0000001).
        {"1.0000000596046447762 0.1\n", "s s", {"1", "0.1"}},
        // Integer items: the sign-only exponent is accepted and the value truncated
        // toward zero.
        {"5+2 5-1 19-1 -19-1 -7 +2147483647 -2147483648\n",
         "i i i i i i i",
         {"500", "0", "1", "-1", "-7", "2147483647", "-2147483648"}},
    });
}

TEST(FreeRead, AppliesRepeatPrefixesAndNullValues) {
    check_rows({
        {"03*5\n", "i i i", {"5", "5", "5"}},
        {"+3*5\n", "i i i", {"5", "5", "5"}},
        {"2*5,6\n", "i i i", {"5", "5", "6"}},
        // A comma after a prefixed value belongs to its last copy: here a null follows.
        {"2*5,,6\n", "i i i i", {"5", "5", "=", "6"}},
        {"2*-1.5e1 2\n", "d d d", {"-15", "-15", "2"}},
        // A prefix never reaches past the end of its statement.
        {"3*5\n", "i i", {"5", "5"}},
        // Null values after the prefix: comma, blank, slash and line end follow the *.
        {"2*,5\n", "i i i", {"=", "=", "5"}},
        {"2*/ 5\n", "i i i", {"=", "=", "="}},
        {"3*\n7\n", "i i i i", {"=", "=", "=", "7"}},
        // A count of 40 significant digits is still a count.
        {std::string("01").append(39, '0').append("*4\n"), "i i", {"4", "4"}},
        // Texts take prefixes too; all-zero digits are part of the text.
        {"2*xy\n", "t3 t3", {"xy ", "xy "}},
        {"0*abc 12ab\n", "t6 t4", {"0*abc ", "12ab"}},
        {"2*,z\n", "t2 t2 t2", {"=", "=", "z "}},
    });
}

TEST(FreeRead, ReadsQuotedAndPlainTexts) {
    check_rows({
        {"'it''s' 5\n", "t6 i", {"it's  ", "5"}},
        {"\"say \"\"hi\"\"\"\n", "t10", {"say \"hi\"  "}},
        {"'a b,c/d' 9\n", "t8 i", {"a b,c/d ", "9"}},
        // The character after the closing mark stays in the input.
        {"'x'y\n", "t2 t2", {"x ", "y "}},
        // A line end inside quotes is skipped; after a backslash it becomes a line feed.
        {"'ab\ncd'\n", "t5", {"abcd "}},
        {"'ab\\\ncd'\n", "t5", {"ab\ncd"}},
        {"'a\\b'\n", "t3", {"a\\b"}},
        // A mark after other characters is part of a plain text.
        {"12'ab' x'y'\n", "t8 t4", {"12'ab'  ", "x'y'"}},
        // The whole text is read even when the item keeps only its first characters.
        {"'" + std::string(300, 'q') + "' 3\n", "t4 i", {"qqqq", "3"}},
    });
}

TEST(FreeRead, FailuresEndTheRunWithTheirReport) {
    check_rows({
        // End of input while a value is due.
        {"", "i", {"="}, list_in_end},
        {"  \n\n\t\n", "i", {"="}, list_in_end},
        {"5\n", "i i", {"5", "="}, list_in_end},
        // End met while reading a value: the next item fails even when a repeat prefix
        // still serves it.
        {"5", "i i", {"5", "="}, list_in_end},
        {"3*7", "d d d", {"7", "=", "="}, list_in_end},
        // No number where one is due.
        {"abc\n", "i", {"="}, invalid_number},
        {"x\n", "d", {"="}, invalid_number},
        {"- 5\n", "d", {"="}, invalid_number},
        {".\n", "d", {"="}, invalid_number},
        {"e5\n", "d", {"="}, invalid_number},
        {"E5\n", "i", {"="}, invalid_number},
        {"1.5q3\n", "d d", {"1.5", "="}, invalid_number},
        {"3*abc\n", "i", {"="}, invalid_number},
        // An asterisk with no digit before it is no repeat prefix.
        {"*5\n", "d", {"="}, invalid_number},
        {"+*5\n", "i", {"="}, invalid_number},
        {"-*5\n", "d", {"="}, invalid_number},
        {"*\n", "d", {"="}, invalid_number},
        {"3*3*5\n", "d d d d", {"3", "3", "3", "="}, invalid_number},
        // A point or an exponent letter in an integer.
        {".5\n", "i", {"="}, invalid_integer},
        {"1e3\n", "i", {"="}, invalid_integer},
        {"1D3\n", "i", {"="}, invalid_integer},
        {"2*1.5\n", "i i", {"=", "="}, invalid_integer},
        // Exponents without digits or above 99999999.
        {"1e\n", "d", {"="}, exponent_field},
        {"1e+ 5\n", "d", {"="}, exponent_field},
        {"1.5-\n", "d", {"="}, exponent_field},
        {"1e100000000\n", "d", {"="}, exponent_field},
        {"1d-000000100000000\n", "d", {"="}, exponent_field},
        // Repeat prefixes without a valid count.
        {"0*5\n", "i", {"="}, bad_count},
        {"-3*5\n", "i", {"="}, bad_count},
        {"1" + std::string(40, '0') + "*5\n", "i", {"="}, bad_count},
        // Items before the failing one keep their new contents, the later ones the old.
        {"1 2 x 4\n", "i i i i", {"1", "2", "=", "="}, invalid_number},
        {"1, 2.5\n", "t3 d i i", {"1  ", "2.5", "=", "="}, list_in_end},
    });
}

TEST(FreeRead, LastLineWithoutLineEndIsReadAndTheNextStatementFails) {
    TempDir dir;
    const std::string path = (dir / "input.txt").string();
    testsupport::write_file(path, "1 2\n3 4");
    std::vector<Slot> first = make_slots("i");
    std::vector<Slot> last = make_slots("i i");
    expect_failure(
        [&] {
            open_file(test_unit, path);
            read_statement(test_unit, first);
            read_statement(test_unit, last);
            EXPECT_EQ(render(first), std::vector<std::string>{"1"});
            EXPECT_EQ(render(last), (std::vector<std::string>{"3", "4"}));
            read_statement(test_unit, first);
        },
        report_on_file("read start: end of file", path));
    EXPECT_EQ(render(first), std::vector<std::string>{"1"});
}

TEST(FreeRead, EndOfInputWhileSkippingTheLineFailsTheNextStatement) {
    TempDir dir;
    const std::string path = (dir / "input.txt").string();
    testsupport::write_file(path, "8 rest of the line");
    std::vector<Slot> slots = make_slots("i");
    expect_failure(
        [&] {
            open_file(test_unit, path);
            read_statement(test_unit, slots);
            EXPECT_EQ(render(slots), std::vector<std::string>{"8"});
            read_statement(test_unit, slots);
        },
        report_on_file("read start: end of file", path));
    EXPECT_EQ(render(slots), std::vector<std::string>{"8"});
}

TEST(FreeRead, ReadErrorOfTheStreamIsReportedWithTheSystemText) {
    TempDir dir;
    const std::string path = dir.path().string();
    std::vector<Slot> slots = make_slots("i");
    expect_failure(
        [&] {
            open_file(test_unit, path);
            read_statement(test_unit, slots);
        },
        report_on_file(std::string("list in: ") + std::strerror(EISDIR), path));
    EXPECT_EQ(render(slots), std::vector<std::string>{"="});
}

TEST(FreeRead, TextThatNeverEndsIsRefusedAfterOneMebibyte) {
    // /dev/zero never ends a plain text: the read stops at the limit, in bounded time and
    // memory, instead of reading on for ever.
    const std::string path = "/dev/zero";
    std::vector<Slot> slots = make_slots("t4");
    expect_failure(
        [&] {
            open_file(test_unit, path);
            read_statement(test_unit, slots);
        },
        report_on_file("text too long: incomprehensible list input", path));
    EXPECT_EQ(render(slots), std::vector<std::string>{"="});
}

}  // namespace
