// Whole reads and writes on file descriptors, retried after a signal.
#pragma once

#include <cstddef>
#include <string>

namespace bathygrid {

// Writes all `size` bytes to `fd`; false when the descriptor refuses them (a reader that
// went away, a full disk).
bool write_all(int fd, const void* data, std::size_t size);

// Reads exactly `size` bytes from `fd`; false at an end or an error before that.
bool read_all(int fd, void* data, std::size_t size);

// Everything `fd` gives until its end.
std::string read_to_end(int fd);

}  // namespace bathygrid
