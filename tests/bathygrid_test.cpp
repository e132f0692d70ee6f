// The bathygrid front end: each subcommand writes byte for byte what the program gives for
// the same answers through its dialogue; usage errors and refusals end with their exact
// message and status, leaving the file tree as it was; failures show the program's report
// with advice; runs in one folder never share a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/process.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Runs the built bathygrid in `dir` with `arguments` and no standard input; callers check its
// status with exited_with and compare `out` and `err` as exact text.
RunResult bathygrid(const fs::path& dir, std::vector<std::string> arguments) {
    return run(program_path("bathygrid"), {.workdir = dir, .arguments = std::move(arguments)});
}

// Runs `program` in `dir` with `answers` on its standard input; it must succeed.
void through_dialogue(const char* program, const fs::path& dir, const std::string& answers) {
    // The answers go to standard input with no arguments, so `answers` must hold one line per
    // question in the order the program asks them. A failed assertion here ends only this helper,
    // and the calling test goes on.
    RunResult r = run(program_path(program), {.workdir = dir, .input = answers});
    ASSERT_TRUE(r.exited_with(0)) << program << ": " << r.err;
}

// Ends each answer with a newline, so {"r.grd", "1"} becomes "r.grd\n1\n". An empty vector gives
// an empty string.
std::string lines(const std::vector<std::string>& answers) {
    std::string text;
    for (const std::string& a : answers) text += a + "\n";
    return text;
}

// A raster of nx × ny cells with varied heights, deep water in the west, some single
// steep pinnacles, and no-data cells.
std::string varied_raster(int nx, int ny) {
    // Writes the six header lines of an ASCII raster (column and row counts, lower-left corner,
    // cell size, no-data marker), followed by `ny` rows of `nx` integers.
    std::string text = "ncols " + std::to_string(nx) + "\nnrows " + std::to_string(ny) +
                       "\nxllcorner -170.5\nyllcorner 10.25\ncellsize 0.01\nNODATA_value -9999\n";
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            // The base height grows along both axes and wraps modulo 3000, so the raster holds
            // both deep and shallow values. For example, at i = 10, j = 1: (70 + 13) % 3000 = 83
            // and 10 / 2 = 5, so the height is -4000 + 83 + 5 = -3912.
            int height = -4000 + (i * 7 + j * 13) % 3000 + i / 2;
            if ((i * 31 + j * 17) % 97 == 0) height = -5;  // a shallow pinnacle in deep water
            // This check runs after the pinnacle check, so no-data wins where both hold. At i = 0,
            // j = 0 both conditions are true (0 % 97 and 0 % 211), and the cell ends as -9999.
            if ((i + 3 * j) % 211 == 0) height = -9999;    // no data
            // After every 1000th value of a row (i % 1000 == 999) a newline is written instead of
            // a blank. A 4601-column row is therefore spread over five text lines: four of 1000
            // values and one of 601.
            text += std::to_string(height) + ((i % 1000 == 999) ? "\n" : " ");
        }
        // Ends the row. When nx is not a multiple of 1000, the row's last value was followed by a
        // blank, so the line ends with a trailing blank.
        text += "\n";
    }
    return text;
}

// Resolved against the source tree rather than the test's working folder, so each test copies it
// or passes its full path.
const fs::path example_raster = source_path("examples/topobathy.asc");

}  // namespace

