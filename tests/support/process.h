// Runs a program of the project as a whole process, as a user or a script would.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
    int exit_status = -1;  // exit status when the process exited, else -1
    int signal = 0;        // terminating signal, else 0

    bool exited_with(int status) const { return signal == 0 && exit_status == status; }
};

struct RunOptions {
    std::filesystem::path workdir;         // working directory of the process
    std::optional<std::string> input{};    // standard input; nullopt: /dev/null
    std::vector<std::string> arguments{};  // after argv[0]
    int timeout_seconds = 60;              // killed with SIGKILL after that
    // When nonzero: standard input is a pipe that receives `input` and stays open, so the
    // process waits for more; once its standard output contains `signal_after`, this
    // signal is sent to it and the pipe is closed.
    int send_signal = 0;
    std::string signal_after{};
    int signal_delay_ms = 0;                         // wait this long after `signal_after` appears
    bool ignore_interrupt = false;                   // start the process with SIGINT ignored
    std::vector<int> closed_descriptors{};           // of 0, 1 and 2: closed before the start
    std::optional<unsigned long> file_size_limit{};  // RLIMIT_FSIZE of the process, in bytes
    // When set: standard input is a pipe that receives `input` and stays open; once standard
    // output contains `pause_after`, during_pause() runs, then `rest_of_input` is sent and
    // the pipe is closed.
    std::function<void()> during_pause{};
    std::string pause_after{};
    std::string rest_of_input{};
};

// Starts `program`, feeds it `input`, waits for it and collects its output.
RunResult run(const std::filesystem::path& program, const RunOptions& options);

// Runs `program` with its /proc/PID/fd hidden, in a mount namespace of its own, so that its
// unnamed temporary files cannot be given a name and replacements fall back to hidden names
// (the programs it starts keep theirs). The shell execs the program, which keeps the
// shell's process number.
RunResult run_without_proc(const std::filesystem::path& program, RunOptions options);

// Whether run_without_proc works here (it needs root).
bool can_hide_proc();

// A fresh empty directory, removed with its contents when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);
// Writes `text` over the bytes of `file` from offset `at` on: the same file, other bytes.
void overwrite_file_at(const std::filesystem::path& file, long at, const std::string& text);

// Paths of the built programs and of the source tree (set by CMake).
std::filesystem::path program_path(const std::string& name);
std::filesystem::path source_path(const std::string& relative);

}  // namespace testsupport
