// Replacing an output file: a run that ends at any point of the replacement, by any
// signal or limit, leaves the output name holding either the whole previous file or the
// whole new one, and nothing else in the directory; two runs writing one name leave one
// run's complete file; a file system without unnamed temporary files gets the same
// guarantees from hidden names that the program removes.
#include <fcntl.h>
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

// A grid file of nx × ny nodes in the writers' layout, depths of width 10 that differ
// with `seed`.
std::string grid_text(int nx, int ny, int seed = 0) {
    std::string text = " " + std::to_string(nx) + " " + std::to_string(ny) + "\n";
    for (int i = 0; i < nx; ++i) text += "   " + std::to_string(100 + i) + ".0000000000000\n";
    for (int j = 0; j < ny; ++j) text += "    " + std::to_string(40 - j) + ".0000000000000\n";
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i)
            text += "    " + std::to_string(100 + (i + j + seed) % 900) + ".00";
        text += "\n";
    }
    return text;
}

std::string gridthin_answers(int nx, int ny) {
    return "g.grd\n1\n1\n" + std::to_string(nx) + "\n1\n1\n" + std::to_string(ny) + "\n";
}

// The output of a complete gridthin run on `input`.
std::string thinned(const std::string& input, const std::string& answers) {
    TempDir dir;
    write_file(dir / "g.grd", input);
    RunResult r = run(program_path("gridthin"), {.workdir = dir.path(), .input = answers});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    return read_file(dir / "g.grd.s");
}

// One run of gridthin that a signal or limit may end while it replaces a longer output.
struct Ending {
    const char* what;
    int signal;           // sent once "New dimensions" (printed after the open) appears
    int delay_ms;         // after that line
    unsigned long limit;  // or: a file size limit, 0 for none
};

}  // namespace

TEST(Replacement, EndedAtAnyPointTheOutputIsTheWholePreviousOrTheWholeNewFile) {
    constexpr int nx = 1500, ny = 1500;
    const std::string input = grid_text(nx, ny);
    const std::string answers = gridthin_answers(nx, ny);
    const std::string complete = thinned(input, answers);
    const std::string previous = std::string(complete.size() + 1000000, '8') + "\n";
    std::vector<Ending> endings;
    for (int delay : {0, 3, 10, 30, 60}) {
        endings.push_back({"SIGKILL", SIGKILL, delay, 0});
        endings.push_back({"SIGINT", SIGINT, delay, 0});
        endings.push_back({"SIGTERM", SIGTERM, delay, 0});
    }
    for (int delay : {0, 10}) {
        endings.push_back({"SIGHUP", SIGHUP, delay, 0});
        endings.push_back({"SIGQUIT", SIGQUIT, delay, 0});
    }
    for (unsigned long limit : {16ul << 10, 1ul << 20, 8ul << 20})
        endings.push_back({"SIGXFSZ", 0, 0, limit});

    int kept_previous = 0;
    for (const Ending& e : endings) {
        SCOPED_TRACE(testing::Message()
                     << e.what << " after " << e.delay_ms << " ms, limit " << e.limit);
        TempDir dir;
        write_file(dir / "g.grd", input);
        write_file(dir / "g.grd.s", previous);
        RunOptions options{.workdir = dir.path(), .input = answers};
        if (e.signal) {
            options.send_signal = e.signal;
            options.signal_after = " New dimensions:";
            options.signal_delay_ms = e.delay_ms;
        }
        if (e.limit) options.file_size_limit = e.limit;
        RunResult r = run(program_path("gridthin"), options);

        const std::string output = read_file(dir / "g.grd.s");
        const bool whole_previous = output == previous;
        EXPECT_TRUE(whole_previous || output == complete)
            << "output of " << output.size() << " bytes";
        if (whole_previous) {
            ++kept_previous;
            EXPECT_FALSE(r.exited_with(0));
        }
        // Nothing else: the input as it was and no temporary file.
        std::map<std::string, std::string> tree = tree_of(dir.path());
        tree.erase("g.grd.s");
        EXPECT_EQ(tree, (std::map<std::string, std::string>{{"g.grd", input}}));
    }
    // The endings must have reached the replacement itself, not only its end.
    EXPECT_GE(kept_previous, 5);
}

namespace {

// Opens the FIFO `path` for writing, which waits until its reader has opened it, and
// writes one line.
void release(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    const char line[] = "go\n";
    if (::write(fd, line, sizeof line - 1) < 0) {
        // The reader has gone: its run shows it.
    }
    ::close(fd);
}

}  // namespace

