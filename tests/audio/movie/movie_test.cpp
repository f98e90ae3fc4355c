// movie_test.cpp -- the movie library, manager and displays on the headless display with movies
// of a temporary disc: volume in decibels, the skip fade, dropped pictures, the library's life,
// failures that skip or end a movie, refused names, texture movies looping into their raster
// from the disc and from memory, the combiner stages' colour, the padding beyond a picture, and
// a decoded picture shown full screen.

#include <gtest/gtest.h>

#include "audio/game/game_sound.h"
#include "audio/movie/movie_local.h"
#include "kernel/mem/game_heaps.h"
#include "platform/console_memory.h"
#include "renderkit/rwcore.h"
#include "scene/gcinit/rwmem.h"
#include "scene/glue/gcdisplay.h"
#include "tests/platform/movie/movie_fixture.h"
#include "tests/platform/sdl/gx_test_util.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_log;
bool g_skip;
f32 g_volumes[6] = {1, 1, 1, 1, 1, 1};

s32 skip_test(MoviePlayerSetup*) { return g_skip ? 1 : 0; }

// A screen polygon of the menus, as far as the manager sees one.
RwTexture* g_polygon_texture;
RwTexture* get_polygon_texture(void*) { return g_polygon_texture; }
void set_polygon_texture(void*, RwTexture* texture) { g_polygon_texture = texture; }

struct MovieTest : testing::Test {
  static void SetUpTestSuite() {
    game_heaps_init();
    vi_host_set_paced(FALSE);
    gc_native_display_init();
    // The renderer kit, for the texture movies' rasters.
    ASSERT_TRUE(RwEngineInit(setup_memory_functions(), 0, 0x48000));
    ASSERT_TRUE(RwEngineOpen(nullptr));
    ASSERT_TRUE(RwEngineStart());
    hvMovieSetLogSink([](const char* text) { g_log += text; });
    disc = new moviefix::TempDisc();
    moviefix::write_movie(disc->movie("A.SFD"), 64, 48, 12);
    moviefix::write_movie(disc->movie("LOOP.SFD"), 64, 48, 4, "rings", 1);
    moviefix::write_movie(disc->movie("GOLDEN.SFD"), 640, 448, 8);
    std::vector<u8> bytes = moviefix::read_bytes(disc->movie("A.SFD"));
    bytes.resize(bytes.size() / 2);
    moviefix::write_bytes(disc->movie("CUT.SFD"), bytes);
    for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] ^= 0xA5;
    moviefix::write_bytes(disc->movie("JUNK.SFD"), bytes);
  }
  static void TearDownTestSuite() {
    RwEngineTerm();
    delete disc;
    hvMovieSetLogSink(nullptr);
  }
  void SetUp() override {
    snd_services.volume_category = [](s32 category) { return g_volumes[category]; };
    movie_services.GetScreenPolyTexture = get_polygon_texture;
    movie_services.SetScreenPolyTexture = set_polygon_texture;
    g_log.clear();
    g_skip = false;
    std::fill(std::begin(g_volumes), std::end(g_volumes), 1.0f);
    vi_host_set_tv_format(VI_NTSC);
  }
  void TearDown() override {
    movie_player_reset();
    EXPECT_EQ(hvMovie_num_players, 0);
    EXPECT_EQ(hvMovie_initialized, 0);
  }
  service_guard services_;  // the entries the tests replace go back after each test

  // Ticks the movie until its player shows pictures (false when it ended first).
  static bool until_playing(Movie* m) {
    for (int i = 0; i < 200; i++) {
      movie_kit_host_wait_idle(m->player->handle);
      if (MovieUpdate(m)) return false;
      if (m->player->state == HVMOVIE_PLAYING && m->player->last_frame >= 0) return true;
    }
    return false;
  }
  // Ticks with the decoder caught up; 1 when the movie ended.
  static s32 update(Movie* m) {
    movie_kit_host_wait_idle(m->player->handle);
    return MovieUpdate(m);
  }

  static moviefix::TempDisc* disc;
};
moviefix::TempDisc* MovieTest::disc;

TEST_F(MovieTest, VolumeIsTenthsOfADecibel) {
  const struct {
    f32 volume;
    s32 db;
  } cases[] = {{0.0f, -960}, {0.5f, -60},   {1.0f, 0},    {1.7f, 0},
               {0.75f, -24}, {1e-6f, -960}, {-0.5f, -60}, {std::nanf(""), -960}};
  for (const auto& c : cases) EXPECT_EQ(hvMovieDbVolFromLinear(c.volume), c.db) << c.volume;
}

