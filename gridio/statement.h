// The record of the statement that runs or ran last, which the fatal-error report prints,
// and the begin and end of every statement.
#pragma once

namespace gridio {

enum class Direction { reading, writing };

// Layout text of every free-format statement.
inline constexpr const char* list_io = "list io";

// What the fatal-error report prints about the statement that runs or ran last, with the
// in-progress bit that refuses a statement inside another.
class StatementRecord {
  public:
    // A statement begins on `unit`: records it, its direction and its layout text, and
    // sets the in-progress bit.
    void begin(int unit, Direction direction, const char* layout_text) {
        in_progress_ = true;
        current_unit_ = unit;
        direction_ = direction;
        last_layout_ = layout_text;
    }
    // The statement ends: clears the in-progress bit; clear_layout also forgets the layout.
    void end(bool clear_layout) {
        in_progress_ = false;
        if (clear_layout) last_layout_ = nullptr;
    }
    // An open or close makes `unit` the current unit.
    void enter_unit(int unit) { current_unit_ = unit; }
    // Clears the in-progress bit of a statement cut short (fatal report, close-all).
    void interrupt() { in_progress_ = false; }
    // Back to the state before the first statement.
    void forget() { *this = StatementRecord{}; }

    bool in_progress() const { return in_progress_; }
    bool has_unit() const { return current_unit_ >= 0; }
    int current_unit() const { return current_unit_; }
    const char* last_layout() const { return last_layout_; }  // nullptr: none recorded
    Direction direction() const { return direction_; }

  private:
    int current_unit_ = -1;  // -1: no statement yet
    const char* last_layout_ = nullptr;
    Direction direction_ = Direction::reading;
    bool in_progress_ = false;
};

// Begins a statement: starts the library unless it is started and idle, refuses to nest
// (131 "I/O recursion"), then records the unit, direction and layout text for the report
// and sets the in-progress bit.
void begin_statement(int unit, Direction direction, const char* layout_text);

// Ends a statement: clears the in-progress bit; a fixed-field statement also clears the
// recorded layout.
void end_statement(bool clear_layout);

// Begins an open: the same start-up and recursion check; the unit becomes current.
void begin_unit_operation(int unit);

// Refuses a close that would run inside a statement: 131 "I/O recursion".
void refuse_inside_statement();

}  // namespace gridio
