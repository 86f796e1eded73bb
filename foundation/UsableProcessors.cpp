/*
 * Counts the processors in the caller's affinity mask, else asks the standard library, whose
 * possible 0 becomes 1.
 */
#include "foundation/UsableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zavra {

size_t UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zavra