TEST(Replacement, TwoRunsWritingOneNameLeaveOneRunsCompleteFile) {
    // Run a and run b each write a first part of out.txt (more than one hand-off to the
    // system) and wait; b finishes first, then a. Written in place, the file would hold b's
    // first part and a's second.
    TempDir dir;
    for (const char* fifo : {"go_a", "go_b"}) ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
    auto start = [&dir](const char* tag, const char* fifo) {
        return run(GRIDIO_DRIVER,
                   {.workdir = dir.path(), .arguments = {"write-wait-write", tag, fifo}});
    };
    RunResult a, b;
    std::thread run_a([&] { a = start("a", "go_a"); });
    std::thread run_b([&] { b = start("b", "go_b"); });
    release(dir / "go_b");
    run_b.join();
    release(dir / "go_a");
    run_a.join();
    EXPECT_TRUE(a.exited_with(0)) << a.err;
    EXPECT_TRUE(b.exited_with(0)) << b.err;
    const std::string output = read_file(dir / "out.txt");
    ASSERT_GT(output.size(), std::size_t{2} << 20);
    EXPECT_EQ(output.find(" b "), std::string::npos)
        << "the last run to finish wrote the whole file";
    EXPECT_EQ(output.substr(output.size() - 10), " a 299999\n");
    EXPECT_EQ(tree_of(dir.path()).size(), 3u) << "the two FIFOs and the output, nothing else";
}

TEST(Replacement, WithoutUnnamedTemporaryFilesHiddenNamesAreRemovedOnEveryEndingSeen) {
    if (!can_hide_proc())
        GTEST_SKIP() << "cannot hide /proc/self/fd in a mount namespace here (needs root)";
    const std::string grid = grid_text(3, 2);
    const std::string previous = std::string(300, 'o') + "\n";
    const std::string answers = gridthin_answers(3, 2);
    {
        SCOPED_TRACE("a complete run");
        TempDir dir;
        write_file(dir / "g.grd", grid);
        write_file(dir / "g.grd.s", previous);
        RunResult r =
            run_without_proc(program_path("gridthin"), {.workdir = dir.path(), .input = answers});
        EXPECT_TRUE(r.exited_with(0)) << r.err;
        EXPECT_EQ(tree_of(dir.path()), (std::map<std::string, std::string>{
                                           {"g.grd", grid}, {"g.grd.s", thinned(grid, answers)}}));
    }
    {
        SCOPED_TRACE("a failure report while writing");
        TempDir dir;
        const std::string bad = " 3 2\n1\n2\n3\n4\n5\n1 2 3\n4 5 1e400\n";
        write_file(dir / "g.grd", bad);
        write_file(dir / "g.grd.s", previous);
        RunResult r =
            run_without_proc(program_path("gridthin"), {.workdir = dir.path(), .input = answers});
        EXPECT_EQ(r.signal, SIGABRT);
        EXPECT_EQ(tree_of(dir.path()),
                  (std::map<std::string, std::string>{{"g.grd", bad}, {"g.grd.s", previous}}));
    }
    // Every signal that ends a process: SIGINT and SIGTERM with status 1, every other as it
    // would end it by default, once the hidden name is gone.
    for (int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        // The test program opens out.txt, writes three records and waits for an answer.
        TempDir dir;
        write_file(dir / "out.txt", previous);
        RunResult r = run_without_proc(GRIDIO_DRIVER, {.workdir = dir.path(),
                                                       .arguments = {"write-then-wait"},
                                                       .send_signal = signal,
                                                       .signal_after = " Wait: "});
        if (signal == SIGINT || signal == SIGTERM)
            EXPECT_TRUE(r.exited_with(1));
        else
            EXPECT_EQ(r.signal, signal);
        EXPECT_EQ(tree_of(dir.path()), (std::map<std::string, std::string>{{"out.txt", previous}}));
    }
    {
        SCOPED_TRACE("SIGKILL, the one ending a program cannot see");
        // The hidden file stays behind, beside the untouched output: it shows that this
        // test ran the fallback.
        TempDir dir;
        write_file(dir / "out.txt", previous);
        RunResult r = run_without_proc(GRIDIO_DRIVER, {.workdir = dir.path(),
                                                       .arguments = {"write-then-wait"},
                                                       .send_signal = SIGKILL,
                                                       .signal_after = " Wait: "});
        EXPECT_EQ(r.signal, SIGKILL);
        std::map<std::string, std::string> tree = tree_of(dir.path());
        EXPECT_EQ(tree["out.txt"], previous);
        tree.erase("out.txt");
        ASSERT_EQ(tree.size(), 1u);
        EXPECT_EQ(tree.begin()->first.substr(0, 9), ".out.txt.");
    }
}
