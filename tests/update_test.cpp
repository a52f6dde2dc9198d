// The updater against a fake `gh` (tests/fake_gh/gh) and a manifest server on
// 127.0.0.1 serving a package signed here with a fresh minisign key: version
// comparison, the gh candidates, the manifest, signatures, the switch of the
// installed version, progress, and the access token kept out of every log line.
#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "testing.h"
#include "util/http.h"
#include "update/gh.h"
#include "update/install.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/updater.h"
#include "update/version.h"
#include "util/log.h"

namespace plumeo::update {
namespace {

namespace fs = std::filesystem;
using plumeo::testing::put;
using plumeo::testing::slurp;
using plumeo::testing::TempDir;

// PLUMEO_TEST_DATA is a string macro defined outside this file; the script is reached from its
// parent folder, so moving either folder breaks the gh tests.
const std::string kFakeGh = std::string(PLUMEO_TEST_DATA) + "/../fake_gh/gh";
// A plain pointer, so that `kToken + 4` in TearDown() is the same token without its first four
// characters, "gho_".
constexpr const char* kToken = "gho_FAKE0123456789secretTOKEN";

// Gives the command's exit code, or -1 when it did not exit normally (killed by a signal, or never
// started). Callers compare the result with 0, so both kinds of failure stop the test.
int sh(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Environment variables set for one test and put back after it.
class Env {
 public:
  // The old value must be saved before setenv() replaces it, or the destructor would put the
  // test's own value back.
  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  // An empty optional means the variable did not exist, so it is unset again; setting it to ""
  // would leave a different environment for the next test.
  ~Env() {
    for (const auto& [name, value] : saved_)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

 private:
  // The first call for a name decides what is saved. Tests set FAKE_GH_RELEASE repeatedly in a
  // loop, and saving again would record the value of the previous round.
  void remember(const std::string& name) {
    if (saved_.contains(name)) return;
    // The text getenv() points at may change with the next setenv(), so it is copied into a string
    // at once.
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(UpdateVersion, ComparesPartByPartAsNumbers) {
  struct Case {
    const char* latest;
    const char* current;
    bool newer;
  } cases[] = {
      {"0.9.0", "0.8.3", true},    {"0.8.3", "0.8.3", false},  {"0.8.3.1", "0.8.3", true},
      {"0.10.0", "0.8.3", true},   {"0.8.2", "0.8.3", false},  {"0.8", "0.8.0", false},
      {"0.8.3", "0.8.3.0", false}, {"1.x", "1.0", false},      {"0.8.4-beta", "0.8.3", true},
      {"0.8.3-rc9", "0.8.3", false}, {"99999999999999999999999.0", "0.1", false},  // too big for 64 bits: 0
      {"", "0.0.0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(version_newer(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
  // Leading letters v are all removed, not just one.
  EXPECT_EQ(strip_v("vv0.9.0"), "0.9.0");
}

class UpdateGh : public ::testing::Test {
 protected:
  // The three settings are the repository, the manifest address and the public key. The last two
  // stay empty and there is no install root: asking for the latest release needs neither, and
  // UpdateInstall has its own config() that fills them in.
  UpdateConfig config(const std::vector<std::string>& candidates = {kFakeGh}) {
    UpdateConfig c{{"owner/name", "", ""}, "0.8.3", std::nullopt};
    c.gh_candidates = candidates;
    return c;
  }
  TempDir dir_;
  Env env_;
};

TEST_F(UpdateGh, CheckUpdateReadsTheLatestReleaseTag) {
  struct Case {
    const char* tag;
    const char* latest;
    bool newer;
  } cases[] = {{"v0.9.0", "0.9.0", true}, {"0.8.3", "0.8.3", false}, {"v0.8.3.1", "0.8.3.1", true},
               {"0.10.0", "0.10.0", true}};
  env_.set("FAKE_GH_LOG", dir_.file("gh.log"));
  for (const Case& c : cases) {
    env_.set("FAKE_GH_RELEASE", std::string(R"({"tag_name": ")") + c.tag + R"(", "html_url": "https://h/r"})");
    Result<UpdateInfo> info = check_update(config());
    ASSERT_TRUE(info) << c.tag << ": " << info.error();
    EXPECT_EQ(info->current, "0.8.3");
    EXPECT_EQ(info->latest, c.latest);
    EXPECT_EQ(info->newer, c.newer) << c.tag;
    EXPECT_EQ(info->url, "https://h/r");
  }
  // The fake writes its arguments to this log. The loop ran it for several tags, so the check
  // looks at the start of the file, where the first call is.
  EXPECT_TRUE(slurp(dir_.file("gh.log")).starts_with("api repos/owner/name/releases/latest\n"));
}

// Valid JSON of the wrong shape is an error about the tag: no tag, a tag that is a number, or an
// array instead of an object. Text that is not JSON at all gives the parse error, whose prefix
// ends in a space because details follow it.
TEST_F(UpdateGh, ReleasesWithoutATagOrNotJsonAreRefused) {
  struct Case {
    const char* release;
    const char* error_prefix;
  } cases[] = {
      {R"({"html_url": "https://h/r"})", "vx:update-no-tag"},
      {R"({"tag_name": 9, "html_url": "https://h/r"})", "vx:update-no-tag"},
      {R"(["v1.0"])", "vx:update-no-tag"},
      {"<html>rate limited</html>", "vx:update-parse "},
  };
  for (const Case& c : cases) {
    env_.set("FAKE_GH_RELEASE", c.release);
    Result<UpdateInfo> info = check_update(config());
    ASSERT_FALSE(info) << c.release;
    EXPECT_TRUE(info.error().starts_with(c.error_prefix)) << c.release << " → " << info.error();
  }
  // read_release() is called directly here, without running gh. A missing html_url is no error,
  // unlike a missing tag: the address is simply left empty.
  Result<UpdateInfo> no_url = read_release(R"({"tag_name": "v1"})", "0.1");
  ASSERT_TRUE(no_url);
  EXPECT_EQ(no_url->url, "");
}

TEST_F(UpdateGh, CommandNotFoundFallsThroughToTheNextCandidate) {
  // "gh" on the search path is a shell's stand-in for a gh that is not installed.
  fs::create_directories(dir_.file("path"));
  fs::create_symlink(kFakeGh, dir_.file("path/gh"));
  // The test's folder comes first, so a bare "gh" finds the link there even on a machine with a
  // real gh. The system folders stay on the path for the programs the script itself needs.
  env_.set("PATH", dir_.file("path") + ":/usr/bin:/bin");
  // The link and kFakeGh are the same script. This names the folder in which it has to act as a
  // missing command, while the same script called by its full path still answers.
  env_.set("FAKE_GH_MISSING_IN", dir_.file("path"));
  env_.set("FAKE_GH_RELEASE", R"({"tag_name": "v0.9.0"})");
  // The first candidate acts as not found and the second does not exist, so the answer has to come
  // from the third.
  Result<UpdateInfo> info = check_update(config({"gh", dir_.file("nowhere/gh"), kFakeGh}));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->latest, "0.9.0");

  // The last candidate is now a folder, which cannot be run. With no candidate left, the error
  // says that gh is missing rather than that it failed.
  Result<UpdateInfo> none = check_update(config({"gh", dir_.file("nowhere/gh"), dir_.file("path")}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "vx:update-gh-missing");
}

// A gh that runs and fails is not a missing gh. The list has a second candidate to fall through
// to, yet the error must carry gh's own message and not vx:update-gh-missing.
TEST_F(UpdateGh, OtherFailuresStopWithGhsWords) {
  env_.set("FAKE_GH_FAIL", "HTTP 404: Not Found (https://api.github.com/repos/owner/name/releases/latest)");
  Result<std::string> out = gh_output({"api", "repos/owner/name/releases/latest"}, std::vector{kFakeGh, kFakeGh});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(),
            "vx:update-gh-failed HTTP 404: Not Found (https://api.github.com/repos/owner/name/releases/latest)");
}

// ── Installing ────────────────────────────────────────────────────────

// A manifest server on 127.0.0.1: /manifest.json, the package whole, cut off
// half way, or without an announced size. It records the headers it got.
class ManifestServer {
 public:
  // Routes are registered before the thread starts listening. The handlers capture `this` and read
  // manifest_ and package_ when a request arrives, so a test can replace either between two
  // installs.
  ManifestServer() {
    server_.Get("/manifest.json", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content(manifest_, "application/json");
    });
    server_.Get("/pkg.tar.gz", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content(package_, "application/octet-stream");
    });
    server_.Get("/cut.tar.gz", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      // The full size is announced but half of it is sent, so the client can tell that the body is
      // incomplete.
      res.set_content_provider(package_.size(), "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // With 1000 bytes, the first call (offset 0) writes 500 and the
                                 // second (offset 500) returns false, which makes httplib give up
                                 // the response.
                                 if (offset >= package_.size() / 2) return false;  // the connection drops
                                 sink.write(package_.data(), package_.size() / 2);
                                 return true;
                               });
    });
    server_.Get("/unsized.tar.gz", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
        // Chunked transfer carries no Content-Length. A package of 10000 bytes goes out as 4096,
        // 4096 and 1808; at offset 10000 done() ends the body properly, so this download is
        // complete although its size was never announced.
        if (offset < package_.size()) sink.write(package_.data() + offset, std::min<size_t>(4096, package_.size() - offset));
        else sink.done();
        return true;
      });
    });
    // The system picks a free port, so the tests do not depend on a fixed one. The port has to be
    // known before url() is used, hence binding here and not in the thread.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound already: a request before the loop starts waits in the backlog.
  }
  ~ManifestServer() {
    // stop() makes listen_after_bind() return; join() without it would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Set these before the request that should see them.
  std::string manifest_, package_;
  // Parallel lists in order of arrival: index i in both belongs to the same request. A header that
  // was not sent is recorded as "".
  std::vector<std::string> authorizations, accepts;

 private:
  void note(const httplib::Request& req) {
    // httplib runs handlers on its own worker threads, so the lists are filled under a lock.
    std::lock_guard lock(mu_);
    authorizations.push_back(req.get_header_value("Authorization"));
    accepts.push_back(req.get_header_value("Accept"));
  }
  httplib::Server server_;
  std::mutex mu_;
  int port_ = 0;
  std::thread thread_;
};

// SetUp() builds an installed 0.8.3, a signed 0.9.0 package and a key pair. A test then chooses
// the manifest, runs install() and compares layout() with the folder it expects. TearDown()
// searches the captured log for the token, so that check covers every test of this fixture.
class UpdateInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the fake gh gives as its access token; an empty value stands for a gh that is logged
    // out.
    env_.set("FAKE_GH_TOKEN", kToken);
    // The installed layout: ROOT/0.8.3/plumeo, ROOT/current -> 0.8.3.
    root_ = dir_.file("root");
    fs::create_directories(root_ + "/0.8.3/ui");
    put(root_ + "/0.8.3/plumeo", "#!/bin/sh\necho 0.8.3\n");
    fs::permissions(root_ + "/0.8.3/plumeo", fs::perms::owner_all);
    // The link target is relative, so reading the link gives "0.8.3" and not a full path. layout()
    // relies on this.
    fs::create_directory_symlink("0.8.3", root_ + "/current");
    // The new version's package and a key of our own.
    fs::create_directories(dir_.file("pkg/ui"));
    put(dir_.file("pkg/plumeo"), "#!/bin/sh\necho 0.9.0\n");
    fs::permissions(dir_.file("pkg/plumeo"), fs::perms::owner_all);
    put(dir_.file("pkg/ui/index.html"), "<!doctype html>");
    // -C enters the folder first, so the archive has plumeo and ui at its top level with no folder
    // around them.
    ASSERT_EQ(sh("tar -czf " + dir_.file("pkg.tar.gz") + " -C " + dir_.file("pkg") + " plumeo ui"), 0);
    server_.package_ = slurp(dir_.file("pkg.tar.gz"));
    // These steps use ASSERT because without a key or a signature the tests' expectations would
    // mean nothing.
    ASSERT_EQ(make_key("key"), 0);
    ASSERT_EQ(sign("key", ""), 0);
    // Every log line of the run, to look for the token in.
    for (const char* module : {"update", "app"}) {
      auto log = logger(module);
      // The loggers outlive the test, so TearDown() has to take this sink out again. Trace level
      // lets the most detailed lines reach it too.
      log->sinks().push_back(sink_);
      log->set_level(spdlog::level::trace);
    }
  }
  void TearDown() override {
    for (const char* module : {"update", "app"}) {
      auto& sinks = logger(module)->sinks();
      // The sink writes to logged_ by reference, and logged_ dies with the fixture. Left in place,
      // the next log line would write to a destroyed stream.
      sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    EXPECT_EQ(logged_.str().find(kToken), std::string::npos) << logged_.str();
    // Catches a line that cut or masked the "gho_" prefix but still printed the rest.
    EXPECT_EQ(logged_.str().find(kToken + 4), std::string::npos) << "a part of the token was logged";
  }

  // -W makes a key without a password, so neither this command nor sign() stops to ask for one.
  int make_key(const std::string& name) {
    return sh("minisign -G -W -f -p " + dir_.file(name + ".pub") + " -s " + dir_.file(name + ".key") + " >/dev/null");
  }
  // The output is always pkg.sig, so a second call replaces the first signature; read the file
  // beforehand if both are needed. The -t text is the trusted comment, which minisign signs as
  // well.
  int sign(const std::string& key, const std::string& flags) {
    return sh("minisign -S " + flags + " -s " + dir_.file(key + ".key") + " -m " + dir_.file("pkg.tar.gz") + " -x " +
              dir_.file("pkg.sig") + " -t 'plumeo 0.9.0' >/dev/null");
  }

  // `path` is a route of the test server. The signature may be the whole multi-line .sig text,
  // since dump() escapes its line breaks.
  std::string manifest(const std::string& version, const std::string& path, const std::string& signature) {
    nlohmann::json m = {{"version", version},
                        {"notes", "n"},
                        {"pub_date", "2026-12-01T00:00:00Z"},
                        {"platforms", {{kPlatform, {{"url", server_.url(path)}, {"signature", signature}}}}}};
    return m.dump();
  }

  // The key file is read at each call and passed on whole, with its comment line.
  UpdateConfig config() {
    UpdateConfig c{{"owner/name", server_.url("/manifest.json"), slurp(dir_.file("key.pub"))}, "0.8.3", root_};
    c.gh_candidates = {kFakeGh};
    return c;
  }

  Result<bool> install() {
    // Cleared so that progress_ describes the latest install alone.
    progress_.clear();
    Result<bool> done = install_update(config(), [&](const std::string& v, int pct) {
      // The callback gets the version without a leading v, even when the manifest says "v0.9.0".
      EXPECT_EQ(v, "0.9.0");
      progress_.push_back(pct);
    });
    if (!done) {
      EXPECT_EQ(done.error().find(kToken), std::string::npos);
    }
    return done;
  }

  // What ROOT holds, by name, and where `current` points.
  std::string layout() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_)) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to make the text
    // comparable. Since everything in ROOT is listed, leftovers of a failed install would show up
    // too.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out + "→ " + fs::read_symlink(root_ + "/current").string();
  }

