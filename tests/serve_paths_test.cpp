// Commands that take a path, through the real `/ipc`: a path the system
// would cut (a NUL byte) or misread (other control bytes) is refused before
// anything is created, and a huge one is refused without copies of it.
#include <filesystem>
#include <fstream>
#include <set>

#include "serve_harness.h"

namespace plumeo {
namespace {

namespace fs = std::filesystem;
using testing::Serve;

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().string());
  return out;
}

// The peak resident size of a process so far, in MB.
long peak_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
  return -1;
}

TEST(ServePaths, ControlBytesAreRefusedBeforeAnythingIsCreated) {
  Serve s;
  const std::string work = s.dir().file("work");
  fs::create_directories(work);
  ASSERT_TRUE(s.call("doc_new", nlohmann::json{{"path", work + "/essay.md"}}.dump()).contains("ok"));
  const std::set<std::string> before = entries(s.dir().path());

  const std::string cut = work + "/report";  // where a NUL would have cut the name
  const std::string nul = cut + std::string(1, '\0') + ".md";
  const nlohmann::json keys = nlohmann::json::array({"k"});
  const struct {
    const char* command;
    nlohmann::json args;
    std::string code;
  } cases[] = {
      {"doc_new", {{"path", nul}}, "U+0000"},
      {"doc_open", {{"path", nul}}, "U+0000"},
      {"doc_export", {{"path", cut + std::string(1, '\0') + ".html"}}, "U+0000"},
      {"doc_export", {{"path", work + "/line\nfeed.html"}}, "U+000A"},
      {"journal_append", {{"path", nul}, {"events", nlohmann::json::array()}}, "U+0000"},
      {"proof_ignore_add", {{"doc", nul}, {"keys", keys}}, "U+0000"},
      {"proof_ignore_load", {{"doc", work + "/tab\t.md"}}, "U+0009"},
      {"material_import_file", {{"path", nul}, {"anchor", testing::id(1)}}, "U+0000"},
      {"watch_document", {{"path", nul}}, "U+0000"},
      {"shell_list_dir", {{"path", work + "/\x1b[31m"}}, "U+001B"},
      {"shell_path_exists", {{"path", nul}}, "U+0000"},
      {"shell_reveal_path", {{"path", work + "/del\x7f"}}, "U+007F"},
  };
  for (const auto& c : cases) {
    const nlohmann::json answer = s.call(c.command, c.args.dump());
    ASSERT_TRUE(answer.contains("err")) << c.command << ": " << answer;
    EXPECT_NE(answer["err"].get<std::string>().find("a path with the control character " + c.code), std::string::npos)
        << c.command << ": " << answer;
  }
  EXPECT_EQ(entries(s.dir().path()), before);
  EXPECT_FALSE(fs::exists(cut));
  EXPECT_FALSE(fs::exists(cut + ".vx"));
}

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's allocator holds freed memory in quarantine, so the peak
// says nothing of copies made, and 64 MB bodies take it a minute.
constexpr size_t kHugePath = 8 << 20;
constexpr bool kPeakTellsCopies = false;
#else
constexpr size_t kHugePath = 64 << 20;
constexpr bool kPeakTellsCopies = true;
#endif

TEST(ServePaths, AHugePathIsRefusedWithoutCopiesOfIt) {
  Serve s;
  const std::string huge = s.dir().file(std::string(kHugePath, 'p'));
  const std::string body = nlohmann::json{{"path", huge}, {"events", nlohmann::json::array()}}.dump();
  // One connection, so one serving thread and one allocator arena: what a
  // call leaves freed, the next one reuses.
  httplib::Client client = s.client();
  client.set_keep_alive(true);
  const auto call = [&](const std::string& command) {
    auto res = client.Post(("/ipc/" + command).c_str(), {{"Authorization", s.bearer()}}, body, "application/json");
    return res ? nlohmann::json::parse(res->body) : nlohmann::json();
  };
  // What reading and parsing such a body costs by itself: a command that
  // ignores the member. Freed pages stay counted (the allocator returns
  // them lazily), so the peak is a fair measure of copies made.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(call("shell_app_version").contains("ok"));
  const long read_alone = peak_mb(s.pid());
  for (const char* command : {"doc_new", "doc_export", "journal_append"}) {
    const nlohmann::json answer = call(command);
    ASSERT_TRUE(answer.contains("err")) << command;
    const std::string err = answer["err"];
    EXPECT_LT(err.size(), 200u) << command;
    EXPECT_NE(err.find("a path of " + std::to_string(huge.size()) + " bytes"), std::string::npos) << command << ": " << err;
  }
  // Less than two copies of the path: the allocator does not always reuse
  // the freed pages of the last call at once. Repeating the path in the
  // error took another 530 MB.
  if (kPeakTellsCopies) {
    EXPECT_LT(peak_mb(s.pid()) - read_alone, 128) << "reading alone " << read_alone << " MB, then " << peak_mb(s.pid());
  }
}

}  // namespace
}  // namespace plumeo
