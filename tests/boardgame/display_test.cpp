// Tests of the board's small presentations and its HUD, run by the scheduler on real pictures: the
// slide, fade, scale and blink processes, the trap screen's legend marks drawn in the sample
// disc's fonts against a reference picture, the piece panels sliding in, switching and sliding
// out, the cursor tracker's glide, and the advantage banners of a capture fight with their
// bonuses.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "boardgame/boardgame.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"
#include "tests/boardgame/boardgame_fixture.h"
#include "tests/scene/twod/scene_fixture.h"

namespace {

class BoardDisplay : public SceneTwod {
 protected:
  static inline char kName[8] = "alpha";
  static inline rv_chess_roster_row roster[2];
  static inline rv_chess_pdata_t pdata;
  static inline std::vector<std::pair<std::string, s32>>* loads = nullptr;
  static inline s32* ticks = nullptr;

  void SetUp() override {
    SceneTwod::SetUp();
    rv_chess_clear_controller();
    roster[0] = {kName, 0, 0, 0};
    roster[1] = {kName, 2, 1, 0};  // the HUD flag set
    ASSERT_NO_FATAL_FAILURE(start_board(roster, 2, &pdata));
    board_game_save_data = {};
    game_speed = 1.0f;
    inverse_game_speed = 1.0f;
    loads = &loads_;
    ticks = &ticks_;
    twod_services.load_named_tga_from_slot = [](sec_slot_handle, const char* name) {
      loads->push_back({name, *ticks});
      auto it = named->find(name);
      return it == named->end() ? nullptr : it->second;
    };
  }
  void TearDown() override {
    rv_chess_pdata = nullptr;
    game_speed = 1.0f;
    inverse_game_speed = 1.0f;
    SceneTwod::TearDown();
  }
  // One frame; the frames count from 0, the frame in which a process is first run.
  void tick() {
    frame();
    ++ticks_;
  }
  rvpdata_screen_obj* picture(u32 w = 100, u32 h = 40) {
    rvpdata_screen_obj* p = load_2d_pfxobj_with_texture(1, solid(w, h, 9, 9, 9), 0, 10);
    EXPECT_NE(p, nullptr);
    return p;
  }
  bool lives(const rvpdata_screen_obj* p, u32 stamp) { return rv_read_instance(&p->hdr) == stamp; }
  s32 loaded_at(const std::string& name) {
    for (auto& [n, t] : loads_)
      if (n == name) return t;
    return -1;
  }

  // A process of its own stack that runs `body` once.
  static inline void (*body_)() = nullptr;
  static f32 p_body() {
    body_();
    return -1.0f;
  }
  void run_in_process(void (*body)()) {
    body_ = body;
    ASSERT_NE(_create_rvproc_generic_bigstack(0x7E01, 31, p_body, 0, nullptr), nullptr);
  }

