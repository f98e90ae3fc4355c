// lifebars_test.cpp -- the life bars on two fighter records in the program started on the sample
// disc, with the sample disc's heads-up art: the shown lives and their drain, the warning sound
// (snd_req wrapped at link time), the life rules of each mode, the fill quads as numbers, bolts,
// medals, the win-streak text, the state lights, the retract and slide-in, the take-down; and the
// bars as drawn, full, at 0.49 and at 0, against reference pictures.

#include "combat/lifebars/lifebars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "df_sample_disc.h"
#include "fight/camera/camera.h"
#include "fight/loading/loading.h"
#include "scene/display/display.h"
#include "scene/glue/gcutils.h"
#include "tests/combat/states/two_fighters.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/screen_camera.h"

namespace {
// Filled by the wrapped snd_req below and emptied at the end of each fixture set-up, so a test
// sees the requests of its own run in order.
std::vector<s32> sounds;
}  // namespace

// The name is the linker's wrap prefix plus the mangled form of snd_req(int). C linkage keeps it
// from being mangled a second time, and a change to snd_req's parameters changes the symbol, so
// this name and the link option must follow it.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0;
}

namespace {

// Player 1's expected x values are written as X plus an offset and player 2's as W - X minus the
// same offset, which mirrors them across the 640-wide screen.
constexpr f32 X = BAR_BACK_X;
constexpr f32 W = 640.0f;

// The cast is unchecked, so the item must be one that holds a picture. The result is null once the
// item's object is gone or was never made, and tests use that to ask whether a piece exists.
rvpdata_screen_obj* picture(const item& it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(&it));
}
rvpdata_string_obj* text(const item& it) {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(&it));
}
// The x of a picture's four vertices.
std::vector<f32> xs(const item& it) {
  // The picture is dereferenced without a test, so the item must be live. The order is that of the
  // sprite: for a fill, vertices 0 and 3 lie at y 417 and vertices 1 and 2 at y 431.
  std::vector<f32> out;
  for (const pfx2d_vertex& v : picture(it)->sprite->vertices) out.push_back(v.x);
  return out;
}
// Pictures and strings share one screen list but are different structs, so the vtable is compared
// before the cast that reads the id. Objects of another kind are passed over.
s32 count_id(s32 id) {
  s32 n = 0;
  for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node)) {
    rvhdr* h = node->target;
    if (h->vtbl == &vtbl_rvpdata_screen_obj && reinterpret_cast<rvpdata_screen_obj*>(h)->id == id)
      ++n;
    if (h->vtbl == &vtbl_rvpdata_string_obj && reinterpret_cast<rvpdata_string_obj*>(h)->id == id)
      ++n;
  }
  return n;
}
s32 count(s32 id) {
  s32 n = 0;
  for (s32 s : sounds) n += s == id;
  return n;
}

// Fixture for the bars: it puts both fighters and the game record into a known versus fight, but
// leaves init_pwr_bars to the test, because rounds won, breakers, mode and timer have to be set
// before the bars are built.
class LifeBars : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    // A failed ASSERT in the base set-up returns from that function alone. Without this test the
    // loads below would run on a half-started program.
    if (HasFatalFailure()) return;
    set_section_memory_scheme(SMM_FIGHTING);
    load_ssf(&fight_file_table[0]);
    for (sec_slot_handle slot : PBAR_HEAD_SLOT) load_art_section(slot, &sec_fighter_fx);
    load_ssf(loading_disc.game_art_bundle);
    load_art_section_language(PBAR_ART_SLOT, loading_disc.fighting_art);
    for (s32 font : {PBAR_FONT_NAME, PBAR_FONT_WINS}) load_font(font);
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    g_game_info.round_number = 2;  // the bars stay out unless a test retracts them
    // A decided match silences the low-life warning, and a demonstration blocks both damage and
    // the retract, so either flag left by an earlier test would change results here.
    g_game_info.flags[1] &= ~GI1_MATCH_DECIDED;
    g_game_info.flags[4] &= ~GI4_ATTRACT_DEMO;
    b_game_timer_off = 0;
    for (s32 n = 0; n < 2; ++n) {
      r[n]->combo_breakers_left = 0;
      info(n).plyr_num = n;
    }
    // Cleared last, so that a sound requested during the loads above is not counted against the
    // test.
    sounds.clear();
  }
  void TearDown() override {
    // The bars go before the base class takes the fighters down. Some tests have already destroyed
    // them by now, so destroy_pwr_bars has to accept a second call.
    destroy_pwr_bars();
    set_mode_of_play(MODE_OF_PLAY_MENUS);
    TwoFighters::TearDown();
  }
  // Bar process ticks (each pass runs it once).
  static void ticks(s32 n) {
    for (s32 i = 0; i < n; ++i) rvproc_dispatch();
  }
  static plyr_info_struct& info(s32 p) { return g_game_info.players[p]; }
};

