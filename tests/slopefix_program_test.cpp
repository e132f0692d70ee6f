// slopefix as a whole process: complete console transcripts and "Bat.corrected" files of
// small grids, failures of the dialogue, and grids wider than 4500 columns.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

using namespace testsupport;

namespace {

std::string golden(const std::string& file) {
    return read_file(source_path("tests/golden/slopefix/" + file));
}

RunResult run_slopefix(const TempDir& dir, const std::string& input) {
    return run(program_path("slopefix"), {.workdir = dir.path(), .input = input});
}

struct GoldenCase {
    const char* name;  // <name>.console and <name>.corrected
    const char* grid;  // grid file given to the run
    const char* answers;
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name << ": grid " << c.grid << ", answers "
        << testing::PrintToString(std::string(c.answers));
}

const GoldenCase golden_cases[] = {
    {"both_passes", "both_passes.grid", "0.5\n1\n1\n"},
    {"shallow_cell_and_wrap", "shallow_cell.grid", "7\n5\n0.07\n"},
    {"shallow_cell_kept", "shallow_cell.grid", "7\n5\n0.1\n"},
    {"one_column", "one_column.grid", "0\n1\n2\n"},
};

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, ConsoleAndCorrectedGridMatchByteForByte) {
    const GoldenCase& c = GetParam();
    TempDir dir;
    write_file(dir / c.grid, golden(c.grid));
    const RunResult r = run_slopefix(dir, std::string(c.answers) + c.grid + "\n");
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, golden(std::string(c.name) + ".console"));
    EXPECT_EQ(read_file(dir / "Bat.corrected"), golden(std::string(c.name) + ".corrected"));
}

INSTANTIATE_TEST_SUITE_P(Slopefix, Golden, testing::ValuesIn(golden_cases),
                         [](const testing::TestParamInfo<GoldenCase>& row) {
                             return row.param.name;
                         });

TEST(SlopefixProgram, ReplacesAnEarlierCorrectedFile) {
    TempDir dir;
    write_file(dir / "g", golden("one_column.grid"));
    write_file(dir / "Bat.corrected", std::string(5000, 'x') + "\n");
    const RunResult r = run_slopefix(dir, "0\n1\n2\ng\n");
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(read_file(dir / "Bat.corrected"), golden("one_column.corrected"));
}

// A failed answer or grid read ends the run through the abort, before any file is
// written.
TEST(SlopefixProgram, FailedReadsAbortBeforeWritingAnything) {
    const struct {
        const char* input;
        const char* out;
    } rows[] = {
        {"abc\n", " Max wave height estimate:\n"},
        {"0\n", " Max wave height estimate:\n Minimum depth in computation:\n"},
        {"0\n1\n1\nmissing.grid\n",
         " Max wave height estimate:\n Minimum depth in computation:\n Steepness threshold:\n"
         " Reading Bathymetry\n Bathymetry filename: "},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const RunResult r = run_slopefix(dir, row.input);
        EXPECT_EQ(r.signal, SIGABRT) << row.input;
        EXPECT_EQ(r.out, row.out);
        EXPECT_NE(r.err, "");
        EXPECT_FALSE(std::filesystem::exists(dir / "Bat.corrected"));
    }
}

// hmin below 0 with a threshold of 0: wet depths of 0 and below and 0/0 replacements;
// every depth written is still a number.
TEST(SlopefixProgram, NegativeHminAndZeroThresholdWriteOnlyNumbers) {
    TempDir dir;
    write_file(dir / "g",
               "5 4\n0 1 2 3 4\n3 2 1 0\n"
               "0 -0.5 0 3 0\n-0.5 0 0 -2 0\n0 0 -0.9 0 0\n5 -5 0 0 -0.5\n");
    const RunResult r = run_slopefix(dir, "0\n-1\n0\ng\n");
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_NE(r.out.find(" point: i,j="), std::string::npos);
    std::istringstream file(read_file(dir / "Bat.corrected"));
    std::string header, token;
    std::getline(file, header);
    EXPECT_EQ(header, " 5 4");
    int values = 0;
    while (file >> token) {
        EXPECT_EQ(token.find_first_not_of("-.0123456789"), std::string::npos) << token;
        ++values;
    }
    EXPECT_EQ(values, 5 + 4 + 20);
}

// 4502 columns: the storage follows the grid. The steep node in column 4501 is the
// last one the X pass visits, and each row is written as records of 4500 and 2 fields.
TEST(SlopefixProgram, GridWiderThan4500Columns) {
    constexpr int nx = 4502;
    std::string grid = std::to_string(nx) + " 3\n";
    for (int i = 0; i < nx; ++i) grid += "0.001\n";  // equal longitudes: zero X spacing
    grid += "0.002\n0.001\n0\n";
    for (int j = 3; j >= 1; --j) {
        for (int i = 1; i <= nx; ++i) grid += (j == 2 && i == 4501) ? "2 " : "200 ";
        grid += "\n";
    }
    TempDir dir;
    write_file(dir / "g", grid);
    const RunResult r = run_slopefix(dir, "0\n1\n1\ng\n");
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_NE(r.out.find(" Corrections along X\n 1 point: i,j= 4501 2\n"
                         " Original :  200.  2.  200.\n Corrected:  200.  200.  200.\n"
                         " Corrections along Y\n"),
              std::string::npos)
        << r.out;
    // Zero X spacings make every candidate 0; the first node visited is reported.
    EXPECT_NE(r.out.find(" Maximum dt=  0.\n at depth  200.m; i,j= 1 1\n"), std::string::npos)
        << r.out;

    std::istringstream file(read_file(dir / "Bat.corrected"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u + nx + 3 + 3 * 2);
    EXPECT_EQ(lines[0], " 4502 3");
    std::string full_row;
    for (int i = 0; i < 4500; ++i) full_row += "    200.0000";
    for (std::size_t k = 1 + nx + 3; k < lines.size(); k += 2) {
        EXPECT_EQ(lines[k], full_row);
        EXPECT_EQ(lines[k + 1], "    200.0000    200.0000");
    }
}

}  // namespace
