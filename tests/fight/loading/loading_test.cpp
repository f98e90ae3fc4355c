// loading_test.cpp -- a fight's loading on the sample disc: the load screen's meter, pictures,
// rotating counters and closing, drawn headless against a reference picture, and p_gamelogic's
// steps in order with recorders in the service entries around it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "frontend/client/client.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_services.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/glue/gcutils.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/screen_camera.h"

namespace {

constexpr s32 kFrameLimit = 1200;  // frames a closing screen takes at the most

// Frames until `done`, for at most 20 seconds: the files arrive on the file system's threads,
// however many frames pass meanwhile.
template <class Done>
bool frames_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) game_frame_logic();
  return done();
}

class Loading : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = start_game_on_sample_disc(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_FIGHT, p_idle);  // a quiet fight mode of our own
    set_section_memory_scheme(SMM_FIGHTING);
    set_mode_of_play(MODE_OF_PLAY_ARCADE);
    for (s32& counter : game_settings.loading_picture) counter = 0;
  }
  void TearDown() override { set_mode_of_play(MODE_OF_PLAY_MENUS); }

  static load_screen_pdata* screen() {
    rvproc* p = find_rvproc_pid(PID_LOAD_SCREEN);
    return p ? reinterpret_cast<load_screen_pdata*>(pdata_of_proc(p)) : nullptr;
  }
  static rvpdata_screen_obj* meter() {
    load_screen_pdata* d = screen();
    return d ? reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->meter)) : nullptr;
  }
  // The pictures of the load screen on the screen list.
  static std::vector<rvpdata_screen_obj*> pictures() {
    std::vector<rvpdata_screen_obj*> out;
    for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n)) {
      rvhdr* h = n->target;
      if (h->vtbl != &vtbl_rvpdata_screen_obj) continue;
      auto* p = reinterpret_cast<rvpdata_screen_obj*>(h);
      if (p->id == LOAD_SCREEN_OBJECT_ID) out.push_back(p);
    }
    return out;
  }
  // The screen started and its pictures made (the frames until its art is read).
  static void put_screen_up() {
    start_load_screen(LOAD_SCREEN_SLOT);
    ASSERT_NE(screen(), nullptr);
    ASSERT_TRUE(frames_until([] { return !pictures().empty(); }));
  }
  // Frames from the loading-finished bit until the loading bit clears (kFrameLimit: never).
  static s32 frames_until_closed() {
    g_game_info.flags[0] |= GI0_LOADING_FINISHED;
    for (s32 i = 1; i <= kFrameLimit; ++i) {
      game_frame_logic();
      if (!(g_game_info.flags[0] & GI0_LOADING)) return i;
    }
    return kFrameLimit;
  }
  // The picture's width on the screen, in pixels.
  static s32 width(const rvpdata_screen_obj* p) {
    return s32(p->scale_x * f32(RwRasterGetWidth(p->raster)) + 0.5f);
  }

  static inline bool started_ = false;
  service_guard services_;
};

TEST(LoadMeter, FillsWithTheFilesLoadedAndStopsAtItsFullWidth) {
  const struct {
    s32 loaded;
    f32 expected;
    s32 width;
  } cases[] = {
      {0, 30, 0}, {15, 30, 45}, {29, 30, 88}, {30, 30, 91}, {45, 30, 91}, {5, 10, 45}, {11, 11, 91},
  };
  for (const auto& c : cases)
    EXPECT_EQ(load_meter_width(c.loaded, c.expected), c.width) << c.loaded << " of " << c.expected;
}

