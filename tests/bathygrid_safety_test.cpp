// Attacks on the bathygrid front end that must never cost a file: an output that is an input
// (by name, by link, through a log, through GDAL's file list), names that may not be
// replaced, inputs that can be read only once, outputs too big for their file system, and
// every signal that can stop a run. Each row checks the exact status, the message and the
// whole file tree, with file types, before and after.
#include <dirent.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_tree.h"
#include "tests/support/process.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A 3 × 2 grid as text: the node counts, then the three x values, the two y values, and one line
// of heights per row. The expected output of thin further down repeats this same layout.
const std::string grid = "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n";
// The same heights as an ESRI ASCII raster. Three columns of cellsize 1 from xllcorner 10 span x
// 10 to 13, and two rows from yllcorner -5 span y -5 to -3.
const std::string raster =
    "ncols 3\nnrows 2\nxllcorner 10\nyllcorner -5\ncellsize 1\nNODATA_value -9999\n1 2 3\n4 5 6\n";
// Placed at output and log names before a run, so the tree comparison shows any overwrite,
// truncation or partial write of them.
const std::string previous = "the previous output\n";

// The bytes of a 3 × 2 raster of heights written by the GDAL driver `driver`.
std::string gdal_file(const char* driver, const char* suffix) {
    GDALAllRegister();
    // The raster is built in GDAL's in-memory MEM driver and then copied out with CreateCopy. One
    // route then serves both the netCDF and the GTiff rows.
    GDALDataset* image =
        GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 3, 2, 1, GDT_Float32, nullptr);
    // Origin x 10 with cells 1 wide, top y -3 with cells 1 high going down. This is the same
    // footprint as `raster`: x 10 to 13, y -5 to -3.
    double gt[6] = {10, 1, 0, -3, 0, -1};
    image->SetGeoTransform(gt);
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    image->SetSpatialRef(&geographic);
    float heights[6] = {1, 2, 3, 4, 5, 6};
    // This is EXPECT rather than ASSERT because gtest's ASSERT macros may only be used in
    // functions returning void, and this one returns the file's bytes.
    EXPECT_EQ(image->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 3, 2, heights, 3, 2, GDT_Float32, 0,
                                                0, nullptr),
              CE_None);
    // The copy goes to a scratch folder and is read back into a string before `dir` leaves scope.
    // The rows then lay those bytes out under any name they like.
    TempDir dir;
    const fs::path path = dir / (std::string("made") + suffix);
    GDALDataset* written = GetGDALDriverManager()->GetDriverByName(driver)->CreateCopy(
        path.c_str(), image, false, nullptr, nullptr, nullptr);
    EXPECT_NE(written, nullptr);
    GDALClose(written);
    GDALClose(image);
    return read_file(path);
}

// A VRT of 1000000 × 1000000 cells without sources: a few hundred bytes that announce a grid
// of ten terabytes.
const std::string huge_vrt =
    "<VRTDataset rasterXSize=\"1000000\" rasterYSize=\"1000000\"><GeoTransform>0, 0.0001, 0, "
    "50, 0, -0.0001</GeoTransform><VRTRasterBand dataType=\"Float32\" band=\"1\"/></VRTDataset>\n";

// A VRT that reads its values from s.tif beside it.
const std::string vrt_of_s_tif =
    "<VRTDataset rasterXSize=\"3\" rasterYSize=\"2\"><GeoTransform>10, 1, 0, -3, 0, "
    "-1</GeoTransform><VRTRasterBand dataType=\"Float32\" band=\"1\"><SimpleSource>"
    "<SourceFilename relativeToVRT=\"1\">s.tif</SourceFilename><SourceBand>1</SourceBand>"
    "</SimpleSource></VRTRasterBand></VRTDataset>\n";

// One row of the table. `setup` is laid out in a fresh folder, `arguments` are passed to
// bathygrid, and the run must exit with `status`. Its standard error must match either `err`
// exactly or, when `err_regex` is not empty, the pattern.
struct Attack {
    const char* what;
    std::vector<Entry> setup;
    std::vector<std::string> arguments;
    int status;
    std::string err;          // exact standard error, or
    std::string err_regex{};  // a pattern it must match whole
};

