#include "gridio/allocation.h"

#include <new>

#include "gridio/frame.h"
#include "gridio/library.h"

namespace gridio {

namespace {
void on_failed_new() {
    out_of_free_space(library().allocation_context);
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
