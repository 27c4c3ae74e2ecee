#include "os/Memory.h"

#include <cstdlib> // names the C library: __GLIBC__
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace os {

void GiveLargeBlocksBack()
{
#if defined(__GLIBC__)
    // glibc raises its threshold for such blocks to the size of the largest one freed, after which blocks
    // of a data file's size come from the heap and stay with the process; a fixed threshold keeps them apart.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // The Windows heap already takes blocks this large from the system directly.
}

} // namespace os