// ---- Shown lives -------------------------------------------------------------------------------

TEST_F(LifeBars, ShownLivesStartEmptyAndFill) {
  // The shown life climbs 0.01 a tick: 50 ticks give 0.5, compared loosely because the float steps
  // add up rounding. The 101st tick would pass 1.0 and is held there, hence the exact comparison.
  // Rising through the low range must not sound the warning.
  init_pwr_bars();
  EXPECT_EQ(p1_disp_life, 0.0f);
  EXPECT_EQ(p2_disp_life, 0.0f);
  ticks(50);
  EXPECT_NEAR(p1_disp_life, 0.5f, 1e-4f);
  ticks(51);
  EXPECT_EQ(p1_disp_life, 1.0f);  // held at the life, never past it
  EXPECT_EQ(p2_disp_life, 1.0f);
  EXPECT_TRUE(sounds.empty());
}

TEST_F(LifeBars, ACaptureFightStartsFullAtOnceFromTheStartLife) {
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
  info(0).start_life = 0.4f;
  info(1).start_life = 0.0f;  // read as full
  init_pwr_bars();
  EXPECT_EQ(info(0).life, 0.4f);
  EXPECT_EQ(info(1).life, 1.0f);
  // One tick is enough for the exact values because this mode copies the life to the bar. At 0.01
  // a tick player 1 would stand at 0.01, not 0.4.
  ticks(1);
  EXPECT_EQ(p1_disp_life, 0.4f);
  EXPECT_EQ(p2_disp_life, 1.0f);
}

TEST_F(LifeBars, TheLowLifeWarningPlaysOnceARound) {
  init_pwr_bars();
  info(0).life = 0.07f;
  // Lets the bar climb from empty and settle at 0.07 first, so that the warning is tested on a
  // fall from there to 0.05, two steps of 0.01.
  ticks(100);
  ASSERT_EQ(p1_disp_life, 0.07f);
  info(0).life = 0.05f;
  ticks(2);
  EXPECT_NEAR(p1_disp_life, 0.05f, 1e-6f);
  EXPECT_EQ(count(SND_PBAR_LOW_LIFE), 1);
  info(0).life = 0.01f;  // a second fall in the round is silent
  ticks(10);
  EXPECT_EQ(count(SND_PBAR_LOW_LIFE), 1);
  // The flag is what limits the sound to once a round, so clearing it by hand stands for the round
  // change. The bar then needs 49 ticks to climb from 0.01 to 0.5 and 48 to fall to 0.02; 60
  // leaves a margin for each.
  f_p1_warning_given = 0;  // the next round
  info(0).life = 0.5f;
  ticks(60);
  info(0).life = 0.02f;
  ticks(60);
  EXPECT_EQ(count(SND_PBAR_LOW_LIFE), 2);
}

TEST_F(LifeBars, NoWarningOnAKillOrOnceTheMatchIsDecided) {
  init_pwr_bars();
  ticks(100);
  // The drain from full to 0 passes through the low range on its way, but the warning goes by the
  // real life, already 0. The flag is still set, so it records that the warning was dealt with,
  // not that it was heard.
  info(0).life = 0.0f;  // a kill to 0
  ticks(110);
  EXPECT_EQ(p1_disp_life, 0.0f);
  EXPECT_EQ(f_p1_warning_given, 1);
  g_game_info.flags[1] |= GI1_MATCH_DECIDED;
  info(1).life = 0.03f;
  ticks(100);
  EXPECT_EQ(f_p2_warning_given, 1);
  EXPECT_EQ(count(SND_PBAR_LOW_LIFE), 0);
}

// ---- Life rules --------------------------------------------------------------------------------