// gtest finds this overload by argument-dependent lookup. A failing row is then printed by its
// description instead of as raw bytes.
void PrintTo(const Attack& a, std::ostream* os) {
    *os << a.what;
}

// The three options that every prepare row here needs besides its own, appended with `with`.
const std::vector<std::string> fix_answers = {"--hwave", "2", "--hmin", "5", "--thres", "0.3"};

// `base` is taken by value, extended and returned. For example, with({"a"}, {"b", "c"}) gives
// {"a", "b", "c"}.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The tail of the refusal message. Rows prepend "bathygrid: ", the role and the name, as in
// "bathygrid: GRID in.grd" + fifo_refused.
const std::string fifo_refused =
    ": is a pipe or FIFO, which can be read only once, but bathygrid reads its input more than "
    "once; save it to a file first\n";

// Builds the whole table. The netCDF and GTiff bytes are made once here and shared by the rows
// that use them.
std::vector<Attack> attacks() {
    const std::string netcdf = gdal_file("netCDF", ".nc");
    const std::string tiff = gdal_file("GTiff", ".tif");
    return {
        // An input reached through a name the run writes.
        {"the log is the input",
         {{"in.grd", grid}},
         {"thin", "in.grd", "-o", "out.grd", "--log", "in.grd"},
         2,
         "bathygrid: --log in.grd: is the input file itself\n"},
        {"the log is a link to the input",
         {{"in.grd", grid}, {"l.log", "in.grd", Entry::symbolic_link}},
         {"thin", "in.grd", "-o", "out.grd", "--log", "l.log"},
         2,
         "bathygrid: --log l.log: is the input file itself\n"},
        {"the log is the output",
         {{"in.grd", grid}},
         {"thin", "in.grd", "-o", "out.grd", "--log", "./out.grd"},
         2,
         "bathygrid: --log ./out.grd: is also the file of -o out.grd\n"},
        {"a kept grid is the raster",
         {{"r.asc", raster}, {"out.import.grd", "r.asc", Entry::hard_link}},
         with({"prepare", "--nodes-at-corners", "r.asc", "-o", "out", "--keep"}, fix_answers),
         2,
         "bathygrid: --keep out.import.grd: is the input file itself\n"},
        {"the output is the file of a netCDF subdataset",
         {{"c.nc", netcdf}},
         {"import", "NETCDF:c.nc:Band1", "-o", "c.nc"},
         2,
         "bathygrid: -o c.nc: is the input file itself\n"},
        {"the output is the file of a GeoTIFF directory",
         {{"g.tif", tiff}},
         {"import", "GTIFF_DIR:1:g.tif", "-o", "g.tif"},
         2,
         "bathygrid: -o g.tif: is the input file itself\n"},
        {"the output is the source of a VRT",
         {{"s.tif", tiff}, {"v.vrt", vrt_of_s_tif}},
         {"import", "v.vrt", "-o", "s.tif"},
         2,
         "bathygrid: -o s.tif: is the input file itself\n"},
        {"the log is the source of a VRT",
         {{"s.tif", tiff}, {"v.vrt", vrt_of_s_tif}},
         {"import", "v.vrt", "-o", "out.grd", "--log", "s.tif"},
         2,
         "bathygrid: --log s.tif: is the input file itself\n"},

        // A refused run opens nothing for writing.
        {"a refused window leaves an existing log",
         {{"in.grd", grid}, {"k.grd", previous}},
         {"thin", "in.grd", "--x", "1:999", "-o", "out.grd", "--log", "k.grd"},
         2,
         "bathygrid: --x 1:999: the grid has 3 columns\n"},
        {"a refused window of prepare leaves an existing log",
         {{"r.asc", raster}, {"k.log", previous}},
         with({"prepare", "--nodes-at-corners", "r.asc", "--y", "1:3", "-o", "out", "--log",
               "k.log"},
              fix_answers),
         2,
         "bathygrid: --y 1:3: the grid has 2 rows\n"},
        {"an empty output name",
         {{"in.grd", grid}},
         {"thin", "in.grd", "-o", ""},
         2,
         "bathygrid: -o \"\": an empty file name\n"},
        {"an empty log name",
         {{"in.grd", grid}},
         {"thin", "in.grd", "-o", "out.grd", "--log", ""},
         2,
         "bathygrid: --log \"\": an empty file name\n"},

        // Only what may be replaced is replaced, all outputs of a run or none.
        {"a folder at a kept grid's name",
         {{"r.asc", raster}, {"out", previous}, {"out.thin.grd", "", Entry::directory}},
         with({"prepare", "--nodes-at-corners", "r.asc", "--x", "1:2", "-o", "out", "--keep"},
              fix_answers),
         2,
         "bathygrid: --keep out.thin.grd: is a folder\n"},
        {"an output that is a socket",
         {{"in.grd", grid}, {"out.sock", "", Entry::socket}},
         {"thin", "in.grd", "-o", "out.sock"},
         2,
         "bathygrid: -o out.sock: is a socket, not a file\n"},
        {"a log that is a folder",
         {{"in.grd", grid}, {"logs", "", Entry::directory}},
         {"thin", "in.grd", "-o", "out.grd", "--log", "logs"},
         2,
         "bathygrid: --log logs: is a folder\n"},
        {"an output that is a loop of links",
         {{"in.grd", grid}, {"loop", "loop", Entry::symbolic_link}},
         {"thin", "in.grd", "-o", "loop"},
         2,
         "bathygrid: -o loop: Too many levels of symbolic links\n"},
        {"an output name too long for a file",
         {{"in.grd", grid}},
         {"thin", "in.grd", "-o", std::string(300, 'n')},
         2,
         "bathygrid: -o " + std::string(300, 'n') + ": File name too long\n"},
        {"an output in a folder that is a file",
         {{"in.grd", grid}, {"f", previous}},
         {"thin", "in.grd", "-o", "f/out.grd"},
         2,
         "bathygrid: -o f/out.grd: no folder f\n"},

        // Inputs that can be read only once.
        {"a grid that is a FIFO",
         {{"in.grd", "", Entry::fifo}},
         {"thin", "in.grd", "-o", "out.grd"},
         2,
         "bathygrid: GRID in.grd" + fifo_refused},
        {"a grid before the fix that is a FIFO",
         {{"in.grd", grid}, {"b.grd", "", Entry::fifo}},
         {"map", "in.grd", "--before", "b.grd", "-o", "m.png"},
         2,
         "bathygrid: --before b.grd" + fifo_refused},
        {"a raster that is a FIFO",
         {{"r.asc", "", Entry::fifo}},
         with({"prepare", "--nodes-at-corners", "r.asc", "-o", "out"}, fix_answers),
         2,
         "bathygrid: RASTER r.asc" + fifo_refused},
        {"a source that is a FIFO",
         {{"r.asc", "", Entry::fifo}},
         {"import", "r.asc", "-o", "out"},
         2,
         "bathygrid: SOURCE r.asc" + fifo_refused},
        {"a grid that is a device",
         {},
         {"info", "/dev/zero"},
         2,
         "bathygrid: GRID /dev/zero: is a device, not a file\n"},

        // Room before writing.
        {"a raster whose grid its file system cannot hold",
         {{"huge.vrt", huge_vrt}, {"out.grd", previous}},
         {"import", "huge.vrt", "-o", "out.grd"},
         1,
         "",
         "bathygrid: -o out\\.grd: needs [1-9][0-9]{13,} bytes, but its file system has [0-9]+ "
         "bytes free\n"},

        // The log's own failures end the run with the output as it was.
        {"a log that cannot be written",
         {{"in.grd", grid}, {"out.grd", previous}},
         {"thin", "in.grd", "-o", "out.grd", "--log", "/dev/full"},
         1,
         "bathygrid: --log /dev/full: cannot be written: No space left on device\n"},

        // Values and options refused before any work.
        {"a minimum depth below 0",
         {{"in.grd", grid}},
         {"fix", "in.grd", "-o", "out.grd", "--hwave", "2", "--hmin=-1", "--thres", "0.3"},
         2,
         "bathygrid: --hmin \"-1\": must be at least 0\n"},
        {"a misspelt option",
         {{"in.grd", grid}},
         {"thin", "in.grd", "-o", "out.grd", "--strides", "2"},
         2,
         "bathygrid thin: unknown option --strides; did you mean --stride?\nRun with --help for "
         "more information.\n"},

    };
}

