/*
 * Takes heap figures from jemalloc if the process has it loaded, otherwise from glibc or as zeros,
 * and a process's memory from the text under /proc.
 */
#include "memory.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace plumeo {
namespace {

using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);

Mallctl jemalloc_ctl() {
  // Looked up once, at run time, so the program links without jemalloc; null means it is not
  // loaded.
  static const auto mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
  return mallctl;
}

// Refreshes jemalloc's statistics, which it otherwise caches.
void new_epoch(Mallctl mallctl) {
  uint64_t epoch = 1;
  size_t size = sizeof(epoch);
  mallctl("epoch", &epoch, &size, &epoch, size);
}

size_t stat(Mallctl mallctl, const char* name) {
  // Stays zero if mallctl refuses the name, since its return code is not read.
  size_t value = 0, size = sizeof(value);
  mallctl(name, &value, &size, nullptr, 0);
  return value;
}

// The kB figure of the first line starting with `key` in a /proc file.
size_t proc_kb(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  // stoull skips the blanks and stops at the unit, so "Rss: 2048 kB" gives 2097152; an unopened
  // file yields no lines, hence 0.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;
  return 0;
}

}  // namespace

size_t allocated_bytes() {
  const Mallctl mallctl = jemalloc_ctl();
  if (!mallctl) return mallinfo2().uordblks;
  new_epoch(mallctl);
  return stat(mallctl, "stats.allocated");
}

HeapFigures heap_figures() {
  const Mallctl mallctl = jemalloc_ctl();
  if (!mallctl) return {};
  // One refresh ahead of the four reads keeps them to the same snapshot.
  new_epoch(mallctl);
  return {stat(mallctl, "stats.allocated"), stat(mallctl, "stats.active"), stat(mallctl, "stats.resident"),
          stat(mallctl, "stats.mapped")};
}

ProcessMemory process_memory(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  return {proc_kb(proc + "/smaps_rollup", "Rss:"), proc_kb(proc + "/smaps_rollup", "Pss:"),
          proc_kb(proc + "/status", "VmHWM:")};
}

}  // namespace plumeo
