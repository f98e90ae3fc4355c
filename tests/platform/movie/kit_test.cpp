// kit_test.cpp -- the movie kit: pictures falling due by the retrace clock (dropped ones
// skipped), the end and the loop, failures reported as the error status with a message, the
// conversions into texture tiles, and the sound played on voices from auxiliary memory.

#include <gtest/gtest.h>

#include "platform/aram.h"
#include "platform/movie/movie_kit.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/mix.h"
#include "platform/sdl/vi.h"
#include "tests/platform/movie/movie_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Filled by on_error, which is registered once for the whole suite; SetUp empties it so that a
// test counts only its own reports.
std::vector<std::string> g_reports;

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 33
// becomes 64.
void* test_malloc(void*, u32 size) { return std::aligned_alloc(32, (size + 31) & ~31u); }
void test_free(void*, void* block) { std::free(block); }
void on_error(void*, const char* message) { g_reports.push_back(message); }

// Video, sound and the kit are brought up once for the suite, while each test has its own disc and
// at most one player. Playback moves only when a test calls for a retrace and the kit's tick,
// which lets the tests count retraces exactly.
struct MovieKit : testing::Test {
  static void SetUpTestSuite() {
    vi_host_set_paced(FALSE);
    VIInit();
    static u32 aram_stack[4];
    ARInit(aram_stack, 4);
    ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);
    AIInit(nullptr);
    AXInit();
    MIXInit();
    // The sound library's audio-frame callback brings the mixer's settings to the voices.
    AXRegisterCallback(MIXUpdateSettings);
    MVK_SetupDvdFs(nullptr);
    MVKM_SetupThrd(nullptr);
    const MovieKitInit init{60.0f, 1, 1, 0};
    mwPlyInitSfdFx(&init);
    mwPlySetMallocFn(test_malloc, test_free, nullptr);
    MVKM_SetCbErr(on_error, nullptr);
  }
  static void TearDownTestSuite() {
    MVKM_ShutdownThrd();
    mwPlyFinishSfdFx();
  }
  void SetUp() override { g_reports.clear(); }
  // Runs before the fixture's members are destroyed, so the player is gone before the disc it
  // reads from. Tests that make no player leave the pointer null.
  void TearDown() override {
    if (player) mwSfdDestroy(player);
  }

  // Width and height are the largest picture the player takes. The pointer is kept for TearDown,
  // so a second call in one test would lose the first player. EXPECT is used because ASSERT cannot
  // return from a function with a result.
  MoviePlayer* make(s32 width = 64, s32 height = 48, s32 audio = 0) {
    const MovieKitCreate create{1, 2000000, width, height, 1, audio, {0, 0}, 0};
    player = mwPlyCreateMovie(&create);
    EXPECT_NE(player, nullptr);
    return player;
  }
  // Starts the movie and lets the decoder get ahead of it.
  void start(const std::string& name, bool looping = false) {
    const std::string path = "/moviegc/" + name;
    looping ? mwPlyStartFnameLp(player, path.c_str()) : mwSfdStartFname(player, path.c_str());
    movie_kit_host_wait_idle(player);
    MVKM_ExecMain();
  }
  // Retraces, each followed by the kit's tick, the decoder caught up before each.
  void retraces(int n) {
    for (int i = 0; i < n; i++) {
      movie_kit_host_wait_idle(player);
      VIWaitForRetrace();
      MVKM_ExecMain();
    }
  }
  // The number of the picture due now (released again), or -1 when none is.
  s32 take() {
    movie_kit_host_wait_idle(player);
    MovieFrame f;
    mwPlyGetCurFrm(player, &f);
    if (!f.buffer) return -1;
    mwPlyRelCurFrm(player);
    return f.frame_number;
  }

  moviefix::TempDisc disc;
  MoviePlayer* player = nullptr;
};

// Picture n falls due at retrace 2n. The checks stand at retraces 0, 1, 2, 8, 10 and 12: at 8
// picture 4 is due, at 10 picture 5, and at 12 the six pictures have had their time and the movie
// ends.
TEST_F(MovieKit, PicturesFallDueByTheRetraceClockAndLateOnesAreDropped) {
  moviefix::write_movie(disc.movie("a.sfd"), 64, 48, 6);
  make();
  start("a.sfd");
  ASSERT_EQ(mwSfdGetStat(player), MOVIE_STAT_PLAYING);
  EXPECT_EQ(take(), 0);
  EXPECT_EQ(take(), -1);  // at 30 a second, one picture every other retrace
  retraces(1);
  EXPECT_EQ(take(), -1);
  retraces(1);
  EXPECT_EQ(take(), 1);
  retraces(6);
  EXPECT_EQ(take(), 4);  // 2 and 3 fell due and were dropped
  retraces(2);
  EXPECT_EQ(take(), 5);
  EXPECT_EQ(mwSfdGetStat(player), MOVIE_STAT_PLAYING);  // the last picture is shown its time
  retraces(2);
  EXPECT_EQ(mwSfdGetStat(player), MOVIE_STAT_PLAYEND);
  EXPECT_GE(movie_kit_host_stats(player).pictures_decoded, 6u);
}

