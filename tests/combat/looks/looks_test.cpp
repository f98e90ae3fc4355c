// looks_test.cpp -- the fight's looks on two bare fighters of the started program: where the lens
// flares stand and how bright they are, the flare process without its pictures, the frozen look
// and its light, the finishing-move test, and the style sign sliding in, restarted by a second
// style change. The sounds are caught at link time (snd_req).

#include <gtest/gtest.h>

#include <vector>

#include "combat/looks/looks.h"
#include "fight/camera/camera.h"
#include "fight/round/round.h"
#include "renderkit/rwcore.h"
#include "scene/display/display.h"
#include "tests/combat/states/two_fighters.h"

namespace {
std::vector<s32> sounds;
}  // namespace

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0;
}

namespace {

constexpr f32 DEG = 3.14159265f / 180.0f;

// A camera at the origin looking along +z (heading 0, pitch 0) at a sun far ahead of it, turned
// by `heading` and `pitch` (a positive pitch looks down).
lensflare_view look_at_sun(f32 heading, f32 pitch, const lens_box* boxes = nullptr, s32 n = 0) {
  const RVVECTOR pos = {0.0f, 0.0f, 0.0f};
  const RVVECTOR ang = {pitch, heading, 0.0f};
  const RVVECTOR sun = {0.0f, 0.0f, 100.0f};
  return lensflare_look(&pos, &ang, &sun, boxes, n);
}

TEST(LensFlares, FullAlphaDeadAheadFadingToSixtyThreeAndGoneAtFortyDegrees) {
  const lensflare_view ahead = look_at_sun(0.0f, 0.0f);
  EXPECT_TRUE(ahead.visible);
  EXPECT_EQ(lensflare_alpha(ahead), 255);
  struct Case {
    f32 heading, pitch;
    bool visible;
    s32 alpha;
  };
  const Case cases[] = {
      {40.0f * DEG, 0.0f, false, 0},
      {-40.0f * DEG, 0.0f, false, 0},
      {0.0f, 40.0f * DEG, false, 0},
      {0.0f, -40.0f * DEG, false, 0},
      {0.69812f, 0.0f, true, 63},
      {0.0f, -0.69812f, true, 63},
      {20.0f * DEG, 10.0f * DEG, true, 159},  // m = 0.5: 255 x 0.625
      {340.0f * DEG, 0.0f, true, 159},        // a full turn less: 20 degrees the other way
  };
  for (const Case& c : cases) {
    const lensflare_view v = look_at_sun(c.heading, c.pitch);
    EXPECT_EQ(v.visible, c.visible) << c.heading << " " << c.pitch;
    if (c.visible) {
      EXPECT_EQ(lensflare_alpha(v), c.alpha) << c.heading << " " << c.pitch;
    }
  }
  // Turned right of the sun, the sun stands left of the centre; above the view, above it.
  EXPECT_LT(look_at_sun(10.0f * DEG, 0.0f).a, 0.0f);
  EXPECT_LT(look_at_sun(0.0f, 10.0f * DEG).b, 0.0f);
}

TEST(LensFlares, AnObstructionOnTheSunLineHidesThemEvenBehindTheCamera) {
  // A wall across z = 50 between the camera and the sun, one behind the camera at z = -50, and
  // one off to the side.
  const lens_box ahead = {2, 50.0f, {-5.0f, -5.0f, 50.0f}, {5.0f, 5.0f, 50.0f}};
  const lens_box behind = {2, -50.0f, {-5.0f, -5.0f, -50.0f}, {5.0f, 5.0f, -50.0f}};
  const lens_box aside = {2, 50.0f, {10.0f, -5.0f, 50.0f}, {20.0f, 5.0f, 50.0f}};
  const lens_box parallel = {0, 0.0f, {0.0f, -500.0f, -500.0f}, {0.0f, 500.0f, 500.0f}};
  EXPECT_FALSE(look_at_sun(0.0f, 0.0f, &ahead, 1).visible);
  EXPECT_FALSE(look_at_sun(0.0f, 0.0f, &behind, 1).visible);
  EXPECT_TRUE(look_at_sun(0.0f, 0.0f, &aside, 1).visible);
  EXPECT_TRUE(look_at_sun(0.0f, 0.0f, &parallel, 1).visible);
  // A box count of 0 tests no box.
  EXPECT_TRUE(look_at_sun(0.0f, 0.0f, &ahead, 0).visible);
  // The point must lie strictly inside: on the edge it does not hide the sun.
  const lens_box edge = {2, 50.0f, {0.0f, -5.0f, 50.0f}, {5.0f, 5.0f, 50.0f}};
  EXPECT_TRUE(look_at_sun(0.0f, 0.0f, &edge, 1).visible);
}

class Looks : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    for (s32 n = 0; n < 2; ++n) g_game_info.players[n].plyr_num = n;
    sounds.clear();
  }
  void TearDown() override {
    for (s32 p = 0; p < 2; ++p) kill_fstyle_signs_for_plyr(&g_game_info.players[p]);
    for (item& it : pictures_) item_destroy(&it);
    pictures_.clear();
    for (RwTexture* t : textures_) RwTextureDestroy(t);
    textures_.clear();
    item_clear(&camera_item);
    camera_obj = nullptr;
    TwoFighters::TearDown();
  }
  RwTexture* texture(s32 w, s32 h) {
    RwRaster* r = RwRasterCreate(w, h, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwTexture* t = r ? RwTextureCreate(r) : nullptr;
    if (t) textures_.push_back(t);
    return t;
  }
  rvpdata_screen_obj* picture(s32 w, s32 h) {
    rvpdata_screen_obj* p = load_2d_pfxobj_with_texture(FSTYLE_SIGN_ID, texture(w, h), 0, 42);
    if (p) pull_screen_obj(p);
    return p;
  }
  static bool in_2d_list(const rvpdata_screen_obj* p) {
    for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n))
      if (n->target.get() == &p->hdr) return true;
    return false;
  }
  static s32 count_pid(s32 pid) {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
      if (reinterpret_cast<rvproc*>(node->target.get())->pid == pid) ++n;
    return n;
  }
  std::vector<item> pictures_;
  std::vector<RwTexture*> textures_;
};

