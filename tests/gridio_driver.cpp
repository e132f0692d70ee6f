// Test-only program: runs one scenario of the record library inside the run frame.
// Usage: gridio_driver <scenario>
#include <cstring>
#include <string>

#include "frame.h"
#include "records.h"

using namespace gridio;

namespace {

std::string scenario;

void body() {
    if (scenario == "name") {
        // Reads a name field and echoes it with the mark of its end.
        NameField name{};
        prompt(" Name: ");
        read_name_field(name);
        freewrite(stdout_unit, std::string_view(name.data(), name.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) scenario = argv[1];
    run_program(body);
}