TEST_F(LifeBars, LifeChangesByMode) {
  // `dead` is the expected return value of the adjust call, and `life_after` the life it leaves in
  // the player record.
  struct row {
    s32 mode;
    bool fighting, demo;
    f32 life, amount;
    f32 life_after;
    s32 dead;
  };
  // A plain row is a clamped sum: 0.2 - 0.5 gives -0.3, held at 0 and answered as dead. In
  // practice the same sum refills to 1.0 and answers alive. The adventure row has no fighting
  // flag, yet 0.2 - 0.1 still gives 0.1, so that flag does not gate every mode.
  const row rows[] = {
      {MODE_OF_PLAY_VERSUS, true, false, 0.5f, -0.25f, 0.25f, 0},
      {MODE_OF_PLAY_VERSUS, true, false, 0.2f, -0.5f, 0.0f, 1},
      {MODE_OF_PLAY_VERSUS, true, false, 0.8f, 0.5f, 1.0f, 0},     // refills held at full
      {MODE_OF_PLAY_VERSUS, false, false, 0.5f, -0.25f, 0.5f, 0},  // before the round starts
      {MODE_OF_PLAY_ARCADE, false, false, 0.0f, -0.25f, 0.0f, 1},  // ...answers dead or not
      {MODE_OF_PLAY_BOARD_GAME_FIGHT, false, false, 0.5f, -1.0f, 0.5f, 0},
      {MODE_OF_PLAY_MENUS, false, true, 0.5f, -0.25f, 0.5f, 0},     // demonstrations take no damage
      {MODE_OF_PLAY_MENUS, false, true, 0.5f, -1.0f, 0.0f, 1},      // but -1.0 kills
      {MODE_OF_PLAY_PRACTICE, false, false, 0.2f, -0.5f, 1.0f, 0},  // practice never reaches 0
      {MODE_OF_PLAY_PRACTICE, false, false, 0.2f, -1.0f, 1.0f, 0},
      {MODE_OF_PLAY_ADVENTURE_FIGHT, false, false, 0.2f, -0.1f, 0.1f, 0},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " amount " << c.amount);
    set_mode_of_play(c.mode);
    // The whole flag byte is assigned, so no bit carries over from the row before.
    g_game_info.flags[0] = c.fighting ? GI0_FIGHTING : 0;
    g_game_info.flags[4] = c.demo ? GI4_ATTRACT_DEMO : 0;
    // Player 1 goes through adjust_p1_life and player 2 through adjust_player_life, so each row
    // holds both entry points to the same rules.
    for (s32 p = 0; p < 2; ++p) {
      info(p).life = c.life;
      const s32 dead = p == 0 ? adjust_p1_life(c.amount) : adjust_player_life(1, c.amount);
      EXPECT_EQ(dead, c.dead);
      EXPECT_FLOAT_EQ(info(p).life, c.life_after);
    }
  }
  // Both lives are set away from 0 and 1 so that a change by the out-of-range calls below would
  // show. Those calls must answer 0 and touch neither player, even with the killing amount -1.0.
  g_game_info.flags[4] = 0;
  info(0).life = info(1).life = 0.5f;
  EXPECT_EQ(adjust_player_life(2, -1.0f), 0);
  EXPECT_EQ(adjust_player_life(-1, -1.0f), 0);
  EXPECT_EQ(info(0).life, 0.5f);
  EXPECT_EQ(info(1).life, 0.5f);
}

TEST_F(LifeBars, AForcedSettingIsHeldWithinEmptyAndFull) {
  init_pwr_bars();
  // The offset is added to the life and the sum held within 0 and 1: 0.5 - 2.0 is -1.5, so 0;
  // player 2's full life plus 0.75 stays at 1; further down, 0.25 + 0.25 gives 0.5.
  info(0).life = 0.5f;
  pbar_force_pb_setting_with_offset(0, -2.0f);
  EXPECT_EQ(info(0).life, 0.0f);
  pbar_force_pb_setting_with_offset(7, 0.75f);  // any other number: player 2
  EXPECT_EQ(info(1).life, 1.0f);
  info(1).life = 0.25f;
  pbar_force_pb_setting_with_offset(1, 0.25f);
  ticks(1);  // copied at once, not drained
  EXPECT_EQ(p1_disp_life, 0.0f);
  EXPECT_EQ(p2_disp_life, 0.5f);
}

// ---- The fill quads ----------------------------------------------------------------------------

