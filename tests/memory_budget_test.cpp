// The memory budget: how BATHYGRID_MEMORY is read, and that gridthin and rasterimport
// write the same console, the same files and the same failure reports whether they hold
// the values in memory or leave them in the file and read them again.
#include "gridio/memory_budget.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/file_tree.h"
#include "tests/support/grid_texts.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"

using namespace gridio;
using namespace testsupport;

namespace {

TEST(MemoryBudget, SizesAreReadAsWrittenOrRefused) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* text;
        std::optional<std::uint64_t> size;
    } cases[] = {
        {"1", 1},
        {"4096", 4096},
        {"64K", 64ull << 10},
        {"64k", 64ull << 10},
        {"64M", 64ull << 20},
        {"16MB", 16ull << 20},
        {"16MiB", 16ull << 20},
        {"2G", 2ull << 30},
        {"3t", 3ull << 40},
        {"100B", 100},
        {"unlimited", most},
        {"18446744073709551615", most},
        {"16777215T", 16777215ull << 40},
        {"16777216T", std::nullopt},  // 2^64 bytes
        {"18446744073709551616", std::nullopt},
        {"0", std::nullopt},
        {"0M", std::nullopt},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"-64M", std::nullopt},
        {" 64M", std::nullopt},
        {"64M ", std::nullopt},
        {"64 M", std::nullopt},
        {"1.5G", std::nullopt},
        {"64X", std::nullopt},
        {"64MBB", std::nullopt},
        {"64iB", std::nullopt},
        {"Unlimited", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_memory_size(c.text), c.size) << '"' << c.text << '"';
}

// One run of a program: its input file, its answers and the files it may write.
struct ProgramRun {
    std::string what;
    std::string program;
    std::string input_name;
    std::string input;
    std::string answers;
    std::vector<std::string> setup_directories{};  // made before the run
    int signal = 0;                                // how the run ends: 0 or SIGABRT
};

ProgramRun failing(ProgramRun r) {
    r.signal = SIGABRT;
    return r;
}

struct Outcome {
    RunResult result;
    std::map<std::string, std::string> tree;  // the directory afterwards
};

Outcome run_with_budget(const ProgramRun& r, const std::string& budget) {
    const SettingOfPrograms setting("BATHYGRID_MEMORY", budget);
    TempDir dir;
    write_file(dir / r.input_name, r.input);
    for (const std::string& d : r.setup_directories) std::filesystem::create_directory(dir / d);
    Outcome o{run(program_path(r.program), {.workdir = dir.path(), .input = r.answers}), {}};
    o.tree = tree_of(dir.path());
    return o;
}

std::string thin_answers(int xs, int i1, int i2, int ys, int j1, int j2) {
    return "g.grd\n" + std::to_string(xs) + "\n" + std::to_string(i1) + "\n" + std::to_string(i2) +
           "\n" + std::to_string(ys) + "\n" + std::to_string(j1) + "\n" + std::to_string(j2) + "\n";
}

ProgramRun thin(std::string what, std::string grid, std::string answers) {
    return {std::move(what), "gridthin", "g.grd", std::move(grid), std::move(answers)};
}
ProgramRun import(std::string what, std::string raster, std::string answers = "r.asc\nout.grd\n") {
    return {std::move(what), "rasterimport", "r.asc", std::move(raster), std::move(answers)};
}

// The text with its last value replaced by letters.
std::string last_value_bad(std::string text) {
    text.resize(text.find_last_of(' ') + 1);
    return text + "abc\n";
}

std::string cut_before_end(std::string text, std::size_t bytes) {
    text.resize(text.size() - bytes);
    return text;
}

TEST(MemoryBudget, EveryBudgetGivesTheSameConsoleFilesAndReports) {
    const std::string grid = grid_text(9001, 12);  // rows of two records and one value
    const std::string small_grid = grid_text(40, 30);
    const std::string raster = raster_text(5000, 9, -9999, 4, 17);
    std::vector<ProgramRun> runs = {
        thin("full copy", grid, thin_answers(1, 1, 9001, 1, 1, 12)),
        thin("window by 4 and 3", small_grid, thin_answers(4, 3, 40, 3, 2, 29)),
        thin("one row, one column", small_grid, thin_answers(1, 7, 7, 5, 13, 13)),
        thin("reversed window, negative strides", small_grid, thin_answers(-4, 40, 3, -3, 29, 2)),
        failing(thin("bad value in the last row", last_value_bad(small_grid),
                     thin_answers(1, 1, 40, 1, 1, 30))),
        failing(thin("file ends early", cut_before_end(small_grid, 100),
                     thin_answers(1, 1, 40, 1, 1, 30))),
        failing(thin("count below 1", " 40 0\n1\n", thin_answers(1, 1, 40, 1, 1, 30))),
        failing(thin("bad answer after the reading", small_grid, "g.grd\n2\nabc\n")),
        failing(
            thin("window index outside the grid", small_grid, thin_answers(1, 1, 41, 1, 1, 30))),
        import("raster with no-data values", raster),
        failing(import("bad value in the last row", last_value_bad(raster))),
        failing(import("raster ends early", cut_before_end(raster, 1000))),
        failing(import(
            "row count below 1",
            "ncols 3\nnrows 0\nxllcorner 1\nyllcorner 2\ncellsize 1\nNODATA_value 0\n1 2 3\n")),
        failing(import("end of answers before the output name", raster, "r.asc\n")),
    };
    runs.push_back(failing(
        thin("output name taken by a directory", small_grid, thin_answers(2, 1, 40, 2, 1, 30))));
    runs.back().setup_directories = {"g.grd.s"};
    runs.push_back(failing(import("output name taken by a directory", raster)));
    runs.back().setup_directories = {"out.grd"};
    for (const ProgramRun& r : runs) {
        SCOPED_TRACE(r.program + ", " + r.what);
        const Outcome whole = run_with_budget(r, "unlimited");
        EXPECT_EQ(whole.result.signal, r.signal) << whole.result.err;
        // Budgets of one row and of a few rows to a batch, and of whole small grids.
        for (const char* budget : {"1", "3000", "64K", "16M"}) {
            SCOPED_TRACE(std::string("budget ") + budget);
            const Outcome o = run_with_budget(r, budget);
            EXPECT_EQ(o.result.signal, whole.result.signal);
            EXPECT_EQ(o.result.exit_status, whole.result.exit_status);
            EXPECT_EQ(o.result.out, whole.result.out);
            EXPECT_EQ(o.result.err, whole.result.err);
            EXPECT_TRUE(o.tree == whole.tree) << "the files differ";
        }
    }
}

