#include "bathygrid/commands.h"

#include <malloc.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "bathygrid/errors.h"
#include "bathygrid/file_checks.h"
#include "bathygrid/grid_export.h"
#include "bathygrid/grid_map.h"
#include "bathygrid/grid_probe.h"
#include "bathygrid/library_steps.h"
#include "bathygrid/network.h"
#include "bathygrid/numbers.h"
#include "bathygrid/raster_source.h"
#include "bathygrid/run.h"
#include "bathygrid/summaries.h"
#include "bathygrid/window.h"
#include "bathygrid/workspace.h"
#include "gridio/fieldread.h"
#include "gridio/gridfile.h"
#include "gridio/in_process.h"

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
            throw ProgramFailure{with_user_names(f.report, names_), f.identity};
        }
    }

  private:
    std::vector<std::pair<std::string, std::string>> names_;
};

constexpr double metres_per_degree = 111320.0;

// The window of `t` on `grid`, cut in one piece.
NodeWindow window_of(const ThinOptions& t, const GridSummary& grid) {
    return window_on(t, listed_nodes(grid.x, true), listed_nodes(grid.y, false), "grid", false);
}

GridSummary probe_or_fail(const std::string& path, bool with_depths) {
    Probe probe = probe_grid(path, with_depths);
    if (interrupted()) throw Interrupted{};
    if (!probe.read) throw ProgramFailure{probe.report, probe.identity};
    return probe.grid;
}

// The transcript of a step: its dialogue, answers written in, shown with --verbose and
// written to the log.
Transcript transcript_of(const Common& c) {
    if (!c.verbose && !c.log) return [](std::string_view) {};
    return [&c](std::string_view text) {
        if (c.verbose) std::cout << text << std::flush;
        if (c.log) c.log->write(std::string(text));
    };
}

void say(const std::string& line) {
    std::cout << line << "\n" << std::flush;
}

// A step's summary line; --verbose shows the whole dialogue instead.
void summarise(const Common& c, const std::string& line) {
    if (!c.verbose) say(line);
}

// The import's summary line after `prefix`, and its warning of no-data nodes.
void summarise_import(const Common& c, const std::string& prefix, const ImportOutcome& imported) {
    summarise(c, prefix + imported_summary(imported));
    if (const std::string warning = no_data_warning(imported); !warning.empty())
        std::cerr << "bathygrid: " << warning << "\n" << std::flush;
}

// The file system of the working folder has room for a grid of the nodes of `x` × `y`.
void require_room_for(const Workspace& ws, std::int64_t nx, std::int64_t ny, int width,
                      const std::string& output) {
    require_room(ws.folder(), grid_file_bytes(nx, ny, width), "-o " + output);
}

constexpr int thin_width = 10;  // depths of gridthin and rasterimport: F10.2
constexpr int fix_width = 12;   // depths of slopefix: F12.4

// Cuts the window `w` out of the working folder's grid `name` (shown as `shown`); returns
// the name of the thinned grid.
std::string thin_in_folder(const Workspace& ws, const std::string& name, const std::string& shown,
                           const NodeWindow& w, Common& c, const std::string& output,
                           const std::string& summary_name) {
    require_room_for(ws, w.x.kept(), w.y.kept(), thin_width, output);
    const std::string thinned = name + ".s";
    // The dialogue names the thinned grid as gridthin names it after the name shown.
    thin_step({ws.path(name), shown}, grid_window(w),
              {ws.path(thinned), gridio::thinned_name(gridio::name_field_of(shown))},
              transcript_of(c));
    summarise(c, "thin: " + summary_name + ": " + grid_size(w.x.kept(), w.y.kept()) + " nodes");
    return thinned;
}

