// The local API's HTTP server on the loopback interface: one thread takes
// the requests one at a time, each only once it has arrived whole (a slow
// or idle client is dropped at its deadline without ever holding that
// thread), and closes each connection after its answer. It binds 127.0.0.1:8737 when
// that port is free, else any free loopback port, and names it in api.json.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/shared.h"
#include "util/result.h"

namespace plumeo::api {

inline constexpr uint16_t kApiPort = 8737;

class ApiServer {
 public:
  // Start-up after the shared state: folder, token, bind, api.json, thread.
  // `preferred` 0 goes straight to any free port.
  static Result<std::unique_ptr<ApiServer>> start(ApiShared& shared, uint16_t preferred = kApiPort);
  // Stops serving and joins the thread (the process's end, and tests).
  ~ApiServer();
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  struct Impl;
  ApiServer(std::unique_ptr<Impl> impl, uint16_t port, std::string token);

  std::unique_ptr<Impl> impl_;
  uint16_t port_;
  std::string token_;
};

}  // namespace plumeo::api
