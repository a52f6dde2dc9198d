/*
 * Checks for a release through gh and installs one through HTTP. A check reads the latest release
 * and adds whether this copy could install it, so a blocked copy still learns of the release. An
 * install gets the token, checks the build, reads the manifest and goes on only for a newer
 * version that is not installed yet. The package then passes through a temporary file in the
 * install root: downloaded, flushed, verified, and only after that handed to install_package. A
 * failing stage returns at once, so later stages may rely on what earlier ones checked.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "update/install.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/version.h"
#include "util/http.h"
#include "util/log.h"

namespace plumeo::update {

using http::download_to;
using http::fetch_text;
using http::Headers;
using http::may_carry_token;
using http::same_origin;
namespace {

constexpr size_t kMaxManifestBytes = 1 << 20;
constexpr const char* kAcceptBytes = "Accept: application/octet-stream";

// Command output usually ends in a newline, which must not get into the Authorization header. For
// " ab\n" first is 1 and the last kept position is 2, so substr(1, 2) gives "ab"; blank text gives
// "".
std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// What to do when the folder of the versions is not ours to write.
std::string not_writable(const std::string& root, const std::string& why) {
  return "cannot write in " + root + " (" + why +
         "): this copy belongs to another user or to the system; update it as it was installed, as the "
         "owner of " + root + " (make install, or the package manager)";
}

// What the build needs before any request is made.
Result<PublicKey> builder_checks(const UpdateConfig& c) {
  if (c.settings.manifest.empty()) return Err{"vx:update-builder no update manifest address was built in"};
  if (!may_carry_token(c.settings.manifest))
    return Err{"vx:update-builder the manifest address must use https: " + c.settings.manifest};
  // This must come before the dereference below. install_update and download_and_install also
  // dereference install_root without a test of their own, relying on this check having passed.
  if (!c.install_root)
    return Err{"vx:update-builder this copy of Plumeo was not installed with `make install` and cannot replace itself"};
  if (package_managed(*c.install_root))
    return Err{"vx:update-builder this copy was installed by the package manager, which updates it"};
  Result<PublicKey> key = read_public_key(c.settings.pubkey);
  if (!key) return Err{"vx:update-builder " + key.error()};
  return key;
}

// A download file beside the versions, removed however the install ends.
class DownloadFile {
 public:
  explicit DownloadFile(const std::string& root) : path_(root + "/.download-XXXXXX") {
    // mkostemp writes the chosen name over the X characters in path_, so path() and the destructor
    // see the real file name.
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      err_ = errno;
      error_ = std::strerror(errno);
    }
  }
  ~DownloadFile() {
    if (fd_ >= 0) ::close(fd_);
    // error_ is empty only when the file was made, so a failed attempt does not unlink a name it
    // never created.
    if (error_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  int err() const { return err_; }

 private:
  std::string path_, error_;
  int fd_ = -1, err_ = 0;
};

Result<bool> download_and_install(const UpdateConfig& c, const Manifest& m, const PublicKey& key,
                                  const Headers& with_token, const ProgressEvent& progress) {
  // The version, address and signature come from the manifest, so they are checked before anything
  // touches the disk: a refusal here leaves no download file behind.
  if (!version_folder_ok(m.version)) return Err{"vx:update-install the version \"" + m.version + "\" cannot name a folder"};
  if (!may_carry_token(m.url)) return Err{"vx:update-install the package address must use https: " + m.url};
  if (m.signature.empty()) return Err{"vx:update-install the package is not signed"};
  DownloadFile file(*c.install_root);
  // Missing permission and a read-only file system get advice on who should update. Other causes,
  // such as a full disk, fall through to the plain system text.
  if (file.fd() < 0 && (file.err() == EACCES || file.err() == EPERM || file.err() == EROFS))
    return Err{"vx:update-install " + not_writable(*c.install_root, file.error())};
  if (file.fd() < 0) return Err{"vx:update-install cannot make a download file: " + file.error()};
  // The manifest is not signed: a package address on another host than the
  // one the build names gets no token (the signature still guards the bytes).
  const Headers headers = same_origin(m.url, c.settings.manifest) ? with_token : Headers{kAcceptBytes};
  // Starting at -1 lets 0 percent be reported too. With a size of 1000, calls at 5, 9 and 12 bytes
  // give 0, 0 and 1, so progress runs twice.
  int last = -1;
  Result<bool> got = download_to(m.url, headers, file.fd(), [&](uint64_t received, std::optional<uint64_t> size) {
    if (!size) return;  // no announced size, no percentages
    const int pct = percent_of(received, *size);
    if (pct != last && progress) progress(m.version, pct);
    last = pct;
  });
  if (!got) return Err{"vx:update-install " + got.error()};
  // Write errors that the system delayed surface here, before the file is read back by its path.
  if (::fsync(file.fd()) != 0) return Err{"vx:update-install " + std::string(std::strerror(errno))};
  // This must stay ahead of install_package: until the signature matches, the file holds whatever
  // the server sent.
  Result<bool> verified = verify_file(file.path(), m.signature, key);
  if (!verified) return Err{"vx:update-install " + verified.error()};
  Result<bool> installed = install_package(*c.install_root, m.version, file.path());
  if (!installed) return Err{"vx:update-install " + installed.error()};
  return true;
}

}  // namespace

UpdateConfig running_config() { return {build_settings(), PLUMEO_VERSION, install_root()}; }

int percent_of(uint64_t received, uint64_t size) {
  // The division rounds down, so 999 of 1000 gives 99. A size of 0 is divided as 1: 0 received
  // gives 0, and 5 received gives 500, which the next line caps at 100.
  const uint64_t pct = received * 100 / std::max<uint64_t>(size, 1);
  return static_cast<int>(std::min<uint64_t>(pct, 100));
}

// The first reason that applies wins, and the optional root is tested before it is used. The key
// is only looked at for being present here; builder_checks also parses it during an install.
std::optional<Blocked> install_blocked(const UpdateConfig& c) {
  if (c.settings.manifest.empty() || c.settings.pubkey.empty() || !may_carry_token(c.settings.manifest))
    return Blocked{"build", ""};
  if (!c.install_root) return Blocked{"copy", ""};
  if (package_managed(*c.install_root)) return Blocked{"package", ""};
  if (::access(c.install_root->c_str(), W_OK) != 0) return Blocked{"folder", *c.install_root};
  return std::nullopt;
}

Result<UpdateInfo> check_update(const UpdateConfig& c) {
  Result<std::string> out = gh_output({"api", "repos/" + c.settings.repo + "/releases/latest"}, c.gh_candidates);
  if (!out) return Err{out.error()};
  Result<UpdateInfo> info = read_release(*out, c.current_version);
  if (!info) return info;
  const std::optional<Blocked> blocked = install_blocked(c);
  info->installable = !blocked;
  if (blocked) {
    info->blocked = blocked->reason;
    info->folder = blocked->folder;
  }
  return info;
}

Result<bool> install_update(const UpdateConfig& c, const ProgressEvent& progress) {
  Result<std::string> out = gh_output({"auth", "token"}, c.gh_candidates);
  if (!out) return Err{out.error()};
  const std::string token = trimmed(*out);
  // The key is parsed before the manifest is fetched, so a build that could not verify a package
  // stops early. These checks also establish that the manifest address may carry the token sent
  // below.
  Result<PublicKey> key = builder_checks(c);
  if (!key) return Err{key.error()};
  const Headers headers = {"Authorization: token " + token, kAcceptBytes};

  Result<std::string> text = fetch_text(c.settings.manifest, headers, kMaxManifestBytes);
  if (!text) return Err{"vx:update-manifest " + text.error()};
  Result<Manifest> m = read_manifest(*text);
  if (!m) return Err{"vx:update-manifest " + m.error()};
  // An equal version ends here as well as an older one: "1.2" against "1.2.0" is not newer, since
  // a missing part counts as 0.
  if (!version_newer(m->version, c.current_version)) return Err{"vx:update-none"};
  if (installed_version(*c.install_root) == m->version) {
    logger("update")->info("version {} is installed already; the restart switches to it", m->version);
    return true;
  }
  logger("update")->info("installing version {} from {}", m->version, m->url);
  Result<bool> done = download_and_install(c, *m, *key, headers, progress);
  if (!done) logger("update")->warn("install of version {} failed: {}", m->version, done.error());
  return done;
}

}  // namespace plumeo::update