// Runs rasterimport, gridthin and slopefix through their dialogues, then the same work through
// bathygrid's prepare, thin and fix, and compares the files byte for byte. Each raster gets its
// own pair of temporary folders.
TEST(Bathygrid, EachSubcommandWritesWhatTheProgramWritesThroughItsDialogue) {
    struct Raster {
        const char* what;
        std::string content;
        // Indices are 1-based and both ends are included: 61 to 220 is 220 - 61 + 1 = 160 columns.
        std::vector<std::string> x_range, y_range;  // window of the thin step: first, last
        // Either one stride for both axes or "NX,NY": "1,2" keeps every column and every second
        // row, matching `strides` {"1", "2"}.
        std::string stride;                         // --stride
        std::vector<std::string> strides;           // dialogue strides: X, Y
    };
    std::string bundled = read_file(example_raster);
    // The second raster has 4601 columns, so each of its rows is written over several text lines.
    // Its window starts at column 3 and row 2 and keeps every second row.
    const Raster rasters[] = {
        {"the bundled raster", bundled, {"61", "220"}, {"1", "60"}, "1", {"1", "1"}},
        {"a raster of 4601 columns",
         varied_raster(4601, 12),
         {"3", "4601"},
         {"2", "12"},
         "1,2",
         {"1", "2"}},
    };
    for (const Raster& r : rasters) {
        SCOPED_TRACE(r.what);
        // The dialogue chain.
        TempDir chain;
        write_file(chain / "r.asc", r.content);
        // rasterimport asks for the raster's name, then for the name of the grid it writes.
        through_dialogue("rasterimport", chain.path(), "r.asc\nr.grd\n");
        // gridthin asks for the grid, then for stride, first and last index along X, then the same
        // three along Y. It writes its result beside the grid as r.grd.s.
        through_dialogue("gridthin", chain.path(),
                         lines({"r.grd", r.strides[0], r.x_range[0], r.x_range[1], r.strides[1],
                                r.y_range[0], r.y_range[1]}));
        // slopefix asks for wave height, minimum depth and steepness threshold before the grid's
        // name, and always writes Bat.corrected.
        through_dialogue("slopefix", chain.path(), "2\n5\n0.3\nr.grd.s\n");
        const std::string imported = read_file(chain / "r.grd");
        const std::string thinned = read_file(chain / "r.grd.s");
        // This must be read before the next slopefix run, which writes Bat.corrected again with
        // other parameters.
        const std::string fixed = read_file(chain / "Bat.corrected");
        // Corrects the whole imported grid, not the thinned one. Its output is the reference for
        // bathygrid's fix below.
        through_dialogue("slopefix", chain.path(), "1.5\n3\n0.25\nr.grd\n");
        const std::string fixed_whole = read_file(chain / "Bat.corrected");

        // The same work through bathygrid, with names holding blanks.
        TempDir front;
        // Blanks in both the raster's and the output's names check that names reach the programs
        // whole.
        const fs::path raster = front / "my raster.asc";
        write_file(raster, r.content);
        // Builds "FIRST:LAST" from the dialogue's two answers, e.g. "61:220".
        const std::string x = r.x_range[0] + ":" + r.x_range[1],
                          y = r.y_range[0] + ":" + r.y_range[1];
        // With --keep, prepare leaves its intermediate grids beside the output, named with the
        // suffixes .import.grd and .thin.grd. The checks below compare each one with its dialogue
        // counterpart.
        RunResult prepare =
            bathygrid(front.path(), {"prepare", "--nodes-at-corners", raster.string(), "--x", x,
                                     "--y", y, "--stride", r.stride, "--hwave", "2", "--hmin", "5",
                                     "--thres", "0.3", "--keep", "-o", "all fixed.grd"});
        ASSERT_TRUE(prepare.exited_with(0)) << prepare.err;
        EXPECT_EQ(read_file(front / "all fixed.grd.import.grd"), imported);
        EXPECT_EQ(read_file(front / "all fixed.grd.thin.grd"), thinned);
        EXPECT_EQ(read_file(front / "all fixed.grd"), fixed);

        // Thins the kept import on its own. The result must equal the chain's thinned grid, just
        // as prepare's thin step did.
        RunResult thin =
            bathygrid(front.path(), {"thin", "all fixed.grd.import.grd", "--x", x, "--y", y,
                                     "--stride", r.stride, "-o", "thin out.grd"});
        ASSERT_TRUE(thin.exited_with(0)) << thin.err;
        EXPECT_EQ(read_file(front / "thin out.grd"), thinned);

        // Uses the second slopefix run's parameters on the import, so it is compared with
        // `fixed_whole` and not with `fixed`.
        RunResult fix =
            bathygrid(front.path(), {"fix", "all fixed.grd.import.grd", "--hwave", "1.5", "--hmin",
                                     "3", "--thres", "0.25", "-o", "fix out.grd"});
        ASSERT_TRUE(fix.exited_with(0)) << fix.err;
        EXPECT_EQ(read_file(front / "fix out.grd"), fixed_whole);

        std::map<std::string, std::string> tree = tree_of(front.path());
        // Six entries: my raster.asc, all fixed.grd and its two kept intermediates, thin out.grd
        // and fix out.grd. A Bat.corrected or a working folder left behind would raise the count.
        EXPECT_EQ(tree.size(), 6u) << "the raster and the five grids; no working folder is left";
    }
}

// A budget smaller than the grids (their values read twice instead of held) and no
// budget at all give the same files.
TEST(Bathygrid, MemoryBudgetIsPassedOnAndChangesNoByte) {
    TempDir dir;
    write_file(dir / "r.asc", varied_raster(4601, 12));
    // No window, so the whole raster is imported; stride 2 thins both axes. The -o and the
    // optional --memory are appended per run.
    const std::vector<std::string> prepare = {"prepare", "--nodes-at-corners",
                                              "r.asc",   "--stride",
                                              "2",       "--hwave",
                                              "2",       "--hmin",
                                              "5",       "--thres",
                                              "0.3",     "--keep"};
    // Thins the import kept by prepare, so this must run after prepare in each pass.
    const std::vector<std::string> thin = {"thin",  "out.grd.import.grd", "--stride", "3", "--x",
                                           "2:4600"};
    std::map<std::string, std::string> written;
    // The empty budget must come first: its pass records the reference files in `written`, which
    // the "1" and "64K" passes are then compared against.
    for (const std::string memory : {"", "1", "64K"}) {
        SCOPED_TRACE("--memory " + memory);
        std::vector<std::string> more;
        // For the first pass `more` stays empty, so no --memory option is passed at all.
        if (!memory.empty()) more = {"--memory", memory};
        std::vector<std::string> arguments = prepare;
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.insert(arguments.end(), {"-o", "out.grd"});
        RunResult r = bathygrid(dir.path(), arguments);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        arguments = thin;
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.insert(arguments.end(), {"-o", "thin.grd"});
        r = bathygrid(dir.path(), arguments);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        for (const char* name : {"out.grd", "out.grd.import.grd", "out.grd.thin.grd", "thin.grd"}) {
            const std::string content = read_file(dir / name);
            // An empty file would pass the equality check against an equally empty reference, so
            // emptiness is refused first.
            ASSERT_FALSE(content.empty()) << name;
            if (memory.empty())
                written[name] = content;
            else
                EXPECT_TRUE(content == written[name]) << name << " differs";
        }
    }
}

