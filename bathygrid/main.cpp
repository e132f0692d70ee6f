// bathygrid: one scriptable command over the work of rasterimport, gridthin and slopefix.
// Each subcommand reads and checks its options once, runs the programs' steps in this
// process in a private working folder beside the output, and puts the result at the
// output only when every step succeeded.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bathygrid/commands.h"
#include "bathygrid/errors.h"
#include "bathygrid/grid_map.h"
#include "bathygrid/grid_probe.h"
#include "bathygrid/hints.h"
#include "bathygrid/library_steps.h"
#include "bathygrid/options.h"
#include "bathygrid/raster_front_end.h"
#include "bathygrid/run.h"
#include "gridio/memory_budget.h"

using namespace bathygrid;

namespace {

// Each option is parsed by its own function as it is met, so a malformed value throws UsageError
// from app.parse instead of being stored; the same ThinOptions is filled by thin, prepare and
// import.
void add_thin_options(CLI::App* command, ThinOptions& t) {
    command->add_option_function<std::string>(
        "--stride", [&t](const std::string& text) { read_strides(text, t); },
        "keep every N-th node along both axes, or NX,NY (default 1)");
    command->add_option_function<std::string>(
        "--x", [&t](const std::string& text) { t.x = read_indices(text, "--x"); },
        "first and last column I1:I2, counted from 1 at the west (default all)");
    command->add_option_function<std::string>(
        "--y", [&t](const std::string& text) { t.y = read_indices(text, "--y"); },
        "first and last row J1:J2, counted from 1 at the south (default all)");
    command->add_option_function<std::string>(
        "--lon", [&t](const std::string& text) { t.lon = read_longitudes(text); },
        "the columns nearest to W:E, in degrees east (instead of --x)");
    command->add_option_function<std::string>(
        "--lat", [&t](const std::string& text) { t.lat = read_latitudes(text); },
        "the rows nearest to S:N, in degrees north (instead of --y)");
}

// --hwave, --hmin and --thres, each read into its answer; required for fix and prepare.
void add_answer_options(CLI::App* command, FixOptions& f, bool required, const char* hwave_help,
                        const char* hmin_help, const char* thres_help) {
    // The table holds references to the three answers of `f`, so one loop can register them all;
    // they stay valid after this function returns because `f` belongs to the caller.
    const struct {
        const char* name;
        std::optional<Answer>& answer;
        const char* help;
    } answers[] = {{"--hwave", f.hwave, hwave_help},
                   {"--hmin", f.hmin, hmin_help},
                   {"--thres", f.thres, thres_help}};
    for (const auto& a : answers) {
        // Name and answer are copied out of the table element into the lambda's capture, the name
        // as a pointer to its string literal and the answer as a reference, because the table ends
        // with this function.
        const char* name = a.name;
        std::optional<Answer>& answer = a.answer;
        CLI::Option* option = command->add_option_function<std::string>(
            name, [name, &answer](const std::string& text) { answer = read_answer(text, name); },
            a.help);
        if (required) option->required();
    }
}

void add_fix_options(CLI::App* command, FixOptions& f) {
    add_answer_options(command, f, true, "largest wave height expected, m",
                       "smallest depth the model computes with, m", "steepness threshold, above 0");
}

// --memory is only checked here; its text reaches the steps through BATHYGRID_MEMORY once parsing
// has succeeded.
void add_common_options(CLI::App* command, Common& c) {
    command->add_flag(
        "--verbose", c.verbose,
        "show the dialogue of each step (the program it stands for), answers written in");
    command->add_option("--log", c.log_name,
                        "write the dialogue of each step, answers written in, to FILE");
    command
        ->add_option("--memory", c.memory,
                     "memory a step may give a grid's values, such as 64M, 2G or unlimited "
                     "(default: BATHYGRID_MEMORY, else half the machine's); a larger grid file "
                     "is read twice instead")
        ->check([](const std::string& size) -> std::string {
            // CLI11 takes an empty string from a validator as acceptance and any other text as the
            // error message.
            return gridio::parse_memory_size(size) ? "" : "not a size such as 64M, 2G or unlimited";
        });
}

NodePlacement placement_of(bool at_corners) {
    return at_corners ? NodePlacement::cell_corners : NodePlacement::cell_centres;
}

// The number of one-character edits that turn `a` into `b`.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    // Only one row of the Levenshtein table is kept: row[j] is the distance from the first i
    // characters of `a` to the first j of `b`.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal takes the previous row's column 0 before row[0] is overwritten with i.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Deletion, insertion, or substitution, the last free when the characters match.
            // "--hwav" against "--hwave" gives 1; against "--hmin" it gives 3.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    // row now holds the last row, so its final cell is the distance between the whole of both
    // strings; an empty `a` against "--x" gives 3.
    return row[b.size()];
}

