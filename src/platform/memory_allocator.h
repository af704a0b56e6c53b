#pragma once
// How the process's allocator treats the large arrays of image work.

namespace tessivo::platform {

// Arrays of this size or more are mapped from the system for themselves and
// handed back when freed.
inline constexpr int DIRECT_MAPPING_BYTES = 4 * 1024 * 1024;

// Called once at start-up, before threads allocate. glibc otherwise raises
// the size it maps directly to the largest block freed so far (up to 32 MB),
// after which image planes come from per-thread arenas that keep them when
// freed: read-back attempts side by side then held about a quarter more
// than their memory budget. Elsewhere this does nothing.
void configure_memory_allocator();

}  // namespace tessivo::platform