TEST_F(LifeBars, FillQuadsFromTheShownLives) {
  init_pwr_bars();
  struct row {
    f32 shown;
    std::vector<f32> p1, p2;
  };
  // 262 is the full length of the fill. All three rows fit a length of 262 x (shown + 0.02) held
  // at 262: 0.49 gives 133.62, 0 gives 5.24, and 1.0 gives 262 rather than 267.24.
  const f32 half = 262 * 0.51f, full = 262.0f, sliver = 262 * 0.02f;
  // Player 1's inner edge stays at X + 286 and the outer one moves, its lower corner 7 further
  // out. Player 2 is the mirror image, except that vertex 3 reaches 1 further. At 0 the lower
  // corners leave the formula: X + 279 - 5.24 would still show 12.24 of length, so they are closed
  // onto the inner edge.
  const row rows[] = {
      {1.0f,
       {X + 286 - full, X + 279 - full, X + 286, X + 286},
       {W - X - 286, W - X - 286, W - X - 279 + full, W - X - 286 + full + 1}},
      {0.49f,  // drawn as 0.51
       {X + 286 - half, X + 279 - half, X + 286, X + 286},
       {W - X - 286, W - X - 286, W - X - 279 + half, W - X - 286 + half + 1}},
      {0.0f,  // a sliver: no length at y 431, 5.24 (player 2: 6.24) at y 417
       {X + 286 - sliver, X + 286, X + 286, X + 286},
       {W - X - 286, W - X - 286, W - X - 286, W - X - 286 + sliver + 1}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.shown);
    // The shown lives are written straight in and the vertices updated by hand. No tick runs in
    // between, as the bar process would move the values towards the real lives.
    p1_disp_life = p2_disp_life = c.shown;
    update_power_bar_verts();
    const std::vector<f32> p1 = xs(p1_pbar_item), p2 = xs(p2_pbar_item);
    for (s32 i = 0; i < 4; ++i) {
      EXPECT_NEAR(p1[i], c.p1[i], 1e-3f) << "player 1, vertex " << i;
      EXPECT_NEAR(p2[i], c.p2[i], 1e-3f) << "player 2, vertex " << i;
    }
  }
  // The quads still hold the last row of the loop, shown life 0, so these are the lengths of the
  // sliver along y 417.
  EXPECT_NEAR(xs(p1_pbar_item)[3] - xs(p1_pbar_item)[0], 5.24f, 1e-3f);
  EXPECT_NEAR(xs(p2_pbar_item)[3] - xs(p2_pbar_item)[0], 6.24f, 1e-3f);
  const pfx2d_vertex* v = picture(p1_pbar_item)->sprite->vertices;
  EXPECT_EQ(v[0].y, 417.0f);
  EXPECT_EQ(v[1].y, 431.0f);
  EXPECT_EQ(v[2].y, 431.0f);
  EXPECT_EQ(v[3].y, 417.0f);
  // The red pieces' full quads, player 2's mirrored.
  EXPECT_EQ(xs(p1_pbar_red_item), (std::vector<f32>{X + 24, X + 17, X + 286, X + 286}));
  // The last value is 23, not 24, for the same extra 1 at vertex 3 as in player 2's fill: -286 +
  // 262 + 1 = -23.
  EXPECT_EQ(xs(p2_pbar_red_item),
            (std::vector<f32>{W - X - 286, W - X - 286, W - X - 17, W - X - 23}));
  EXPECT_TRUE(picture(p2_pbar_red_item)->flags & SCREEN_OBJ_MIRRORED);
}

TEST_F(LifeBars, PiecesStandWhereTheLayoutPutsThem) {
  init_pwr_bars();
  const rvpdata_screen_obj* frame1 = picture(p1_pbar_back_item);
  const rvpdata_screen_obj* frame2 = picture(p2_pbar_back_item);
  ASSERT_TRUE(frame1 && frame2);
  // Widths are read from the loaded textures, so the expected places follow the art. Player 2's
  // frame ends 8 short of the right screen edge, as player 1's begins 8 from the left.
  const s32 fw = frame1->sprite->texture_width;
  EXPECT_EQ(frame1->x, 8);
  EXPECT_EQ(frame2->x, 640 - (8 + fw));
  EXPECT_EQ(picture(p1_pbar_backb_item)->x, 8 + fw);
  const s32 bw = picture(p2_pbar_backb_item)->sprite->texture_width;
  // Player 2's second back piece overlaps its frame by 8, while player 1's starts exactly at the
  // frame's end. The layout is not a pure mirror image.
  EXPECT_EQ(picture(p2_pbar_backb_item)->x, frame2->x - (bw - 8));
  EXPECT_EQ(picture(p1_bar_icon_item)->x, 20);
  EXPECT_EQ(picture(p2_bar_icon_item)->x, 640 - 148);
  EXPECT_EQ(picture(p2_bar_icon_item)->id, 0x2051);
  // A timed fight has the clock ring; an untimed one the centre piece.
  EXPECT_TRUE(picture(pbar_cntr_item));
  EXPECT_FALSE(picture(pbar_cntr_dragon_item));
  EXPECT_EQ(picture(pbar_cntr_item)->x, 256);
  // The choice of centre piece is made while the bars are built, so they have to be destroyed and
  // built again after the timer flag changes.
  destroy_pwr_bars();
  b_game_timer_off = 1;
  init_pwr_bars();
  EXPECT_FALSE(picture(pbar_cntr_item));
  ASSERT_TRUE(picture(pbar_cntr_dragon_item));
  EXPECT_EQ(picture(pbar_cntr_dragon_item)->layer, 21);
  // The state lights: M = 0 on a 640-wide screen.
  const s32 lw = picture(info(1).state_lights[1])->sprite->texture_width;
  // Entry 0 of state_lights is the frame around the lights, and entries 1 to 3 are the lights
  // themselves.
  const s32 lfw = picture(info(1).state_lights[0])->sprite->texture_width;
  EXPECT_EQ(picture(info(0).state_lights[0])->x, 171);
  EXPECT_EQ(picture(info(1).state_lights[0])->x, 640 - lfw - 172);
  EXPECT_EQ(picture(info(1).state_lights[3])->x, 640 - lw - 171);
  EXPECT_EQ(picture(info(0).state_lights[2])->sprite->vertices[0].a, 39);
}

