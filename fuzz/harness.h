// Shared set-up of the fuzz targets: the record library runs in process, and a fatal
// report is an ordinary outcome of bad input rather than the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// Once per process, from LLVMFuzzerInitialize: starts the record library (the standard
// units connected) and silences the target's stdout and stderr (-close_fd_mask=3) unless
// the command line says otherwise.
void initialise(int* argc, char*** argv);

// Runs `body` (one fuzz input's work) in a FailureScope; a failure ends it early and counts
// as a normal outcome. Afterwards every unit is closed (outputs put in place after a body
// that ended normally, dropped after a failure) and the library is ready again.
void guarded(void (*body)(void*), void* context);

// Puts `bytes` into an in-memory file and returns a name under which unitopen opens it
// from its start. The same file is reused by every call.
std::string file_holding(std::string_view bytes);

// Makes standard input (unit 5) read `bytes` from their start.
void set_standard_input(std::string_view bytes);

// Splits fuzz data into a leading control byte (0 when empty) and the rest.
struct Split {
    std::uint8_t control;
    std::string_view rest;
};
Split split(const std::uint8_t* data, std::size_t size);

}  // namespace fuzzing
