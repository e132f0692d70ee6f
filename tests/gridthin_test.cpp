// gridthin as a whole process: the console transcript, the thinned grid file it writes,
// the output name, and the answers it refuses before any output file is opened.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// Resolves a file under the golden directory of the source tree, which holds the grid, the typed
// answers and the expected console and output files.
fs::path golden(const std::string& name) {
    return source_path("tests/golden/gridthin/" + name);
}

// Runs the built gridthin inside the temporary directory with `input` as its standard input; the
// answers go one per line, in the order file name, X stride, first column, last column, Y stride,
// first row, last row.
RunResult gridthin(const TempDir& dir, const std::string& input) {
    return run(program_path("gridthin"), {.workdir = dir.path(), .input = input});
}

// Ends each text with a newline and joins them, so lines({"a", "b"}) gives "a\nb\n" and an empty
// list gives "".
std::string lines(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += t + "\n";
    return out;
}

// Lists the directory as names each followed by "|", so a directory holding only "g" gives "g|";
// the order is that of the directory iteration, so the result is only predictable for a single
// entry.
std::string files_in(const TempDir& dir) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names += entry.path().filename().string() + "|";
    return names;
}

// A 4 x 3 grid in gridthin's own output layout: X 139.5..140.25, Y 36.5 (north) to 36.0,
// d(i,j) = 10j + i except d(4,1) = -14.
const std::string small_grid =
    " 4 3\n"
    "   139.5000000000000\n"
    "   139.7500000000000\n"
    "   140.0000000000000\n"
    "   140.2500000000000\n"
    "    36.5000000000000\n"
    "    36.2500000000000\n"
    "    36.0000000000000\n"
    "     31.00     32.00     33.00     34.00\n"
    "     21.00     22.00     23.00     24.00\n"
    "     11.00     12.00     13.00    -14.00\n";

// Console output of a run on small_grid up to the first question.
const std::string small_head =
    " Reading Bathymetry\n"
    " Bathymetry filename:  Grid dimensions in X,Y: 4 3\n"
    "Geographic area (E-W):   139.500 --   140.250\n"
    "Geographic area (S-N):    36.000 --    36.500\n";

// 10 x 10 grid, X = 130 + i, Y = 30 + j, d(i,j) = 100j + i; free layout.
std::string ten_by_ten() {
    // The header counts come first, then the ten X values, then the Y values from north (40) down
    // to south (31), then one line of depths per row from j = 10 down to j = 1; the first depth
    // line is 1001 ... 1010.
    std::string text = " 10 10\n";
    for (int i = 1; i <= 10; ++i) text += std::to_string(130 + i) + " ";
    text += "\n";
    for (int j = 10; j >= 1; --j) text += std::to_string(30 + j) + " ";
    text += "\n";
    for (int j = 10; j >= 1; --j) {
        for (int i = 1; i <= 10; ++i) text += std::to_string(100 * j + i) + " ";
        text += "\n";
    }
    return text;
}

// The golden run must also leave the input grid byte for byte as it was and print nothing on
// standard error.
TEST(Gridthin, GoldenTranscriptAndFile) {
    TempDir dir;
    const std::string input = read_file(golden("bay.grd"));
    write_file(dir / "bay.grd", input);
    RunResult r = gridthin(dir, read_file(golden("answers.txt")));
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, read_file(golden("console.txt")));
    EXPECT_EQ(read_file(dir / "bay.grd.s"), read_file(golden("bay.grd.s")));
    EXPECT_EQ(read_file(dir / "bay.grd"), input);
}

TEST(Gridthin, StridesOfOneOverTheFullWindowWriteEveryNode) {
    TempDir dir;
    write_file(dir / "g", small_grid);
    // Strides of 1, columns 1..4 and rows 1..3 cover the whole 4 x 3 grid.
    RunResult r = gridthin(dir, "g\n1\n1\n4\n1\n1\n3\n");
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.err, "");
    // Rows are numbered from the south, so row 1 echoes 36.0 and row 3 echoes 36.5; the name line
    // is the 80-character name block, here "g.s" (3) plus one NUL plus 76 blanks.
    EXPECT_EQ(
        r.out,
        small_head +
            lines({" ALONG X:", " Saving grid every n-th node, n=", " ... starting from:",
                   " 1  139.5degr E", " ... until:", " 4  140.25degr E", " ALONG Y:",
                   " Saving grid every n-th node, n=", " ... starting from:", " 1  36.degr N",
                   " ... until:", " 3  36.5degr N", " Writing surface into file ",
                   " g.s" + std::string(1, '\0') + std::string(76, ' '), " New dimensions: 4 3"}));
    // With every node kept, the output must equal the input text exactly, header and layout
    // included.
    EXPECT_EQ(read_file(dir / "g.s"), small_grid);
}