TEST_F(MovieTest, ASkipFadesOverFourTicksWithoutNewPicturesAndEndsOnTheFifth) {
  Movie* m = MovieNewFullScreen(64, 48);
  ASSERT_NE(m, nullptr);
  hvMovieSetTapoutCallback(skip_test);
  MoviePlayFullScreen(m, "A.SFD");
  ASSERT_TRUE(until_playing(m));
  g_skip = true;
  EXPECT_EQ(update(m), 0);
  ASSERT_EQ(m->player->state, HVMOVIE_FADING);
  const u32 drawn = scn_ctrl.frames_drawn;
  for (s32 db : {-24, -60, -120, -960}) {
    EXPECT_EQ(update(m), 0);
    EXPECT_EQ(mwSfdGetOutVol(m->player->handle), db);
  }
  EXPECT_EQ(update(m), 1);
  EXPECT_EQ(m->state, MOVIE_IDLE);
  EXPECT_EQ(scn_ctrl.frames_drawn, drawn);
  MovieDelete(m);
}

TEST_F(MovieTest, ADroppedPictureOnlyLogsAndTheLateOneIsShown) {
  Movie* m = MovieNewFullScreen(64, 48);
  MoviePlayFullScreen(m, "A.SFD");
  ASSERT_TRUE(until_playing(m));
  const s32 first = m->player->last_frame;
  for (int i = 0; i < 7; i++) VIWaitForRetrace();  // the game was busy elsewhere
  const u32 drawn = scn_ctrl.frames_drawn;
  EXPECT_EQ(update(m), 0);
  EXPECT_GT(m->player->last_frame, first + 1);
  EXPECT_EQ(scn_ctrl.frames_drawn, drawn + 1);
  EXPECT_NE(g_log.find("hvMovie dropped frame(s) between frame"), std::string::npos) << g_log;
  MovieDelete(m);
}

TEST_F(MovieTest, TheLastMovieDeletedShutsTheLibraryAndTheNextStartsItAfresh) {
  Movie* a = MovieNewFullScreen(64, 48);
  Movie* b = MovieNewFullScreen(64, 48);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(hvMovie_num_players, 2);
  EXPECT_EQ(g_movie_setup.frame_rate, 59.94f);
  MovieDelete(a);
  EXPECT_EQ(g_movie_setup.initialised, 1);
  MovieDelete(b);
  EXPECT_EQ(g_movie_setup.initialised, 0);
  EXPECT_EQ(hvMovie_initialized, 0);
  vi_host_set_tv_format(VI_PAL);
  g_volumes[0] = 0.5f;
  Movie* c = MovieNewFullScreen(64, 48);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(g_movie_setup.initialised, 1);
  EXPECT_EQ(g_movie_setup.frame_rate, 50.0f);
  EXPECT_EQ(g_movie_setup.volume, 0.5f);
  // A second start of the running library only logs.
  hvMovieInitParams again{};
  again.display_mode = 2;
  EXPECT_EQ(hvMovieInit(&again), 1);
  EXPECT_EQ(g_movie_setup.frame_rate, 50.0f);
  EXPECT_NE(g_log.find("hvMovie - Player already initialized!"), std::string::npos);
  MovieDelete(c);
}

TEST_F(MovieTest, AMovieWithoutAPlayerIsSkippedAndTheGameGoesOn) {
  Movie* a = MovieNewFullScreen(64, 48);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MovieNewFullScreen(4000, 48), nullptr);  // larger than any picture
  EXPECT_EQ(hvMovie_num_players, 1);
  EXPECT_NE(g_log.find("hvMovie Error - Cannot create movie player handle!"), std::string::npos);
  MovieDelete(a);
  Simple_MoviePlayFullScreen("A.SFD", 4000, 48, nullptr);
  EXPECT_EQ(hvMovie_num_players, 0);
  EXPECT_EQ(hvMovie_initialized, 0);
  EXPECT_EQ(scn_ctrl.is_set_black, 0);  // the screen is not left blank
}

TEST_F(MovieTest, AMissingCutOrDamagedMovieEndsWithAMessage) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"MISSING.SFD", "no such movie"}, {"CUT.SFD", "ends early"}, {"JUNK.SFD", "Movie kit error"}};
  for (const auto& c : cases) {
    g_log.clear();
    Simple_MoviePlayFullScreen(c.name, 64, 48, nullptr);
    EXPECT_NE(g_log.find(c.message), std::string::npos) << c.name << ": " << g_log;
    EXPECT_EQ(hvMovie_initialized, 0);
    EXPECT_EQ(scn_ctrl.is_set_black, 0);
  }
}

