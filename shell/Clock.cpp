/*
 * Converts steady_clock ticks to fractional seconds; the shared instance is built on first use,
 * thread-safely.
 */
#include "shell/Clock.h"

#include <chrono>

namespace zavra::shell {

double SteadyClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const SteadyClock& SteadyClock::Instance() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace zavra::shell
