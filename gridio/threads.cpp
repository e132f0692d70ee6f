/*
 * Decides the run's thread count once, from the environment variable or else from the core count,
 * with both capped at max_threads.
 */
#include "gridio/threads.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace gridio {

namespace {

constexpr unsigned max_threads = 256;

unsigned configured_thread_count() {
    if (const char* text = std::getenv("BATHYGRID_THREADS")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        // Empty text, trailing characters, 0 and values above 256 are all refused: for "8x", end
        // stops at 'x', so the count falls back to the cores.
        if (end != text && *end == '\0' && value >= 1 && value <= max_threads)
            return static_cast<unsigned>(value);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : std::min(cores, max_threads);
}

}  // namespace

unsigned thread_count() {
    // The static local is set on the first call only, and every later call returns that same
    // value.
    static const unsigned count = configured_thread_count();
    return count;
}

}  // namespace gridio
