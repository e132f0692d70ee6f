// Statement state kept for the fatal-error report, and the start/end of every statement.
#pragma once

namespace gridio {

enum class Direction { reading, writing };

// Layout text of every free-format statement.
inline constexpr const char* list_io = "list io";

// What the fatal-error report prints about the statement that runs or ran last.
struct StatementState {
    int current_unit = -1;              // -1: no statement yet
    const char* last_layout = nullptr;  // nullptr: none recorded
    Direction direction = Direction::reading;
    bool in_progress = false;
    bool initialised = false;
};

StatementState& statement_state();

// Begins a statement: refuses to nest (131 "I/O recursion"), then records the unit,
// direction and layout text for the report and sets the in-progress bit.
void begin_statement(int unit, Direction direction, const char* layout_text);

// Ends a statement: clears the in-progress bit; a fixed-field statement also clears the
// recorded layout.
void end_statement(bool clear_layout);

// Begins an open or a close: the same recursion check; the unit becomes current.
void begin_unit_operation(int unit);

}  // namespace gridio
