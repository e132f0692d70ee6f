// Signals blocked on the calling thread for a scope.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

namespace gridio {

// While alive, `signals` (every signal when the list is empty) are blocked on the calling
// thread; the mask of before comes back at the end.
class BlockedSignals {
  public:
    explicit BlockedSignals(std::initializer_list<int> signals) {
        sigset_t set;
        if (signals.size() == 0) {
            sigfillset(&set);
        } else {
            sigemptyset(&set);
            for (const int s : signals) sigaddset(&set, s);
        }
        pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

  private:
    sigset_t before_;
};

}  // namespace gridio