TEST_F(MovieTest, NamesThatWouldLeaveTheDiscOrTheirBufferAreRefused) {
  Movie* m = MovieNewFullScreen(64, 48);
  const std::string long_name(300, 'A');
  for (const char* name : {"../../secret.SFD", "/etc/passwd", "OSSARY\\..\\x.SFD", "C:X.SFD",
                           "MFS:1.2", long_name.c_str()}) {
    g_log.clear();
    MoviePlayFullScreen(m, name);
    EXPECT_EQ(update(m), 1) << name;
    EXPECT_NE(g_log.find("Refused movie name"), std::string::npos) << name;
  }
  MovieDelete(m);
  rvMovieTexInit(0, &g_polygon_texture, 64, 48);
  g_log.clear();
  rvMovieTexPlay(0, "A_NAME_LONGER_THAN_THIRTY_ONE_CHARACTERS.SFD", 0, 0, 0, 0);
  EXPECT_FALSE(MovieIsPlaying(mmp_data[0].movie));
  EXPECT_NE(g_log.find("does not fit a texture slot"), std::string::npos);
}

TEST_F(MovieTest, ATextureMovieThatStartsTheLibraryTakesTheSettingsVolume) {
  g_volumes[0] = 0.5f;
  rvMovieTexInit(0, &g_polygon_texture, 64, 48);
  ASSERT_NE(mmp_data[0].movie, nullptr);
  EXPECT_EQ(g_movie_setup.volume, 0.5f);
  EXPECT_EQ(mwSfdGetOutVol(mmp_data[0].movie->player->handle), -60);
}

// Ticks the texture slots until slot 0 has shown `pictures` more pictures.
void texture_ticks(s32 pictures) {
  const s32 until = mmp_data[0].movie->player->last_frame + pictures;
  for (int i = 0; i < 400 && mmp_data[0].movie->player->last_frame < until; i++) {
    movie_kit_host_wait_idle(mmp_data[0].movie->player->handle);
    rvMovieTexPlayerIdleUpdate();
  }
}

TEST_F(MovieTest, ATextureMovieLoopsIntoItsRasterFromTheDiscAndFromMemory) {
  RwTexture* own = g_polygon_texture = nullptr;
  rvMovieTexInit(0, &g_polygon_texture, 64, 48);
  rvMovieTexPlay(0, "LOOP.SFD", 0, 0, 0, 0);
  EXPECT_EQ(g_polygon_texture, mmp_data[0].texture);
  texture_ticks(10);  // two and a half passes of the four pictures
  EXPECT_GE(mmp_data[0].movie->player->last_frame, 9);
  EXPECT_TRUE(MovieIsPlaying(mmp_data[0].movie));
  RwRaster* raster = RwTextureGetRaster(mmp_data[0].texture);
  u32 lit = 0;
  for (u32 i = 0; i < raster->pixelBytes; i += 64)
    lit += raster->cpPixels[i] == 0xFF && raster->cpPixels[i + 1] > 40;  // opaque, some red
  EXPECT_GT(lit, raster->pixelBytes / 64 / 2);

  // The same movie held in memory, as the kit's memory-file name.
  const std::vector<u8> bytes = moviefix::read_bytes(disc->movie("LOOP.SFD"));
  void* block = hvMovMalloc(u32(bytes.size()));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  char name[MOVIE_TEX_NAME_BYTES];
  std::snprintf(name, sizeof name, "MFS:%08x.%08x", addr_to_word(block), u32(bytes.size()));
  MoviePlayModeSelect(mmp_data[0].movie, name);
  texture_ticks(9);
  EXPECT_GE(mmp_data[0].movie->player->last_frame, 8);
  EXPECT_TRUE(MovieIsPlaying(mmp_data[0].movie));
  EXPECT_EQ(g_log.find("Movie kit error"), std::string::npos) << g_log;

  // No art slot to find a block in: the slot stays silent and still.
  rvMovieTexStop(0);
  rvMovieTexPlay(0, "LOOP.SFD", 0, 0, 0, 1);
  EXPECT_STREQ(mmp_data[0].name, "LOOP.SFD");
  EXPECT_FALSE(MovieIsPlaying(mmp_data[0].movie));
  movie_player_reset();
  EXPECT_EQ(g_polygon_texture, own);  // the polygon has its own texture back
  hvMovFree(block);
}

