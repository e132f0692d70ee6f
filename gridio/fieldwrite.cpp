/*
 * Writes one statement's records after a Layout. FieldWrite walks the layout's elements, copying
 * literals into the shared record buffer and stopping at each real field with repeats left, where
 * value() renders one number. When the layout is used up, the record is written with a line end
 * and the layout starts again, so extra values give further records. The constructor opens the
 * statement and end() closes it, so they come first and last; fieldwrite and prompt wrap this
 * sequence.
 */
#include "gridio/fieldwrite.h"

#include <cmath>

#include "gridio/frame.h"
#include "gridio/statement.h"
#include "gridio/units.h"

namespace gridio {

const char* read_back_failure(const LayoutElement& field, double x, const char* rendered) {
    if (!std::isfinite(x)) return "value not finite";
    // A repeated field whose first character is not blank runs into the field before it, so a
    // reader could not split them; a single field may fill its width. A leading '*' counts as
    // overflow.
    const bool touches_field_before = field.repeat > 1 && rendered[0] != ' ';
    if (rendered[0] == '*' || touches_field_before) return "field overflow";
    return nullptr;
}

void check_read_back(const LayoutElement& field, double x, const char* rendered) {
    if (const char* context = read_back_failure(field, x, rendered))
        fatal(Error::error_in_format, context);
}

FieldWrite::FieldWrite(int unit, const Layout& layout) : unit_(unit), layout_(layout) {
    begin_statement(unit, Direction::writing, layout.text_form);
    prepare_write(gridio::unit(unit), "write start");
    record_buffer().clear();
    repeats_left_.resize(layout.elements.size());
    for (std::size_t k = 0; k < layout.elements.size(); ++k)
        repeats_left_[k] = layout.elements[k].repeat;
}

// Moves place_ past literals and no-line-end marks, appending each literal as it passes. It
// returns true when standing on a real field with repeats left and false at the layout's end; a
// real field with no repeats left is skipped.
bool FieldWrite::walk() {
    RecordBuffer& record = record_buffer();
    while (place_ < layout_.elements.size()) {
        const LayoutElement& e = layout_.elements[place_];
        switch (e.kind) {
            case LayoutElement::Kind::literal:
                record.append(e.text);
                break;
            case LayoutElement::Kind::no_line_end:
                no_line_end_ = true;
                break;
            case LayoutElement::Kind::real:
                if (repeats_left_[place_] > 0) return true;
                break;
        }
        ++place_;
    }
    return false;
}

void FieldWrite::end_record() {
    put_line(unit(unit_), record_buffer().view());
    record_buffer().clear();
    place_ = 0;
    for (std::size_t k = 0; k < layout_.elements.size(); ++k)
        repeats_left_[k] = layout_.elements[k].repeat;
}

// When no real field is left, the record is ended and the walk starts over; a layout with no real
// field at all fails with "error in format".
void FieldWrite::value(double x) {
    if (!walk()) {
        end_record();
        if (!walk()) fatal(Error::error_in_format, "fmt");
    }
    const LayoutElement& field = layout_.elements[place_];
    RecordBuffer& record = record_buffer();
    // The field is rendered in place in reserved space and checked before commit, so a value that
    // fails the check is never committed to the record.
    char* out = record.reserve(static_cast<std::size_t>(field.width));
    render_field(out, x, field.width, field.decimals);
    if (field.must_read_back) check_read_back(field, x, out);
    record.commit(static_cast<std::size_t>(field.width));
    --repeats_left_[place_];
}

// walk appends the literals after the last field: with layout (F8.2,' m') and one value, the
// exhausted field is skipped and " m" follows the number.
void FieldWrite::end() {
    walk();
    Unit& u = unit(unit_);
    if (no_line_end_)
        put_unended(u, record_buffer().view());
    else
        put_line(u, record_buffer().view());
    record_buffer().clear();
    end_statement(true);
}

void fieldwrite(int unit, const Layout& layout, std::initializer_list<double> values) {
    FieldWrite statement(unit, layout);
    for (double x : values) statement.value(x);
    statement.end();
}

// The layout has no real field, so fieldwrite's end() writes just the text, without a line end
// because of the mark.
void prompt(std::string_view text) {
    const LayoutElement elements[] = {literal(text), no_line_end()};
    fieldwrite(stdout_unit, Layout{"(A,$)", elements});
}

}  // namespace gridio
