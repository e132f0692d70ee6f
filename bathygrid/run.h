// Runs a tool (GMT) with its arguments in a given working folder, and collects its console
// output and failure report; watches for the signals that ask the front end to stop.
#pragma once

#include <string>
#include <vector>

namespace bathygrid {

struct ProgramRun {
    std::string program;                   // path of the executable, or a name looked up in PATH
    std::string folder;                    // its working folder
    std::vector<std::string> arguments;    // after the program's name
    std::vector<std::string> environment;  // "NAME=value", added to the front end's own
};

struct Outcome {
    bool succeeded = false;  // exited with status 0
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
