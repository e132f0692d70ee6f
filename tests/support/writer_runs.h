// Program runs that write a grid, for the tests that compare or break their writing.
#pragma once

#include <string>

namespace testsupport {

// A program run that writes a grid: its input file, its answers and its output.
struct Writer {
    const char* program;
    const char* input_name;
    std::string input;
    std::string answers;
    const char* output_name;
    int output_unit = 1;  // the unit that the program writes the output on
};

}  // namespace testsupport