TEST(Gridthin, StrideFourKeepsColumnsFromTheFirstAndRowsFromTheLast) {
    TempDir dir;
    write_file(dir / "ten.grd", ten_by_ten());
    // Stride 4 over 1..10 keeps columns 1, 5 and 9 (X 131, 135, 139) but rows 10, 6 and 2 (Y 40,
    // 36, 32), so the first depth written is d(1,10) = 1001.
    RunResult r = gridthin(dir, "ten.grd\n4\n1\n10\n4\n1\n10\n");
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_TRUE(r.out.ends_with(" New dimensions: 3 3\n")) << r.out;
    EXPECT_EQ(read_file(dir / "ten.grd.s"),
              " 3 3\n"
              "   131.0000000000000\n"
              "   135.0000000000000\n"
              "   139.0000000000000\n"
              "    40.0000000000000\n"
              "    36.0000000000000\n"
              "    32.0000000000000\n"
              "   1001.00   1005.00   1009.00\n"
              "    601.00    605.00    609.00\n"
              "    201.00    205.00    209.00\n");
}

// Column 7 and row 3 give X = 137, Y = 33 and d = 100 * 3 + 7 = 307, whether the stride is 1, 5 or
// 100.
TEST(Gridthin, OneNodeWindowKeepsThatNodeWhateverTheStride) {
    for (const char* stride : {"1", "5", "100"}) {
        SCOPED_TRACE(stride);
        TempDir dir;
        write_file(dir / "ten.grd", ten_by_ten());
        const std::string s = std::string(stride) + "\n";
        RunResult r = gridthin(dir, "ten.grd\n" + s + "7\n7\n" + s + "3\n3\n");
        EXPECT_TRUE(r.exited_with(0));
        EXPECT_TRUE(r.out.ends_with(" New dimensions: 1 1\n")) << r.out;
        EXPECT_EQ(read_file(dir / "ten.grd.s"),
                  " 1 1\n   137.0000000000000\n    33.0000000000000\n    307.00\n");
    }
}

TEST(Gridthin, NegativeLongitudeIsEchoedAndWrittenWith360Added) {
    TempDir dir;
    write_file(dir / "west.grd", " 3 2\n-10.5\n-10.25\n-10.0\n52.0\n51.5\n1 2 3\n4 5 6\n");
    RunResult r = gridthin(dir, "west.grd\n1\n1\n3\n1\n1\n2\n");
    EXPECT_TRUE(r.exited_with(0));
    // The name block here is " west.grd.s": 10 characters plus one NUL plus 69 blanks make 80.
    EXPECT_EQ(r.out,
              lines({" Reading Bathymetry", " Bathymetry filename:  Grid dimensions in X,Y: 3 2",
                     "Geographic area (E-W):   349.500 --   350.000",
                     "Geographic area (S-N):    51.500 --    52.000", " ALONG X:",
                     " Saving grid every n-th node, n=", " ... starting from:", " 1  349.5degr E",
                     " ... until:", " 3  350.degr E", " ALONG Y:",
                     " Saving grid every n-th node, n=", " ... starting from:", " 1  51.5degr N",
                     " ... until:", " 2  52.degr N", " Writing surface into file ",
                     " west.grd.s" + std::string(1, '\0') + std::string(69, ' '),
                     " New dimensions: 3 2"}));
    EXPECT_EQ(read_file(dir / "west.grd.s"),
              " 3 2\n"
              "   349.5000000000000\n"
              "   349.7500000000000\n"
              "   350.0000000000000\n"
              "    52.0000000000000\n"
              "    51.5000000000000\n"
              "      1.00      2.00      3.00\n"
              "      4.00      5.00      6.00\n");
}

TEST(Gridthin, EarlierOutputFileIsReplaced) {
    TempDir dir;
    write_file(dir / "g", small_grid);
    // The earlier file is much longer than the new grid; an exact match shows that it was
    // truncated and not overwritten in place.
    write_file(dir / "g.s", std::string(5000, 'x') + "\n");
    RunResult r = gridthin(dir, "g\n1\n1\n4\n1\n1\n3\n");
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(read_file(dir / "g.s"), small_grid);
}

