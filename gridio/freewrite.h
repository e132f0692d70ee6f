// Free-format write: one statement writes a line item by item and ends it; a long
// statement continues on further lines by itself (80-column rule).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gridio {

class FreeWrite {
  public:
    // Begins a free-format write on `unit` (layout text "list io"). A first write to a
    // read-only file reopens it for update, else 127 "can't write file".
    explicit FreeWrite(int unit);
    FreeWrite(const FreeWrite&) = delete;
    FreeWrite& operator=(const FreeWrite&) = delete;

    // A text item of exactly text.size() characters, any bytes included.
    FreeWrite& item(std::string_view text);
    FreeWrite& item(const char* text) { return item(std::string_view(text)); }
    FreeWrite& item(const std::string& text) { return item(std::string_view(text)); }
    FreeWrite& item(std::int32_t value);
    // A single is widened to double exactly and rendered as such.
    FreeWrite& item(float value) { return real(static_cast<double>(value)); }
    FreeWrite& item(double value) { return real(value); }

    // Ends the statement: the current line goes to the stream with its line end.
    void end();

  private:
    FreeWrite& real(double value);
    void new_line_if(std::size_t width);
    int unit_;
};

// One whole free-format write statement of `items` on `unit`.
template <class... Items>
void freewrite(int unit, const Items&... items) {
    FreeWrite statement(unit);
    (statement.item(items), ...);
    statement.end();
}

}  // namespace gridio
