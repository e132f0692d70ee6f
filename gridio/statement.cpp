#include "gridio/statement.h"

#include "gridio/frame.h"
#include "gridio/library.h"

namespace gridio {

namespace {
// Starts the library unless it is already started and idle; a statement that starts
// while another is in progress is refused.
void start_unless_idle() {
    Library& lib = library();
    if (lib.started() && !lib.statement.in_progress()) return;
    if (lib.statement.in_progress()) fatal(Error::io_recursion, "I/O recursion");
    start_library();
}
}  // namespace

void begin_statement(int unit, Direction direction, const char* layout_text) {
    start_unless_idle();
    library().statement.begin(unit, direction, layout_text);
}

void end_statement(bool clear_layout) {
    library().statement.end(clear_layout);
}

void begin_unit_operation(int unit) {
    start_unless_idle();
    library().statement.enter_unit(unit);
}

void refuse_inside_statement() {
    if (library().statement.in_progress()) fatal(Error::io_recursion, "I/O recursion");
}

}  // namespace gridio
