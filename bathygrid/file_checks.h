// The checks a run makes on the files it will read and write before it does any work: each
// input a regular file that can be read more than once, each output a name that may be
// replaced and that no input has, and room for what will be written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bathygrid {

// Refuses (UsageError) an input named by `what` (such as "GRID") that does not exist or is
// not a regular file: a folder, a FIFO or pipe (it can be read only once, and the front end
// reads its inputs more than once), a device or a socket.
void require_regular_input(const std::string& name, const std::string& what);

// The path by which another process reaches the file `name` reaches now: links resolved,
// so that /dev/stdin stands for the file it is, not for the other process's own input.
std::string resolved_path(const std::string& name);

// A file the run will write, with the option that names it ("-o", "--log").
struct PlannedOutput {
    std::string option;
    std::string name;
};

// Refuses (UsageError) an output with an empty name, one that is a folder, a block device
// or a socket, one in a missing or unwritable folder, an existing one the user may not
// write, one that is one of `inputs` (by device and inode, through any link), and two
// outputs that are one file.
void check_outputs(const std::vector<PlannedOutput>& outputs,
                   const std::vector<std::string>& inputs);

// Whether the existing file that `name` reaches, through any link (/dev/stdout included), is
// one that is written in place rather than replaced: a FIFO or a character device.
bool written_in_place(const std::string& name);

// The size in bytes of a grid file of nx × ny nodes whose depths are `width` wide.
std::uint64_t grid_file_bytes(std::int64_t nx, std::int64_t ny, int width);

// Refuses (RunFailure) to write `bytes` more into `folder` when its file system has less
// room; `what` names the file in the message.
void require_room(const std::string& folder, std::uint64_t bytes, const std::string& what);

}  // namespace bathygrid