// A fixture with no state of its own; each row supplies everything through GetParam.
class FrontEndAttack : public testing::TestWithParam<Attack> {};

}  // namespace

// Every row, refused or failing, must leave the folder exactly as laid out. A refused run may
// therefore create no output, log or hidden file either.
TEST_P(FrontEndAttack, ExactStatusMessageAndFileTree) {
    const Attack& a = GetParam();
    TempDir dir;
    lay_out(dir.path(), a.setup);
    // The snapshot is taken after lay_out and before the run, so any entry that is added, removed,
    // retyped or rewritten shows in the final comparison.
    const std::map<std::string, std::string> expected = tree_of(dir.path());
    RunResult r = run(program_path("bathygrid"), {.workdir = dir.path(), .arguments = a.arguments});
    // On failure the signal and exit status are printed together with standard error, so a crash
    // is told apart from a wrong status.
    EXPECT_TRUE(r.exited_with(a.status))
        << "signal " << r.signal << ", status " << r.exit_status << "\n"
        << r.err;
    // Only the row whose message holds sizes that depend on the file system uses a pattern.
    // std::regex_match requires the whole text to match, not just a part of it.
    if (a.err_regex.empty())
        EXPECT_EQ(r.err, a.err);
    else
        EXPECT_TRUE(std::regex_match(r.err, std::regex(a.err_regex))) << r.err;
    EXPECT_EQ(tree_of(dir.path()), expected);
}

