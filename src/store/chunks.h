// Writing a document's text from its sections without joining it first:
// buffers are filled on the caller's core while a thread of their own
// writes the last one, each handed to the disk as soon as it is written.
#pragma once

#include "store/disk.h"

namespace plumeo::store {

// Writes the text as serialize would join it; errno or 0. The caller flushes.
int write_text(int fd, const WrittenText& text);

}  // namespace plumeo::store
