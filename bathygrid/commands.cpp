#include "bathygrid/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "bathygrid/dialogue.h"
#include "bathygrid/errors.h"
#include "bathygrid/file_checks.h"
#include "bathygrid/grid_export.h"
#include "bathygrid/grid_map.h"
#include "bathygrid/grid_probe.h"
#include "bathygrid/network.h"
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
    if (!(only_given && f.hmin.empty()) && *plain_single(f.hmin) < 0)
        throw UsageError{"--hmin \"" + f.hmin + "\": must be at least 0"};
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
    // The nodes kept along the axis.
    std::int64_t count() const { return (last - first) / stride + 1; }
};

std::pair<std::int32_t, std::int32_t> strides_of(const ThinOptions& t) {
    auto strides = stride_pair(t.stride);
    if (!strides)
        throw UsageError{"--stride \"" + t.stride +
                         "\": not N or NX,NY with strides of at least 1"};
    return *strides;
}

std::pair<std::int32_t, std::int32_t> indices_of(const std::string& indices, const char* option) {
    auto range = index_range(indices);
    if (!range)
        throw UsageError{std::string(option) + " \"" + indices +
                         "\": not FIRST:LAST with 1 <= FIRST <= LAST"};
    return *range;
}

std::pair<double, double> degrees_of(const std::string& degrees, const char* option) {
    auto range = degree_range(degrees);
    if (!range)
        throw UsageError{std::string(option) + " \"" + degrees + "\": not FROM:TO in degrees"};
    return *range;
}

// Checks the window and strides as far as they can be checked without the grid.
void check_thin_options(const ThinOptions& t) {
    strides_of(t);
    if (!t.x.empty() && !t.lon.empty()) throw UsageError{"--x and --lon exclude each other"};
    if (!t.y.empty() && !t.lat.empty()) throw UsageError{"--y and --lat exclude each other"};
    if (!t.x.empty()) indices_of(t.x, "--x");
    if (!t.y.empty()) indices_of(t.y, "--y");
    if (!t.lon.empty()) degrees_of(t.lon, "--lon");
    if (!t.lat.empty()) degrees_of(t.lat, "--lat");
}

// The index range `indices`, refused when it passes the `count` nodes of an axis.
std::pair<std::int32_t, std::int32_t> indices_within(const std::string& indices, const char* option,
                                                     std::int32_t count, bool longitude) {
    const auto range = indices_of(indices, option);
    if (range.second > count)
        throw UsageError{std::string(option) + " " + indices + ": the grid has " +
                         std::to_string(count) + (longitude ? " columns" : " rows")};
    return range;
}

