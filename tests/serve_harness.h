// A real `plumeo serve` child for the browser-mode tests, with its own home,
// XDG folders and front end, and the event stream as a page reads it.
#pragma once

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "testing.h"

namespace plumeo::testing {

inline constexpr const char* kToken = "test-token-0123456789abcdefghijkl";

// A socket connected to `port` on the loopback interface (-1 when it cannot be).
inline int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

// How the child starts; tests change the fields they care about.
struct Launch {
  std::vector<std::string> args = {"--port", "0"};
  std::string token = kToken;  // empty: PLUMEO_TOKEN unset
  std::vector<std::pair<std::string, std::string>> env;
  // Shared by runs that must see each other's configuration folder.
  std::shared_ptr<TempDir> dir = std::make_shared<TempDir>();
};

class Serve {
 public:
  explicit Serve(Launch launch = {}) : launch_(std::move(launch)) {
    namespace fs = std::filesystem;
    const TempDir& d = *launch_.dir;
    fs::create_directories(d.file("ui/assets"));
    std::ofstream(d.file("ui/index.html")) << "<!doctype html><title>Plumeo</title>";
    std::ofstream(d.file("ui/assets/app.js")) << "console.log(1)";
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      setenv("HOME", d.path().c_str(), 1);
      setenv("XDG_CONFIG_HOME", d.file("config").c_str(), 1);
      setenv("XDG_DATA_HOME", d.file("data").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", d.file("run").c_str(), 1);
      setenv("PLUMEO_UI_DIR", d.file("ui").c_str(), 1);
      launch_.token.empty() ? unsetenv("PLUMEO_TOKEN") : setenv("PLUMEO_TOKEN", launch_.token.c_str(), 1);
      for (const auto& [k, v] : launch_.env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv = {const_cast<char*>(PLUMEO_BINARY), const_cast<char*>("serve")};
      for (std::string& a : launch_.args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(PLUMEO_BINARY, argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    err_fd_ = err[0];
    FILE* f = fdopen(out[0], "r");
    char buf[512] = {};
    if (fgets(buf, sizeof buf, f)) line_ = buf;
    fclose(f);
    std::smatch m;
    if (std::regex_search(line_, m, std::regex(R"(:(\d+)/)"))) port_ = std::stoi(m[1]);
  }
  ~Serve() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) close(err_fd_);
  }
  Serve(const Serve&) = delete;
  Serve& operator=(const Serve&) = delete;

  const std::string& line() const { return line_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const TempDir& dir() const { return *launch_.dir; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string bearer() const { return "Bearer " + launch_.token; }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(20, 0);
    return c;
  }
  // The command's envelope, with the right token.
  nlohmann::json call(const std::string& command, const std::string& args = "{}") const {
    auto res = client().Post(("/ipc/" + command).c_str(), {{"Authorization", bearer()}}, args, "application/json");
    if (!res || res->status != 200) return {{"http", res ? res->status : -1}};
    return nlohmann::json::parse(res->body);
  }
  // Waits for the process to end; its exit status, or -1 when it outlives `limit`.
  int wait_exit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // Standard error so far; call after the process has ended.
  std::string errors() {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(err_fd_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
  }

 private:
  Launch launch_;
  pid_t pid_ = -1;
  int port_ = 0;
  int err_fd_ = -1;
  bool exited_ = false;
  std::string line_;
};

// The event stream as a page reads it, collected on a thread of its own that
// ends when the server's connection does (the state outlives the Stream).
class Stream {
 public:
  explicit Stream(const Serve& s, bool wait_connected = true) : state_(std::make_shared<State>()) {
    std::thread([state = state_, port = s.port()] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(60, 0);
      c.Get((std::string("/events?token=") + kToken).c_str(), [state](const char* data, size_t n) {
        std::lock_guard lock(state->mu);
        state->text.append(data, n);
        state->cv.notify_all();
        return true;
      });
      std::lock_guard lock(state->mu);
      state->ended = true;
      state->cv.notify_all();
    }).detach();
    if (wait_connected) {
      EXPECT_TRUE(wait_for(": connected"));
    }
  }

  bool wait_for(const std::string& piece, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, limit, [&] { return state_->text.find(piece) != std::string::npos; });
  }
  // True once the server has ended the stream.
  bool wait_ended(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, limit, [&] { return state_->ended; });
  }
  std::string text() {
    std::lock_guard lock(state_->mu);
    return state_->text;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::string text;
    bool ended = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace plumeo::testing
