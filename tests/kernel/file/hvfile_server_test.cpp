// hvfile_server_test.cpp -- request order of the queued server with a gated fake device, the
// not-queued server's passes, and completion delivery only off the service thread.

#include "tests/kernel/file/hvfile_fixture.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace hvfile_test;

namespace {

// A fake device command: logs its name when serviced; a gated one first waits for the device
// (inactive) until open() is called, as a drive read does.
class GatedCommand : public hvFileCommandPlugin<GatedCommand> {
 public:
  GatedCommand(std::string* log, char name, bool gated)
      : hvFileCommandPlugin(nullptr, nullptr), log_(log), name_(name), gated_(gated) {}
  _hvFileAsyncResult getResult() override { return {0, 0}; }
  s32 handleNotStartedState() {
    *log_ += name_;
    if (!gated_) return HVF_STATE_SIGNAL;
    activeCount = 0;
    return HVF_STATE_READING;
  }
  s32 handleReadingState() { return HVF_STATE_SIGNAL; }
  void open() { wakeup(); }

 private:
  std::string* log_;
  char name_;
  bool gated_;
};

struct QueuedServer : ::testing::Test {
  void SetUp() override { ASSERT_EQ(server.initialize(8), 0); }
  GatedCommand* add(char name, u8 priority, bool gated = false) {
    auto* c = new ("test command") GatedCommand(&log, name, gated);
    EXPECT_EQ(server.addCommand(c, priority), 0);
    commands.push_back(c);
    return c;
  }
  void TearDown() override {
    for (auto* c : commands) delete c;
  }
  hvFileServerQueued server;  // not registered: the test services it itself
  std::string log;
  std::vector<GatedCommand*> commands;
};

TEST_F(QueuedServer, PriorityFirstThenArrival) {
  add('A', 1);
  add('B', 0);
  add('C', 1);
  add('D', 2);
  add('E', 0);
  server.service();
  EXPECT_EQ(log, "BEACD");
}

TEST_F(QueuedServer, TopRequestBlockedByItsSlotHoldsBackTheRest) {
  GatedCommand* x = add('X', 1, true);
  server.service();
  EXPECT_EQ(log, "X");
  add('Y', 1);
  add('Z', 2);
  server.service();
  EXPECT_EQ(log, "X") << "Z started before Y although Y is ahead of it";
  EXPECT_EQ(server.slots[2], nullptr);
  x->open();
  server.service();
  EXPECT_EQ(log, "XYZ");
  EXPECT_EQ(server.inFlight, 0);
}

TEST_F(QueuedServer, OnlyTheMostUrgentSlotIsServiced) {
  GatedCommand* p = add('P', 0, true);
  server.service();
  add('Q', 1);
  server.service();
  EXPECT_EQ(log, "P") << "slot 1 was serviced while slot 0 waits for the device";
  EXPECT_FALSE(server.queryActive());
  p->open();
  EXPECT_TRUE(server.queryActive());
  server.service();
  EXPECT_EQ(log, "PQ");
}

TEST(QueueOrder, SequencesCompareAsSigned) {
  hvFilePriorityQueue<QueueItem, QueueItemLess> q;
  ASSERT_TRUE(q.reserve(4));
  q.push({nullptr, 1, 0x7FFFFFFFu});
  q.push({nullptr, 1, 0x80000000u});
  q.push({nullptr, 2, 0x80000000u});
  EXPECT_EQ(q.top().sequence, 0x80000000u);
  EXPECT_EQ(q.top().priority, 1);
  q.pop();
  EXPECT_EQ(q.top().sequence, 0x7FFFFFFFu);
}

// Finishes on its third service; the first two return "active" and "inactive".
class ThreePassCommand : public hvFileFailCommand<0, 0> {
 public:
  using hvFileFailCommand::hvFileFailCommand;
  s32 service() override {
    passes++;
    if (passes == 1) return HVF_SERVICE_ACTIVE;
    if (passes == 2) return HVF_SERVICE_INACTIVE;
    return HVF_SERVICE_FINISHED;
  }
  int passes = 0;
};

TEST(NotQueuedServer, KeepsUnfinishedCommandsForTheNextPass) {
  hvFileServerNotQueued server;
  ASSERT_EQ(server.initialize(4), 0);
  ThreePassCommand c(nullptr, nullptr);
  ASSERT_EQ(server.addCommand(&c, 0), 0);
  server.service();
  EXPECT_EQ(c.passes, 1);
  EXPECT_EQ(server.active.size(), 1u);
  server.service();
  server.service();
  EXPECT_EQ(c.passes, 3);
  EXPECT_EQ(server.active.size(), 0u);
}

// On the service thread, asks the manager to deliver completions (it must refuse).
class DeliverOnServiceThread : public hvFileFailCommand<0, 0> {
 public:
  using hvFileFailCommand::hvFileFailCommand;
  s32 service() override {
    hvFileGetServerManager()->service();
    done = true;
    return HVF_SERVICE_FINISHED;
  }
  std::atomic<bool> done{false};
};

TEST(ServerManager, DeliversNothingOnTheServiceThread) {
  static std::thread::id calledOn;
  static int calls;
  calls = 0;  // for each run of the test
  auto cb = [](hvFileCommand*, _hvFileAsyncResult, void*) {
    calls++;
    calledOn = std::this_thread::get_id();
  };
  hvFileServer* generic = hvFileGetGenericCommandServer();
  auto* first = new ("test command") hvFileZeroCommand(cb, nullptr);
  ASSERT_EQ(generic->addCommand(first, 0), 0);
  auto* probe = new ("test command") DeliverOnServiceThread(nullptr, nullptr);
  ASSERT_EQ(generic->addCommand(probe, 0), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!probe->done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(calls, 0);
  wait(first);
  wait(probe);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calledOn, std::this_thread::get_id());
  hvFileFreeCommand(first);
  hvFileFreeCommand(probe);
}

}  // namespace
