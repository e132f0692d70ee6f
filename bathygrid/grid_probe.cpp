#include "bathygrid/grid_probe.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "bathygrid/descriptors.h"
#include "bathygrid/run.h"
#include "gridio/freeread.h"
#include "gridio/gridfile.h"
#include "gridio/units.h"

namespace bathygrid {

namespace {

constexpr int probe_unit = 1;

void read_values(std::vector<double>& values, std::int32_t count) {
    values.assign(static_cast<std::size_t>(count), 0.0);
    gridio::FreeRead statement(probe_unit);
    statement.items(values.data(), values.size());
    statement.end();
}

// The child: reads the grid as bathread does and sends it down `out`: the counts and
// coordinates, then each row when `send_rows`, then the depth summary. Any failure ends it
// through the library's fatal path, whose report goes to standard error.
[[noreturn]] void read_in_child(const std::string& path, bool with_depths, bool send_rows,
                                int out) {
    gridio::unitopen(probe_unit, path, true);
    GridSummary g;
    gridio::read_grid_counts(probe_unit, g.nx, g.ny);
    gridio::Grid coordinates;
    gridio::read_grid_coordinates(probe_unit, coordinates, g.nx, g.ny);
    g.x = std::move(coordinates.h11);
    g.y = std::move(coordinates.h22);
    bool sent = write_all(out, &g.nx, sizeof g.nx) && write_all(out, &g.ny, sizeof g.ny) &&
                write_all(out, g.x.data(), g.x.size() * sizeof(double)) &&
                write_all(out, g.y.data(), g.y.size() * sizeof(double));
    std::vector<double> row;
    bool first = true;
    for (std::int32_t j = 0; sent && with_depths && j < g.ny; ++j) {
        read_values(row, g.nx);
        if (send_rows) sent = write_all(out, row.data(), row.size() * sizeof(double));
        for (double d : row) {
            if (first || d < g.shallowest) g.shallowest = d;
            if (first || d > g.deepest) g.deepest = d;
            first = false;
            if (d > 0)
                ++g.water;
            else if (d < 0)
                ++g.land;
            else
                ++g.zero;
        }
    }
    gridio::unitclose(probe_unit);
    sent = sent && write_all(out, &g.shallowest, sizeof g.shallowest) &&
           write_all(out, &g.deepest, sizeof g.deepest) &&
           write_all(out, &g.water, sizeof g.water) && write_all(out, &g.land, sizeof g.land) &&
           write_all(out, &g.zero, sizeof g.zero);
    ::_exit(sent ? 0 : 3);
}

// Reads exactly `size` bytes from `fd`; false at an end, an error, or a stop request.
bool read_unless_stopped(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR && !interrupted()) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool receive(int in, GridSummary& g, bool with_depths, const RowSink& rows, const SizeSink& size) {
    if (!read_unless_stopped(in, &g.nx, sizeof g.nx) ||
        !read_unless_stopped(in, &g.ny, sizeof g.ny))
        return false;
    if (g.nx < 1 || g.ny < 1) return false;
    g.x.resize(static_cast<std::size_t>(g.nx));
    g.y.resize(static_cast<std::size_t>(g.ny));
    if (!read_unless_stopped(in, g.x.data(), g.x.size() * sizeof(double)) ||
        !read_unless_stopped(in, g.y.data(), g.y.size() * sizeof(double)))
        return false;
    if (size) size(g.nx, g.ny);
    std::vector<double> row(static_cast<std::size_t>(g.nx));
    for (std::int32_t j = 0; rows && with_depths && j < g.ny; ++j) {
        if (!read_unless_stopped(in, row.data(), row.size() * sizeof(double))) return false;
        rows(j, row);
    }
    return read_unless_stopped(in, &g.shallowest, sizeof g.shallowest) &&
           read_unless_stopped(in, &g.deepest, sizeof g.deepest) &&
           read_unless_stopped(in, &g.water, sizeof g.water) &&
           read_unless_stopped(in, &g.land, sizeof g.land) &&
           read_unless_stopped(in, &g.zero, sizeof g.zero);
}

}  // namespace

Probe probe_grid(const std::string& path, bool with_depths, const RowSink& rows,
                 const SizeSink& size) {
    Probe probe;
    int data[2], errors[2];
    if (::pipe2(data, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
        probe.report = std::string("pipe: ") + std::strerror(errno) + "\n";
        return probe;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard input stays the front end's: a grid named /dev/stdin is that file.
        ::dup2(errors[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        read_in_child(path, with_depths, static_cast<bool>(rows), data[1]);
    }
    ::close(data[1]);
    ::close(errors[1]);
    const bool received = pid > 0 && receive(data[0], probe.grid, with_depths, rows, size);
    // Asked to stop: the reader stops too, at once.
    if (pid > 0 && interrupted()) ::kill(pid, SIGKILL);
    ::close(data[0]);
    probe.report = read_to_end(errors[0]);
    ::close(errors[0]);
    int status = 0;
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    probe.read = received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return probe;
}

}  // namespace bathygrid
