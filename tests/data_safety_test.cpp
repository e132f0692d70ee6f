// Runs that must never lose, mix or replace a file they should not: an output that is the
// input itself (by name or through a link), standard streams closed at the start, values
// that their field cannot hold, names past the name field, headers that announce far more
// than the file holds. Each row checks the exact report, the ending, and the whole file
// tree afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// One row of the parametrized test below: the entries laid out before the run, the answers fed on
// standard input, how the run must end, its exact standard error and the entries it may add or
// replace. The signal defaults to SIGABRT, so a row that must end normally sets 0 explicitly.
struct Attack {
    std::string name;  // letters, digits and underscores: part of the test's name
    std::string program;
    // Laid out by lay_out before the run; the tree read back from them is also the baseline that
    // every entry not in `written` must still match afterwards.
    std::vector<Entry> setup;
    std::string input;                             // standard input
    int signal = SIGABRT;                          // 0: the run must stop normally
    std::string err;                               // exact standard error
    // Overlaid on that baseline by path, so naming an existing entry replaces its expected content
    // and naming a new one requires it to appear.
    std::map<std::string, std::string> written{};  // entries the run adds or replaces
    // Passed to run as closed_descriptors, so the program starts with these of 0, 1 and 2 not
    // open.
    std::vector<int> closed{};                     // standard descriptors closed at the start
};

// Google Test finds this overload by argument lookup and uses it to show a row as "program: name"
// in failure messages instead of dumping the struct.
void PrintTo(const Attack& a, std::ostream* os) {
    *os << a.program << ": " << a.name;
}

// Builds the error text the programs print on failure. For example, report(output_is_input, 2,
// "r.asc", nullptr, "reading") gives "output is input: 'new' file exists\napparent state: unit 2
// named r.asc\nlately reading sequential formatted external IO\n".
std::string report(const std::string& first_line, int unit, const std::string& name,
                   const char* layout, const char* direction) {
    std::string text =
        first_line + "\napparent state: unit " + std::to_string(unit) + " named " + name + "\n";
    // A null layout leaves out the "last format" line, as in the rasterimport rows where the
    // output reaches the input.
    if (layout) text += std::string("last format: ") + layout + "\n";
    return text + "lately " + direction + " sequential formatted external IO\n";
}

const std::string output_is_input = "output is input: 'new' file exists";
const std::string not_finite = "value not finite: error in format";
const std::string overflow = "field overflow: error in format";

// A 3 x 2 grid file: the counts, then three x coordinates (10, 11, 12) and two y coordinates (-4,
// -5), then `rows`. Rows with a bad or oversized value let a row fail at a chosen node.
std::string grid_with_rows(const std::string& rows) {
    return "3 2\n10\n11\n12\n-4\n-5\n" + rows;
}
const std::string grid = grid_with_rows("1 2 3\n4 5 6\n");
const std::string grid_answers = "g.grd\n1\n1\n3\n1\n1\n2\n";
// The counts and coordinates as the programs write them; the shared start of both expected
// outputs. Each coordinate takes the 20-wide field that the "(F20.13)" reports refer to.
const std::string coordinates_written =
    " 3 2\n    10.0000000000000\n    11.0000000000000\n    12.0000000000000\n"
    "    -4.0000000000000\n    -5.0000000000000\n";
// gridthin's output of `grid`: depths at two decimals in 10-wide fields, the "(4500F10.2)" format
// of its overflow reports, so 1e7 cannot fit.
const std::string thinned =
    coordinates_written + "      1.00      2.00      3.00\n      4.00      5.00      6.00\n";
// slopefix's output of `grid`: depths at four decimals in 12-wide fields, the "(4500F12.4)" format
// named when the wave height row fails.
const std::string corrected =
    coordinates_written +
    "      1.0000      2.0000      3.0000\n      4.0000      5.0000      6.0000\n";
// The three answers slopefix reads before the grid's name, which each row appends.
const std::string slopefix_answers = "1\n1\n1\n";

// A 3 x 2 ASCII raster with its lower-left corner at (`x_origin`, -5) and cells of 1. The origin
// can be set to 1e7 to overflow the coordinate field.
std::string raster_with(const std::string& x_origin, const std::string& rows) {
    return "ncols 3\nnrows 2\nxllcorner " + x_origin +
           "\nyllcorner -5\ncellsize 1\nNODATA_value -9999\n" + rows;
}
const std::string raster = raster_with("10", "1 2 3\n4 5 6\n");

// An earlier run's output, longer than any output here: a mix would show.
const std::string previous_output = std::string(5000, '9') + "\n";

