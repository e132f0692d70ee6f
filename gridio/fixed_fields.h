// Lines of fields of one width, as the grid writers lay them out: parsed many bytes at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gridio {

// How far past a line parse_fixed_fields may read.
inline constexpr std::size_t fixed_fields_overread = 64;

// The widths of vector that parse_fixed_fields may use; none: it refuses every line.
enum class FieldVectors { none, bits_256, bits_512 };

// The widest vectors this machine and build have for parse_fixed_fields.
FieldVectors widest_field_vectors();

// Parses the line [line, line + length), its end of line left out, as `count` fields of
// width length / count, when each field holds a plain decimal flush with its right edge
// and every field the same count of decimals (1 or more) as the first: blanks or tabs, an
// optional sign, digits, a point and the decimals, each field after the first starting
// with a blank or tab, at most 16 characters a field. Stores the values into out[0],
// ..., out[count - 1], exactly as scan_plain_decimal reads each field, and returns true;
// returns false for any other line (out then holds anything), and always with vectors
// none. Uses `vectors` (narrowed to what the machine has); the values are the same
// whatever the width. Reads up to fixed_fields_overread bytes past the line, which must be
// readable.
bool parse_fixed_fields(const char* line, std::size_t length, std::int32_t count, double* out,
                        FieldVectors vectors = widest_field_vectors());

}  // namespace gridio
