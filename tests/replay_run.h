// replay_run.h -- the game run as a user runs it, headless, on the sample disc with recorded
// input that the build writes from sample/replays/<name>.txt: two runs of a replay must end alike,
// exit status, output and last frame, and the last frame must match the replay's reference
// picture. A test program that uses it defines DUELFORGE (the program), DF_SAMPLE_DISC,
// DF_REPLAY_DIR (the written replays) and DF_GFX_REF_DIR (the reference pictures).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/program_run.h"

// One replay: its name (sample/replays/<name>.txt, the reference picture <name>.png), the seed
// of the random numbers and the number of human players (-1: no sample fight), the mode the
// program starts in (--mode; null for none), whether the whole last frame is compared (a
// screen that covers the scenery) or its lower half (the fighters on the floor), and the reads
// of the replay after which a picture is taken too (--shot; ascending), each compared as the last
// frame is, with its reference <name>_<read>.png; the replay (null for none) of an earlier run on
// the same save directory, whose saves the replay's run starts from: the program started again on
// what the first run wrote; that run starts in after_mode (null: the replay's own mode) and takes
// no pictures. A detail (x, y, width, height; width 0 for none) of the last frame is
// compared at full size with its own reference picture, <name>_detail.png: a change too small to
// count in the whole frame, a number shown. Further options of the program's (args; null for
// none) follow the mode, such as the adventure's starting hour.
struct ReplayDetail {
  u32 x = 0, y = 0, width = 0, height = 0;
};
struct ReplayCase {
  const char* name;
  u32 seed;
  int humans;
  const char* mode = nullptr;
  bool whole_frame = false;
  std::vector<u32> shots = {};
  const char* after = nullptr;
  ReplayDetail detail = {};
  const char* after_mode = nullptr;
  const char* args = nullptr;
};

// A picture of a run, RGBA rows from the top.
struct ReplayPicture {
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
};

// The outcome of one run of a replay.
struct ReplayRun {
  ProgramRun program;
  ReplayPicture last;                // the last frame shown
  std::vector<ReplayPicture> shots;  // the pictures of ReplayCase::shots, in order
};

inline std::filesystem::path replay_shot_path(const std::filesystem::path& dir, u32 read) {
  return dir / ("shot_" + std::to_string(read) + ".png");
}

// The program's arguments for one run of the replay `name` (c's by default); its save directory and
// last frame go in dir.
inline std::string replay_args(const ReplayCase& c, const std::filesystem::path& dir,
                               const char* name = nullptr) {
  std::string args = std::string("--disc ") + DF_SAMPLE_DISC + " --save-dir " +
                     (dir / "saves").string() + " --unpaced";
  if (c.humans >= 0) args += " --humans " + std::to_string(c.humans);
  if (c.mode) args += std::string(" --mode ") + c.mode;
  if (c.args) args += std::string(" ") + c.args;
  for (u32 read : c.shots)
    args += " --shot " + std::to_string(read) + " " + replay_shot_path(dir, read).string();
  return args + " --seed " + std::to_string(c.seed) + " --replay-input " + DF_REPLAY_DIR + "/" +
         (name ? name : c.name) + ".rec" + " --end-with-replay --last-frame " +
         (dir / "last.png").string();
}

