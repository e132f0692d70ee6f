// Fixed-field writes: the layout walk, records of the grid file layouts, depth rows split
// after 4500 fields, and the record buffer behind every output line.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fieldwrite.h"
#include "layouts.h"
#include "record_buffer.h"
#include "record_files.h"

using namespace gridio;
using recordtest::written_by;

namespace {

std::vector<std::size_t> line_lengths(const std::string& text) {
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lengths.push_back(end - start);
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lengths;
}

// A depth value that differs from field to field and needs its sign and decimals.
double depth(std::size_t k) { return (static_cast<double>(k % 2000) - 500.0) * 1.25; }

// The fields of `count` values in a row, without line ends.
std::string fields(const Layout& layout, std::size_t count) {
    const LayoutElement& f = layout.elements[0];
    std::string text(count * static_cast<std::size_t>(f.width), '?');
    for (std::size_t k = 0; k < count; ++k)
        render_field(&text[k * static_cast<std::size_t>(f.width)], depth(k), f.width, f.decimals);
    return text;
}

std::string without_line_ends(std::string text) {
    std::erase(text, '\n');
    return text;
}

struct RowCase {
    const Layout& layout;
    std::size_t values;
    std::vector<std::size_t> lines;
};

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
        EXPECT_EQ(without_line_ends(at_once), fields(c.layout, c.values));
        EXPECT_EQ(one_by_one, at_once);
    }
}

// Layouts of literals and fields, to watch the walk.
constexpr LayoutElement extent_elements[] = {literal("Geographic area (E-W): "), real_field(9, 3),
                                             literal(" -- "), real_field(9, 3)};
constexpr Layout extent_layout{"(extent)", extent_elements};
constexpr LayoutElement bracket_elements[] = {literal("<"), real_field(5, 1, 2), literal(">")};
constexpr Layout bracket_layout{"(bracket)", bracket_elements};
constexpr LayoutElement label_elements[] = {literal("label")};
constexpr Layout label_layout{"(label)", label_elements};
constexpr LayoutElement prompt_elements[] = {literal(" Name: "), no_line_end()};
constexpr Layout prompt_layout{"(prompt)", prompt_elements};

struct WalkCase {
    const char* what;
    const Layout& layout;
    std::vector<double> values;
    std::string expected;
};

TEST(FieldWrite, LayoutWalk) {
    const WalkCase cases[] = {
        {"an extent line", extent_layout, {139.5, 140.25}, "Geographic area (E-W):   139.500 --   140.250\n"},
        {"literals after the last field are written", bracket_layout, {1, 2}, "<  1.0  2.0>\n"},
        {"the layout starts again on a new record", bracket_layout, {1, 2, 3, 4, 5},
         "<  1.0  2.0>\n<  3.0  4.0>\n<  5.0\n"},
        {"a record of literals alone", label_layout, {}, "label\n"},
        {"a no-line-end mark leaves the record open", prompt_layout, {}, " Name: "},
        {"one coordinate per record", coordinate_layout, {139.5}, "   139.5000000000000\n"},
        {"asterisks keep the places of the fields after them", depth_layout_2, {1.0, 1.0e10, -2.5},
         "      1.00**********     -2.50\n"},
        {"a full field touches the field before it", depth_layout_4, {-999999.0, 9999999.0},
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

TEST(FieldWrite, EachStatementBeginsAtTheLayoutStart) {
    const std::string got = written_by([](int u) {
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

TEST(RecordBuffer, GrowsFrom400To1024ThenByDoubling) {
    RecordBuffer buffer;
    std::vector<std::size_t> capacities;
    for (int k = 0; k < 10000; ++k) {
        buffer.push_back('x');
        if (capacities.empty() || capacities.back() != buffer.capacity()) capacities.push_back(buffer.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t>{400, 1024, 2048, 4096, 8192, 16384}));
    EXPECT_EQ(buffer.view(), std::string(10000, 'x'));
}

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