// Corrects the working folder's grid `name` of nx × ny nodes; returns the corrected
// grid's name.
std::string fix_in_folder(const Workspace& ws, const std::string& name, const std::string& shown,
                          std::int64_t nx, std::int64_t ny, const FixOptions& f, Common& c,
                          const std::string& output) {
    require_room_for(ws, nx, ny, fix_width, output);
    const std::string corrected = "Bat.corrected";
    const FixOutcome fixed =
        fix_step({ws.path(name), shown}, f, {ws.path(corrected), corrected}, transcript_of(c));
    summarise(c, "fix: " + output + ": " + fix_summary(fixed));
    return corrected;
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
    check_window_options(t);
    require_regular_input(grid, "GRID");
    check_outputs(outputs_of(output, c), {grid});
    const NodeWindow w = window_of(t, probe_or_fail(grid, false));
    return run_in_folder(grid, output, c, [&](const Workspace& ws) {
        ws.link("in", resolved_path(grid));
        return std::vector<Workspace::Placement>{
            {thin_in_folder(ws, "in", grid, w, c, output, output), output}};
    });
}

int fix_command(const std::string& grid, const std::string& output, const FixOptions& f,
                Common& c) {
    require_regular_input(grid, "GRID");
    check_outputs(outputs_of(output, c), {grid});
    const GridSummary g = probe_or_fail(grid, false);
    return run_in_folder(grid, output, c, [&](const Workspace& ws) {
        ws.link("in", resolved_path(grid));
        return std::vector<Workspace::Placement>{
            {fix_in_folder(ws, "in", grid, g.nx, g.ny, f, c, output), output}};
    });
}