TEST_F(Loading, TheTableAndTheExpectedFilesFollowTheModeOfPlay) {
  const struct {
    s32 mode;
    u32 first_left;  // the left half of the table's first picture
    s32 rows;
    f32 expected;
  } cases[] = {
      {MODE_OF_PLAY_ARCADE, 201u << 16, 2, 30},           {MODE_OF_PLAY_VERSUS, 201u << 16, 2, 30},
      {MODE_OF_PLAY_BOARD_GAME_FIGHT, 201u << 16, 2, 30}, {MODE_OF_PLAY_PUZZLE, 202u << 16, 1, 30},
      {MODE_OF_PLAY_BOARD_GAME, 202u << 16, 1, 10},  // the picture that fits its slot
      {MODE_OF_PLAY_ADVENTURE, 202u << 16, 1, 11},   // the picture that fits its slot
      {MODE_OF_PLAY_ADVENTURE_FIGHT, 202u << 16, 1, 30},
  };
  for (const auto& c : cases) {
    set_mode_of_play(c.mode);
    const loading_table_row* t = get_loading_table();
    ASSERT_NE(t, nullptr) << c.mode;
    EXPECT_EQ(t[0].left, c.first_left) << c.mode;
    EXPECT_EQ(t[c.rows].left, LOADING_TABLE_END) << c.mode;
    EXPECT_EQ(get_num_sections_to_load(), c.expected) << c.mode;
  }
  // The realms show the second picture (the one that fits the adventure's slot); a realm out of
  // 1 to 8 the first realm's.
  static s32 realm;
  gamelogic_services.adventure_realm = [] { return realm; };
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE);
  for (const auto& [r, left] : {std::pair{2, 202u << 16},
                                {3, 202u << 16},
                                {0, 202u << 16},
                                {9, 202u << 16},
                                {-5, 202u << 16}}) {
    realm = r;
    EXPECT_EQ(get_loading_table()[0].left, left) << "realm " << r;
  }
}

