// A real `plumeo serve` for benchmarks: started in a temporary home of its
// own, driven through its HTTP commands, killed and cleaned up at the end.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>

namespace plumeo {

inline constexpr const char* kBenchToken = "bench-token-0123456789abcdefghijklmnop";

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& dir() const { return dir_; }

  // The envelope of one call on `client` (a fresh one when null).
  nlohmann::json call(const std::string& command, const nlohmann::json& args, httplib::Client* client = nullptr) const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace plumeo
