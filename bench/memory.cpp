/*
 * Looks up jemalloc's mallctl at run time, so the program need not link against it.
 */
#include "memory.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdint>

namespace plumeo {

size_t allocated_bytes() {
  using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
  static const auto mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
  if (!mallctl) return mallinfo2().uordblks;
  // jemalloc serves cached statistics; writing the epoch refreshes them before the read below.
  uint64_t epoch = 1;
  size_t size = sizeof(epoch);
  mallctl("epoch", &epoch, &size, &epoch, size);
  size_t allocated = 0;
  size = sizeof(allocated);
  mallctl("stats.allocated", &allocated, &size, nullptr, 0);
  return allocated;
}

}  // namespace plumeo