// Each generated test is named from the row's description through test_name.
INSTANTIATE_TEST_SUITE_P(Table, FrontEndAttack, testing::ValuesIn(attacks()),
                         [](const testing::TestParamInfo<Attack>& row) {
                             return test_name(row.param.what);
                         });

TEST(FrontEndOutputs, ADeviceStaysADeviceAndAFifoIsWrittenInPlace) {
    TempDir dir;
    write_file(dir / "in.grd", grid);
    // /dev/null as output: after the run it must still be a character device, so the result was
    // written into it rather than put in its place.
    RunResult r = run(program_path("bathygrid"),
                      {.workdir = dir.path(), .arguments = {"thin", "in.grd", "-o", "/dev/null"}});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // Standard output on a pipe, named through its links: the grid goes down the pipe.
    RunResult piped =
        run("/bin/sh", {.workdir = dir.path(),
                        .arguments = {"-c", "\"$0\" thin in.grd -o /dev/stdout | cat > got",
                                      program_path("bathygrid").string()}});
    ASSERT_TRUE(piped.exited_with(0)) << piped.err;
    EXPECT_EQ(read_file(dir / "got"),
              "thin: /dev/stdout: 3 x 2 nodes\n 3 2\n    10.0000000000000\n    11.0000000000000\n"
              "    12.0000000000000\n    -4.0000000000000\n    -5.0000000000000\n      1.00      "
              "2.00      3.00\n      4.00      5.00      6.00\n");
    // Removed so that the tree check at the end sees only in.grd and the FIFO.
    fs::remove(dir / "got");

    // A FIFO output gets the grid through it, and stays a FIFO.
    ASSERT_EQ(::mkfifo((dir / "out.fifo").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO blocks until both ends are open, so the reader must run alongside bathygrid;
    // otherwise the run would wait forever.
    std::thread reader([&] { received = read_file(dir / "out.fifo"); });
    r = run(
        program_path("bathygrid"),
        {.workdir = dir.path(), .arguments = {"thin", "in.grd", "--x", "2:3", "-o", "out.fifo"}});
    reader.join();
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(received,
              " 2 2\n    11.0000000000000\n    12.0000000000000\n    -4.0000000000000\n"
              "    -5.0000000000000\n      2.00      3.00\n      5.00      6.00\n");
    // fifo_mark is how tree_of records a FIFO. The output must still be one, not a regular file
    // put in its place.
    EXPECT_EQ(tree_of(dir.path()),
              (std::map<std::string, std::string>{{"in.grd", grid}, {"out.fifo", fifo_mark}}));
}

TEST(FrontEndInputs, StandardInputIsReadWhenAFileAndRefusedWhenAPipe) {
    TempDir dir;
    write_file(dir / "in.grd", grid);
    // The program's path reaches the shell as its first argument.
    const std::string thin = "\"$0\" thin /dev/stdin -o ";
    const std::string program = program_path("bathygrid").string();
    // A run on the named file gives the reference result that the redirected run must reproduce
    // byte for byte.
    RunResult named = run(program_path("bathygrid"),
                          {.workdir = dir.path(), .arguments = {"thin", "in.grd", "-o", "a.grd"}});
    ASSERT_TRUE(named.exited_with(0)) << named.err;
    // With standard input redirected from in.grd, /dev/stdin names a regular file, which can be
    // read more than once and is accepted.
    RunResult redirected = run(
        "/bin/sh", {.workdir = dir.path(), .arguments = {"-c", thin + "b.grd < in.grd", program}});
    ASSERT_TRUE(redirected.exited_with(0)) << redirected.err;
    EXPECT_EQ(read_file(dir / "b.grd"), read_file(dir / "a.grd"));

    // Through `cat |`, /dev/stdin is a pipe. The run must be refused with status 2 and the FIFO
    // message, and must not create c.grd.
    RunResult piped = run(
        "/bin/sh",
        {.workdir = dir.path(), .arguments = {"-c", "cat in.grd | " + thin + "c.grd", program}});
    EXPECT_TRUE(piped.exited_with(2)) << piped.err;
    EXPECT_EQ(piped.err, "bathygrid: GRID /dev/stdin" + fifo_refused);
    EXPECT_FALSE(fs::exists(dir / "c.grd"));
}

TEST(FrontEndOutputs, AnOutputTheUserMayNotWriteIsRefusedBeforeAnyWork) {
    // As root every file may be written; the run is made as another user then.
    std::vector<std::string> as_user;
    // Root may write any file whatever its mode. Under root the run therefore goes through setpriv
    // as uid and gid 65534 with no supplementary groups, and the test is skipped when setpriv
    // cannot be run.
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to drop root";
        as_user = {"--reuid=65534", "--regid=65534", "--clear-groups",
                   program_path("bathygrid").string()};
    }
    TempDir dir;
    // The folder is opened to everyone, so the refusal can only come from out.grd's own mode of
    // read-only for all.
    fs::permissions(dir.path(), fs::perms::all);
    write_file(dir / "in.grd", grid);
    write_file(dir / "out.grd", previous);
    fs::permissions(dir / "out.grd",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::map<std::string, std::string> before = tree_of(dir.path());
    std::vector<std::string> arguments = as_user;
    for (const char* a : {"thin", "in.grd", "-o", "out.grd"}) arguments.push_back(a);
    // When dropping root, setpriv is the program run and bathygrid's path is the first of its
    // arguments.
    RunResult r = run(as_user.empty() ? program_path("bathygrid") : fs::path("/usr/bin/setpriv"),
                      {.workdir = dir.path(), .arguments = arguments});
    EXPECT_TRUE(r.exited_with(2)) << "signal " << r.signal << ", status " << r.exit_status;
    EXPECT_EQ(r.err,
              "bathygrid: -o out.grd: cannot be written (Permission denied); chmod it or remove "
              "it\n");
    EXPECT_EQ(tree_of(dir.path()), before);
}

namespace {

// The processes whose working folder lies below `folder`: the programs that bathygrid runs
// in its working folder there.
std::vector<int> processes_in(const fs::path& folder) {
    // Scans the numeric entries of /proc and reads each cwd link. Processes that have ended, or
    // whose link cannot be read, are skipped through the error code.
    std::vector<int> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        const fs::path cwd = fs::read_symlink(e.path() / "cwd", error);
        // The trailing "/" keeps /tmp/ab from matching /tmp/abc. It also means a process whose
        // working folder is exactly `folder` is not counted.
        if (!error && cwd.string().starts_with(folder.string() + "/"))
            found.push_back(std::stoi(pid));
    }
    return found;
}

// A grid of n × n nodes, big enough that reading and correcting it takes a while.
std::string big_grid(int n) {
    // Same layout as `grid`: x from 100 and y from 40 down, both in steps of 0.01. Heights are 10
    // + (7i + 13j) mod 3000, so they range from 10 to 3009. For n = 2500 this gives 6.25 million
    // nodes.
    std::string text = std::to_string(n) + " " + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) text += std::to_string(100 + i * 0.01) + "\n";
    for (int j = 0; j < n; ++j) text += std::to_string(40 - j * 0.01) + "\n";
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) text += std::to_string(10 + (i * 7 + j * 13) % 3000) + " ";
        text += "\n";
    }
    return text;
}