// Rows may share a name when their programs differ, since the test's name joins the two.
std::vector<Attack> attacks() {
    // 4 + 102 = 106 characters of output name, while the input row uses 81 (80 g's and an h). Both
    // rows expect the report to come while the answer is read, with the tree unchanged, so no
    // truncated name is ever opened.
    const std::string long_name = "sub/" + std::string(102, 'n');
    const std::string name_too_long =
        "file name too long: off end of record\napparent state: unit 5 (unnamed)\n"
        "lately reading sequential formatted external IO\n";
    return {
        // The output reaching the input: refused before anything is written.
        {"output_is_the_raster",
         "rasterimport",
         {{"r.asc", raster}},
         "r.asc\nr.asc\n",
         SIGABRT,
         report(output_is_input, 2, "r.asc", nullptr, "reading")},
        {"output_is_a_symbolic_link_to_the_raster",
         "rasterimport",
         {{"r.asc", raster}, {"link.grd", "r.asc", Entry::symbolic_link}},
         "r.asc\nlink.grd\n",
         SIGABRT,
         report(output_is_input, 2, "link.grd", nullptr, "reading")},
        {"output_is_a_hard_link_to_the_raster",
         "rasterimport",
         {{"r.asc", raster}, {"link.grd", "r.asc", Entry::hard_link}},
         "r.asc\nlink.grd\n",
         SIGABRT,
         report(output_is_input, 2, "link.grd", nullptr, "reading")},
        {"output_is_a_symbolic_link_to_the_input",
         "gridthin",
         {{"g.grd", grid}, {"g.grd.s", "g.grd", Entry::symbolic_link}},
         grid_answers,
         SIGABRT,
         report(output_is_input, 1, "g.grd.s", "list io", "writing")},
        {"output_is_a_hard_link_to_the_input",
         "gridthin",
         {{"g.grd", grid}, {"g.grd.s", "g.grd", Entry::hard_link}},
         grid_answers,
         SIGABRT,
         report(output_is_input, 1, "g.grd.s", "list io", "writing")},
        // slopefix reads the whole grid and closes it before it writes: correcting
        // Bat.corrected again is allowed.
        {"reads_and_replaces_its_own_output",
         "slopefix",
         {{"Bat.corrected", grid}},
         slopefix_answers + "Bat.corrected\n",
         0,
         "",
         {{"Bat.corrected", corrected}}},
        // An output through a symbolic link replaces the file the link leads to; the link
        // stays a link.
        {"output_through_a_symbolic_link",
         "gridthin",
         {{"g.grd", grid}, {"old", previous_output}, {"g.grd.s", "old", Entry::symbolic_link}},
         grid_answers,
         0,
         "",
         {{"old", thinned}}},

        // Standard streams closed at the start: no file takes their place.
        {"bad_value_with_standard_error_closed",
         "gridthin",
         {{"g.grd", grid_with_rows("1 2 3\n4 x 6\n")}},
         grid_answers,
         SIGABRT,
         "",
         {},
         {2}},
        {"bad_value_with_standard_error_closed",
         "slopefix",
         {{"g.grd", "3 x\n"}},
         slopefix_answers + "g.grd\n",
         SIGABRT,
         "",
         {},
         {2}},
        {"bad_value_with_standard_error_closed",
         "rasterimport",
         {{"r.asc", raster_with("10", "1 x 3\n")}},
         "r.asc\nout.grd\n",
         SIGABRT,
         "",
         {},
         {2}},
        {"all_standard_streams_closed",
         "gridthin",
         {{"g.grd", grid}},
         grid_answers,
         SIGABRT,
         "",
         {},
         {0, 1, 2}},
        {"standard_output_closed",
         "gridthin",
         {{"g.grd", grid}},
         grid_answers,
         0,
         "",
         {{"g.grd.s", thinned}},
         {1}},

        // Values that their field cannot hold: the run ends before the output name is
        // touched, and the previous output stays.
        {"infinite_depth",
         "gridthin",
         {{"g.grd", grid_with_rows("1 2 3\n4 5 1e400\n")}, {"g.grd.s", previous_output}},
         grid_answers,
         SIGABRT,
         report(not_finite, 1, "g.grd.s", "(4500F10.2)", "writing")},
        {"negative_infinite_depth",
         "gridthin",
         {{"g.grd", grid_with_rows("1 -1e400 3\n4 5 6\n")}, {"g.grd.s", previous_output}},
         grid_answers,
         SIGABRT,
         report(not_finite, 1, "g.grd.s", "(4500F10.2)", "writing")},
        {"depth_too_wide",
         "gridthin",
         {{"g.grd", grid_with_rows("1 2 3\n4 1e7 6\n")}, {"g.grd.s", previous_output}},
         grid_answers,
         SIGABRT,
         report(overflow, 1, "g.grd.s", "(4500F10.2)", "writing")},
        {"coordinate_too_wide",
         "gridthin",
         {{"g.grd", "3 2\n10\n1e7\n12\n-4\n-5\n1 2 3\n4 5 6\n"}, {"g.grd.s", previous_output}},
         grid_answers,
         SIGABRT,
         report(overflow, 1, "g.grd.s", "(F20.13)", "writing")},
        {"raster_value_too_wide",
         "rasterimport",
         {{"r.asc", raster_with("10", "1 2 3\n4 1e7 6\n")}, {"out.grd", previous_output}},
         "r.asc\nout.grd\n",
         SIGABRT,
         report(overflow, 2, "out.grd", "(4500F10.2)", "writing")},
        {"raster_value_infinite",
         "rasterimport",
         {{"r.asc", raster_with("10", "1 2 3\n4 -1e400 6\n")}, {"out.grd", previous_output}},
         "r.asc\nout.grd\n",
         SIGABRT,
         report(not_finite, 2, "out.grd", "(4500F10.2)", "writing")},
        {"origin_too_wide",
         "rasterimport",
         {{"r.asc", raster_with("1e7", "1 2 3\n4 5 6\n")}, {"out.grd", previous_output}},
         "r.asc\nout.grd\n",
         SIGABRT,
         report(overflow, 2, "out.grd", "(F20.13)", "writing")},
        {"wave_height_beyond_single_precision",
         "slopefix",
         {{"g.grd", grid}, {"Bat.corrected", previous_output}},
         "1e39\n1\n1\ng.grd\n",
         SIGABRT,
         report(not_finite, 1, "Bat.corrected", "(4500F12.4)", "writing")},

        // A name that runs past its field would be cut into another name.
        {"output_name_past_the_field",
         "rasterimport",
         {{"r.asc", raster}, {"sub", "", Entry::directory}},
         "r.asc\n" + long_name + "\n",
         SIGABRT,
         name_too_long},
        {"input_name_past_the_field",
         "gridthin",
         {{std::string(80, 'g'), grid}},
         std::string(80, 'g') + "h\n1\n1\n3\n1\n1\n2\n",
         SIGABRT,
         name_too_long},
    };
}