// Each load takes its counter's row and moves it on, back to row 0 after the table's end; the
// kinds of game count apart; a counter beyond its table (read from a card) starts again at 0.
TEST_F(Loading, EachKindOfGameRotatesItsOwnPictures) {
  const auto next_row = [](s32 mode) {
    set_mode_of_play(mode);
    start_load_screen(LOAD_SCREEN_SLOT);
    load_screen_pdata* d = screen();
    const s32 row = d ? d->row : -1;
    destroy_rvprocs_pid(PID_LOAD_SCREEN);
    return row;
  };
  std::vector<s32> fights;
  for (s32 i = 0; i < 10; ++i) {
    fights.push_back(next_row(MODE_OF_PLAY_ARCADE));
    if (i == 4) {
      EXPECT_EQ(next_row(MODE_OF_PLAY_PUZZLE), 0);
      EXPECT_EQ(next_row(MODE_OF_PLAY_BOARD_GAME), 0);
      EXPECT_EQ(next_row(MODE_OF_PLAY_PUZZLE), 0);
    }
  }
  EXPECT_EQ(fights, (std::vector<s32>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(game_settings.loading_picture[LOADING_PICTURE_GENERAL], 2);
  EXPECT_EQ(game_settings.loading_picture[LOADING_PICTURE_PUZZLE], 1);
  EXPECT_EQ(game_settings.loading_picture[LOADING_PICTURE_BOARD_GAME], 1);
  EXPECT_EQ(game_settings.loading_picture[LOADING_PICTURE_ADVENTURE], 0);
  game_settings.loading_picture[LOADING_PICTURE_GENERAL] = 40;
  EXPECT_EQ(next_row(MODE_OF_PLAY_VERSUS), 0);
  game_settings.loading_picture[LOADING_PICTURE_GENERAL] = -3;
  EXPECT_EQ(next_row(MODE_OF_PLAY_VERSUS), 0);
}

// The screen's pictures at their places, the meter following the files loaded, and the screen
// closing 6 ticks after the loading-finished bit with its pictures and its slot.
TEST_F(Loading, TheScreenShowsTheMeterAndClosesSixTicksAfterTheFinishedBit) {
  ASSERT_NO_FATAL_FAILURE(put_screen_up());
  EXPECT_EQ(g_game_info.flags[0] & (GI0_LOADING | GI0_LOADING_FINISHED), GI0_LOADING);
  EXPECT_EQ(is_load_meter_active(), 1);
  struct place {
    s32 x, y, layer, width, height;
    bool operator==(const place&) const = default;
  };
  std::vector<place> seen;
  for (const rvpdata_screen_obj* p : pictures())
    if (p != meter())
      seen.push_back(
          {p->x, p->y, p->layer, width(p), s32(p->scale_y * RwRasterGetHeight(p->raster))});
  // Back to front, as the list holds them: the dark box, the lines and the picture's two halves
  // (the later made of a layer first), the sign.
  const std::vector<place> expected = {{-50, -50, 53, 800, 640}, {0, 369, 52, 640, 2},
                                       {0, 109, 52, 640, 2},     {480, 112, 52, 256, 256},
                                       {-32, 112, 52, 512, 256}, {360, 115, 50, 256, 64}};
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_TRUE(seen == expected);
  for (size_t i = 0; i < seen.size() && i < expected.size(); ++i)
    EXPECT_TRUE(seen[i] == expected[i])
        << i << ": " << seen[i].x << ", " << seen[i].y << " layer " << seen[i].layer << " "
        << seen[i].width << " x " << seen[i].height;
  rvpdata_screen_obj* m = meter();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->x, 417);
  EXPECT_EQ(m->y, 139);
  EXPECT_EQ(m->layer, 51);
  for (const auto& [loaded, pixels] : {std::pair{0, 0}, {15, 45}, {30, 91}, {60, 91}}) {
    num_files_loaded = loaded;
    game_frame_logic();
    EXPECT_EQ(width(m), pixels) << loaded << " files";
  }

  num_files_loaded = 15;
  game_frame_logic();
  EXPECT_EQ(frames_until_closed(), LOAD_SCREEN_CLOSE_TICKS + 1)
      << "the screen sees the bit in the first frame and closes 6 ticks later";
  EXPECT_TRUE(pictures().empty());
  EXPECT_EQ(find_rvproc_pid(PID_LOAD_SCREEN), nullptr);
  EXPECT_EQ(get_slot_file_count(LOAD_SCREEN_SLOT), 0);
  EXPECT_EQ(is_load_meter_active(), 0);
}

TEST_F(Loading, TheMeterIsFullWhileTheScreenCloses) {
  ASSERT_NO_FATAL_FAILURE(put_screen_up());
  num_files_loaded = 3;
  game_frame_logic();
  g_game_info.flags[0] |= GI0_LOADING_FINISHED;
  game_frame_logic();
  ASSERT_NE(meter(), nullptr);
  EXPECT_EQ(width(meter()), LOAD_METER_FULL);
}

// Art without "LOADING_METER": the screen is set up once and shows the rest, and it still closes
// on the finished bit.
TEST_F(Loading, AScreenWithoutItsMeterStillCloses) {
  static s32 meter_asked;
  meter_asked = 0;
  twod_services.load_named_tga_from_slot = [](sec_slot_handle slot, const char* name) {
    if (std::string(name) == "LOADING_METER") {
      ++meter_asked;
      return static_cast<RwTexture*>(nullptr);
    }
    return load_named_tga_from_slot(slot, name);
  };
  ASSERT_NO_FATAL_FAILURE(put_screen_up());
  for (s32 i = 0; i < 20; ++i) game_frame_logic();
  EXPECT_EQ(meter_asked, 1);
  EXPECT_EQ(meter(), nullptr);
  EXPECT_EQ(pictures().size(), 6u);
  EXPECT_EQ(frames_until_closed(), LOAD_SCREEN_CLOSE_TICKS + 1);
  EXPECT_TRUE(pictures().empty());
}

// The screen as drawn: the first picture of the fights with the meter a third full.
TEST_F(Loading, TheScreenAsDrawn) {
  ASSERT_NO_FATAL_FAILURE(put_screen_up());
  num_files_loaded = 10;
  game_frame_logic();
  const screen_camera view;
  ASSERT_TRUE(view.ok());
  RwCamera* game_camera = Camera;
  Camera = view.camera;
  turn_display_on();  // the mode switch leaves it off until a camera is turned on
  game_frame_render();
  Camera = game_camera;
  gxtest::expect_ref("load_screen", gxtest::read_scaled(0, 0, 640, 480, 2), 320, 240, 8);
  frames_until_closed();
}

// ---- p_gamelogic
// ---------------------------------------------------------------------------------

struct step_log {
  std::vector<std::string> steps;
  s32 arena = -1;
  bool done = false;
  // What each step saw of the fight's state.
  bool screen_up_at_camera = false;
  bool set_up_at_arena = false;
  bool finished_at_camera_off = false;
};
step_log log_;
rvobj stand_in_fighters[2];

class GameLogic : public Loading {
 protected:
  void SetUp() override {
    Loading::SetUp();
    log_ = {};
    g_game_info.bgnd.bgnd_row = 3;
    force_bgnd_num = -1;
    g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
    for (plyr_info_struct& info : g_game_info.players) init_plyr_info_struct(&info);
    main_loop_services.turn_controllers_off = [] { log_.steps.push_back("turn_controllers_off"); };
    gamelogic_services.turn_camera_on = [] {
      log_.steps.push_back("turn_camera_on");
      log_.screen_up_at_camera = find_rvproc_pid(PID_LOAD_SCREEN) &&
                                 (g_game_info.flags[0] & GI0_LOADING) &&
                                 get_game_state() == GAME_STATE_FIGHT;
    };
    gamelogic_services.trial_setup_fight = [] { log_.steps.push_back("trial_setup_fight"); };
    gamelogic_services.rv_chess_in_fight_setup = [] {
      log_.steps.push_back("rv_chess_in_fight_setup");
    };
    gamelogic_services.ladder_get_current_bgnd = [] {
      log_.steps.push_back("ladder_get_current_bgnd");
      return 7;
    };
    gamelogic_services.load_background = [](s32 arena) {
      log_.steps.push_back("load_background");
      log_.arena = arena;
      log_.set_up_at_arena = g_game_info.round_number == 1 && (aproc->flags & RVPROC_SCRIPTABLE) &&
                             font_table[17].font.texture && font_table[20].font.texture &&
                             font_table[29].font.texture && font_table[31].font.texture &&
                             font_table[20].font.metrics && font_table[29].font.metrics &&
                             font_table[31].font.metrics;
      return 1;
    };
    gamelogic_services.start_plyrs = [] {
      log_.steps.push_back("start_plyrs");
      for (s32 p = 0; p < 2; ++p) g_game_info.players[p].obj = &stand_in_fighters[p];
    };
    main_loop_services.turn_camera_off = [] {
      log_.steps.push_back("turn_camera_off");
      log_.finished_at_camera_off = (g_game_info.flags[0] & GI0_LOADING_FINISHED) != 0;
    };
    gamelogic_services.game_init = [] { log_.steps.push_back("game_init"); };
    gamelogic_services.get_pause_menu_name = [] {
      log_.steps.push_back("get_pause_menu_name");
      return static_cast<const char*>(nullptr);
    };
    gamelogic_services.p_game_loop = [] {
      log_.steps.push_back("p_game_loop");
      log_.done = true;
      for (plyr_info_struct& info : g_game_info.players) info.obj = nullptr;
      return 1000.0f;
    };
    gamelogic_services.p_main_menu = [] {
      log_.steps.push_back("p_main_menu");
      log_.done = true;
      return 1000.0f;
    };
    gamelogic_services.p_demo_fight_timer = [] { return 1000.0f; };
  }
  void TearDown() override {
    g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
    for (plyr_info_struct& info : g_game_info.players) info.obj = nullptr;
    Loading::TearDown();
  }
  static void run() {
    gamelogic_jump(JUMP_FIGHT, p_gamelogic);
    log_.steps.clear();  // the mode switch's own steps
    frames_until([] { return log_.done; });
    std::string steps;
    for (const std::string& s : log_.steps) steps += s + " ";
    ASSERT_TRUE(log_.done) << "the steps run: " << steps;
  }
};

TEST_F(GameLogic, TheStepsRunInOrder) {
  ASSERT_NO_FATAL_FAILURE(run());
  const std::vector<std::string> expected = {
      "turn_controllers_off", "turn_camera_on", "load_background",     "start_plyrs",
      "turn_camera_off",      "game_init",      "get_pause_menu_name", "p_game_loop"};
  EXPECT_EQ(log_.steps, expected);
  EXPECT_EQ(log_.arena, 3);
  EXPECT_TRUE(log_.screen_up_at_camera) << "the load screen is up when the camera comes on";
  EXPECT_TRUE(log_.set_up_at_arena) << "round 1, scriptable, the fighting art's fonts loaded";
  EXPECT_TRUE(log_.finished_at_camera_off);
  EXPECT_EQ(get_current_section_memory_scheme(), SMM_FIGHTING);
  EXPECT_EQ(g_game_info.round_number, 1);
  for (s32 i = 0; i < 10 && is_load_meter_active(); ++i) game_frame_logic();
  EXPECT_EQ(is_load_meter_active(), 0) << "the screen closed";
}

TEST_F(GameLogic, ACaptureFightInItsSchemeAndAMissionWithItsSetUp) {
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
  ASSERT_NO_FATAL_FAILURE(run());
  EXPECT_EQ(log_.steps[2], "rv_chess_in_fight_setup");
  EXPECT_EQ(get_current_section_memory_scheme(), SMM_RV_CHESS_FIGHT);

  log_ = {};
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT);
  ASSERT_NO_FATAL_FAILURE(run());
  EXPECT_EQ(log_.steps[2], "trial_setup_fight");
  EXPECT_EQ(get_current_section_memory_scheme(), SMM_FIGHTING);
}

