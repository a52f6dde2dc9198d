// jemalloc's settings, read at start-up. A book-length document makes
// blocks of ten megabytes and more (its text, a save's bytes, a snapshot);
// by default jemalloc gives such blocks back to the system at once, and
// every save then faults the same pages in again (a 10 MB save took 3×
// longer). Here they share the ordinary arenas, and pages freed long ago
// are handed back lazily (MADV_FREE), which the kernel reclaims under pressure.
// Huge pages where the kernel offers them: opening a book touches some 100 MB
// for the first time, and 4 KB faults were a third of a fresh open's time.
// Four arenas, not four per core: with huge pages every arena a thread
// touches holds whole 2 MB pages, and the window's ~30 GTK/WebKit threads
// spread over 60 arenas held 70-120 MB of them (a 1 MB essay's window: 205
// MB PSS in this process, 122 MB with four). Each thread's cache still
// takes most allocations without the arena's lock.
extern "C" {
// NOLINTNEXTLINE: the name is jemalloc's.
const char* malloc_conf = "oversize_threshold:0,muzzy_decay_ms:-1,thp:always,narenas:4";
}
