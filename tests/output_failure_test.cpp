// Output that cannot be written ends the run through the fatal-error path: each program
// writing its grid to a full device (a symbolic link to /dev/full named as the output),
// past the file size limit, or onto a tiny filesystem that fills up reports the system's
// error on the failing write and terminates abnormally; it never exits with status 0
// after losing output, and the output name keeps what it held before the run.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/support/file_tree.h"
#include "tests/support/process.h"
#include "tests/support/writer_runs.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A grid file of nx × ny nodes in the writers' layout, depths of width 10.
std::string grid_text(int nx, int ny) {
    std::string text = " " + std::to_string(nx) + " " + std::to_string(ny) + "\n";
    for (int i = 0; i < nx; ++i) text += "   " + std::to_string(100 + i) + ".0000000000000\n";
    for (int j = 0; j < ny; ++j) text += "    " + std::to_string(40 - j) + ".0000000000000\n";
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) text += "    " + std::to_string(100 + (i + j) % 900) + ".00";
        text += "\n";
    }
    return text;
}

// A raster of nx × ny cells, all of them water 50 m deep.
std::string raster_text(int nx, int ny) {
    std::string text = "ncols " + std::to_string(nx) + "\nnrows " + std::to_string(ny) +
                       "\nxllcorner 100\nyllcorner 30\ncellsize 0.25\nNODATA_value -9999\n";
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) text += " -50";
        text += "\n";
    }
    return text;
}

Writer gridthin_writer(int nx, int ny) {
    return {"gridthin",
            "g.grd",
            grid_text(nx, ny),
            "g.grd\n1\n1\n" + std::to_string(nx) + "\n1\n1\n" + std::to_string(ny) + "\n",
            "g.grd.s",
            1};
}
Writer slopefix_writer(int nx, int ny) {
    return {"slopefix", "g.grd", grid_text(nx, ny), "1\n1\n1\ng.grd\n", "Bat.corrected", 1};
}
Writer rasterimport_writer(int nx, int ny) {
    return {"rasterimport", "r.asc", raster_text(nx, ny), "r.asc\nout.grd\n", "out.grd", 2};
}

std::string write_failure_report(const Writer& w, int error = ENOSPC,
                                 const char* layout = nullptr) {
    std::string report = std::string("write: ") + std::strerror(error) + "\napparent state: unit " +
                         std::to_string(w.output_unit) + " named " + w.output_name + "\n";
    if (layout) report += std::string("last format: ") + layout + "\n";
    return report + "lately writing sequential formatted external IO\n";
}

void expect_abnormal_end(const RunResult& r) {
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_FALSE(r.exited_with(0));
}

}  // namespace

TEST(OutputFailure, EachProgramWritingToAFullDeviceReportsTheFailedWriteAndAborts) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    // Small grids fail when the output is closed; grids of more than 1 MiB fail at the
    // first write of the file's buffer, in the middle of a depth row statement.
    const struct {
        const char* what;
        Writer writer;
        const char* layout;  // recorded when the failing write is inside a statement
    } cases[] = {
        {"gridthin, failure at close", gridthin_writer(3, 2), nullptr},
        {"slopefix, failure at close", slopefix_writer(3, 2), nullptr},
        {"rasterimport, failure at close", rasterimport_writer(3, 2), nullptr},
        {"gridthin, failure within a row", gridthin_writer(400, 400), "(4500F10.2)"},
        {"slopefix, failure within a row", slopefix_writer(400, 300), "(4500F12.4)"},
        {"rasterimport, failure within a row", rasterimport_writer(400, 400), "(4500F10.2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Writer& w = c.writer;
        TempDir dir;
        write_file(dir / w.input_name, w.input);
        fs::create_symlink("/dev/full", dir / w.output_name);
        RunResult r = run(program_path(w.program), {.workdir = dir.path(), .input = w.answers});
        expect_abnormal_end(r);
        EXPECT_EQ(r.err, write_failure_report(w, ENOSPC, c.layout));
        EXPECT_EQ(read_file(dir / w.input_name), w.input);
        EXPECT_TRUE(fs::is_symlink(dir / w.output_name));
        EXPECT_EQ(fs::read_symlink(dir / w.output_name), "/dev/full");
    }
}

