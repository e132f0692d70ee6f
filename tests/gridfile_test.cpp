// The grid file: what the reader accepts and stores, what the writer puts in a file for a
// window and strides, the output names, and how a bad file ends the run.
#include "gridio/gridfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gridio/layouts.h"
#include "gridio/units.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"

namespace {

namespace fs = std::filesystem;
using namespace gridio;
using namespace testsupport;

// Standard input of the record library comes from `text` while the object lives.
class StdinFrom {
  public:
    explicit StdinFrom(const std::string& text) {
        write_file(dir_ / "stdin", text);
        saved_ = ::dup(STDIN_FILENO);
        int fd = ::open((dir_ / "stdin").c_str(), O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
        reconnect();
    }
    ~StdinFrom() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
        reconnect();
    }
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

  private:
    static void reconnect() {
        unit(stdin_unit) = Unit{};
        connect_standard_units();
    }
    TempDir dir_;
    int saved_;
};

// Every case runs in a fresh working directory, as the programs do.
class GridFile : public testing::Test {
  protected:
    void SetUp() override {
        home_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(home_); }

    struct Read {
        Grid grid;
        NameField name{};
        std::string console;
    };

    // Runs the reader with `answer` typed at its prompt.
    static Read read_grid(const std::string& answer) {
        Read r;
        StdinFrom in(answer + "\n");
        testing::internal::CaptureStdout();
        bathread(r.grid, r.name, InputFile::may_be_replaced);
        r.console = testing::internal::GetCapturedStdout();
        return r;
    }

    // Runs the writer; returns its console output.
    static std::string write_grid(const std::string& name, const Grid& grid, const Window& w,
                                  const Layout& depths, bool dimensions) {
        testing::internal::CaptureStdout();
        gridwrite(name, grid, w, depths, dimensions);
        return testing::internal::GetCapturedStdout();
    }

    TempDir dir_;
    fs::path home_;
};

template <class X, class Y, class D>
Grid make_grid(std::int32_t nx, std::int32_t ny, X x, Y y, D depth) {
    Grid g;
    allocate_grid(g, nx, ny);
    for (std::int32_t i = 1; i <= nx; ++i) g.h11[i - 1] = x(i);
    for (std::int32_t j = 1; j <= ny; ++j) g.h22[j - 1] = y(j);
    for (std::int32_t j = 1; j <= ny; ++j)
        for (std::int32_t i = 1; i <= nx; ++i) g.at(i, j) = depth(i, j);
    return g;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A 4 x 3 grid in the writers' layout: X 140.5..141.25, Y 38.5 (north) to 38.0, and
// d(i,j) = 10j + i + 0.25, the northern row first.
const std::string reference_file =
    " 4 3\n"
    "   140.5000000000000\n"
    "   140.7500000000000\n"
    "   141.0000000000000\n"
    "   141.2500000000000\n"
    "    38.5000000000000\n"
    "    38.2500000000000\n"
    "    38.0000000000000\n"
    "     31.25     32.25     33.25     34.25\n"
    "     21.25     22.25     23.25     24.25\n"
    "     11.25     12.25     13.25     14.25\n";

void expect_reference_grid(const Grid& g) {
    ASSERT_EQ(g.nx, 4);
    ASSERT_EQ(g.ny, 3);
    EXPECT_EQ(g.h11, (std::vector<double>{140.5, 140.75, 141.0, 141.25}));
    EXPECT_EQ(g.h22, (std::vector<double>{38.0, 38.25, 38.5}));  // row 1 is the file's last Y
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(g.at(i, j), 10.0 * j + i + 0.25) << i << "," << j;
    // Storage sized to the grid: column index fastest, rows of nx values without a gap,
    // row 1 (the file's last row) first.
    EXPECT_EQ(g.d[0], 11.25);
    EXPECT_EQ(g.d[4], 21.25);
    EXPECT_EQ(g.d[11], 34.25);
}

TEST_F(GridFile, ReaderStoresTheWritersLayoutNorthRowLast) {
    write_file("ref.grd", reference_file);
    Read r = read_grid("ref.grd");
    EXPECT_EQ(r.console, " Bathymetry filename: ");
    expect_reference_grid(r.grid);
    EXPECT_EQ(std::string(r.name.data(), r.name.size()),
              "ref.grd" + std::string(1, '\0') + std::string(72, ' '));
    EXPECT_FALSE(unit(1).connected());  // closed on return
}

TEST_F(GridFile, LooseFilesReadLikeTheWritersLayout) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"X values on one record, Y values on one record",
         " 4 3\n140.5 140.75 141.0 141.25\n38.5 38.25 38\n"
         "31.25 32.25 33.25 34.25\n21.25 22.25 23.25 24.25\n11.25 12.25 13.25 14.25\n"},
        {"header, coordinates and rows broken at arbitrary places, tabs, empty records",
         "4\n\n3\n140.5\t140.75\n141.0\n\n141.25\n38.5\n38.25   38\n31.25\n32.25 33.25 34.25\n"
         "21.25 22.25 23.25\n\n24.25\n\t11.25 12.25\n13.25 14.25\n"},
        {"commas, also at the end of a record",
         "4,3\n140.5,140.75,141.0,141.25\n38.5, 38.25 ,38.0\n31.25,32.25,33.25,34.25\n"
         "21.25, 22.25 ,23.25,\n24.25\n11.25,12.25,13.25,14.25,\n"},
        {"CR LF line ends", with_crlf(reference_file)},
        {"values left over on the last record of each part are ignored",
         " 4 3 5 7 header remark\n140.5 140.75 141.0 141.25 999.0 999.0\n38.5 38.25 38.0 -1.0\n"
         "31.25 32.25 33.25 34.25 99 99\n21.25 22.25\n23.25 24.25 left over words\n"
         "11.25 12.25 13.25 14.25 77\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("loose.grd", c.text);
        expect_reference_grid(read_grid("loose.grd").grid);
    }
}

