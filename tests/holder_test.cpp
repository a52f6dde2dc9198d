// The hand-over of the open document between two pages of one back end.
#include "app/holder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace plumeo {
namespace {

using namespace std::chrono_literals;

class Events : public EventSink {
 public:
  void emit(const std::string& name, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mu);
    seen.push_back(name + " " + payload.dump());
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mu);
    return seen;
  }
  std::mutex mu;
  std::vector<std::string> seen;
};

TEST(DocHolder, AsksTheHolderToLetGoAndWaitsForIt) {
  Events events;
  DocHolder holder(events, 5s);
  holder.take("A");  // nobody holds it: no question
  holder.opened("A");
  holder.take("A");  // the holder itself opens again (a reload of its page)
  EXPECT_TRUE(events.taken().empty());

  std::thread page_a([&] {
    while (events.taken().empty()) std::this_thread::sleep_for(1ms);
    holder.release("B");  // not the holder: changes nothing
    holder.release("A");
  });
  const auto start = std::chrono::steady_clock::now();
  holder.take("B");
  page_a.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "the open waited for its patience, not for A";
  EXPECT_EQ(events.taken(), (std::vector<std::string>{R"(doc-moved {"tab":"A","to":"B"})"}));
  holder.opened("B");
  EXPECT_EQ(holder.holder(), "B");
  holder.closed();
  EXPECT_EQ(holder.holder(), "");
}

TEST(DocHolder, AHolderThatNeverAnswersDelaysTheOpenOnlyByThePatience) {
  Events events;
  DocHolder holder(events, 150ms);
  holder.opened("crashed tab");
  const auto start = std::chrono::steady_clock::now();
  holder.take("B");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 3s);
  holder.take("");  // a caller without a page takes part in no hand-over
  EXPECT_EQ(events.taken().size(), 1u);
}

}  // namespace
}  // namespace plumeo
