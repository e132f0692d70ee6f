// The file of --log: the answered dialogues of a run. It replaces the file at its name
// whole, like every output: written aside and put in place when the run ends, so that a
// run stopped by a signal leaves the previous log as it was. A FIFO or a device (such as
// /dev/stderr) is written in place.
#pragma once

#include <string>

#include "gridio/replacement.h"

namespace bathygrid {

class LogFile {
  public:
    // Starts the log at `name`. Throws RunFailure when it cannot be written.
    explicit LogFile(const std::string& name);
    // Drops what was written unless kept: the name keeps its previous file.
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Adds `text`; a failure is remembered and reported by keep().
    void write(const std::string& text);

    // Puts the log in place. Throws RunFailure, naming the reason, when a write failed or
    // the log cannot be put in place.
    void keep();

  private:
    [[noreturn]] void fail(int error) const;

    std::string name_;
    gridio::Replacement replacement_;
    int fd_ = -1;
    bool in_place_ = false;  // a FIFO or a device, written directly
    int error_ = 0;          // the first write's failure
};

}  // namespace bathygrid