TEST_F(GridFile, ShortRowTakesTheNextRecordAndShiftsLaterRows) {
    // The northern row lacks its third value: it takes 9 from the next record (10 and 11
    // are dropped with the rest of that record), so row 2 reads the record meant for
    // row 1 and row 1 reads the spare record at the end.
    write_file("short.grd", " 3 3\n1 2 3\n30 20 10\n7 8\n9 10 11\n4 5 6\n1 2 3\n");
    Grid g = read_grid("short.grd").grid;
    const double expected[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};  // rows 1, 2, 3
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(g.at(i, j), expected[j - 1][i - 1]) << i << "," << j;
}

TEST_F(GridFile, NegativeLongitudesGet360AddedOnce) {
    write_file("west.grd",
               " 5 2\n-10.5\n-400.0\n0.0\n5.25\n-0.0\n-33.5\n-34.0\n1 2 3 4 5\n6 7 8 9 10\n");
    Grid g = read_grid("west.grd").grid;
    EXPECT_EQ(g.h11, (std::vector<double>{349.5, -40.0, 0.0, 5.25, 0.0}));
    EXPECT_EQ(g.h22, (std::vector<double>{-34.0, -33.5}));  // latitudes stay as read
}

TEST_F(GridFile, NameOfEightyCharactersWithoutBlankOpensThatFile) {
    const std::string name = std::string(76, 'n') + ".grd";
    ASSERT_EQ(name.size(), 80u);
    write_file(name, reference_file);
    Read r = read_grid(name + " tail after a blank");
    expect_reference_grid(r.grid);
    EXPECT_EQ(std::string(r.name.data(), r.name.size()), name);  // no terminator
}

TEST_F(GridFile, NameWithBlankInsideOpensTheTextBeforeIt) {
    write_file("ref.grd", reference_file);
    Read r = read_grid("ref.grd copy 2");
    expect_reference_grid(r.grid);
    EXPECT_EQ(std::string(r.name.data(), r.name.size()),
              "ref.grd" + std::string(1, '\0') + "copy 2" + std::string(66, ' '));
    EXPECT_EQ(thinned_name(r.name),
              "ref.grd.s" + std::string(1, '\0') + "py 2" + std::string(66, ' '));
}

TEST_F(GridFile, OutputNames) {
    EXPECT_EQ(corrected_name("Bat"), "Bat.corrected");
    struct Case {
        std::string typed;
        std::string block;  // the writer's name block
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"bay.grd", "bay.grd.s" + nul + std::string(70, ' ')},
        {"a b c", "a.s" + nul + "c" + std::string(75, ' ')},
        {std::string(77, 'q'), std::string(77, 'q') + ".s" + nul},
        // 78 characters: the output name fills the block, with no terminator.
        {std::string(78, 'q'), std::string(78, 'q') + ".s"},
        // 79 and 80 characters: the whole input name and ".s", past the block, so that
        // the output never takes the input's own name.
        {std::string(79, 'q'), std::string(79, 'q') + ".s"},
        {std::string(80, 'q'), std::string(80, 'q') + ".s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        NameField field{};
        {
            StdinFrom in(c.typed + "\n");
            read_name_field(field);
        }
        EXPECT_EQ(thinned_name(field), c.block);
    }
}

