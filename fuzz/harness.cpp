/*
 * Gives each fuzz input its bytes through in-memory files and runs the input's work so that a
 * library failure ends only that input. Each of the two files is created once, on first use, and
 * then reused: fill() empties it and writes the new bytes. guarded() catches gridio::Failure, and
 * it always calls reset_after_fatal so the next input starts from a ready library.
 */
#include "fuzz/harness.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gridio/frame.h"
#include "gridio/in_process.h"
#include "gridio/library.h"
#include "gridio/units.h"

namespace fuzzing {

namespace {

int memory_file(const char* name) {
    int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return fd;
}

void fill(int fd, std::string_view bytes) {
    // Truncating first keeps a shorter input from leaving the tail of the previous one in the
    // file.
    if (::ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        // Short writes are resumed at the next offset, and a write of zero or an error aborts,
        // since the input could not be set up.
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
}

// Adds -close_fd_mask=3 unless the command line sets it: the programs' console dialogue
// and fatal reports are noise here, while libFuzzer keeps its own copy of stderr for its
// messages and the sanitizer reports.
void silence_target_output(int* argc, char*** argv) {
    for (int k = 1; k < *argc; ++k)
        if (std::strncmp((*argv)[k], "-close_fd_mask=", 15) == 0) return;
    // Static because *argv points into this vector after the function returns.
    static std::vector<char*> extended;
    static char mask[] = "-close_fd_mask=3";
    extended.assign(*argv, *argv + *argc);
    // Goes right after the program name; the trailing null keeps the array terminated as argv was.
    extended.insert(extended.begin() + 1, mask);
    extended.push_back(nullptr);
    *argv = extended.data();
    *argc += 1;
}

}  // namespace

void initialise(int* argc, char*** argv) {
    silence_target_output(argc, argv);
    gridio::start_library();
}

void guarded(void (*body)(void*), void* context) {
    try {
        const gridio::FailureScope scope;
        body(context);
        // Reached only when the body returns normally; a caught Failure skips it.
        gridio::close_all();
    } catch (const gridio::Failure&) {
    }
    gridio::reset_after_fatal();
}

std::string file_holding(std::string_view bytes) {
    static const int fd = memory_file("fuzz-input");
    fill(fd, bytes);
    // The path opens the memory file afresh, from its start.
    return "/proc/self/fd/" + std::to_string(fd);
}

void set_standard_input(std::string_view bytes) {
    static const int fd = memory_file("fuzz-stdin");
    fill(fd, bytes);
    // dup2 makes stdin share the memory file's offset, so it must be rewound; the unit is then
    // replaced by a fresh Unit, which drops anything left from the previous input.
    if (::dup2(fd, STDIN_FILENO) < 0 || ::lseek(STDIN_FILENO, 0, SEEK_SET) != 0) std::abort();
    gridio::unit(gridio::stdin_unit) = gridio::Unit{};
    gridio::connect_standard_units();
}

Split split(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {0, {}};
    return {data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

}  // namespace fuzzing