TEST(Gridthin, ReversedWindowWithNegativeStridesWritesTheGridMirrored) {
    TempDir dir;
    write_file(dir / "g", small_grid);
    // Negative strides with first > last walk columns 4..1 and rows 3..1, so each axis comes out
    // reversed.
    RunResult r = gridthin(dir, "g\n-1\n4\n1\n-1\n3\n1\n");
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with(lines(
        {" 4  140.25degr E", " ... until:", " 1  139.5degr E",
         " ALONG Y:", " Saving grid every n-th node, n=", " ... starting from:", " 3  36.5degr N",
         " ... until:", " 1  36.degr N", " Writing surface into file ",
         " g.s" + std::string(1, '\0') + std::string(76, ' '), " New dimensions: 4 3"})))
        << r.out;
    // The X values now run east to west and the Y values south to north; the first depth line is
    // the old southern row in reverse order, -14, 13, 12, 11.
    EXPECT_EQ(read_file(dir / "g.s"),
              " 4 3\n"
              "   140.2500000000000\n"
              "   140.0000000000000\n"
              "   139.7500000000000\n"
              "   139.5000000000000\n"
              "    36.0000000000000\n"
              "    36.2500000000000\n"
              "    36.5000000000000\n"
              "    -14.00     13.00     12.00     11.00\n"
              "     24.00     23.00     22.00     21.00\n"
              "     34.00     33.00     32.00     31.00\n");
}

TEST(Gridthin, StrideAtTheIntegerLimitKeepsTheFirstNode) {
    TempDir dir;
    write_file(dir / "g", small_grid);
    // An X stride of 2147483647 (the largest 32-bit int) keeps only column 1, and the next step
    // would pass that range; the Y stride of 2 over rows 1..3 keeps rows 3 and 1, giving header "1
    // 2" and depths 31 and 11.
    RunResult r = gridthin(dir, "g\n2147483647\n1\n4\n2\n1\n3\n");
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "g.s"),
              " 1 2\n   139.5000000000000\n    36.5000000000000\n    36.0000000000000\n     "
              "31.00\n     11.00\n");
}

