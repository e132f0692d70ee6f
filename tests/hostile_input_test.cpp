// Hostile input for each program, one row per case: binary and NUL bytes in the file, a
// line of 10 MB, a file cut off in the middle of a number, a directory or an unreadable
// file given as the name, names with path separators, rows shorter than the header says.
// Every row expects its exact report (or its exact output) and a file system that holds
// exactly what it held before, plus the files the row names as written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/file_tree.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t ten_megabytes = 10 * 1000 * 1000;

struct Hostile {
    std::string name;  // letters, digits and underscores: part of the test's name
    std::string program;
    std::vector<Entry> setup;
    std::string input;               // standard input
    int signal = SIGABRT;            // 0: the run must stop normally
    std::string err;                 // exact standard error
    std::optional<std::string> out;  // standard output, exactly or (out_exact false) its end
    bool out_exact = true;
    std::map<std::string, std::string> written{};  // files the run adds, with their content
    bool needs_unprivileged = false;               // root reads files of mode 000
};

// Names a row in gtest's messages (instead of a dump of its bytes).
void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.program << ": " << h.name;
}

std::string report(const std::string& first_line, int unit, const std::string& name,
                   const char* layout, const char* direction) {
    std::string text =
        first_line + "\napparent state: unit " + std::to_string(unit) + " named " + name + "\n";
    if (layout) text += std::string("last format: ") + layout + "\n";
    return text + "lately " + direction + " sequential formatted external IO\n";
}
std::string reading(const std::string& first_line, int unit, const std::string& name) {
    return report(first_line, unit, name, "list io", "reading");
}
std::string failed_open(int error, const std::string& name, int unit = 1) {
    return report(std::string("open: ") + std::strerror(error), unit, name, nullptr, "reading");
}

const std::string invalid_number = "invalid number: incomprehensible list input";
const std::string name_too_long =
    "file name too long: off end of record\napparent state: unit 5 (unnamed)\n"
    "lately reading sequential formatted external IO\n";
const std::string end_of_input = "list in: end of file";

// The grid file of the rows, and the file gridthin and slopefix make of it.
const std::string grid = "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n";
const std::string coordinates_written =
    " 3 2\n    10.0000000000000\n    11.0000000000000\n    12.0000000000000\n"
    "    -4.0000000000000\n    -5.0000000000000\n";

// What differs between the two programs that read grid files.
struct GridProgram {
    std::string program;
    std::string before_name;              // answers before the file name
    std::string after_name;               // answers after it
    std::string prompts;                  // standard output up to the name prompt
    std::string output;                   // name of the output file for input "g.grd"
    std::string last_line;                // standard output's last line before the output is opened
    std::optional<std::string> finished;  // standard output's end after a complete run
    std::string depths;                   // depth records written for `grid`
};

const GridProgram gridthin{"gridthin",
                           "",
                           "1\n1\n3\n1\n1\n2\n",
                           " Reading Bathymetry\n Bathymetry filename: ",
                           "g.grd.s",
                           " New dimensions: 3 2\n",
                           " New dimensions: 3 2\n",
                           "      1.00      2.00      3.00\n      4.00      5.00      6.00\n"};
const GridProgram slopefix{
    "slopefix",
    "1\n1\n1\n",
    "",
    " Max wave height estimate:\n Minimum depth in computation:\n Steepness threshold:\n"
    " Reading Bathymetry\n Bathymetry filename: ",
    "Bat.corrected",
    " Writing surface into file Bat.corrected\n",
    std::nullopt,  // the time step report follows; its lines are tested with slopefix
    "      1.0000      2.0000      3.0000\n      4.0000      5.0000      6.0000\n"};

