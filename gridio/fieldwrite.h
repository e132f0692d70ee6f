// Fixed-field write: a record written after a field layout of literal texts, real
// fields (width, decimals, repeat count) and a no-line-end mark.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "gridio/record_buffer.h"
#include "gridio/render.h"

namespace gridio {

struct LayoutElement {
    enum class Kind { literal, real, no_line_end };
    Kind kind;
    std::string_view text;  // literal
    int width = 0;          // real field
    int decimals = 0;
    int repeat = 1;
    bool must_read_back = false;  // a field of a file that a reader takes back
};

constexpr LayoutElement literal(std::string_view text) {
    return {LayoutElement::Kind::literal, text};
}
constexpr LayoutElement real_field(int width, int decimals, int repeat = 1) {
    return {LayoutElement::Kind::real, {}, width, decimals, repeat};
}
// A real field of a file that must read back: a value that is not finite, that overflows
// the field, or that fills a field repeated within its record (so that nothing separates it
// from the field before) ends the run instead of being written.
constexpr LayoutElement file_field(int width, int decimals, int repeat = 1) {
    return {LayoutElement::Kind::real, {}, width, decimals, repeat, true};
}
constexpr LayoutElement no_line_end() {
    return {LayoutElement::Kind::no_line_end, {}};
}

// Whether `rendered`, the field just rendered for x, would read back as x: nullptr when it
// would, else the context of the failure, "value not finite" or "field overflow". Reads
// nothing else and never fails, so any thread may ask.
const char* read_back_failure(const LayoutElement& field, double x, const char* rendered);

// Fails with 100 "error in format", context "value not finite" or "field overflow", when
// `rendered` (the field just rendered for x) would not read back as x.
void check_read_back(const LayoutElement& field, double x, const char* rendered);

// A layout and the text form that the fatal-error report prints for it.
struct Layout {
    const char* text_form;
    std::span<const LayoutElement> elements;
    // The one real field of a layout made of nothing else, or nullptr.
    const LayoutElement* single_field() const {
        return elements.size() == 1 && elements[0].kind == LayoutElement::Kind::real ? &elements[0]
                                                                                     : nullptr;
    }
};

class FieldWrite {
  public:
    // Begins a fixed-field write on `unit` after `layout`; 127 "can't write file",
    // context "write start", when a read-only file cannot be reopened for update.
    FieldWrite(int unit, const Layout& layout);
    FieldWrite(const FieldWrite&) = delete;
    FieldWrite& operator=(const FieldWrite&) = delete;

    // Renders one value into the next real field, ending the record first when the
    // layout is used up.
    void value(double x);

    // Renders `count` values value_at(0..count-1) (repeated single-field layouts only).
    template <class ValueAt>
    void values(std::size_t count, ValueAt value_at);

    // Ends the statement: trailing literals, then the record with a line end, or without
    // one and flushed after a no-line-end mark.
    void end();

  private:
    bool walk();
    void end_record();
    int unit_;
    const Layout& layout_;
    std::size_t place_ = 0;
    std::vector<int> repeats_left_;
    bool no_line_end_ = false;
};

template <class ValueAt>
void FieldWrite::values(std::size_t count, ValueAt value_at) {
    const LayoutElement* field = layout_.single_field();
    if (!field) {
        for (std::size_t k = 0; k < count; ++k) value(value_at(k));
        return;
    }
    RecordBuffer& record = record_buffer();
    const auto width = static_cast<std::size_t>(field->width);
    std::size_t k = 0;
    while (k < count) {
        if (repeats_left_[0] == 0) end_record();
        std::size_t room = static_cast<std::size_t>(repeats_left_[0]);
        std::size_t run = count - k < room ? count - k : room;
        char* out = record.reserve(run * width);
        for (std::size_t r = 0; r < run; ++r, ++k, out += width) {
            const double x = value_at(k);
            render_field(out, x, field->width, field->decimals);
            if (field->must_read_back && (out[0] != ' ' || !std::isfinite(x)))
                check_read_back(*field, x, out);
        }
        record.commit(run * width);
        repeats_left_[0] -= static_cast<int>(run);
    }
}

// One whole fixed-field write of `values` on `unit` after `layout` (no values: a prompt
// or a record of literals).
void fieldwrite(int unit, const Layout& layout, std::initializer_list<double> values = {});

// A prompt: the literal text without a line end, flushed at once, on standard output.
void prompt(std::string_view text);

}  // namespace gridio
