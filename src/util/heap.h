// The allocator's behaviour that only a long-running shell wants.
#pragma once

namespace plumeo {

// Freed memory goes back to the system about a second after it was freed,
// even while the process sleeps (jemalloc's purging thread). A no-op where
// jemalloc is not the allocator (sanitizer and fuzzing builds).
void purge_freed_memory_in_background();

}  // namespace plumeo
