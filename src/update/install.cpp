/*
 * Installs a package as a new version folder and answers questions about the installed layout. All
 * state lives in the file system: the folders under the root and the link that names the current
 * one. An install unpacks into a hidden staging folder, renames that to the version's name, and
 * only then switches the link, so the link is never pointed at a half-unpacked folder. The version
 * name is checked before it becomes part of a path.
 */
#include "update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "update/run.h"
#include "util/log.h"

namespace plumeo::update {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCurrent = "current";
constexpr const char* kBinary = "plumeo";

std::string errno_text() { return std::strerror(errno); }

// Flushes the folder's entries, so that a rename in it survives a power cut. This is best effort:
// a failure is not reported.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A fresh, unpredictable folder in ROOT, so a half-unpacked package never
// carries a version's name.
Result<std::string> staging_folder(const std::string& root, const std::string& version) {
  // mkdtemp replaces the six X's in place. The folder sits in the root itself because the later
  // rename cannot cross file systems.
  std::string name = root + "/." + version + ".unpacking-XXXXXX";
  if (!::mkdtemp(name.data())) return Err{"cannot make a folder in " + root + ": " + errno_text()};
  return name;
}

Result<bool> unpack(const std::string& package, const std::string& into) {
  // Extracted files belong to the user running tar, even root. Folder modes are applied late, so a
  // read-only folder in the archive can still be filled.
  Result<Ran> ran = run_program("tar", {"-xf", package, "-C", into, "--no-same-owner", "--delay-directory-restore"});
  if (!ran) return Err{"cannot run tar: " + ran.error()};
  if (ran->status != 0) {
    std::string err = ran->err;
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    return Err{"the package does not unpack: " + err};
  }
  // lstat does not follow links, so a link named like the program is refused.
  struct stat st;
  const std::string binary = into + "/" + kBinary;
  if (::lstat(binary.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    return Err{"the package holds no plumeo program"};
  return true;
}

// Points ROOT/current at VERSION in one rename over the old link.
Result<bool> switch_current(const std::string& root, const std::string& version) {
  const std::string link = root + "/" + kCurrent;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // symlink cannot replace an existing link, so the new one is made under a temporary name and
    // renamed over the old. Its target is the bare version, resolved relative to the root.
    const std::string temp = link + ".switch-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand());
    if (::symlink(version.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return Err{"cannot make a link in " + root + ": " + errno_text()};
    }
    if (::rename(temp.c_str(), link.c_str()) != 0) {
      const std::string err = errno_text();
      ::unlink(temp.c_str());
      return Err{"cannot switch " + link + ": " + err};
    }
    sync_folder(root);
    return true;
  }
  return Err{"cannot make a link in " + root};
}

}  // namespace

std::optional<std::string> install_root() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // /proc/self/exe gives the path with links resolved: ROOT/1.4.0/plumeo leads to ROOT after two
  // steps up.
  const fs::path root = exe.parent_path().parent_path();
  const fs::path current = root / kCurrent;
  if (!fs::is_symlink(current, ec)) return std::nullopt;
  return root.string();
}

std::string current_binary(const std::string& root) { return root + "/" + kCurrent + "/" + kBinary; }

std::optional<std::string> installed_version(const std::string& root) {
  std::error_code ec;
  const std::string version = fs::read_symlink(fs::path(root) / kCurrent, ec).string();
  if (ec || !version_folder_ok(version)) return std::nullopt;
  struct stat st;
  const std::string binary = root + "/" + version + "/" + kBinary;
  if (::stat(binary.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) return std::nullopt;
  return version;
}

bool package_managed(const std::string& root) {
  struct stat st;
  return ::lstat((root + "/packaged").c_str(), &st) == 0;
}

bool version_folder_ok(std::string_view version) {
  if (version.empty() || version.size() > 64 || !std::isalnum(static_cast<unsigned char>(version[0]))) return false;
  for (const char c : version)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != '+') return false;
  // Slashes are already refused above; this also turns down names such as "1..2".
  return version.find("..") == std::string_view::npos;
}

Result<bool> install_package(const std::string& root, const std::string& version, const std::string& package) {
  if (!version_folder_ok(version)) return Err{"the version \"" + version + "\" cannot name a folder"};
  Result<std::string> staging = staging_folder(root, version);
  if (!staging) return Err{staging.error()};
  std::error_code ec;
  Result<bool> unpacked = unpack(package, *staging);
  if (!unpacked) {
    fs::remove_all(*staging, ec);
    return unpacked;
  }
  const fs::path target = fs::path(root) / version;
  // A folder of this version left by an earlier install that never became
  // current is replaced; the one that runs is never touched.
  if (fs::exists(fs::symlink_status(target, ec)) &&
      fs::read_symlink(fs::path(root) / kCurrent, ec).string() != version) {
    fs::remove_all(target, ec);
  }
  // If `version` is the current one, its filled folder is still there and this rename fails,
  // leaving it untouched.
  if (::rename(staging->c_str(), target.c_str()) != 0) {
    // Taken before the cleanup, which may change errno.
    const std::string err = errno_text();
    fs::remove_all(*staging, ec);
    return Err{"cannot put the new version in place: " + err};
  }
  sync_folder(root);
  Result<bool> switched = switch_current(root, version);
  // The unpacked folder stays behind on failure; a later install of that version replaces it, as
  // the link does not name it.
  if (!switched) return switched;
  logger("update")->info("version {} installed in {}", version, target.string());
  return true;
}

}  // namespace plumeo::update
