// Dialogue answers read by a whole gridthin run: a bad or missing answer ends the run by
// abort with the four-line report on standard error.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/support/process.h"
#include "tests/support/sanitizer.h"

using namespace testsupport;

namespace {

// A 2 x 2 grid: header, X values, Y values (north first), rows north to south.
const char* const tiny_grid = "2 2\n0.0\n1.0\n1.0\n0.0\n1 2\n3 4\n";

const std::string stdin_state =
    "apparent state: unit 5 (unnamed)\n"
    "last format: list io\n"
    "lately reading sequential formatted external IO\n";

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct AnswerCase {
    std::string answers;     // after the file name line
    std::string first_line;  // of the report
    std::string last_question;
};

TEST(FreeReadProcess, BadOrMissingAnswerEndsGridthinWithTheReport) {
    const AnswerCase cases[] = {
        {"", "list in: end of file", " Saving grid every n-th node, n=\n"},
        {"  \n\n", "list in: end of file", " Saving grid every n-th node, n=\n"},
        {"abc\n", "invalid number: incomprehensible list input",
         " Saving grid every n-th node, n=\n"},
        {"1.5\n", "invalid integer: read unexpected character",
         " Saving grid every n-th node, n=\n"},
        // The last answer has no line end: it is read, the next question's read fails
        // at its start.
        {"1", "read start: end of file", " ... starting from:\n"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE("answers \"" + c.answers + "\"");
        TempDir dir;
        write_file(dir / "tiny.grd", tiny_grid);
        const RunResult r = run(program_path("gridthin"),
                                {.workdir = dir.path(), .input = "tiny.grd\n" + c.answers});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.err, c.first_line + "\n" + stdin_state);
        EXPECT_TRUE(ends_with(r.out, c.last_question)) << r.out;
    }
}

TEST(FreeReadProcess, TextThatExhaustsMemoryFailsWithOutOfFreeSpace) {
    // /dev/zero never ends a plain text; with the address space capped, growing the text
    // buffer fails long before the text reaches its limit.
    if (address_sanitizer)
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a capped address space";
    TempDir dir;
    const RunResult r =
        run(GRIDIO_DRIVER, {.workdir = dir.path(), .arguments = {"read-text-capped", "/dev/zero"}});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.err,
              "realloc failure: out of free space\napparent state: unit 1 named /dev/zero\n"
              "last format: list io\nlately reading sequential formatted external IO\n");
}

}  // namespace
