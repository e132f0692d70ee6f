/*
 * Builds free-format output lines in the shared record buffer and hands each one to the unit with
 * put_line. The constructor begins the statement and empties the buffer. Items are appended in
 * call order, and a new line starts before any item that would reach column 80. end() writes the
 * last line, even an empty one.
 */
#include "gridio/freewrite.h"

#include <charconv>
#include <cstdlib>

#include "gridio/record_buffer.h"
#include "gridio/render.h"
#include "gridio/statement.h"
#include "gridio/units.h"

namespace gridio {

namespace {
constexpr std::size_t line_width = 80;
}

FreeWrite::FreeWrite(int unit) : unit_(unit) {
    begin_statement(unit, Direction::writing, list_io);
    prepare_write(gridio::unit(unit), "list output start");
    record_buffer().clear();
}

void FreeWrite::new_line_if(std::size_t width) {
    RecordBuffer& record = record_buffer();
    // For example, 75 characters held plus a 5-wide item reach 80, so the line goes out first; an
    // empty record never flushes.
    if (record.size() > 0 && record.size() + width >= line_width) {
        put_line(gridio::unit(unit_), record.view());
        record.clear();
    }
}

FreeWrite& FreeWrite::item(std::string_view text) {
    new_line_if(text.size());
    RecordBuffer& record = record_buffer();
    if (record.size() == 0) record.push_back(' ');
    record.append(text);
    return *this;
}

FreeWrite& FreeWrite::item(std::int32_t value) {
    char digits[16];
    // The value is widened to 64 bits before llabs so that the magnitude of the most negative
    // int32 fits.
    std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(value));
    std::size_t count = static_cast<std::size_t>(
        std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    new_line_if(count);
    RecordBuffer& record = record_buffer();
    record.push_back(' ');
    if (value < 0) record.push_back('-');
    record.append({digits, count});
    return *this;
}

FreeWrite& FreeWrite::real(double value) {
    std::string rendered;
    append_free_real(rendered, value);
    new_line_if(rendered.size());
    record_buffer().append(rendered);
    return *this;
}

void FreeWrite::end() {
    put_line(gridio::unit(unit_), record_buffer().view());
    record_buffer().clear();
    end_statement(false);
}

}  // namespace gridio
