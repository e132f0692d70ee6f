// Fixed-field writes: the layout walk, records of the grid file layouts, depth rows split
// after 4500 fields, and the record buffer behind every output line.
#include "gridio/fieldwrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "gridio/layouts.h"
#include "gridio/record_buffer.h"
#include "gridio/units.h"
#include "tests/record_files.h"

using namespace gridio;
using recordtest::written_by;

namespace {

// Lengths of the lines of `text`, line ends not counted: "ab\nc\n" gives {2, 1}; the check after
// the loop fails when bytes follow the last line end.
std::vector<std::size_t> line_lengths(const std::string& text) {
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lengths.push_back(end - start);
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lengths;
}

// A depth value that differs from field to field and needs its sign and decimals.
double depth(std::size_t k) {
    // k % 2000 runs 0 to 1999, so values run from -625.0 to 1873.75 in steps of 1.25 and repeat
    // every 2000 fields; k = 3 gives -621.25.
    return (static_cast<double>(k % 2000) - 500.0) * 1.25;
}

// The fields of `count` values in a row, without line ends.
std::string fields(const Layout& layout, std::size_t count) {
    // Only the first element's width and decimals are used, so this suits layouts whose first
    // element is the repeated depth field.
    const LayoutElement& f = layout.elements[0];
    // The '?' fill shows up in the comparison wherever render_field leaves a byte unwritten.
    std::string text(count * static_cast<std::size_t>(f.width), '?');
    for (std::size_t k = 0; k < count; ++k)
        render_field(&text[k * static_cast<std::size_t>(f.width)], depth(k), f.width, f.decimals);
    return text;
}

std::string without_line_ends(std::string text) {
    std::erase(text, '\n');
    return text;
}

// `lines` holds the expected length of each output line, line end excluded.
struct RowCase {
    const Layout& layout;
    std::size_t values;
    std::vector<std::size_t> lines;
};

// A record holds at most 4500 fields, so the lengths give the widths: 54000 = 4500 × 12 for
// depth_layout_4 and 45000 = 4500 × 10 for depth_layout_2, and a 4501st value starts a second line
// of one field.
TEST(FieldWrite, DepthRowsSplitAfter4500Fields) {
    const RowCase cases[] = {
        {depth_layout_4, 4500, {54000}},
        {depth_layout_4, 4501, {54000, 12}},
        {depth_layout_4, 9000, {54000, 54000}},
        {depth_layout_2, 4500, {45000}},
        {depth_layout_2, 4501, {45000, 10}},
        {depth_layout_2, 9000, {45000, 45000}},
        {depth_layout_2, 3, {30}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout.text_form << " with " << c.values << " values");
        // The programs hand a row over at once; a row given value by value is the same.
        const std::string at_once = written_by([&](int u) {
            // The statement stays open from construction until end(); values(count, depth) must
            // call depth with each index from 0 to count-1 in turn, as the comparison with
            // fields() requires.
            FieldWrite row(u, c.layout);
            row.values(c.values, depth);
            row.end();
        });
        const std::string one_by_one = written_by([&](int u) {
            FieldWrite row(u, c.layout);
            for (std::size_t k = 0; k < c.values; ++k) row.value(depth(k));
            row.end();
        });
        EXPECT_EQ(line_lengths(at_once), c.lines);
        // With line ends removed the output must be the fields back to back, so the split adds a
        // line end and nothing else.
        EXPECT_EQ(without_line_ends(at_once), fields(c.layout, c.values));
        EXPECT_EQ(one_by_one, at_once);
    }
}

// Layouts of literals and fields, to watch the walk.
constexpr LayoutElement extent_elements[] = {literal("Geographic area (E-W): "), real_field(9, 3),
                                             literal(" -- "), real_field(9, 3)};
constexpr Layout extent_layout{"(extent)", extent_elements};
// In the walk cases this layout puts two 5-column fields with one decimal between "<" and ">".
constexpr LayoutElement bracket_elements[] = {literal("<"), real_field(5, 1, 2), literal(">")};
constexpr Layout bracket_layout{"(bracket)", bracket_elements};
constexpr LayoutElement label_elements[] = {literal("label")};
constexpr Layout label_layout{"(label)", label_elements};
// no_line_end() leaves the record without its line end, as the prompt case shows.
constexpr LayoutElement prompt_elements[] = {literal(" Name: "), no_line_end()};
constexpr Layout prompt_layout{"(prompt)", prompt_elements};
// The depth fields of the grid layouts, without their read-back check.
constexpr LayoutElement unchecked_2_elements[] = {real_field(10, 2, 4500)};
constexpr Layout unchecked_2_layout{"(4500F10.2)", unchecked_2_elements};
constexpr LayoutElement unchecked_4_elements[] = {real_field(12, 4, 4500)};
constexpr Layout unchecked_4_layout{"(4500F12.4)", unchecked_4_elements};

struct WalkCase {
    const char* what;
    const Layout& layout;
    std::vector<double> values;
    std::string expected;
};

// Values are fed one at a time and end() closes the statement: the walk writes literals until it
// reaches a field with no value left, so five values through bracket_layout give two full records
// and a third, "<  5.0", with no ">".
TEST(FieldWrite, LayoutWalk) {
    const WalkCase cases[] = {
        {"an extent line",
         extent_layout,
         {139.5, 140.25},
         "Geographic area (E-W):   139.500 --   140.250\n"},
        {"literals after the last field are written", bracket_layout, {1, 2}, "<  1.0  2.0>\n"},
        {"the layout starts again on a new record",
         bracket_layout,
         {1, 2, 3, 4, 5},
         "<  1.0  2.0>\n<  3.0  4.0>\n<  5.0\n"},
        {"a record of literals alone", label_layout, {}, "label\n"},
        {"a no-line-end mark leaves the record open", prompt_layout, {}, " Name: "},
        {"one coordinate per record", coordinate_layout, {139.5}, "   139.5000000000000\n"},
        {"asterisks keep the places of the fields after them",
         unchecked_2_layout,
         {1.0, 1.0e10, -2.5},
         "      1.00**********     -2.50\n"},
        {"a full field touches the field before it",
         unchecked_4_layout,
         {-999999.0, 9999999.0},
         "-999999.00009999999.0000\n"},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = written_by([&](int u) {
            FieldWrite statement(u, c.layout);
            for (double x : c.values) statement.value(x);
            statement.end();
        });
        EXPECT_EQ(got, c.expected);
    }
}

TEST(FieldWrite, GridFieldsWriteOnlyValuesThatReadBack) {
    // A depth field repeated within its record must keep a blank in front; a coordinate,
    // alone on its record, may fill its field. Nothing may overflow or be non-finite.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        const Layout& layout;
        double value;
        const char* written;  // nullptr: the run ends with the report below
        const char* context;
    };
    // For width 10 and 2 decimals, -99999.99 takes 9 columns and keeps its blank, while -100000.00
    // takes all 10 and is refused; 999999.996 rounds to 1000000.00, so it fills the field too.
    const Case cases[] = {
        {"widest negative depth of width 10", depth_layout_2, -99999.99, " -99999.99\n", nullptr},
        {"widest positive depth of width 10", depth_layout_2, 999999.99, " 999999.99\n", nullptr},
        {"negative depth filling width 10", depth_layout_2, -100000.0, nullptr, "field overflow"},
        {"positive depth filling width 10", depth_layout_2, 1000000.0, nullptr, "field overflow"},
        {"depth rounding up to fill width 10", depth_layout_2, 999999.996, nullptr,
         "field overflow"},
        {"depth overflowing width 10", depth_layout_2, 1.0e7, nullptr, "field overflow"},
        {"widest negative depth of width 12", depth_layout_4, -99999.9999, " -99999.9999\n",
         nullptr},
        {"negative depth filling width 12", depth_layout_4, -100000.0, nullptr, "field overflow"},
        {"coordinate filling its field", coordinate_layout, -99999.5, "-99999.5000000000000\n",
         nullptr},
        {"coordinate overflowing its field", coordinate_layout, 1.0e6, nullptr, "field overflow"},
        {"infinite depth", depth_layout_2, inf, nullptr, "value not finite"},
        {"negative infinite depth", depth_layout_4, -inf, nullptr, "value not finite"},
        {"depth not a number", depth_layout_2, std::nan(""), nullptr, "value not finite"},
        {"infinite coordinate", coordinate_layout, -inf, nullptr, "value not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the value through value(), while write_row below hands it over through values();
        // both paths must give the same result.
        auto write_value = [&c](int u) {
            FieldWrite statement(u, c.layout);
            statement.value(c.value);
            statement.end();
        };
        auto write_row = [&c](int u) {
            FieldWrite row(u, c.layout);
            row.values(1, [&c](std::size_t) { return c.value; });
            row.end();
        };
        if (c.written) {
            EXPECT_EQ(written_by(write_value), c.written);
            EXPECT_EQ(written_by(write_row), c.written);
            continue;
        }
        // The directory belongs to this process: the child that aborts removes nothing.
        testsupport::TempDir dir;
        const std::string path = (dir / "out.txt").string();
        // EXPECT_EXIT matches the child's standard error against this pattern; "^" ties it to the
        // start of the report.
        const std::string report = std::string("^") + c.context + ": error in format\n";
        // The block runs in a child process, which opens the scratch unit on the path and must die
        // by SIGABRT with the report.
        EXPECT_EXIT(
            {
                unitopen(recordtest::scratch_unit, path, false);
                write_value(recordtest::scratch_unit);
            },
            testing::KilledBySignal(SIGABRT), report);
        EXPECT_EXIT(
            {
                unitopen(recordtest::scratch_unit, path, false);
                write_row(recordtest::scratch_unit);
            },
            testing::KilledBySignal(SIGABRT), report);
        // After both aborted children the directory is still empty, so no file, whole or partial,
        // stands at the path.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing is put in place";
    }
}

// Each fieldwrite call is one statement: bracket_layout given one value stops after its first
// field, and the next call starts over at "<" instead of filling the second field.
TEST(FieldWrite, EachStatementBeginsAtTheLayoutStart) {
    const std::string got = written_by([](int u) {
        // coordinate_layout writes each value in 20 columns with 13 decimals, one record per
        // value.
        for (double x : {11.5, -12.25, 0.0}) fieldwrite(u, coordinate_layout, {x});
        fieldwrite(u, bracket_layout, {1});
        fieldwrite(u, bracket_layout, {2});
    });
    EXPECT_EQ(got,
              "    11.5000000000000\n"
              "   -12.2500000000000\n"
              "     0.0000000000000\n"
              "<  1.0\n"
              "<  2.0\n");
}

// Capacities are recorded only when they change: 400 from the first push, 1024 once 400 bytes are
// passed, then doubling up to 16384, which holds the 10000 bytes.
TEST(RecordBuffer, GrowsFrom400To1024ThenByDoubling) {
    RecordBuffer buffer;
    std::vector<std::size_t> capacities;
    for (int k = 0; k < 10000; ++k) {
        buffer.push_back('x');
        if (capacities.empty() || capacities.back() != buffer.capacity())
            capacities.push_back(buffer.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t>{400, 1024, 2048, 4096, 8192, 16384}));
    // Growth keeps the bytes already pushed.
    EXPECT_EQ(buffer.view(), std::string(10000, 'x'));
}

// A second 54000-byte record (4500 fields of 12 columns) must find record_buffer() with the
// capacity and storage the first left, so the room is neither freed nor moved between statements.
TEST(RecordBuffer, KeepsItsRoomFromStatementToStatement) {
    written_by([](int u) {
        FieldWrite first(u, depth_layout_4);
        first.values(4500, depth);
        first.end();
        const std::size_t capacity = record_buffer().capacity();
        const char* storage = record_buffer().view().data();
        EXPECT_GE(capacity, 54000u);
        FieldWrite second(u, depth_layout_4);
        second.values(4500, depth);
        second.end();
        EXPECT_EQ(record_buffer().capacity(), capacity);
        EXPECT_EQ(record_buffer().view().data(), storage);
    });
}

}  // namespace
