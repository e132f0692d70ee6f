// Fuzz target: the name field. Standard input holds the fuzz data; name fields are read
// from it line after line until it ends. Each field is checked, turned into the thinned
// output name, echoed, and (for names without a path separator, inside a private empty
// directory) opened and closed as an input or an output file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/harness.h"
#include "gridio/gridfile.h"
#include "gridio/records.h"

namespace {

constexpr int file_unit = 1;
constexpr int max_fields = 100000;

// The name as unitopen forms it: trailing blanks dropped, cut at the code-0 mark.
std::string name_in(const gridio::NameField& field) {
    std::string name(field.begin(), std::find(field.begin(), field.end(), '\0'));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

void check_field(const gridio::NameField& field) {
    // The line end never enters the field; the mark stands at the first blank, if any.
    if (std::find(field.begin(), field.end(), '\n') != field.end()) std::abort();
    auto mark = std::find(field.begin(), field.end(), '\0');
    if (std::find(field.begin(), mark, ' ') != mark) std::abort();
}

void open_and_close(const gridio::NameField& field, bool must_exist) {
    const std::string name = name_in(field);
    if (name.find('/') != std::string::npos) return;  // stay inside the private directory
    gridio::unitopen(file_unit, field.data(), field.size(), must_exist);
    gridio::unitclose(file_unit);
    if (!must_exist && name != "." && name != "..") ::unlink(name.c_str());
}

void read_fields(void* context) {
    const auto& input = *static_cast<const fuzzing::Split*>(context);
    fuzzing::set_standard_input(input.rest);
    for (int k = 0; k < max_fields; ++k) {
        gridio::NameField field;
        field.fill('#');
        gridio::read_name_field(field);
        check_field(field);
        const std::string thinned = gridio::thinned_name(field);
        if (thinned.size() < field.size() || thinned.size() > field.size() + 2) std::abort();
        gridio::freewrite(gridio::stdout_unit, "Writing surface into file ", thinned);
        if (input.control & 1) open_and_close(field, (input.control >> (1 + k % 7)) & 1);
    }
}

char private_directory[] = "/tmp/namefield-fuzz-XXXXXX";

extern "C" void remove_private_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(private_directory, ignored);
}

void enter_private_directory() {
    if (!::mkdtemp(private_directory) || ::chdir(private_directory) != 0) {
        std::perror("private directory");
        std::abort();
    }
    std::atexit(remove_private_directory);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::initialise(argc, argv);
    enter_private_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Split input = fuzzing::split(data, size);
    fuzzing::guarded(read_fields, &input);
    return 0;
}
