// A failure of the record library as a value: caught in process with its identity and the
// exact report the programs write, the library reset for a clean next step, and the
// endings that stay as they were (another thread, a program's run frame).
#include "gridio/failure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "gridio/allocation.h"
#include "gridio/answers.h"
#include "gridio/frame.h"
#include "gridio/gridfile.h"
#include "gridio/in_process.h"
#include "gridio/layouts.h"
#include "gridio/units.h"
#include "tests/support/file_tree.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"

namespace fs = std::filesystem;
using namespace gridio;
using namespace testsupport;

namespace {

// Joins the lines of a failure report: the first line, the apparent state, a last-format line only
// when `layout` is non-null, then the direction line. For example, report("x", "internal I/O",
// nullptr, "reading") gives "x\napparent state: internal I/O\nlately reading sequential formatted
// external IO\n".
std::string report(const std::string& first_line, const std::string& unit_line, const char* layout,
                   const char* direction) {
    std::string text = first_line + "\napparent state: " + unit_line + "\n";
    if (layout) text += std::string("last format: ") + layout + "\n";
    return text + "lately " + direction + " sequential formatted external IO\n";
}

// The state of a failing read of the grid file, as gridthin reports it.
std::string grid_read_report(const std::string& first_line) {
    return report(first_line, "unit 1 named g.grd", "list io", "reading");
}

// Counts 3 and 2, then three X values, two Y values and two rows of three depths. The test below
// expects at(3, 1) to be 6, the last number of the file's last row.
const std::string small_grid = "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 6\n";
// Nothing the writers produce can equal this, so finding it unchanged after a failed or stopped
// write shows the earlier file was left in place.
const std::string previous_output = std::string(500, '9') + "\n";

// Every case runs in a fresh working directory with standard input from a file and
// standard output into one, the library reset before and after.
class InProcessFailure : public testing::Test {
  protected:
    // The old directory and descriptors are saved before anything changes, so TearDown can restore
    // them. Standard input keeps the process's own until answer() redirects it. The reset comes
    // last, so each case starts with no unit state from a case before.
    void SetUp() override {
        home_ = fs::current_path();
        fs::current_path(dir_.path());
        saved_stdin_ = ::dup(STDIN_FILENO);
        saved_stdout_ = ::dup(STDOUT_FILENO);
        redirect("console", STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        reset_after_fatal();
    }
    // The library is reset both before and after the descriptors are restored.
    void TearDown() override {
        reset_after_fatal();
        ::dup2(saved_stdin_, STDIN_FILENO);
        ::dup2(saved_stdout_, STDOUT_FILENO);
        ::close(saved_stdin_);
        ::close(saved_stdout_);
        reset_after_fatal();
        // The working directory goes back last, so the process no longer sits in the temporary
        // directory when the fixture and its TempDir are destroyed.
        fs::current_path(home_);
    }

    // The answers read on unit 5 from now on.
    void answer(const std::string& text) {
        write_file(dir_ / "answers", text);
        redirect("answers", STDIN_FILENO, O_RDONLY);
        // Unit 5 is cleared and the standard units reconnected, so the next read starts at the
        // start of the new answers file and not in whatever unit 5 held before.
        unit(stdin_unit) = Unit{};
        connect_standard_units();
    }

    // Runs `step` in a FailureScope: the failure it raises, or nothing.
    static std::optional<Failure> failure_of(const std::function<void()>& step) {
        // The scope exists only inside the try. A Failure thrown by `step` is returned as a copy,
        // and any other exception passes on to the caller.
        try {
            const FailureScope scope;
            step();
        } catch (const Failure& failure) {
            return failure;
        }
        return std::nullopt;
    }

    // Reads the grid file named by the answer "g.grd".
    Grid read_grid() {
        answer("g.grd\n");
        Grid grid;
        NameField name{};
        // bathread asks for the file name on unit 5, so answer() must run first.
        bathread(grid, name, InputFile::may_be_replaced);
        return grid;
    }

    // The numbers of the units connected besides the standard ones.
    static std::vector<int> open_units() {
        std::vector<int> open;
        // Units 0 to unit_count - 1 are checked; the error, input and output units are skipped
        // because they stay connected.
        for (int n = 0; n < unit_count; ++n)
            if (n != stderr_unit && n != stdin_unit && n != stdout_unit && unit(n).connected())
                open.push_back(n);
        return open;
    }

    const TempDir& dir() const { return dir_; }

  private:
    void redirect(const char* name, int target, int flags) {
        // Mode 0644 matters only when O_CREAT creates the file. ASSERT_GE returns from this void
        // function on failure, leaving the target descriptor as it was.
        const int fd = ::open((dir_ / name).c_str(), flags, 0644);
        ASSERT_GE(fd, 0);
        ::dup2(fd, target);
        ::close(fd);
    }

    TempDir dir_;
    fs::path home_;
    // -1 until SetUp saves the real descriptors.
    int saved_stdin_ = -1;
    int saved_stdout_ = -1;
};

// One failing read: the label for the trace, the grid file's text, and the kind, number, context
// and exact report expected from it.
struct Case {
    const char* what;
    std::optional<std::string> file;  // g.grd; nullopt: no such file
    Failure::Kind kind;
    int number;
    const char* context;
    std::string report;
};

// Each case is followed by a good read of small_grid. This shows that reset_after_fatal closes
// every unit the failure left open and that the library works again afterwards.
TEST_F(InProcessFailure, GridReadFailuresAreCaughtWithTheirReportAndTheNextReadWorks) {
    // The reports that gridthin writes for the same files (gridfile_test.cpp).
    const Case cases[] = {
        {"no such file", std::nullopt, Failure::Kind::system, ENOENT, "open",
         report(std::string("open: ") + std::strerror(ENOENT), "unit 1 named g.grd", nullptr,
                "reading")},
        {"invalid number", "3 2\n10\n1x\n", Failure::Kind::table,
         static_cast<int>(Error::incomprehensible_list_input), "invalid number",
         grid_read_report("invalid number: incomprehensible list input")},
        {"count with a point", " 100.0 3\n", Failure::Kind::table,
         static_cast<int>(Error::read_unexpected_character), "invalid integer",
         grid_read_report("invalid integer: read unexpected character")},
        {"ends in the Y values", " 3 2\n1 2 3\n20\n", Failure::Kind::input_ended, end_of_file,
         "list in", grid_read_report("list in: end of file")},
        {"ends inside the last row", " 3 2\n1 2 3\n20 10\n1 2 3\n4 5\n", Failure::Kind::input_ended,
         end_of_file, "list in", grid_read_report("list in: end of file")},
        {"node count past any size", " 2000000000 2000000000\n", Failure::Kind::table,
         static_cast<int>(Error::out_of_free_space), "malloc failure",
         grid_read_report("malloc failure: out of free space")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // The previous case's file is removed first, and the error is ignored when there is none.
        // That way the nullopt case really finds no g.grd.
        fs::remove(dir().path() / "g.grd", ignored);
        if (c.file) write_file(dir() / "g.grd", *c.file);
        const std::optional<Failure> failure = failure_of([&] { read_grid(); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_EQ(failure->number(), c.number);
        EXPECT_EQ(failure->context(), c.context);
        EXPECT_EQ(failure->report(), c.report);
        EXPECT_STREQ(failure->what(), c.report.c_str());
        // Exactly one of the three typed accessors matches each kind; the `illegal` kind has none
        // of them.
        EXPECT_EQ(failure->error().has_value(), c.kind == Failure::Kind::table);
        EXPECT_EQ(failure->system_error().has_value(), c.kind == Failure::Kind::system);
        EXPECT_EQ(failure->is_end_of_file(), c.kind == Failure::Kind::input_ended);

        reset_after_fatal();
        // The check comes before small_grid is written, so a unit left open by the failure would
        // show up here.
        EXPECT_EQ(open_units(), std::vector<int>{});
        write_file(dir() / "g.grd", small_grid);
        Grid grid;
        const std::optional<Failure> next = failure_of([&] { grid = read_grid(); });
        ASSERT_FALSE(next) << next->report();
        EXPECT_EQ(grid.nx, 3);
        EXPECT_EQ(grid.ny, 2);
        EXPECT_EQ(grid.at(3, 1), 6.0) << "the southern row is the file's last";
        EXPECT_EQ(open_units(), std::vector<int>{});
    }
}

TEST_F(InProcessFailure, TypedIdentityOfEveryKindOfNumber) {
    struct Identity {
        int number;
        Failure::Kind kind;
        std::string first_line;
    };
    // Each kind is chosen by number alone. 0 and errno values are system errors with strerror
    // text, and end_of_file means input ended. 132 is in the message table, while 133 and -2 are
    // both illegal.
    const Identity identities[] = {
        {0, Failure::Kind::system, std::string("ctx: ") + std::strerror(0)},
        {EACCES, Failure::Kind::system, std::string("ctx: ") + std::strerror(EACCES)},
        {end_of_file, Failure::Kind::input_ended, "ctx: end of file"},
        {132, Failure::Kind::table, "ctx: Temporary file name (TMPDIR?) too long"},
        {133, Failure::Kind::illegal, "ctx: illegal error number 133"},
        {-2, Failure::Kind::illegal, "ctx: illegal error number -2"},
    };
    for (const Identity& i : identities) {
        SCOPED_TRACE(i.number);
        const std::optional<Failure> failure = failure_of([&] { fatal(i.number, "ctx"); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), i.kind);
        EXPECT_EQ(failure->number(), i.number);
        EXPECT_EQ(failure->context(), "ctx");
        // After the reset no statement is recorded, so the state line reads internal I/O and there
        // is no last-format line.
        EXPECT_EQ(failure->report(), report(i.first_line, "internal I/O", nullptr, "reading"));
        if (i.kind == Failure::Kind::table) {
            EXPECT_EQ(failure->error(), Error::temporary_name_too_long);
        }
        if (i.kind == Failure::Kind::system) {
            EXPECT_EQ(failure->system_error(), i.number);
        }
        reset_after_fatal();
    }
}

TEST_F(InProcessFailure, WriteFailureDropsTheUnfinishedOutputAtTheReset) {
    // gridthin's report for an infinite depth in the thinned grid (data_safety_test.cpp),
    // from the serial writer and from the parallel one, whose workers must stop.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        // 1e400 overflows to infinity when read, so the read succeeds and the failure only comes
        // when the writer formats that depth.
        write_file(dir() / "g.grd", "3 2\n10\n11\n12\n-4\n-5\n1 2 3\n4 5 1e400\n");
        write_file(dir() / "g.grd.s", previous_output);
        const std::optional<Failure> failure = failure_of([&] {
            const Grid grid = read_grid();
            gridwrite("g.grd.s", grid, Window{1, 3, 1, 2, 1, 1}, depth_layout_2, false, nullptr,
                      threads);
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->error(), Error::error_in_format);
        EXPECT_EQ(failure->report(), report("value not finite: error in format",
                                            "unit 1 named g.grd.s", "(4500F10.2)", "writing"));
        // The failure itself closes nothing; only the reset below releases unit 1.
        EXPECT_TRUE(unit(1).connected()) << "the units stay as the failure left them";
        reset_after_fatal();
        EXPECT_EQ(open_units(), std::vector<int>{});
        const auto files = tree_of(dir().path());
        EXPECT_EQ(files.at("g.grd.s"), previous_output) << "the previous output stays";
        // Besides the fixture's own files, nothing else may remain, such as a partly written
        // output under another name.
        for (const auto& [name, contents] : files)
            EXPECT_TRUE(name == "g.grd" || name == "g.grd.s" || name == "answers" ||
                        name == "console")
                << "left behind: " << name;
    }
}

TEST_F(InProcessFailure, FailedOperatorNewIsCaughtWithItsContext) {
    // Skipped under AddressSanitizer, because its handling of such a request ends the run before
    // any failure can be caught.
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer ends the run on such a request";
    const std::optional<Failure> failure = failure_of([] {
        const AllocationContext context("realloc failure");
        // Half the address space can never be allocated. The failure carries the context the
        // AllocationContext set, and delete is reached only if new returned.
        void* p = ::operator new(std::numeric_limits<std::size_t>::max() / 2);
        ::operator delete(p);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error(), Error::out_of_free_space);
    EXPECT_EQ(failure->context(), "realloc failure");
    EXPECT_EQ(failure->report(),
              report("realloc failure: out of free space", "internal I/O", nullptr, "reading"));
}

TEST_F(InProcessFailure, ResetReleasesTheInputsKeptFromOutput) {
    write_file(dir() / "g.grd", small_grid);
    answer("g.grd\n");
    Grid grid;
    NameField name{};
    // InputFile::kept keeps the input file tied to the output name, so the write to the same name
    // is refused with new_file_exists.
    ASSERT_FALSE(failure_of([&] { bathread(grid, name, InputFile::kept); }));
    const std::optional<Failure> refused = failure_of([&] {
        gridwrite("g.grd", grid, Window{1, 3, 1, 2, 1, 1}, depth_layout_2, false);
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error(), Error::new_file_exists);
    reset_after_fatal();
    const std::optional<Failure> next = failure_of([&] {
        gridwrite("g.grd", grid, Window{1, 3, 1, 2, 1, 1}, depth_layout_2, false);
    });
    // Once the reset has released the kept input, the same write is accepted.
    EXPECT_FALSE(next) << "the next step starts without the kept input";
}

namespace {

int stop_checks_left = 0;

// A stop requested once the long loops have asked `stop_checks_left` times.
bool stop_after_some_checks() {
    // Counts down on every check. With stop_checks_left = 3, checks see 3, 2 and 1 and return
    // false, and the fourth sees 0 and asks to stop.
    return stop_checks_left-- <= 0;
}

}  // namespace

TEST_F(InProcessFailure, StopRequestEndsALongStepAndTheOutputKeepsItsPreviousFile) {
    // Rows of 20000 characters: 52 rows to a piece of the threaded writer, 8 pieces.
    Grid grid;
    // 2000 values in F10.2 make each row 20000 characters wide.
    allocate_grid(grid, 2000, 400);
    // Rising, distinct values fill both arrays, so the written file cannot equal previous_output.
    for (int i = 1; i <= 2000; ++i) grid.h11[static_cast<std::size_t>(i - 1)] = 100 + i * 0.001;
    for (int j = 1; j <= 400; ++j) grid.h22[static_cast<std::size_t>(j - 1)] = 10 + j * 0.01;
    const Window all{1, 2000, 1, 400, 1, 1};
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        write_file(dir() / "out.grd", previous_output);
        // The counter is set again for each thread count, because the previous run used it up.
        stop_checks_left = 3;
        watch_stop_requests(stop_after_some_checks);
        bool stopped = false;
        try {
            const FailureScope scope;
            gridwrite("out.grd", grid, all, depth_layout_2, false, nullptr, threads);
        } catch (const StopRequested&) {
            stopped = true;
        }
        // The watcher is cleared before the rewrite below; otherwise the counter, now negative,
        // would stop that write at its first check.
        watch_stop_requests(nullptr);
        EXPECT_TRUE(stopped);
        reset_after_fatal();
        EXPECT_EQ(read_file(dir() / "out.grd"), previous_output);
        EXPECT_EQ(tree_of(dir().path()).count("out.grd"), 1u);
        // Exactly two entries are expected: no answers file, because answer() is never called, and
        // no leftover name from the stopped write.
        EXPECT_EQ(tree_of(dir().path()).size(), 2u) << "console, out.grd and no hidden name";
        ASSERT_FALSE(failure_of(
            [&] { gridwrite("out.grd", grid, all, depth_layout_2, false, nullptr, threads); }));
        EXPECT_NE(read_file(dir() / "out.grd"), previous_output) << "the next step writes";
    }
    // Outside a scope nothing is asked: a program never stops there.
    watch_stop_requests([] { return true; });
    // Even a watcher that always asks to stop does not make the check throw outside a scope.
    EXPECT_NO_THROW(check_stop_request());
    watch_stop_requests(nullptr);
}

TEST_F(InProcessFailure, GivenAnswersAppearAfterTheirQuestionsInTheCapturedConsole) {
    std::string console;
    {
        const ConsoleCapture capture([&console](std::string_view text) { console += text; });
        // An answer is a text and a value. real() accepts 0.3 because its value is exactly 0.3f,
        // while 0.1 as a double is no float value, so not_single throws.
        GivenAnswers answers({given_integer(61), {"0.3", static_cast<double>(0.3f)}});
        EXPECT_EQ(answers.integer("... starting from:"), 61);
        EXPECT_EQ(answers.real("Steepness threshold:"), 0.3f);
        EXPECT_THROW(answers.integer("... until:"), std::logic_error) << "no third answer";
        GivenAnswers not_single({{"0.1", 0.1}});
        EXPECT_THROW(not_single.real("Max wave height estimate:"), std::logic_error);
    }
    // The question is echoed with a leading space and then the answer's text, and the answer that
    // threw left nothing in the console.
    EXPECT_EQ(console, " ... starting from:\n61\n Steepness threshold:\n0.3\n")
        << "an answer that does not fit shows nothing";
    EXPECT_EQ(read_file(dir() / "console"), "") << "nothing went to standard output";
}

// Outside any scope, and on a thread other than the scope's, a failure ends the process
// with its report on standard error, as it always did.
TEST(FailureEnding, OnAnotherThreadTheProcessAbortsWithTheReport) {
    // The death test runs in a child process. The scope belongs to the main thread, so fatal on
    // the worker aborts with SIGABRT, and the anchored pattern must match all of standard error.
    EXPECT_EXIT(
        {
            reset_after_fatal();  // started, no statement recorded
            const FailureScope scope;
            std::thread([] { fatal(Error::cannot_read_file, "worker"); }).join();
        },
        testing::KilledBySignal(SIGABRT),
        "^worker: can't read file\napparent state: internal I/O\n"
        "lately reading sequential formatted external IO\n$");
}

}  // namespace