// Holds the real loader while the test replaces it. It sits at namespace scope because a lambda
// stored in a plain function pointer cannot capture a local.
RwTexture* (*art_load_tga)(sec_slot_handle slot, u32 art_id);

TEST_F(LifeBars, AMissingPieceIsLeftOutAndTheRestBuilt) {
  // Declared before the service table is altered, since the test never puts the loader back
  // itself.
  service_guard guard;
  art_load_tga = twod_services.load_tga;
  // Both players' fills use the same art id, so failing this one id removes both. Every other load
  // is passed through and must succeed.
  twod_services.load_tga = [](sec_slot_handle slot, u32 art_id) -> RwTexture* {
    return art_id == pbar_art_id(PBAR_ITEM_FILL) ? nullptr : art_load_tga(slot, art_id);
  };
  init_pwr_bars();
  EXPECT_FALSE(picture(p1_pbar_item));
  EXPECT_FALSE(picture(p2_pbar_item));
  EXPECT_TRUE(picture(p1_pbar_red_item));
  EXPECT_TRUE(picture(p2_pbar_back_item));
  ticks(5);  // the bar process goes on without fills
  EXPECT_NEAR(p1_disp_life, 0.05f, 1e-5f);
}

// ---- Bolts, medals and the win streak ----------------------------------------------------------

TEST_F(LifeBars, BoltsShowTheBreakersLeft) {
  r[0]->combo_breakers_left = 3;
  r[1]->combo_breakers_left = 0;
  init_pwr_bars();
  // A bolt without a breaker is hidden, not destroyed, so its picture must exist before the flag
  // can be read.
  auto shown = [](const item& bolt) { return !(picture(bolt)->flags & SCREEN_OBJ_HIDDEN); };
  EXPECT_TRUE(shown(p1_bolt_1_item) && shown(p1_bolt_2_item) && shown(p1_bolt_3_item));
  EXPECT_FALSE(shown(p2_bolt_1_item) || shown(p2_bolt_2_item) || shown(p2_bolt_3_item));
  EXPECT_EQ(picture(p1_bolt_3_item)->x, 8 + 105);
  EXPECT_EQ(picture(p2_bolt_3_item)->x, 640 - (8 + 121));
  r[0]->combo_breakers_left = 1;
  ticks(1);
  EXPECT_TRUE(shown(p1_bolt_1_item));
  EXPECT_FALSE(shown(p1_bolt_2_item) || shown(p1_bolt_3_item));
  // Redrawn only when the count changes: a bolt shown by hand stays until then.
  unhide_screen_obj(picture(p1_bolt_3_item));
  ticks(1);
  EXPECT_TRUE(shown(p1_bolt_3_item));
  EXPECT_EQ(p1_last_combo_break_count, 1);
  // A bolt destroyed meanwhile is made again at the next change.
  item_destroy(&p2_bolt_2_item);
  r[1]->combo_breakers_left = 2;
  ticks(1);
  ASSERT_TRUE(picture(p2_bolt_2_item));
  EXPECT_TRUE(shown(p2_bolt_2_item));
  EXPECT_EQ(picture(p2_bolt_2_item)->x, 640 - (8 + 103));
}

