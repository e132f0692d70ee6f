// Free-format read: one statement takes a list of values separated by blanks, tabs,
// commas or line ends from as many lines as its items need, then drops the rest of the
// line on which it ends. Repeat prefixes (3*5), null values (,,) and the slash apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gridio {

struct Unit;

// A text item of `size` characters, cut or blank-padded.
struct TextItem {
    char* data;
    std::size_t size;
};

class FreeRead {
  public:
    // Begins a free-format read on `unit` (layout text "list io"); fails with end of
    // file, context "read start", once the unit's input has ended.
    explicit FreeRead(int unit);
    FreeRead(const FreeRead&) = delete;
    FreeRead& operator=(const FreeRead&) = delete;

    // Each item receives the next value or keeps its content (null value, slash).
    // Failures: end of file "list in"; 112 "invalid number", "exponent field",
    // "bad repetition count"; 115 "invalid integer" (a point or exponent letter).
    FreeRead& item(std::int32_t& value);
    FreeRead& item(float& value);
    FreeRead& item(double& value);
    FreeRead& item(TextItem text);

    // `count` double items: first[0], first[1], ..., first[count-1].
    FreeRead& items(double* first, std::size_t count);

    // Ends the statement: skips the rest of the current line with its line end.
    void end();

  private:
    bool plain_double(double& value);
    bool next_number(bool integer);
    bool next_text();
    bool start_item();
    void after_value();
    void read_number(bool integer);
    void read_text();

    Unit& u_;
    std::int64_t serve_ = 0;  // items the last value still serves
    bool quit_ = false;
    bool last_null_ = false;
    double last_number_ = 0;
    std::string last_text_;
};

// One whole free-format read statement on `unit` into `items`.
template <class... Items>
void freeread(int unit, Items&&... items) {
    FreeRead statement(unit);
    (statement.item(items), ...);
    statement.end();
}

}  // namespace gridio
