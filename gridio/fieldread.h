// Fixed-field read of one text field, and the 80-character name field.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace gridio {

inline constexpr std::size_t name_field_width = 80;
using NameField = std::array<char, name_field_width>;

// Reads one text field of `width` characters from one input line on `unit`: the line
// cut or blank-padded, the rest of the line skipped. Fails with end of file, context
// "read start" after the end was reached, "fmt" when the input ends inside the field.
void fieldread(int unit, char* field, std::size_t width);

// Reads the name field from standard input and marks the end of the name by a code-0
// character in place of its first blank (none when the field holds no blank).
void read_name_field(NameField& field);

}  // namespace gridio
