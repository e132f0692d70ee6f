// bathygrid's progress line: with standard error on a terminal, an import that writes over
// 100 MB shows how much of the grid is written, and clears the line when it ends; off a
// terminal nothing is shown.
#include <fcntl.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/file_tree.h"
#include "tests/support/process.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A compressed GeoTIFF of nx × ny cells whose grid file is large: few bytes on disk, 10
// bytes a node in the grid.
void make_large_raster(const fs::path& path, int nx, int ny) {
    GDALAllRegister();
    const char* options[] = {"COMPRESS=DEFLATE", nullptr};
    GDALDataset* tiff = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        path.c_str(), nx, ny, 1, GDT_Float32, const_cast<char**>(options));
    ASSERT_NE(tiff, nullptr);
    double gt[6] = {100.0, 0.001, 0, 20.0, 0, -0.001};
    tiff->SetGeoTransform(gt);
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    tiff->SetSpatialRef(&geographic);
    std::vector<float> row(static_cast<std::size_t>(nx));
    for (int i = 0; i < nx; ++i) row[static_cast<std::size_t>(i)] = static_cast<float>(i % 97 - 60);
    for (int j = 0; j < ny; ++j)
        ASSERT_EQ(tiff->GetRasterBand(1)->RasterIO(GF_Write, 0, j, nx, 1, row.data(), nx, 1,
                                                   GDT_Float32, 0, 0, nullptr),
                  CE_None);
    GDALClose(tiff);
}

// Runs bathygrid in `dir` with standard error on a terminal; returns what the terminal
// showed and the exit status.
std::pair<std::string, int> on_a_terminal(const fs::path& dir,
                                          const std::vector<std::string>& arguments) {
    int terminal = -1, screen = -1;
    if (::openpty(&terminal, &screen, nullptr, nullptr, nullptr) != 0) return {"no pty", -1};
    const std::string program = program_path("bathygrid").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(screen, STDERR_FILENO);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(screen);
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0) {
            shown.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EIO once the child has closed the terminal's last descriptor
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {shown, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

}  // namespace

TEST(Progress, AnImportWritingOver100MBShowsItsShareWrittenOnATerminal) {
    TempDir dir;
    // 40 million nodes: a grid file of about 400 MB, written in more than the 200 ms
    // between two progress lines.
    make_large_raster(dir / "large.tif", 10000, 4000);
    const auto [shown, status] = on_a_terminal(dir.path(), {"import", "large.tif", "-o", "l.grd"});
    ASSERT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("import: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MB written"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\r\033[K")) << "the line is cleared at the end";
    EXPECT_GT(fs::file_size(dir / "l.grd"), 100'000'000u);
    // Off a terminal, nothing.
    RunResult piped =
        run(program_path("bathygrid"),
            {.workdir = dir.path(), .arguments = {"import", "large.tif", "-o", "l.grd"}});
    ASSERT_TRUE(piped.exited_with(0)) << piped.err;
    EXPECT_EQ(piped.err, "");
}