// Thinning by 4 within a budget far below the grid's values holds about the budget and
// the kept nodes, on the machine's threads and on far more threads than the budget gives
// each a block to read ahead; held in memory, the grid alone takes more. The thinned grid
// is the same on every run.
TEST(MemoryBudget, ThinningWithinABudgetHoldsTheBudgetAndTheKeptNodes) {
    if (address_sanitizer) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
    constexpr int n = 1500;
    const std::uint64_t grid_kb = std::uint64_t{n} * n * sizeof(double) / 1024;
    const std::uint64_t kept_kb = std::uint64_t{n / 4} * (n / 4) * sizeof(double) / 1024;
    const std::uint64_t fixed_kb = 8 * 1024;  // program, libraries, unit buffers
    const struct {
        const char* budget;
        const char* threads;  // BATHYGRID_THREADS, or nullptr for the machine's cores
    } runs[] = {{"unlimited", nullptr}, {"2M", nullptr}, {"2M", "64"}, {"2M", "256"}};
    TempDir dir;
    write_file(dir / "g.grd", grid_text(n, n));
    std::optional<std::string> first_thinned;
    for (const auto& c : runs) {
        SCOPED_TRACE(std::string("budget ") + c.budget + ", threads " +
                     (c.threads ? c.threads : "of the machine"));
        const SettingOfPrograms budget("BATHYGRID_MEMORY", c.budget);
        std::optional<SettingOfPrograms> threads;
        if (c.threads) threads.emplace("BATHYGRID_THREADS", c.threads);
        const std::string peak_file = (dir / "peak").string();
        const RunResult r = run(PEAK_MEMORY, {.workdir = dir.path(),
                                              .input = thin_answers(4, 1, n, 4, 1, n),
                                              .arguments = {peak_file, program_path("gridthin")}});
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        const std::uint64_t peak_kb = std::stoull(read_file(peak_file));
        if (std::string(c.budget) == "unlimited")
            EXPECT_GT(peak_kb, grid_kb);
        else
            EXPECT_LT(peak_kb, 2 * 1024 + kept_kb + fixed_kb);
        const std::string thinned = read_file(dir / "g.grd.s");
        if (!first_thinned) first_thinned = thinned;
        EXPECT_TRUE(thinned == *first_thinned) << "the files differ";
    }
}

// Held in memory, a grid or raster of more values than any memory holds is refused at
// once (113 "out of free space"); within a budget its values would stay in the file, so
// the run reads on and meets the file's end.
TEST(MemoryBudget, CountsNoMemoryHoldsAreReadOnWithinABudget) {
    const auto end_of_file_in = [](const std::string& name) {
        return "list in: end of file\napparent state: unit 1 named " + name +
               "\nlast format: list io\nlately reading sequential formatted external IO\n";
    };
    const std::string raster_header =
        "ncols 20000000\nnrows 20000000\nxllcorner 1\n"
        "yllcorner 2\ncellsize 1\nNODATA_value 0\n1 2 3\n";
    const ProgramRun runs[] = {
        failing(thin("counts past the address space", " 20000000 20000000\n1 2 3\n",
                     thin_answers(1, 1, 1, 1, 1, 1))),
        failing(import("counts past the address space", raster_header)),
    };
    const std::string reports[] = {end_of_file_in("g.grd"), end_of_file_in("r.asc")};
    for (std::size_t k = 0; k < std::size(runs); ++k) {
        SCOPED_TRACE(runs[k].program);
        const Outcome o = run_with_budget(runs[k], "64M");
        EXPECT_EQ(o.result.signal, SIGABRT);
        EXPECT_EQ(o.result.err, reports[k]);
        EXPECT_EQ(o.tree.size(), 1u);
    }
}

}  // namespace