TEST(GridWindow, HeaderAndPositionCounts) {
    struct Case {
        std::int32_t first, last, stride;
        std::int32_t header, positions;
    };
    const Case cases[] = {
        {1, 10, 3, 4, 4},  // 1 4 7 10
        {1, 9, 3, 3, 3},   // 9 6 3 along Y
        {1, 10, 4, 3, 3},  // 1 5 9
        {1, 10, 1, 10, 10},
        {7, 7, 5, 1, 1},        // one node whatever the stride
        {10, 1, -3, 4, 4},      // reversed with a negative stride: 10 7 4 1
        {1, 4, INT_MAX, 1, 1},  // a huge stride keeps the first node only
        {10, 1, INT_MIN, 1, 1},
        {5, 2, 1, -2, 0},  // reversed with a positive stride: nothing written
        {3, 2, 2, 1, 0},   // the header would claim one node
        {1, 10, -3, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " stride " << c.stride);
        EXPECT_EQ(header_count(c.first, c.last, c.stride), c.header);
        EXPECT_EQ(position_count(c.first, c.last, c.stride), c.positions);
    }
}

// 10 columns at X = 130 + i, 9 rows at Y = 30 + j/4, d(i,j) = 100j + i.
Grid ten_by_nine() {
    return make_grid(
        10, 9, [](int i) { return 130.0 + i; }, [](int j) { return 30.0 + j / 4.0; },
        [](int i, int j) { return 100.0 * j + i; });
}

TEST_F(GridFile, WindowAndStridesPickColumnsFromFirstAndRowsFromLast) {
    Grid g = ten_by_nine();
    std::string console =
        write_grid("win.s", g, {.i1 = 1, .i2 = 10, .j1 = 1, .j2 = 9, .x_stride = 3, .y_stride = 3},
                   depth_layout_2, true);
    EXPECT_EQ(console, " Writing surface into file win.s\n New dimensions: 4 3\n");
    EXPECT_EQ(read_file("win.s"),
              " 4 3\n"
              "   131.0000000000000\n"
              "   134.0000000000000\n"
              "   137.0000000000000\n"
              "   140.0000000000000\n"
              "    32.2500000000000\n"
              "    31.5000000000000\n"
              "    30.7500000000000\n"
              "    901.00    904.00    907.00    910.00\n"
              "    601.00    604.00    607.00    610.00\n"
              "    301.00    304.00    307.00    310.00\n");
    EXPECT_FALSE(unit(1).connected());
}

TEST_F(GridFile, WriterSettingsOfBothPrograms) {
    Grid g = make_grid(
        2, 2, [](int i) { return 10.0 * i; }, [](int j) { return -5.0 * j; },
        [](int i, int j) { return i - 2.0 * j + 0.123456; });
    const Window all{.i1 = 1, .i2 = 2, .j1 = 1, .j2 = 2, .x_stride = 1, .y_stride = 1};
    EXPECT_EQ(write_grid(corrected_name("Bat"), g, all, depth_layout_4, false),
              " Writing surface into file Bat.corrected\n");
    EXPECT_EQ(read_file("Bat.corrected"),
              " 2 2\n"
              "    10.0000000000000\n"
              "    20.0000000000000\n"
              "   -10.0000000000000\n"
              "    -5.0000000000000\n"
              "     -2.8765     -1.8765\n"
              "     -0.8765      0.1235\n");
}

