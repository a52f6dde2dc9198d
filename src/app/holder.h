// Which page holds the open document. Two tabs of browser mode reach one
// back end, and the store keeps one document: a page that opens a document
// while another page holds one first asks that page to send everything it
// holds, save and let go ("doc-moved"), so no text typed there is refused
// afterwards as belonging to a closed document. A page that names no tab
// (the command line, an older page) takes part in none of this.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "util/event_sink.h"

namespace plumeo {

// How long an opening page waits for the holder to let go: a holder that
// crashed never answers, and the open goes ahead after this.
inline constexpr std::chrono::milliseconds kHandOverPatience{3000};

class DocHolder {
 public:
  explicit DocHolder(EventSink& events, std::chrono::milliseconds patience = kHandOverPatience)
      : events_(events), patience_(patience) {}

  // Before `tab` opens a document: when another page holds one, emits
  // "doc-moved" {"tab": holder, "to": tab} and waits until it lets go or
  // the patience runs out. Never called under the store's lock.
  void take(const std::string& tab);
  // The open succeeded: `tab` holds the document now.
  void opened(const std::string& tab);
  // `tab` let go (after "doc-moved", or as its page closes).
  void release(const std::string& tab);
  // The document was closed: nobody holds it.
  void closed();
  std::string holder();

 private:
  EventSink& events_;
  const std::chrono::milliseconds patience_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string holder_;
};

}  // namespace plumeo