// One axis of the window: an index range, a degree range, or the whole grid.
Axis window_axis(const std::string& indices, const char* index_option, const std::string& degrees,
                 const char* degree_option, const std::vector<double>& coordinates,
                 std::int32_t stride, bool longitude) {
    const auto count = static_cast<std::int32_t>(coordinates.size());
    if (!indices.empty()) {
        const auto range = indices_within(indices, index_option, count, longitude);
        return {stride, range.first, range.second};
    }
    if (!degrees.empty()) {
        auto [from, to] = degrees_of(degrees, degree_option);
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

// The window of `t` (checked by check_thin_options) on `grid`, along X and Y.
std::pair<Axis, Axis> window_of(const ThinOptions& t, const GridSummary& grid) {
    const auto strides = strides_of(t);
    return {window_axis(t.x, "--x", t.lon, "--lon", grid.x, strides.first, true),
            window_axis(t.y, "--y", t.lat, "--lat", grid.y, strides.second, false)};
}

// The answers of gridthin for the grid read through `name` (shown as `shown`).
std::vector<Question> thin_questions(const std::string& name, const std::string& shown,
                                     const Axis& x, const Axis& y) {
    const std::string next = "Saving grid every n-th node, n=\n";
    return {{" Bathymetry filename: ", name, shown},
            {next, text_of(x.stride)},
            {"... starting from:\n", text_of(x.first)},
            {"... until:\n", text_of(x.last)},
            {next, text_of(y.stride)},
            {"... starting from:\n", text_of(y.first)},
            {"... until:\n", text_of(y.last)}};
}

std::vector<Question> fix_questions(const std::string& name, const std::string& shown,
                                    const FixOptions& f) {
    return {{" Max wave height estimate:\n", f.hwave},
            {" Minimum depth in computation:\n", f.hmin},
            {" Steepness threshold:\n", f.thres},
            {" Bathymetry filename: ", name, shown}};
}

// The answers of rasterimport, showing the raster by `shown_raster`.
std::vector<Question> import_questions(const std::string& raster, const std::string& grid,
                                       const std::string& shown_raster = "",
                                       const std::string& shown_grid = "") {
    return {{" Bathymetry filename: ", raster, shown_raster},
            {"Nerivale bathymetry filename: ", grid, shown_grid}};
}

GridSummary probe_or_fail(const std::string& path, bool with_depths) {
    Probe probe = probe_grid(path, with_depths);
    if (interrupted()) throw Interrupted{};
    if (!probe.read) throw ProgramFailure{probe.report};
    return probe.grid;
}

// The failure of a program that did not succeed: its own report; when a signal from
// outside ended it (not its own abort after a report), a first line that names the signal
// before it, and the identity of that ending.
ProgramFailure failure_report(const std::string& program, const Outcome& outcome) {
    if (outcome.signal == 0 || outcome.signal == SIGABRT) return {outcome.report};
    const char* name = sigabbrev_np(outcome.signal);
    return {"signal: " + program + " was ended by SIG" + (name ? name : "?") + " (" +
                strsignal(outcome.signal) + ")\n" + outcome.report,
            signal_ending()};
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
    if (!outcome.succeeded) throw failure_report(program, outcome);
    return outcome;
}

void say(const std::string& line) {
    std::cout << line << "\n" << std::flush;
}

// A step's summary line; --verbose shows the whole dialogue instead.
void summarise(const Common& c, const std::string& line) {
    if (!c.verbose) say(line);
}

// The file system of the working folder has room for a grid of the nodes of `x` × `y`.
void require_room_for(const Workspace& ws, std::int64_t nx, std::int64_t ny, int width,
                      const std::string& output) {
    require_room(ws.folder(), grid_file_bytes(nx, ny, width), "-o " + output);
}

constexpr int thin_width = 10;  // depths of gridthin and rasterimport: F10.2
constexpr int fix_width = 12;   // depths of slopefix: F12.4

// Cuts the window `x` × `y` out of the working folder's grid `name`.
std::string thin_step(const Workspace& ws, const std::string& name, const std::string& shown,
                      const Axis& x, const Axis& y, Common& c, const std::string& output,
                      const std::string& summary_name) {
    require_room_for(ws, x.count(), y.count(), thin_width, output);
    Outcome r = run_step("gridthin", ws, thin_questions(name, shown, x, y), ws.path(name), c);
    summarise(c, "thin: " + summary_name + ": " + thinned_size(r.console) + " nodes");
    return name + ".s";
}

// Corrects the working folder's grid `name` of nx × ny nodes.
std::string fix_step(const Workspace& ws, const std::string& name, const std::string& shown,
                     std::int64_t nx, std::int64_t ny, const FixOptions& f, Common& c,
                     const std::string& output) {
    require_room_for(ws, nx, ny, fix_width, output);
    Outcome r = run_step("slopefix", ws, fix_questions(name, shown, f), ws.path(name), c);
    const GridSummary written = probe_or_fail(ws.path("Bat.corrected"), false);
    summarise(c, "fix: " + output + ": " + fix_summary(r.console, written));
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
// it, unless `given_up` is set first; a reader that goes away ends the writing. How the
// writing ended goes to `outcome`.
void feed_fifo(const RasterSource& source, const std::string& path,
               const std::atomic<bool>& given_up, TextOutcome& outcome) {
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || given_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A pipe of 1 MiB, the block rasterimport reads, where the system allows it: fewer
    // hand-overs between the two processes.
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    outcome = source.write_text(fd);
    ::close(fd);
}

// Ends the import when the raster's text stopped short for a cause of the front end's own:
// an interrupt, an infinite value (status 2), a read that GDAL could not make.
void end_on_unwritten_text(const TextOutcome& outcome, const std::string& source_name) {
    switch (outcome.end) {
        case TextEnd::interrupted:
            throw Interrupted{};
        case TextEnd::infinite_value:
            throw UsageError{source_name +
                             ": holds infinite values, which a grid file cannot; make them "
                             "no-data values first"};
        case TextEnd::read_failed:
            throw RunFailure{"SOURCE " + source_name + ": " +
                             (outcome.why.empty() ? std::string("cannot be read") : outcome.why)};
        case TextEnd::written:
        case TextEnd::write_failed:
            return;
    }
}

// Whether the programs' memory budget holds the values of a grid of columns × rows nodes.
bool budget_holds(long columns, long rows, const Common& c) {
    const std::uint64_t budget =
        c.memory.empty() ? gridio::memory_budget() : *gridio::parse_memory_size(c.memory);
    return gridio::budget_holds_nodes(
        static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows), budget);
}

// Runs rasterimport on the text of `source`, written into a FIFO as it is read.
Outcome import_through_fifo(const RasterSource& source, const std::string& source_name,
                            const Workspace& ws, const std::vector<Question>& questions,
                            Common& c) {
    const std::string fifo = ws.path("raster");
    if (::mkfifo(fifo.c_str(), 0600) != 0)
        throw RunFailure{"cannot make a FIFO in the working folder"};
    std::atomic<bool> given_up{false};
    TextOutcome written;
    std::thread writer(feed_fifo, std::cref(source), fifo, std::cref(given_up), std::ref(written));
    Outcome imported;
    try {
        imported = run_step("rasterimport", ws, questions, "", c);
    } catch (const ProgramFailure&) {
        // rasterimport met the end of a text cut short: the writer's cause comes first.
        given_up = true;
        writer.join();
        end_on_unwritten_text(written, source_name);
        throw;
    } catch (...) {
        given_up = true;
        writer.join();
        throw;
    }
    given_up = true;
    writer.join();
    end_on_unwritten_text(written, source_name);
    return imported;
}

// Runs rasterimport on the text of `source` written to a file first: a raster whose
// values the budget does not hold is read twice, which a FIFO does not allow.
Outcome import_through_file(const RasterSource& source, const std::string& source_name,
                            const Workspace& ws, const std::vector<Question>& questions,
                            Common& c) {
    const std::string text = ws.path("raster");
    const int fd = ::open(text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw RunFailure{"cannot make the raster's text in the working folder"};
    TextOutcome written = source.write_text(fd);
    if (::close(fd) != 0 && written.end == TextEnd::written)
        written = {TextEnd::write_failed, std::strerror(errno)};
    end_on_unwritten_text(written, source_name);
    if (written.end == TextEnd::write_failed)
        throw RunFailure{"cannot write the raster's text in the working folder: " + written.why};
    return run_step("rasterimport", ws, questions, "", c);
}

// The files a run of a subcommand writes: `output`, and the log when there is one.
std::vector<PlannedOutput> outputs_of(const std::string& output, const Common& c,
                                      std::vector<PlannedOutput> more = {}) {
    more.insert(more.begin(), {"-o", output});
    if (c.log_name) more.push_back({"--log", *c.log_name});
    return more;
}

// Once every check has passed: opens the log, makes the working folder beside `output`,
// runs `steps` in it, and puts the log and then the files that the steps name in place.
// The log of a program that failed is kept too; a stop by a signal keeps nothing.
template <class Steps>
int run_in_folder(const std::string& input, const std::string& output, Common& c, Steps steps) {
    if (c.log_name) c.log = std::make_unique<LogFile>(*c.log_name);
    Workspace ws(output);
    const ShownNames names = shown_names(ws, input, output);
    std::vector<Workspace::Placement> placements;
    try {
        placements = names([&] { return steps(ws); });
    } catch (const ProgramFailure&) {
        if (c.log) c.log->keep();
        throw;
    }
    if (c.log) c.log->keep();
    ws.put_in_place(placements);
    return 0;
}

// The counts in the first two lines of a header-labelled raster ("ncols 240", "nrows
// 118"), or nullopt when they cannot be read there.
std::optional<std::pair<std::int32_t, std::int32_t>> raster_counts(const std::string& path) {
    std::ifstream raster(path);
    std::string label_x, label_y, nx, ny;
    if (!(raster >> label_x >> nx >> label_y >> ny)) return std::nullopt;
    const auto columns = positive_count(nx), rows = positive_count(ny);
    if (!columns || !rows) return std::nullopt;
    return std::make_pair(*columns, *rows);
}

}  // namespace

int thin_command(const std::string& grid, const std::string& output, const ThinOptions& t,
                 Common& c) {
    check_thin_options(t);
    require_regular_input(grid, "GRID");
    check_outputs(outputs_of(output, c), {grid});
    const auto [x, y] = window_of(t, probe_or_fail(grid, false));
    return run_in_folder(grid, output, c, [&](const Workspace& ws) {
        ws.link("in", resolved_path(grid));
        return std::vector<Workspace::Placement>{
            {thin_step(ws, "in", grid, x, y, c, output, output), output}};
    });
}

int fix_command(const std::string& grid, const std::string& output, const FixOptions& f,
                Common& c) {
    check_fix(f);
    require_regular_input(grid, "GRID");
    check_outputs(outputs_of(output, c), {grid});
    const GridSummary g = probe_or_fail(grid, false);
    return run_in_folder(grid, output, c, [&](const Workspace& ws) {
        ws.link("in", resolved_path(grid));
        return std::vector<Workspace::Placement>{
            {fix_step(ws, "in", grid, g.nx, g.ny, f, c, output), output}};
    });
}

int prepare_command(const std::string& raster, const std::string& output, const ThinOptions& t,
                    const FixOptions& f, bool keep, Common& c) {
    check_fix(f);
    check_thin_options(t);
    require_regular_input(raster, "RASTER");
    const std::string kept_import = output + ".import.grd", kept_thin = output + ".thin.grd";
    std::vector<PlannedOutput> kept;
    if (keep) kept.push_back({"--keep", kept_import});
    if (keep && t.any()) kept.push_back({"--keep", kept_thin});
    check_outputs(outputs_of(output, c, kept), {raster});
    const auto counts = raster_counts(raster);
    if (counts && !t.x.empty()) indices_within(t.x, "--x", counts->first, true);
    if (counts && !t.y.empty()) indices_within(t.y, "--y", counts->second, false);
    return run_in_folder(raster, output, c, [&](const Workspace& ws) {
        ws.link("raster", resolved_path(raster));
        if (counts) require_room_for(ws, counts->first, counts->second, thin_width, output);
        const std::string shown_import = keep ? kept_import : "import.grd";
        Outcome imported =
            run_step("rasterimport", ws,
                     import_questions("raster", "import.grd", raster, shown_import), raster, c);
        summarise(c, "import: " + imported_summary(imported.console, ws.path("import.grd")));
        std::string grid = "import.grd", shown = shown_import;
        const GridSummary imported_grid = probe_or_fail(ws.path(grid), false);
        std::int64_t nx = imported_grid.nx, ny = imported_grid.ny;
        if (t.any()) {
            const auto [x, y] = window_of(t, imported_grid);
            grid = thin_step(ws, grid, shown, x, y, c, output, "the imported grid");
            shown = keep ? kept_thin : grid;
            nx = x.count();
            ny = y.count();
        }
        std::vector<Workspace::Placement> placements;
        if (keep) placements.push_back({"import.grd", kept_import});
        if (keep && grid != "import.grd") placements.push_back({grid, kept_thin});
        placements.push_back({fix_step(ws, grid, shown, nx, ny, f, c, output), output});
        return placements;
    });
}

int import_command(const std::string& source_name, const std::string& output, int band,
                   NodePlacement placement, Network network, Common& c) {
    const bool remote = names_remote_source(source_name);
    if (remote && network == Network::refused)
        throw UsageError{"SOURCE " + source_name +
                         ": a remote source, read over the network only with --allow-network"};
    struct stat st {};
    // A name that is no file may still be a subdataset name ("NETCDF:file.nc:z").
    if (!remote && ::stat(source_name.c_str(), &st) == 0)
        require_regular_input(source_name, "SOURCE");
    else if (!remote && source_name.find(':') == std::string::npos)
        throw UsageError{"SOURCE " + source_name + ": no such file"};
    const RasterSource source(source_name, band, placement, network);
    std::vector<std::string> inputs = source.files();
    inputs.push_back(source_name);
    check_outputs(outputs_of(output, c), inputs);
    return run_in_folder(source_name, output, c, [&](const Workspace& ws) {
        require_room_for(ws, source.columns(), source.rows(), thin_width, output);
        const auto questions = import_questions("raster", "import.grd", source_name, output);
        const Outcome imported = budget_holds(source.columns(), source.rows(), c)
                                     ? import_through_fifo(source, source_name, ws, questions, c)
                                     : import_through_file(source, source_name, ws, questions, c);
        summarise(c, "import: " + output + ": " +
                         imported_summary(imported.console, ws.path("import.grd")));
        return std::vector<Workspace::Placement>{{"import.grd", output}};
    });
}

int export_command(const std::string& grid, const std::string& output, const ExportFormat& format) {
    check_export_format(format);
    require_regular_input(grid, "GRID");
    check_outputs({{"-o", output}}, {grid});
    Common none;
    run_in_folder(grid, output, none, [&](const Workspace& ws) {
        const std::size_t dot = output.rfind('.');
        const std::string name =
            "export" + (dot == std::string::npos || output.find('/', dot) != std::string::npos
                            ? std::string()
                            : output.substr(dot));
        export_grid(grid, ws.path(name), format);
        return std::vector<Workspace::Placement>{{name, output}};
    });
    say("export: " + output + ": " + format.driver + ", " + format.type);
    return 0;
}

int map_command(const MapRequest& request, const std::string& output) {
    require_regular_input(request.grid, "GRID");
    std::vector<std::string> inputs{request.grid};
    if (!request.before.empty()) {
        require_regular_input(request.before, "--before");
        inputs.push_back(request.before);
    }
    check_outputs({{"-o", output}}, inputs);
    if (!request.fix.hwave.empty() || !request.fix.hmin.empty() || !request.fix.thres.empty())
        check_fix_given(request.fix);
    Common none;
    std::string said;
    run_in_folder(request.grid, output, none, [&](const Workspace& ws) {
        said = draw_map(request, ws, "map.png");
        return std::vector<Workspace::Placement>{{"map.png", output}};
    });
    say("map: " + output + ": " + said);
    return 0;
}

int info_command(const std::string& grid_name) {
    require_regular_input(grid_name, "GRID");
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