TEST(Bathygrid, DegreeRangesPickTheNearestNodes) {
    // The window of columns 61 to 220 and rows 1 to 60 of the bundled raster, given in
    // degrees, with a western longitude and bounds a little off the nodes.
    TempDir dir;
    write_file(dir / "r.asc", read_file(example_raster));
    through_dialogue("rasterimport", dir.path(), "r.asc\nr.grd\n");
    // Stride 1 on both axes with columns 61 to 220 and rows 1 to 60 gives the reference r.grd.s.
    // The degree bounds below must select exactly these nodes.
    through_dialogue("gridthin", dir.path(), "r.grd\n1\n61\n220\n1\n1\n60\n");
    RunResult r = bathygrid(dir.path(), {"thin", "r.grd", "--lon=-125.004:-122.352", "--lat",
                                         "48.01:49.003", "-o", "w.grd"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(read_file(dir / "w.grd"), read_file(dir / "r.grd.s"));
    // 160 x 60 is 220 - 61 + 1 columns by 60 - 1 + 1 rows. Without --verbose, stdout holds only
    // this one summary line.
    EXPECT_EQ(r.out, "thin: w.grd: 160 x 60 nodes\n");
}

TEST(Bathygrid, SummaryLinesLogAndVerboseDialogue) {
    TempDir dir;
    RunResult r =
        bathygrid(dir.path(), {"prepare", "--nodes-at-corners", example_raster.string(), "--x",
                               "61:220", "--y", "1:60", "--hwave", "2", "--hmin", "5", "--thres",
                               "0.3", "-o", "out.grd", "--log", "run.log"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    // One line per step of prepare. The thin step names "the imported grid" because, without
    // --keep, the intermediate grid is not left under a name of the user's.
    EXPECT_EQ(r.out,
              "import: 240 x 118 nodes, 0 no-data values replaced by 0 (0 % of the nodes)\n"
              "thin: the imported grid: 160 x 60 nodes\n"
              "fix: out.grd: 68 corrections; largest stable time step 22.3044109 s at i,j = 9 23 "
              "(235.1333 E, 48.3833 N), depth 311.43 m\n");
    const std::string log = read_file(dir / "run.log");
    // Each program's console with the answers written in after their questions, files by
    // the names the user gave.
    EXPECT_TRUE(log.starts_with(" Bathymetry filename: " + example_raster.string() +
                                "\n ncols          240\n"))
        << log.substr(0, 200);
    // The import's output question is answered with import.grd, the name used for the intermediate
    // grid in the dialogue.
    EXPECT_NE(log.find("Nerivale bathymetry filename: import.grd\n Reading Bathymetry\n"),
              std::string::npos);
    EXPECT_NE(log.find(" ALONG X:\n Saving grid every n-th node, n=\n1\n ... starting from:\n61\n "
                       "61  235.degr E\n"),
              std::string::npos);
    EXPECT_NE(log.find(" Max wave height estimate:\n2\n Minimum depth in computation:\n5\n "
                       "Steepness threshold:\n0.3\n"),
              std::string::npos);
    // The largest stable time step and its place in the log's last lines are the same numbers as
    // in the fix summary above.
    EXPECT_TRUE(
        log.ends_with(" Writing surface into file Bat.corrected\n Maximum dt=  22.3044109\n"
                      " at depth  311.43m; i,j= 9 23\n"));

    // A second correction of the corrected grid: its summary counts the corrections that
    // its dialogue shows; --verbose shows that dialogue instead of the summary.
    RunResult again =
        bathygrid(dir.path(), {"fix", "out.grd", "--hwave", "2", "--hmin", "5", "--thres", "0.3",
                               "-o", "again.grd", "--log", "again.log"});
    ASSERT_TRUE(again.exited_with(0)) << again.err;
    const std::string again_log = read_file(dir / "again.log");
    int corrections = 0;
    // Each find starts one character past the previous match's start, so the same match is never
    // counted twice. For matches at offsets 10 and 50 the loop counts 2 and stops when find
    // returns npos.
    for (std::size_t at = 0; (at = again_log.find(" point: i,j=", at)) != std::string::npos; ++at)
        ++corrections;
    EXPECT_GT(corrections, 0);
    EXPECT_EQ(again.out,
              "fix: again.grd: " + std::to_string(corrections) +
                  " corrections; largest stable time step 22.3044109 s at i,j = 9 23 (235.1333 E, "
                  "48.3833 N), depth 311.43 m\n");
    // The same fix as the logged run, with --verbose instead of --log. Its stdout must equal the
    // log file's text.
    RunResult verbose = bathygrid(dir.path(), {"fix", "out.grd", "--hwave", "2", "--hmin", "5",
                                               "--thres", "0.3", "-o", "again.grd", "--verbose"});
    ASSERT_TRUE(verbose.exited_with(0)) << verbose.err;
    EXPECT_EQ(verbose.out, again_log);
    // The fix dialogue asks its three parameters before the grid name, in the same order as the
    // slopefix answers at the top of the file.
    EXPECT_TRUE(again_log.starts_with(
        " Max wave height estimate:\n2\n Minimum depth in computation:\n5\n"
        " Steepness threshold:\n0.3\n Reading Bathymetry\n Bathymetry filename: out.grd\n"))
        << again_log.substr(0, 300);
}

namespace {

// A program's console with each answer written in after its question, in order, as a
// terminal shows the dialogue: `asked` is the console text that ends each question.
std::string answered(const std::string& console,
                     const std::vector<std::pair<std::string, std::string>>& questions) {
    // For example, console "A? B? tail" with questions {{"A? ", "1"}, {"B? ", "2"}} gives "A?
    // 1\nB? 2\ntail".
    std::string shown;
    std::size_t from = 0;
    for (const auto& [asked, answer] : questions) {
        // The search starts at the end of the previous question, so a question asked twice, such
        // as the stride per axis, matches its next occurrence in order.
        const std::size_t at = console.find(asked, from);
        // The marker text cannot equal a program's console, so the comparison that uses it fails
        // and shows which question was missing.
        if (at == std::string::npos) return "question not asked: " + asked;
        // Copies the console from the previous question's end up to the end of this question, then
        // adds the answer on its own line.
        shown += console.substr(from, at + asked.size() - from) + answer + "\n";
        from = at + asked.size();
    }
    // Whatever the console printed after the last question is appended unchanged.
    return shown + console.substr(from);
}

}  // namespace

// --verbose shows, for each step, exactly the console of the program it stands for with the
// answers written in, so that the step can be replayed by hand.
TEST(Bathygrid, VerboseShowsEachProgramsConsoleWithTheAnswersWrittenIn) {
    TempDir dir;
    write_file(dir / "r.asc", read_file(example_raster));
    // The programs run directly here to capture their consoles in `out`; those consoles are the
    // expected --verbose output.
    RunResult imported =
        run(program_path("rasterimport"), {.workdir = dir.path(), .input = "r.asc\nr.grd\n"});
    ASSERT_TRUE(imported.exited_with(0)) << imported.err;
    // Strides 2 along X and 3 along Y, so the two stride answers differ, and `answered` must match
    // the stride question at its second occurrence.
    RunResult thinned = run(program_path("gridthin"),
                            {.workdir = dir.path(), .input = "r.grd\n2\n61\n220\n3\n1\n60\n"});
    ASSERT_TRUE(thinned.exited_with(0)) << thinned.err;
    RunResult fixed =
        run(program_path("slopefix"), {.workdir = dir.path(), .input = "2\n5\n0.3\nr.grd.s\n"});
    ASSERT_TRUE(fixed.exited_with(0)) << fixed.err;

    // gridthin asks the same three question texts for X and then for Y, so these are listed twice
    // below.
    const std::string stride = "Saving grid every n-th node, n=\n";
    const std::string from = "... starting from:\n", until = "... until:\n";
    // Each row gives a bathygrid call and the console that its dialogue counterpart printed, with
    // the answers written in.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string expected;
    } runs[] = {
        {"prepare's import",
         {"prepare", "--nodes-at-corners", "r.asc", "--hwave", "2", "--hmin", "5", "--thres", "0.3",
          "-o", "p.grd"},
         answered(imported.out, {{" Bathymetry filename: ", "r.asc"},
                                 {"Nerivale bathymetry filename: ", "import.grd"}})},
        {"thin",
         {"thin", "r.grd", "--x", "61:220", "--y", "1:60", "--stride", "2,3", "-o", "t.grd"},
         answered(thinned.out, {{" Bathymetry filename: ", "r.grd"},
                                {stride, "2"},
                                {from, "61"},
                                {until, "220"},
                                {stride, "3"},
                                {from, "1"},
                                {until, "60"}})},
        {"fix",
         {"fix", "r.grd.s", "--hwave", "2", "--hmin", "5", "--thres", "0.3", "-o", "f.grd"},
         answered(fixed.out, {{" Max wave height estimate:\n", "2"},
                              {" Minimum depth in computation:\n", "5"},
                              {" Steepness threshold:\n", "0.3"},
                              {" Bathymetry filename: ", "r.grd.s"}})},
    };
    for (const auto& each : runs) {
        SCOPED_TRACE(each.what);
        std::vector<std::string> arguments = each.arguments;
        arguments.push_back("--verbose");
        RunResult r = bathygrid(dir.path(), arguments);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        // prepare goes on after its import with the thin and fix consoles, so only the import's
        // part is checked, as a prefix.
        if (std::string(each.what) == "prepare's import")
            EXPECT_TRUE(r.out.starts_with(each.expected)) << r.out.substr(0, 600);
        else
            EXPECT_EQ(r.out, each.expected);
    }
    // The thinned grid of that dialogue is the one thin wrote.
    EXPECT_EQ(read_file(dir / "t.grd"), read_file(dir / "r.grd.s"));
    // f.grd is compared with Bat.corrected from the slopefix run of r.grd.s above.
    EXPECT_EQ(read_file(dir / "f.grd"), read_file(dir / "Bat.corrected"));
}

TEST(Bathygrid, InfoDescribesAGrid) {
    TempDir dir;
    // Depths 1, -2, 0 in the northern row and 4, 0, -6 in the southern one.
    write_file(dir / "g.grd", "3 2\n-10\n-9.5\n-9\n41\n40\n1 -2 0\n4 0 -6\n");
    RunResult r = bathygrid(dir.path(), {"info", "g.grd"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    // The X spacing in metres is 0.5 degrees × 111320 m × cos(40.5°) ≈ 55660 × 0.7604 ≈ 42324 m,
    // taken at the middle latitude. The node counts split the six depths: 1 and 4 are water, -2
    // and -6 land, and two are 0.
    EXPECT_EQ(r.out,
              "g.grd: grid file, 3 x 2 nodes\n"
              "  longitude 350 to 351 degrees E, spacing 0.5 (about 42324 m at 40.5 N)\n"
              "  latitude 40 to 41 degrees N, spacing 1 (about 111320 m)\n"
              "  depth -6 to 4 m\n"
              "  nodes 2 water, 2 land, 2 zero\n");
}

namespace {

// One refused or failed run. The arguments refer to the fixture files written before each run of
// the parameterized test below.
struct Refusal {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string err;  // exact standard error; empty: only its start is checked against `err_start`
    std::string err_start{};
};

// Shared tail of the messages for option values that do not parse as plain decimal numbers.
const std::string not_plain =
    "not a plain decimal number that single precision holds (such as 0.3 or 1e-3)\n";

std::vector<Refusal> refusals() {
    // Lacks --thres, so rows append one through `with`, and "a missing threshold" uses it as it
    // stands.
    const std::vector<std::string> fix = {"fix",     "g.grd", "-o",     "out.grd",
                                          "--hwave", "2",     "--hmin", "5"};
    // Takes `base` by value, so each row extends its own copy and `fix` stays unchanged.
    auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    // Usage refusals end with status 2. The last two rows end with status 1: the grid reader or
    // writer fails midway, and the runtime's report comes before bathygrid's advice. Raster bounds
    // are cell centres: xllcorner 10 with cellsize 1 over 3 columns gives 10.5 to 12.5.
    return {
        {"a comma for a point", with(fix, {"--thres", "0,3"}), 2,
         "bathygrid: --thres \"0,3\": " + not_plain},
        {"trailing text", with(fix, {"--thres", "0.3m"}), 2,
         "bathygrid: --thres \"0.3m\": " + not_plain},
        {"beyond single precision",
         {"fix", "g.grd", "-o", "out.grd", "--hwave", "1e39", "--hmin", "5", "--thres", "1"},
         2,
         "bathygrid: --hwave \"1e39\": " + not_plain},
        {"not a number",
         {"fix", "g.grd", "-o", "out.grd", "--hwave", "2", "--hmin", "nan", "--thres", "1"},
         2,
         "bathygrid: --hmin \"nan\": " + not_plain},
        {"a threshold of 0", with(fix, {"--thres", "0"}), 2,
         "bathygrid: --thres \"0\": must be above 0\n"},
        {"a negative threshold", with(fix, {"--thres=-0.3"}), 2,
         "bathygrid: --thres \"-0.3\": must be above 0\n"},
        {"a missing threshold", fix, 2,
         "--thres is required\nRun with --help for more information.\n"},
        {"a missing file",
         {"fix", "nosuch.grd", "-o", "out.grd", "--hwave", "2", "--hmin", "5", "--thres", "0.3"},
         2,
         "bathygrid: GRID nosuch.grd: no such file\n"},
        {"the output is the input",
         {"thin", "g.grd", "-o", "g.grd"},
         2,
         "bathygrid: -o g.grd: is the input file itself\n"},
        {"the output is a link to the input",
         {"thin", "g.grd", "-o", "link.grd"},
         2,
         "bathygrid: -o link.grd: is the input file itself\n"},
        {"the output is a folder",
         {"thin", "g.grd", "-o", "sub"},
         2,
         "bathygrid: -o sub: is a folder\n"},
        {"the output's folder is missing",
         {"thin", "g.grd", "-o", "nosuch/out.grd"},
         2,
         "bathygrid: -o nosuch/out.grd: no folder nosuch\n"},
        {"a window outside the grid",
         {"thin", "g.grd", "--x", "1:4", "-o", "out.grd"},
         2,
         "bathygrid: --x 1:4: the grid has 3 columns\n"},
        {"a reversed window",
         {"thin", "g.grd", "--y", "2:1", "-o", "out.grd"},
         2,
         "bathygrid: --y \"2:1\": not FIRST:LAST with 1 <= FIRST <= LAST\n"},
        {"a stride of 0",
         {"thin", "g.grd", "--stride", "0", "-o", "out.grd"},
         2,
         "bathygrid: --stride \"0\": not N or NX,NY with strides of at least 1\n"},
        {"indices and degrees along one axis",
         {"thin", "g.grd", "--x", "1:2", "--lon", "1:2", "-o", "out.grd"},
         2,
         "bathygrid: --x and --lon exclude each other\n"},
        {"an unknown option",
         {"thin", "g.grd", "--bogus", "-o", "out.grd"},
         2,
         "bathygrid thin: unknown option --bogus\nRun with --help for more information.\n"},
        {"a misspelt option that leaves a required one missing",
         {"fix", "g.grd", "-o", "out.grd", "--hwav", "2", "--hmin", "5", "--thres", "0.3"},
         2,
         "bathygrid fix: unknown option --hwav; did you mean --hwave?\nRun with --help for more "
         "information.\n"},
        {"a memory budget that is no size",
         {"thin", "g.grd", "--memory", "64Q", "-o", "out.grd"},
         2,
         "--memory: not a size such as 64M, 2G or unlimited\nRun with --help for more "
         "information.\n"},
        {"no subcommand",
         {},
         2,
         "A subcommand is required\nRun with --help for more information.\n"},
        {"a map's grid before the fix of another size",
         {"map", "g.grd", "--before", "small.grd", "-o", "map.png"},
         2,
         "bathygrid: --before small.grd: 2 x 2 nodes, but g.grd has 3 x 2\n"},
        {"a map's grid before the fix at other places",
         {"map", "g.grd", "--before", "moved.grd", "-o", "map.png"},
         2,
         "bathygrid: --before moved.grd: its nodes are not at the places of g.grd's\n"},
        {"a map's missing grid before the fix",
         {"map", "g.grd", "--before", "nosuch.grd", "-o", "map.png"},
         2,
         "bathygrid: --before nosuch.grd: no such file\n"},
        {"a map's minimum depth with a unit",
         {"map", "g.grd", "--hmin", "5m", "-o", "map.png"},
         2,
         "bathygrid: --hmin \"5m\": " + not_plain},
        {"a map over its grid",
         {"map", "g.grd", "-o", "link.grd"},
         2,
         "bathygrid: -o link.grd: is the input file itself\n"},
        {"a map over the grid before the fix",
         {"map", "g.grd", "--before", "small.grd", "-o", "small.grd"},
         2,
         "bathygrid: -o small.grd: is the input file itself\n"},
        // prepare checks its window and strides before the import runs.
        {"prepare with indices that are no range",
         {"prepare", "r.asc", "--x", "abc", "-o", "out.grd", "--hwave", "2", "--hmin", "5",
          "--thres", "0.3"},
         2,
         "bathygrid: --x \"abc\": not FIRST:LAST with 1 <= FIRST <= LAST\n"},
        {"prepare with degrees that are no range",
         {"prepare", "r.asc", "--lat", "48:4x", "-o", "out.grd", "--hwave", "2", "--hmin", "5",
          "--thres", "0.3"},
         2,
         "bathygrid: --lat \"48:4x\": not FROM:TO in degrees\n"},
        {"prepare with a window past the raster",
         {"prepare", "r.asc", "--y", "1:3", "-o", "out.grd", "--hwave", "2", "--hmin", "5",
          "--thres", "0.3"},
         2,
         "bathygrid: --y 1:3: the raster has 2 rows\n"},
        {"prepare of rasterimport's text with a window past the raster",
         {"prepare", "--nodes-at-corners", "r.asc", "--y", "1:3", "-o", "out.grd", "--hwave", "2",
          "--hmin", "5", "--thres", "0.3"},
         2,
         "bathygrid: --y 1:3: the grid has 2 rows\n"},
        // Windows in degrees: outside the nodes is refused, never clamped to them.
        {"a window east of the grid",
         {"thin", "g.grd", "--lon", "100:110", "-o", "out.grd"},
         2,
         "bathygrid: --lon 100:110: outside the grid, whose nodes run from 10 to 12 degrees E\n"},
        {"a window west of 0 outside the grid",
         {"thin", "g.grd", "--lon=-20:-15", "-o", "out.grd"},
         2,
         "bathygrid: --lon -20:-15: outside the grid, whose nodes run from 10 to 12 degrees E\n"},
        {"a window partly outside the grid",
         {"thin", "g.grd", "--lon", "11:14", "-o", "out.grd"},
         2,
         "bathygrid: --lon 11:14: outside the grid, whose nodes run from 10 to 12 degrees E\n"},
        {"a window north of the grid",
         {"thin", "g.grd", "--lat", "10:20", "-o", "out.grd"},
         2,
         "bathygrid: --lat 10:20: outside the grid, whose nodes run from -5 to -4 degrees N\n"},
        {"a window outside the raster",
         {"prepare", "r.asc", "--lon", "100:110", "-o", "out.grd", "--hwave", "2", "--hmin", "5",
          "--thres", "0.3"},
         2,
         "bathygrid: --lon 100:110: outside the raster, whose nodes run from 10.5 to 12.5 "
         "degrees E\n"},
        {"a window outside the raster in degrees west of 0",
         {"import", "r.asc", "--lon=-170:-160", "--lat", "-5:-4", "-o", "out.grd"},
         2,
         "bathygrid: --lon -170:-160: outside the raster, whose nodes run from 10.5 to 12.5 "
         "degrees E\n"},
        {"a reversed range of longitudes",
         {"thin", "g.grd", "--lon", "12:10", "-o", "out.grd"},
         2,
         "bathygrid: --lon \"12:10\": reversed; give the range from west to east (170:-170 "
         "crosses the dateline)\n"},
        {"a reversed range of latitudes",
         {"thin", "g.grd", "--lat=-4:-5", "-o", "out.grd"},
         2,
         "bathygrid: --lat \"-4:-5\": reversed; give the range from south to north\n"},
        {"a range wider than the globe",
         {"import", "r.asc", "--lon=-180:190", "-o", "out.grd"},
         2,
         "bathygrid: --lon \"-180:190\": wider than the 360 degrees of the globe\n"},
        {"a grid file to import",
         {"import", "g.grd", "-o", "out.grd"},
         2,
         "bathygrid: SOURCE g.grd: a grid file, not a raster; thin and fix read grid files\n"},
        {"a grid file to prepare with averages",
         {"prepare", "g.grd", "--stride", "2", "--average", "-o", "out.grd", "--hwave", "2",
          "--hmin", "5", "--thres", "0.3"},
         2,
         "bathygrid: --average: g.grd is a grid file, whose nodes are thinned, not averaged; "
         "average the raster it came from\n"},
        {"a grid file to prepare with a window outside it",
         {"prepare", "g.grd", "--lat", "10:20", "-o", "out.grd", "--hwave", "2", "--hmin", "5",
          "--thres", "0.3"},
         2,
         "bathygrid: --lat 10:20: outside the grid, whose nodes run from -5 to -4 degrees N\n"},
        {"a missing file to describe",
         {"info", "nosuch.tif"},
         2,
         "bathygrid: GRID nosuch.tif: no such file\n"},
        {"averages at the cells' corners",
         {"import", "r.asc", "--stride", "2", "--average", "--nodes-at-corners", "-o", "out.grd"},
         2,
         "bathygrid: --average and --nodes-at-corners exclude each other: a mean is placed at "
         "the centre of its block of cells\n"},
        {"averages over blocks larger than the window",
         {"prepare", "r.asc", "--stride", "3", "--average", "-o", "out.grd", "--hwave", "2",
          "--hmin", "5", "--thres", "0.3"},
         2,
         "bathygrid: --average: the window of 3 x 2 cells holds no whole block of 3 x 3\n"},
        {"a grid file's window across the edge of the globe",
         {"thin", "globe.grd", "--lon", "300:60", "-o", "out.grd"},
         2,
         "bathygrid: --lon 300:60: crosses the edge of the grid at 315 degrees E; a grid file is "
         "cut in one piece: import the window from the raster the grid came from instead\n"},
        {"prepare with a stride of 0",
         {"prepare", "r.asc", "--stride", "2,0", "-o", "out.grd", "--hwave", "2", "--hmin", "5",
          "--thres", "0.3"},
         2,
         "bathygrid: --stride \"2,0\": not N or NX,NY with strides of at least 1\n"},
        {"prepare over its raster",
         {"prepare", "r.asc", "-o", "r.asc", "--hwave", "2", "--hmin", "5", "--thres", "0.3"},
         2,
         "bathygrid: -o r.asc: is the input file itself\n"},
        {"a grid cut short",
         {"thin", "short.grd", "-o", "out.grd"},
         1,
         "list in: end of file\napparent state: unit 1 named short.grd\nlast format: list io\n"
         "lately reading sequential formatted external IO\nbathygrid: The file has fewer values "
         "than its header "
         "says: it was cut short, or its counts are wrong.\n"},
        {"a depth too wide for its field",
         {"thin", "wide.grd", "-o", "out.grd"},
         1,
         "field overflow: error in format\napparent state: unit 1 named out.grd\nlast format: "
         "(4500F10.2)\n"
         "lately writing sequential formatted external IO\nbathygrid: A value does not fit the "
         "grid file's fields: "
         "depths must lie between -99999.99 and 999999.99 m.\n"},
    };
}

// Parameterized over the rows returned by refusals().
class BathygridRefusal : public testing::TestWithParam<Refusal> {};

// Lets googletest print a row by its `what` text instead of its bytes.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.what;
}

}  // namespace

TEST_P(BathygridRefusal, ExactMessageStatusAndUnchangedFiles) {
    const Refusal& c = GetParam();
    TempDir dir;
    // The grid has 3 columns at 10, 11 and 12 degrees and 2 rows at -4 and -5, which give the
    // bounds quoted in the degree refusals.
    write_file(dir / "g.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n");
    // The header promises 3 x 2 values but only one row follows.
    write_file(dir / "short.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n");
    // 1e7 does not fit the output's depth field, so thin fails while writing out.grd.
    write_file(dir / "wide.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 1e7 6\n");
    write_file(dir / "small.grd", "2 2\n10\n11\n-4\n-5\n1 2\n4 5\n");
    // Same size as g.grd, but the middle longitude is 11.5 instead of 11.
    write_file(dir / "moved.grd", "3 2\n10\n11.5\n12\n-4\n-5\n1 2 3\n4 5 6\n");
    // Four columns 90 degrees apart: round the globe.
    write_file(dir / "globe.grd", "4 2\n45\n135\n225\n315\n-4\n-5\n1 2 3 4\n5 6 7 8\n");
    // Gives out.grd prior content, so a refusal that truncated or rewrote it would change the tree
    // snapshot.
    write_file(dir / "out.grd", "the previous output\n");
    write_file(dir / "r.asc",
               "ncols 3\nnrows 2\nxllcorner 10\nyllcorner -5\ncellsize 1\nNODATA_value -9999\n"
               "1 2 3\n4 5 6\n");
    // A hard link is the same file under another name, so link.grd must be refused as the input
    // itself.
    fs::create_hard_link(dir / "g.grd", dir / "link.grd");
    fs::create_directory(dir / "sub");
    // Captured after all fixtures exist. Any file created, changed or removed by the run makes the
    // final comparison fail.
    const std::map<std::string, std::string> before = tree_of(dir.path());
    RunResult r = bathygrid(dir.path(), c.arguments);
    // Prints the signal as well as the status, because a run killed by a signal has no exit status
    // to compare.
    EXPECT_TRUE(r.exited_with(c.status)) << "signal " << r.signal << ", status " << r.exit_status;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tree_of(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Table, BathygridRefusal, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& row) {
                             // test_name turns each row's description into a test name googletest
                             // accepts.
                             return test_name(row.param.what);
                         });

TEST(Bathygrid, PathsOfTwoHundredCharactersWithBlanksWork) {
    TempDir dir;
    fs::path deep = dir.path();
    while (deep.string().size() - dir.path().string().size() < 200) deep /= "a folder with blanks";
    fs::create_directories(deep);
    const fs::path grid = deep / "my grid.grd";
    write_file(grid, "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n");
    // A copy under a short name, so gridthin's dialogue can be given a name without blanks.
    write_file(dir / "g.grd", read_file(grid));
    // Stride 1 over columns 1 to 3 and rows 1 to 2 keeps every node.
    through_dialogue("gridthin", dir.path(), "g.grd\n1\n1\n3\n1\n1\n2\n");
    RunResult r = bathygrid(dir.path(),
                            {"thin", grid.string(), "-o", (deep / "my thinned grid.grd").string()});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(read_file(deep / "my thinned grid.grd"), read_file(dir / "g.grd.s"));
}

TEST(Bathygrid, TwoFixRunsInOneFolderAtOnceKeepTheirOwnOutputs) {
    TempDir dir;
    write_file(dir / "r.asc", varied_raster(700, 700));
    through_dialogue("rasterimport", dir.path(), "r.asc\na.grd\n");
    // Stride 2 over the whole 700 x 700 grid gives a different grid, b.grd, so the two fixes give
    // different outputs.
    through_dialogue("gridthin", dir.path(), "a.grd\n2\n1\n700\n2\n1\n700\n");
    fs::rename(dir / "a.grd.s", dir / "b.grd");
    through_dialogue("slopefix", dir.path(), "2\n5\n0.3\na.grd\n");
    // Read before the next slopefix run writes Bat.corrected again.
    const std::string expected_a = read_file(dir / "Bat.corrected");
    through_dialogue("slopefix", dir.path(), "2\n5\n0.3\nb.grd\n");
    const std::string expected_b = read_file(dir / "Bat.corrected");
    // Removed so that a Bat.corrected found later can only come from the bathygrid runs.
    fs::remove(dir / "Bat.corrected");
    ASSERT_NE(expected_a, expected_b);
    RunResult a, b;
    // b runs on its own thread while a runs on this one, so both fixes work in the same folder at
    // the same time.
    std::thread other([&] {
        b = bathygrid(dir.path(), {"fix", "b.grd", "--hwave", "2", "--hmin", "5", "--thres", "0.3",
                                   "-o", "b.fixed"});
    });
    a = bathygrid(dir.path(), {"fix", "a.grd", "--hwave", "2", "--hmin", "5", "--thres", "0.3",
                               "-o", "a.fixed"});
    other.join();
    ASSERT_TRUE(a.exited_with(0)) << a.err;
    ASSERT_TRUE(b.exited_with(0)) << b.err;
    EXPECT_EQ(read_file(dir / "a.fixed"), expected_a);
    EXPECT_EQ(read_file(dir / "b.fixed"), expected_b);
    // Five entries: r.asc, a.grd, b.grd, a.fixed and b.fixed.
    EXPECT_EQ(tree_of(dir.path()).size(), 5u)
        << "r.asc, two grids, two outputs: no Bat.corrected, no working folder";
}

TEST(Bathygrid, FindsTheProgramsBesideItWhenInstalled) {
    TempDir dir;
    fs::create_directory(dir / "bin");
    // Only the four programs are copied into bin, and the copy of bathygrid below is the one that
    // runs.
    for (const char* program : {"bathygrid", "gridthin", "slopefix", "rasterimport"})
        fs::copy_file(program_path(program), dir / "bin" / program);
    write_file(dir / "g.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n");
    RunResult r =
        run(dir / "bin" / "bathygrid",
            {.workdir = dir.path(), .arguments = {"thin", "g.grd", "--x", "2:3", "-o", "t.grd"}});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    // --x 2:3 keeps columns 2 and 3, so the longitudes are 11 and 12, and the rows are 2 3 and 5
    // 6. The expected text fixes the exact widths of the header and depth fields.
    EXPECT_EQ(read_file(dir / "t.grd"),
              " 2 2\n    11.0000000000000\n    12.0000000000000\n    -4.0000000000000\n"
              "    -5.0000000000000\n      2.00      3.00\n      5.00      6.00\n");
}

TEST(Bathygrid, BashCompletion) {
    // The completion script needs bash; without it the test is skipped rather than failed.
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash here";
    const std::string script = source_path("bathygrid/bathygrid-completion.bash").string();
    const struct {
        const char* words;
        // Index, counted from 0, of the word being completed: in "bathygrid import r.tif --" it is
        // 3, the "--".
        int current;
        const char* completions;
    } cases[] = {
        {"bathygrid th", 1, "thin"},
        {"bathygrid ex", 1, "export"},
        {"bathygrid import r.tif --", 3,
         "--band --stride --x --lon --y --lat --average --nodes-at-corners --allow-network "
         "--verbose --log --memory --help"},
        {"bathygrid import r.tif --lon 1:2 --average --", 6,
         "--band --stride --y --lat --allow-network --verbose --log --memory --help"},
        {"bathygrid export g.grd --format GT", 4, "GTiff"},
        {"bathygrid export g.grd --type F", 4, "Float64 Float32"},
        {"bathygrid export g.grd --type Float32 --", 5, "--format --help"},
        {"bathygrid map g.grd --hmin 5 --", 5, "--before --hwave --thres --help"},
        {"bathygrid fix --h", 2, "--hwave --hmin --help"},
        {"bathygrid thin g.grd --x 1:2 --", 5,
         "--stride --y --lat --verbose --log --memory --help"},
        {"bathygrid prepare r.asc --ke", 3, "--keep"},
        {"bathygrid fix g.grd --thres ''", 4, ""},
        {"bathygrid thin g.grd --memory ''", 4, "unlimited"},
        {"bathygrid import r.tif --memory 6", 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        TempDir dir;
        // Sources the script, sets COMP_WORDS and COMP_CWORD as bash does before calling a
        // completion function, and calls _bathygrid. The printf joins COMPREPLY with blanks, so an
        // empty reply prints nothing. A '' in `words` makes an empty word to complete.
        const std::string command = "source '" + script + "'; COMP_WORDS=(" + c.words +
                                    "); COMP_CWORD=" + std::to_string(c.current) +
                                    "; _bathygrid; printf '%s' \"${COMPREPLY[*]}\"";
        // Each case runs in its own empty folder, so no file name can be offered as a completion.
        RunResult r = run("/bin/bash", {.workdir = dir.path(), .arguments = {"-c", command}});
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        EXPECT_EQ(r.out, c.completions);
    }
}
