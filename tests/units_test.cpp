// Opening and closing files on units: no emptying at open, the cut at close, the reuse of
// a unit, and the failures of an open and of a first write to a read-only file.
#include "gridio/units.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "gridio/fieldread.h"
#include "gridio/fieldwrite.h"
#include "gridio/freewrite.h"
#include "gridio/layouts.h"
#include "tests/record_files.h"
#include "tests/support/process.h"

using namespace gridio;
using namespace testsupport;
using recordtest::scratch_unit;

namespace {

// Longer than anything the tests below write, so a close that failed to cut the file would leave
// the tail of these 46 bytes behind.
const std::string old_content = "an older and much longer content\nof two lines\n";

TEST(Units, ExistingLongerFileHoldsOnlyTheNewContentAfterClose) {
    TempDir dir;
    const std::string path = (dir / "out.grd").string();
    write_file(path, old_content);
    unitopen(scratch_unit, path, false);
    EXPECT_EQ(read_file(path), old_content) << "the open must not empty the file";
    freewrite(scratch_unit, 2, 3);
    fieldwrite(scratch_unit, coordinate_layout, {1.5});
    unitclose(scratch_unit);
    EXPECT_EQ(read_file(path), " 2 3\n     1.5000000000000\n");
}

// A unit opened with true and only read must leave the file unchanged at close, so no cut happens
// when nothing was written.
TEST(Units, FileOnlyReadIsKeptWhole) {
    TempDir dir;
    const std::string path = (dir / "in.grd").string();
    write_file(path, old_content);
    unitopen(scratch_unit, path, true);
    char field[80];
    fieldread(scratch_unit, field, sizeof field);
    unitclose(scratch_unit);
    EXPECT_EQ(read_file(path), old_content);
}

// The read consumes "first\n", the write then starts at offset 6, and the close cuts away
// "second\nthird\n" after the written " new\n".
TEST(Units, WriteAfterReadGoesOnWhereTheReadEnded) {
    TempDir dir;
    const std::string path = (dir / "io.txt").string();
    write_file(path, "first\nsecond\nthird\n");
    unitopen(scratch_unit, path, true);
    char field[80];
    fieldread(scratch_unit, field, sizeof field);
    freewrite(scratch_unit, "new");
    unitclose(scratch_unit);
    EXPECT_EQ(read_file(path), "first\n new\n");
}

// An open with false on a missing name creates the file; a close with nothing written leaves it
// empty.
TEST(Units, MissingOutputFileIsCreated) {
    TempDir dir;
    const std::string path = (dir / "new.grd").string();
    unitopen(scratch_unit, path, false);
    unitclose(scratch_unit);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(read_file(path), "");
}

// Each open binds the unit to its file, and a close releases it for the next open, so each file
// receives only the line written while it was bound.
TEST(Units, UnitIsReusedAfterClose) {
    TempDir dir;
    const std::string first = (dir / "first.txt").string();
    const std::string second = (dir / "second.txt").string();
    unitopen(scratch_unit, first, false);
    freewrite(scratch_unit, "one");
    unitclose(scratch_unit);
    unitopen(scratch_unit, second, false);
    freewrite(scratch_unit, "two");
    unitclose(scratch_unit);
    unitclose(scratch_unit);  // not connected any more: nothing happens
    EXPECT_EQ(read_file(first), " one\n");
    EXPECT_EQ(read_file(second), " two\n");
}

// ---------------------------------------------------------------------------------------
// Whole processes of the test program.

std::string report(const std::string& first_line, const std::string& state, const char* direction) {
    // The expected stderr text of a failing run, one line each for the error, the unit and the
    // last direction; e.g. report("open: E", "unit 1 named x", "reading") gives "open: E\napparent
    // state: unit 1 named x\nlately reading sequential formatted external IO\n".
    return first_line + "\napparent state: " + state + "\nlately " + direction +
           " sequential formatted external IO\n";
}

// The driver prompts, reads a filename from standard input and opens it on unit 1; the failed open
// aborts with SIGABRT, and nothing is printed after the prompt.
TEST(Units, MissingInputFileEndsTheRun) {
    TempDir dir;
    RunResult r =
        run(GRIDIO_DRIVER,
            {.workdir = dir.path(), .input = "missing.grd\nmore\n", .arguments = {"open-input"}});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, " Bathymetry filename: ");
    EXPECT_EQ(r.err, report(std::string("open: ") + std::strerror(ENOENT),
                            "unit 1 named missing.grd", "reading"));
}

// Creation fails with ENOENT because the directory nodir does not exist, and the report has the
// same form as for a missing input file.
TEST(Units, FileThatCanBeNeitherOpenedNorCreated) {
    TempDir dir;
    RunResult r =
        run(GRIDIO_DRIVER,
            {.workdir = dir.path(), .input = "nodir/out.grd\n", .arguments = {"open-output"}});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, " Output filename: ");
    EXPECT_EQ(r.err, report(std::string("open: ") + std::strerror(ENOENT),
                            "unit 1 named nodir/out.grd", "reading"));
}

TEST(Units, FirstWriteToAFileOpenedForReadingOnly) {
    // A directory opens for reading only and never for writing, whoever runs the test.
    struct Case {
        const char* kind;
        std::string report;
    };
    // The list write's report gives "list io" as its last format, while the formatted write's
    // report gives "(F20.13)"; both fail at their first write.
    const Case cases[] = {
        {"free",
         "list output start: can't write file\napparent state: unit 1 named adir\n"
         "last format: list io\nlately writing sequential formatted external IO\n"},
        {"field",
         "write start: can't write file\napparent state: unit 1 named adir\n"
         "last format: (F20.13)\nlately writing sequential formatted external IO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        // The directory itself is the file that the driver opens on unit 1.
        std::filesystem::create_directory(dir / "adir");
        RunResult r = run(GRIDIO_DRIVER, {.workdir = dir.path(),
                                          .arguments = {"write-read-only", c.kind, "adir"}});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.report);
    }
}

// The old 201 bytes are longer than the three 20-character lines written, so a run that ended
// without the close and its cut would leave the tail of o's.
TEST(Units, NormalStopClosesAndCutsAFileLeftOpen) {
    TempDir dir;
    write_file(dir / "out.txt", std::string(200, 'o') + "\n");
    RunResult r =
        run(GRIDIO_DRIVER, {.workdir = dir.path(), .arguments = {"return-without-close"}});
    // exited_with(0) fails on any signal as well as on a nonzero status.
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.out, " Done: ");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "out.txt"),
              "     1.0000000000000\n     2.0000000000000\n     3.0000000000000\n");
}

// The driver writes " new\n" over the first five bytes of console.txt and no cut follows, so the
// rest of old_content stays after it.
TEST(Units, StandardOutputIsNeverCut) {
    TempDir dir;
    write_file(dir / "console.txt", old_content);
    RunResult r =
        run(GRIDIO_DRIVER, {.workdir = dir.path(), .arguments = {"standard-output-kept"}});
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(read_file(dir / "console.txt"), " new\n" + old_content.substr(5));
}

}  // namespace
