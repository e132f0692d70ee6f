// Test-only program: runs one scenario of the record library inside the run frame, so
// that tests can watch a whole process (its console traffic, files, status and signal).
// Usage: gridio_driver <scenario> [arguments...]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gridio/frame.h"
#include "gridio/records.h"

using namespace gridio;

namespace {

std::vector<std::string> args;  // the arguments after the scenario name

const std::string& arg(std::size_t k) {
    static const std::string none;
    return k < args.size() ? args[k] : none;
}

constexpr int file_unit = 1;

void echo_name(const NameField& name) {
    freewrite(stdout_unit, std::string_view(name.data(), name.size()));
}

// Opens `name` on unit 1 for writing and writes three coordinate records into it.
void write_three_records(const char* name) {
    unitopen(file_unit, std::string_view(name), false);
    for (double x : {1.0, 2.0, 3.0}) fieldwrite(file_unit, coordinate_layout, {x});
}

// Reads a name field and echoes it with the mark of its end.
void name() {
    NameField field{};
    prompt(" Name: ");
    read_name_field(field);
    echo_name(field);
}

// Reads two name fields, echoing each.
void two_names() {
    name();
    name();
}

// Asks for a file name, creates or replaces that file with one line, and echoes the
// name that the open used.
void open_for_output() {
    NameField field{};
    prompt(" Output filename: ");
    read_name_field(field);
    unitopen(file_unit, field.data(), field.size(), false);
    freewrite(file_unit, "written");
    unitclose(file_unit);
    freewrite(stdout_unit, "done");
}

// Asks for the name of a file that must exist and opens it.
void open_for_input() {
    NameField field{};
    prompt(" Bathymetry filename: ");
    read_name_field(field);
    unitopen(file_unit, field.data(), field.size(), true);
    freewrite(stdout_unit, "opened");
}

// fatal <number> <context> <state>: calls the fatal path after setting up the statement
// state named by <state>:
//   none       no statement has run;
//   freewrite  a free-format line went to standard output;
//   prompt     a prompt (a fixed-field write, which clears its layout) went out;
//   named      unit 1 was opened on "named.txt" and one coordinate record written;
//   unnamed-read  a name field was read from standard input.
void fatal_after_state() {
    const std::string& state = arg(2);
    if (state == "freewrite") {
        freewrite(stdout_unit, "before");
    } else if (state == "prompt") {
        prompt(" Prompt: ");
    } else if (state == "named") {
        unitopen(file_unit, std::string_view("named.txt"), false);
        fieldwrite(file_unit, coordinate_layout, {1.0});
    } else if (state == "unnamed-read") {
        NameField field{};
        read_name_field(field);
    }
    fatal(std::atoi(arg(0).c_str()), arg(1).c_str());
}

// Fails while the failure that the run frame is to report unwinds the stack.
struct FailsWhenDestroyed {
    ~FailsWhenDestroyed() { fatal(Error::incomprehensible_list_input, "second"); }
};

// A fatal error whose report is entered a second time: a destructor run by the unwinding
// of the first failure fails in turn.
void fatal_twice() {
    const FailsWhenDestroyed fails;
    freewrite(stdout_unit, "before");
    fatal(Error::null_file_name, "first");
}

// A free-format write begins while another is in progress.
void nested_statement() {
    FreeWrite outer(stdout_unit);
    outer.item("unended");
    freewrite(stdout_unit, "inner");
}

// A close while a statement is in progress.
void close_inside_statement() {
    write_three_records("out.txt");
    FieldWrite row(file_unit, depth_layout_2);
    row.value(1.0);
    unitclose(file_unit);
}

// raise <INT|TERM|FPE|ABRT>: writes three records into "out.txt", begins a depth row
// with one value and raises the signal in the middle of that statement.
void raise_inside_statement() {
    static const std::map<std::string, int> signals{
        {"INT", SIGINT}, {"TERM", SIGTERM}, {"FPE", SIGFPE}, {"ABRT", SIGABRT}};
    write_three_records("out.txt");
    freewrite(stdout_unit, "raising");
    FieldWrite row(file_unit, depth_layout_2);
    row.value(1.0);
    std::raise(signals.at(arg(0)));
}

// Writes three records into "out.txt", then waits for a name on standard input.
void write_then_wait() {
    write_three_records("out.txt");
    NameField field{};
    prompt(" Wait: ");
    read_name_field(field);
    freewrite(stdout_unit, "answered");
}

// Writes three records into "out.txt" and returns without closing it: the close-all of
// the normal stop must close it.
void return_without_close() {
    write_three_records("out.txt");
    prompt(" Done: ");
}

// write-read-only <free|field> <name>: opens <name> (which can only be opened for
// reading) and writes to it.
void write_read_only() {
    unitopen(file_unit, std::string_view(arg(1)), true);
    if (arg(0) == "free")
        freewrite(file_unit, 1);
    else
        fieldwrite(file_unit, coordinate_layout, {1.0});
}

// read-text-capped <name>: opens <name> as an input and fills the unit's input buffer,
// limits the address space to what the process uses now and 64 KiB more, and reads a text
// item from it: on /dev/zero the text grows until memory runs out.
void read_text_capped() {
    unitopen(file_unit, std::string_view(arg(0)), true);
    Unit& u = unit(file_unit);
    unget(u, get(u, "list in"));
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t cap =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64 << 10);
    const rlimit limit{cap, cap};
    if (pages <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    char text[4];
    freeread(file_unit, TextItem{text, sizeof text});
}

// write-wait-write <tag> <fifo>: writes 150000 records holding <tag> into "out.txt" (more
// than the 1 MiB that goes to the system at once), reads a line from <fifo>, which waits
// until a writer opens it, then writes 150000 more records and closes "out.txt".
void write_wait_write() {
    constexpr int records = 150000;
    unitopen(file_unit, std::string_view("out.txt"), false);
    for (int k = 0; k < records; ++k) freewrite(file_unit, arg(0), k);
    constexpr int fifo_unit = 2;
    unitopen(fifo_unit, std::string_view(arg(1)), true);
    char line[80];
    fieldread(fifo_unit, line, sizeof line);
    unitclose(fifo_unit);
    for (int k = records; k < 2 * records; ++k) freewrite(file_unit, arg(0), k);
    unitclose(file_unit);
}

// Makes "console.txt", opened for update without emptying it, the standard output;
// writes one line on unit 6 and stops normally. The standard output is never cut.
void standard_output_kept() {
    int fd = ::open("console.txt", O_RDWR);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(3);
    freewrite(stdout_unit, "new");
}

const std::map<std::string, void (*)()> scenarios{
    {"name", name},
    {"two-names", two_names},
    {"open-output", open_for_output},
    {"open-input", open_for_input},
    {"fatal", fatal_after_state},
    {"fatal-twice", fatal_twice},
    {"nested-statement", nested_statement},
    {"close-inside-statement", close_inside_statement},
    {"raise", raise_inside_statement},
    {"write-then-wait", write_then_wait},
    {"return-without-close", return_without_close},
    {"write-read-only", write_read_only},
    {"standard-output-kept", standard_output_kept},
    {"read-text-capped", read_text_capped},
    {"write-wait-write", write_wait_write},
};

void (*chosen)() = nullptr;

void body() {
    chosen();
}

}  // namespace

int main(int argc, char** argv) {
    auto found = argc > 1 ? scenarios.find(argv[1]) : scenarios.end();
    if (found == scenarios.end()) return 2;
    chosen = found->second;
    args.assign(argv + 2, argv + argc);
    run_program(body);
}