std::vector<Hostile> grid_rows(const GridProgram& p) {
    auto answers = [&p](const std::string& name) {
        return p.before_name + name + "\n" + p.after_name;
    };
    auto bad_grid = [&](const std::string& row, const std::string& content,
                        const std::string& first_line) {
        return Hostile{row,
                       p.program,
                       {{"g.grd", content}},
                       answers("g.grd"),
                       SIGABRT,
                       reading(first_line, 1, "g.grd"),
                       p.prompts};
    };
    const std::string head = "3 2\n10\n11\n12\n-4\n-5\n";
    const std::string name_10_mb(ten_megabytes, 'n');
    std::vector<Hostile> rows = {
        bad_grid("binary_bytes", "3 2\n10\n11\x01\x80\xfe\xff\n12\n-4\n-5\n1 2 3\n4 5 6\n",
                 invalid_number),
        bad_grid("nul_bytes_in_a_row", head + "1 2 " + std::string(3, '\0') + " 3\n4 5 6\n",
                 invalid_number),
        bad_grid("nul_bytes_only", std::string(4096, '\0'), invalid_number),
        // The X record takes its three values, then the rest of the 10 MB line is skipped
        // up to the end of the file, where the Y read starts.
        bad_grid("line_of_10_MB", "3 2\n10 11 12 " + std::string(ten_megabytes, '7'),
                 "read start: end of file"),
        bad_grid("truncated_in_a_number", head + "1 2 3\n4 5.2", end_of_input),
        bad_grid("truncated_in_an_exponent", head + "1 2 3\n4 5 6.5E",
                 "exponent field: incomprehensible list input"),
        bad_grid("rows_shorter_than_the_header_says", head + "1 2\n4 5\n", end_of_input),
        {"directory_as_name",
         p.program,
         {{"sub", "", Entry::directory}},
         answers("sub"),
         SIGABRT,
         reading(std::string("list in: ") + std::strerror(EISDIR), 1, "sub"),
         p.prompts},
        {"unreadable_file_as_name",
         p.program,
         {{"g.grd", grid, Entry::unreadable_file}},
         answers("g.grd"),
         SIGABRT,
         failed_open(EACCES, "g.grd"),
         p.prompts,
         true,
         {},
         true},
        {"name_line_of_10_MB",
         p.program,
         {{"g.grd", grid}},
         answers(name_10_mb),
         SIGABRT,
         name_too_long,
         p.prompts},
        {"name_through_a_missing_directory",
         p.program,
         {{"g.grd", grid}},
         answers("no/such/g.grd"),
         SIGABRT,
         failed_open(ENOENT, "no/such/g.grd"),
         p.prompts},
        {"name_through_a_file",
         p.program,
         {{"g.grd", grid}},
         answers("g.grd/g.grd"),
         SIGABRT,
         failed_open(ENOTDIR, "g.grd/g.grd"),
         p.prompts},
        {"output_name_is_a_directory",
         p.program,
         {{"g.grd", grid}, {p.output, "", Entry::directory}},
         answers("g.grd"),
         SIGABRT,
         report("list output start: can't write file", 1, p.output, "list io", "writing"),
         p.last_line,
         false},
    };
    // Null values and a slash leave their depths as they were before the read: zero.
    const std::string zeros =
        p.program == "gridthin"
            ? "      1.00      0.00      3.00\n      4.00      5.00      0.00\n"
            : "      1.0000      0.0000      3.0000\n      4.0000      5.0000      0.0000\n";
    rows.push_back({"null_values_in_rows",
                    p.program,
                    {{"g.grd", head + "1 ,, 3\n4 5 /\n"}},
                    answers("g.grd"),
                    0,
                    "",
                    p.finished,
                    false,
                    {{p.output, coordinates_written + zeros}}});
    // A name with path separators reads the file there; gridthin's output goes beside it,
    // slopefix's into the working directory.
    const std::string output = p.program == "gridthin" ? "sub/g.grd.s" : p.output;
    rows.push_back({"name_with_path_separators",
                    p.program,
                    {{"sub", "", Entry::directory}, {"sub/g.grd", grid}},
                    answers("sub/g.grd"),
                    0,
                    "",
                    p.finished,
                    false,
                    {{output, coordinates_written + p.depths}}});
    return rows;
}

const std::string raster_header =
    "ncols 3\nnrows 2\nxllcorner 10\nyllcorner -5\ncellsize 1\nNODATA_value -9999\n";
const std::string raster_echo =
    " Bathymetry filename:  ncols          3\n nrows          2\n xllcorner       10.\n"
    " yllcorner      -5.\n cellsize        1.\n NODATA_value   -9999.\n";
const std::string raster_answers = "r.asc\nout.grd\n";

