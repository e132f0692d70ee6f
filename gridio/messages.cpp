/*
 * Gives the message text of a fatal-error number from 100 to 132. The table's entry k holds number
 * 100 + k. Two static_asserts prove at compile time that the numbers run in order without gaps and
 * that the table ends at the last enumerator. Because of this, message_text can index the table
 * directly, with no search.
 */
#include "gridio/messages.h"

namespace gridio {

namespace {

// The number stays beside each text only so the compile-time check can compare it with the entry's
// position.
struct Message {
    Error number;
    const char* text;
};

// A new error must be placed at its number's position, and the end check below updated, or the
// build fails.
constexpr Message messages[] = {
    {Error::error_in_format, "error in format"},
    {Error::illegal_unit_number, "illegal unit number"},
    {Error::formatted_io_not_allowed, "formatted io not allowed"},
    {Error::unformatted_io_not_allowed, "unformatted io not allowed"},
    {Error::direct_io_not_allowed, "direct io not allowed"},
    {Error::sequential_io_not_allowed, "sequential io not allowed"},
    {Error::cannot_backspace_file, "can't backspace file"},
    {Error::null_file_name, "null file name"},
    {Error::cannot_stat_file, "can't stat file"},
    {Error::unit_not_connected, "unit not connected"},
    {Error::off_end_of_record, "off end of record"},
    {Error::truncation_failed_in_endfile, "truncation failed in endfile"},
    {Error::incomprehensible_list_input, "incomprehensible list input"},
    {Error::out_of_free_space, "out of free space"},
    {Error::unit_not_connected_either, "unit not connected"},
    {Error::read_unexpected_character, "read unexpected character"},
    {Error::bad_logical_input_field, "bad logical input field"},
    {Error::bad_variable_type, "bad variable type"},
    {Error::bad_namelist_name, "bad namelist name"},
    {Error::variable_not_in_namelist, "variable not in namelist"},
    {Error::no_end_record, "no end record"},
    {Error::variable_count_incorrect, "variable count incorrect"},
    {Error::subscript_for_scalar_variable, "subscript for scalar variable"},
    {Error::invalid_array_section, "invalid array section"},
    {Error::substring_out_of_bounds, "substring out of bounds"},
    {Error::subscript_out_of_bounds, "subscript out of bounds"},
    {Error::cannot_read_file, "can't read file"},
    {Error::cannot_write_file, "can't write file"},
    {Error::new_file_exists, "'new' file exists"},
    {Error::cannot_append_to_file, "can't append to file"},
    {Error::non_positive_record_number, "non-positive record number"},
    {Error::io_recursion, "I/O started while already doing I/O"},
    {Error::temporary_name_too_long, "Temporary file name (TMPDIR?) too long"},
};

constexpr int first_message = static_cast<int>(Error::error_in_format);
// The entry count is 33 here, covering numbers 100 to 132.
constexpr int message_count = sizeof messages / sizeof messages[0];

// Every entry stands at the place of its number, so that a number indexes the table.
constexpr bool numbered_in_order() {
    for (int k = 0; k < message_count; ++k)
        if (static_cast<int>(messages[k].number) != first_message + k) return false;
    return true;
}
static_assert(numbered_in_order(), "the message table lists the numbers in order, without gaps");
static_assert(first_message + message_count - 1 == static_cast<int>(Error::temporary_name_too_long),
              "the message table ends at the last error number");

}  // namespace

const char* message_text(int number) {
    // Numbers outside the table, such as end_of_file (-1) or a system error number, give nullptr.
    // For example, 126 gives index 26, "can't read file".
    if (number < first_message || number >= first_message + message_count) return nullptr;
    return messages[number - first_message].text;
}

}  // namespace gridio
