// Allocation failure: every allocation that fails, in the library and in the programs,
// ends the run with the 113 "out of free space" report.
#pragma once

namespace gridio {

// Ends the run with the 113 "out of free space" report and `context`; the one ending of a
// failed allocation. Callers of malloc-family functions call it on a null result;
// operator new reaches it through the handler of report_failed_allocations().
[[noreturn]] void out_of_free_space(const char* context);

// Makes a failed operator new call out_of_free_space() with the context of the innermost
// AllocationContext alive ("malloc failure" outside any). Run by the library's start-up.
void report_failed_allocations();

// Names the context of the 113 report of an operator new that fails while the object
// lives; the previous context comes back when it ends.
class AllocationContext {
  public:
    explicit AllocationContext(const char* context);
    ~AllocationContext();
    AllocationContext(const AllocationContext&) = delete;
    AllocationContext& operator=(const AllocationContext&) = delete;

  private:
    const char* saved_;
};

}  // namespace gridio
