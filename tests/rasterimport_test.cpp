// rasterimport as a whole process: console dialogue, the grid file it writes, its fatal
// reports, and its output read back by gridthin and slopefix.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/process.h"

using namespace testsupport;

namespace {

// Default console answers: the raster name, then the grid name. import_raster always writes its
// raster as r.asc, so these answers make every default run read that file and write out.grd in the
// run's directory.
const std::string answers = "r.asc\nout.grd\n";
// Neither prompt ends in a newline, so the echo or report that follows is appended on the same
// line; expected outputs are built by plain concatenation, e.g. first_prompt + " ncols
// 2\n".
const std::string first_prompt = " Bathymetry filename: ";
const std::string second_prompt = "Nerivale bathymetry filename: ";

// Golden files are looked up in the source tree and copied into each test's temporary directory,
// so a run can never change them.
std::filesystem::path golden(const std::string& name) {
    return source_path("tests/golden/rasterimport/" + name);
}

// Runs the built `program` in `dir` with `input` on standard input.
RunResult run_in(const TempDir& dir, const std::string& program, const std::string& input) {
    // The temporary directory becomes the working directory, so relative file names in the answers
    // resolve inside it and the test's own directory is not touched.
    RunOptions options;
    options.workdir = dir.path();
    options.input = input;
    return run(program_path(program), options);
}

// Runs rasterimport in `dir` on `raster` (written as r.asc) with the given answers.
RunResult import_raster(const TempDir& dir, const std::string& raster,
                        const std::string& input = answers) {
    // Any earlier r.asc in `dir` is overwritten. A caller passing other answers must still name
    // r.asc as the raster, or this file is ignored.
    write_file(dir / "r.asc", raster);
    return run_in(dir, "rasterimport", input);
}

// A raster with the usual labels, one blank after each.
std::string raster_text(const std::string& nx, const std::string& ny, const std::string& x,
                        const std::string& y, const std::string& cell, const std::string& nodata,
                        const std::string& rows) {
    // The six header lines always come in this order, and `rows` is appended verbatim, so callers
    // supply the row newlines. For example, raster_text("4", "1", "-180", "10", "90", "-9999", "1
    // 2 3 4\n") is a one-row raster of four columns.
    return "ncols " + nx + "\nnrows " + ny + "\nxllcorner " + x + "\nyllcorner " + y +
           "\ncellsize " + cell + "\nNODATA_value " + nodata + "\n" + rows;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final newline yields no empty last line, because the loop stops once `start` reaches the
    // end. An empty line inside the text is kept as "": "a\n\nb" gives {"a", "", "b"}, and
    // "a\nb\n" gives {"a", "b"}.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The sections of a written grid file, given its counts.
struct GridSections {
    // depth_records may hold more lines than there are rows, because one depth row can span
    // several records.
    std::string header;
    std::vector<std::string> xs, ys, depth_records;
};

GridSections sections_of(const std::string& grid, std::size_t nx, std::size_t ny) {
    std::vector<std::string> lines = lines_of(grid);
    GridSections s;
    // A short file records a failure but returns empty sections rather than indexing past the end,
    // so the caller's later comparisons fail instead of crashing.
    if (lines.size() < 1 + nx + ny) {
        ADD_FAILURE() << "grid file too short: " << lines.size() << " lines";
        return s;
    }
    s.header = lines[0];
    s.xs.assign(lines.begin() + 1, lines.begin() + 1 + static_cast<std::ptrdiff_t>(nx));
    s.ys.assign(lines.begin() + 1 + static_cast<std::ptrdiff_t>(nx),
                lines.begin() + 1 + static_cast<std::ptrdiff_t>(nx + ny));
    // All remaining lines are taken, not just ny of them, because a row of more than 4500 columns
    // continues in further records.
    s.depth_records.assign(lines.begin() + 1 + static_cast<std::ptrdiff_t>(nx + ny), lines.end());
    return s;
}

// A count of 0 gives an empty string. repeated("      0.00", 3) gives three 10-character fields,
// i.e. one 30-character record.
std::string repeated(const std::string& field, std::size_t count) {
    std::string record;
    for (std::size_t k = 0; k < count; ++k) record += field;
    return record;
}

void expect_clean_stop(const RunResult& r) {
    // A clean stop needs both exit status 0 and an empty standard error; the status and signal are
    // printed so that a crash is told apart from a non-zero exit.
    EXPECT_TRUE(r.exited_with(0)) << "status " << r.exit_status << " signal " << r.signal;
    EXPECT_EQ(r.err, "");
}

}  // namespace

// The golden files were written by hand from the rendering rules (label padded to 14,
// free-format reals "%.9G" with a point, fields "%#.*f" right-aligned, depths negated, the
// no-data values and 0 written as plain 0.00) before the program was first run on them.
TEST(RasterImportGolden, SmallRasterTranscriptAndGridMatchByteForByte) {
    TempDir dir;
    write_file(dir / "small.asc", read_file(golden("small.asc")));
    // The raster keeps its golden name small.asc, so the answers name it instead of using the
    // default r.asc.
    RunResult r = run_in(dir, "rasterimport", "small.asc\nout.grd\n");
    expect_clean_stop(r);
    EXPECT_EQ(r.out, read_file(golden("small.console")));
    EXPECT_EQ(read_file(dir / "out.grd"), read_file(golden("small.grd")));
}

TEST(RasterImportGolden, LongerExistingOutputFileIsReplaced) {
    TempDir dir;
    write_file(dir / "small.asc", read_file(golden("small.asc")));
    // The old content is 50 lines of 121 bytes, 6050 in all. The exact comparison below fails if
    // any tail of it survives past the new grid.
    write_file(dir / "out.grd", repeated(std::string(120, 'x') + "\n", 50));
    RunResult r = run_in(dir, "rasterimport", "small.asc\nout.grd\n");
    expect_clean_stop(r);
    EXPECT_EQ(read_file(dir / "out.grd"), read_file(golden("small.grd")));
}

// The six cases stand for the six header lines in their order. Each echo is a blank, the label cut
// or padded to 14, then the value. The third line is the X origin, so -0.5 echoes as 359.5, and
// the fourth, the Y origin, stays -12.5.
TEST(RasterImportHeader, AnyOneWordLabelsAreEchoedCutOrPaddedTo14) {
    // label in the raster -> echo line (label field of 14 characters, then the value)
    const struct {
        const char* label;
        const char* value;
        const char* echo;
    } cases[] = {
        {"NCOLS", "2", " NCOLS          2"},                           // other case
        {"nrowz", "1", " nrowz          1"},                           // misspelt
        {"longitud_oeste", "-0.5", " longitud_oeste  359.5"},          // exactly 14
        {"Breitengrad_Sued_unten", "-12.5", " Breitengrad_Su -12.5"},  // cut to 14
        {"cellsize_in_degrees", "0.25", " cellsize_in_de  0.25"},      // cut to 14
        {"n", "-32768", " n              -32768."},                    // padded
    };
    std::string raster;
    std::string expected = first_prompt;
    for (const auto& c : cases) {
        raster += std::string(c.label) + " " + c.value + "\n";
        expected += std::string(c.echo) + "\n";
    }
    // One row of two values, matching the counts 2 and 1 given by the first two cases. Neither
    // value equals the no-data value -32768, hence "NODATA points 0".
    raster += "7 8\n";
    expected += " NODATA points 0\n NODATA substitute  0.\n" + second_prompt;
    TempDir dir;
    RunResult r = import_raster(dir, raster);
    expect_clean_stop(r);
    EXPECT_EQ(r.out, expected);
    // X records are 359.5 and 359.5 + 0.25. The single Y record is the Y origin -12.5. The raster
    // values 7 and 8 are written negated.
    EXPECT_EQ(read_file(dir / "out.grd"),
              " 2 1\n   359.5000000000000\n   359.7500000000000\n   -12.5000000000000\n"
              "     -7.00     -8.00\n");
}

TEST(RasterImportHeader, LinesAreTakenByPositionWhateverTheirLabels) {
    // The first line says nrows and the second ncols: the first is still the column count.
    TempDir dir;
    // Read by position: 3 columns, 2 rows, X origin 0, Y origin 1, cell size 1 and no-data 0. The
    // rows "1 2 3" and "4 5 6" therefore fit three columns.
    RunResult r = import_raster(dir,
                                "nrows 3\nncols 2\ncellsize 0\nyllcorner 1\nxllcorner 1\nnodata 0\n"
                                "1 2 3\n4 5 6\n");
    expect_clean_stop(r);
    std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), 2u);
    // The first echo line shares its line with the prompt, so it is compared with the prompt in
    // front.
    EXPECT_EQ(out[0], first_prompt + " nrows          3");
    EXPECT_EQ(out[1], " ncols          2");
    GridSections g = sections_of(read_file(dir / "out.grd"), 3, 2);
    EXPECT_EQ(g.header, " 3 2");
    // The third line, labelled cellsize, is the X origin; the fifth, xllcorner, the cell size.
    EXPECT_EQ(g.xs, (std::vector<std::string>{"     0.0000000000000", "     1.0000000000000",
                                              "     2.0000000000000"}));
    // With two rows and cell 1, the northern record is 1 + (2 - 1) * 1 = 2, followed by the origin
    // 1.
    EXPECT_EQ(g.ys, (std::vector<std::string>{"     2.0000000000000", "     1.0000000000000"}));
    EXPECT_EQ(g.depth_records, (std::vector<std::string>{"     -1.00     -2.00     -3.00",
                                                         "     -4.00     -5.00     -6.00"}));
}

