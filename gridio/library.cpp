#include "gridio/library.h"

#include "gridio/allocation.h"

namespace gridio {

namespace {
// A plain pointer rather than a function-local static, so that a signal handler reading
// it takes no initialisation lock.
Library* the_library = nullptr;
}  // namespace

Library& library() {
    if (!the_library) the_library = new Library;
    return *the_library;
}

Library* library_if_made() {
    return the_library;
}

RecordBuffer& record_buffer() {
    return library().record;
}

void start_library() {
    Library& lib = library();
    connect_standard_units();
    report_failed_allocations();
    lib.started_ = true;
}

}  // namespace gridio
