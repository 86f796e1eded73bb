#include "foundation/UsableProcessors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace zavra::usable_processors_test {

// A narrowed affinity mask is what counts, not the machine's processors;
// the mask is read from the calling thread, so a thread of the test's own
// narrows it and leaves the rest of the process alone.
TEST(UsableProcessors, FollowTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(UsableProcessors(), size_t(CPU_COUNT(&all)));

    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE && allowed.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    for (size_t count = 1; count <= allowed.size(); ++count) {
        size_t seen = 0;
        std::thread([&] {
            cpu_set_t narrow;
            CPU_ZERO(&narrow);
            for (size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &narrow);
            if (sched_setaffinity(0, sizeof(narrow), &narrow) == 0) seen = UsableProcessors();
        }).join();
        EXPECT_EQ(seen, count);
    }
}

}  // namespace zavra::usable_processors_test