// Heights are -10 - (7i + 13j) mod 3000, so they range from -10 to -3009 and never reach the
// NODATA value -9999.
std::string big_raster(int n) {
    std::string text = "ncols " + std::to_string(n) + "\nnrows " + std::to_string(n) +
                       "\nxllcorner 100\nyllcorner 10\ncellsize 0.01\nNODATA_value -9999\n";
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) text += std::to_string(-10 - (i * 7 + j * 13) % 3000) + " ";
        text += "\n";
    }
    return text;
}

// Four subcommands times nine signals gives 36 runs. Each signal is sent once standard error shows
// " Bathymetry filename: ", which --verbose prints. Each run must end with 128 plus the signal,
// leave out.grd and run.log as they were, and leave no process behind.
void expect_every_signal_ends_the_run(bool hide_proc) {
    TempDir inputs;
    // The inputs live in their own folder and are passed by absolute path, so each run's folder
    // holds only out.grd and run.log.
    write_file(inputs / "big.grd", big_grid(2500));
    write_file(inputs / "big.asc", big_raster(2500));
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } runs[] = {
        {"fix",
         {"fix", (inputs / "big.grd").string(), "--hwave", "2", "--hmin", "5", "--thres", "0.3"}},
        {"import", {"import", (inputs / "big.asc").string()}},
        {"thin", {"thin", (inputs / "big.grd").string(), "--stride", "2"}},
        {"prepare",
         {"prepare", "--nodes-at-corners", (inputs / "big.asc").string(), "--hwave", "2", "--hmin",
          "5", "--thres", "0.3"}},
    };
    // SIGKILL cannot be caught, so it is left out here and tested on its own below.
    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                           SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ};
    for (const auto& each : runs) {
        for (int signal : signals) {
            // sigabbrev_np gives the name without its prefix, for example "INT", so the trace
            // reads "fix, SIGINT".
            SCOPED_TRACE(std::string(each.what) + ", SIG" + sigabbrev_np(signal));
            TempDir dir;
            write_file(dir / "out.grd", previous);
            write_file(dir / "run.log", previous);
            const std::map<std::string, std::string> before = tree_of(dir.path());
            RunOptions options{.workdir = dir.path(),
                               .arguments = with(each.arguments, {"-o", "out.grd", "--verbose",
                                                                  "--log", "run.log"}),
                               .send_signal = signal,
                               .signal_after = " Bathymetry filename: "};
            RunResult r = hide_proc ? run_without_proc(program_path("bathygrid"), options)
                                    : run(program_path("bathygrid"), options);
            // For example, SIGINT is 2, so the run must exit with status 130.
            EXPECT_TRUE(r.exited_with(128 + signal))
                << "signal " << r.signal << ", status " << r.exit_status << "\n"
                << r.err;
            EXPECT_EQ(tree_of(dir.path()), before);
            // A program started by bathygrid in a working folder below `dir` that is still alive
            // means the run did not stop what it started.
            EXPECT_EQ(processes_in(dir.path()), std::vector<int>{}) << "the program goes on";
        }
    }
}

}  // namespace