  TempDir dir_;
  Env env_;
  std::string root_;
  ManifestServer server_;
  std::vector<int> progress_;
  std::ostringstream logged_;
  // Must be declared after logged_, because its initializer binds to that stream and members are
  // initialized in order of declaration.
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged_);
};

TEST_F(UpdateInstall, ASignedNewerPackageIsInstalledBesideTheCurrentAndSwitchedTo) {
  server_.manifest_ = manifest("v0.9.0", "/pkg.tar.gz", slurp(dir_.file("pkg.sig")));
  Result<bool> done = install();
  ASSERT_TRUE(done) << done.error();
  // The folder name has no v, the old version stays beside the new one, and nothing temporary
  // remains.
  EXPECT_EQ(layout(), "0.8.3 0.9.0 current → 0.9.0");
  EXPECT_EQ(slurp(root_ + "/current/plumeo"), "#!/bin/sh\necho 0.9.0\n");
  EXPECT_EQ(slurp(root_ + "/current/ui/index.html"), "<!doctype html>");
  EXPECT_EQ(slurp(root_ + "/0.8.3/plumeo"), "#!/bin/sh\necho 0.8.3\n");
  // Both requests carry the token and ask for bytes.
  ASSERT_EQ(server_.authorizations.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(server_.authorizations[i], std::string("token ") + kToken);
    EXPECT_EQ(server_.accepts[i], "application/octet-stream");
  }
  // Whole percentages, each once, rising to 100.
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), 100);
  for (size_t i = 1; i < progress_.size(); ++i) EXPECT_LT(progress_[i - 1], progress_[i]);
  EXPECT_NE(logged_.str().find("version 0.9.0 installed"), std::string::npos) << logged_.str();
}

