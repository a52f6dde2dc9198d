// What the allocator holds: for memory figures in benchmarks.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace plumeo {

// Bytes handed out and not yet freed: jemalloc's count when it is the
// allocator, glibc's otherwise.
size_t allocated_bytes();

// jemalloc's view of the process's heap (all zero under another allocator):
// handed out, in pages of live runs, backed by physical memory, and mapped.
struct HeapFigures {
  size_t allocated = 0, active = 0, resident = 0, mapped = 0;
};
HeapFigures heap_figures();

// What the kernel counts for a process (/proc/PID/smaps_rollup and status),
// in bytes: resident, proportional share, and the resident peak.
struct ProcessMemory {
  size_t rss = 0, pss = 0, peak_rss = 0;
};
ProcessMemory process_memory(pid_t pid);

}  // namespace plumeo
