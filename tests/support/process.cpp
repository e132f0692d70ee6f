/*
 * Starts test programs as child processes with fork and execv, with input from a file, /dev/null
 * or a pipe and output and errors captured in files of a scratch directory, then polls until the
 * child ends. While waiting, run can watch the captured output for a marker and then either call a
 * pause hook and send the rest of the input, or send a signal; at the deadline it kills the child.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

RunResult run(const fs::path& program, const RunOptions& options) {
    TempDir io;
    const fs::path in_file = io / "stdin";
    const fs::path out_file = io / "stdout";
    const fs::path err_file = io / "stderr";
    if (options.input) write_file(in_file, *options.input);

    // argv points into argv_text, which must outlive execv; argv[0] is the program path and a null
    // pointer ends the list.
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    // While run holds the write end open the child's reads wait instead of meeting end of input.
    const bool input_pipe = options.send_signal || options.during_pause;
    if (input_pipe) {
        if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
        // The input is small: it fits into the pipe before the reader starts.
        if (options.input && write(pipe_ends[1], options.input->data(), options.input->size()) !=
                                 static_cast<ssize_t>(options.input->size()))
            throw std::runtime_error("pipe write failed");
    }

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = input_pipe ? pipe_ends[0]
                            : open(options.input ? in_file.c_str() : "/dev/null", O_RDONLY);
        // The child's copy of the write end would keep its input from ever ending.
        if (input_pipe) close(pipe_ends[1]);
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit 127 marks a setup failure, as after a failed execv; _exit skips the parent's exit
        // handlers.
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int fd : options.closed_descriptors) close(fd);
        if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) _exit(127);
        // An ignored SIGINT stays ignored across execv.
        signal(SIGINT, options.ignore_interrupt ? SIG_IGN : SIG_DFL);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // a program killed by a signal leaves no core file
        if (options.file_size_limit) {
            const rlimit size{*options.file_size_limit, *options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // Holds the write end, or -1; each trigger sets it to -1, so the pause and the signal each
    // happen at most once and only one of them per run.
    int signal_pipe = pipe_ends[1];
    if (input_pipe) close(pipe_ends[0]);
    int status = 0;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (signal_pipe >= 0 && options.during_pause &&
            read_file(out_file).find(options.pause_after) != std::string::npos) {
            options.during_pause();
            const std::string& rest = options.rest_of_input;
            if (write(signal_pipe, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size()))
                throw std::runtime_error("pipe write failed");
            close(signal_pipe);
            signal_pipe = -1;
        }
        if (signal_pipe >= 0 && options.send_signal &&
            read_file(out_file).find(options.signal_after) != std::string::npos) {
            if (options.signal_delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(options.signal_delay_ms));
            kill(pid, options.send_signal);
            close(signal_pipe);
            signal_pipe = -1;
        }
        // After SIGKILL the blocking waitpid reaps the child, so its status shows the kill.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (signal_pipe >= 0) close(signal_pipe);
    RunResult result;
    result.out = read_file(out_file);
    result.err = read_file(err_file);
    // Each field is set only for its kind of ending and otherwise keeps RunResult's default.
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// In a new mount namespace the shell mounts an empty tmpfs over its own fd directory and then
// execs the program with the same pid, so the program sees no open descriptors there; "$0" is the
// program, "$@" its arguments.
RunResult run_without_proc(const fs::path& program, RunOptions options) {
    std::vector<std::string> arguments{"-m", "sh", "-c",
                                       "mount -t tmpfs none /proc/$$/fd && exec \"$0\" \"$@\"",
                                       program.string()};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    options.arguments = arguments;
    return run("/usr/bin/unshare", options);
}

// Probes with /bin/true; any exit other than 0 means false.
bool can_hide_proc() {
    if (!fs::exists("/usr/bin/unshare")) return false;
    TempDir dir;
    return run_without_proc("/bin/true", {.workdir = dir.path()}).exited_with(0);
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "bathygrid-test-XXXXXX").string();
    // mkdtemp replaces the X characters and creates the directory.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error-code form keeps the destructor from throwing.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// A file that does not exist yet reads as empty, which run's polling relies on before the child
// creates its output.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The file must exist; bytes from offset at are overwritten and the length grows only past the
// end.
void overwrite_file_at(const fs::path& file, long at, const std::string& text) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f << text;
    if (!f) throw std::runtime_error("cannot overwrite " + file.string());
}

fs::path program_path(const std::string& name) {
    // A program named x is looked for as x/x below the binary directory.
    return fs::path(BATHYGRID_BINARY_DIR) / name / name;
}

fs::path source_path(const std::string& relative) {
    return fs::path(BATHYGRID_SOURCE_DIR) / relative;
}

}  // namespace testsupport
