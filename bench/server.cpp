/*
 * Runs the server binary as a child process in a temporary home and posts commands to it over
 * loopback HTTP. Construction blocks until the child prints a line, which supplies the port for
 * later calls.
 */
#include "server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace plumeo {

namespace fs = std::filesystem;

Server::Server() {
  std::string tmpl = (fs::temp_directory_path() / "plumeo-serve-XXXXXX").string();
  dir_ = mkdtemp(tmpl.data());
  int out[2];
  if (pipe(out) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) setenv(var, dir_.c_str(), 1);
    setenv("PLUMEO_TOKEN", kBenchToken, 1);
    setenv("PLUMEO_LOG", "error", 1);
    execl(PLUMEO_BINARY, PLUMEO_BINARY, "serve", "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held this write end, a child that exited silently would never give fgets an
  // end-of-file.
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char buf[512] = {};
  if (fgets(buf, sizeof buf, f)) {
    std::cmatch m;
    // From ":43817/" this takes 43817; with no match port_ stays 0.
    if (std::regex_search(buf, m, std::regex(R"(:(\d+)/)"))) port_ = std::stoi(m[1]);
  }
  fclose(f);
}

Server::~Server() {
  kill(pid_, SIGKILL);
  // Reaping the child first ensures it has stopped using the directory removed next.
  waitpid(pid_, nullptr, 0);
  fs::remove_all(dir_);
}

nlohmann::json Server::call(const std::string& command, const nlohmann::json& args, httplib::Client* client) const {
  httplib::Client own("127.0.0.1", port_);
  httplib::Client& c = client ? *client : own;
  auto res = c.Post(("/ipc/" + command).c_str(), {{"Authorization", std::string("Bearer ") + kBenchToken}},
                    args.dump(), "application/json");
  if (!res || res->status != 200) return {{"err", "http " + std::to_string(res ? res->status : -1)}};
  // Malformed JSON gives a discarded value instead of throwing.
  return nlohmann::json::parse(res->body, nullptr, false);
}

}  // namespace plumeo