  std::vector<std::pair<std::string, s32>> loads_;
  s32 ticks_ = 0;
};

// ---- Slide, fade, scale and blink --------------------------------------------------------------

TEST_F(BoardDisplay, FadesOfStep6And51TakeAnOpaquePictureOutIn43And5TicksThenDestroyIt) {
  for (auto [step, expected] : {std::pair{6, 43}, std::pair{51, 5}}) {
    rvpdata_screen_obj* p = picture();
    const u32 stamp = p->hdr.instance;
    ASSERT_NE(rv_chess_fade_picture(p, step, 3), nullptr);
    s32 n = 0;
    for (; n < 100 && lives(p, stamp) && p->sprite->vertices[0].a > 0; ++n) tick();
    EXPECT_EQ(n, 3 + expected) << step;  // the delay, then the fade
    tick();
    EXPECT_FALSE(lives(p, stamp)) << step;
  }
}

bool called = false;
void note_call() { called = true; }

TEST_F(BoardDisplay, ASlideShowsEachStepThenJumpsToItsTargetAndCallsBack) {
  struct {
    s32 step, from, target;
    std::vector<s32> seen;
  } cases[] = {{8, 0, 20, {8, 16, 20}},
               {10, 0, 20, {10, 20}},
               {-50, 300, 100, {250, 200, 150, 100}},
               {0, 7, 20, {20}}};
  for (const auto& c : cases) {
    rvpdata_screen_obj* p = picture();
    p->x = c.from;
    called = false;
    ASSERT_NE(rv_chess_slide_picture(p, c.step, c.target, 0, note_call), nullptr);
    std::vector<s32> seen;
    for (s32 i = 0; i < 10 && !called; ++i) {
      tick();
      seen.push_back(p->x);
    }
    EXPECT_TRUE(called) << c.step;
    EXPECT_EQ(seen, c.seen) << c.step;
    destroy_screen_obj(p);
  }
}

TEST_F(BoardDisplay, AScaleFromATenthByOnePointFourFifteenthsReaches1Point5In15TicksCentred) {
  rvpdata_screen_obj* p = picture(200, 60);
  ASSERT_NE(rv_chess_show_scale_message(p, 320, 240, 0.1f, 1.4f / 15.0f, 1.5f, 1, 5), nullptr);
  const u32 stamp = p->hdr.instance;
  s32 n = 0;
  for (; n < 40 && p->scale_x < 1.5f; ++n) {
    tick();
    EXPECT_EQ(p->x, 320 - s32(100.0f * p->scale_x)) << n;
    EXPECT_EQ(p->y, 240 - s32(30.0f * p->scale_y)) << n;
  }
  EXPECT_EQ(n, 15);
  tick();
  EXPECT_EQ(p->scale_x, 1.5f);
  for (s32 i = 0; i < 10 && lives(p, stamp); ++i) tick();
  EXPECT_FALSE(lives(p, stamp));  // destroyed after its hold
}

TEST_F(BoardDisplay, ABlinkOf25And25ShowsFiftyTicksFirstThenHidesAndShows25Each) {
  load_sample_font(6);
  rvpdata_string_obj* s = string_center_xy(1, 6, "PRESS", 320, 80, 88);
  ASSERT_NE(s, nullptr);
  rvproc* blink = rv_chess_blink_string(s, 25, 25);
  ASSERT_NE(blink, nullptr);
  std::string seen;
  for (s32 i = 0; i < 125; ++i) {
    tick();
    seen += (s->flags & STRING_OBJ_HIDDEN) ? 'h' : 's';
  }
  EXPECT_EQ(seen, std::string(49, 's') + std::string(25, 'h') + std::string(25, 's') +
                      std::string(25, 'h') + "s");
  const u32 stamp = s->hdr.instance;
  rvhdr_destroy(&blink->hdr);  // the string goes with its process
  EXPECT_NE(rv_read_instance(&s->hdr), stamp);
}

// ---- The trap-selection screen ------------------------------------------------------------------

// The legend's marks in the sample disc's fonts: "=" the mark button, "+" the confirm button and
// "{" the stick, as pictures and not as the characters (no string bank is loaded, so the texts
// beside them and the prompt are empty), and the same three in font 5.
TEST_F(BoardDisplay, TheTrapScreensLegendDrawsItsMarksAsPadPictures) {
  load_sample_font(6, DF_SAMPLE_BUILD "/font6");
  load_sample_font(5, DF_SAMPLE_BUILD "/font5");
  // A dark backdrop behind the screen's layer (a higher layer is drawn further back).
  rvpdata_screen_obj* back = load_2d_pfxobj_with_texture(1, solid(4, 4, 30, 40, 70), 0, 120);
  ASSERT_NE(back, nullptr);
  back->scale_x = 160;
  back->scale_y = 120;
  rv_chess_show_select_trap_hud();
  ASSERT_NE(pdata.manager.trap_placement, nullptr);
  // The same marks in font 5, which the legend's texts use, in the band's middle.
  ASSERT_NE(string_left_xy(1, 5, "= + {", 260, 55, 88), nullptr);
  render_2d_objs(0);
  // The legend's band: x 130 to 450, y 25 to 85 from the bottom.
  std::vector<u8> px(size_t(320) * 60 * 4);
  gx_host_read_efb(130, u32(screen_height) - 85, 320, 60, px.data());
  gxtest::expect_ref("trap_legend", px, 320, 60);
}

// ---- The cursor tracker -------------------------------------------------------------------------

TEST_F(BoardDisplay, TheCursorTrackerGlidesBySpeedOfDistanceAndSnapsWhenNearOrFar) {
  rvobj* marker = get_rvobj_frame(1, nullptr);
  ASSERT_NE(marker, nullptr);
  item_set(&pdata.square_cursor.marker, &marker->hdr);
  pdata.square_cursor.x = 4;  // centre (-1, 0, 1)
  pdata.square_cursor.y = 5;
  rv_chess_team_monitor_pdata record = {};
  struct {
    f32 x, z;
    f32 after_x, after_z;
    bool tracking;
  } cases[] = {
      {-1.0f, -7.0f, -1.0f, 1.0f, false},  // d2 64: snapped
      {-1.0f, -3.0f, -1.0f, -1.2f, true},  // d2 16: 1.8
      {-1.0f, -2.1f, -1.0f, -1.2f, true},  // d2 9.61: 0.9
      {-1.0f, -1.0f, -1.0f, -0.7f, true},  // d2 4: 0.3
      {2.0f, 4.0f, 2.0f - 1.8f / std::sqrt(2.0f), 4.0f - 1.8f / std::sqrt(2.0f), true},  // diagonal
      {-1.2f, 1.1f, -1.0f, 1.0f, false},  // within the speed: snapped
  };
  for (const auto& c : cases) {
    marker->pos = {c.x, 5.0f, c.z};
    record.flags = RVC_TM_TRACKER;
    rv_chess_cursor_tracker_update(&record);
    EXPECT_NEAR(marker->pos.x, c.after_x, 1e-5f) << c.x << " " << c.z;
    EXPECT_NEAR(marker->pos.z, c.after_z, 1e-5f) << c.x << " " << c.z;
    EXPECT_EQ((record.flags & RVC_TM_TRACKER) != 0, c.tracking) << c.x << " " << c.z;
  }
  EXPECT_EQ(marker->pos.y, 0.0f);  // the near snap takes the cell's height too
}

// ---- The piece panels
// -----------------------------------------------------------------------------

class BoardPanel : public BoardDisplay {
 protected:
  void SetUp() override {
    BoardDisplay::SetUp();
    for (s32 side = 0; side < RVC_SIDES; ++side) {
      rv_chess_team* t = pdata.teams[side];
      for (s32 c = 0; c < RVC_CLASSES; ++c) item_set(&t->class_portraits[c], &hidden()->hdr);
      for (s32 i = 0; i < 4; ++i) item_set(&t->hud_pictures[i], &hidden()->hdr);
      records_[side] = {};
      records_[side].side = u32(side);
      t->team_monitor_data = &records_[side];
    }
    for (s32 c = 0; c < RVC_CLASSES; ++c) {
      g_board_game_controller.classes[c].hud_width = 20;
      for (s32 side = 0; side < RVC_SIDES; ++side)
        item_set(&g_board_game_controller.classes[c].class_icons[side], &hidden()->hdr);
    }
  }
  rvpdata_screen_obj* hidden() {
    rvpdata_screen_obj* p = picture(16, 16);
    hide_screen_obj(p);
    return p;
  }
  rv_chess_piece* piece(s32 side, u32 piece_class, f32 power, u32 roster_row = 0) {
    rv_chess_team* t = pdata.teams[side];
    rv_chess_piece* p = t->pieces[t->live_count++];
    p->side = u8(side);
    p->piece_class = piece_class;
    p->power = power;
    p->roster_index = roster_row;
    return p;
  }
  rvpdata_screen_obj* portrait(const rv_chess_piece* p) {
    return reinterpret_cast<rvpdata_screen_obj*>(
        item_check(&pdata.teams[p->side]->class_portraits[p->piece_class]));
  }
  rvpdata_screen_obj* hud(s32 side, s32 i) {
    return reinterpret_cast<rvpdata_screen_obj*>(item_check(&pdata.teams[side]->hud_pictures[i]));
  }
  bool shown(const rvpdata_screen_obj* p) { return !(p->flags & SCREEN_OBJ_HIDDEN); }
  // The team monitor's panel calls for a tick.
  void panel_tick(s32 side) {
    rv_chess_team_monitor_pdata& r = records_[side];
    if (r.panel_shown == r.panel_to_show) return;
    if (r.flags & RVC_TM_PANEL_MOVING)
      rv_chess_bottom_hud_transition_update(&r);
    else
      rv_chess_bottom_hud_snap_update(&r, 0);
  }
  rv_chess_team_monitor_pdata records_[RVC_SIDES];
};

TEST_F(BoardPanel, APanelSlidesInRestsSwitchesAtOnceAndSlidesOut) {
  rv_chess_piece* a = piece(0, 0, 0.5f);
  rv_chess_piece* b = piece(0, 5, 1.0f);
  rv_chess_team_monitor_pdata& r = records_[0];
  rv_chess_hud_set_piece_portrait(0, a);
  EXPECT_EQ(r.panel_to_show, a);
  EXPECT_TRUE(r.flags & RVC_TM_PANEL_MOVING);
  EXPECT_EQ(portrait(a)->x, -120);
  EXPECT_EQ(hud(0, 1)->x, -223);  // the frame at its start

  std::vector<s32> xs;
  for (s32 i = 0; i < 40 && r.panel_shown != a; ++i) {
    panel_tick(0);
    xs.push_back(portrait(a)->x);
  }
  ASSERT_EQ(r.panel_shown, a);
  EXPECT_EQ(xs.front(), -114);  // 6 pixels a tick at 60 Hz
  EXPECT_EQ(xs[xs.size() - 2], 0);
  EXPECT_EQ(portrait(a)->x, 5);  // at rest
  EXPECT_EQ(portrait(a)->y, 61);
  EXPECT_EQ(hud(0, 1)->x, -98);
  EXPECT_EQ(hud(0, 3)->x, 33);
  EXPECT_FLOAT_EQ(hud(0, 3)->scale_x, 3.0f);  // 6 x power
  EXPECT_FALSE(r.flags & RVC_TM_PANEL_MOVING);

  rv_chess_hud_set_piece_portrait(0, b);  // switching: the next tick at once
  panel_tick(0);
  EXPECT_EQ(r.panel_shown, b);
  EXPECT_FALSE(shown(portrait(a)));
  EXPECT_TRUE(shown(portrait(b)));
  EXPECT_EQ(portrait(b)->x, 5);
  EXPECT_FLOAT_EQ(hud(0, 3)->scale_x, 6.0f);

  // Closed from outside, as the end of a turn closes it.
  r.panel_to_show = r.panel_shown;
  r.panel_shown = nullptr;
  r.flags |= RVC_TM_PANEL_MOVING | RVC_TM_PANEL_OUT;
  s32 n = 0;
  for (; n < 40 && r.panel_to_show; ++n) panel_tick(0);
  EXPECT_EQ(n, 23);  // from 5 by -6 until below -130
  EXPECT_EQ(r.panel_shown, nullptr);
  EXPECT_FALSE(shown(portrait(b)));
  EXPECT_FALSE(shown(hud(0, 1)));
  EXPECT_FALSE(r.flags & RVC_TM_PANEL_OUT);
}

TEST_F(BoardPanel, AtFiftyHertzSide1SlidesInBySevenFromTheRightWithItsGreenFillNegated) {
  game_speed = 1.2f;
  rv_chess_piece* p = piece(1, 2, 0.5f, 1);  // the HUD flag set
  rv_chess_team_monitor_pdata& r = records_[1];
  rv_chess_hud_set_piece_portrait(1, p);
  EXPECT_EQ(portrait(p)->x, 640 + 1 - 128);
  panel_tick(1);
  EXPECT_EQ(portrait(p)->x, 640 + 1 - 128 - 7);
  for (s32 i = 0; i < 40 && r.panel_shown != p; ++i) panel_tick(1);
  ASSERT_EQ(r.panel_shown, p);
  EXPECT_EQ(portrait(p)->x, 640 - 257);
  EXPECT_EQ(hud(1, 1)->x, 640 - 154);
  EXPECT_FLOAT_EQ(hud(1, 3)->scale_x, -3.0f);
}

// The class portrait dims while the side's cursor stands where the panel is drawn: low on the
// screen and right of the camera by more than 6 for a piece of side 0, left by more than 6 for
// side 1; the snap update shows it at alpha 50 then, else 255.
TEST_F(BoardPanel, ThePortraitDimsWhileItsSidesCursorStandsBehindThePanelOnEitherSide) {
  rvobj* camera = get_rvobj_frame(0x2000, nullptr);
  ASSERT_NE(camera, nullptr);
  update_rvobj(camera);
  ASSERT_NE(camera->matrix, nullptr);
  camera->pos = {1.0f, 2.0f, 3.0f};
  camera->matrix->right = {0.0f, 0.0f, -1.0f};  // right of the camera is -z, up is +y
  camera->matrix->up = {0.0f, 1.0f, 0.0f};
  item_set(&camera_item, as_rvhdr(camera));
  rv_chess_piece* pieces[RVC_SIDES] = {piece(0, 1, 0.5f), piece(1, 1, 0.5f)};
  rvobj* cursors[RVC_SIDES];
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    cursors[side] = get_rvobj_frame(0x2001 + side, nullptr);
    ASSERT_NE(cursors[side], nullptr);
    item_set(&pdata.side_cursors[side].marker, as_rvhdr(cursors[side]));
  }
  const struct {
    s32 side;
    f32 right, up;
    bool dimmed;
  } cases[] = {
      {0, 6.5f, -2.5f, true},   {0, 5.9f, -2.5f, false}, {0, 6.5f, -2.3f, false},
      {0, -6.5f, -2.5f, false}, {1, -6.5f, -2.5f, true}, {1, -5.9f, -2.5f, false},
      {1, -6.5f, -2.3f, false}, {1, 6.5f, -2.5f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " right " << c.right << " up " << c.up);
    cursors[c.side]->pos = {camera->pos.x, camera->pos.y + c.up, camera->pos.z - c.right};
    rv_chess_team_monitor_pdata& r = records_[c.side];
    r.panel_to_show = pieces[c.side];
    r.panel_shown = nullptr;
    rv_chess_bottom_hud_snap_update(&r, 0);
    EXPECT_EQ(rv_chess_panel_dimmed(&r), c.dimmed);
    EXPECT_EQ(portrait(pieces[c.side])->sprite->vertices[0].a, c.dimmed ? 50 : 255);
    // The transition's snap skips the test: the portrait keeps its alpha.
    pfx_2d_obj_set_alpha(portrait(pieces[c.side]), 200);
    r.panel_shown = nullptr;
    rv_chess_bottom_hud_snap_update(&r, 1);
    EXPECT_EQ(portrait(pieces[c.side])->sprite->vertices[0].a, 200);
  }
  item_clear(&camera_item);
  for (rvobj* cursor : cursors) destroy_rvobj(cursor);
  destroy_rvobj(camera);
}

