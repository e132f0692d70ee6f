/*
 * Reads one fixed-width text field from a unit inside a statement, and turns it into the
 * blank-ended name field used for file names. fieldread uses up the whole input line, so the next
 * read starts on the next line. read_name_field uses the character fieldread returns to tell a
 * name that exactly filled the field from one that ran past it.
 */
#include "gridio/fieldread.h"

#include <algorithm>

#include "gridio/frame.h"
#include "gridio/statement.h"
#include "gridio/units.h"

namespace gridio {

int fieldread(int unit_number, char* field, std::size_t width) {
    begin_statement(unit_number, Direction::reading, "(A)");
    Unit& u = unit(unit_number);
    if (!u.connected()) fatal(Error::unit_not_connected, "read start");
    if (u.end_reached) fatal(end_of_file, "read start");
    u.written = false;
    std::size_t k = 0;
    for (; k < width; ++k) {
        int ch = get(u, "fmt");
        // A line end that comes before the field is full is put back, so the skip loop after the
        // field reads it, stops on it and returns '\n'.
        if (ch == '\n') {
            unget(u, ch);
            break;
        }
        if (ch == end_of_input) fatal(end_of_file, "fmt");
        field[k] = static_cast<char>(ch);
    }
    // Example: width 80 and the line "abc" give 'a', 'b', 'c', then 77 blanks.
    std::fill(field + k, field + width, ' ');
    // The character after the field is the result; the loop then discards the rest of the line,
    // its line end included, or stops at the end of input.
    const int after = get(u, "fmt");
    for (int ch = after; ch != '\n' && ch != end_of_input; ch = get(u, "fmt")) {
    }
    end_statement(true);
    return after;
}

NameField name_field_of(std::string_view name) {
    NameField field;
    field.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
    // Unlike read_name_field, a name longer than the field is cut here without failing.
    auto blank = std::find(field.begin(), field.end(), ' ');
    if (blank != field.end()) *blank = '\0';
    return field;
}

void read_name_field(NameField& field) {
    const int after = fieldread(stdin_unit, field.data(), field.size());
    auto blank = std::find(field.begin(), field.end(), ' ');
    // A blank in the field means the name ended inside it: "grid.dat" gets its code-0 at index 8.
    // With no blank the field is full, and a following ' ' or line end means the name fit exactly.
    if (blank != field.end()) {
        *blank = '\0';
        return;
    }
    // A name that goes on past the field would open another file than the one named.
    if (after != '\n' && after != end_of_input && after != ' ')
        fatal(Error::off_end_of_record, "file name too long");
}

}  // namespace gridio