// Each Attack becomes a separate test through TestWithParam.
class DataSafety : public testing::TestWithParam<Attack> {};

}  // namespace

// The whole tree is compared, not just the output. A stray file, such as one opened on a closed
// descriptor, or any changed input makes the test fail.
TEST_P(DataSafety, ExactReportAndIntactFiles) {
    const Attack& a = GetParam();
    TempDir dir;
    lay_out(dir.path(), a.setup);
    // Snapshot taken after lay_out and before the run, so it holds exactly the setup.
    std::map<std::string, std::string> expected = tree_of(dir.path());
    for (const auto& [path, content] : a.written) expected[path] = content;

    RunResult r = run(program_path(a.program),
                      {.workdir = dir.path(), .input = a.input, .closed_descriptors = a.closed});

    // A nonzero signal must be what ended the run. Otherwise the run must exit with status 0, and
    // the message shows the signal, status and standard error to tell which way it failed.
    if (a.signal) {
        EXPECT_EQ(r.signal, a.signal);
    } else {
        EXPECT_TRUE(r.exited_with(0))
            << "signal " << r.signal << ", status " << r.exit_status << "\n"
            << r.err;
    }
    // Compared exactly even when empty: with standard error closed, nothing may surface here or in
    // a file.
    EXPECT_EQ(r.err, a.err);
    EXPECT_EQ(tree_of(dir.path()), expected);
}

// Test names join program and row name with an underscore, which keeps the three
// bad_value_with_standard_error_closed rows distinct.
INSTANTIATE_TEST_SUITE_P(EachAttack, DataSafety, testing::ValuesIn(attacks()),
                         [](const testing::TestParamInfo<Attack>& row) {
                             return row.param.program + "_" + row.param.name;
                         });

