/*
 * Draws a PNG map of a grid's depths with GMT and returns a one-line summary. draw_map first
 * probes node counts and places and checks both grids. It then reads the grid once more, streaming
 * each row into a netCDF DepthRaster, collecting nodes at 0 m, and feeding a ChangeFinder and a
 * CorrectionReplay built from the before grid. After that it writes the palette and mark files
 * into the workspace and runs GMT commands in one session, from begin to end, in the workspace
 * folder. Last, it renames GMT's map.png to the requested name.
 */
#include "bathygrid/grid_map.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "bathygrid/correction_count.h"
#include "bathygrid/errors.h"
#include "bathygrid/grid_changes.h"
#include "bathygrid/grid_probe.h"
#include "bathygrid/map_frame.h"
#include "bathygrid/map_scale.h"
#include "bathygrid/numbers.h"
#include "bathygrid/run.h"

namespace bathygrid {

namespace {

// The map's width on the page, in centimetres.
constexpr double map_width_cm = 16;

// Lets unique_ptr close a GDAL dataset, which finishes its file.
struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};

// Whether `command` is an executable in one of PATH's folders.
bool on_path(const std::string& command) {
    // Without PATH, "/usr/bin:/bin" is searched.
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The test uses <= so that an empty last entry is visited; an empty entry stands for the
    // current folder. For "/bin:", "/bin" is tried and then ".".
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (::access((folder + "/" + command).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Both tools are checked after the grids are probed, before any depths are read into memory.
void require_gmt() {
    if (!on_path("gmt"))
        throw RunFailure{
            "map: GMT is not installed (no gmt command); install it with: apt-get install gmt "
            "ghostscript"};
    if (!on_path("gs"))
        throw RunFailure{
            "map: Ghostscript, which GMT needs for PNG, is not installed (no gs command); install "
            "it "
            "with: apt-get install ghostscript"};
}

// The interrupt is tested first, so a stopped probe ends as Interrupted rather than as a read
// failure.
GridSummary probe_or_throw(const std::string& path, bool with_depths, const RowSink& rows = {},
                           const SizeSink& size = {}) {
    Probe probe = probe_grid(path, with_depths, rows, size);
    if (interrupted()) throw Interrupted{};
    if (!probe.read) throw ProgramFailure{probe.report, probe.identity};
    return probe.grid;
}

// The whole grid `path` in memory, rows from the south.
gridio::Grid read_whole(const std::string& path) {
    gridio::Grid grid;
    const GridSummary g = probe_or_throw(
        path, true,
        [&grid](std::int32_t row_from_north, const std::vector<double>& depths) {
            // Rows arrive from the north with row_from_north counting from 0, so with ny=3, rows
            // 0, 1 and 2 fill rows 3, 2 and 1. When calloc failed, rows are skipped.
            if (grid.d) std::copy(depths.begin(), depths.end(), grid.row(grid.ny - row_from_north));
        },
        [&grid](std::int32_t nx, std::int32_t ny) {
            grid.nx = nx;
            grid.ny = ny;
            // The count is formed in size_t so that nx×ny does not overflow int; calloc zero-fills
            // the whole grid.
            grid.d.reset(static_cast<double*>(std::calloc(
                static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), sizeof(double))));
        });
    // Checked after the probe, so a read failure is reported before a lack of memory.
    if (!grid.d) throw RunFailure{"map: not enough memory for the depths of " + path};
    grid.h11 = g.x;
    grid.h22 = g.y;
    return grid;
}

// Refuses a grid before the correction whose nodes are not those of the grid after it.
void require_same_nodes(const GridSummary& before, const GridSummary& after, const MapRequest& r) {
    // The counts are compared first, so the coordinate comparison below runs on vectors of equal
    // nodes.
    if (before.nx != after.nx || before.ny != after.ny)
        throw UsageError{"--before " + r.before + ": " + std::to_string(before.nx) + " x " +
                         std::to_string(before.ny) + " nodes, but " + r.grid + " has " +
                         std::to_string(after.nx) + " x " + std::to_string(after.ny)};
    // Places within 1e-9 are the same; a NaN place never is.
    auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!(std::fabs(a[k] - b[k]) <= 1e-9)) return false;
        return true;
    };
    if (!near(before.x, after.x) || !near(before.y, after.y))
        throw UsageError{"--before " + r.before + ": its nodes are not at the places of " + r.grid +
                         "'s"};
}

// Refuses a grid that GMT cannot draw as a surface: one of a single column or row.
void require_area(const GridSummary& g, const MapRequest& r) {
    // For example, a grid of 1 x 50 nodes is refused.
    if (g.nx < 2 || g.ny < 2)
        throw UsageError{"GRID " + r.grid + ": " + std::to_string(g.nx) + " x " +
                         std::to_string(g.ny) +
                         " nodes; a map needs at least 2 columns and 2 rows"};
}

// The grid's depths as single-precision netCDF, each node at the centre of its cell,
// west to east and north to south, for GMT to draw; rows are written as they arrive.
class DepthRaster {
  public:
    explicit DepthRaster(const std::string& path) : path_(path) {}