// Only negative origins change: -180 gives 180, -360 gives 0 and -0.5 gives 359.5, while 0 and
// 12.25 stay as they are. Later X records are not wrapped: 180 + 3 * 90 = 450. An integral echo
// ends in a bare point, as in "180.".
TEST(RasterImportCoordinates, NegativeXOriginIsShiftedBy360BeforeItsEcho) {
    // X origin in the raster -> echo line, X records (cell size 90, 4 columns)
    const struct {
        const char* x;
        const char* echo;
        std::vector<std::string> xs;
    } cases[] = {
        {"-180",
         " xllcorner       180.",
         {"   180.0000000000000", "   270.0000000000000", "   360.0000000000000",
          "   450.0000000000000"}},
        {"-360",
         " xllcorner       0.",
         {"     0.0000000000000", "    90.0000000000000", "   180.0000000000000",
          "   270.0000000000000"}},
        {"-0.5",
         " xllcorner       359.5",
         {"   359.5000000000000", "   449.5000000000000", "   539.5000000000000",
          "   629.5000000000000"}},
        {"0",
         " xllcorner       0.",
         {"     0.0000000000000", "    90.0000000000000", "   180.0000000000000",
          "   270.0000000000000"}},
        {"12.25",
         " xllcorner       12.25",
         {"    12.2500000000000", "   102.2500000000000", "   192.2500000000000",
          "   282.2500000000000"}},
        // -(2^-45 + 2^-60): the exact sum lies just below the midpoint of 360 - 2^-44 and 360.
        // Formed with a 64-bit significand it lands on the midpoint and is stored as 360; a
        // sum in double alone would give 359.99999999999994.
        {"-2.8422576792141996E-14",
         " xllcorner       360.",
         {"   360.0000000000000", "   450.0000000000000", "   540.0000000000000",
          "   630.0000000000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        TempDir dir;
        RunResult r =
            import_raster(dir, raster_text("4", "1", c.x, "10", "90", "-9999", "1 2 3 4\n"));
        expect_clean_stop(r);
        std::vector<std::string> out = lines_of(r.out);
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out[2], c.echo);
        EXPECT_EQ(sections_of(read_file(dir / "out.grd"), 4, 1).xs, c.xs);
    }
}

TEST(RasterImportCoordinates, YRecordsRunFromTheNorthernEdgeDownToTheYOrigin) {
    const struct {
        const char* ny;
        const char* y;
        const char* cell;
        const char* rows;
        std::vector<std::string> ys;
    } cases[] = {
        {"1", "48.016666666666666", "0.016666666666666666", "5\n", {"    48.0166666666667"}},
        {"3",
         "-45.5",
         "0.25",
         "5\n6\n7\n",
         {"   -45.0000000000000", "   -45.2500000000000", "   -45.5000000000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ny);
        TempDir dir;
        // One column, so every line of c.rows holds exactly one row value.
        RunResult r = import_raster(dir, raster_text("1", c.ny, "1", c.y, c.cell, "-9999", c.rows));
        expect_clean_stop(r);
        EXPECT_EQ(sections_of(read_file(dir / "out.grd"), 1, c.ys.size()).ys, c.ys);
    }
}

TEST(RasterImportCoordinates, OriginPlusIndexTimesCellIsRoundedOnce) {
    // 234 + 1322 * 0.016666666666666666 is 256.0333333333333330276 exactly; the nearest
    // double is 256.03333333333335986, written ...334. Rounding the product to double
    // before the sum would give 256.03333333333330302, written ...333.
    TempDir dir;
    RunResult r = import_raster(
        dir, raster_text("1323", "1", "-126.0", "48", "0.016666666666666666", "-9999", "1323*0\n"));
    expect_clean_stop(r);
    GridSections g = sections_of(read_file(dir / "out.grd"), 1323, 1);
    ASSERT_EQ(g.xs.size(), 1323u);
    EXPECT_EQ(g.xs[0], "   234.0000000000000");
    // Index 1322 is the last column, the one that needs the largest multiple of the cell.
    EXPECT_EQ(g.xs[1322], "   256.0333333333334");
    // Negated zeros are written 0.00, never -0.00.
    EXPECT_EQ(g.depth_records, std::vector<std::string>{repeated("      0.00", 1323)});
}

// Each value is compared with the no-data value as a parsed double, not as text: "-9999.000" and
// "-9.999E3" match "-9999". A value that differs in any digit is negated and rounded to two
// decimals instead, so 0.006 becomes 0.01 and -0.004 becomes 0.00 without a sign.
TEST(RasterImportNoData, OnlyValuesEqualToTheNoDataValueBecomeAPlainZero) {
    // no-data value, raster value -> depth field, "NODATA points" line
    const struct {
        const char* nodata;
        const char* value;
        const char* depth;
        const char* count_line;
    } cases[] = {
        {"-9999", "-9999", "      0.00", " NODATA points 1"},
        {"-9999", "-9999.000", "      0.00", " NODATA points 1"},  // same double, other text
        {"-9999", "-9.999E3", "      0.00", " NODATA points 1"},
        {"-3.4028234663852886E+38", "-3.4028234663852886E+38", "      0.00", " NODATA points 1"},
        {"-9999", "-9999.0000001", "   9999.00", " NODATA points 0"},  // last digit differs
        {"-9999", "-9998.9999999", "   9999.00", " NODATA points 0"},
        {"-9999.5", "-9999.50000000001", "   9999.50", " NODATA points 0"},
        {"-9999", "9999", "  -9999.00", " NODATA points 0"},  // sign differs
        {"-9999", "-99990", "  99990.00", " NODATA points 0"},
        {"-9999", "0", "      0.00", " NODATA points 0"},      // -0 written as 0.00
        {"-9999", "0.004", "      0.00", " NODATA points 0"},  // -0.004 rounds to 0.00
        {"-9999", "-0.006", "      0.01", " NODATA points 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nodata) + " / " + c.value);
        TempDir dir;
        RunResult r = import_raster(
            dir, raster_text("1", "1", "0", "0", "1", c.nodata, std::string(c.value) + "\n"));
        expect_clean_stop(r);
        std::vector<std::string> out = lines_of(r.out);
        // Nine console lines: six header echoes, the no-data count, the substitute, and the second
        // prompt without its newline.
        ASSERT_EQ(out.size(), 9u);
        EXPECT_EQ(out[6], c.count_line);
        EXPECT_EQ(out[7], " NODATA substitute  0.");
        EXPECT_EQ(sections_of(read_file(dir / "out.grd"), 1, 1).depth_records,
                  std::vector<std::string>{c.depth});
    }
}

// With no-data -1, the matches are two in the first row, one in the second and two in the third: 5
// in all. The 0 in the second row is not counted, yet it is also written 0.00.
TEST(RasterImportNoData, EveryNoDataValueIsCountedAndEveryOtherValueNegated) {
    TempDir dir;
    RunResult r = import_raster(
        dir, raster_text("3", "3", "0", "0", "1", "-1", "-1 -1 2\n-3 -1 0\n-1 -1.5 -1\n"));
    expect_clean_stop(r);
    std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[6], " NODATA points 5");
    EXPECT_EQ(sections_of(read_file(dir / "out.grd"), 3, 3).depth_records,
              (std::vector<std::string>{"      0.00      0.00     -2.00",
                                        "      3.00      0.00      0.00",
                                        "      0.00      1.50      0.00"}));
}

TEST(RasterImportRows, RowOverSeveralLinesReadsLikeOneLineAndExtraValuesAreSkipped) {
    const std::string one_line_rows = "1 2 3\n4 5 6\n";
    // Each row starts reading on a fresh line, and the rest of the line holding a row's last value
    // is skipped. Row one reads 1, 2, 3 and drops 99 98; row two reads 4 5, then 6, and drops 97.
    const std::string broken_rows = "1\n2\n3 99 98\n4 5\n6 97\n";
    TempDir plain, broken;
    RunResult a =
        import_raster(plain, raster_text("3", "2", "0", "0", "1", "-9999", one_line_rows));
    RunResult b = import_raster(broken, raster_text("3", "2", "0", "0", "1", "-9999", broken_rows));
    expect_clean_stop(a);
    expect_clean_stop(b);
    const std::string grid = read_file(broken / "out.grd");
    EXPECT_EQ(sections_of(grid, 3, 2).depth_records,
              (std::vector<std::string>{"     -1.00     -2.00     -3.00",
                                        "     -4.00     -5.00     -6.00"}));
    // The grid from split rows must equal the one-line grid byte for byte, header and coordinates
    // included.
    EXPECT_EQ(grid, read_file(plain / "out.grd"));
}

// Each depth row is written in records of at most 4500 fields: 4501 columns give 4500 + 1, and
// 9001 give 4500 + 4500 + 1.
TEST(RasterImportRows, RowsOfMoreThan4500ColumnsGoOnInFurtherRecords) {
    // columns -> fields in the records of each depth row
    const struct {
        std::size_t nx;
        std::vector<std::size_t> records;
    } cases[] = {
        {4500, {4500}},
        {4501, {4500, 1}},
        {9001, {4500, 4500, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nx);
        const std::string n = std::to_string(c.nx);
        TempDir dir;
        RunResult r = import_raster(
            dir, raster_text(n, "2", "0", "0", "1", "-9999", n + "*1.5\n" + n + "*-2\n"));
        expect_clean_stop(r);
        GridSections g = sections_of(read_file(dir / "out.grd"), c.nx, 2);
        std::vector<std::string> expected;
        // All records of the first row come before any record of the second, so the outer loop
        // runs over rows.
        for (const char* field : {"     -1.50", "      2.00"})
            for (std::size_t count : c.records) expected.push_back(repeated(field, count));
        EXPECT_EQ(g.depth_records, expected);
    }
}

TEST(RasterImportFailures, ReportOnStandardErrorAndAbortBeforeAnyGridIsWritten) {
    // The reports of a grid held in memory: a count that no memory holds is refused at once.
    // Within a smaller budget the values stay in the file and the run reads on (see
    // memory_budget_test.cpp).
    const SettingOfPrograms whole_grids("BATHYGRID_MEMORY", "unlimited");
    // A valid 2 × 2 header. `echo` is its full console echo, and reading_raster is the state
    // report for a failure while reading unit 1, r.asc.
    const std::string header =
        "ncols 2\nnrows 2\nxllcorner 1\nyllcorner 2\ncellsize 0.5\nNODATA_value -9999\n";
    const std::string echo = first_prompt +
                             " ncols          2\n nrows          2\n xllcorner       1.\n"
                             " yllcorner       2.\n cellsize        0.5\n NODATA_value   -9999.\n";
    const std::string reading_raster =
        "apparent state: unit 1 named r.asc\nlast format: list io\n"
        "lately reading sequential formatted external IO\n";
    const struct {
        const char* what;
        std::optional<std::string> raster;  // written as r.asc when present
        std::string input;
        std::string out;
        std::string err;
    } cases[] = {
        {"missing raster", std::nullopt, "missing.asc\nout.grd\n", first_prompt,
         "open: No such file or directory\napparent state: unit 1 named missing.asc\n"
         "lately reading sequential formatted external IO\n"},
        {"column count 0", "ncols 0\nnrows 2\n", answers, first_prompt,
         "invalid count: incomprehensible list input\n" + reading_raster},
        {"negative row count", "ncols 2\nnrows -3\n", answers, first_prompt + " ncols          2\n",
         "invalid count: incomprehensible list input\n" + reading_raster},
        {"count with a point", "ncols 2.0\n", answers, first_prompt,
         "invalid integer: read unexpected character\n" + reading_raster},
        {"header ends early", "ncols 2\nnrows 2\nxllcorner 1\nyllcorner 2\ncellsize 0.5\n", answers,
         first_prompt + " ncols          2\n nrows          2\n xllcorner       1.\n"
                        " yllcorner       2.\n cellsize        0.5\n",
         "list in: end of file\n" + reading_raster},
        {"value not a number", header + "1 2\n3 x\n", answers, echo,
         "invalid number: incomprehensible list input\n" + reading_raster},
        {"values end early", header + "1 2\n3\n", answers, echo,
         "list in: end of file\n" + reading_raster},
        {"counts beyond any storage",
         "ncols 2147483647\nnrows 2147483647\nxllcorner 1\nyllcorner 2\ncellsize 0.5\nNODATA_value "
         "-9999\n",
         answers,
         first_prompt +
             " ncols          2147483647\n nrows          2147483647\n xllcorner       1.\n"
             " yllcorner       2.\n cellsize        0.5\n NODATA_value   -9999.\n",
         "malloc failure: out of free space\napparent state: unit 6 (unnamed)\nlast format: list "
         "io\n"
         "lately writing sequential formatted external IO\n"},
        {"grid file cannot be created", header + "1 2\n3 4\n", "r.asc\nnodir/out.grd\n",
         echo + " NODATA points 0\n NODATA substitute  0.\n" + second_prompt,
         "open: No such file or directory\napparent state: unit 2 named nodir/out.grd\n"
         "lately reading sequential formatted external IO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.raster) write_file(dir / "r.asc", *c.raster);
        RunResult r = run_in(dir, "rasterimport", c.input);
        // No case writes out.grd. In the last case the grid is named nodir/out.grd, in a directory
        // that does not exist, so its open fails.
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.grd"));
    }
}

// The first three rows of the example raster, once with one blank after each label and
// two decimals, once as a common GIS tool writes it (labels padded to 13 columns, 12
// decimals in the header, a blank before every row, single-precision values in full);
// only the row count of the header was changed.
TEST(RasterImportRealRasters, ImportsReadBackByGridthinAndSlopefix) {
    const std::string expected_console = first_prompt +
                                         " ncols          240\n nrows          3\n xllcorner       "
                                         "234.\n yllcorner       48.0166667\n"
                                         " cellsize        0.0166666667\n NODATA_value   -9999.\n "
                                         "NODATA points 0\n NODATA substitute  0.\n" +
                                         second_prompt;
    // Collects the depth records of each import, so that the two raster layouts can be compared
    // once both have run.
    std::vector<std::string> depth_sections;
    for (const char* name : {"topobathy_head.asc", "topobathy_padded_head.asc"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        // The answers name the grid r.grd, the name that gridthin and slopefix are then given.
        RunResult r = import_raster(dir, read_file(golden(name)), "r.asc\nr.grd\n");
        expect_clean_stop(r);
        EXPECT_EQ(r.out, expected_console);
        const std::string grid = read_file(dir / "r.grd");
        GridSections g = sections_of(grid, 240, 3);
        EXPECT_EQ(g.header, " 240 3");
        EXPECT_EQ(g.xs.front(), "   234.0000000000000");
        ASSERT_EQ(g.depth_records.size(), 3u);
        // Each depth field is 10 characters wide, so 30 characters are the first three depths of
        // the northern row.
        EXPECT_EQ(g.depth_records[0].substr(0, 30), "   -801.35   -799.27   -795.12");
        std::string depths;
        for (const std::string& record : g.depth_records) depths += record + "\n";
        depth_sections.push_back(depths);

        RunResult thin = run_in(dir, "gridthin", "r.grd\n1\n1\n240\n1\n1\n3\n");
        expect_clean_stop(thin);
        // gridthin's console must show it read the counts 240 and 3 from the header that
        // rasterimport wrote.
        EXPECT_NE(thin.out.find(" Grid dimensions in X,Y: 240 3\n"), std::string::npos) << thin.out;
        EXPECT_EQ(read_file(dir / "r.grd.s"), grid);  // full window, strides 1: the same file

        RunResult fix = run_in(dir, "slopefix", "1\n5\n0.5\nr.grd\n");
        expect_clean_stop(fix);
        EXPECT_NE(fix.out.find(" Maximum dt="), std::string::npos) << fix.out;
        // Only the first 7 bytes of slopefix's output are checked: the header " 240 3" and its
        // newline.
        EXPECT_EQ(read_file(dir / "Bat.corrected").substr(0, 7), " 240 3\n");
    }
    ASSERT_EQ(depth_sections.size(), 2u);
    // The padded labels, 12-decimal header values, leading blanks and full-precision single values
    // must give exactly the same depth records as the plain layout.
    EXPECT_EQ(depth_sections[0], depth_sections[1]);
}