TEST_F(Looks, FreezingTwiceChangesNothingAndUnfreezingRestoresTheLook) {
  RwTexture* ice = texture(4, 4);
  ASSERT_TRUE(ice);
  become(0);
  obj_set_light_flag(obj[0], NORMAL_FIGHTER_LIGHT_FLAGS);
  apply_special_fx_to_player(ice);
  EXPECT_TRUE(r[0]->flags & PLYR_FROZEN_LOOK);
  EXPECT_TRUE(obj[0]->extra & RVOBJ_SPECIAL_LOOK);
  EXPECT_EQ(obj[0]->light_flags, FROZEN_LIGHT_FLAGS);
  EXPECT_EQ(count_pid(PID_FREEZE_LIGHT_P1), 1);
  rvobj* light = reinterpret_cast<rvobj*>(item_check(&p1_freeze_light_item));
  ASSERT_TRUE(light);
  EXPECT_EQ(sounds, std::vector<s32>{SND_FREEZE});

  apply_special_fx_to_player(ice);
  EXPECT_EQ(count_pid(PID_FREEZE_LIGHT_P1), 1);
  EXPECT_EQ(item_check(&p1_freeze_light_item), &light->hdr);
  EXPECT_EQ(sounds.size(), 1u);

  // The light turns with the camera each tick.
  exit_plyr_proc();
  camera_obj = camera;
  item_set(&camera_item, as_rvhdr(camera));
  camera->ang = {0.3f, 1.2f, 0.0f};
  rvproc_dispatch();
  EXPECT_FLOAT_EQ(light->ang.x, 0.3f);
  EXPECT_FLOAT_EQ(light->ang.y, 1.2f);

  become(0);
  unfreeze_player();
  EXPECT_FALSE(r[0]->flags & PLYR_FROZEN_LOOK);
  EXPECT_FALSE(obj[0]->extra & RVOBJ_SPECIAL_LOOK);
  EXPECT_EQ(obj[0]->light_flags, NORMAL_FIGHTER_LIGHT_FLAGS);
  EXPECT_EQ(count_pid(PID_FREEZE_LIGHT_P1), 0);
  EXPECT_EQ(item_check(&p1_freeze_light_item), nullptr);

  // Unfreezing a fighter who is not frozen only reports it.
  obj_set_light_flag(obj[0], 0x4);
  unfreeze_player();
  EXPECT_EQ(obj[0]->light_flags, 0x4u);
}