// ---- The advantage display
// -------------------------------------------------------------------------

class BoardAdvantage : public BoardDisplay {
 protected:
  void SetUp() override {
    BoardDisplay::SetUp();
    for (const char* name : {"ON_POWER_CELL", "RVC_IN_GAME_ATTACKER_BONUS",
                             "RVC_POWER_CELL_BONUS_25", "RVC_IN_GAME_FIGHT"})
      named_[name] = solid(64, 16, 200, 200, 0);
    g_game_info.players[0].life = 0.5f;
    g_game_info.players[1].life = 0.5f;
  }
  void run(u8 flags) {
    board_game_save_data.board_flags = flags;
    run_in_process([] { rv_chess_advantage_hud(); });
    for (s32 i = 0; i < 400; ++i) tick();
  }
  // The banners' pictures on the screen list by x after `t` ticks.
  std::vector<rvpdata_screen_obj*> banners() {
    std::vector<rvpdata_screen_obj*> out;
    for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n))
      if (n->target.get()->vtbl == &vtbl_rvpdata_screen_obj)
        out.push_back(reinterpret_cast<rvpdata_screen_obj*>(n->target.get()));
    return out;
  }
};

TEST_F(BoardAdvantage, ADefenderOnAPowerCellGetsOnlyItsBannerAndAFullBar) {
  run(0x80 | 0x02 | (1 << 5));  // side 0 attacks a defender of side 1 on a power cell
  EXPECT_EQ(loaded_at("ON_POWER_CELL"), 40);
  EXPECT_EQ(loaded_at("RVC_POWER_CELL_BONUS_25"), 40);  // side 0's own cell still shows
  EXPECT_FLOAT_EQ(g_game_info.players[1].life, 1.0f);
  EXPECT_FLOAT_EQ(g_game_info.players[0].life, 0.5f + 0.1f + 0.25f);
  EXPECT_FLOAT_EQ(board_game_save_data.fight_start_lives[1], 1.0f);
}

