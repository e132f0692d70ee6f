// Fuzz target: the free-format read. The first byte chooses the items of each statement
// (integers, singles, doubles, texts, a reversed row of doubles); the rest is the file
// read through unit 1, statement after statement, until the input ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/harness.h"
#include "gridio/records.h"

namespace {

constexpr int file_unit = 1;
constexpr int max_statements = 100000;

struct Items {
    std::int32_t integer = 0;
    float single = 0;
    double real = 0;
    double row[5] = {};
    char text[16];
};

void check_real(double x) {
    if (std::isnan(x)) std::abort();  // digits never convert to not-a-number
}

// Item k of statement s: two bits of the control byte, rotated by the statement number.
int kind_of(std::uint8_t control, int statement, int k) {
    return (control >> (2 * ((statement + k) % 4))) & 3;
}

void read_statements(void* context) {
    const auto& input = *static_cast<const fuzzing::Split*>(context);
    const std::string name = fuzzing::file_holding(input.rest);
    gridio::unitopen(file_unit, name, true);
    Items v;
    for (int statement = 0; statement < max_statements; ++statement) {
        gridio::FreeRead read(file_unit);
        const int count = 1 + (input.control + statement) % 4;
        for (int k = 0; k < count; ++k) {
            switch (kind_of(input.control, statement, k)) {
                case 0:
                    read.item(v.integer);
                    break;
                case 1:
                    read.item(v.single);
                    check_real(v.single);
                    break;
                case 2:
                    if ((statement + k) % 3 == 0) {
                        read.items(v.row, 5);
                        for (double x : v.row) check_real(x);
                    } else {
                        read.item(v.real);
                        check_real(v.real);
                    }
                    break;
                default:
                    std::memset(v.text, '#', sizeof v.text);
                    read.item(gridio::TextItem{v.text + 1, 14});
                    if (v.text[0] != '#' || v.text[15] != '#') std::abort();
                    break;
            }
        }
        read.end();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Split input = fuzzing::split(data, size);
    fuzzing::guarded(read_statements, &input);
    return 0;
}
