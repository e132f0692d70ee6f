#include "bathygrid/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "bathygrid/dialogue.h"
#include "bathygrid/errors.h"
#include "bathygrid/grid_export.h"
#include "bathygrid/grid_map.h"
#include "bathygrid/grid_probe.h"
#include "bathygrid/numbers.h"
#include "bathygrid/programs.h"
#include "bathygrid/raster_source.h"
#include "bathygrid/run.h"
#include "bathygrid/summaries.h"
#include "bathygrid/workspace.h"
#include "gridio/memory_budget.h"
#include "gridio/replacement.h"

namespace bathygrid {

namespace {

// The report with the working folder's names of files put back as the user gave them:
// "apparent state: unit 1 named in" names the grid the user typed.
std::string with_user_names(std::string report,
                            const std::vector<std::pair<std::string, std::string>>& names) {
    for (const auto& [inside, given] : names) {
        const std::string state = " named " + inside + "\n";
        const std::size_t at = report.find(state);
        if (at != std::string::npos) report.replace(at, state.size(), " named " + given + "\n");
    }
    return report;
}

// Names the files of a working folder by what the user gave, in failure reports.
class ShownNames {
  public:
    void add(const std::string& inside, const std::string& given) {
        names_.emplace_back(inside, given);
    }
    template <class Step>
    auto operator()(Step step) const {
        try {
            return step();
        } catch (const ProgramFailure& f) {
            throw ProgramFailure{with_user_names(f.report, names_)};
        }
    }

  private:
    std::vector<std::pair<std::string, std::string>> names_;
};

constexpr double metres_per_degree = 111320.0;

// Refuses an input that does not exist or is a folder.
void require_file(const std::string& name, const std::string& what) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) throw UsageError{what + " " + name + ": no such file"};
    if (S_ISDIR(st.st_mode)) throw UsageError{what + " " + name + ": is a folder, not a file"};
}

// Refuses an output that would replace the input, or that cannot be a file at all.
void refuse_output_over(const std::string& input, const std::string& output) {
    if (same_file(input, output)) throw UsageError{"-o " + output + ": is the input file itself"};
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw UsageError{"-o " + output + ": is a folder"};
    const std::string target = gridio::output_target(output);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : target.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw UsageError{"-o " + output + ": no folder " + folder};
}

// Checks those of the three answers of slopefix that are given (all of them, unless
// `only_given`) before anything runs.
void check_answers(const FixOptions& f, bool only_given) {
    const struct {
        const char* option;
        const std::string& text;
    } answers[] = {{"--hwave", f.hwave}, {"--hmin", f.hmin}, {"--thres", f.thres}};
    for (const auto& a : answers)
        if (!(only_given && a.text.empty()) && !plain_single(a.text))
            throw UsageError{
                std::string(a.option) + " \"" + a.text +
                "\": not a plain decimal number that single precision holds (such as 0.3 or 1e-3)"};
    if (!(only_given && f.thres.empty()) && !(*plain_single(f.thres) > 0))
        throw UsageError{"--thres \"" + f.thres + "\": must be above 0"};
}

void check_fix(const FixOptions& f) {
    check_answers(f, false);
}
void check_fix_given(const FixOptions& f) {
    check_answers(f, true);
}

// The node nearest to `value` among `coordinates` (1-based).
std::int32_t nearest(const std::vector<double>& coordinates, double value) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < coordinates.size(); ++k)
        if (std::fabs(coordinates[k] - value) < std::fabs(coordinates[best] - value)) best = k;
    return static_cast<std::int32_t>(best + 1);
}

struct Axis {
    std::int32_t stride, first, last;
};

// One axis of the window: an index range, a degree range, or the whole grid.
Axis window_axis(const std::string& indices, const char* index_option, const std::string& degrees,
                 const char* degree_option, const std::vector<double>& coordinates,
                 std::int32_t stride, bool longitude) {
    const auto count = static_cast<std::int32_t>(coordinates.size());
    if (!indices.empty()) {
        auto range = index_range(indices);
        if (!range)
            throw UsageError{std::string(index_option) + " \"" + indices +
                             "\": not FIRST:LAST with 1 <= FIRST <= LAST"};
        if (range->second > count)
            throw UsageError{std::string(index_option) + " " + indices + ": the grid has " +
                             std::to_string(count) + (longitude ? " columns" : " rows")};
        return {stride, range->first, range->second};
    }
    if (!degrees.empty()) {
        auto range = degree_range(degrees);
        if (!range)
            throw UsageError{std::string(degree_option) + " \"" + degrees +
                             "\": not FROM:TO in degrees"};
        double from = range->first, to = range->second;
        if (longitude && from < 0) from += 360.0;
        if (longitude && to < 0) to += 360.0;
        std::int32_t first = nearest(coordinates, from), last = nearest(coordinates, to);
        if (first > last) std::swap(first, last);
        return {stride, first, last};
    }
    return {stride, 1, count};
}

