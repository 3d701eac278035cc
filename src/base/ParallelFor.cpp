#include "base/ParallelFor.h"

#include <sched.h>

namespace pelto {

std::size_t usableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int allowed = CPU_COUNT(&set);
        if (allowed > 0)
            return static_cast<std::size_t>(allowed);
    }
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

} // namespace pelto