TEST_F(UpdateInstall, SignatureFormsMinisignWritesAreAccepted) {
  // The legacy form signs the file itself; the manifest may carry the .sig text in base64.
  ASSERT_EQ(sign("key", "-l"), 0);
  const std::string sig = slurp(dir_.file("pkg.sig"));
  // Makes sure that the text about to be encoded really is a minisign file.
  ASSERT_NE(sig.find("untrusted comment"), std::string::npos);
  // -w0 keeps the base64 on one line.
  ASSERT_EQ(sh("base64 -w0 " + dir_.file("pkg.sig") + " > " + dir_.file("pkg.sig.b64")), 0);
  server_.manifest_ = manifest("0.9.0", "/pkg.tar.gz", slurp(dir_.file("pkg.sig.b64")));
  Result<bool> done = install();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(layout(), "0.8.3 0.9.0 current → 0.9.0");
}

TEST_F(UpdateInstall, BadOrMissingSignaturesInstallNothing) {
  ASSERT_EQ(make_key("other"), 0);
  // Has to be read before signing with the other key, which overwrites pkg.sig.
  const std::string good = slurp(dir_.file("pkg.sig"));
  ASSERT_EQ(sign("other", ""), 0);
  const std::string foreign = slurp(dir_.file("pkg.sig"));
  std::string flipped = good;  // one changed byte in the signature line
  // find() gives the end of the first line, so adding 20 lands on the 20th character of the
  // signature line, past the algorithm and key id. Swapping A and B keeps the base64 valid, so the
  // signature check itself has to fail, not the decoding.
  const size_t line = flipped.find('\n') + 20;
  flipped[line] = flipped[line] == 'A' ? 'B' : 'A';
  std::string comment = good;  // a trusted comment that was not signed
  // Both texts are 12 characters long. The signature over the package still matches here; what no
  // longer matches is the one covering the trusted comment.
  comment.replace(comment.find("plumeo 0.9.0"), 12, "plumeo 9.9.9");
  struct Case {
    const char* name;
    std::string signature;
  } cases[] = {{"missing", ""}, {"another key", foreign}, {"altered", flipped}, {"forged comment", comment},
               {"not minisign", "c2lnbmF0dXJl"}};
  for (const Case& c : cases) {
    server_.manifest_ = manifest("0.9.0", "/pkg.tar.gz", c.signature);
    Result<bool> done = install();
    ASSERT_FALSE(done) << c.name;
    EXPECT_TRUE(done.error().starts_with("vx:update-install ")) << c.name << ": " << done.error();
    // The cases share one ROOT, so this also shows that none of them left anything behind for the
    // next.
    EXPECT_EQ(layout(), "0.8.3 current → 0.8.3") << c.name;
  }
  // A package changed after signing.
  server_.manifest_ = manifest("0.9.0", "/pkg.tar.gz", good);
  // One extra byte, while the manifest carries the signature of the original package.
  server_.package_ += "x";
  ASSERT_FALSE(install());
  EXPECT_EQ(layout(), "0.8.3 current → 0.8.3");
}

