// Handing work to the GTK main thread, where every GTK and WebKit call must
// run. Commands run on workers; they post here and, for dialogs and the
// clipboard, wait for the answer.
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace plumeo::gtk {

// Runs `job` on the main thread soon (at once when called there).
void on_main(std::function<void()> job);

// Starts `start` on the main thread and waits for the value it hands to its
// callback. Gives nothing when `closing` becomes true first (the window is
// going away and the callback may never come). Never call on the main thread.
template <class T>
std::optional<T> wait_on_main(std::function<void(std::function<void(T)>)> start, const std::atomic<bool>& closing) {
  auto promise = std::make_shared<std::promise<T>>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::future<T> future = promise->get_future();
  on_main([start = std::move(start), promise, done] {
    start([promise, done](T value) {
      if (!done->exchange(true)) promise->set_value(std::move(value));
    });
  });
  while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (closing.load()) return std::nullopt;
  return future.get();
}

}  // namespace plumeo::gtk
