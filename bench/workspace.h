// A temporary folder for a benchmark's files, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace plumeo {

struct Workspace {
  std::string dir;
  Workspace() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "plumeo-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  ~Workspace() { std::filesystem::remove_all(dir); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

}  // namespace plumeo