TEST_F(LifeBars, MedalsExtendOutwardOnePerRoundWon) {
  info(0).rounds_won = 2;
  info(1).rounds_won = 1;
  init_pwr_bars();
  EXPECT_EQ(count_id(PBAR_ID_MEDAL), 3);
  // Entries 0 to 2 are player 1's medals and 3 to 5 player 2's, 24 apart and growing away from the
  // centre: 264 then 240 for player 1, and 344, 368, 392 for player 2.
  EXPECT_EQ(picture(medal_objs[0])->x, 8 + 256);
  EXPECT_EQ(picture(medal_objs[1])->x, 8 + 256 - 24);
  EXPECT_EQ(picture(medal_objs[3])->x, 640 - (8 + 288));
  EXPECT_EQ(picture(medal_objs[0])->y, 375);
  // Five wins are cut to three medals, which with player 1's two makes five objects.
  info(1).rounds_won = 5;  // three at the most
  update_plyr_medals();
  EXPECT_EQ(count_id(PBAR_ID_MEDAL), 5);
  EXPECT_EQ(picture(medal_objs[5])->x, 640 - (8 + 288) + 48);
  // An adventure fight whose mission hides the fight messages keeps what it has.
  service_guard guard;
  lifebars_services.mission_shows_fight_messages = [] { return 0; };
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT);
  // If the update ran, player 1's two medals would go and three would remain. Five still standing
  // shows that the call returned without touching them.
  info(0).rounds_won = 0;
  update_plyr_medals();
  EXPECT_EQ(count_id(PBAR_ID_MEDAL), 5);
}

TEST_F(LifeBars, OneWinStreakText) {
  init_pwr_bars();
  info(0).wins_in_a_row = 0;
  info(1).wins_in_a_row = 3;
  show_wins_in_a_row();
  ASSERT_TRUE(text(info(1).wins_text));
  EXPECT_STREQ(text(info(1).wins_text)->text.get(), "WINS: 3");
  // 620 is 20 from the right edge, the mirror of player 1's x of 20.
  EXPECT_EQ(text(info(1).wins_text)->x, 620);
  EXPECT_EQ(text(info(1).wins_text)->halign, 2);
  EXPECT_EQ(text(info(1).wins_text)->string.first.colour[3], 180);
  info(0).wins_in_a_row = 2;  // player 1's streak is shown in place of player 2's
  show_wins_in_a_row();
  EXPECT_EQ(count_id(PBAR_ID_WINS), 1);
  ASSERT_TRUE(text(info(0).wins_text));
  EXPECT_STREQ(text(info(0).wins_text)->text.get(), "WINS: 2");
  EXPECT_EQ(text(info(0).wins_text)->x, 20);
  EXPECT_EQ(text(info(0).wins_text)->y, 61);
  info(0).wins_in_a_row = info(1).wins_in_a_row = 0;
  show_wins_in_a_row();
  EXPECT_EQ(count_id(PBAR_ID_WINS), 0);
}

// ---- State lights ------------------------------------------------------------------------------

TEST_F(LifeBars, StateLightsFadeWithTheirTests) {
  init_pwr_bars();
  // Each condition drives one light: disabled blocking the first, the arena override the second,
  // and a no-block tick still ahead the third. The 10 ticks have to outlast the six run below, or
  // the third light would start to fade before it is checked.
  r[0]->block_disabled = 1;
  info(1).bgnd_coll_flags = PLYR_ARENA_OVERRIDE;
  r[1]->no_block_until[1] = game_tick_ctr + 10;  // a launch's no-block tick ahead: green
  auto alpha = [](s32 p, s32 light) {
    return picture(info(p).state_lights[light])->sprite->vertices[2].a;
  };
  ticks(1);
  // Lights start at alpha 39 and move 40 a tick: 39 + 40 = 79 for a lit one.
  EXPECT_EQ(alpha(0, 1), 79);
  EXPECT_EQ(alpha(0, 2), 0);  // 39 is 40 or less: off at once
  EXPECT_EQ(info(0).bgnd_coll_flags, PLYR_LIGHT_RED);
  EXPECT_EQ(info(1).bgnd_coll_flags, PLYR_ARENA_OVERRIDE | PLYR_LIGHT_ARENA | PLYR_LIGHT_GREEN);
  // Five more ticks take 79 through 119, 159, 199 and 239 to 255.
  ticks(5);
  EXPECT_EQ(alpha(0, 1), 255);  // 199, 239, then 255 once 215 or more
  EXPECT_EQ(alpha(1, 2), 255);
  EXPECT_EQ(alpha(1, 3), 255);
  r[0]->block_disabled = 0;
  // A tick already past no longer counts, and blocking is enabled again, so both reasons for the
  // red light are gone and it loses 40: 255 to 215.
  r[0]->no_block_until[0] = game_tick_ctr - 1;
  ticks(1);
  EXPECT_EQ(alpha(0, 1), 215);
  EXPECT_EQ(check_for_red_light(&info(0)), 0);
  // As an unsigned 32-bit number -5 is 4294967291, later than the present tick, so the light
  // counts as due.
  r[0]->no_block_until[0] = -5;  // compared unsigned: far ahead
  EXPECT_EQ(check_for_red_light(&info(0)), 1);
  EXPECT_EQ(check_for_green_light(nullptr), 0);
  // A light gone ends the process.
  item_destroy(&info(1).state_lights[2]);
  ticks(1);
  EXPECT_FALSE(find_rvproc_pid(PID_STATE_LIGHTS));
}

