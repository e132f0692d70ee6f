// The private working folder of one front-end run: made inside the output's folder, so that
// the result goes to the output by one rename, and removed with all it holds at the end.
#pragma once

#include <string>
#include <vector>

#include "bathygrid/errors.h"

namespace bathygrid {

class Workspace {
  public:
    // Makes ".bathygrid-XXXXXX" in the folder of `output` (of the file a symbolic link
    // named `output` leads to), or in the working directory when `output` is a FIFO or a
    // device. Throws RunFailure.
    explicit Workspace(const std::string& output);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& folder() const { return folder_; }
    // `name` in the folder.
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    // Makes `name` in the folder a symbolic link to `file` (made absolute): the program
    // reads the file through a short name without blanks. Throws RunFailure.
    void link(const std::string& name, const std::string& file) const;

    // A file of the folder and the name the user gave for it.
    struct Placement {
        std::string name;
        std::string destination;
    };

    // Puts each file of the folder at its destination (links at the destination followed),
    // all or none: a regular file by one rename, with the mode of the file it replaces,
    // undone for the earlier ones when a later one fails; a FIFO or a device, last, by
    // writing the file into it. Throws RunFailure.
    void put_in_place(const std::vector<Placement>& placements) const;

  private:
    std::string folder_;
};

}  // namespace bathygrid
