/*
 * Turns a failure's number and the context its report names into one sentence of advice, using two
 * constant tables searched in turn. advice_for first looks for an exact number-and-context pair in
 * context_advice, then for the number alone in number_advice. It then falls back on a general
 * sentence for numbers 0 to 99 and on a pointer to the manual for anything else. A compile-time
 * check makes the build fail unless number_advice covers every number from the library's first
 * table number to its last. Every sentence is a string literal, so the pointers the lookups return
 * stay valid and are copied into the returned string.
 */
#include "bathygrid/hints.h"

#include <cerrno>
#include <cstring>

#include "gridio/messages.h"

namespace bathygrid {

namespace {

using gridio::Error;

// Gives the enum's value as a plain int, so library numbers, errno values and gridio::end_of_file
// can share one int field in the tables; being constexpr, it can be used in the table initialisers
// and the static_assert.
constexpr int number_of(Error error) {
    return static_cast<int>(error);
}

// These two bounds frame the compile-time check: each integer from the first to the last,
// inclusive, must have its own entry in number_advice.
constexpr int first_table_number = number_of(Error::error_in_format);
constexpr int last_table_number = number_of(Error::temporary_name_too_long);

// Only the fallback in advice_for uses this range. A number from 0 to 99 that neither table names
// gets general_system_error, while a negative number or one above 99 gets manual_page.
bool is_system_error(int number) {
    return number >= 0 && number <= 99;
}

// The advice for a number in one context, where the two call for their own.
struct ContextAdvice {
    // Matched against FailureIdentity::number with ==.
    int number;
    // Compared with identity.context as text, so the match is exact and case-sensitive.
    const char* context;
    const char* advice;
};

// The advice for a number in any context without its own.
struct NumberAdvice {
    // Matched alone, whatever the failure's context.
    int number;
    const char* advice;
};

// One literal shared by every number_advice entry whose number the given files cannot cause, so
// all of them print the same sentence.
constexpr const char* program_fault =
    "This is a fault of the program, not of the files given: keep the report for the "
    "program's maintainer.";

// Used only for a number from 0 to 99 that neither table names.
constexpr const char* general_system_error =
    "The system refused an operation on a file (the report's first line names it and the "
    "reason): check the file its second line names, and that file's folder.";

// The last fallback, for a number outside 0 to 99 that no table names.
constexpr const char* manual_page =
    "The manual page of the program that failed explains this report (DIAGNOSTICS).";

// Searched first, in order, and the first exact pair wins. For example, end_of_file with context
// "read start" gives the fewer-lines sentence. end_of_file with any context not listed here falls
// through to its number_advice entry. The ENOENT, EACCES and ENOSPC rows refine those system
// errors only when the context is "open".
constexpr ContextAdvice context_advice[] = {
    {gridio::end_of_file, "list in",
     "The file has fewer values than its header says: it was cut short, or its counts are wrong."},
    {gridio::end_of_file, "read start",
     "The file has fewer lines than its header says: it was cut short, or its counts are wrong."},
    {gridio::end_of_file, "fmt",
     "Standard input ended before the file name: give every answer, one per line."},
    {number_of(Error::incomprehensible_list_input), "invalid number",
     "The file holds something that is not a number where a value is due: check that it is a grid "
     "file (or, for prepare, a header-labelled raster) and not another format."},
    {number_of(Error::incomprehensible_list_input), "invalid count",
     "A count in the file's header is below 1."},
    {number_of(Error::incomprehensible_list_input), "exponent field",
     "A number in the file has an exponent without digits or beyond 99999999."},
    {number_of(Error::incomprehensible_list_input), "bad repetition count",
     "A repeat count (such as 3*5) in the file is 0, negative or too long."},
    {number_of(Error::incomprehensible_list_input), "text too long",
     "A header label runs on for more than 1 MiB: the file is not a header-labelled raster."},
    {number_of(Error::read_unexpected_character), "invalid integer",
     "A count in the file's header is not a whole number."},
    {number_of(Error::off_end_of_record), "file name too long",
     "A file name runs on for more than 80 characters without a blank: give a shorter, relative "
     "path."},
    {number_of(Error::subscript_out_of_bounds), "window index",
     "The window lies outside the grid: indices run from 1 to the counts that bathygrid info "
     "shows."},
    {number_of(Error::subscript_out_of_bounds), "window and stride",
     "This window and stride keep no node along an axis: widen the window or lower the stride."},
    {number_of(Error::subscript_out_of_bounds), "zero stride", "A stride must be at least 1."},
    {number_of(Error::error_in_format), "value not finite",
     "A value is infinite or not a number: check the input's values (or the wave height)."},
    {number_of(Error::error_in_format), "field overflow",
     "A value does not fit the grid file's fields: depths must lie between -99999.99 and 999999.99 "
     "m."},
    {number_of(Error::cannot_read_file), "input changed",
     "The input was changed while a program read it a second time (its values did not fit the "
     "memory budget); the output was left as it was. Run it again when nothing writes to the "
     "input."},
    {number_of(Error::new_file_exists), "output is input",
     "The output would replace the input: choose another output name."},
    {ENOENT, "open", "The input file does not exist."},
    {EACCES, "open", "The file cannot be read, or the output's folder cannot be written."},
    {ENOSPC, "open",
     "The disk has no room for a new file (it is full, or out of file entries): free space and "
     "run it again."},
};

// Searched only when no context pair matched, and the first entry with the number wins, so a
// second entry for the same number would never be returned. Besides the library's table numbers,
// it names end_of_file and common errno values; any other system error gets general_system_error.
constexpr NumberAdvice number_advice[] = {
    {number_of(Error::error_in_format),
     "A value could not be written in the grid file's layout: check the input's values and the "
     "answers."},
    {number_of(Error::illegal_unit_number), program_fault},
    {number_of(Error::formatted_io_not_allowed), program_fault},
    {number_of(Error::unformatted_io_not_allowed), program_fault},
    {number_of(Error::direct_io_not_allowed), program_fault},
    {number_of(Error::sequential_io_not_allowed), program_fault},
    {number_of(Error::cannot_backspace_file),
     "The program could not step back in a file: give a regular file, not a pipe or a device."},
    {number_of(Error::null_file_name),
     "A file name is empty or begins with a blank: type the name at the start of its line."},
    {number_of(Error::cannot_stat_file),
     "The program could not learn a file's details: check that the file exists and that its "
     "folder can be read."},
    {number_of(Error::unit_not_connected), program_fault},
    {number_of(Error::off_end_of_record),
     "A line of input runs past the end of its record: check that the file has the format the "
     "program reads."},
    {number_of(Error::truncation_failed_in_endfile),
     "The output could not be cut to its length: check that its disk can be written and is not "
     "full."},
    {number_of(Error::incomprehensible_list_input),
     "The file holds something that cannot be read as a value: check that it is a grid file (or, "
     "for prepare, a header-labelled raster) and not another format."},
    {number_of(Error::out_of_free_space), "There is not enough memory for this grid."},
    {number_of(Error::unit_not_connected_either), program_fault},
    {number_of(Error::read_unexpected_character),
     "The file holds a character where none is due: check that it is a grid file and not another "
     "format."},
    {number_of(Error::bad_logical_input_field),
     "A logical value (T or F) is due where the input holds something else: check the input's "
     "format."},
    {number_of(Error::bad_variable_type), program_fault},
    {number_of(Error::bad_namelist_name),
     "A namelist group in the input is not the one the program reads: check the group's name."},
    {number_of(Error::variable_not_in_namelist),
     "A variable named in the input is not in the namelist the program reads: check the names."},
    {number_of(Error::no_end_record),
     "The input ends before the end of its namelist: the file was cut short."},
    {number_of(Error::variable_count_incorrect),
     "The input gives more values than its variable holds: check the counts."},
    {number_of(Error::subscript_for_scalar_variable),
     "The input gives a subscript for a variable that is not an array: check the names."},
    {number_of(Error::invalid_array_section),
     "The input names an array section the program does not take: check its subscripts."},
    {number_of(Error::substring_out_of_bounds),
     "The input names characters beyond the end of a text: check the substring's bounds."},
    {number_of(Error::subscript_out_of_bounds),
     "An index lies outside the grid: indices run from 1 to the counts that bathygrid info "
     "shows."},
    {number_of(Error::cannot_read_file),
     "A file cannot be read: check that it is a readable file (chmod it), not a folder or a "
     "device."},
    {number_of(Error::cannot_write_file),
     "The output exists and cannot be written (such as one of mode 0444); it was left as it was: "
     "chmod it or remove it."},
    {number_of(Error::new_file_exists),
     "The output exists and may not be replaced: remove it or choose another output name."},
    {number_of(Error::cannot_append_to_file),
     "The output cannot be added to: check that it can be written (chmod it), or remove it."},
    {number_of(Error::non_positive_record_number), program_fault},
    {number_of(Error::io_recursion), program_fault},
    {number_of(Error::temporary_name_too_long),
     "The folder for temporary files has too long a name: set TMPDIR to a shorter path."},
    {gridio::end_of_file,
     "An input ended early: a file was cut short, or standard input ended before every answer "
     "was given."},
    {ENOENT,
     "A file or folder the program uses does not exist, or was removed while it ran: check the "
     "names and run it again."},
    {EACCES,
     "A file or folder may not be used as the program needs: check its permissions (chmod), or "
     "run in a folder you can write."},
    {EPERM,
     "The system does not permit this on the file (it may be marked immutable or append-only): "
     "check the file's attributes."},
    {ENOSPC, "The disk is full; the output was left as it was."},
    {EDQUOT,
     "Your disk quota is used up; the output was left as it was. Free space or raise the "
     "quota."},
    {EFBIG, "The output passes the file size limit (ulimit -f); the output was left as it was."},
    {EIO,
     "The disk or device reported an input/output error: check the disk (or the network mount) "
     "and run it again."},
    {EISDIR, "A name given is a folder, not a file: give the name of a file."},
    {ENOTDIR, "A part of a path given is not a folder: check the path."},
    {EROFS, "The output's file system is read-only: write the output to another folder."},
    {EMFILE, "The program has too many files open (ulimit -n): raise the limit and run it again."},
    {ENFILE, "The system has too many files open: close other programs and run it again."},
    {ENOMEM,
     "The system ran out of memory: close other programs, or use a machine with more memory."},
    {EEXIST, "A file that is to be created exists already: remove it or choose another name."},
    {ENAMETOOLONG, "A file name or path is too long: give a shorter, relative path."},
    {ELOOP, "A path given runs through a loop of symbolic links: check the links."},
};

// Every number of the library's table has its own advice.
constexpr bool advises_every_table_number() {
    // Inclusive of last_table_number, so the final number of the range is checked too.
    for (int number = first_table_number; number <= last_table_number; ++number) {
        bool found = false;
        // A linear scan with found kept in the loop, written so that it can run at compile time;
        // its cost is paid only while building.
        for (const NumberAdvice& entry : number_advice) found = found || entry.number == number;
        if (!found) return false;
    }
    return true;
}
// Removing an entry, or widening the library's range without adding advice, stops the build here
// rather than letting a table number fall through to general_system_error or manual_page.
static_assert(advises_every_table_number(), "each number of the table has its advice");

// Returns nullptr when no pair matches, which tells advice_for to go on to the number alone.
const char* advice_in_context(const FailureIdentity& identity) {
    for (const ContextAdvice& entry : context_advice)
        if (entry.number == identity.number && identity.context == entry.context)
            return entry.advice;
    return nullptr;
}

// Returns nullptr for a number with no entry, which sends advice_for on to its range fallbacks.
const char* advice_for_number(int number) {
    for (const NumberAdvice& entry : number_advice)
        if (entry.number == number) return entry.advice;
    return nullptr;
}

}  // namespace

// Takes the most specific sentence first. For example, {ENOENT, "open"} gives "The input file does
// not exist.", while ENOENT with any other context gives the broader missing-file sentence from
// number_advice. A number from 0 to 99 found in neither table gets general_system_error, and any
// other unknown number gets manual_page.
std::string advice_for(const FailureIdentity& identity) {
    if (const char* advice = advice_in_context(identity)) return advice;
    if (const char* advice = advice_for_number(identity.number)) return advice;
    if (is_system_error(identity.number)) return general_system_error;
    return manual_page;
}

}  // namespace bathygrid