TEST(FrontEndSignals, EverySignalEndsTheRunWith128PlusItAndLeavesTheFilesAsTheyWere) {
    expect_every_signal_ends_the_run(false);
}

// Runs the same 36 cases with /proc/self/fd hidden from bathygrid; the test is skipped where that
// cannot be arranged.
TEST(FrontEndSignals, WithoutUnnamedTemporaryFilesTooNoHiddenNameIsLeft) {
    if (!can_hide_proc())
        GTEST_SKIP() << "cannot hide /proc/self/fd in a mount namespace here (needs root)";
    expect_every_signal_ends_the_run(true);
}

TEST(FrontEndPrograms, ARunKilledFromOutsideLeavesTheOutputAsItWas) {
    // SIGKILL cannot be caught: the correction stops wherever it is, and the output still
    // holds the previous file, never a part of the new one.
    TempDir inputs;
    write_file(inputs / "big.grd", big_grid(1500));
    TempDir dir;
    write_file(dir / "out.grd", previous);
    RunResult r = run(program_path("bathygrid"),
                      {.workdir = dir.path(),
                       .arguments = {"fix", (inputs / "big.grd").string(), "--hwave", "2", "--hmin",
                                     "5", "--thres", "0.3", "-o", "out.grd", "--verbose"},
                       .send_signal = SIGKILL,
                       .signal_after = " Bathymetry filename: "});
    // The process must have been ended by SIGKILL itself. With no handler able to run, only the
    // output's content can be checked.
    EXPECT_EQ(r.signal, SIGKILL) << "status " << r.exit_status;
    EXPECT_EQ(read_file(dir / "out.grd"), previous);
}