// ---- Retract, slide in, fade in, slide off, take down ------------------------------------------

TEST_F(LifeBars, TheFirstRoundSlidesInThenFadesIn) {
  g_game_info.round_number = 1;
  init_pwr_bars();
  ASSERT_EQ(are_powerbars_retracted(), 1);
  EXPECT_EQ(p1_bar_back_start, 0.0f);
  // The start values keep the open position of each outer edge for the slide to aim at, while the
  // red quads themselves are closed to zero width on the inner edge.
  EXPECT_EQ(p1_bar_red_start, X + 17);
  EXPECT_EQ(p2_bar_red_start, W - X - 17);
  EXPECT_EQ(xs(p1_pbar_red_item), (std::vector<f32>{X + 286, X + 286, X + 286, X + 286}));
  EXPECT_EQ(xs(p2_pbar_red_item)[3], W - X - 286);
  EXPECT_EQ(picture(p1_bar_icon_item)->sprite->vertices[0].a, 0);
  ticks(10);  // nothing moves while retracted
  EXPECT_EQ(p1_disp_life, 0.0f);

  extend_powerbars();
  EXPECT_EQ(count(SND_PBAR_SLIDE), 1);
  EXPECT_EQ(picture(p1_pbar_backb_item)->sprite->vertices[0].a, 255);
  // The red's outer edge goes 269 in steps of 30: open in the ninth tick.
  s32 n = 0;
  // The distance is 286 - 17 = 269. Eight steps of 30 cover 240 and the ninth would reach 270, so
  // it is held at the end. The bound of 50 keeps a stuck process from hanging the test.
  while (find_rvproc_pid(PID_EXTEND_PBARS) && !count(SND_PBAR_OPEN) && n < 50) {
    ticks(1);
    ++n;
  }
  EXPECT_EQ(n, 9);
  EXPECT_EQ(are_powerbars_retracted(), 0);
  // The slide leaves both outer corners at X + 17, a straight edge, unlike the slanted X + 24 and
  // X + 17 of bars built already open.
  EXPECT_EQ(xs(p1_pbar_red_item), (std::vector<f32>{X + 17, X + 17, X + 286, X + 286}));
  EXPECT_EQ(xs(p2_pbar_red_item)[2], W - X - 17);
  EXPECT_EQ(bar_speed, PBAR_SPEED);
  // Nine ticks at the normal 0.01 would show no more than about 0.09, so a higher speed must have
  // been in use during the slide, and the line above checks that it was put back.
  EXPECT_GT(p1_disp_life, 0.9f);  // filled fast while the bars opened
  EXPECT_TRUE(find_rvproc_pid(PID_CAMERA_SHAKE));
  // The fade-in: 0, 8, ... 248, each string held at its maximum.
  ticks(40);
  EXPECT_FALSE(find_rvproc_pid(PID_EXTEND_PBARS));
  EXPECT_EQ(picture(p1_bar_icon_item)->sprite->vertices[3].a, 248);
  EXPECT_EQ(picture(p2_bolt_1_item)->sprite->vertices[0].a, 248);
  // Once out, the bars do not slide again.
  extend_powerbars();
  EXPECT_EQ(count(SND_PBAR_SLIDE), 1);
}

TEST_F(LifeBars, NoRetractInPracticeDemonstrationsOrLaterRounds) {
  // Case 0 is practice in round 1, case 1 a versus demonstration in round 1, case 2 a normal
  // versus fight in round 2. Each has one reason not to retract.
  for (s32 c = 0; c < 3; ++c) {
    g_game_info.round_number = c == 2 ? 2 : 1;
    set_mode_of_play(c == 0 ? MODE_OF_PLAY_PRACTICE : MODE_OF_PLAY_VERSUS);
    g_game_info.flags[4] = c == 1 ? GI4_ATTRACT_DEMO : 0;
    init_pwr_bars();
    EXPECT_EQ(are_powerbars_retracted(), 0) << c;
    // The retract is decided while the bars are built, so each case needs a fresh set.
    destroy_pwr_bars();
  }
  g_game_info.flags[4] = 0;
}

