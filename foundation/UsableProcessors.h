#pragma once
// The processors this process may run on: those of its affinity mask
// (taskset, a container's CPU set), not merely those the machine has, since
// threads beyond them only take turns. At least one.

#include <cstddef>

namespace zavra {

size_t UsableProcessors();

}  // namespace zavra