TEST_F(UpdateInstall, ADownloadCutOffHalfWayLeavesTheCurrentVersion) {
  server_.manifest_ = manifest("0.9.0", "/cut.tar.gz", slurp(dir_.file("pkg.sig")));
  Result<bool> done = install();
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("vx:update-install ")) << done.error();
  EXPECT_EQ(layout(), "0.8.3 current → 0.8.3");
  // Half the announced bytes arrive, so progress can reach 50 at most.
  for (int pct : progress_) EXPECT_LE(pct, 50);
}

TEST_F(UpdateInstall, AnUnannouncedSizeSendsNoProgress) {
  server_.manifest_ = manifest("0.9.0", "/unsized.tar.gz", slurp(dir_.file("pkg.sig")));
  Result<bool> done = install();
  ASSERT_TRUE(done) << done.error();
  // Without a total there is no percentage to compute, so not even a final 100 is sent.
  EXPECT_TRUE(progress_.empty());
  EXPECT_EQ(layout(), "0.8.3 0.9.0 current → 0.9.0");
}

TEST_F(UpdateInstall, ManifestsThatOfferNothingNewerOrNothingUsable) {
  const std::string sig = slurp(dir_.file("pkg.sig"));
  struct Case {
    std::string manifest;
    std::string error_prefix;
  } cases[] = {
      {manifest("0.8.3", "/pkg.tar.gz", sig), "vx:update-none"},
      {manifest("0.8.2.9", "/pkg.tar.gz", sig), "vx:update-none"},
      {"not json", "vx:update-manifest "},
      {R"({"version": "0.9.0", "platforms": {"windows-x86_64": {"url": "u", "signature": "s"}}})",
       "vx:update-manifest the manifest has no package for "},
      // A version that would name a folder outside ROOT.
      {manifest("1.0/../../escape", "/pkg.tar.gz", sig), "vx:update-install the version "},
  };
  for (const Case& c : cases) {
    server_.manifest_ = c.manifest;
    Result<bool> done = install();
    ASSERT_FALSE(done) << c.manifest;
    EXPECT_TRUE(done.error().starts_with(c.error_prefix)) << c.manifest << " → " << done.error();
    EXPECT_EQ(layout(), "0.8.3 current → 0.8.3");
  }
  // ROOT/1.0/../../escape resolves to this path, beside ROOT.
  EXPECT_FALSE(fs::exists(dir_.file("escape")));
}

