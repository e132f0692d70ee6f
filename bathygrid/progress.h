// A progress line on standard error while a step works through a big file, shown only when
// standard error is a terminal, and cleared when the step ends.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace bathygrid {

class Progress {
  public:
    // Shows "LABEL:  NN% of M MB read" (or `done`: "written") every 200 ms while alive, the
    // position taken from `position` (bytes, or -1 when unknown), when `total` bytes pass
    // 100 MB and standard error is a terminal; otherwise does nothing.
    Progress(std::string label, long long total, std::function<long long()> position,
             const char* done = "read");
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

  private:
    void show();
    std::string label_;
    long long total_;
    const char* done_;
    std::function<long long()> position_;
    std::atomic<bool> stopping_{false};
    bool shown_ = false;
    std::thread thread_;
};

// The read position of this process in the file at `path` (its descriptor found by the
// file it names), or -1.
long long read_position(const std::string& path);

// The size of the file at `path`, or 0.
long long file_size(const std::string& path);

}  // namespace bathygrid
