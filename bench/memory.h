// What the allocator holds: for memory figures in benchmarks.
#pragma once

#include <cstddef>

namespace plumeo {

// Bytes handed out and not yet freed: jemalloc's count when it is the
// allocator, glibc's otherwise.
size_t allocated_bytes();

}  // namespace plumeo
