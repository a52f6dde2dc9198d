// One named logger per module, writing to standard error. PLUMEO_LOG=debug
// (or any spdlog level name) sets the level; the default is info.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace plumeo {

std::shared_ptr<spdlog::logger> logger(const std::string& module);

}  // namespace plumeo
