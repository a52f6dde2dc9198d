// What a running export shares with whoever waits for it: the steps it has
// reached, reported as they happen, and a flag that calls it off. A
// cancelled export kills its converters at once and writes nothing.
#pragma once

#include <atomic>
#include <functional>
#include <string_view>

namespace plumeo::exporter {

// The steps in their order: "read" (pandoc reads the text), "write" (pandoc
// writes the format), "retag" (languages by script), "draw" (the PDF's
// parts, `done` of `total` drawn), "join" (the parts made one PDF).
using Report = std::function<void(std::string_view step, int done, int total)>;

struct Watch {
  std::atomic<bool> cancelled{false};
  Report report;  // may be empty; called on the export's own threads

  void step(std::string_view name, int done, int total) const {
    if (report) report(name, done, total);
  }
};

// The error of an export called off by the writer.
inline constexpr std::string_view kCancelled = "vx:export-cancelled";

}  // namespace plumeo::exporter