// The message for the first argument after the subcommand that is written as an option
// ("--name", "--name=value", "-n") but is none of the subcommand's, naming the nearest
// option when one is close; empty when there is none. A value such as "-0.3" is no option.
std::string unknown_option(const CLI::App& app, int argc, char** argv) {
    // The subcommand is found by name in argv; words before it that start with "-" belong to the
    // app itself and are passed over.
    const CLI::App* command = nullptr;
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        // After "--" every word is positional, so nothing counts as an unknown option.
        if (word == "--") return "";
        if (!command) {
            if (word.starts_with("-")) continue;
            for (const CLI::App* sub : app.get_subcommands({}))
                if (sub->get_name() == word) command = sub;
            // The first word that is not an option names no subcommand, so CLI11's own message
            // stands.
            if (!command) return "";
            continue;
        }
        // Only words shaped like options reach the lookup: "-" or "--" followed by a letter.
        // "-0.3" and "--5" are passed over as values.
        if (word.size() < 2 || word[0] != '-' ||
            !std::isalpha(
                static_cast<unsigned char>(word[1] == '-' && word.size() > 2 ? word[2] : word[1])))
            continue;
        // "--hwave=2" is looked up as "--hwave".
        const std::string name = word.substr(0, word.find('='));
        std::vector<std::string> names;
        // The long and short names of every option of the subcommand are candidates, written with
        // their dashes so that they compare directly with the typed word.
        for (const CLI::Option* option : command->get_options()) {
            for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
            for (const std::string& s : option->get_snames()) names.push_back("-" + s);
        }
        // A known option is skipped, so a later unknown one can still be reported.
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        std::string nearest;
        // A candidate is named only at distance 1 or 2; on a tie the first one registered wins,
        // since only a strictly smaller distance replaces it.
        std::size_t best = 3;  // at most two edits away
        for (const std::string& n : names)
            if (const std::size_t d = edit_distance(name, n); d < best) best = d, nearest = n;
        // Only the first unknown option is reported.
        return "bathygrid " + command->get_name() + ": unknown option " + name +
               (nearest.empty() ? "" : "; did you mean " + nearest + "?");
    }
    return "";
}

}  // namespace