TEST_F(MovieKit, PauseHoldsTheClockAndLoopingGoesOnNumbering) {
  moviefix::write_movie(disc.movie("loop.sfd"), 64, 48, 3, "rings");
  make();
  mwSfdPause(player, 1);
  start("loop.sfd", true);
  EXPECT_EQ(take(), 0);
  retraces(8);
  EXPECT_EQ(take(), -1);  // paused
  mwSfdPause(player, 0);
  s32 last = 0;
  // Two retraces bring exactly one new picture. The movie has three, so counting up to 20 crosses
  // the loop several times, and numbers must go on instead of starting again at 0.
  for (int i = 0; i < 20; i++) {
    retraces(2);
    const s32 n = take();
    EXPECT_EQ(n, last + 1);
    last = n;
  }
  EXPECT_EQ(mwSfdGetStat(player), MOVIE_STAT_PLAYING);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(MovieKit, FailuresShowAsTheErrorStatusWithAReport) {
  moviefix::write_movie(disc.movie("big.sfd"), 96, 48, 2);
  std::vector<u8> junk(5000);
  // A fixed formula gives the same bytes on each run, so a failure can be repeated.
  for (size_t i = 0; i < junk.size(); i++) junk[i] = u8(i * 37 + 11);
  moviefix::write_bytes(disc.movie("junk.sfd"), junk);
  const struct {
    const char* name;
    const char* report;
  } cases[] = {
      {"missing.sfd", "no such movie"},        {"junk.sfd", "junk.sfd: "},
      {"big.sfd", "larger than the player's"}, {"MFS:00000010.00001000", "not a block of memory"},
      {"../outside.sfd", "no such movie"},
  };
  // One player serves all the cases, so an error must not keep it from starting the next movie.
  // Its 64 x 48 limit is what makes the 96-wide movie fail.
  make();
  for (const auto& c : cases) {
    g_reports.clear();
    start(c.name);
    EXPECT_EQ(mwSfdGetStat(player), MOVIE_STAT_ERROR) << c.name;
    ASSERT_EQ(g_reports.size(), 1u) << c.name;
    EXPECT_NE(g_reports[0].find(c.report), std::string::npos) << g_reports[0];
  }
}

TEST_F(MovieKit, CutMovieEndsWithAReportAfterWhatItHolds) {
  moviefix::write_movie(disc.movie("whole.sfd"), 64, 48, 30);
  std::vector<u8> bytes = moviefix::read_bytes(disc.movie("whole.sfd"));
  bytes.resize(bytes.size() / 2);
  moviefix::write_bytes(disc.movie("cut.sfd"), bytes);
  make();
  start("cut.sfd");
  s32 shown = 0;
  // Thirty pictures would take 60 retraces, so 80 is enough for the whole movie and still ends the
  // loop if the status never changes.
  for (int i = 0; i < 80 && mwSfdGetStat(player) == MOVIE_STAT_PLAYING; i++) {
    if (take() >= 0) shown++;
    retraces(1);
  }
  // A cut movie ends as played, not with the error status; only the report tells it from a
  // complete one.
  EXPECT_EQ(mwSfdGetStat(player), MOVIE_STAT_PLAYEND);
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 30);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("ends early"), std::string::npos) << g_reports[0];
}

TEST_F(MovieKit, SoundPlaysOnTwoVoicesWhileTheMovieDoes) {
  moviefix::write_movie(disc.movie("tone.sfd"), 64, 48, 8, "bars", 2);
  make(64, 48, 1);
  start("tone.sfd");
  retraces(1);
  EXPECT_EQ(movie_kit_host_stats(player).voices, 2u);
  std::vector<s16> out(AX_FRAME_SAMPLES * 2 * 8);
  ASSERT_TRUE(ai_host_run_frames(8, out.data()));
  // Wider than a sample, because the magnitude of -32768 does not fit in an s16.
  s32 loudest = 0;
  for (s16 s : out) loudest = std::max<s32>(loudest, std::abs(s));
  EXPECT_GT(loudest, 1000);
  for (int i = 0; i < 40 && mwSfdGetStat(player) == MOVIE_STAT_PLAYING; i++) {
    take();
    retraces(1);
  }
  EXPECT_EQ(mwSfdGetStat(player), MOVIE_STAT_PLAYEND);
  // The voices must be given back when the movie ends, before the player is destroyed.
  EXPECT_EQ(movie_kit_host_stats(player).voices, 0u);
}