constexpr s32 kSlideOffPid = 0x6C01;  // a pid no other process has

TEST_F(LifeBars, TheSlideOffMovesEverything120Up) {
  info(0).rounds_won = 1;
  init_pwr_bars();
  // The starting heights are read before the process is made. A frame, a light and a medal are
  // sampled because they are kept in different places and each has to be moved by the same 120.
  const s32 frame_y = picture(p1_pbar_back_item)->y;
  const s32 light_y = picture(info(1).state_lights[3])->y;
  const s32 medal_y = picture(medal_objs[0])->y;
  rvproc* off = create_rvproc(31, get_rvproc_bigstack(nullptr), kSlideOffPid,
                              p_move_pbars_off_screen, nullptr);
  ASSERT_TRUE(off);
  s32 n = 0;
  while (find_rvproc_pid(kSlideOffPid) && n < 60) {
    ticks(1);
    ++n;
  }
  EXPECT_EQ(n, 21);
  EXPECT_EQ(picture(p1_pbar_back_item)->y, frame_y + 120);
  EXPECT_EQ(picture(info(1).state_lights[3])->y, light_y + 120);
  EXPECT_EQ(picture(medal_objs[0])->y, medal_y + 120);
}

TEST_F(LifeBars, TakingDownRemovesEveryPieceAndProcess) {
  // A medal is made too, so that the take-down runs with the optional pieces present.
  info(0).rounds_won = 1;
  init_pwr_bars();
  ASSERT_TRUE(find_rvproc_pid(PID_POWER_BAR));
  destroy_pwr_bars();
  EXPECT_FALSE(find_rvproc_pid(PID_POWER_BAR));
  EXPECT_FALSE(find_rvproc_pid(PID_STATE_LIGHTS));
  for (s32 id : {PBAR_ID_BAR, PBAR_ID_FRAME, PBAR_ID_CENTRE, PBAR_ID_LIGHT_FRAME, PBAR_ID_LIGHT[0],
                 PBAR_ID_HEAD[0], PBAR_ID_HEAD[1]})
    EXPECT_EQ(count_id(id), 0) << id;
  // The lights record their state in these flags, so taking them down has to clear the bits as
  // well, or the next match would begin with stale ones.
  EXPECT_EQ(info(0).bgnd_coll_flags, 0);
  init_pwr_bars();  // built again for the next match
  EXPECT_TRUE(find_rvproc_pid(PID_POWER_BAR));
}

// ---- As drawn ----------------------------------------------------------------------------------

class LifeBarsDrawn : public LifeBars {
 protected:
  void SetUp() override {
    LifeBars::SetUp();
    if (HasFatalFailure()) return;
    // The name is a global that outlasts the test, so the old pointer is kept for TearDown to put
    // back.
    saved_name_ = global_player_data[0].name;
    global_player_data[0].name = "SAMPLE";
    info(0).character = info(1).character = 0;
    // Different bolt counts, a medal and a fixed name put each kind of piece into the picture.
    // They are set before the bars are built, and 100 ticks then fill both bars from empty.
    r[0]->combo_breakers_left = 3;
    r[1]->combo_breakers_left = 1;
    info(0).rounds_won = 1;
    init_pwr_bars();
    ticks(100);
  }
  void TearDown() override {
    global_player_data[0].name = saved_name_;
    LifeBars::TearDown();
  }
  static void expect_drawn(const char* ref) {
    const screen_camera view;
    ASSERT_TRUE(view.ok());
    // The global camera is swapped just for the one rendered frame and restored before the
    // comparison, while `view` is still alive, so no pointer to the local camera is left behind.
    RwCamera* game_camera = Camera;
    Camera = view.camera;
    turn_display_on();
    game_frame_render();
    Camera = game_camera;
    // The 640 x 480 frame is read at half size, which gives the 320 x 240 of the reference
    // picture.
    gxtest::expect_ref(ref, gxtest::read_scaled(0, 0, 640, 480, 2), 320, 240, 8);
  }
  const char* saved_name_ = nullptr;
};

TEST_F(LifeBarsDrawn, Full) { expect_drawn("lifebars_full"); }

TEST_F(LifeBarsDrawn, AfterDamage) {
  info(0).life = 0.49f;
  info(1).life = 0.0f;
  // The picture shows the shown lives, not the real ones, so the drain has to run first: about 51
  // ticks for player 1 to come down to 0.49 and about 100 for player 2 to empty.
  ticks(100);
  expect_drawn("lifebars_damaged");
}

}  // namespace