std::vector<Hostile> raster_rows() {
    auto bad_raster = [](const std::string& row, const std::string& content, const std::string& out,
                         const std::string& first_line) {
        return Hostile{row,
                       "rasterimport",
                       {{"r.asc", content}},
                       raster_answers,
                       SIGABRT,
                       reading(first_line, 1, "r.asc"),
                       out};
    };
    const std::string prompt = " Bathymetry filename: ";
    const std::string raster = raster_header + "1 2 3\n4 5 6\n";
    return {
        bad_raster("binary_bytes", raster_header + "1 2 3\n4 \x01\xff\x80 6\n", raster_echo,
                   invalid_number),
        bad_raster("nul_bytes_in_a_row", raster_header + "1 2 \0 3\n4 5 6\n"s, raster_echo,
                   invalid_number),
        // NUL bytes are text to a label: the first header line is one label running to the
        // end of the file, and its value is missing.
        bad_raster("nul_bytes_only", std::string(4096, '\0'), prompt, end_of_input),
        // A label is read up to 1 MiB; one of 10 MB is no label.
        bad_raster("line_of_10_MB", std::string(ten_megabytes, 'n') + " 3\n", prompt,
                   "text too long: incomprehensible list input"),
        bad_raster("truncated_in_a_number", raster_header + "1 2 3\n4 5.2", raster_echo,
                   end_of_input),
        bad_raster("rows_shorter_than_the_header_says", raster_header + "1 2\n4 5\n", raster_echo,
                   end_of_input),
        {"directory_as_name",
         "rasterimport",
         {{"sub", "", Entry::directory}},
         "sub\nout.grd\n",
         SIGABRT,
         reading(std::string("list in: ") + std::strerror(EISDIR), 1, "sub"),
         prompt},
        {"unreadable_file_as_name",
         "rasterimport",
         {{"r.asc", raster, Entry::unreadable_file}},
         raster_answers,
         SIGABRT,
         failed_open(EACCES, "r.asc"),
         prompt,
         true,
         {},
         true},
        {"name_line_of_10_MB",
         "rasterimport",
         {{"r.asc", raster}},
         std::string(ten_megabytes, 'n') + "\nout.grd\n",
         SIGABRT,
         name_too_long,
         prompt},
        {"name_through_a_missing_directory",
         "rasterimport",
         {{"r.asc", raster}},
         "no/such/r.asc\nout.grd\n",
         SIGABRT,
         failed_open(ENOENT, "no/such/r.asc"),
         prompt},
        {"output_name_is_a_directory",
         "rasterimport",
         {{"r.asc", raster}, {"out.grd", "", Entry::directory}},
         raster_answers,
         SIGABRT,
         report("list output start: can't write file", 2, "out.grd", "list io", "writing"),
         raster_echo + " NODATA points 0\n NODATA substitute  0.\nNerivale bathymetry filename: "},
        {"null_values_in_rows",
         "rasterimport",
         {{"r.asc", raster_header + "1 ,, 3\n4 5 /\n"}},
         raster_answers,
         0,
         "",
         "Nerivale bathymetry filename: ",
         false,
         {{"out.grd", coordinates_written +
                          "     -1.00      0.00     -3.00\n     -4.00     -5.00      0.00\n"}}},
        {"names_with_path_separators",
         "rasterimport",
         {{"in", "", Entry::directory}, {"in/r.asc", raster}, {"sub", "", Entry::directory}},
         "in/r.asc\nsub/out.grd\n",
         0,
         "",
         "Nerivale bathymetry filename: ",
         false,
         {{"sub/out.grd", coordinates_written +
                              "     -1.00     -2.00     -3.00\n     -4.00     -5.00     -6.00\n"}}},
    };
}

std::vector<Hostile> all_rows() {
    std::vector<Hostile> rows = grid_rows(gridthin);
    for (Hostile& h : grid_rows(slopefix)) rows.push_back(std::move(h));
    for (Hostile& h : raster_rows()) rows.push_back(std::move(h));
    return rows;
}

class HostileInput : public testing::TestWithParam<Hostile> {};

}  // namespace