bool prepare_reads_text(const std::string& raster, NodePlacement placement) {
    // Only a regular file is looked into: opening a FIFO would wait for a writer.
    struct stat st {};
    return placement == NodePlacement::cell_corners && ::stat(raster.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && raster_counts(raster).has_value();
}

namespace {

// The files planned for prepare: the output, the log, and with `keep` the import and, when
// it is thinned in a step of its own, the thinned grid.
std::vector<PlannedOutput> prepare_outputs(const std::string& output, const Common& c, bool keep,
                                           bool thin_step) {
    std::vector<PlannedOutput> kept;
    if (keep) kept.push_back({"--keep", output + ".import.grd"});
    if (keep && thin_step) kept.push_back({"--keep", output + ".thin.grd"});
    return outputs_of(output, c, kept);
}

// The last steps of prepare on the working folder's grid `name` of nx × ny nodes (shown
// as `shown`, named `summary_name` in the thinning's summary): gridthin when `window` is
// given, then slopefix. Returns where the thinned grid goes (`kept_thin`, with `keep`) and
// where the corrected one goes (`output`).
std::vector<Workspace::Placement> thin_and_fix(const Workspace& ws, std::string name,
                                               std::string shown, std::int64_t nx, std::int64_t ny,
                                               const std::optional<NodeWindow>& window,
                                               const std::string& summary_name, const FixOptions& f,
                                               bool keep, Common& c, const std::string& output) {
    const std::string kept_thin = output + ".thin.grd";
    std::vector<Workspace::Placement> placements;
    if (window) {
        name = thin_in_folder(ws, name, shown, *window, c, output, summary_name);
        if (keep) placements.push_back({name, kept_thin});
        shown = keep ? kept_thin : name;
        nx = window->x.kept();
        ny = window->y.kept();
    }
    placements.push_back({fix_in_folder(ws, name, shown, nx, ny, f, c, output), output});
    return placements;
}

// prepare of a header-labelled text, nodes at the corners: rasterimport, gridthin when the
// options ask for a window, slopefix.
int prepare_from_text(const std::string& raster, const std::string& output, const ThinOptions& t,
                      const FixOptions& f, bool keep, Common& c) {
    const std::string kept_import = output + ".import.grd";
    check_outputs(prepare_outputs(output, c, keep, t.any()), {raster});
    const auto counts = raster_counts(raster);
    if (counts && t.x) check_index_range(*t.x, "--x", counts->first, "grid", true);
    if (counts && t.y) check_index_range(*t.y, "--y", counts->second, "grid", false);
    // Two or three grids, one after another: huge pages cost more than they save.
    gridio::use_small_pages_for_depths();
    return run_in_folder(raster, output, c, [&](const Workspace& ws) {
        ws.link("raster", resolved_path(raster));
        if (counts) require_room_for(ws, counts->first, counts->second, thin_width, output);
        const std::string shown_import = keep ? kept_import : "import.grd";
        const ImportOutcome imported = import_text_step(
            {ws.path("raster"), raster}, {ws.path("import.grd"), shown_import}, transcript_of(c));
        summarise_import(c, "import: ", imported);
        std::optional<NodeWindow> window;
        if (t.any()) window = window_of(t, probe_or_fail(ws.path("import.grd"), false));
        std::vector<Workspace::Placement> placements;
        if (keep) placements.push_back({"import.grd", kept_import});
        for (const Workspace::Placement& p :
             thin_and_fix(ws, "import.grd", shown_import, imported.nx, imported.ny, window,
                          "the imported grid", f, keep, c, output))
            placements.push_back(p);
        return placements;
    });
}

// prepare of a grid file: no import; gridthin when the options ask for a window, slopefix.
int prepare_from_grid(const std::string& grid, const std::string& output, const ThinOptions& t,
                      const FixOptions& f, bool keep, Common& c) {
    if (t.average)
        throw UsageError{"--average: " + grid +
                         " is a grid file, whose nodes are thinned, not averaged; average the "
                         "raster it came from"};
    std::vector<PlannedOutput> kept;
    if (keep && t.any()) kept.push_back({"--keep", output + ".thin.grd"});
    check_outputs(outputs_of(output, c, kept), {grid});
    const GridSummary g = probe_or_fail(grid, false);
    std::optional<NodeWindow> window;
    if (t.any()) window = window_of(t, g);
    gridio::use_small_pages_for_depths();
    return run_in_folder(grid, output, c, [&](const Workspace& ws) {
        ws.link("in", resolved_path(grid));
        return thin_and_fix(ws, "in", grid, g.nx, g.ny, window, "the grid", f, keep, c, output);
    });
}

#if BATHYGRID_RASTERS
// Refuses a remote source that `network` does not allow, a name that is neither a regular
// file nor a subdataset name, and a grid file; `label` names the source in messages.
void check_source_name(const std::string& source_name, Network network, const std::string& label) {
    const bool remote = names_remote_source(source_name);
    if (remote && network == Network::refused)
        throw UsageError{label + " " + source_name +
                         ": a remote source, read over the network only with --allow-network"};
    struct stat st {};
    // A name that is no file may still be a subdataset name ("NETCDF:file.nc:z").
    if (!remote && ::stat(source_name.c_str(), &st) == 0)
        require_regular_input(source_name, label);
    else if (!remote && source_name.find(':') == std::string::npos)
        throw UsageError{label + " " + source_name + ": no such file"};
    if (!remote && looks_like_grid_file(source_name))
        throw UsageError{label + " " + source_name +
                         ": a grid file, not a raster; thin and fix read grid files"};
}

// The files GDAL reads for `source`, and its name.
std::vector<std::string> files_of(const RasterSource& source, const std::string& name) {
    std::vector<std::string> inputs = source.files();
    inputs.push_back(name);
    return inputs;
}

// prepare of any raster GDAL reads: the window imported, reading only the nodes kept, then
// slopefix.
int prepare_from_source(const std::string& raster, const std::string& output, const ThinOptions& t,
                        const FixOptions& f, bool keep, NodePlacement placement, Common& c) {
    check_source_name(raster, Network::refused, "RASTER");
    auto source = std::make_unique<RasterSource>(raster, 1, placement, Network::refused);
    const NodeWindow window =
        window_on(t, source->longitudes(), source->latitudes(), "raster", true);
    check_outputs(prepare_outputs(output, c, keep, false), files_of(*source, raster));
    const std::string kept_import = output + ".import.grd";
    // The import's batches, then the grid the fix holds: huge pages cost more than they save.
    gridio::use_small_pages_for_depths();
    return run_in_folder(raster, output, c, [&](const Workspace& ws) {
        require_room_for(ws, window.x.kept(), window.y.kept(), thin_width, output);
        const std::string shown_import = keep ? kept_import : "import.grd";
        const ImportOutcome imported =
            import_step(*source, window, {raster, raster}, {ws.path("import.grd"), shown_import},
                        transcript_of(c));
        // GDAL's cached blocks and the raster's other buffers go, back to the system, before
        // the grid is read for the fix.
        source.reset();
        ::malloc_trim(0);
        summarise_import(c, "import: ", imported);
        std::vector<Workspace::Placement> placements;
        if (keep) placements.push_back({"import.grd", kept_import});
        placements.push_back(
            {fix_in_folder(ws, "import.grd", shown_import, imported.nx, imported.ny, f, c, output),
             output});
        return placements;
    });
}
#endif

}  // namespace

int prepare_command(const std::string& raster, const std::string& output, const ThinOptions& t,
                    const FixOptions& f, bool keep, NodePlacement placement, Common& c) {
    check_window_options(t, placement == NodePlacement::cell_corners);
    if (looks_like_grid_file(raster)) return prepare_from_grid(raster, output, t, f, keep, c);
#if BATHYGRID_RASTERS
    if (!prepare_reads_text(raster, placement))
        return prepare_from_source(raster, output, t, f, keep, placement, c);
#else
    // The front end without GDAL is handed only text it reads as rasterimport does.
    (void)placement;
#endif
    require_regular_input(raster, "RASTER");
    return prepare_from_text(raster, output, t, f, keep, c);
}

#if BATHYGRID_RASTERS
int import_command(const std::string& source_name, const std::string& output, int band,
                   const ThinOptions& t, NodePlacement placement, Network network, Common& c) {
    check_window_options(t, placement == NodePlacement::cell_corners);
    check_source_name(source_name, network, "SOURCE");
    const RasterSource source(source_name, band, placement, network);
    const NodeWindow window = window_on(t, source.longitudes(), source.latitudes(), "raster", true);
    check_outputs(outputs_of(output, c), files_of(source, source_name));
    return run_in_folder(source_name, output, c, [&](const Workspace& ws) {
        require_room_for(ws, window.x.kept(), window.y.kept(), thin_width, output);
        const ImportOutcome imported =
            import_step(source, window, {source_name, source_name}, {ws.path("import.grd"), output},
                        transcript_of(c));
        summarise_import(c, "import: " + output + ": ", imported);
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
    Common none;
    std::string said;
    run_in_folder(request.grid, output, none, [&](const Workspace& ws) {
        said = draw_map(request, ws, "map.png");
        return std::vector<Workspace::Placement>{{"map.png", output}};
    });
    say("map: " + output + ": " + said);
    return 0;
}

#endif  // BATHYGRID_RASTERS

#if BATHYGRID_RASTERS
namespace {

// info of a raster: what GDAL found, its cells and where their centres lie.
int raster_info(const std::string& name) {
    check_source_name(name, Network::refused, "GRID");
    const RasterSource source(name, 1, NodePlacement::cell_centres, Network::refused);
    const RasterSource::Facts facts = source.facts();
    const RasterHeaderText h = source.header(source.whole());
    const std::vector<double> x = source.longitudes().coordinates;
    const std::vector<double> y = source.latitudes().coordinates;
    say(name + ": raster (" + facts.driver + "), " + std::to_string(source.columns()) + " x " +
        std::to_string(source.rows()) + " cells of " + number(facts.cell) + " degrees, band 1 of " +
        std::to_string(facts.bands) + ", " + facts.type);
    say("  longitude " + number(x.front()) + " to " + number(x.back()) +
        " degrees E at the cells' centres");
    say("  latitude " + number(y.front()) + " to " + number(y.back()) + " degrees N");
    say("  no-data value " + (h.no_data == std::numeric_limits<double>::lowest()
                                  ? std::string("none")
                                  : number(h.no_data)));
    return 0;
}

}  // namespace
#endif

int info_command(const std::string& grid_name) {
#if BATHYGRID_RASTERS
    if (!looks_like_grid_file(grid_name)) return raster_info(grid_name);
#endif
    require_regular_input(grid_name, "GRID");
    const GridSummary g = probe_or_fail(grid_name, true);
    const double middle_latitude = (g.y.front() + g.y.back()) / 2;
    const double dx = mean_spacing(g.x), dy = mean_spacing(g.y);
    const double pi = std::acos(-1.0);
    say(grid_name + ": grid file, " + std::to_string(g.nx) + " x " + std::to_string(g.ny) +
        " nodes");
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
