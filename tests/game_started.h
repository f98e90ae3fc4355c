// game_started.h -- the game's start-up run once in a test program with the display unpaced, on
// the sample disc or on a disc the test makes, for the fixtures whose tests need the started
// program (they call it from SetUpTestSuite and assert its answer in SetUp).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "platform/dvd.h"
#include "platform/host.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/vi.h"

// The start-up on the disc at `root`, once a program: true when it succeeded.
inline bool start_game_on_disc(const char* root) {
  vi_host_set_paced(FALSE);
  dvd_host_set_root(root);
  services_install();
  return game_startup();
}

// True when the start-up succeeded; every later call answers the first one's result.
inline bool start_game_on_sample_disc() {
  vi_host_set_paced(FALSE);
  dvd_host_set_root(DF_SAMPLE_DISC);
  static const bool started = [] {
    services_install();
    return game_startup();
  }();
  return started;
}

// Runs n frames of the started game, drawn or logic only, each followed by the audio frames the
// sound banks' loads wait for (the suites below run audio only when a test asks).
inline void run_game_frames(s32 n, bool drawn = false) {
  for (s32 i = 0; i < n; ++i) {
    if (drawn)
      game_frame();
    else
      game_frame_logic();
    ai_host_run_frames(3, nullptr);
  }
}

// Runs logic frames until `done`, for `seconds` of wall time at most: files arrive on the file
// system's threads however many frames pass meanwhile, so a frame count alone fails on a loaded
// machine.
template <class Done>
bool run_game_frames_until(Done done, s32 seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < deadline) run_game_frames(1);
  return done();
}

// A suite on the started sample disc, its audio frames run only when a test asks; SetUp
// asserts started_.
class GameOnSampleDisc : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);
    started_ = start_game_on_sample_disc();
  }
  static inline bool started_ = false;
};

// GameOnSampleDisc whose started mode is replaced once by one that only sleeps, so that no mode
// switch of the attract sequence ends the tests' processes halfway.
class QuietGameOnSampleDisc : public GameOnSampleDisc {
 protected:
  static f32 p_quiet_mode() { return 100000.0f; }
  static void SetUpTestSuite() {
    GameOnSampleDisc::SetUpTestSuite();
    static const bool quiet = [] {
      if (started_) gamelogic_jump(JUMP_ATTRACT, p_quiet_mode);
      return true;
    }();
    (void)quiet;
  }
};

// A suite that starts the game once on a disc its tests make with make_disc (a directory the
// suite removes at its end); SetUp asserts started_.
template <std::filesystem::path (*make_disc)()>
class GameOnTestDisc : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool started = [] {
      disc_ = make_disc();
      return start_game_on_disc(disc_.c_str());
    }();
    started_ = started;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(disc_, ignored);
  }
  static inline std::filesystem::path disc_;
  static inline bool started_ = false;
};

// A test program's main for a run meant to repeat: the tests run inside the host's own start with
// `--seed seed`, unpaced, on the sample disc, as a user starts such a run (every hand-out of file
// completions waits for the drive, so loads take the same frames whatever the machine's load),
// with cards and settings in a fresh save directory removed afterwards.
inline int run_tests_in_seeded_program(int argc, char** argv, const char* seed) {
  testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path saves =
      std::filesystem::temp_directory_path() /
      ("df_seeded_" + std::string(seed) + "_" + std::to_string(getpid()));
  std::filesystem::create_directories(saves);
  std::string disc = DF_SAMPLE_DISC, save_dir = saves.string(), seed_arg = seed;
  std::vector<char*> args = {argv[0],
                             const_cast<char*>("--seed"),
                             seed_arg.data(),
                             const_cast<char*>("--unpaced"),
                             const_cast<char*>("--disc"),
                             disc.data(),
                             const_cast<char*>("--save-dir"),
                             save_dir.data()};
  const int status = platform_main(int(args.size()), args.data(), [] { return RUN_ALL_TESTS(); });
  std::filesystem::remove_all(saves);
  return status;
}