namespace {

// Writes `content` into the FIFO `path` once a reader has opened it, giving up after 20 s.
void feed_fifo(const fs::path& path, const std::string& content) {
    // Opening a FIFO for writing with O_NONBLOCK fails until some reader has it open, so this
    // polls: 2000 tries 10 ms apart come to about 20 s.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            // O_NONBLOCK is cleared once open, so a write that fills the pipe waits for the reader
            // instead of failing with EAGAIN.
            const int flags = ::fcntl(fd, F_GETFL);
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            std::size_t done = 0;
            while (done < content.size()) {
                const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
                // A failed or zero write ends the feeding early; the close still follows.
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// gridthin and rasterimport must read their input through a FIFO and write the same output as from
// a regular file.
TEST(DataSafetyRuns, FifoAsInputIsReadToItsEnd) {
    // The last line has no line end: the reader needs the end of the input to finish it,
    // which a FIFO opened for writing too would never give.
    const struct {
        const char* program;
        std::string input_name;
        std::string content;
        std::string answers;
        std::string output_name;
        std::string output;
    } cases[] = {
        {"gridthin", "g.grd", grid_with_rows("1 2 3\n4 5 6"), grid_answers, "g.grd.s", thinned},
        {"rasterimport", "r.asc", raster_with("10", "1 2 3\n4 5 6"), "r.asc\nout.grd\n", "out.grd",
         coordinates_written + "     -1.00     -2.00     -3.00\n     -4.00     -5.00     -6.00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        // The input name is a FIFO, created before the program starts so it can open it for
        // reading.
        ASSERT_EQ(::mkfifo((dir / c.input_name).c_str(), 0600), 0);
        // Started before the run because the program's open for reading waits for a writer, and
        // this thread's open waits for that reader.
        std::thread writer(feed_fifo, dir / c.input_name, c.content);
        // The 20 s timeout matches feed_fifo's give-up, so neither side hangs the test.
        RunResult r = run(program_path(c.program),
                          {.workdir = dir.path(), .input = c.answers, .timeout_seconds = 20});
        // Joined before any check: destroying a joinable std::thread calls std::terminate.
        writer.join();
        EXPECT_TRUE(r.exited_with(0)) << "signal " << r.signal << "\n" << r.err;
        EXPECT_EQ(read_file(dir / c.output_name), c.output);
    }
}

TEST(DataSafetyRuns, HeaderAnnouncingAHugeGridFailsAtTheEndOfItsFileWithoutTakingItsMemory) {
    const std::string grid_state =
        "apparent state: unit 1 named g.grd\nlast format: list io\n"
        "lately reading sequential formatted external IO\n";
    const std::string raster_state =
        "apparent state: unit 1 named r.asc\nlast format: list io\n"
        "lately reading sequential formatted external IO\n";
    const std::string end_of_file = "list in: end of file\n";
    // In the raster case, replace(6, 1, ...) swaps the '3' of "ncols 3" for 1000000000, so the
    // header announces a billion columns by 2 rows over just three values.
    const struct {
        const char* what;
        const char* program;
        std::string file;  // g.grd, or r.asc for rasterimport
        std::string answers;
        std::string err;
    } cases[] = {
        {"a billion columns", "gridthin", "1000000000 1\n1 2 3 4 5 6 7 8 9 10 11 12 13 14\n",
         grid_answers, end_of_file + grid_state},
        {"a billion rows", "gridthin", "1 1000000000\n5\n1 2 3 4 5 6 7 8 9 10 11 12 13\n",
         grid_answers, end_of_file + grid_state},
        {"a billion columns", "slopefix", "1000000000 1\n1 2 3 4 5 6 7 8 9 10 11 12 13 14\n",
         slopefix_answers + "g.grd\n", end_of_file + grid_state},
        {"a billion cells", "rasterimport",
         raster_with("10", "1 2 3\n").replace(6, 1, "1000000000"), "r.asc\nout.grd\n",
         end_of_file + raster_state},
        {"a label that never ends", "rasterimport", "", "/dev/zero\nout.grd\n",
         "text too long: incomprehensible list input\napparent state: unit 1 named /dev/zero\n"
         "last format: list io\nlately reading sequential formatted external IO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", " + c.what);
        TempDir dir;
        // rasterimport's rows read r.asc, except the last, whose answers name /dev/zero, an input
        // that never ends; every other program reads g.grd.
        const std::string input_name = std::string(c.program) == "rasterimport" ? "r.asc" : "g.grd";
        write_file(dir / input_name, c.file);
        // The peak file lives in its own directory, so the tree of `dir` must still hold only the
        // input.
        TempDir measure;
        const std::string peak_file = (measure / "peak").string();
        // PEAK_MEMORY runs the program given after the peak file's path and leaves its peak memory
        // there, read below as kilobytes.
        RunResult r =
            run(PEAK_MEMORY, {.workdir = dir.path(),
                              .input = c.answers,
                              .arguments = {peak_file, program_path(c.program).string()}});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.err, c.err);
        // Nothing may be written: failing at the end of the input leaves no output behind.
        EXPECT_EQ(tree_of(dir.path()), (std::map<std::string, std::string>{{input_name, c.file}}));
        const std::string peak_text = read_file(peak_file);
        // An empty peak file reads as 0, so the check below fails instead of std::stol throwing.
        const long peak_kb = peak_text.empty() ? 0 : std::stol(peak_text);
        EXPECT_GT(peak_kb, 0);
        // The bound applies only to builds without address sanitizer.
        if (!address_sanitizer) {
            // 100 MiB: reserving room for the billion values a header announces would pass this
            // far.
            EXPECT_LT(peak_kb, 100 * 1024) << "kilobytes at the peak";
        }
    }
}
