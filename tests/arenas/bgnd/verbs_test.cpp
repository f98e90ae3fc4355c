// verbs_test.cpp -- the verbs on the arena's scene objects: the id lists and their stop, position
// and flag verbs, queries of missing ids, texture frames, the animated textures by type, the
// texture-scroll slots, the morph scripts, the script's reads and the writes it may make.

#include <numbers>

#include "fight/camera/camera.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/anim/rv_anim.h"
#include "scene/morph/morph.h"
#include "scene/twod/twod.h"
#include "tests/arenas/bgnd/toolkit_fixture.h"

namespace {

using ArenaVerbs = ArenaToolkit;

// The list is worked through in order and ends at 0 or at the first id whose group sub-object is
// hidden; 99 depends on 202 and 100 on 203. Stopping drops everything after that id, not just the
// id itself: with 202 hidden, {5, 99, 7, 0} shows 5 only, and 7 stays hidden although it depends
// on neither group.
TEST_F(ArenaVerbs, TheUnhidingListStopsAtItsIdsOfAHiddenGroup) {
  const struct {
    u32 hidden_group;  // 0: none
    s32 list[4];
    bool shown_5, shown_99, shown_7, shown_100;
  } cases[] = {
      {202, {5, 99, 7, 0}, true, false, false, false},   // stops before 99
      {203, {5, 99, 7, 0}, true, true, true, false},     // 99 belongs with 202
      {203, {5, 100, 7, 0}, true, false, false, false},  // stops before 100
      {0, {5, 99, 7, 0}, true, true, true, false},
      {0, {5, 0, 7, 0}, true, false, false, false},  // the list ends at 0
  };
  for (const auto& c : cases) {
    // Everything is hidden first, groups included, so whatever shows afterwards was shown by the
    // list. The inner loop then shows each group but the row's hidden one; for 0 it shows both, as
    // neither id equals 0.
    for (u32 id : kBackgroundIds) hide_sobj(sobj(id));
    for (u32 group : {202u, 203u})
      if (group != c.hidden_group) unhide_sobj(sobj(group));
    bgnd_unhide_sobj_list(c.list);
    EXPECT_EQ(!hidden(sobj(5)), c.shown_5) << c.hidden_group;
    EXPECT_EQ(!hidden(sobj(99)), c.shown_99) << c.hidden_group;
    EXPECT_EQ(!hidden(sobj(7)), c.shown_7) << c.hidden_group;
    EXPECT_EQ(!hidden(sobj(100)), c.shown_100) << c.hidden_group;
  }
  const s32 all[] = {5, 7, 0};
  bgnd_hide_sobj_list(all);
  EXPECT_TRUE(hidden(sobj(5)) && hidden(sobj(7)));
}

TEST_F(ArenaVerbs, PositionAndFlagVerbsWriteTheirFieldAndFlag) {
  bgnd_sobj_set_pos(5, 1.0f, 2.0f, 3.0f);
  // Adds to the position set just before: (1, 2, 3) + (1, 1, 1) = (2, 3, 4). Swapping the two
  // calls would leave (1, 2, 3).
  bgnd_sobj_set_rel_pos(5, 1.0f, 1.0f, 1.0f);
  bgnd_sobj_set_pos_vel(5, 0.1f, 0.2f, 0.3f);
  bgnd_sobj_set_ang(5, 0.4f, 0.5f, 0.6f);
  // Stores a turning rate in ang_vel and leaves ang alone, so the angle set above must still read
  // (0.4, 0.5, 0.6).
  bgnd_rotate_sobj(5, 0.01f, 0.02f, 0.03f);
  bgnd_apply_zoffset(5, 0.25f);
  bgnd_always_face_y(7);
  bgnd_no_z_test(7);
  bgnd_no_z_write(99);
  rvsobj* s = sobj(5);
  expect_v3(s->pos, 2.0f, 3.0f, 4.0f);
  expect_v3(s->pos_vel, 0.1f, 0.2f, 0.3f);
  expect_v3(s->ang, 0.4f, 0.5f, 0.6f);
  expect_v3(s->ang_vel, 0.01f, 0.02f, 0.03f);
  EXPECT_EQ(s->motion & 0x6C, RVOBJ_POS_SET | RVOBJ_POS_VEL | RVOBJ_ANG_SET | RVOBJ_ANG_VEL);
  EXPECT_EQ(s->z_offset, 0.25f);
  // The whole render word is compared here, without a mask, so these verbs may raise no flag
  // beyond their own.
  EXPECT_EQ(sobj(7)->render, RVSOBJ_FACE_CAMERA | RVSOBJ_NO_ZTEST);
  EXPECT_EQ(sobj(99)->render, RVSOBJ_NO_ZWRITE);
  EXPECT_FLOAT_EQ(bgnd_sobj_get_x_pos(5), 2.0f);
  EXPECT_FLOAT_EQ(bgnd_sobj_get_y_pos(5), 3.0f);
  EXPECT_FLOAT_EQ(bgnd_sobj_get_z_pos(5), 4.0f);
  EXPECT_FLOAT_EQ(bgnd_get_sobj_ang_y(5), 0.5f);
  RVVECTOR ang{};
  bgnd_sobj_get_ang(5, &ang);
  expect_v3(ang, 0.4f, 0.5f, 0.6f);
  bgnd_sobj_set_alpha(7, 40);
  EXPECT_EQ(alpha_of(sobj(7)), 40);
  // RenderWare ignores a material's colour, alpha included, unless the geometry carries this flag,
  // so the alpha verb has to set it along with the value.
  EXPECT_TRUE(RpAtomicGetGeometry(sobj(7)->atomic)->flags & rpGEOMETRYMODULATEMATERIALCOLOR);
}

TEST_F(ArenaVerbs, AMissingIdOrBackgroundReadsZeroAndChangesNothing) {
  // A known position for sub-object 5, so that a write of 9s that should have gone nowhere would
  // show at the end.
  bgnd_sobj_set_pos(5, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(bgnd_sobj_get_x_pos(42), 0.0f);
  EXPECT_EQ(bgnd_get_sobj_ang_y(42), 0.0f);
  bgnd_sobj_set_pos(42, 9.0f, 9.0f, 9.0f);
  // Id 5 still exists, but the verbs look it up through this pointer. Without a background the
  // read gives 0, and the hide and the move are dropped.
  g_game_info.bgnd.bgnd_obj = nullptr;
  EXPECT_EQ(bgnd_sobj_get_x_pos(5), 0.0f);
  bgnd_hide_sobj(5);
  bgnd_sobj_set_pos(5, 9.0f, 9.0f, 9.0f);
  g_game_info.bgnd.bgnd_obj = bg_;
  EXPECT_FALSE(hidden(sobj(5)));
  expect_v3(sobj(5)->pos, 1.0f, 1.0f, 1.0f);
}

TEST_F(ArenaVerbs, TextureSwapsShowFramesZeroAndOneOnly) {
  ani_texture_control* c = get_ani_texture_control();
  ASSERT_TRUE(c);
  // The control is tied to sub-object 7's atomic and to its material, with the material count kept
  // in the upper bits of flags. The verbs find it by sub-object id and material id, so all this
  // must be in place before they run.
  c->atomic = sobj(7)->atomic;
  c->materials[0] = material_of(sobj(7)->atomic);
  c->flags = u16(1 << ATC_MATERIAL_COUNT_SHIFT);
  // Three frames make frame 2 a real one, so the swap verb's refusal to show it is a rule of that
  // verb and not a range check.
  c->frame_count = 3;
  insert_ani_texture_control(c);
  const struct {
    s32 frame;
    f32 shown;
  } cases[] = {{1, 1.0f}, {2, 1.0f}, {-1, 1.0f}, {0, 0.0f}};
  // The order of the rows matters: 2 and -1 follow 1 and must leave 1 showing, then 0 brings back
  // frame 0.
  for (const auto& k : cases) {
    bgnd_swap_textures(7, 7, k.frame);
    EXPECT_EQ(c->current_frame, k.shown) << k.frame;
  }
  bgnd_sobj_set_ani_frame(7, 7, 2);  // any frame
  EXPECT_EQ(c->current_frame, 2.0f);
  // Each row pairs a sub-object id with a material id, and a row of zeros ends the table. The
  // frame passed with the table applies to its rows.
  static const bgnd_material_row rows[] = {{7, 7}, {0, 0}};
  bgnd_swap_textures_tbl(rows, 1);
  EXPECT_EQ(c->current_frame, 1.0f);
  bgnd_sobj_set_ani_framerate(7, 7, 0.5f);
  EXPECT_EQ(c->frame_rate, 0.5f);
  // Taken off the list before it is destroyed, so that the list keeps no pointer to a dead
  // control.
  pull_ani_texture_control(c);
  destroy_ani_texture_control(c);
}

TEST_F(ArenaVerbs, AnimatedTexturesByType) {
  // Types 0 and 1 share the single fire with the numbers that have no texture of their own (8, 9
  // and -1). Type 3 also depends on the mode of play: modes 9 and 10 load the same name from
  // another slot.
  const struct {
    s32 type, mode;
    const char* name;
    sec_slot_handle slot;
  } cases[] = {
      {0, 1, "SINGLEFIRE", 0x10005},     {1, 1, "SINGLEFIRE", 0x10005},
      {8, 1, "SINGLEFIRE", 0x10005},     {9, 1, "SINGLEFIRE", 0x10005},
      {-1, 1, "SINGLEFIRE", 0x10005},    {2, 1, "CK_THUNDER", 0x2001E},
      {3, 1, "BV_BOLT", 0x2001E},        {3, 9, "BV_BOLT", 0x8003D},
      {3, 10, "BV_BOLT", 0x8003D},       {4, 1, "OSSARY_SINGLEFIRE", 0x140064},
      {5, 1, "DX_PINCONES1", 0x2001E},   {6, 1, "DX_LIONSHADOW1", 0x2001E},
      {7, 1, "GREEN_FIRE_WIF", 0x2001E},
  };
  for (const auto& c : cases) {
    s32 mode = c.mode;
    rv_services.mode_of_play = &mode;
    const bgnd_wiff w = bgnd_wiff_of_type(c.type);
    EXPECT_STREQ(w.name, c.name) << c.type;
    EXPECT_EQ(w.slot, c.slot) << c.type << " in mode " << c.mode;
  }
}

TEST_F(ArenaVerbs, AScrollSlotKeepsOneLiveRecord) {
  start_uv_scroll_process();
  EXPECT_EQ(bgnd_start_sobj_uv_scroll_w_control(5, 1, 3, 0.1f, 0.2f, 0.3f, 0.4f), 1);
  // item_check gives the slot's live record as its generic header, or null when there is none,
  // hence the cast and the later comparison with &c->hdr.
  auto* c = reinterpret_cast<uv_scroll_control*>(item_check(&bgnd_uv_scroll_control_item[3]));
  ASSERT_TRUE(c);
  EXPECT_TRUE(sobj(5)->render & RVSOBJ_FACE_CAMERA);  // flag 1
  // Slot 3 is taken, so a second start answers 0 and the first record stays in place; it is
  // neither replaced nor given the new rates.
  EXPECT_EQ(bgnd_start_sobj_uv_scroll_w_control(7, 0, 3, 1.0f, 1.0f, 1.0f, 1.0f), 0);
  EXPECT_EQ(item_check(&bgnd_uv_scroll_control_item[3]), &c->hdr);
  EXPECT_EQ(sobj(7)->render & RVSOBJ_FACE_CAMERA, 0);
  bgnd_set_sobj_uv_scroll_rate_values(3, 1.0f, 2.0f, 3.0f, 4.0f);
  // Absolute values go straight into the two offsets: the first pair into first.pos, the second
  // pair into second.pos. The four numbers differ, so a mixed-up pair would show.
  bgnd_set_sobj_uv_scroll_abs_values(3, 0.5f, 0.25f, 0.125f, 0.0625f);
  EXPECT_EQ(c->speed_u1, 1.0f);
  EXPECT_EQ(c->speed_v2, 4.0f);
  EXPECT_EQ(c->first.pos.x, 0.5f);
  EXPECT_EQ(c->first.pos.y, 0.25f);
  EXPECT_EQ(c->second.pos.x, 0.125f);
  EXPECT_EQ(c->second.pos.y, 0.0625f);
  // Slots -1 and 8 are refused: the start answers 0, and the rate and destroy calls have to return
  // without touching a record.
  for (s32 bad : {-1, 8}) {
    EXPECT_EQ(bgnd_start_sobj_uv_scroll_w_control(5, 0, bad, 1.0f, 1.0f, 1.0f, 1.0f), 0);
    bgnd_set_sobj_uv_scroll_rate_values(bad, 9.0f, 9.0f, 9.0f, 9.0f);
    bgnd_destroy_sobj_uv_scroll_w_control(bad);
  }
  bgnd_destroy_sobj_uv_scroll_w_control(3);
  EXPECT_EQ(item_check(&bgnd_uv_scroll_control_item[3]), nullptr);
  // Destroying the record frees the slot, so this start succeeds. It also gives the initialisation
  // below a live record to end.
  EXPECT_EQ(bgnd_start_sobj_uv_scroll_w_control(7, 0, 3, 1.0f, 1.0f, 1.0f, 1.0f), 1);
  bgnd_init_all_uv_scroll_w_control();
  EXPECT_EQ(item_check(&bgnd_uv_scroll_control_item[3]), nullptr);
  stop_uv_scroll_process();
}

// The keys of a morph script as {frame, from, to, weight}, its closing key included.
std::vector<std::tuple<u16, u8, u8, f32>> keys_of(const morph_anim& a) {
  std::vector<std::tuple<u16, u8, u8, f32>> out;
  // key_count leaves out the closing key, hence <=. A script with a count of 24 yields 25 entries,
  // and the key array must hold one more key than the count says.
  for (u32 k = 0; k <= a.key_count; ++k) {
    const morph_key& key = a.keys.get()[k];
    out.emplace_back(key.frame, key.start_target, key.end_target, key.position);
  }
  return out;
}

TEST_F(ArenaVerbs, TheMorphScriptsKeys) {
  using K = std::tuple<u16, u8, u8, f32>;
  // Frames run on from the start of the script: target 1 is fully reached at 90 and left again by
  // 180, so each half lasts 90 frames.
  EXPECT_EQ(keys_of(linear_slow_script),
            (std::vector<K>{{0, 0, 0, 0.0f}, {90, 0, 1, 1.0f}, {180, 1, 0, 1.0f}}));
  EXPECT_EQ(keys_of(linear_240_script),
            (std::vector<K>{{0, 0, 0, 0.0f}, {240, 0, 1, 1.0f}, {480, 1, 0, 1.0f}}));
  // Uneven spacing makes the ease: the quarters of the way up take 46, 24, 23 and 47 frames, slow
  // at both ends and quick in the middle. The way back repeats them 140 frames later, for example
  // 46 + 140 = 186.
  EXPECT_EQ(keys_of(cos_fast_script), (std::vector<K>{{0, 0, 1, 0.0f},
                                                      {46, 0, 1, 0.25f},
                                                      {70, 0, 1, 0.5f},
                                                      {93, 0, 1, 0.75f},
                                                      {140, 0, 1, 1.0f},
                                                      {186, 1, 0, 0.25f},
                                                      {210, 1, 0, 0.5f},
                                                      {233, 1, 0, 0.75f},
                                                      {280, 1, 0, 1.0f}}));
  const auto ring = keys_of(morvast_banner_script);
  // Three spot checks stand for the ring. Keys 4, 5 and 24 fall on frames 24, 30 and 144, six
  // frames a key, and the last one leads from target 6 back to 1, not to 0.
  ASSERT_EQ(ring.size(), 25u);  // 24 keys and the closing one
  EXPECT_EQ(ring[4], (K{24, 1, 2, 1.0f}));
  EXPECT_EQ(ring[5], (K{30, 2, 3, 0.25f}));
  EXPECT_EQ(ring[24], (K{144, 6, 1, 1.0f}));
  // Compares addresses: the lookup hands out the shared script itself, so a change made through
  // the pointer reaches every user of it.
  EXPECT_EQ(bgnd_preload_morph_script(5), &morvast_banner_script);
  EXPECT_EQ(bgnd_preload_morph_script(2), &linear_140_script);
  EXPECT_EQ(bgnd_preload_morph_script(7), nullptr);
  EXPECT_EQ(bgnd_preload_morph_script(-1), nullptr);
}

TEST_F(ArenaVerbs, TheScriptsReads) {
  g_game_info.bgnd.bgnd_level_num = 3;
  g_game_info.bgnd.ground_height = -1.5f;
  g_game_info.flags[0] = GI0_ROUND_SET_UP | GI0_FIGHTING;
  // Index 1 answers the level number set above. Indexes 6 and -1 answer 0 rather than failing, so
  // a script cannot tell a bad index from a real 0.
  const s32 ints[][2] = {{0, 1}, {1, 3}, {2, 1}, {3, 0}, {4, 1}, {6, 0}, {-1, 0}};
  for (const auto& c : ints) EXPECT_EQ(bgnd_get_int(c[0]), c[1]) << c[0];
  EXPECT_EQ(bgnd_get_float(0), -1.5f);
  EXPECT_EQ(bgnd_get_float(1), 0.0f);
  EXPECT_EQ(bgnd_get_u32(0), 0);
  // Converts toward zero: -2.7 becomes -2, where rounding down would give -3.
  EXPECT_EQ(float_to_int(-2.7f), -2);
  EXPECT_EQ(float_to_int(2.7f), 2);
  EXPECT_NEAR(degrees_to_rad(180.0f), std::numbers::pi_v<f32>, 1e-6f);
  EXPECT_NEAR(rad_to_degrees(std::numbers::pi_v<f32> / 2), 90.0f, 1e-4f);
  EXPECT_EQ(script_fabs(-3.0f), 3.0f);
  // The switch is not simply nonzero for on: 3 turns the blood flag on and 2, further down, turns
  // it off, which fits a test of the lowest bit. The return value is 0.
  EXPECT_EQ(bgnd_blood_control(0, 3), 0.0f);
  EXPECT_EQ(g_game_info.bgnd.floor_bytes[0], BGND_FLOOR_BLOOD);
  bgnd_blood_control(1, 0);  // another kind: nothing
  EXPECT_EQ(g_game_info.bgnd.floor_bytes[0], BGND_FLOOR_BLOOD);
  bgnd_blood_control(0, 2);
  EXPECT_EQ(g_game_info.bgnd.floor_bytes[0], 0);
  // ArenaToolkit's TearDown resets only the bgnd part of the game info, and these flags lie
  // outside it.
  g_game_info.flags[0] = 0;
}

// Camera zones of a sub-object's atomic: kind 1 (translucent while it stands between the camera
// and the fighters) and kind 0 (the camera steered over it), each sphere scaled and raised.
TEST_F(ArenaVerbs, CameraZonesOfSubObjects) {
  // Empties the global list so that the counts below start from 0.
  initialize_background_danger_zones();
  bgnd_sobj_cam_frustum_test_into_transparent(5, 1.0f, 0.0f);
  ASSERT_EQ(number_of_danger_zones, 1);
  // Copied by value as the reference: scale 1 and raise 0 give the plain sphere, against which the
  // next zone must show twice the radius and a centre 0.5 higher.
  const col_shape plain = background_danger_zones[0].shape;
  bgnd_sobj_cam_frustum_test_into_transparent(5, 2.0f, 0.5f);
  bgnd_sobj_cam_volume_test_steer_over(7, 1.0f, 0.0f);
  obj_sobj_cam_frustum_test_into_transparent(bg_, 99, 1.0f, 0.0f);
  bgnd_sobj_cam_frustum_test_into_transparent(42, 1.0f, 0.0f);  // no such id
  obj_sobj_cam_frustum_test_into_transparent(nullptr, 5, 1.0f, 0.0f);
  // One zone from before plus three good calls; the missing id and the null object add none. The
  // zones lie in the order of the calls, which the indexes below rely on.
  ASSERT_EQ(number_of_danger_zones, 4);
  const danger_zone* z = background_danger_zones;
  EXPECT_EQ(z[1].atomic, sobj(5)->atomic);
  EXPECT_EQ(z[1].effect, DANGER_ZONE_TRANSLUCENT);
  EXPECT_EQ(z[1].test, DANGER_ZONE_BETWEEN);
  EXPECT_NEAR(z[1].shape.sphere.radius, 2.0f * plain.sphere.radius, 1e-5f);
  EXPECT_NEAR(z[1].shape.sphere.center.y, plain.sphere.center.y + 0.5f, 1e-5f);
  EXPECT_EQ(z[2].atomic, sobj(7)->atomic);
  EXPECT_EQ(z[2].effect, DANGER_ZONE_LIFT);
  EXPECT_EQ(z[2].test, DANGER_ZONE_INSIDE);
  EXPECT_EQ(z[3].atomic, sobj(99)->atomic);
  // The list is global and its zones point at this test's atomics, so it is emptied before the
  // next test can read them.
  initialize_background_danger_zones();
}

// Starting a morph on an object shows it, whatever the type; the types pick their scripts.
TEST_F(ArenaVerbs, AMorphShowsTheObject) {
  for (s32 type : {0, 1, 4, 6, 9}) {
    // Set again on each pass, because the morph before has just cleared it.
    bg_->frame_flags |= RVOBJ_HIDDEN;
    bgnd_sobj_start_morph(bg_, 5, type);
    EXPECT_FALSE(bg_->frame_flags & RVOBJ_HIDDEN) << type;
  }
  bgnd_sobj_start_morph(nullptr, 5, 0);  // no object: nothing
}

// The arena script's tables, and a word outside them.
alignas(8) u32 script_tables[4];
alignas(8) u32 elsewhere;
cmo script;

TEST_F(ArenaVerbs, AScriptWritesOnlyIntoItsOwnTables) {
  script.table_data = script_tables;
  // The size is in bytes: four words make 16, so words 0 to 3 are the script's own and
  // &script_tables[4], at byte 16, is the first address outside.
  script.table_data_bytes = sizeof script_tables;
  // The setters get nothing but an address and a value, so they learn whose tables count through
  // this pointer.
  g_game_info.bgnd.bgnd_script = &script;
  qo_bgnd_set_in_setup_zone(&script_tables[3], 7);
  qo_bgnd_set_smasher_mode(&script_tables[0], 9);
  EXPECT_EQ(script_tables[3], 7u);
  EXPECT_EQ(script_tables[0], 9u);
  qo_bgnd_set_smasher_mode(&elsewhere, 5);
  qo_bgnd_set_in_setup_zone(&script_tables[4], 5);  // one past the end
  qo_bgnd_set_in_setup_zone(nullptr, 5);
  EXPECT_EQ(elsewhere, 0u);
  g_game_info.bgnd.bgnd_script = nullptr;
  qo_bgnd_set_in_setup_zone(&script_tables[1], 5);  // no script: nothing is its own
  EXPECT_EQ(script_tables[1], 0u);
}

// The current fighter stands at his ground height plus the root height his animation gave; with
// no current fighter or no animation nothing moves.
TEST_F(ArenaVerbs, TheFightersHeightIsTheGroundPlusHisAnimationsRootHeight) {
  rvobj* fighter = get_rvobj_frame(RVOBJ_ID_PLAYER_1, nullptr);
  ASSERT_TRUE(fighter);
  rvpdata_anim state{};
  fighter->pos = {1.0f, 9.0f, 2.0f};
  fighter->ground_y = 0.5f;
  // Only y may be used. The 0.3 and -0.2 would show in the fighter's x or z if the whole vector
  // were added.
  state.cur.root_acc = {0.3f, 1.25f, -0.2f};
  // The false pass comes first because it expects the untouched height of 9: one call lacks the
  // fighter, the other the animation. In the true pass both calls have both, and the height is 0.5
  // + 1.25 = 1.75 after the second call too, so it is set afresh and does not add up.
  for (const bool with_fighter : {false, true}) {
    plyr_obj = with_fighter ? fighter : nullptr;
    plyr_anim_pdata = &state;
    bgnd_reset_players_animation_height();
    plyr_obj = fighter;
    plyr_anim_pdata = with_fighter ? &state : nullptr;
    bgnd_reset_players_animation_height();
    expect_v3(fighter->pos, 1.0f, with_fighter ? 1.75f : 9.0f, 2.0f);
  }
  // Both globals must be cleared here, since plyr_anim_pdata would otherwise point at a local that
  // is gone once the test returns.
  plyr_obj = nullptr;
  plyr_anim_pdata = nullptr;
}

}  // namespace