// A 10 x 6 picture by hand: luma x + 10 y, blue-difference 100 + x, red-difference 200 + y.
struct HandFrame {
  // Three planes in one block: 60 bytes of luma, then 15 of blue-difference at offset 60 and 15 of
  // red-difference at 75. The frame only points into this vector, so a copied HandFrame would
  // still refer to the original's bytes.
  std::vector<u8> bytes = std::vector<u8>(10 * 6 + 2 * 5 * 3);
  MovieFrame frame{};
  HandFrame() {
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 10; x++) bytes[size_t(y * 10 + x)] = u8(x + 10 * y);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 5; x++) {
        // One chroma plane varies only with x and the other only with y, so swapped planes or
        // swapped axes show up as wrong values.
        bytes[size_t(60 + y * 5 + x)] = u8(100 + x);
        bytes[size_t(75 + y * 5 + x)] = u8(200 + y);
      }
    frame = MovieFrame{bytes.data(), 10, 6, 0, 0};
  }
};

TEST_F(MovieKit, LumaAndChromaGoIntoTheirTilesAndPaddingIsLeftAlone) {
  HandFrame hand;
  make();
  // Luma 16 x 8 (two 8x4 tiles across, two down), chroma 8 x 4 (two 4x4 tiles across).
  std::vector<u8> luma(16 * 8, 0xEE), chroma(8 * 4 * 2, 0xEE);
  mwPlyFxSetOutBufPitchHeight(player, 16, 8);
  mwPlyFxCnvFrmY84C44(player, &hand.frame, luma.data(), chroma.data());
  // A tile is 32 bytes, eight across and four down, and tiles go row by row, two to a row. Pixel
  // (9, 5) is in tile 3 at row 1, column 1: 96 + 8 + 1 = byte 105, which should hold 59.
  auto luma_at = [&](int x, int y) {
    return luma[size_t((y / 4 * 2 + x / 8) * 32 + y % 4 * 8 + x % 8)];
  };
  // Here a 32-byte tile is 4 x 4 with two bytes a texel, blue-difference first. Texel (4, 2)
  // starts at 32 + 16 = byte 48, so its red-difference, 202, is byte 49.
  auto chroma_at = [&](int x, int y, int c) {
    return chroma[size_t((y / 4 * 2 + x / 4) * 32 + y % 4 * 8 + x % 4 * 2 + c)];
  };
  // The filler 0xEE is 238, above any luma (at most 59) or chroma (at most 202) in the picture, so
  // a byte written outside the picture cannot pass for untouched padding.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++)
      EXPECT_EQ(luma_at(x, y), x < 10 && y < 6 ? x + 10 * y : 0xEE) << x << "," << y;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) {
      const bool in = x < 5 && y < 3;
      EXPECT_EQ(chroma_at(x, y, 0), in ? 100 + x : 0xEE) << x << "," << y;
      EXPECT_EQ(chroma_at(x, y, 1), in ? 200 + y : 0xEE) << x << "," << y;
    }
}

TEST_F(MovieKit, ColourFollowsTheVideoRangeEquations) {
  const u8 samples[][3] = {{235, 128, 128}, {16, 128, 128},  {81, 90, 240}, {145, 54, 34},
                           {41, 240, 110},  {126, 128, 128}, {200, 30, 200}};
  make();
  for (const auto& s : samples) {
    // Sixteen luma bytes and four of each chroma, each plane one flat value, so the way chroma is
    // spread over pixels cannot affect the result.
    std::vector<u8> bytes(4 * 4 + 2 * 2 * 2);
    std::fill(bytes.begin(), bytes.begin() + 16, s[0]);
    std::fill(bytes.begin() + 16, bytes.begin() + 20, s[1]);
    std::fill(bytes.begin() + 20, bytes.end(), s[2]);
    const MovieFrame f{bytes.data(), 4, 4, 0, 0};
    std::vector<u8> tile(64, 0);
    mwPlyFxSetOutBufPitchHeight(player, 16, 4);
    mwPlyFxCnvFrmARGB8888(player, &f, tile.data());
    // For {81, 90, 240}, y is 75.66, cb -38 and cr 112. That gives red 254.4, green -0.5 and blue
    // -1.0, so after clamping the expected colour is almost pure red.
    const f64 y = 1.164 * (s[0] - 16), cb = s[1] - 128.0, cr = s[2] - 128.0;
    const f64 rgb[3] = {y + 1.596 * cr, y - 0.392 * cb - 0.813 * cr, y + 2.017 * cb};
    // The tile's first 32 bytes are alpha and red pairs, the next 32 green and blue pairs, so the
    // first pixel's channels lie at 0, 1, 32 and 33.
    const u8 got[3] = {tile[1], tile[32], tile[33]};
    EXPECT_EQ(tile[0], 0xFF);
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(got[c], std::clamp(rgb[c], 0.0, 255.0), 1.5) << int(s[0]) << " channel " << c;
  }
}

}  // namespace
