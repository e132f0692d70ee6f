#include "gridio/allocation.h"

#include <new>

#include "gridio/frame.h"
#include "gridio/library.h"

namespace gridio {

namespace {
// In the programs a failed operator new ends the run on the spot, as every failure did
// before failures were thrown: the standard library's nothrow allocations (the temporary
// buffer of std::stable_sort) would swallow the exception and go on, and noexcept code
// would turn it into std::terminate. In process it is thrown as any other failure.
void on_failed_new() {
    const Library& lib = library();
    if (lib.in_program)
        fatal_without_throwing(static_cast<int>(Error::out_of_free_space), lib.allocation_context);
    out_of_free_space(lib.allocation_context);
}
}  // namespace

void out_of_free_space(const char* context) {
    fatal(Error::out_of_free_space, context);
}

void report_failed_allocations() {
    std::set_new_handler(on_failed_new);
}

AllocationContext::AllocationContext(const char* context) : saved_(library().allocation_context) {
    library().allocation_context = context;
}

AllocationContext::~AllocationContext() {
    library().allocation_context = saved_;
}

}  // namespace gridio
