// repeatable_reads_test.cpp -- a run meant to repeat (started with a seed): a read that a file
// completion asks for during the frame's file tick has ended by the sound tick of the same frame,
// every time, so a chain of reads (a sound bank's load) takes the same frames from run to run.
// The program runs under the host's start with "--seed", as the user starts such a run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/hsl/hsl.h"
#include "fight/loop/main_loop.h"
#include "kernel/file/hvfile.h"
#include "platform/host.h"
#include "tests/game_started.h"

namespace {

// The second read is large, so that it cannot end on its own between the two ticks.
constexpr u32 kFirstBytes = 32, kSecondBytes = 256 * 1024;

struct read_chain {
  hvFile* file = nullptr;
  std::vector<u8> first, second;
  s64 first_frame = -1, second_frame = -1;  // the frame each completion ran in
  bool failed = false;
};

void second_done(hvFileCommand* command, _hvFileAsyncResult result, void* user) {
  auto* chain = static_cast<read_chain*>(user);
  hvFileFreeCommand(command);
  chain->second_frame = exec_tick_ctr;
  chain->failed |= result.error != 0;
}

void first_done(hvFileCommand* command, _hvFileAsyncResult result, void* user) {
  auto* chain = static_cast<read_chain*>(user);
  hvFileFreeCommand(command);
  chain->first_frame = exec_tick_ctr;
  chain->failed |= result.error != 0;
  if (!hvFileReadAsync(chain->file, 0, chain->second.data(), kSecondBytes, 1, second_done, chain))
    chain->failed = true;
}

class RepeatableRun : public GameOnSampleDisc {
 protected:
  void SetUp() override { ASSERT_TRUE(started_); }
};

TEST_F(RepeatableRun, AReadAskedForByACompletionEndsWithinTheSameFrame) {
  ASSERT_TRUE(host_options().seed_given);
  hvFile* file = hvFileOpen("/art/gameart.ssf", HVF_OPEN_READ);
  ASSERT_NE(file, nullptr);
  ASSERT_GE(hvFileGetSize(file), u64(kSecondBytes));
  // Several chains: a host that loses the race once in a while must not pass by luck either.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    read_chain chain;
    chain.file = file;
    chain.first.resize(kFirstBytes);
    chain.second.resize(kSecondBytes);
    ASSERT_NE(hvFileReadAsync(file, 0, chain.first.data(), kFirstBytes, 1, first_done, &chain),
              nullptr);
    game_frame_logic();
    EXPECT_FALSE(chain.failed);
    EXPECT_EQ(chain.first_frame, exec_tick_ctr) << "the first read did not end in its frame";
    EXPECT_EQ(chain.second_frame, exec_tick_ctr)
        << "the read asked for by the completion was left to a later frame";
    // Whatever the outcome, nothing of this chain is left in flight for the next one.
    for (int f = 0; f < 100 && chain.second_frame < 0 && !chain.failed; ++f) game_frame_logic();
  }
  hvFileClose(file);
}

}  // namespace

// The program runs as a run meant to repeat, started with a seed.
int main(int argc, char** argv) { return run_tests_in_seeded_program(argc, argv, "3"); }