TEST_F(GridFile, LongRowsGoOnInRecordsOf4500Fields) {
    struct Case {
        std::int32_t nx;
        const Layout* layout;
        std::vector<std::size_t> lengths;  // the row's records
    };
    const Case cases[] = {
        {4500, &depth_layout_2, {45000}},
        {4501, &depth_layout_2, {45000, 10}},
        {12000, &depth_layout_2, {45000, 45000, 30000}},
        {4501, &depth_layout_4, {54000, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " values, " << c.layout->text_form);
        Grid g = make_grid(
            c.nx, 1, [](int i) { return i / 1000.0; }, [](int) { return 1.0; },
            [](int i, int) { return static_cast<double>(i); });
        write_grid("wide.s", g,
                   {.i1 = 1, .i2 = c.nx, .j1 = 1, .j2 = 1, .x_stride = 1, .y_stride = 1}, *c.layout,
                   false);
        const std::vector<std::string> lines = lines_of(read_file("wide.s"));
        const std::size_t first_row = 1 + static_cast<std::size_t>(c.nx) + 1;
        ASSERT_EQ(lines.size(), first_row + c.lengths.size());
        EXPECT_EQ(lines[0], std::string(" ").append(std::to_string(c.nx)).append(" 1"));
        const std::size_t width = c.layout == &depth_layout_2 ? 10 : 12;
        std::size_t value = 1;
        for (std::size_t r = 0; r < c.lengths.size(); ++r) {
            const std::string& record = lines[first_row + r];
            EXPECT_EQ(record.size(), c.lengths[r]) << "record " << r;
            // Each record starts with the value after the last one of the record before.
            EXPECT_EQ(std::stod(record.substr(0, width)), static_cast<double>(value))
                << "record " << r;
            value += record.size() / width;
        }
        // The reader takes the row back over its records.
        Grid back = read_grid("wide.s").grid;
        ASSERT_EQ(back.nx, c.nx);
        for (std::int32_t i = 1; i <= c.nx; ++i) ASSERT_EQ(back.at(i, 1), i) << i;
        EXPECT_EQ(back.h11[4499], 4.5);
    }
}

TEST_F(GridFile, FullWindowRoundTripRoundsToTheFields) {
    const double x[] = {141.12345678901231, 142.5, 143.98765432109876};
    Grid g = make_grid(
        3, 2, [&x](int i) { return x[i - 1]; }, [](int j) { return -(35.5 + j / 3.0); },
        [](int i, int j) { return (i - 2) * 12.345678 + j * 0.001; });
    const Window all{.i1 = 1, .i2 = 3, .j1 = 1, .j2 = 2, .x_stride = 1, .y_stride = 1};
    write_grid("trip.s", g, all, depth_layout_2, true);
    const std::string written = read_file("trip.s");
    EXPECT_EQ(written,
              " 3 2\n"
              "   141.1234567890123\n"
              "   142.5000000000000\n"
              "   143.9876543210988\n"
              "   -36.1666666666667\n"
              "   -35.8333333333333\n"
              "    -12.34      0.00     12.35\n"
              "    -12.34      0.00     12.35\n");
    Grid back = read_grid("trip.s").grid;
    EXPECT_EQ(back.h11, (std::vector<double>{141.1234567890123, 142.5, 143.9876543210988}));
    EXPECT_EQ(back.h22, (std::vector<double>{-35.8333333333333, -36.1666666666667}));
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(back.at(1, j), -12.34);
        EXPECT_EQ(back.at(2, j), 0.0);
        EXPECT_EQ(back.at(3, j), 12.35);
    }
    // What was read back writes the same file again.
    write_grid("again.s", back, all, depth_layout_2, true);
    EXPECT_EQ(read_file("again.s"), written);
}

// A reader failure, seen through gridthin: the report names the grid file on unit 1.
TEST(GridFileFailure, BadFilesEndTheRunWithTheirReport) {
    // The reports of a grid held in memory: a count that no memory holds is refused at once.
    // Within a smaller budget the values stay in the file and the run reads on (see
    // memory_budget_test.cpp).
    const SettingOfPrograms whole_grids("BATHYGRID_MEMORY", "unlimited");
    const std::string state =
        "apparent state: unit 1 named sound.grd\n"
        "last format: list io\n"
        "lately reading sequential formatted external IO\n";
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nullopt: no such file
        std::string report;
    };
    const Case cases[] = {
        {"header count with a point", " 100.0 3\n",
         "invalid integer: read unexpected character\n" + state},
        {"no columns", " 0 3\n", "invalid count: incomprehensible list input\n" + state},
        {"no rows", " 3 0\n1 2 3\n", "invalid count: incomprehensible list input\n" + state},
        {"negative count", " -2 2\n", "invalid count: incomprehensible list input\n" + state},
        {"counts past the address space", " 20000000 20000000\n",
         "malloc failure: out of free space\n" + state},
        {"node count past any size", " 2000000000 2000000000\n",
         "malloc failure: out of free space\n" + state},
        {"ends in the X values", " 3 2\n1\n2\n", "list in: end of file\n" + state},
        {"ends in the Y values", " 3 2\n1 2 3\n20\n", "list in: end of file\n" + state},
        {"ends inside the last row", " 3 2\n1 2 3\n20 10\n1 2 3\n4 5\n",
         "list in: end of file\n" + state},
        {"a short row leaves the last row nothing", " 3 2\n1 2 3\n20 10\n1 2\n4 5 6\n",
         "list in: end of file\n" + state},
        {"no such file", std::nullopt,
         std::string("open: ") + std::strerror(ENOENT) +
             "\napparent state: unit 1 named sound.grd\nlately reading sequential formatted "
             "external IO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // AddressSanitizer warns on stderr before it refuses more than it can ever allocate.
        if (testsupport::address_sanitizer &&
            std::string(c.what) == "counts past the address space")
            continue;
        TempDir dir;
        if (c.file) write_file(dir / "sound.grd", *c.file);
        RunResult r = run(program_path("gridthin"),
                          {.workdir = dir.path(), .input = "sound.grd\n1\n1\n1\n1\n1\n1\n"});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.err, c.report);
        EXPECT_EQ(r.out, " Reading Bathymetry\n Bathymetry filename: ");
    }
}

}  // namespace
