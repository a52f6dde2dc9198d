#include "util/heap.h"

#include <cstddef>

// jemalloc's control entry, present only when the program links jemalloc.
extern "C" int mallctl(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
    __attribute__((weak));

namespace plumeo {

void purge_freed_memory_in_background() {
  // Not in malloc_conf: there it started a thread in every command-line call
  // too, and `plumeo --version` took 12 ms instead of 7.
  if (!mallctl) return;
  bool on = true;
  mallctl("background_thread", nullptr, nullptr, &on, sizeof on);
}

}  // namespace plumeo
