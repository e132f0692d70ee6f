// Fixed-field read of one text field, and the 80-character name field.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace gridio {

inline constexpr std::size_t name_field_width = 80;
using NameField = std::array<char, name_field_width>;

// Reads one text field of `width` characters from one input line on `unit`: the line
// cut or blank-padded, the rest of the line skipped. Returns the character that followed
// the field on its line ('\n' when the line ended first, end_of_input at the end of the
// input). Fails with end of file, context "read start" after the end was reached, "fmt"
// when the input ends inside the field.
int fieldread(int unit, char* field, std::size_t width);

// Reads the name field from standard input and marks the end of the name by a code-0
// character in place of its first blank (none when the field holds no blank). A name
// without a blank that runs past the field fails with 110 "off end of record", context
// "file name too long".
void read_name_field(NameField& field);

// The name field as read_name_field leaves it when `name` is typed on a line of its own:
// cut to the field or padded with blanks, its first blank marked by a code-0 character.
NameField name_field_of(std::string_view name);

}  // namespace gridio