TEST_F(UpdateInstall, TheBuildMustNameAnAddressAKeyAndAnInstalledCopy) {
  UpdateConfig c = config();
  c.settings.manifest = "http://updates.example.com/manifest.json";  // the token would travel in clear
  struct Case {
    UpdateConfig config;
    const char* error_prefix;
  } cases[] = {
      {c, "vx:update-builder the manifest address must use https"},
      {[&] { UpdateConfig x = config(); x.settings.manifest = ""; return x; }(), "vx:update-builder "},
      {[&] { UpdateConfig x = config(); x.settings.pubkey = "not a key"; return x; }(),
       "vx:update-builder the public key"},
      {[&] { UpdateConfig x = config(); x.install_root.reset(); return x; }(), "vx:update-builder this copy"},
  };
  for (const Case& k : cases) {
    // The progress callback is left empty, which install_update() has to accept.
    Result<bool> done = install_update(k.config, {});
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with(k.error_prefix)) << done.error();
  }
  // The server records each request it gets, so an empty list shows that these refusals came
  // before the manifest was fetched.
  EXPECT_TRUE(server_.authorizations.empty()) << "a request went out";
  env_.set("FAKE_GH_TOKEN", "");
  Result<bool> logged_out = install_update(config(), {});
  ASSERT_FALSE(logged_out);
  EXPECT_EQ(logged_out.error(), "vx:update-gh-failed no oauth token found for github.com");
}

