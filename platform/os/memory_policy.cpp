#include "platform/os/memory_policy.h"

#include <malloc.h>

namespace os {

bool KeepLargeBlocksMapped()
{
    // Setting either value also stops glibc from moving them later.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
    return mapped && trimmed;
}

} // namespace os
