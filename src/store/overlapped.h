// The overlapped write of a save: a new version goes into its staging file
// and to stable storage while spare cores do the rest. A text's sections are
// copied into one buffer while a thread writes the other (two buffers), bytes
// are fingerprinted while they are written, and the save's look at the file
// it will replace runs on a core of its own. One call; the threads start and
// end inside it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "store/disk.h"

namespace plumeo::store {

// What a write puts in the file: bytes, or a document's text written from
// its sections (then `bytes` is not used).
struct Outgoing {
  std::string_view bytes;
  std::shared_ptr<const WrittenText> text;
};

struct Flushed {
  int err = 0;      // errno of the write or the flush that failed, or 0
  Digest digest{};  // the fingerprint of `bytes`; a text is kept, not fingerprinted
};

// Writes `out` into `fd` and flushes it to stable storage. `beside`, when
// given, runs meanwhile on a thread of its own: beside the writing with more
// than two cores, beside the flush with two (not at all when the writing
// failed). Returns when all of it is done; the caller closes `fd`.
Flushed write_and_flush(int fd, const Outgoing& out, const std::function<void()>& beside);

}  // namespace plumeo::store
