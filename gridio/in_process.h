// Running the record library inside a process that goes on after a fatal error: fuzz
// targets and in-process tests. The programs never use these.
#pragma once

namespace gridio {

// Replaces the final abort of the fatal path. When the hook returns, the process aborts
// all the same. Pass nullptr to restore the default.
using AbortHook = void (*)();
void set_abort_hook(AbortHook hook);

// Clears the report and close-all flags and the statement record and starts the library
// again (units 0, 5 and 6 connected), so that an in-process caller whose abort hook did
// not end the process can run statements again.
void reset_after_fatal();

}  // namespace gridio