    // Must come before write_row. A netCDF file that cannot be created throws here; write_row
    // ignores rows only when start never made the raster.
    void start(const GridSummary& nodes) {
        GDALAllRegister();
        GDALDriver* netcdf = GetGDALDriverManager()->GetDriverByName("netCDF");
        if (!netcdf) throw RunFailure{"map: GDAL has no netCDF driver"};
        raster_.reset(netcdf->Create(path_.c_str(), nodes.nx, nodes.ny, 1, GDT_Float32, nullptr));
        if (!raster_) throw RunFailure{"map: cannot write " + path_ + ": " + CPLGetLastErrorMsg()};
        frame_ = raster_frame(nodes.x, nodes.y);
        rows_ = nodes.ny;
        double transform[6] = {frame_.west, frame_.dx, 0, frame_.north, 0, -frame_.dy};
        raster_->SetGeoTransform(transform);
        OGRSpatialReference geographic;
        geographic.importFromEPSG(4326);
        geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        raster_->SetSpatialRef(&geographic);
        row_.resize(static_cast<std::size_t>(nodes.nx));
    }

    void write_row(std::int32_t row_from_north, const std::vector<double>& depths) {
        if (!raster_) return;
        std::transform(depths.begin(), depths.end(), row_.begin(),
                       [](double d) { return static_cast<float>(d); });
        if (frame_.reverse_columns) std::reverse(row_.begin(), row_.end());
        const int line = frame_.reverse_rows ? rows_ - 1 - row_from_north : row_from_north;
        if (raster_->GetRasterBand(1)->RasterIO(GF_Write, 0, line, static_cast<int>(row_.size()), 1,
                                                row_.data(), static_cast<int>(row_.size()), 1,
                                                GDT_Float32, 0, 0, nullptr) != CE_None)
            failed_ = true;
    }

    // The dataset is closed first, so the file is finished, or abandoned, before any failure is
    // reported.
    void finish() {
        raster_.reset();
        if (failed_) throw RunFailure{"map: cannot write " + path_ + ": " + CPLGetLastErrorMsg()};
    }

  private:
    std::string path_;
    RasterFrame frame_{};
    std::int32_t rows_ = 0;
    std::unique_ptr<GDALDataset, DatasetCloser> raster_;
    std::vector<float> row_;
    bool failed_ = false;
};

// A file that cannot be opened also fails at the flush check, so one test covers opening and
// writing.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw RunFailure{"map: cannot write " + path};
}

// The nodes as "longitude latitude" lines.
std::string node_places(const std::vector<NodeIndex>& nodes, const GridSummary& g) {
    std::string text;
    char line[64];
    for (const NodeIndex& n : nodes) {
        // i and j count from 1 and index the node coordinates; 10 decimals are written.
        std::snprintf(line, sizeof line, "%.10f %.10f\n", g.x[static_cast<std::size_t>(n.i - 1)],
                      g.y[static_cast<std::size_t>(n.j - 1)]);
        text += line;
    }
    return text;
}

