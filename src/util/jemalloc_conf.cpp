// jemalloc's settings, read at start-up. A book-length document makes
// blocks of ten megabytes and more (its text, a snapshot); by default
// jemalloc gives such blocks back to the system at once, and each use then
// faults the same pages in again (a 10 MB save took 3× longer when it still
// joined the text). Here they share the ordinary arenas and are handed
// back a second after they were freed, by jemalloc's own thread even while
// the process sleeps (started by the shells: util/heap.h): pages merely marked free (MADV_FREE) still counted
// as the server's, and opening a 50 MB book left 630 MB resident (690 MB
// once opened again) where it now settles at 340 MB (315 MB).
// Huge pages where the kernel offers them: opening a book touches some 100 MB
// for the first time, and 4 KB faults were a third of a fresh open's time.
// Four arenas, not four per core: with huge pages every arena a thread
// touches holds whole 2 MB pages, and the window's ~30 GTK/WebKit threads
// spread over 60 arenas held 70-120 MB of them (a 1 MB essay's window: 205
// MB PSS in this process, 122 MB with four). Each thread's cache still
// takes most allocations without the arena's lock.
extern "C" {
// NOLINTNEXTLINE: the name is jemalloc's.
const char* malloc_conf =
    "oversize_threshold:0,dirty_decay_ms:1000,muzzy_decay_ms:0,thp:always,narenas:4";
}
