#include "statement.h"

#include "frame.h"
#include "units.h"

namespace gridio {

StatementState& statement_state() {
    static StatementState state;
    return state;
}

namespace {
// Initialises the I/O layer unless it is already initialised and idle; a statement that
// starts while another is in progress is refused.
void initialise_if_needed() {
    StatementState& s = statement_state();
    if (s.initialised && !s.in_progress) return;
    if (s.in_progress) fatal(131, "I/O recursion");
    connect_standard_units();
    s.initialised = true;
}
}  // namespace

void begin_statement(int unit, Direction direction, const char* layout_text) {
    initialise_if_needed();
    StatementState& s = statement_state();
    s.in_progress = true;
    s.current_unit = unit;
    s.direction = direction;
    s.last_layout = layout_text;
}

void end_statement(bool clear_layout) {
    StatementState& s = statement_state();
    s.in_progress = false;
    if (clear_layout) s.last_layout = nullptr;
}

void begin_unit_operation(int unit) {
    initialise_if_needed();
    statement_state().current_unit = unit;
}

}  // namespace gridio
