// In-process helpers for record statements on a unit connected to a temporary file.
#pragma once

#include <functional>
#include <string>

#include "gridio/units.h"
#include "tests/support/process.h"

namespace recordtest {

// The unit that in-process tests connect to their temporary files.
inline constexpr int scratch_unit = 9;

// Creates an empty file, connects it to the scratch unit, runs `statements` with that
// unit, closes the unit and returns everything the file holds.
inline std::string written_by(const std::function<void(int unit)>& statements) {
    testsupport::TempDir dir;
    const std::string path = (dir / "out.txt").string();
    gridio::unitopen(scratch_unit, path, false);
    statements(scratch_unit);
    gridio::unitclose(scratch_unit);
    return testsupport::read_file(path);
}

// Writes `content` to a file, connects it to the scratch unit for reading, runs
// `statements` with that unit and closes the unit.
inline void read_from(const std::string& content, const std::function<void(int unit)>& statements) {
    testsupport::TempDir dir;
    const std::string path = (dir / "in.txt").string();
    testsupport::write_file(path, content);
    gridio::unitopen(scratch_unit, path, true);
    statements(scratch_unit);
    gridio::unitclose(scratch_unit);
}

}  // namespace recordtest
