// The local API's shared state: the writer's current context, and the cursor
// injections handed to the window and awaiting its claim. A cursor injection
// gets a ticket, goes out as "vokko-inject", and its HTTP request waits for
// the window's `inject_ack`, which records the claim in the ledger first.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "api/ledger.h"
#include "util/event_sink.h"
#include "util/result.h"

namespace plumeo::store {
class DocState;
}

namespace plumeo::api {

using namespace std::chrono_literals;

// How long a cursor injection waits for the window's claim.
inline constexpr std::chrono::milliseconds kWindowWait = 5s;

class ApiShared {
 public:
  ApiShared(EventSink& events, store::DocState& docs, Ledger& ledger,
            std::chrono::milliseconds window_wait = kWindowWait)
      : events_(events), docs_(docs), ledger_(ledger), window_wait_(window_wait) {}

  Json context();
  void set_context(Json context);

  EventSink& events() { return events_; }
  store::DocState& docs() { return docs_; }
  Ledger& ledger() { return ledger_; }

  // Hands a cursor injection to the window and waits for its claim; the
  // failure's message, or nothing when the window took the text.
  Status deliver_to_window(Json payload);
  // `inject_ack`: true when the claim was accepted and recorded.
  bool claim(const std::string& ticket, bool ok);
  // Called after the first accepted claim of the run (starts the janitor).
  std::function<void()> on_first_claim;

 private:
  struct Pending {
    std::shared_ptr<std::promise<bool>> answer;
    Json payload;
  };

  EventSink& events_;
  store::DocState& docs_;
  Ledger& ledger_;
  const std::chrono::milliseconds window_wait_;

  std::mutex context_mu_;
  Json context_ = Json{{"doc", nullptr}};

  // Held for the whole claim, the ledger write included, so a request cannot
  // time out between the recording of a claim and the delivery of its answer.
  std::mutex pending_mu_;
  std::map<std::string, Pending> pending_;
  std::atomic<uint64_t> next_ticket_{0};
  std::atomic<bool> claimed_once_{false};
};

}  // namespace plumeo::api