TEST_F(UpdateInstall, ARetryAfterAnInstallWithoutRestartSwitchesToTheInstalledVersion) {
  server_.manifest_ = manifest("0.9.0", "/pkg.tar.gz", slurp(dir_.file("pkg.sig")));
  ASSERT_TRUE(install());
  // The process still runs 0.8.3 (the restart did not happen): the second
  // try answers at once, fetching the manifest but not the package again.
  const size_t requests = server_.authorizations.size();
  // config() still gives 0.8.3 as the running version, so 0.9.0 counts as newer again and the call
  // does not end in vx:update-none.
  Result<bool> again = install();
  ASSERT_TRUE(again) << again.error();
  // From 2 requests to 3: the extra one is the manifest.
  EXPECT_EQ(server_.authorizations.size(), requests + 1);
  EXPECT_EQ(layout(), "0.8.3 0.9.0 current → 0.9.0");
  // The path goes through the link instead of naming 0.9.0, so it keeps following later switches.
  EXPECT_EQ(current_binary(root_), root_ + "/current/plumeo");
}

TEST_F(UpdateInstall, ThePackageGetsTheTokenOnlyFromTheBuiltInHost) {
  // The same server under another name: the manifest is not signed, so the
  // host it names for the package is not trusted with the token.
  const std::string elsewhere = server_.url("/pkg.tar.gz").replace(7, 9, "localhost");
  nlohmann::json m = nlohmann::json::parse(manifest("0.9.0", "/pkg.tar.gz", slurp(dir_.file("pkg.sig"))));
  m["platforms"][kPlatform]["url"] = elsewhere;
  server_.manifest_ = m.dump();
  Result<bool> done = install();
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(server_.authorizations.size(), 2u);
  EXPECT_EQ(server_.authorizations[0], std::string("token ") + kToken);
  EXPECT_EQ(server_.authorizations[1], "") << "the token went to the manifest's host";
  EXPECT_EQ(server_.accepts[1], "application/octet-stream");
}

