// Whole writes on file descriptors, retried after a signal.
#pragma once

#include <cstddef>

namespace bathygrid {

// Writes all `size` bytes to `fd`; false when the descriptor refuses them (a reader that
// went away, a full disk).
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace bathygrid