TEST_F(Looks, TheAdventureHerosOpponentFreezesWithHisOwnSoundAndAMissingPictureFreezesNobody) {
  r[0]->character = CHAR_HERO_2;
  become(1);
  apply_special_fx_to_player(nullptr);
  EXPECT_FALSE(r[1]->flags & PLYR_FROZEN_LOOK);
  EXPECT_TRUE(sounds.empty());
  apply_special_fx_to_player(texture(4, 4));
  EXPECT_TRUE(r[1]->flags & PLYR_FROZEN_LOOK);
  EXPECT_EQ(count_pid(PID_FREEZE_LIGHT_P2), 1);
  EXPECT_EQ(sounds, std::vector<s32>{SND_FREEZE_HERO});
  // The light's process ends with the look, however it ended.
  exit_plyr_proc();
  r[1]->flags &= u8(~PLYR_FROZEN_LOOK);
  rvproc_dispatch();
  EXPECT_EQ(count_pid(PID_FREEZE_LIGHT_P2), 0);
  EXPECT_EQ(item_check(&p2_freeze_light_item), nullptr);
}

TEST_F(Looks, AFinishingMoveIsOpenOnlyToTheDecidedMatchsRoundWinner) {
  struct Case {
    s32 available;
    bool decided;
    f32 life0, life1;
    s32 player, open;
  };
  const Case cases[] = {
      {1, true, 1.0f, 0.0f, 0, 1}, {1, true, 1.0f, 0.0f, 1, 0},  {1, true, 0.0f, 1.0f, 1, 1},
      {0, true, 1.0f, 0.0f, 0, 0}, {1, false, 1.0f, 0.0f, 0, 0}, {1, true, 1.0f, 0.0f, 2, 0},
  };
  for (const Case& c : cases) {
    f_endstrike_available = c.available;
    if (c.decided)
      g_game_info.flags[1] |= GI1_MATCH_DECIDED;
    else
      g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
    g_game_info.players[0].life = c.life0;
    g_game_info.players[1].life = c.life1;
    EXPECT_EQ(can_i_do_endstrike_now(c.player), c.open)
        << c.available << c.decided << c.life0 << c.life1 << c.player;
  }
  f_endstrike_available = 0;
  g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
}

TEST_F(Looks, TheFlareProcessWaitsForTheFightAndLeavesOutMissingPictures) {
  camera_obj = camera;
  item_set(&camera_item, as_rvhdr(camera));
  g_game_info.flags[0] &= u8(~GI0_FIGHTING);
  atrium_start_lensflare();
  rvproc_dispatch();
  rvproc_dispatch();
  EXPECT_EQ(count_pid(PID_LENSFLARE), 1);
  // The sample arena has no flare pictures: every flare is left out and the process ends.
  g_game_info.flags[0] |= GI0_FIGHTING;
  rvproc_dispatch();
  EXPECT_EQ(count_pid(PID_LENSFLARE), 0);
  EXPECT_EQ(flare_data.count, 0);
  duskmere_start_lensflare();
  EXPECT_EQ(count_pid(PID_LENSFLARE), 1);
  duskmere_stop_lensflare();
  EXPECT_EQ(count_pid(PID_LENSFLARE), 0);
}

class Signs : public Looks {
 protected:
  void SetUp() override {
    Looks::SetUp();
    if (HasFatalFailure()) return;
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    // The style tables are script data, in console memory.
    block_ = get_rvhdr_generic(u32(sizeof(rvhdr) + 2 * sizeof(style_table_row)));
    ASSERT_TRUE(block_);
    rows_ = reinterpret_cast<style_table_row*>(block_ + 1);
    for (s32 i = 0; i < 2; ++i) {
      rows_[i] = {};
      rows_[i].sign_width = 100 + 20 * i;
      styles_[i] = {};
      styles_[i].style_table = &rows_[i];
      rvpdata_screen_obj* sign = picture(rows_[i].sign_width, 16);
      ASSERT_TRUE(sign);
      item_set(&styles_[i].style_sign, &sign->hdr);
      pictures_.push_back(styles_[i].style_sign);
      r[0]->styles[i] = &styles_[i];
      r[1]->styles[i] = &styles_[i];
    }
    r[0]->active_moveset = &styles_[0];
    r[1]->active_moveset = &styles_[0];
  }
  rvpdata_screen_obj* sign(s32 i) {
    return reinterpret_cast<rvpdata_screen_obj*>(item_check(&styles_[i].style_sign));
  }
  void TearDown() override {
    Looks::TearDown();
    if (block_) rvhdr_destroy(block_);
  }
  rvhdr* block_ = nullptr;
  style_table_row* rows_ = nullptr;
  moveset styles_[2];
};

