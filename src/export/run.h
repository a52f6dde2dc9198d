// Running one converter: a child process in its own process group with its
// standard input fed from memory and its output collected, under a time
// limit. Every running converter is known, so the application's exit can
// stop them all.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "util/result.h"

namespace plumeo::exporter {

struct Invocation {
  std::string name;     // as messages call it: "pandoc"
  std::string program;  // its path
  std::vector<std::string> args;
  std::string cwd;      // empty: ours
  std::string input;    // written to its standard input, which is then closed
  std::chrono::milliseconds limit{0};
  // When valid, the input instead, known only later: the program starts
  // (and loads itself) meanwhile and is fed once it is there.
  std::shared_future<std::string> later = {};
  // When set and raised, the converter is killed at once and the answer is
  // "vx:export-cancelled".
  const std::atomic<bool>* cancel = nullptr;
  // Lines of its standard error that begin with "plumeo-progress " are
  // handed here (without that word) as they arrive, and left out of its
  // account of a failure.
  std::function<void(std::string_view)> progress = {};
};

// The bytes of its standard output when it exits with status 0. Otherwise a
// sentence naming the converter: it could not start, exited with a status or
// a signal (with the tail of its standard error), overran its limit, or was
// stopped because the application is exiting; or "vx:export-cancelled". In every case the process and
// whatever it started are gone when this returns. What it wrote to standard
// error on success is logged.
Result<std::string> run_converter(const Invocation& inv);

// Kills every running converter's process group and refuses new ones: the
// application is exiting.
void stop_converters();

}  // namespace plumeo::exporter