// Parses once, runs one subcommand and turns its end into an exit status: 2 for a usage error, 1
// for a failed step or run, 128 plus the value of interrupted() when stopped, and 0 for help or
// version.
int main(int argc, char** argv) {
    CLI::App app{
        "Prepare bathymetry grids for a long-wave model: import a raster, thin a grid,\n"
        "correct its too-steep depth steps, or describe it.",
        "bathygrid"};
    // --version prints the version and leaves through the ParseError handler with status 0.
    app.set_version_flag("--version", "bathygrid 0.1.0");
    app.require_subcommand(1);
    // One set of variables serves every subcommand: require_subcommand(1) lets exactly one run, so
    // the options of the others stay at their defaults.
    std::string input, output;
    ThinOptions thin;
    FixOptions fix;
    Common common;
    bool keep = false;

    CLI::App* thin_cmd = app.add_subcommand(
        "thin", "cut a window out of a grid and keep every n-th node (gridthin)");
    thin_cmd->add_option("GRID", input, "grid file to read")->required();
    thin_cmd->add_option("-o,--output", output, "grid file to write")->required();
    add_thin_options(thin_cmd, thin);
    add_common_options(thin_cmd, common);

    CLI::App* fix_cmd =
        app.add_subcommand("fix", "correct too-steep depth steps, report the time step (slopefix)");
    fix_cmd->add_option("GRID", input, "grid file to read")->required();
    fix_cmd->add_option("-o,--output", output, "grid file to write")->required();
    add_fix_options(fix_cmd, fix);
    add_common_options(fix_cmd, common);

    // at_corners, like the thin options and --average, is shared by prepare and import and reaches
    // them through placement_of.
    bool at_corners = false;
    const char* at_corners_help =
        "put each node at its cell's south-west corner, as rasterimport places the header's "
        "corner value, instead of at the cell's centre, where the raster's value belongs";
    CLI::App* prepare_cmd = app.add_subcommand(
        "prepare", "import a window of a raster, thinned when asked, and correct it, in one go");
    prepare_cmd
        ->add_option("RASTER", input,
                     "raster to read: any GDAL reads, or a subdataset name such as "
                     "NETCDF:file.nc:elevation; or a grid file, thinned and fixed")
        ->required();
    prepare_cmd->add_option("-o,--output", output, "grid file to write")->required();
    add_thin_options(prepare_cmd, thin);
    add_fix_options(prepare_cmd, fix);
    const char* average_help =
        "with --stride: make each node the mean of its block of stride x stride cells (no-data "
        "cells left out), placed at the block's centre, instead of the block's first cell";
    prepare_cmd->add_flag("--average", thin.average, average_help);
    prepare_cmd->add_flag("--nodes-at-corners", at_corners, at_corners_help);
    prepare_cmd->add_flag("--keep", keep,
                          "keep the intermediate grids as OUT.import.grd and OUT.thin.grd");
    add_common_options(prepare_cmd, common);

    int band = 1;
    bool allow_network = false;
    CLI::App* import_cmd =
        app.add_subcommand("import",
                           "turn any raster GDAL reads (GeoTIFF, NetCDF, header-labelled text...) "
                           "into a grid (rasterimport)");
    import_cmd
        ->add_option("SOURCE", input,
                     "raster file, or a subdataset name such as NETCDF:file.nc:elevation")
        ->required();
    import_cmd->add_option("-o,--output", output, "grid file to write")->required();
    import_cmd->add_option("--band", band, "band to read (default 1)");
    add_thin_options(import_cmd, thin);
    import_cmd->add_flag("--average", thin.average, average_help);
    import_cmd->add_flag("--nodes-at-corners", at_corners, at_corners_help);
    // allow_network becomes Network::allowed or Network::refused only when import runs.
    import_cmd->add_flag("--allow-network", allow_network,
                         "read a remote SOURCE (a URL, /vsicurl/, /vsis3/...) or a raster that "
                         "refers to remote files; without it nothing is read over the network");
    add_common_options(import_cmd, common);

    ExportFormat format;
    CLI::App* export_cmd = app.add_subcommand("export",
                                              "write a grid as a raster other tools read: heights "
                                              "in double precision, nodes at cell centres");
    export_cmd->add_option("GRID", input, "grid file to read")->required();
    export_cmd->add_option("-o,--output", output, "raster file to write")->required();
    export_cmd->add_option("--format", format.driver,
                           "a format GDAL writes with real values, by its short name (default "
                           "GTiff)");
    // IsMember refuses any other name while parsing.
    export_cmd
        ->add_option("--type", format.type, "the heights' precision: Float64 (default) or Float32")
        ->check(CLI::IsMember({"Float64", "Float32"}));

    MapRequest map;
    CLI::App* map_cmd = app.add_subcommand(
        "map", "draw a grid as a PNG map with GMT: depths, coastline, and what a fix changed");
    map_cmd->add_option("GRID", map.grid, "grid file to draw")->required();
    map_cmd->add_option("-o,--output", output, "PNG file to write")->required();
    map_cmd->add_option(
        "--before", map.before,
        "the grid before the fix: mark the nodes that differ (corrected: red circles; "
        "with --hmin, widened shallow nodes: orange squares)");
    // Map passes false, so these answers are optional; they only label the drawing and mark hmin.
    add_answer_options(map_cmd, map.fix, false, "the fix's wave height, m, for the title",
                       "the fix's minimum depth, m: its contour, and widened nodes told apart",
                       "the fix's steepness threshold, for the title");

    CLI::App* info_cmd = app.add_subcommand(
        "info", "describe a grid file (size, extent, spacing, depths) or a raster GDAL reads");
    info_cmd->add_option("GRID", input, "grid file or raster to read")->required();

    try {
        app.parse(argc, argv);
    } catch (const UsageError& e) {
        // A value refused as it was read.
        std::cerr << "bathygrid: " << e.message << "\n";
        return 2;
    } catch (const CLI::ParseError& e) {
        // An unknown option explains a missing required one ("--hwav 2" for "--hwave 2").
        if (const std::string unknown = unknown_option(app, argc, argv);
            !unknown.empty() && e.get_exit_code() != 0) {
            // Reached only for a real error, a nonzero exit code; --help and --version, which
            // CLI11 also throws, go on to app.exit.
            std::cerr << unknown << "\nRun with --help for more information.\n";
            return 2;
        }
        // app.exit prints CLI11's message or the help text; any failure status it returns is
        // folded into 2, the usage status used throughout.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
#if !BATHYGRID_RASTERS
    // Rasters are read and written by the same front end built with GDAL, which this one
    // leaves out: loading GDAL takes longer than a small grid's whole thinning.
    if (*import_cmd || *export_cmd || *map_cmd ||
        (*prepare_cmd && !prepare_reads_text(input, placement_of(at_corners)) &&
         !looks_like_grid_file(input)) ||
        (*info_cmd && !looks_like_grid_file(input)))
        hand_over_to_raster_front_end(argv);
#endif
    // The library's steps run in this process and take their budget from the environment.
    if (!common.memory.empty()) ::setenv("BATHYGRID_MEMORY", common.memory.c_str(), 1);
    // Interrupts are watched and the library readied before any command runs, so that a stop
    // request can end a step's long loops.
    watch_for_interrupts();
    ready_library_steps();
    try {
        if (*thin_cmd) return thin_command(input, output, thin, common);
        if (*fix_cmd) return fix_command(input, output, fix, common);
        if (*prepare_cmd)
            return prepare_command(input, output, thin, fix, keep, placement_of(at_corners),
                                   common);
#if BATHYGRID_RASTERS
        if (*export_cmd) return export_command(input, output, format);
        if (*map_cmd) return map_command(map, output);
        if (*import_cmd)
            return import_command(input, output, band, thin, placement_of(at_corners),
                                  allow_network ? Network::allowed : Network::refused, common);
#endif
        // Reached when none of the subcommands above was chosen.
        return info_command(input);
    } catch (const UsageError& e) {
        std::cerr << "bathygrid: " << e.message << "\n";
        return 2;
    } catch (const ProgramFailure& e) {
        // A failing step's report is printed as it stands, followed by advice chosen by the
        // failure's identity.
        std::cerr << e.report << "bathygrid: " << advice_for(e.identity) << "\n";
        return 1;
    } catch (const RunFailure& e) {
        std::cerr << "bathygrid: " << e.message << "\n";
        return 1;
    } catch (const Interrupted&) {
        // 128 plus what interrupted() returns, the shell's convention for a command ended by a
        // signal.
        return 128 + interrupted();
    }
}
