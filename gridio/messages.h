// The numbered errors of the fatal-error report, each with its message text.
#pragma once

namespace gridio {

// Error numbers of the message table, 100 to 132, in the order of the table.
enum class Error : int {
    error_in_format = 100,
    illegal_unit_number = 101,
    formatted_io_not_allowed = 102,
    unformatted_io_not_allowed = 103,
    direct_io_not_allowed = 104,
    sequential_io_not_allowed = 105,
    cannot_backspace_file = 106,
    null_file_name = 107,
    cannot_stat_file = 108,
    unit_not_connected = 109,
    off_end_of_record = 110,
    truncation_failed_in_endfile = 111,
    incomprehensible_list_input = 112,
    out_of_free_space = 113,
    unit_not_connected_either = 114,  // the text of 109 under a second number
    read_unexpected_character = 115,
    bad_logical_input_field = 116,
    bad_variable_type = 117,
    bad_namelist_name = 118,
    variable_not_in_namelist = 119,
    no_end_record = 120,
    variable_count_incorrect = 121,
    subscript_for_scalar_variable = 122,
    invalid_array_section = 123,
    substring_out_of_bounds = 124,
    subscript_out_of_bounds = 125,
    cannot_read_file = 126,
    cannot_write_file = 127,
    new_file_exists = 128,
    cannot_append_to_file = 129,
    non_positive_record_number = 130,
    io_recursion = 131,
    temporary_name_too_long = 132,
};

// Error number of an end of input, beside the system's error numbers (0..99) and the
// table's (100..132).
inline constexpr int end_of_file = -1;

// Message of a number of the 100..132 table; nullptr for any other number.
const char* message_text(int number);

}  // namespace gridio
