// How many threads the reading and writing of grid values may use.
#pragma once

namespace gridio {

// The thread count of the run: BATHYGRID_THREADS when it holds a whole number from 1 to
// 256, else the cores the system reports (1 when it reports none). 1 means the serial
// paths. Read once; never fails.
unsigned thread_count();

}  // namespace gridio
