// Generated grid files and rasters for the tests that run the programs on inputs of any
// size.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// A grid file of nx × ny nodes, depths of several records per row when nx is large, with
// `odd_value` at 0-based file row `odd_row`, column `odd_column`, when given.
inline std::string grid_text(int nx, int ny, std::optional<double> odd_value = std::nullopt,
                             int odd_row = 0, int odd_column = 0) {
    std::string text = " " + std::to_string(nx) + " " + std::to_string(ny) + "\n";
    for (int i = 0; i < nx; ++i) text += std::to_string(140 + i * 0.001) + "\n";
    for (int j = 0; j < ny; ++j) text += std::to_string(36 - j * 0.001) + "\n";
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double depth = odd_value && j == odd_row && i == odd_column
                                     ? *odd_value
                                     : 50 + ((i * 37 + j * 11) % 400) * 0.25 - (i % 13 == 0) * 70;
            text += ' ' + std::to_string(depth);
        }
        text += '\n';
    }
    return text;
}

// A raster of nx × ny cells of heights, with `odd_value` at row `odd_row`, column
// `odd_column` when given.
inline std::string raster_text(int nx, int ny, std::optional<double> odd_value = std::nullopt,
                               int odd_row = 0, int odd_column = 0) {
    std::string text = "ncols " + std::to_string(nx) + "\nnrows " + std::to_string(ny) +
                       "\nxllcorner 100\nyllcorner 30\ncellsize 0.001\nNODATA_value -9999\n";
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double height = odd_value && j == odd_row && i == odd_column
                                      ? *odd_value
                                      : (i * 29 + j * 7) % 900 * 0.125 - 100 - (i % 17 == 0) * 9899;
            text += ' ' + std::to_string(height);
        }
        text += '\n';
    }
    return text;
}

}  // namespace testsupport