// Text GMT shows as given: "@" starts its escape sequences.
std::string shown(const std::string& text) {
    std::string out;
    // For example, "a@b" becomes "a@@b".
    for (char c : text) out += c == '@' ? std::string("@@") : std::string(1, c);
    return out;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For example, "g.grd: hwave 2 m, hmin 0.5 m, thres 0.1". Only thres, the name starting with 't',
// has no unit; answers not given are left out.
std::string title_of(const MapRequest& r) {
    std::string title = base_name(r.grid);
    std::string known;
    const std::pair<const char*, const std::optional<Answer>*> answers[] = {
        {"hwave ", &r.fix.hwave}, {"hmin ", &r.fix.hmin}, {"thres ", &r.fix.thres}};
    for (const auto& [name, answer] : answers)
        if (*answer)
            known += (known.empty() ? "" : ", ") + std::string(name) + (*answer)->text +
                     (*name == 't' ? "" : " m");
    if (!known.empty()) title += ": " + known;
    return title;
}

std::string count_of(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The answers of the fix when all three are given, as slopefix reads them.
std::optional<FixAnswers> all_answers(const FixOptions& f) {
    if (!f.all()) return std::nullopt;
    return FixAnswers{f.hwave->value, f.hmin->value, f.thres->value};
}

// What the count of corrections adds to the summary line: the count, as fix's summary
// states it, or why there is none.
std::string corrections_said(const std::optional<CorrectionReplay>& replay, const MapRequest& r) {
    if (!replay) return "corrections not counted without --hwave, --hmin and --thres";
    if (!replay->agrees())
        return "corrections not counted: " + base_name(r.grid) + " is not " + base_name(r.before) +
               " fixed with these answers";
    return count_of(static_cast<std::size_t>(replay->corrections()), "correction", "corrections");
}

// The size of a node mark in centimetres: about a cell, within what stays visible.
double mark_size_cm(std::int32_t nx) {
    // Traced: nx=100 gives 16/100×1.2 = 0.192 cm; nx=20 gives 0.96, clamped to 0.25; nx=1000 gives
    // 0.0192, raised to 0.05.
    return std::clamp(map_width_cm / static_cast<double>(nx) * 1.2, 0.05, 0.25);
}

// Runs one GMT command in the working folder; its messages become the failure.
void gmt(const Workspace& ws, std::vector<std::string> arguments) {
    ProgramRun run;
    run.program = "gmt";
    run.arguments = std::move(arguments);
    run.folder = ws.folder();
    // GMT keeps its session, settings and scratch files in the working folder.
    char* absolute = ::realpath(ws.folder().c_str(), nullptr);
    const std::string folder = absolute ? absolute : ws.folder();
    std::free(absolute);
    run.environment = {"GMT_TMPDIR=" + folder, "GMT_USERDIR=" + folder,
                       "GMT_SESSION_NAME=map" + std::to_string(::getpid())};
    const Outcome outcome = run_program(run);
    if (interrupted()) throw Interrupted{};
    // The failure shows the subcommand, then the run's report and its console output.
    if (!outcome.succeeded)
        throw RunFailure{"map: gmt " + run.arguments.front() + " failed:\n" + outcome.report +
                         outcome.console};
}

}  // namespace

std::string draw_map(const MapRequest& r, const Workspace& ws, const std::string& png_name) {
    const std::optional<float> hmin =
        r.fix.hmin ? std::optional<float>(r.fix.hmin->value) : std::nullopt;
    // This probe reads no depths; it only gives node counts and places, so bad grids are refused
    // before any heavy work.
    const GridSummary nodes = probe_or_throw(r.grid, false);
    require_area(nodes, r);
    if (!r.before.empty()) require_same_nodes(probe_or_throw(r.before, false), nodes, r);
    require_gmt();
    std::optional<ChangeFinder> finder;
    std::optional<CorrectionReplay> replay;
    if (!r.before.empty()) {
        // The before grid is read twice, because ChangeFinder widens its own copy while the replay
        // needs one as read.
        finder.emplace(read_whole(r.before), hmin);
        if (const std::optional<FixAnswers> answers = all_answers(r.fix))
            replay.emplace(read_whole(r.before), *answers);
    }
    DepthRaster raster(ws.path("depth.nc"));
    raster.start(nodes);
    // Nodes at exactly 0 m: where an import put the raster's no-data cells, or sea level.
    std::vector<NodeIndex> at_zero;
    // Each row goes to the raster, the zero list, the finder and the replay in one pass, with row
    // j from the south = ny − row_from_north.
    const GridSummary g = probe_or_throw(
        r.grid, true, [&](std::int32_t row_from_north, const std::vector<double>& depths) {
            raster.write_row(row_from_north, depths);
            for (std::size_t i = 0; i < depths.size(); ++i)
                if (depths[i] == 0)
                    at_zero.push_back(
                        {static_cast<std::int32_t>(i + 1), nodes.ny - row_from_north});
            if (finder) finder->compare_row(nodes.ny - row_from_north, depths.data());
            if (replay) replay->compare_row(nodes.ny - row_from_north, depths.data());
        });
    raster.finish();

    const std::optional<double> contour = hmin ? std::optional<double>(*hmin) : std::nullopt;
    write_file(ws.path("depth.cpt"), palette_text(depth_scale(g.shallowest, g.deepest, contour)));
    std::string subtitle, said_of_corrections;
    struct Marks {
        const std::vector<NodeIndex>* nodes;
        const char* file;
        const char* symbol;
        const char* pen;
        const char* legend;
    };
    std::vector<Marks> marks;
    if (finder) {
        const Changes& c = finder->changes();
        if (hmin) {
            marks.push_back(
                {&c.corrected, "corrected.xy", "c", "0.9p,red", "corrected (red circles)"});
            marks.push_back(
                {&c.widened, "widened.xy", "s", "0.9p,darkorange", "widened (orange squares)"});
        } else {
            marks.push_back({&c.changed, "changed.xy", "c", "0.9p,red", "changed (red circles)"});
        }
        said_of_corrections = corrections_said(replay, r);
        // When corrections were counted, the count goes into the subtitle and is cleared here, so
        // the summary line does not repeat it. Otherwise the reason stays, for the summary line
        // only.
        const bool counted = replay && replay->agrees();
        subtitle = "against " + base_name(r.before) + ": " +
                   (counted ? said_of_corrections + ", " : std::string());
        for (std::size_t k = 0; k < marks.size(); ++k)
            subtitle += (k ? ", " : "") + count_of(marks[k].nodes->size(), "node", "nodes") + " " +
                        marks[k].legend;
        if (counted) said_of_corrections.clear();
    }
    if (!at_zero.empty()) {
        marks.push_back({&at_zero, "zero.xy", "x", "0.8p,gray25", "at 0 m (grey crosses)"});
        subtitle += (subtitle.empty() ? "" : "; ") + count_of(at_zero.size(), "node", "nodes") +
                    " at 0 m (grey crosses)";
    }

    const std::string size = std::to_string(mark_size_cm(g.nx));
    const std::string projection = projection_for(std::min(g.y.front(), g.y.back()),
                                                  std::max(g.y.front(), g.y.back()), map_width_cm);
    std::string lines = "coast black";
    if (contour) lines += ", " + r.fix.hmin->text + " m dashed";
    // Title and subtitle go into one -B frame option. When there is no subtitle, the line legend
    // alone becomes the subtitle.
    std::string frame = "-BWSne+t" + shown(title_of(r)) + "+s" +
                        shown(subtitle.empty() ? lines : subtitle + "; " + lines);
    // begin opens the session and end writes map.png, so every drawing command must come between
    // them, in the order it is layered.
    gmt(ws, {"begin", "map", "png"});
    gmt(ws, {"set", "FORMAT_FLOAT_MAP", "%g", "FONT_TITLE", "12p", "FONT_SUBTITLE", "9p",
             "MAP_TITLE_OFFSET", "6p", "FONT_ANNOT_PRIMARY", "8p", "FONT_LABEL", "9p"});
    gmt(ws,
        {"grdimage", "depth.nc", "-J" + projection, "-Cdepth.cpt", "-I+a-45+nt0.6", "-Baf", frame});
    // The 0 m line is drawn only when the depths straddle 0.
    if (g.shallowest < 0 && g.deepest > 0)
        gmt(ws, {"grdcontour", "depth.nc", "-C+0", "-W0.8p,black"});
    // The hmin line is drawn only when hmin lies strictly inside the depth range.
    if (contour && g.shallowest < *contour && g.deepest > *contour)
        gmt(ws, {"grdcontour", "depth.nc", "-C+" + std::to_string(*contour), "-W0.7p,white,-"});
    for (const Marks& m : marks) {
        // Empty lists get no file and no plot, though they still appear in the subtitle with a
        // count of 0.
        if (m.nodes->empty()) continue;
        write_file(ws.path(m.file), node_places(*m.nodes, g));
        gmt(ws,
            {"plot", m.file, "-S" + std::string(m.symbol) + size + "c", std::string("-W") + m.pen});
    }
    // Classes of equal length on the bar, whatever their depths; such a bar takes no axis
    // label, so its heading is a text above it.
    gmt(ws, {"colorbar", "-Cdepth.cpt", "-L", "-DJRM+o0.4c/0+w8c/0.35c"});
    gmt(ws, {"text", "-N", "-F+cRM+f9p+jBC+tdepth (m)", "-D0.6c/4.3c"});
    gmt(ws, {"end"});
    // A missing map.png makes the rename fail, which is reported as GMT having written no picture.
    if (::rename(ws.path("map.png").c_str(), ws.path(png_name).c_str()) != 0)
        throw RunFailure{"map: GMT wrote no picture"};
    // The summary begins with the size and depth range, then adds the subtitle and any reason the
    // corrections were not counted.
    std::string said = std::to_string(g.nx) + " x " + std::to_string(g.ny) + " nodes, depth " +
                       number(g.shallowest) + " to " + number(g.deepest) + " m";
    if (!subtitle.empty()) said += "; " + subtitle;
    if (!said_of_corrections.empty()) said += "; " + said_of_corrections;
    return said;
}

}  // namespace bathygrid