// The output is the whole input name followed by ".s", also when that passes the
// 80-character block, and never the input file itself.
TEST(Gridthin, OutputNameFollowsTheInputName) {
    // A one-character string holding NUL, as it appears inside the echoed name block.
    const std::string nul(1, '\0');
    struct Case {
        std::string typed;
        std::string input;
        std::string output;
        std::string block;  // the name line under "Writing surface into file "
    };
    // For "bay.grd old copy" only the text before the blank names the input; ".s" then overwrites
    // " o" and the NUL overwrites "l", leaving "bay.grd.s" (9) + NUL + "d copy" (6) + 64 blanks =
    // 80. For names of 78 to 80 characters the echo is just the name plus ".s", at 80 to 82
    // characters.
    const Case cases[] = {
        {"bay.grd old copy", "bay.grd", "bay.grd.s",
         "bay.grd.s" + nul + "d copy" + std::string(64, ' ')},
        {std::string(78, 'n'), std::string(78, 'n'), std::string(78, 'n') + ".s",
         std::string(78, 'n') + ".s"},
        {std::string(79, 'n'), std::string(79, 'n'), std::string(79, 'n') + ".s",
         std::string(79, 'n') + ".s"},
        {std::string(80, 'n'), std::string(80, 'n'), std::string(80, 'n') + ".s",
         std::string(80, 'n') + ".s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TempDir dir;
        write_file(dir / c.input, small_grid);
        RunResult r = gridthin(dir, c.typed + "\n1\n1\n4\n1\n1\n3\n");
        EXPECT_TRUE(r.exited_with(0));
        EXPECT_TRUE(r.out.ends_with(
            lines({" Writing surface into file ", " " + c.block, " New dimensions: 4 3"})))
            << r.out;
        EXPECT_EQ(read_file(dir / c.input), small_grid);
        EXPECT_EQ(read_file(dir / c.output), small_grid);
        // Exactly two entries must exist: the untouched input and its ".s" output.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    }
}

// Answers that would read outside the grid, divide by zero or write a header that
// disagrees with the nodes written end the run before the output file is opened.
TEST(Gridthin, RefusedAnswersLeaveNoOutput) {
    // Reports raised right after an answer was read name unit 5 and a read; the window-and-stride
    // reports name unit 6 and a write, since the echo of the last row was the most recent
    // statement.
    const std::string reading =
        "apparent state: unit 5 (unnamed)\nlast format: list io\nlately reading sequential "
        "formatted external IO\n";
    const std::string writing =
        "apparent state: unit 6 (unnamed)\nlast format: list io\nlately writing sequential "
        "formatted external IO\n";
    const std::vector<std::string> along_x{" ALONG X:", " Saving grid every n-th node, n="};
    const std::vector<std::string> along_y{" ALONG Y:", " Saving grid every n-th node, n="};
    // Returns a copy of `a` with `b` appended, so the console lists can be built in the order the
    // prompts appear.
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Console lines for X answers 1, 1, 4 that pass every check.
    const std::vector<std::string> x_full = then(
        along_x, {" ... starting from:", " 1  139.5degr E", " ... until:", " 4  140.25degr E"});
    struct Case {
        const char* what;
        std::string answers;
        std::vector<std::string> console;  // after the head
        std::string report;
    };
    // Each console list ends at the last line printed before the refusal; the window-and-stride
    // cases ask for both axes first, so that check only runs once every answer is in.
    const Case cases[] = {
        {"X stride 0", "0\n", along_x, "zero stride: subscript out of bounds\n" + reading},
        {"first column 0", "1\n0\n", then(along_x, {" ... starting from:"}),
         "window index: subscript out of bounds\n" + reading},
        {"first column past nx", "1\n5\n", then(along_x, {" ... starting from:"}),
         "window index: subscript out of bounds\n" + reading},
        {"last column past nx", "1\n1\n5\n",
         then(along_x, {" ... starting from:", " 1  139.5degr E", " ... until:"}),
         "window index: subscript out of bounds\n" + reading},
        {"last column negative", "1\n1\n-1\n",
         then(along_x, {" ... starting from:", " 1  139.5degr E", " ... until:"}),
         "window index: subscript out of bounds\n" + reading},
        {"Y stride 0", "1\n1\n4\n0\n", then(x_full, along_y),
         "zero stride: subscript out of bounds\n" + reading},
        {"first row 0", "1\n1\n4\n1\n0\n", then(then(x_full, along_y), {" ... starting from:"}),
         "window index: subscript out of bounds\n" + reading},
        {"last row past ny", "1\n1\n4\n1\n1\n4\n",
         then(then(x_full, along_y), {" ... starting from:", " 1  36.degr N", " ... until:"}),
         "window index: subscript out of bounds\n" + reading},
        {"columns reversed with a positive stride", "1\n4\n1\n1\n1\n3\n",
         then(then(along_x,
                   {" ... starting from:", " 4  140.25degr E", " ... until:", " 1  139.5degr E"}),
              then(along_y,
                   {" ... starting from:", " 1  36.degr N", " ... until:", " 3  36.5degr N"})),
         "window and stride: subscript out of bounds\n" + writing},
        {"header would count a column that is not written", "2\n3\n2\n1\n1\n3\n",
         then(then(along_x,
                   {" ... starting from:", " 3  140.degr E", " ... until:", " 2  139.75degr E"}),
              then(along_y,
                   {" ... starting from:", " 1  36.degr N", " ... until:", " 3  36.5degr N"})),
         "window and stride: subscript out of bounds\n" + writing},
        {"columns reversed beyond one stride: no column kept", "3\n4\n1\n1\n1\n3\n",
         then(then(along_x,
                   {" ... starting from:", " 4  140.25degr E", " ... until:", " 1  139.5degr E"}),
              then(along_y,
                   {" ... starting from:", " 1  36.degr N", " ... until:", " 3  36.5degr N"})),
         "window and stride: subscript out of bounds\n" + writing},
        {"rows forward with a negative stride", "1\n1\n4\n-1\n1\n3\n",
         then(then(x_full, along_y),
              {" ... starting from:", " 1  36.degr N", " ... until:", " 3  36.5degr N"}),
         "window and stride: subscript out of bounds\n" + writing},
    };
    // Each case runs twice: with no earlier output, and with an earlier "g.s" that must survive
    // unchanged.
    const std::string earlier = "an earlier output\n";
    for (const Case& c : cases) {
        for (bool output_exists : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (output_exists ? ", earlier output present" : ""));
            TempDir dir;
            write_file(dir / "g", small_grid);
            if (output_exists) write_file(dir / "g.s", earlier);
            RunResult r = gridthin(dir, "g\n" + c.answers);
            // A refused answer ends the process on SIGABRT, with the report on standard error and
            // the console cut at the refusal.
            EXPECT_EQ(r.signal, SIGABRT);
            EXPECT_EQ(r.err, c.report);
            EXPECT_EQ(r.out, small_head + lines(c.console));
            if (output_exists)
                EXPECT_EQ(read_file(dir / "g.s"), earlier);
            else
                EXPECT_EQ(files_in(dir), "g|");
            EXPECT_EQ(read_file(dir / "g"), small_grid);
        }
    }
}

}  // namespace