std::string text_of(std::int32_t n) {
    return std::to_string(n);
}

// The answers of gridthin for the grid read through `name`.
std::vector<Question> thin_questions(const std::string& name, const ThinOptions& t,
                                     const GridSummary& grid) {
    auto strides = stride_pair(t.stride);
    if (!strides)
        throw UsageError{"--stride \"" + t.stride +
                         "\": not N or NX,NY with strides of at least 1"};
    if (!t.x.empty() && !t.lon.empty()) throw UsageError{"--x and --lon exclude each other"};
    if (!t.y.empty() && !t.lat.empty()) throw UsageError{"--y and --lat exclude each other"};
    const Axis x = window_axis(t.x, "--x", t.lon, "--lon", grid.x, strides->first, true);
    const Axis y = window_axis(t.y, "--y", t.lat, "--lat", grid.y, strides->second, false);
    const std::string next = "Saving grid every n-th node, n=\n";
    return {{" Bathymetry filename: ", name},
            {next, text_of(x.stride)},
            {"... starting from:\n", text_of(x.first)},
            {"... until:\n", text_of(x.last)},
            {next, text_of(y.stride)},
            {"... starting from:\n", text_of(y.first)},
            {"... until:\n", text_of(y.last)}};
}

std::vector<Question> fix_questions(const std::string& name, const FixOptions& f) {
    return {{" Max wave height estimate:\n", f.hwave},
            {" Minimum depth in computation:\n", f.hmin},
            {" Steepness threshold:\n", f.thres},
            {" Bathymetry filename: ", name}};
}

std::vector<Question> import_questions(const std::string& raster, const std::string& grid) {
    return {{" Bathymetry filename: ", raster}, {"Nerivale bathymetry filename: ", grid}};
}

GridSummary probe_or_fail(const std::string& path, bool with_depths) {
    Probe probe = probe_grid(path, with_depths);
    if (interrupted()) throw Interrupted{};
    if (!probe.read) throw ProgramFailure{probe.report};
    return probe.grid;
}

// Runs one program of a subcommand; a failure or an interrupt ends the subcommand.
Outcome run_step(const std::string& program, const Workspace& ws, std::vector<Question> questions,
                 const std::string& input, Common& c) {
    ProgramRun run;
    run.program = program_path(program);
    run.folder = ws.folder();
    run.questions = std::move(questions);
    run.input = input;
    run.verbose = c.verbose;
    run.log = c.log.get();
    if (!c.memory.empty()) run.environment.push_back("BATHYGRID_MEMORY=" + c.memory);
    Outcome outcome = run_program(run);
    if (interrupted()) throw Interrupted{};
    if (!outcome.succeeded) throw ProgramFailure{outcome.report};
    return outcome;
}

void open_log(Common& c) {
    if (c.log_name.empty()) return;
    c.log = std::make_unique<std::ofstream>(c.log_name, std::ios::binary | std::ios::trunc);
    if (!*c.log) throw UsageError{"--log " + c.log_name + ": cannot be written"};
}

void say(const std::string& line) {
    std::cout << line << "\n" << std::flush;
}

// A step's summary line; --verbose shows the whole dialogue instead.
void summarise(const Common& c, const std::string& line) {
    if (!c.verbose) say(line);
}

std::string thin_step(const Workspace& ws, const std::string& name, const ThinOptions& t, Common& c,
                      const std::string& shown_as) {
    const GridSummary grid = probe_or_fail(ws.path(name), false);
    Outcome r = run_step("gridthin", ws, thin_questions(name, t, grid), ws.path(name), c);
    summarise(c, "thin: " + shown_as + ": " + thinned_size(r.console) + " nodes");
    return name + ".s";
}

std::string fix_step(const Workspace& ws, const std::string& name, const FixOptions& f, Common& c,
                     const std::string& shown_as) {
    Outcome r = run_step("slopefix", ws, fix_questions(name, f), ws.path(name), c);
    const GridSummary written = probe_or_fail(ws.path("Bat.corrected"), false);
    summarise(c, "fix: " + shown_as + ": " + fix_summary(r.console, written));
    return "Bat.corrected";
}

