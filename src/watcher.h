// Watches the open document's folder for changes made by other programs.
// Events arrive on the watcher's own thread and go through the store's gate
// (announce_external_change), which holds the document and tells the front
// end. At most one document is watched at a time.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "store/state.h"

namespace plumeo {

class DocWatcher {
 public:
  explicit DocWatcher(store::DocState& state);
  ~DocWatcher();
  DocWatcher(const DocWatcher&) = delete;
  DocWatcher& operator=(const DocWatcher&) = delete;

  // Replaces the current watch; checks the file once at once, so that a
  // change made before the watch began is not missed.
  Result<store::Json> watch_document(const std::string& path);
  Result<store::Json> unwatch_document();

 private:
  class Active;
  store::DocState& state_;
  std::mutex mu_;  // never held while the store's lock is taken, except by watch_document
  std::unique_ptr<Active> active_;
  std::string path_;
};

}  // namespace plumeo
