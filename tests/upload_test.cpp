// Browser mode's upload route: a whole upload becomes a material; one cut
// off half way leaves neither a blob nor a record.
#include "shell/serve/upload.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "materials/material.h"
#include "store/commands.h"
#include "testing.h"

namespace plumeo::serve {
namespace {

namespace fs = std::filesystem;
using testing::id;

// Runs a real server on its own thread over a one-section document, so each test talks to the
// route through sockets. Members are destroyed in reverse order: listener_ goes first and must be
// joined by then, because destroying a joinable std::thread ends the process. server_ goes before
// docs_, which its route was given.
class Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::put(dir_.file("essay.md"), "# Top <!-- vx:" + id(1) + " -->\n");
    ASSERT_TRUE(store::doc_open(docs_, dir_.file("essay.md")));
    add_upload_route(server_, docs_);
    // Binding on the test's own thread means port_ is set before the listener thread starts and
    // before a client reads it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // Stopping joins the server's workers: every handler has finished.
  void stop() {
    server_.stop();
    // The joinable check lets stop() run twice, once inside a test and again in TearDown, and also
    // when SetUp failed before starting the thread.
    if (listener_.joinable()) listener_.join();
  }
  void TearDown() override { stop(); }

  std::string folder() const { return dir_.file("essay.vx/materials"); }
  size_t blob_count() const {
    // With an error code, a blobs folder that does not exist yet counts as 0 instead of throwing.
    std::error_code ec;
    auto it = fs::directory_iterator(folder() + "/blobs", ec);
    return ec ? 0 : static_cast<size_t>(std::distance(it, fs::directory_iterator()));
  }

  testing::TempDir dir_;
  store::DocState docs_;
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
};

TEST_F(Upload, WholeUploadBecomesAMaterial) {
  httplib::Client client("127.0.0.1", port_);
  // 3 << 20 is 3145728 bytes, above the 1 << 20 limit set further down, so the same body is
  // accepted first and refused later.
  const std::string bytes(3 << 20, 'w');
  const std::string path = "/ipc/shell_material_upload?anchor=" + id(1) + "&name=..%2F..%2Fvoice.M4A&note=%20heard%20";
  const auto res = client.Post(path.c_str(), bytes, "application/octet-stream");
  ASSERT_TRUE(res);
  const auto answer = nlohmann::ordered_json::parse(res->body);
  ASSERT_TRUE(answer.contains("ok")) << res->body;
  const nlohmann::ordered_json& meta = answer["ok"];
  // The request says application/octet-stream and the body is all 'w', so the type has to come
  // from the name's extension, here in upper case.
  EXPECT_EQ(meta["mime"], "audio/mp4");
  EXPECT_EQ(meta["bytes"], bytes.size());
  EXPECT_EQ(meta["title"], "voice.M4A");  // only the name's last component
  EXPECT_EQ(meta["note"], "heard");
  EXPECT_EQ(meta["blobPath"], folder() + "/blobs/" + meta["id"].get<std::string>() + ".M4A");
  EXPECT_EQ(fs::file_size(meta["blobPath"].get<std::string>()), bytes.size());

  const auto refused = client.Post(("/ipc/shell_material_upload?anchor=gone&name=a.txt"), "x", "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body, R"({"err":"the anchor node no longer exists"})");
  const auto unnamed = client.Post(("/ipc/shell_material_upload?anchor=" + id(1)).c_str(), "x", "text/plain");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->body, R"({"err":"missing field `name`"})");
  // Still the first upload's blob: neither refusal added one.
  EXPECT_EQ(blob_count(), 1u);

  server_.set_payload_max_length(1 << 20);
  const auto large = client.Post(path.c_str(), bytes, "application/octet-stream");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->body, R"({"err":"the file is larger than an upload may be"})");
  EXPECT_EQ(blob_count(), 1u);
}

TEST_F(Upload, CutOffUploadLeavesNothing) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The header promises 1000000 bytes but only 500000 follow, so the server is still waiting for
  // the rest when the socket closes.
  const std::string head = "POST /ipc/shell_material_upload?anchor=" + id(1) +
                           "&name=half.pdf HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n";
  const std::string half(500000, 'h');
  // MSG_NOSIGNAL turns a connection closed by the server into a failed send; otherwise SIGPIPE
  // would kill the whole test program.
  ASSERT_EQ(::send(sock, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  size_t sent = 0;
  // send may take only part of the buffer, so the loop resumes from what was taken.
  while (sent < half.size()) {
    const ssize_t n = ::send(sock, half.data() + sent, half.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    sent += static_cast<size_t>(n);
  }
  // Cut off only once the import is under way, its blob begun.
  for (int i = 0; i < 1000 && blob_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(blob_count(), 1u);
  ::close(sock);
  // Without this join the count below could run while the handler is still removing the blob.
  stop();
  EXPECT_EQ(blob_count(), 0u);
  EXPECT_TRUE(materials::scan(folder()).empty());
}

}  // namespace
}  // namespace plumeo::serve