TEST_F(UpdateInstall, AFolderNotOursToWriteIsNamedWithWhatToDo) {
  // Permission bits do not stop root, so the install would succeed and the expectations fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  server_.manifest_ = manifest("0.9.0", "/pkg.tar.gz", slurp(dir_.file("pkg.sig")));
  // Without the write bit the folder can still be listed and entered, but nothing can be created
  // in it.
  fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
  env_.set("FAKE_GH_RELEASE", R"({"tag_name": "v0.9.0", "html_url": "https://h/r"})");
  Result<UpdateInfo> info = check_update(config());
  Result<bool> done = install();
  // Write access comes back before the first ASSERT, which may leave the test early; TempDir could
  // not clear the folder without it.
  fs::permissions(root_, fs::perms::owner_all);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->installable);
  EXPECT_EQ(info->blocked, "folder");
  EXPECT_EQ(info->folder, root_);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("vx:update-install cannot write in " + root_ + " (")) << done.error();
  EXPECT_NE(done.error().find("as the owner of " + root_), std::string::npos) << done.error();
}

TEST_F(UpdateInstall, CheckUpdateSaysWhetherThisCopyCanInstall) {
  env_.set("FAKE_GH_RELEASE", R"({"tag_name": "v0.9.0", "html_url": "https://h/r"})");
  // Builds a complete config and applies one change to it, so each case below differs from a
  // working setup in a single setting.
  const auto with = [&](auto change) {
    UpdateConfig c = config();
    change(c);
    return c;
  };
  struct Case {
    const char* name;
    UpdateConfig config;
    const char* blocked;
  } cases[] = {
      {"installed", config(), ""},
      {"no manifest", with([](UpdateConfig& c) { c.settings.manifest = ""; }), "build"},
      {"no key", with([](UpdateConfig& c) { c.settings.pubkey = ""; }), "build"},
      {"a build folder", with([](UpdateConfig& c) { c.install_root.reset(); }), "copy"},
  };
  for (const Case& c : cases) {
    Result<UpdateInfo> info = check_update(c.config);
    // Being unable to install is not an error of the check: it still succeeds and reports the
    // newer version and its address, with the reason in `blocked`.
    ASSERT_TRUE(info) << c.name << ": " << info.error();
    EXPECT_TRUE(info->newer);
    EXPECT_EQ(info->url, "https://h/r");
    EXPECT_EQ(info->installable, std::string(c.blocked).empty()) << c.name;
    EXPECT_EQ(info->blocked, c.blocked) << c.name;
  }
  // A copy the package manager installed says so, and refuses to replace itself.
  put(root_ + "/packaged", "");
  Result<UpdateInfo> packaged = check_update(config());
  ASSERT_TRUE(packaged);
  // The marker file is empty, so its presence alone decides.
  EXPECT_EQ(packaged->blocked, "package");
  server_.manifest_ = manifest("0.9.0", "/pkg.tar.gz", slurp(dir_.file("pkg.sig")));
  Result<bool> done = install();
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("vx:update-builder this copy was installed by the package manager"));
  EXPECT_EQ(layout(), "0.8.3 current packaged → 0.8.3");
}

