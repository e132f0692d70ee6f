// The run frame: the fatal-error report (message table, first line, state lines, second
// entry, I/O recursion) and the endings by signal, watched on whole processes.
#include "gridio/frame.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gridio/freewrite.h"
#include "tests/support/file_tree.h"
#include "tests/support/process.h"

using namespace testsupport;

namespace {

// Starts the driver in the temporary directory with these arguments and this text on standard
// input; the result carries what reached standard output and standard error, plus the ending
// signal or exit status.
RunResult run_driver(const TempDir& dir, std::vector<std::string> arguments,
                     std::string input = "") {
    return run(GRIDIO_DRIVER,
               {.workdir = dir.path(), .input = input, .arguments = std::move(arguments)});
}

std::string first_line_of(const std::string& text) {
    // The substring runs through the first line end. Example: "a\nb" finds '\n' at 1 and gives
    // "a\n". With no line end, find gives npos, npos + 1 wraps to 0, and the result is empty.
    return text.substr(0, text.find('\n') + 1);
}

struct Message {
    int number;
    const char* text;
};

// Each error number from 100 to 132 paired with the text the report puts after "context: ".
// Numbers 109 and 114 expect the same text.
const Message messages[] = {
    {100, "error in format"},
    {101, "illegal unit number"},
    {102, "formatted io not allowed"},
    {103, "unformatted io not allowed"},
    {104, "direct io not allowed"},
    {105, "sequential io not allowed"},
    {106, "can't backspace file"},
    {107, "null file name"},
    {108, "can't stat file"},
    {109, "unit not connected"},
    {110, "off end of record"},
    {111, "truncation failed in endfile"},
    {112, "incomprehensible list input"},
    {113, "out of free space"},
    {114, "unit not connected"},
    {115, "read unexpected character"},
    {116, "bad logical input field"},
    {117, "bad variable type"},
    {118, "bad namelist name"},
    {119, "variable not in namelist"},
    {120, "no end record"},
    {121, "variable count incorrect"},
    {122, "subscript for scalar variable"},
    {123, "invalid array section"},
    {124, "substring out of bounds"},
    {125, "subscript out of bounds"},
    {126, "can't read file"},
    {127, "can't write file"},
    {128, "'new' file exists"},
    {129, "can't append to file"},
    {130, "non-positive record number"},
    {131, "I/O started while already doing I/O"},
    {132, "Temporary file name (TMPDIR?) too long"},
};

// Only the first report line is compared, because the state lines after it depend on the driver's
// "none" setup and are checked elsewhere. Each number runs in its own process and directory, since
// the report ends the run by abort.
TEST(FatalReport, MessageTable) {
    for (const Message& m : messages) {
        SCOPED_TRACE(m.number);
        TempDir dir;
        RunResult r = run_driver(dir, {"fatal", std::to_string(m.number), "some context", "none"});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(first_line_of(r.err), std::string("some context: ") + m.text + "\n");
    }
}

// These numbers probe each rule for the first line: values below 100 take the system text of
// strerror, end_of_file has its own text, 100 to 132 come from the table, and 133, a negative
// value and a large value are refused as illegal.
TEST(FatalReport, FirstLineByNumber) {
    struct Case {
        int number;
        std::string line;
    };
    const Case cases[] = {
        {0, std::string("list in: ") + std::strerror(0)},
        {2, std::string("list in: ") + std::strerror(2)},
        {13, std::string("list in: ") + std::strerror(13)},
        {99, std::string("list in: ") + std::strerror(99)},
        {gridio::end_of_file, "list in: end of file"},
        {100, "list in: error in format"},
        {132, "list in: Temporary file name (TMPDIR?) too long"},
        {133, "list in: illegal error number 133"},
        {-2, "list in: illegal error number -2"},
        {100000, "list in: illegal error number 100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        TempDir dir;
        RunResult r = run_driver(dir, {"fatal", std::to_string(c.number), "list in", "none"});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(r.out, "");
        // No statement has run: no unit, no layout; no statement has set the direction.
        const std::string head = c.line + "\napparent state: internal I/O\nlately ";
        const std::string tail = " sequential formatted external IO\n";
        // ASSERT rather than EXPECT stops the case here, so substr at head.size() is only reached
        // once err is known to be at least that long.
        ASSERT_EQ(r.err.substr(0, head.size()), head);
        const std::string direction = r.err.substr(head.size());
        // Either direction word is accepted, because no statement has chosen one.
        EXPECT_TRUE(direction == "reading" + tail || direction == "writing" + tail) << r.err;
    }
}

TEST(FatalReport, StateOfTheLastStatement) {
    struct Case {
        const char* state;
        std::string input;
        std::string out;
        std::string report;  // after the first line
    };
    // Each state is set up by the driver before error 112 is raised. Only the list-directed write
    // leaves a "last format" line; the prompt, the named file and the read omit it.
    const Case cases[] = {
        {"freewrite", "", " before\n",
         "apparent state: unit 6 (unnamed)\nlast format: list io\n"
         "lately writing sequential formatted external IO\n"},
        {"prompt", "", " Prompt: ",
         "apparent state: unit 6 (unnamed)\nlately writing sequential formatted external IO\n"},
        {"named", "", "",
         "apparent state: unit 1 named named.txt\nlately writing sequential formatted external "
         "IO\n"},
        {"unnamed-read", "answer\n", "",
         "apparent state: unit 5 (unnamed)\nlately reading sequential formatted external IO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TempDir dir;
        RunResult r = run_driver(dir, {"fatal", "112", "invalid number", c.state}, c.input);
        EXPECT_EQ(r.signal, SIGABRT);
        // Standard output must already hold the ended line or the prompt, so this output is
        // flushed before abort is called.
        EXPECT_EQ(r.out, c.out) << "ended lines and prompts reach standard output before the abort";
        EXPECT_EQ(r.err, "invalid number: incomprehensible list input\n" + c.report);
    }
}

TEST(FatalReport, FileBeingReplacedKeepsItsPreviousContent) {
    TempDir dir;
    // The old content is 100 'o' characters and a line end, 101 bytes in all. After the abort the
    // directory must still hold just this file with exactly these bytes.
    const std::string previous = std::string(100, 'o') + "\n";
    write_file(dir / "named.txt", previous);
    RunResult r = run_driver(dir, {"fatal", "112", "invalid number", "named"});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(tree_of(dir.path()), (std::map<std::string, std::string>{{"named.txt", previous}}));
}

TEST(FatalReport, SecondEntryWritesItsFirstLineAndANoticeAndAborts) {
    TempDir dir;
    RunResult r = run_driver(dir, {"fatal-twice"});
    EXPECT_EQ(r.signal, SIGABRT);
    const std::string first_report =
        "first: null file name\napparent state: unit 6 (unnamed)\nlast format: list io\n"
        "lately writing sequential formatted external IO\n"
        "second: incomprehensible list input\n";
    // The first entry writes its full four-line report; the second writes only its own first line.
    // ASSERT guards the substr that follows.
    ASSERT_EQ(r.err.substr(0, first_report.size()), first_report);
    EXPECT_EQ(r.err.substr(first_report.size()),
              "fatal error report entered a second time: aborting")
        << "one notice, without a line end";
}

TEST(FatalReport, StatementInsideAStatement) {
    TempDir dir;
    RunResult r = run_driver(dir, {"nested-statement"});
    EXPECT_EQ(r.signal, SIGABRT);
    // The statement that was interrupted had not ended its line, so none of its text reaches
    // standard output.
    EXPECT_EQ(r.out, "") << "a line not yet ended is never written";
    EXPECT_EQ(r.err,
              "I/O recursion: I/O started while already doing I/O\n"
              "apparent state: unit 6 (unnamed)\nlast format: list io\n"
              "lately writing sequential formatted external IO\n");
}

TEST(FatalReport, CloseInsideAStatement) {
    TempDir dir;
    RunResult r = run_driver(dir, {"close-inside-statement"});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.err,
              "I/O recursion: I/O started while already doing I/O\n"
              "apparent state: unit 1 named out.txt\nlast format: (4500F10.2)\n"
              "lately writing sequential formatted external IO\n");
    // An empty tree means out.txt was not left behind with partial output.
    EXPECT_TRUE(tree_of(dir.path()).empty()) << "the unfinished output is dropped";
}

// ---------------------------------------------------------------------------------------
// Signals.

TEST(Signals, RaisedInTheMiddleOfAStatement) {
    // The driver raises the signal itself while a statement is in progress on a file.
    struct Case {
        const char* name;
        std::string text;
        int status;  // exit status, or -1 for the abort
    };
    const Case cases[] = {
        {"INT", "Interrupt\n", 1},
        {"TERM", "Killed\n", 1},
        {"FPE", "Floating Exception\n", -1},
        {"ABRT", "IOT Trap\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = run_driver(dir, {"raise", c.name});
        // INT and TERM exit with status 1 after their message; FPE and ABRT end by abort instead.
        if (c.status < 0)
            EXPECT_EQ(r.signal, SIGABRT);
        else
            EXPECT_TRUE(r.exited_with(c.status));
        // Closing the file from the signal handler must not trigger the I/O recursion report, so
        // standard error holds only the signal's text.
        EXPECT_EQ(r.err, c.text) << "the close of a file in mid-statement is no I/O recursion";
        // " raising\n" is a line the driver ended before the signal, so it is still written.
        EXPECT_EQ(r.out, " raising\n");
        EXPECT_TRUE(tree_of(dir.path()).empty()) << "the unfinished output is dropped";
    }
}

TEST(Signals, SentWhileWaitingForInput) {
    struct Case {
        const char* name;
        int number;
        std::string text;
    };
    const Case cases[] = {{"interrupt", SIGINT, "Interrupt\n"},
                          {"termination", SIGTERM, "Killed\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string previous = std::string(300, 'o') + "\n";
        write_file(dir / "out.txt", previous);
        // The signal is sent only after standard output shows the " Wait: " prompt, so it arrives
        // while the read is blocked on input.
        RunResult r = run(GRIDIO_DRIVER, {.workdir = dir.path(),
                                          .arguments = {"write-then-wait"},
                                          .send_signal = c.number,
                                          .signal_after = " Wait: "});
        EXPECT_TRUE(r.exited_with(1));
        EXPECT_EQ(r.err, c.text);
        EXPECT_EQ(r.out, " Wait: ") << "the prompt is written once";
        // out.txt starts with 301 bytes; after the signal it must still hold them, so the output
        // written before the wait never replaces the old file.
        EXPECT_EQ(tree_of(dir.path()), (std::map<std::string, std::string>{{"out.txt", previous}}));
    }
}

// With SIGINT ignored before start, the library keeps it ignored. The read then sees the input end
// and fails with the "fmt" end-of-file report.
TEST(Signals, InterruptIgnoredBeforeTheStartStaysIgnored) {
    TempDir dir;
    // The interrupt goes unnoticed; then the input ends and the read fails.
    RunResult r = run(GRIDIO_DRIVER, {.workdir = dir.path(),
                                      .arguments = {"write-then-wait"},
                                      .send_signal = SIGINT,
                                      .signal_after = " Wait: ",
                                      .ignore_interrupt = true});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.err,
              "fmt: end of file\napparent state: unit 5 (unnamed)\nlast format: (A)\n"
              "lately reading sequential formatted external IO\n");
    EXPECT_TRUE(tree_of(dir.path()).empty()) << "the unfinished output is dropped";
}

}  // namespace

namespace {

// A statement refused for its unit number still names that unit in its report.
TEST(FatalReport, UnitNumberOutsideTheTable) {
    // EXPECT_EXIT runs the call in a death-test child and matches standard error against this
    // regular expression; the parentheses are escaped to match literally. Unit 150 lies outside
    // the table, yet the state line still names it.
    EXPECT_EXIT(gridio::freewrite(150, "x"), testing::KilledBySignal(SIGABRT),
                "^unit: illegal unit number\napparent state: unit 150 \\(unnamed\\)\n"
                "last format: list io\nlately writing sequential formatted external IO\n$");
}

}  // namespace