namespace {

// A tmpfs of `kilobytes` mounted on `where` for the life of the object; mounted() is
// false when this process may not mount one.
class TinyFilesystem {
  public:
    TinyFilesystem(const fs::path& where, int kilobytes) : where_(where) {
        fs::create_directory(where_);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~TinyFilesystem() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    TinyFilesystem(const TinyFilesystem&) = delete;
    TinyFilesystem& operator=(const TinyFilesystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

  private:
    fs::path where_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace

namespace {

const struct {
    const char* what;
    Writer writer;
} large_cases[] = {
    {"gridthin", gridthin_writer(40, 90)},
    {"slopefix", slopefix_writer(40, 75)},
    {"rasterimport", rasterimport_writer(60, 110)},
};

// The complete output of `w`, from a run on the ordinary filesystem.
std::string complete_output(const Writer& w) {
    TempDir roomy;
    write_file(roomy / w.input_name, w.input);
    RunResult full = run(program_path(w.program), {.workdir = roomy.path(), .input = w.answers});
    EXPECT_TRUE(full.exited_with(0)) << full.err;
    return read_file(roomy / w.output_name);
}

// What the output name holds before the run: nothing, or an earlier run's longer grid.
const struct {
    const char* what;
    std::optional<std::string> content;
} previous_outputs[] = {
    {"no previous output", std::nullopt},
    {"a longer previous output", std::string(200000, '7') + "\n"},
};

// The directory after a failed run: the input and the previous output, nothing else.
std::map<std::string, std::string> untouched(const Writer& w,
                                             const std::optional<std::string>& previous) {
    std::map<std::string, std::string> tree{{w.input_name, w.input}};
    if (previous) tree[w.output_name] = *previous;
    return tree;
}

// A soft limit on the size of files that this process and its children write, with the
// signal it raises ignored (the ignoring survives exec), so that a write past the limit
// fails with EFBIG; both restored when the object goes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*saved_handler_)(int) = SIG_DFL;
};

}  // namespace

TEST(OutputFailure,
     EachProgramWritingPastTheFileSizeLimitReportsFileTooLargeAndKeepsThePreviousFile) {
    constexpr rlim_t limit = 16 * 1024;
    for (const auto& c : large_cases) {
        const Writer& w = c.writer;
        ASSERT_GT(complete_output(w).size(), limit);
        for (const auto& previous : previous_outputs) {
            SCOPED_TRACE(std::string(c.what) + ", " + previous.what);
            TempDir dir;
            write_file(dir / w.input_name, w.input);
            if (previous.content) write_file(dir / w.output_name, *previous.content);
            RunResult r;
            {
                FileSizeLimit capped(limit);
                r = run(program_path(w.program), {.workdir = dir.path(), .input = w.answers});
            }
            expect_abnormal_end(r);
            EXPECT_EQ(r.err, write_failure_report(w, EFBIG));
            EXPECT_EQ(tree_of(dir.path()), untouched(w, previous.content));
        }
    }
}

TEST(OutputFailure, EachProgramFillingATinyFilesystemReportsNoSpaceAndKeepsThePreviousFile) {
    // 64 KiB hold the input (about 36 KiB) but not the output of about 40 KiB as well.
    for (const auto& c : large_cases) {
        const Writer& w = c.writer;
        const std::string complete = complete_output(w);
        for (const auto& previous : previous_outputs) {
            SCOPED_TRACE(std::string(c.what) + ", " + previous.what);
            TempDir dir;
            TinyFilesystem tiny(dir / "tiny", 64);
            if (!tiny.mounted())
                GTEST_SKIP() << "cannot mount a tmpfs here (" << tiny.error() << ")";
            // The previous output is short here, so that it fits beside the input.
            const std::optional<std::string> before =
                previous.content ? std::optional<std::string>("an earlier grid\n") : std::nullopt;
            write_file(dir / "tiny" / w.input_name, w.input);
            if (before) write_file(dir / "tiny" / w.output_name, *before);
            ASSERT_GT(complete.size() + w.input.size(), std::size_t{64 * 1024});
            RunResult r =
                run(program_path(w.program), {.workdir = dir / "tiny", .input = w.answers});
            expect_abnormal_end(r);
            EXPECT_EQ(r.err, write_failure_report(w));
            EXPECT_EQ(tree_of(dir / "tiny"), untouched(w, before));
        }
    }
}