// big_grid(300) has 90000 nodes, and thin prints each height in a 10-character field, so the
// output passes the 64 KiB limit well before its end.
TEST(FrontEndPrograms, AWritePastTheFileSizeLimitIsReportedAsFileTooLarge) {
    TempDir dir;
    write_file(dir / "in.grd", big_grid(300));
    write_file(dir / "out.grd", previous);
    const std::map<std::string, std::string> before = tree_of(dir.path());
    RunResult r = run(program_path("bathygrid"), {.workdir = dir.path(),
                                                  .arguments = {"thin", "in.grd", "-o", "out.grd"},
                                                  .file_size_limit = 64 * 1024});
    EXPECT_TRUE(r.exited_with(1)) << "signal " << r.signal << ", status " << r.exit_status;
    // The first three lines come from the layer that does the writing; only the last line is
    // bathygrid's own.
    EXPECT_EQ(r.err,
              "write: File too large\napparent state: unit 1 named out.grd\nlately writing "
              "sequential formatted external IO\nbathygrid: The output passes the file size "
              "limit (ulimit -f); the output was left as it was.\n");
    EXPECT_EQ(tree_of(dir.path()), before);
}

// prepare with --keep writes out, out.import.grd and out.thin.grd. The run pauses at " Max wave
// height estimate:", and during that pause a folder is created at out.thin.grd.
TEST(FrontEndOutputs, AllOutputsOfARunArePutInPlaceOrNone) {
    // A folder takes the name of the thinned grid while the run goes on: the imported grid,
    // already put in place by then, is put back to what it was.
    TempDir dir;
    write_file(dir / "r.asc", big_raster(1500));
    write_file(dir / "out", previous);
    write_file(dir / "out.import.grd", "the previous imported grid\n");
    RunResult r = run(program_path("bathygrid"),
                      {.workdir = dir.path(),
                       .arguments = with({"prepare", "--nodes-at-corners", "r.asc", "--x", "2:1500",
                                          "-o", "out", "--keep", "--verbose"},
                                         fix_answers),
                       .during_pause = [&dir] { fs::create_directory(dir / "out.thin.grd"); },
                       .pause_after = " Max wave height estimate:"});
    EXPECT_TRUE(r.exited_with(1)) << "signal " << r.signal << ", status " << r.exit_status;
    // Putting the thinned grid in place fails on the folder. The imported grid, already put in
    // place by then, must be back to its earlier content.
    EXPECT_EQ(r.err, "bathygrid: cannot put the result at out.thin.grd: Is a directory\n");
    std::map<std::string, std::string> tree = tree_of(dir.path());
    // r.asc is left out so that the expected map need not hold the 1500 × 1500 raster text.
    tree.erase("r.asc");
    EXPECT_EQ(tree, (std::map<std::string, std::string>{
                        {"out", previous},
                        {"out.import.grd", "the previous imported grid\n"},
                        {"out.thin.grd", directory_mark}}));
}
