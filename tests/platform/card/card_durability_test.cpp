// card_durability_test.cpp -- a program killed at any point of a commit, or at any moment while
// it saves, leaves the card image whole: it holds the last record the program committed, or the
// one it was committing once that was in place; never a mix of two, never nothing.

#include "tests/platform/card/card_fixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <optional>
#include <random>
#include <thread>

namespace {

constexpr s32 kRecordSize = 16384;  // two 8 KB sectors, as the profile block's write

// Record n: two patterns in turn, every byte depending on n and its place, n in the first word.
std::vector<u8> record(u32 n) {
  std::vector<u8> r(kRecordSize);
  for (s32 i = 4; i < kRecordSize; i++)
    r[i] = n % 2 ? u8(n * 7 + u32(i)) : u8(n ^ u32(i >> 3) ^ 0xA5);
  r[0] = u8(n >> 24), r[1] = u8(n >> 16), r[2] = u8(n >> 8), r[3] = u8(n);
  return r;
}

// The number of the whole record the bytes hold, or -1 when they hold none.
s64 record_number(const std::vector<u8>& bytes) {
  if (bytes.size() != kRecordSize) return -1;
  const u32 n = u32(bytes[0]) << 24 | u32(bytes[1]) << 16 | u32(bytes[2]) << 8 | bytes[3];
  return bytes == record(n) ? s64(n) : -1;
}

struct KillAt {
  CardCommitStep step;
  u32 commit;  // the commit (counted from 1) during which the program dies
  u32 seen = 0;
};

int kill_at(CardCommitStep step, const char*, void* user) {
  KillAt* k = static_cast<KillAt*>(user);
  if (step == k->step && ++k->seen == k->commit) raise(SIGKILL);
  return 0;
}

class CardDurability : public CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    image_ = make("slot-a.card");
    ASSERT_EQ(mount_a(image_), CARD_RESULT_READY);
    CARDFileInfo fi;
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, "RVQ", kRecordSize, &fi), CARD_RESULT_READY);
    ASSERT_EQ(CARDWrite(&fi, record(0).data(), kRecordSize, 0), CARD_RESULT_READY);
    card_host_init(nullptr, nullptr);  // nothing mounted, nothing locked, as the child starts
  }

  // Runs a child that saves records 1, 2, ... and reports each once its write returned. It dies
  // by the kill point, or by the parent's SIGKILL after `delay`. Returns the last record reported.
  s64 save_until_killed(std::optional<KillAt> kill, std::chrono::microseconds delay) {
    int reports[2];
    if (pipe(reports) != 0) return -2;
    const pid_t child = fork();
    if (child == 0) {
      close(reports[0]);
      card_host_insert(CARD_SLOT_A, image_.c_str());
      if (kill) card_host_set_commit_hook(kill_at, &*kill);
      CARDFileInfo fi;
      if (CARDMount(CARD_SLOT_A, work_, nullptr) != CARD_RESULT_READY ||
          CARDOpen(CARD_SLOT_A, "RVQ", &fi) != CARD_RESULT_READY)
        _exit(3);
      for (u32 n = 1; n < 100000; n++) {
        if (CARDWrite(&fi, record(n).data(), kRecordSize, 0) != CARD_RESULT_READY) _exit(4);
        if (write(reports[1], &n, sizeof n) != sizeof n) _exit(5);
      }
      _exit(6);
    }
    close(reports[1]);
    if (!kill) {
      std::this_thread::sleep_for(delay);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    s64 last = 0;
    u32 n;
    while (read(reports[0], &n, sizeof n) == sizeof n) last = n;
    close(reports[0]);
    return last;
  }

  // The record the image holds, read as the next start of the game would (its probe removes the
  // dead program's temporary).
  s64 record_on_card() {
    card_host_insert(CARD_SLOT_A, image_.c_str());
    EXPECT_EQ(CARDProbeEx(CARD_SLOT_A, nullptr, nullptr), CARD_RESULT_READY);
    EXPECT_EQ(strays(), std::vector<std::string>{});
    EXPECT_EQ(CARDMount(CARD_SLOT_A, work_, nullptr), CARD_RESULT_READY);
    const s64 n = record_number(read_file("RVQ"));
    card_host_remove(CARD_SLOT_A);
    return n;
  }

  std::string image_;
};

TEST_F(CardDurability, AKillAtEachPointOfACommitLeavesTheOldRecordOrTheNewWhole) {
  const struct {
    CardCommitStep step;
    bool new_record_in_place;
  } points[] = {
      {CardCommitStep::BeforeWrite, false}, {CardCommitStep::MidWrite, false},
      {CardCommitStep::BeforeSync, false},  {CardCommitStep::BeforeRename, false},
      {CardCommitStep::AfterRename, true},  {CardCommitStep::BeforeDirSync, true},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(int(p.step));
    const s64 last = save_until_killed(KillAt{p.step, 3}, {});
    EXPECT_EQ(last, 2);
    EXPECT_EQ(record_on_card(), p.new_record_in_place ? 3 : 2);
  }
}

TEST_F(CardDurability, AKillAtAnyMomentLeavesTheLastCommittedRecordOrTheNextWhole) {
  std::mt19937 random(65);
  std::uniform_int_distribution<int> delay_us(0, 40000);
  s64 previous = 0;  // the record the card holds as a run starts; a run counts from 1
  for (int run = 0; run < 12; run++) {
    SCOPED_TRACE(run);
    const s64 last = save_until_killed(std::nullopt, std::chrono::microseconds(delay_us(random)));
    const s64 held = record_on_card();
    const s64 before = last == 0 ? previous : last;
    EXPECT_TRUE(held == before || held == last + 1) << "reported " << last << ", held " << held;
    previous = held;
  }
}

}  // namespace
