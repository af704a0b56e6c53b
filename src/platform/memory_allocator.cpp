#include "platform/memory_allocator.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessivo::platform {

void configure_memory_allocator()
{
#if defined(__GLIBC__)
    // A fixed threshold also ends the growth of the threshold.
    mallopt(M_MMAP_THRESHOLD, DIRECT_MAPPING_BYTES);
#endif
}

}  // namespace tessivo::platform