TEST_F(Signs, TheSignSlidesInThirtyATickAndStopsAtItsPlace) {
  show_fighting_style(&styles_[0], 0);
  ASSERT_EQ(count_pid(PID_FSTYLE_SIGN_P1), 1);
  std::vector<s32> xs;
  for (s32 i = 0; i < 8 && count_pid(PID_FSTYLE_SIGN_P1); ++i) {
    rvproc_dispatch();
    xs.push_back(sign(0)->x);
  }
  EXPECT_EQ(xs, (std::vector<s32>{-70, -40, -10, 20}));
  EXPECT_EQ(count_pid(PID_FSTYLE_SIGN_P1), 0);
  EXPECT_EQ(player_fstyle_sign[0], sign(0));
  EXPECT_TRUE(in_2d_list(sign(0)));
  EXPECT_EQ(sign(0)->y, FSTYLE_SIGN_Y);
  // The same style again shows nothing new.
  show_fighting_style(&styles_[0], 0);
  EXPECT_EQ(count_pid(PID_FSTYLE_SIGN_P1), 0);

  // Player 2's comes in from the right and ends with its right edge at 625.
  r[1]->active_moveset = &styles_[1];
  show_fighting_style(&styles_[1], 1);
  for (s32 i = 0; i < 20 && count_pid(PID_FSTYLE_SIGN_P2); ++i) rvproc_dispatch();
  EXPECT_EQ(sign(1)->x, FSTYLE_RGHT_END_X - 120);
  EXPECT_EQ(player_fstyle_sign[1], sign(1));
}

TEST_F(Signs, ASecondStyleChangeWhileSlidingRestartsTheSign) {
  show_fighting_style(&styles_[0], 0);
  rvproc_dispatch();
  rvproc_dispatch();
  EXPECT_EQ(sign(0)->x, -40);
  // The style changes: the half-shown sign slides back out first, then the new one comes in.
  r[0]->active_moveset = &styles_[1];
  show_fighting_style(&styles_[1], 0);
  EXPECT_EQ(count_pid(PID_FSTYLE_SIGN_P1), 1);
  std::vector<s32> out;
  for (s32 i = 0; i < 40 && count_pid(PID_FSTYLE_SIGN_P1); ++i) {
    rvproc_dispatch();
    if (in_2d_list(sign(0))) out.push_back(sign(0)->x);
  }
  // Out until its x is at or below 0 minus the active style's width (120).
  EXPECT_EQ(out, (std::vector<s32>{-70, -100, -130}));
  EXPECT_FALSE(in_2d_list(sign(0)));
  EXPECT_TRUE(in_2d_list(sign(1)));
  EXPECT_EQ(sign(1)->x, FSTYLE_LFT_END_X);
  EXPECT_EQ(player_fstyle_sign[0], sign(1));
}

TEST_F(Signs, NoSignInPuzzleModeForAnotherPlayerOrWithoutItsPicture) {
  set_mode_of_play(MODE_OF_PLAY_PUZZLE);
  show_fighting_style(&styles_[0], 0);
  EXPECT_EQ(count_pid(PID_FSTYLE_SIGN_P1), 0);
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  show_fighting_style(&styles_[0], 2);
  show_fighting_style(nullptr, 0);
  item_destroy(&styles_[0].style_sign);
  show_fighting_style(&styles_[0], 0);
  EXPECT_EQ(count_pid(PID_FSTYLE_SIGN_P1) + count_pid(PID_FSTYLE_SIGN_P2), 0);
}

TEST_F(Signs, KillingAPlayersSignsTakesThemAllDown) {
  show_fighting_style(&styles_[0], 0);
  rvproc_dispatch();
  kill_fstyle_signs_for_plyr(&g_game_info.players[0]);
  EXPECT_EQ(count_pid(PID_FSTYLE_SIGN_P1), 0);
  EXPECT_EQ(sign(0), nullptr);
  EXPECT_EQ(sign(1), nullptr);
  EXPECT_EQ(player_fstyle_sign[0], nullptr);
  EXPECT_EQ(item_check(&p1_skewer_item), nullptr);

  // Taking every sign down also reaches a player whose number is not assigned yet.
  rvpdata_screen_obj* again = picture(100, 16);
  ASSERT_TRUE(again);
  item_set(&styles_[0].style_sign, &again->hdr);
  g_game_info.players[0].plyr_num = PLYR_UNASSIGNED;
  kill_all_fstyle_signs();
  EXPECT_EQ(sign(0), nullptr);
}

}  // namespace
