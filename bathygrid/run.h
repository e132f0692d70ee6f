// Runs one of the three programs with its answers on standard input, or another tool with
// its arguments, in a given working folder, and collects its console output and failure report.
#pragma once

#include <string>
#include <vector>

#include "bathygrid/dialogue.h"
#include "bathygrid/log_file.h"

namespace bathygrid {

struct ProgramRun {
    std::string program;                   // path of the executable, or a name looked up in PATH
    std::string folder;                    // its working folder
    std::vector<Question> questions;       // in the order the program asks them
    std::string input;                     // the file it reads, for the progress line
    bool verbose = false;                  // show the answered dialogue as it runs
    LogFile* log = nullptr;                // and/or write it here
    std::vector<std::string> arguments;    // after the program's name
    std::vector<std::string> environment;  // "NAME=value", added to the front end's own
};

struct Outcome {
    bool succeeded = false;  // exited with status 0
    int signal = 0;          // the signal that ended it, or 0
    std::string console;     // everything it wrote to standard output
    std::string report;      // everything it wrote to standard error
};

// Runs it to its end. An interrupt or termination request that reaches the front end
// meanwhile is passed on to the program; interrupted() tells afterwards.
Outcome run_program(const ProgramRun& run);

// Installs the front end's handlers for every signal that asks it to stop (once, at start).
void watch_for_interrupts();
// The signal that asked the front end to stop, or 0.
int interrupted();

}  // namespace bathygrid