TEST_F(GameLogic, ADemonstrationRunsTimedAndPreloadsNoPauseMenu) {
  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  static bool timer_seen, attract_state;
  timer_seen = attract_state = false;
  gamelogic_services.p_demo_fight_timer = [] {
    timer_seen = true;
    attract_state = get_game_state() == GAME_STATE_ATTRACT;
    return 1000.0f;
  };
  ASSERT_NO_FATAL_FAILURE(run());
  EXPECT_TRUE(timer_seen);
  EXPECT_TRUE(attract_state);
  EXPECT_NE(find_rvproc_pid(PID_DEMO_FIGHT_TIMER), nullptr);
  for (const std::string& s : log_.steps) EXPECT_NE(s, "get_pause_menu_name");
}

// The arena: a forced one (0 to 34) is taken once; 35 is ignored; with no arena an arcade fight
// of one human takes the ladder's; else the game goes to the main menu.
TEST_F(GameLogic, TheArenaIsForcedChosenOrTheLadders) {
  const struct {
    s32 mode, forced, chosen, humans, arena;  // arena -1: the main menu
  } cases[] = {
      {MODE_OF_PLAY_ARCADE, 4, 3, 1, 4},    {MODE_OF_PLAY_ARCADE, 35, 3, 1, 3},
      {MODE_OF_PLAY_ARCADE, 35, -1, 1, 7},  {MODE_OF_PLAY_ARCADE, -1, 40, 2, -1},
      {MODE_OF_PLAY_VERSUS, -1, -1, 1, -1}, {MODE_OF_PLAY_ARCADE, 0, 40, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "forced " << c.forced << ", chosen " << c.chosen);
    log_ = {};
    set_mode_of_play(c.mode);
    force_bgnd_num = c.forced;
    g_game_info.bgnd.bgnd_row = c.chosen;
    for (s32 p = 0; p < 2; ++p)
      g_game_info.players[p].control_state =
          p < c.humans ? PLYR_CONTROL_HUMAN : PLYR_CONTROL_COMPUTER;
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(force_bgnd_num, -1);
    EXPECT_EQ(log_.arena, c.arena);
    EXPECT_EQ(log_.steps.back(), c.arena < 0 ? "p_main_menu" : "p_game_loop");
  }
  for (plyr_info_struct& info : g_game_info.players) info.control_state = PLYR_CONTROL_COMPUTER;
}

// A fighter that could not be made (no object after start_plyrs): the main menu, not the fight.
TEST_F(GameLogic, AFighterThatCouldNotBeMadeSendsTheGameToTheMainMenu) {
  gamelogic_services.start_plyrs = [] {
    log_.steps.push_back("start_plyrs");
    g_game_info.players[0].obj = &stand_in_fighters[0];
  };
  ASSERT_NO_FATAL_FAILURE(run());
  EXPECT_EQ(log_.steps.back(), "p_main_menu");
  for (const std::string& s : log_.steps) EXPECT_NE(s, "game_init");
}

}  // namespace