TEST_F(BoardAdvantage,
       Side0AttackingWithBothCellsGainsAttackerAndTwoCellBonusesCappedAndFadesAfter141) {
  g_game_info.players[0].life = 0.7f;
  board_game_save_data.board_flags = 0x80 | (2 << 5);
  run_in_process([] { rv_chess_advantage_hud(); });
  std::vector<f32> lives;
  s32 last_banner = -1;
  for (s32 i = 0; i < 400; ++i) {
    tick();
    if (!banners().empty() && loaded_at("RVC_IN_GAME_FIGHT") < 0) last_banner = ticks_;
  }
  EXPECT_FLOAT_EQ(g_game_info.players[0].life, 1.0f);  // 0.7 + 0.1 + 0.25 + 0.25, held at 1
  EXPECT_FLOAT_EQ(g_game_info.players[1].life, 0.5f);
  EXPECT_EQ(loaded_at("RVC_IN_GAME_FIGHT"), 40 + 141);
  EXPECT_GE(last_banner, 40 + 141);
  EXPECT_FLOAT_EQ(board_game_save_data.fight_start_lives[0], 1.0f);
  EXPECT_FLOAT_EQ(board_game_save_data.fight_start_lives[1], 0.5f);
}

TEST_F(BoardAdvantage, APlainAttackShowsTheAttackerBannerAndTheFightPicture165TicksAfterTheStart) {
  run(0x00);  // side 1 attacks, no power cell
  EXPECT_EQ(loaded_at("RVC_IN_GAME_ATTACKER_BONUS"), 40);
  EXPECT_EQ(loaded_at("ON_POWER_CELL"), -1);
  EXPECT_EQ(loaded_at("RVC_POWER_CELL_BONUS_25"), -1);
  EXPECT_EQ(loaded_at("RVC_IN_GAME_FIGHT"), 165);
  EXPECT_FLOAT_EQ(g_game_info.players[1].life, 0.6f);
  EXPECT_FLOAT_EQ(board_game_save_data.fight_start_lives[1], 0.6f);
  EXPECT_TRUE(banners().empty());  // every picture faded and destroyed
}

}  // namespace
