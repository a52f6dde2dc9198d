/*
 * Creates spdlog loggers on first request and returns the registered one afterwards.
 */
#include "util/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>
#include <mutex>

namespace plumeo {

std::shared_ptr<spdlog::logger> logger(const std::string& module) {
  static std::mutex mu;
  // Lookup and creation share one lock, since spdlog throws when a name is registered twice.
  std::lock_guard lock(mu);
  if (auto existing = spdlog::get(module)) return existing;
  auto made = spdlog::stderr_color_mt(module);
  const char* level = std::getenv("PLUMEO_LOG");
  made->set_level(level ? spdlog::level::from_str(level) : spdlog::level::info);
  return made;
}

}  // namespace plumeo