// The names by which a working folder's files appear in reports.
ShownNames shown_names(const Workspace& ws, const std::string& input, const std::string& output) {
    ShownNames names;
    for (const char* inside : {"in", "raster"}) {
        names.add(inside, input);
        names.add(ws.path(inside), input);
    }
    for (const char* inside : {"in.s", "Bat.corrected", "import.grd", "import.grd.s"}) {
        names.add(inside, output);
        names.add(ws.path(inside), output);
    }
    return names;
}

// The mean spacing of `coordinates`, or 0 for a single node.
double mean_spacing(const std::vector<double>& coordinates) {
    if (coordinates.size() < 2) return 0;
    return (coordinates.back() - coordinates.front()) / static_cast<double>(coordinates.size() - 1);
}

// Writes `source` as header-labelled text into the FIFO `path` once its reader has opened
// it, unless `given_up` is set first; a reader that goes away ends the writing.
void feed_fifo(const RasterSource& source, NodePlacement placement, const std::string& path,
               const std::atomic<bool>& given_up) {
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || given_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A pipe of 1 MiB, the block rasterimport reads, where the system allows it: fewer
    // hand-overs between the two processes.
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    source.write_text(fd, placement);
    ::close(fd);
}

// Whether the programs' memory budget holds the values of a grid of columns × rows nodes.
bool budget_holds(long columns, long rows, const Common& c) {
    const std::uint64_t budget =
        c.memory.empty() ? gridio::memory_budget() : *gridio::parse_memory_size(c.memory);
    return gridio::budget_holds_nodes(
        static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows), budget);
}

// Runs rasterimport on the text of `source`, written into a FIFO as it is read.
Outcome import_through_fifo(const RasterSource& source, NodePlacement placement,
                            const Workspace& ws, Common& c) {
    const std::string fifo = ws.path("raster");
    if (::mkfifo(fifo.c_str(), 0600) != 0)
        throw RunFailure{"cannot make a FIFO in the working folder"};
    std::atomic<bool> given_up{false};
    std::thread writer(feed_fifo, std::cref(source), placement, fifo, std::cref(given_up));
    Outcome imported;
    try {
        imported = run_step("rasterimport", ws, import_questions("raster", "import.grd"), "", c);
    } catch (...) {
        given_up = true;
        writer.join();
        throw;
    }
    given_up = true;
    writer.join();
    return imported;
}

// Runs rasterimport on the text of `source` written to a file first: a raster whose
// values the budget does not hold is read twice, which a FIFO does not allow.
Outcome import_through_file(const RasterSource& source, NodePlacement placement,
                            const Workspace& ws, Common& c) {
    const std::string text = ws.path("raster");
    const int fd = ::open(text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw RunFailure{"cannot make the raster's text in the working folder"};
    const bool written = source.write_text(fd, placement);
    const int error = errno;
    if (::close(fd) != 0 || !written)
        throw RunFailure{"cannot write the raster's text in the working folder: " +
                         std::string(std::strerror(written ? errno : error))};
    return run_step("rasterimport", ws, import_questions("raster", "import.grd"), "", c);
}

// Runs `step` on `grid`, reached as "in" in a working folder beside `output`, and puts
// the file that the step names at `output`.
template <class Step>
int on_one_grid(const std::string& grid, const std::string& output, Common& c, Step step) {
    require_file(grid, "GRID");
    refuse_output_over(grid, output);
    open_log(c);
    Workspace ws(output);
    ws.link("in", grid);
    const std::string produced = shown_names(ws, grid, output)([&] { return step(ws); });
    ws.put_in_place(produced, output);
    return 0;
}

}  // namespace

int thin_command(const std::string& grid, const std::string& output, const ThinOptions& t,
                 Common& c) {
    return on_one_grid(grid, output, c,
                       [&](const Workspace& ws) { return thin_step(ws, "in", t, c, output); });
}

int fix_command(const std::string& grid, const std::string& output, const FixOptions& f,
                Common& c) {
    check_fix(f);
    return on_one_grid(grid, output, c,
                       [&](const Workspace& ws) { return fix_step(ws, "in", f, c, output); });
}