// A picture drawn by hand into the kit's layout: luma, then the two chroma planes.
struct HandPicture {
  s32 width, height;
  std::vector<u8> bytes;
  HandPicture(s32 w, s32 h) : width(w), height(h), bytes(size_t(w * h + 2 * (w / 2) * (h / 2))) {}
  void set(s32 x, s32 y, u8 luma, u8 cb, u8 cr) {
    bytes[size_t(y * width + x)] = luma;
    const size_t c = size_t((y / 2) * (width / 2) + x / 2);
    bytes[size_t(width * height) + c] = cb;
    bytes[size_t(width * height + (width / 2) * (height / 2)) + c] = cr;
  }
};

// Shows the picture full screen through a movie player's display, as its tick would.
void show(HandPicture& p) {
  Movie* m = MovieNewFullScreen(s32(p.width), s32(p.height));
  ASSERT_NE(m, nullptr);
  m->player->frame = MovieFrame{p.bytes.data(), p.width, p.height, 0, 0};
  displayMovieFrame(m->player);
  MovieDelete(m);
}

TEST_F(MovieTest, TheCombinerStagesFollowTheVideoRangeEquations) {
  const u8 samples[][3] = {{235, 128, 128}, {16, 128, 128},  {81, 90, 240},  {145, 54, 34},
                           {41, 240, 110},  {126, 128, 128}, {200, 30, 200}, {100, 160, 60}};
  HandPicture p(64, 16);
  for (s32 y = 0; y < 16; y++)
    for (s32 x = 0; x < 64; x++) {
      const u8* s = samples[x / 8];
      p.set(x, y, s[0], s[1], s[2]);
    }
  show(p);
  std::vector<u8> row(640 * 4);
  gx_host_read_efb(0, 240, 640, 1, row.data());
  for (int i = 0; i < 8; i++) {
    const u8* s = samples[i];
    const f64 y = 1.164 * (s[0] - 16), cb = s[1] - 128.0, cr = s[2] - 128.0;
    const f64 rgb[3] = {y + 1.596 * cr, y - 0.392 * cb - 0.813 * cr, y + 2.017 * cb};
    const u8* px = &row[size_t(i * 80 + 40) * 4];
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(px[c], std::clamp(rgb[c], 0.0, 255.0), 3.0) << "sample " << i << " channel " << c;
  }
}

TEST_F(MovieTest, AWidthShortOfSixtyFourShowsThePaddingAsBlack) {
  HandPicture p(80, 16);
  for (s32 y = 0; y < 16; y++)
    for (s32 x = 0; x < 80; x++) p.set(x, y, 180, 60, 200);
  show(p);
  // The 80 columns fill 80 of the texture's 128; luma 0 and neutral chroma beyond them.
  std::vector<u8> row(640 * 4);
  gx_host_read_efb(0, 240, 640, 1, row.data());
  EXPECT_GT(row[size_t(200 * 4)], 100);  // inside the picture: a bright colour
  for (int x : {420, 500, 639})
    for (int c = 0; c < 3; c++) EXPECT_LE(row[size_t(x * 4 + c)], 2) << x;
  const MovieTexturePair& pair = scn_ctrl.pair[0];
  EXPECT_EQ(pair.luma_width, 128);
}

TEST_F(MovieTest, ADecodedPictureShownFullScreen) {
  // A frame buffer on the screen, as the game always has one when a movie starts.
  uFrameBlastCount = 1;
  gc_native_display_render(nullptr, nullptr);
  Simple_MoviePlayFullScreen("GOLDEN.SFD", 640, 448, nullptr);
  EXPECT_EQ(g_log.find("Movie kit error"), std::string::npos) << g_log;
  std::vector<u8> full(640 * 528 * 4);
  u32 w = 0, h = 0;
  ASSERT_TRUE(vi_host_read_shown(full.data(), u32(full.size()), &w, &h));
  ASSERT_EQ(w, 640u);
  // A quarter of the size, each pixel the average of a 4x4 block.
  const u32 qw = w / 4, qh = h / 4;
  std::vector<u8> small(qw * qh * 4);
  for (u32 y = 0; y < qh; y++)
    for (u32 x = 0; x < qw; x++)
      for (u32 c = 0; c < 4; c++) {
        u32 sum = 0;
        for (u32 dy = 0; dy < 4; dy++)
          for (u32 dx = 0; dx < 4; dx++) sum += full[((y * 4 + dy) * w + x * 4 + dx) * 4 + c];
        small[(y * qw + x) * 4 + c] = u8(sum / 16);
      }
  gxtest::expect_ref("movie_full_screen", small, qw, qh);
}

}  // namespace
