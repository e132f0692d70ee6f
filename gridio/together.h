// Work shared out to threads for one step: parsing or formatting grid values on every core.
#pragma once

#include <pthread.h>

#include <algorithm>

#include "gridio/blocked_signals.h"

namespace gridio {

inline constexpr unsigned max_together = 256;

// While alive, every signal is blocked on the calling thread, so that the threads it starts
// inherit a mask that keeps all signals from them; the mask comes back at the end. Signals
// then always reach the thread that runs the program, whose handlers expect to run there.
class NewThreadsTakeNoSignals : public BlockedSignals {
  public:
    NewThreadsTakeNoSignals() : BlockedSignals({}) {}
};

namespace detail {
template <class Work>
struct Share {
    const Work* work;
    unsigned index;
};
template <class Work>
void* run_share(void* share) {
    const auto* s = static_cast<const Share<Work>*>(share);
    (*s->work)(s->index);
    return nullptr;
}
}  // namespace detail

// Runs work(0), ..., work(count - 1) at the same time, work(0) on the calling thread, and
// returns when all are done. Work must not fail, allocate or throw: it runs where no
// failure can be reported. A thread that cannot be started leaves its share to the calling
// thread. The other threads take no signals, which stay with the calling thread.
template <class Work>
void run_together(unsigned count, const Work& work) {
    count = std::clamp(count, 1u, max_together);
    detail::Share<Work> shares[max_together];
    pthread_t threads[max_together];
    bool started[max_together] = {};
    {
        const NewThreadsTakeNoSignals quiet;
        for (unsigned k = 1; k < count; ++k) {
            shares[k] = {&work, k};
            started[k] =
                pthread_create(&threads[k], nullptr, detail::run_share<Work>, &shares[k]) == 0;
        }
    }
    work(0);
    for (unsigned k = 1; k < count; ++k) {
        if (started[k])
            pthread_join(threads[k], nullptr);
        else
            work(k);
    }
}

}  // namespace gridio