int prepare_command(const std::string& raster, const std::string& output, const ThinOptions& t,
                    const FixOptions& f, bool keep, Common& c) {
    check_fix(f);
    if (!stride_pair(t.stride))
        throw UsageError{"--stride \"" + t.stride +
                         "\": not N or NX,NY with strides of at least 1"};
    require_file(raster, "RASTER");
    refuse_output_over(raster, output);
    open_log(c);
    Workspace ws(output);
    ws.link("raster", raster);
    const ShownNames names = shown_names(ws, raster, output);
    Outcome imported = names([&] {
        return run_step("rasterimport", ws, import_questions("raster", "import.grd"), raster, c);
    });
    summarise(c, "import: " + imported_summary(imported.console, ws.path("import.grd")));
    std::string grid = "import.grd";
    if (t.any())
        grid = names([&] { return thin_step(ws, "import.grd", t, c, "the imported grid"); });
    const std::string produced = names([&] { return fix_step(ws, grid, f, c, output); });
    if (keep) {
        ws.put_in_place("import.grd", output + ".import.grd");
        if (grid != "import.grd") ws.put_in_place(grid, output + ".thin.grd");
    }
    ws.put_in_place(produced, output);
    return 0;
}

int import_command(const std::string& source_name, const std::string& output, int band,
                   NodePlacement placement, Common& c) {
    struct stat st {};
    // A name that is no file may still be a subdataset name ("NETCDF:file.nc:z").
    if (::stat(source_name.c_str(), &st) != 0 && source_name.find(':') == std::string::npos)
        throw UsageError{"SOURCE " + source_name + ": no such file"};
    refuse_output_over(source_name, output);
    const RasterSource source(source_name, band);
    open_log(c);
    Workspace ws(output);
    const ShownNames names = shown_names(ws, source_name, output);
    const Outcome imported = names([&] {
        return budget_holds(source.columns(), source.rows(), c)
                   ? import_through_fifo(source, placement, ws, c)
                   : import_through_file(source, placement, ws, c);
    });
    summarise(
        c, "import: " + output + ": " + imported_summary(imported.console, ws.path("import.grd")));
    ws.put_in_place("import.grd", output);
    return 0;
}

int export_command(const std::string& grid, const std::string& output, const ExportFormat& format) {
    check_export_format(format);
    require_file(grid, "GRID");
    refuse_output_over(grid, output);
    Workspace ws(output);
    const std::size_t dot = output.rfind('.');
    const std::string name =
        "export" + (dot == std::string::npos || output.find('/', dot) != std::string::npos
                        ? std::string()
                        : output.substr(dot));
    shown_names(ws, grid, output)([&] {
        export_grid(grid, ws.path(name), format);
        return 0;
    });
    ws.put_in_place(name, output);
    say("export: " + output + ": " + format.driver + ", " + format.type);
    return 0;
}

int map_command(const MapRequest& request, const std::string& output) {
    require_file(request.grid, "GRID");
    refuse_output_over(request.grid, output);
    if (!request.before.empty()) {
        require_file(request.before, "--before");
        refuse_output_over(request.before, output);
    }
    if (!request.fix.hwave.empty() || !request.fix.hmin.empty() || !request.fix.thres.empty())
        check_fix_given(request.fix);
    Workspace ws(output);
    const std::string said = draw_map(request, ws, "map.png");
    ws.put_in_place("map.png", output);
    say("map: " + output + ": " + said);
    return 0;
}

int info_command(const std::string& grid_name) {
    require_file(grid_name, "GRID");
    const GridSummary g = probe_or_fail(grid_name, true);
    const double middle_latitude = (g.y.front() + g.y.back()) / 2;
    const double dx = mean_spacing(g.x), dy = mean_spacing(g.y);
    const double pi = std::acos(-1.0);
    say(grid_name + ": " + std::to_string(g.nx) + " x " + std::to_string(g.ny) + " nodes");
    say("  longitude " + number(g.x.front()) + " to " + number(g.x.back()) +
        " degrees E, spacing " + number(dx) + " (about " +
        number(
            std::round(std::fabs(dx) * metres_per_degree * std::cos(middle_latitude * pi / 180))) +
        " m at " + number(middle_latitude) + " N)");
    say("  latitude " + number(g.y.front()) + " to " + number(g.y.back()) + " degrees N, spacing " +
        number(dy) + " (about " + number(std::round(std::fabs(dy) * metres_per_degree)) + " m)");
    say("  depth " + number(g.shallowest) + " to " + number(g.deepest) + " m");
    say("  nodes " + std::to_string(g.water) + " water, " + std::to_string(g.land) + " land, " +
        std::to_string(g.zero) + " zero");
    return 0;
}

}  // namespace bathygrid