TEST_P(HostileInput, ExactReportAndIntactFiles) {
    const Hostile& h = GetParam();
    if (h.needs_unprivileged && ::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads a file of mode 000: the open cannot fail";
    TempDir dir;
    lay_out(dir.path(), h.setup);
    std::map<std::string, std::string> expected = h.written;
    for (const Entry& e : h.setup)
        expected[e.path] = e.kind == Entry::directory ? directory_mark : e.content;

    RunResult r = run(program_path(h.program), {.workdir = dir.path(), .input = h.input});

    if (h.signal) {
        EXPECT_EQ(r.signal, h.signal);
    } else {
        EXPECT_TRUE(r.exited_with(0)) << "signal " << r.signal << ", status " << r.exit_status;
    }
    EXPECT_EQ(r.err, h.err);
    if (h.out && h.out_exact) {
        EXPECT_EQ(r.out, *h.out);
    } else if (h.out) {
        EXPECT_TRUE(r.out.ends_with(*h.out)) << r.out;
    }
    for (const Entry& e : h.setup)
        if (e.kind == Entry::unreadable_file) fs::permissions(dir / e.path, fs::perms::owner_read);
    EXPECT_EQ(tree_of(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(EachProgram, HostileInput, testing::ValuesIn(all_rows()),
                         [](const testing::TestParamInfo<Hostile>& row) {
                             return row.param.program + "_" + row.param.name;
                         });

// An input whose values stay in the file (a budget smaller than the grid) is changed while
// the program asks its questions. The run either ends with a report and leaves the earlier
// output as it was, or, when the name now leads to another file, writes what it read.
TEST(HostileInput, InputChangedWhileTheQuestionsAreAsked) {
    const SettingOfPrograms one_byte("BATHYGRID_MEMORY", "1");
    const std::string raster = raster_header + "1 2 3\n4 5 6\n";
    const auto changed = [](const std::string& first_line, int unit, const std::string& name) {
        return reading(first_line, unit, name);
    };
    const struct {
        const char* what;
        const char* program;
        std::string input_name;
        std::string input;
        std::string output_name;
        std::string first_answers, pause_after, later_answers;
        std::function<void(const fs::path&)> change;
        int signal;
        std::string err;
        std::optional<std::string> output;  // nullopt: the earlier output stays
    } cases[] = {
        {"a depth changed", "gridthin", "g.grd", grid, "g.grd.s", "g.grd\n",
         "ALONG X:", "1\n1\n3\n1\n1\n2\n",
         [](const fs::path& f) { overwrite_file_at(f, static_cast<long>(grid.size()) - 2, "9"); },
         SIGABRT, changed("input changed: can't read file", 3, "g.grd"), std::nullopt},
        {"cut short", "gridthin", "g.grd", grid, "g.grd.s", "g.grd\n", "ALONG X:",
         "1\n1\n3\n1\n1\n2\n", [](const fs::path& f) { fs::resize_file(f, grid.size() - 4); },
         SIGABRT, changed(end_of_input, 3, "g.grd"), std::nullopt},
        {"name given to another file", "gridthin", "g.grd", grid, "g.grd.s", "g.grd\n",
         "ALONG X:", "1\n1\n3\n1\n1\n2\n",
         [](const fs::path& f) {
             write_file(f.string() + ".new", "3 2\n10\n11\n12\n-4\n-5\n7 7 7\n7 7 7\n");
             fs::rename(f.string() + ".new", f);
         },
         0, "", coordinates_written + gridthin.depths},
        {"a height changed", "rasterimport", "r.asc", raster, "out.grd", "r.asc\n",
         "NODATA substitute", "out.grd\n",
         [&raster](const fs::path& f) {
             overwrite_file_at(f, static_cast<long>(raster.size()) - 2, "9");
         },
         SIGABRT, changed("input changed: can't read file", 1, "r.asc"), std::nullopt},
        {"cut short", "rasterimport", "r.asc", raster, "out.grd", "r.asc\n", "NODATA substitute",
         "out.grd\n", [&raster](const fs::path& f) { fs::resize_file(f, raster.size() - 4); },
         SIGABRT, changed(end_of_input, 1, "r.asc"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", " + c.what);
        TempDir dir;
        write_file(dir / c.input_name, c.input);
        write_file(dir / c.output_name, "an earlier output\n");
        const RunResult r =
            run(program_path(c.program), {.workdir = dir.path(),
                                          .input = c.first_answers,
                                          .during_pause = [&] { c.change(dir / c.input_name); },
                                          .pause_after = c.pause_after,
                                          .rest_of_input = c.later_answers});
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir / c.output_name), c.output.value_or("an earlier output\n"));
        EXPECT_EQ(tree_of(dir.path()).size(), 2u);
    }
}