TEST(UpdateFetch, SameOriginComparesSchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"https://github.com/o/n/releases/latest.json", "https://github.com/o/n/pkg.tgz", true},
               {"https://GitHub.com/m", "https://github.com:443/p", true},
               {"https://github.com/m", "https://evil.example/p", false},
               {"https://github.com/m", "https://github.com.evil.example/p", false},
               {"https://github.com/m", "https://github.com@evil.example/p", false},
               {"https://github.com/m", "http://github.com/p", false},
               {"http://127.0.0.1:8080/m", "http://127.0.0.1:8081/p", false},
               {"https://github.com/m", "not an address", false}};
  for (const Case& c : cases) EXPECT_EQ(http::same_origin(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(UpdateFetch, OnlySafeAddressesCarryTheToken) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {{"https://github.com/x", true},      {"http://127.0.0.1:8080/m.json", true},
               {"http://localhost/m.json", true},   {"http://example.com/m.json", false},
               {"http://127.0.0.1.evil.com/m", false}, {"ftp://127.0.0.1/m", false},
               {"file:///etc/passwd", false}};
  for (const Case& c : cases) EXPECT_EQ(http::may_carry_token(c.url), c.ok) << c.url;
}

// Hyphens, plus signs and letters are fine inside a version. Refused are an empty name, a slash, a
// space, two dots in a row, and a dot or hyphen at the start.
TEST(UpdateFolders, VersionsThatCannotNameAFolderAreRefused) {
  for (const char* ok : {"0.9.0", "1.0.0-rc.1", "2.0+build5"}) EXPECT_TRUE(version_folder_ok(ok)) << ok;
  for (const char* bad : {"", "..", "../x", "1/2", ".hidden", "-rf", "1..2", "a b", "current/../x"})
    EXPECT_FALSE(version_folder_ok(bad)) << bad;
}

}  // namespace
}  // namespace plumeo::update
