// Fuzz target: lines of fixed-width fields parsed many bytes at once. The first byte gives
// the count of fields (1 to 64); the rest is the line. A line taken, with vectors of any
// width the machine has, must be one that the plain parse takes as well, field for field,
// with the same bits in every value; and the widths must agree on which lines they take.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "gridio/fixed_fields.h"
#include "gridio/plain_decimal.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The plain parse of `count` values separated by blanks that fill the line exactly, checked
// against the values taken.
void check_as_plain(const std::string& text, std::size_t length, int count,
                    const std::vector<double>& taken) {
    const char* p = text.data();
    const char* end = p + length;
    for (int k = 0; k < count; ++k) {
        while (p < end && is_blank(*p)) ++p;
        double value = 0;
        const char* after = gridio::scan_plain_decimal(p, value);
        if (!after || after > end || (after < end && !is_blank(*after))) std::abort();
        if (std::memcmp(&value, &taken[static_cast<std::size_t>(k)], sizeof value) != 0)
            std::abort();
        p = after;
    }
    if (p != end) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::Split input = fuzzing::split(data, size);
    const int count = 1 + input.control % 64;
    // The line, its end, and what the parse may read past it.
    std::string text(input.rest);
    const std::size_t length = text.size();
    text += '\n';
    text.append(gridio::fixed_fields_overread, '5');
    int taken = 0;
    int tried = 0;
    for (const auto vectors : {gridio::FieldVectors::bits_256, gridio::FieldVectors::bits_512}) {
        if (vectors > gridio::widest_field_vectors()) continue;
        ++tried;
        std::vector<double> values(static_cast<std::size_t>(count));
        if (gridio::parse_fixed_fields(text.data(), length, count, values.data(), vectors)) {
            check_as_plain(text, length, count, values);
            ++taken;
        }
    }
    if (taken != 0 && taken != tried) std::abort();
    return 0;
}