// Runs the program `runs` times at once on the replay, each in a directory of its own.
inline std::vector<ReplayRun> run_replay(const ReplayCase& c, int runs) {
  namespace fs = std::filesystem;
  std::vector<fs::path> dirs;
  std::vector<ProgramStarted> started;
  for (int i = 0; i < runs; ++i) {
    dirs.push_back(fs::temp_directory_path() /
                   ("df_replay_" + std::string(c.name) + "_" + std::to_string(getpid()) + "_" +
                    std::to_string(i)));
    fs::remove_all(dirs.back());
    fs::create_directories(dirs.back() / "saves");
  }
  // The earlier runs, side by side, each on its own save directory.
  if (c.after) {
    ReplayCase earlier = c;
    if (c.after_mode) earlier.mode = c.after_mode;
    earlier.shots = {};
    for (const fs::path& dir : dirs)
      started.push_back(start_program(DUELFORGE, replay_args(earlier, dir, c.after)));
    for (ProgramStarted& run : started) {
      const ProgramRun earlier = finish_program(&run);
      EXPECT_EQ(earlier.status, 0) << c.after << ": " << earlier.err;
    }
    started.clear();
  }
  for (const fs::path& dir : dirs) started.push_back(start_program(DUELFORGE, replay_args(c, dir)));
  std::vector<ReplayRun> out(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    ReplayRun& r = out[size_t(i)];
    r.program = finish_program(&started[size_t(i)]);
    auto read_picture = [](const std::filesystem::path& path, ReplayPicture* p) {
      std::string error;
      if (!png_read(path.c_str(), p->rgba, &p->width, &p->height, &error)) ADD_FAILURE() << error;
    };
    read_picture(dirs[size_t(i)] / "last.png", &r.last);
    for (u32 read : c.shots)
      read_picture(replay_shot_path(dirs[size_t(i)], read), &r.shots.emplace_back());
    fs::remove_all(dirs[size_t(i)]);
  }
  return out;
}

// A picture of both runs: alike, and on its reference (compared a quarter the size in each
// direction, as the drawing tests compare whole frames).
inline void expect_replay_picture(const ReplayCase& c, const std::string& ref,
                                  const ReplayPicture& first, const ReplayPicture& second) {
  SCOPED_TRACE(ref);
  ASSERT_FALSE(first.rgba.empty());
  EXPECT_EQ(second.width, first.width);
  EXPECT_EQ(second.height, first.height);
  // The lower half of the frame, the fighters on the floor: the scenery above them moves from the
  // arena's set-up, a number of frames before the round that the loads decide. A screen that
  // covers the scenery is compared whole.
  const size_t from = c.whole_frame ? 0 : first.rgba.size() / 2;
  const u32 rows = c.whole_frame ? first.height : first.height / 2;
  const std::vector<u8> part_first(first.rgba.begin() + long(from), first.rgba.end());
  const std::vector<u8> part_second(second.rgba.begin() + long(from), second.rgba.end());
  EXPECT_TRUE(part_second == part_first) << "the two runs' pictures differ";
  constexpr u32 kScale = 4;
  gxtest::expect_ref(ref, gxtest::scaled(part_first, first.width, rows, kScale),
                     first.width / kScale, rows / kScale, 8);
}

// Two runs of the replay (run_replay(c, 2)): both ended with status 0, alike, and on the reference
// pictures: the last frame's and the shots'.
inline void expect_replay_runs(const ReplayCase& c, const std::vector<ReplayRun>& runs) {
  SCOPED_TRACE(c.name);
  ASSERT_EQ(runs.size(), 2u);
  const ReplayRun &first = runs[0], &second = runs[1];
  EXPECT_EQ(first.program.status, 0) << first.program.err;
  EXPECT_EQ(second.program.status, first.program.status);
  EXPECT_EQ(second.program.out, first.program.out);
  EXPECT_EQ(second.program.err, first.program.err);
  const std::string ref = std::string("replay_") + c.name;
  expect_replay_picture(c, ref, first.last, second.last);
  if (const ReplayDetail& d = c.detail; d.width > 0) {
    ASSERT_LE(d.x + d.width, first.last.width);
    ASSERT_LE(d.y + d.height, first.last.height);
    std::vector<u8> crop;
    for (u32 y = d.y; y < d.y + d.height; ++y) {
      const auto row = first.last.rgba.begin() + long((size_t(y) * first.last.width + d.x) * 4);
      crop.insert(crop.end(), row, row + long(d.width) * 4);
    }
    gxtest::expect_ref(ref + "_detail", crop, d.width, d.height, 8);
  }
  for (size_t i = 0; i < c.shots.size(); ++i)
    expect_replay_picture(c, ref + "_" + std::to_string(c.shots[i]), first.shots[i],
                          second.shots[i]);
}

// Runs the replay twice and checks the runs as expect_replay_runs does.
inline void expect_replay(const ReplayCase& c) {
  // The two runs go side by side: a whole game under the sanitizers takes its time.
  expect_replay_runs(c, run_replay(c, 2));
}
