// sample_arena_test.cpp -- the sample disc's arena, loaded through the arena table: its
// background's sub-objects by id with the lower floor on a frame of its own, the sky, lights,
// obstacles, intro camera and sound columns, its levels swapped, the fighters moved to a level's
// start places, the floor and gravity setters, the wall hider on its walls, and the music of a row
// it stands in for.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris.h"
#include "audio/game/game_sound.h"
#include "combat/hits/hits.h"
#include "df_sample_disc.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/gameutil/gameutil.h"
#include "fight/fighter/fighter.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "scene/anim/rv_anim.h"
#include "scene/debris/rv_pebble.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/shadow/shadow.h"
#include "scene/twod/twod.h"
#include "tests/fight/collision/list_members.h"
#include "tests/game_started.h"

// While a test records them, the effects the wall hider asks for by name and owner, each answered
// by a handle counting from 1, and what it asks to hide or show (fx_by_owner and fx_hide wrapped
// at link time); otherwise the game's own.
bool recording_fx = false;
std::vector<std::pair<std::string, s32>> fx_asked;
std::vector<std::pair<u32, s32>> fx_hidden;
extern "C" u32 __real__Z11fx_by_ownerPKci(const char* name, s32 bits);
extern "C" void __real__Z7fx_hideji(u32 handle, s32 on);
extern "C" u32 __wrap__Z11fx_by_ownerPKci(const char* name, s32 bits) {
  if (!recording_fx) return __real__Z11fx_by_ownerPKci(name, bits);
  fx_asked.emplace_back(name, bits);
  return u32(fx_asked.size());
}
extern "C" void __wrap__Z7fx_hideji(u32 handle, s32 on) {
  if (!recording_fx) return __real__Z7fx_hideji(handle, on);
  fx_hidden.emplace_back(handle, on);
}

// While a test records them, the ids of the sounds asked for (snd_req wrapped at link time).
bool recording_sounds = false;
std::vector<s32> sounds_asked;
extern "C" hsl_sound_handle __real__Z7snd_reqi(s32 id);
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  if (recording_sounds) sounds_asked.push_back(id);
  return __real__Z7snd_reqi(id);
}

namespace {

// The sample arena as its model and script place it.
constexpr u32 kFloor = 2, kLowWall = 6, kPillar = 7, kLowerFloor = 8, kLamp = 10, kTorchPost = 11;
constexpr s32 kBannerSlot = 1, kBannerSobj = 4;
constexpr f32 kLowerGround = -3.0f;

s32 count(rvlist* list) {
  s32 n = 0;
  for (rvptr* p = first_rvptr(list); p; p = next_rvptr(p)) ++n;
  return n;
}

class SampleArena : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_FIGHT, p_idle);
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    set_section_memory_scheme(SMM_FIGHTING);
  }
  void TearDown() override { gamelogic_jump(JUMP_FIGHT, p_idle); }
  static bgnd_info_struct& b() { return g_game_info.bgnd; }
};

TEST_F(SampleArena, RowZeroLoadsTheArenaWithItsArtLightsAndSolids) {
  ASSERT_EQ(load_background(0), 1);
  rvobj* bg = retrieve_bgnd_obj();
  ASSERT_NE(bg, nullptr);
  ASSERT_NE(b().sky_obj.get(), nullptr);
  // Each atomic of the background is a sub-object found by its id; the lower floor's frame
  // puts it three metres down and twenty beyond.
  obj_create_sobjs(bg);
  update_rvobj(bg);
  for (u32 id : {kFloor, kLowWall, kPillar, kLowerFloor})
    EXPECT_NE(obj_find_sobj_by_id(bg, id), nullptr) << id;
  rvsobj* lower = obj_find_sobj_by_id(bg, kLowerFloor);
  ASSERT_NE(lower, nullptr);
  RVVECTOR pos;
  sobj_get_pos(lower, &pos);
  EXPECT_FLOAT_EQ(pos.x, 0.0f);
  EXPECT_FLOAT_EQ(pos.y, kLowerGround);
  EXPECT_FLOAT_EQ(pos.z, 20.0f);
  // Two background lights, three fighter lights, the specular light; the fighters' shadows.
  EXPECT_EQ(count(&bgnd_light_list), 2);
  EXPECT_EQ(count(&plyr_light_list), 3);
  EXPECT_EQ(count(&bgnd_spec_light_list), 1);
  EXPECT_EQ(bg->light_flags, 0x1009u);
  EXPECT_EQ(get_bgnd_flags(), 1u);
  EXPECT_FLOAT_EQ(ShadowStrength, 0.6f);
  // The low wall and the pillar are solid, and so are the crate and the far pillar's shaft; the
  // block of id 0 makes an empty obstacle. The load routine adds the ledge's zone.
  EXPECT_EQ(members<obstacle>(&constrain_info.obstacles).size(), 5u);
  // The intro camera is the first animation of the arena's table.
  EXPECT_NE(bgnd_animations[0].get(), nullptr);
  // The data row's sound columns: concrete footsteps and the sample tunes.
  const bgnd_data_table_row* data = bgnd_data_row();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->sound_banks[3], 61);
  EXPECT_EQ(data->tunes[0], 6988);
  EXPECT_EQ(data->tunes[1], 6989);
}

// The arena's load routine dresses it: the floors drawn before the shadow boxes, the pillar a
// zone that turns it translucent, the banner preloaded, shown and scrolling, the lamp's face on
// its second frame and pulsing under a point light, and the torch burning over its post.
TEST_F(SampleArena, ItsLoadRoutineDressesIt) {
  initialize_background_danger_zones();
  ASSERT_EQ(load_background(0), 1);
  rvobj* bg = retrieve_bgnd_obj();
  ASSERT_NE(bg, nullptr);
  for (u32 id : {kFloor, kLowerFloor}) {
    const rvsobj* floor = obj_find_sobj_by_id(bg, id);
    ASSERT_NE(floor, nullptr) << id;
    EXPECT_EQ(floor->priority, 6) << id;
  }
  const rvsobj* pillar = obj_find_sobj_by_id(bg, kPillar);
  ASSERT_NE(pillar, nullptr);
  ASSERT_EQ(number_of_danger_zones, 1);
  EXPECT_EQ(background_danger_zones[0].atomic, pillar->atomic.get());
  EXPECT_EQ(background_danger_zones[0].effect, DANGER_ZONE_TRANSLUCENT);
  EXPECT_EQ(background_danger_zones[0].test, DANGER_ZONE_BETWEEN);

  rvobj* banner = bgnd_get_preload_obj(kBannerSlot);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->id, BGND_PRELOAD_OBJECT_ID + kBannerSlot);
  EXPECT_EQ(banner->frame_flags & RVOBJ_HIDDEN, 0);
  const uv_scroll_control* scroll = find_uv_scroll_control_for_obj(&banner->hdr);
  ASSERT_NE(scroll, nullptr);
  EXPECT_FLOAT_EQ(scroll->speed_u1, 0.02f);
  EXPECT_NE(obj_find_sobj_by_id(banner, kBannerSobj), nullptr);

  const rvsobj* lamp = obj_find_sobj_by_id(bg, kLamp);
  ASSERT_NE(lamp, nullptr);
  const ani_texture_control* face = find_atc_for_atomic_material_id(lamp->atomic, 0);
  ASSERT_NE(face, nullptr);
  EXPECT_FLOAT_EQ(face->current_frame, 1.0f);
  EXPECT_NE(find_rvproc_pid(BGND_PID_FADE), nullptr) << "the lamp's pulse";
  EXPECT_EQ(count(&point_light_list), 1);

  EXPECT_NE(fx_by_owner("torch", FX_OWNER_ARENA), 0u);
  const rvobj* torch = g_latest_obj_pfx();
  ASSERT_NE(torch, nullptr);
  ASSERT_NE(obj_find_sobj_by_id(bg, kTorchPost), nullptr);
  EXPECT_NEAR(torch->pos.x, 3.2f, 1e-4f);  // the post's top, 1.65 over its foot
  EXPECT_NEAR(torch->pos.y, 1.65f, 1e-4f);
  EXPECT_NEAR(torch->pos.z, 2.5f, 1e-4f);
}

// The far end of the fighting line: the pillar's top and shaft, the rubble's burst set made
// hidden, the shaft watched, the rope hung from three bones and the rocks bobbing under the
// controller, each a little out of step.
TEST_F(SampleArena, ItsLoadRoutineDressesTheFarEnd) {
  ASSERT_EQ(load_background(0), 1);
  rvobj* bg = retrieve_bgnd_obj();
  ASSERT_NE(bg, nullptr);
  for (u32 id : {41u, 42u, 44u}) EXPECT_NE(obj_find_sobj_by_id(bg, id), nullptr) << id;

  ASSERT_NE(g_sobj_launch_monitor_pdata, nullptr);
  constexpr s32 kRubble = 5;
  ASSERT_NE(g_pebbles[kRubble], nullptr);
  EXPECT_EQ(g_pebbles[kRubble]->count, 16);
  auto* monitor = reinterpret_cast<pebble_monitor_data*>(item_check(&g_pebbles_pdata[kRubble]));
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->kind, PEBBLE_BURST);
  rvsobj* stone = obj_find_sobj_by_id(bg, 43);
  ASSERT_NE(stone, nullptr);
  EXPECT_TRUE(is_sobj_hidden(stone)) << "the rubble waits hidden for the burst";
  const pebble_info* info = get_general_pebble_data(g_pebbles[kRubble]);
  for (s32 m = 0; m < 16; ++m) {
    EXPECT_EQ(info[m].state, 0u) << m;
    EXPECT_GE(info[m].scale.x, 0.6f) << m;
    EXPECT_LE(info[m].scale.x, 1.2f) << m;
  }

  rope_record* rope = bgnd_find_rope(5);
  ASSERT_NE(rope, nullptr);
  for (s32 i = 0; i < 3; ++i) {
    ASSERT_TRUE(rope->seg[i].bone) << i;
    EXPECT_EQ(rope->seg[i].tag, 0x2001 + i);
  }
  EXPECT_NEAR(rope->seg[2].rest_length, 0.7f, 1e-4f);

  auto* ctrl = reinterpret_cast<rvproc*>(item_check(&sobj_ctrl_proc_item));
  ASSERT_NE(ctrl, nullptr);
  std::vector<std::pair<rvsobj*, f32>> rocks;
  for (rvptr* n = first_rvptr(&ctrl->data_list); n; n = next_rvptr(n)) {
    auto* r = reinterpret_cast<ctrl_record*>(n->target.get());
    EXPECT_EQ(r->group, 7);
    EXPECT_EQ(r->slot[0].update.get(), &update_func_sin);
    rocks.emplace_back(r->sobj.get(), r->start_pos.y);
  }
  ASSERT_EQ(rocks.size(), 3u);
  // Half a second on, each rock has risen or fallen from where it floated, by less than the
  // amplitude and each by its own amount.
  rvproc* const running = aproc;
  aproc = ctrl;  // the controller's entry walks the running process's records
  for (int t = 0; t < 30; ++t) p_obj_ctrl();
  aproc = running;
  std::vector<f32> moved;
  for (auto& [sobj, y0] : rocks) {
    RVVECTOR pos;
    sobj_get_pos(sobj, &pos);
    moved.push_back(pos.y - y0);
    EXPECT_NE(pos.y, y0);
    EXPECT_LE(std::fabs(pos.y - y0), 0.12f + 1e-4f);
  }
  EXPECT_NE(moved[0], moved[1]);
  EXPECT_NE(moved[1], moved[2]);
}

TEST_F(SampleArena, ItsLevelsSwapFloorStartsAndLights) {
  ASSERT_EQ(load_background(0), 1);
  rvobj* bg = retrieve_bgnd_obj();
  ASSERT_NE(bg, nullptr);
  bgnd_swap_level(1);
  EXPECT_EQ(b().bgnd_level_num, 1u);
  EXPECT_FLOAT_EQ(b().ground_height, kLowerGround);
  const bgnd_level_row* level = bgnd_level();
  ASSERT_NE(level, nullptr);
  EXPECT_FLOAT_EQ(level->start[0].pos.z, 20.0f);
  EXPECT_FLOAT_EQ(level->start[1].pos.x, -1.0f);
  EXPECT_FLOAT_EQ(ShadowStrength, 0.4f);
  EXPECT_EQ(bg->light_flags, 0x1009u);
  // The table's last row is no level, and there is none before the first.
  for (s32 n : {2, -1}) {
    bgnd_swap_level(n);
    EXPECT_EQ(b().bgnd_level_num, 1u) << n;
    EXPECT_FLOAT_EQ(b().ground_height, kLowerGround) << n;
  }
  bgnd_swap_level(0);
  EXPECT_EQ(b().bgnd_level_num, 0u);
  EXPECT_FLOAT_EQ(b().ground_height, 0.0f);
}

// The level rows' routines: the upper floor keeps blood and the lower floor none; the wall hider
// started once, hiding the low wall and the pillar from a camera looking in from beyond fifteen
// metres on the upper floor, and checking nothing on the lower.
TEST_F(SampleArena, ItsLevelRoutinesSetTheFloorAndTheWallHider) {
  ASSERT_EQ(load_background(0), 1);
  rvobj* bg = retrieve_bgnd_obj();
  ASSERT_NE(bg, nullptr);
  ASSERT_NE(b().wall_hider.get(), nullptr);
  rvproc* hider = find_rvproc_pid(0x8107);
  ASSERT_NE(hider, nullptr);
  if (!camera_object()) init_camera();
  rvobj* camera = camera_object();
  ASSERT_NE(camera, nullptr);
  using seen = std::pair<bool, bool>;
  const auto walls_hidden = [&](f32 z) {
    camera->pos = {0.0f, 1.5f, z};
    camera->ang.y = 0.0f;  // looking in along +z
    game_frame_logic();
    return seen(is_sobj_hidden(obj_find_sobj_by_id(bg, kLowWall)),
                is_sobj_hidden(obj_find_sobj_by_id(bg, kPillar)));
  };
  EXPECT_EQ(walls_hidden(-14.0f), seen(false, false));
  EXPECT_EQ(walls_hidden(-16.0f), seen(true, true));
  EXPECT_EQ(walls_hidden(-5.0f), seen(false, false));

  bgnd_swap_level(1);
  EXPECT_EQ(b().floor_bytes[0] & BGND_FLOOR_CLEAN, BGND_FLOOR_CLEAN);
  EXPECT_EQ(find_rvproc_pid(0x8107), hider);  // the same hider, no second one
  EXPECT_EQ(walls_hidden(-16.0f), seen(false, false));
  bgnd_swap_level(0);
  EXPECT_EQ(b().floor_bytes[0] & BGND_FLOOR_CLEAN, 0);
  EXPECT_EQ(walls_hidden(-16.0f), seen(true, true));
}

// Two fighter records with their objects in the players' places, for as long as it lives.
struct two_fighters {
  rvpdata_plyr* records[2] = {get_rvpdata_plyr(), get_rvpdata_plyr()};
  rvobj* objs[2] = {get_rvobj_frame(RVOBJ_ID_PLAYER_1, nullptr),
                    get_rvobj_frame(RVOBJ_ID_PLAYER_2, nullptr)};
  two_fighters() {
    for (s32 n = 0; n < 2; ++n) {
      item_set(&records[n]->obj, as_rvhdr(objs[n]));
      g_game_info.players[n].pdata = records[n];
      g_game_info.players[n].obj = objs[n];
    }
  }
  ~two_fighters() {
    for (s32 n = 0; n < 2; ++n) {
      g_game_info.players[n].pdata = nullptr;
      g_game_info.players[n].obj = nullptr;
      item_clear(&records[n]->obj);  // the object is destroyed below, not with the record
      destroy_rvpdata_plyr(records[n]);
      rvhdr_destroy(as_rvhdr(objs[n]));
    }
  }
};

bool move_done = false;
f32 p_move_to_start() {
  bgnd_move_plyrs_to_initial_pos();
  move_done = true;
  rvproc_die();
}

TEST_F(SampleArena, TheFightersMoveToTheLevelsStartHeldForFourTicks) {
  ASSERT_EQ(load_background(0), 1);
  bgnd_swap_level(1);
  two_fighters f;
  ASSERT_TRUE(f.records[0] && f.records[1] && f.objs[0] && f.objs[1]);
  f.records[1]->flags = PLYR_DIZZY;
  for (rvobj* obj : f.objs) {
    obj->behaviour |= RVOBJ_TIGHTROPE;
    obj->extra &= u8(~RVOBJ_OFF_LINE);
  }
  move_done = false;
  force_midpoint_calculation_update = 0;
  ASSERT_NE(proc_create(p_move_to_start, 0x7F55), nullptr);
  game_frame_logic();
  // Held and off the fighting line at the level's start places on its floor, facing each other.
  EXPECT_FALSE(move_done);
  EXPECT_EQ(force_midpoint_calculation_update, 1);
  const RVVECTOR want[2] = {{1.0f, kLowerGround, 20.0f}, {-1.0f, kLowerGround, 20.0f}};
  const f32 heading[2] = {1.5707964f, -1.5707964f};
  for (s32 n = 0; n < 2; ++n) {
    EXPECT_TRUE(f.records[n]->flags & PLYR_HELD_BY_HAZARD) << n;
    EXPECT_FALSE(f.objs[n]->behaviour & RVOBJ_TIGHTROPE) << n;
    EXPECT_TRUE(f.objs[n]->extra & RVOBJ_OFF_LINE) << n;
    EXPECT_FLOAT_EQ(f.objs[n]->pos.x, want[n].x) << n;
    EXPECT_FLOAT_EQ(f.objs[n]->pos.y, want[n].y) << n;
    EXPECT_FLOAT_EQ(f.objs[n]->pos.z, want[n].z) << n;
    // Angles are kept in 0 to 2 pi.
    EXPECT_NEAR(std::remainder(f.objs[n]->ang.y - heading[n], 2.0f * 3.1415927f), 0.0f, 1e-5f) << n;
  }
  for (s32 tick = 0; tick < 4 && !move_done; ++tick) game_frame_logic();
  EXPECT_TRUE(move_done);
  // The records' flags as they were.
  EXPECT_EQ(f.records[0]->flags, 0);
  EXPECT_EQ(f.records[1]->flags, PLYR_DIZZY);
}

// The set pieces of the load routine: the crack decal set up in preload slot 0 with every crack
// parked; the ledge on the upper floor's edge at x = -8, which marks a fighter who walks onto it
// for the fall (reaction 230, loaded with an arena function); the crate that a blow breaks,
// throwing its splinters; the spectator on the lower floor playing his idle; and the lamp's timer,
// whose flicker puts out the lamp's face for twelve ticks and starts it again.
TEST_F(SampleArena, ItsSetPiecesStandReady) {
  initialize_background_danger_zones();
  ASSERT_EQ(load_background(0), 1);
  two_fighters f;
  ASSERT_TRUE(f.records[0] && f.records[1] && f.objs[0] && f.objs[1]);
  for (s32 n = 0; n < 2; ++n) {
    f.records[n]->his_pdata = f.records[1 - n];
    f.records[n]->his_obj = f.objs[1 - n];
    f.records[n]->plyr_num = n;
    f.records[n]->plyr_info = &g_game_info.players[n];
    f.records[n]->bgnd_reaction_override = -1;
    g_game_info.players[n].life = 1.0f;
  }
  const u8 flags0 = g_game_info.flags[0];
  g_game_info.flags[0] |= GI0_FIGHTING;

  ASSERT_NE(g_bgnd_cracks, nullptr);
  rvobj* crack = bgnd_get_preload_obj(0);
  ASSERT_NE(crack, nullptr);
  EXPECT_EQ(crack->frame_flags & RVOBJ_HIDDEN, 0);

  // The ledge: a walk in the middle of the floor marks nobody, a step onto the edge does.
  const bgnd_danger_zone& ledge = bgnd_danger_zones[0];
  ASSERT_NE(ledge.obj.get(), nullptr);
  EXPECT_EQ(ledge.obstacle_id, 256u);
  EXPECT_EQ(ledge.obj->flags & OBSTACLE_DISABLED, 0);
  EXPECT_EQ(g_loadable_reaction_scripts[0].kind, XFER_ARENA_SCRIPT);
  EXPECT_NE(g_loadable_reaction_scripts[0].target, 0u);
  const auto walk = [&](RVVECTOR p, RVVECTOR m) {
    RVVECTOR x = {p.x + m.x, p.y + m.y, p.z + m.z};
    repel_against_obstacle_list(&g_game_info.players[0], &p, &m, &x, &constrain_info);
    return x;
  };
  walk({-1.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f});
  EXPECT_EQ(f.records[0]->bgnd_reaction_override, -1);
  const RVVECTOR past = walk({-7.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(past.x, -7.5f);  // the zone detects and never pushes
  EXPECT_EQ(f.records[0]->bgnd_reaction_override, 230);

  // The crate: a blow (no push) breaks it.
  rvobj* crate = bgnd_get_preload_obj(12);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->frame_flags & RVOBJ_HIDDEN, 0);
  RVVECTOR toward = {1.0f, 0.0f, 0.0f};
  obstacle_event blow = {90, u32(get_obstacle_type_from_id(90)), &toward, f.records[1], 0};
  EXPECT_EQ(bgnd_collision_to_script_interface(&blow), 1);
  EXPECT_NE(crate->frame_flags & RVOBJ_HIDDEN, 0);
  const rvobj* splinters = g_latest_obj_pfx();
  ASSERT_NE(splinters, nullptr);
  EXPECT_NEAR(splinters->pos.x, 3.0f, 1e-4f);
  EXPECT_NEAR(splinters->pos.y, -2.6f, 1e-4f);
  EXPECT_NEAR(splinters->pos.z, 22.5f, 1e-4f);

  // The spectator.
  const bgnd_npc* spectator = bgnd_fetch_npc(13);
  ASSERT_NE(spectator, nullptr);
  ASSERT_NE(spectator->obj.get(), nullptr);
  EXPECT_FLOAT_EQ(spectator->obj->pos.y, kLowerGround);
  EXPECT_FLOAT_EQ(spectator->obj->pos.z, 24.5f);
  EXPECT_EQ(spectator->obj->bone_count, 12);
  EXPECT_NE(item_check(&spectator->anim_proc), nullptr);
  EXPECT_NE(item_check(&spectator->idle_proc), nullptr);
  EXPECT_NE(bgnd_animations[1].get(), nullptr);

  // The lamp's timer, brought to its last tick.
  EXPECT_EQ(bgnd_timer_get_tick_count(0), 900u);
  b().timer_counts[0] = 1;
  game_frame_logic();
  rvsobj* lamp = obj_find_sobj_by_id(retrieve_bgnd_obj(), kLamp);
  ASSERT_NE(lamp, nullptr);
  const ani_texture_control* face = find_atc_for_atomic_material_id(lamp->atomic, 0);
  ASSERT_NE(face, nullptr);
  EXPECT_FLOAT_EQ(face->current_frame, 0.0f);
  // Timer 1, started by timer 0's routine, counts down in the same pass.
  EXPECT_EQ(bgnd_timer_get_tick_count(1), 11u);
  for (s32 tick = 0; tick < 11; ++tick) game_frame_logic();
  EXPECT_FLOAT_EQ(face->current_frame, 1.0f);
  EXPECT_EQ(bgnd_timer_get_tick_count(0), 900u);
  g_game_info.flags[0] = flags0;
}

// The sample fighters' art carries the finisher's lightning bolt: a strike for player 2 loads it
// from his shared art slot after twenty ticks, on the floor below the point, and it goes again.
TEST_F(SampleArena, TheLightningBoltComesFromTheFightersArt) {
  ASSERT_EQ(load_background(0), 1);
  load_ssf(&fight_file_table[0]);  // the fighters' bundle, as a fight's loading makes it current
  ASSERT_TRUE(load_art_section(PLAYER_SHARED_SLOT[1], &sec_fighter_fx));
  plyr_info_struct info{};
  info.plyr_num = 1;
  const RVVECTOR at{1.0f, 4.0f, -2.0f};
  do_lightning_strike(&info, &at);
  rvobj* bolt = nullptr;
  for (s32 tick = 0; tick < 30 && !bolt; ++tick) {
    game_frame_logic();
    bolt = find_obj_by_id(&fgnd_rvobj_list, BGND_PID_BOLT);
  }
  ASSERT_NE(bolt, nullptr);
  EXPECT_FLOAT_EQ(bolt->pos.x, 1.0f);
  EXPECT_FLOAT_EQ(bolt->pos.y, b().ground_height);
  EXPECT_NE(obj_find_sobj_by_id(bolt, 1), nullptr);
  for (s32 tick = 0; tick < 120 && find_rvproc_pid(BGND_PID_BOLT); ++tick) game_frame_logic();
  EXPECT_EQ(find_rvproc_pid(BGND_PID_BOLT), nullptr);
  EXPECT_EQ(find_obj_by_id(&fgnd_rvobj_list, BGND_PID_BOLT), nullptr);
}

TEST_F(SampleArena, GroundGravityAndFloorSetters) {
  ASSERT_EQ(load_background(0), 1);
  two_fighters f;
  ASSERT_TRUE(f.records[0] && f.records[1] && f.objs[0] && f.objs[1]);
  // Fighter 2's floor for n = 1, fighter 1's for any other n; a bad n for the shadow plane does
  // nothing.
  struct ground_case {
    void (*set)(s32, f32);
    s32 n;
    f32 h;
    f32 want[2];
  };
  const ground_case cases[] = {
      {bgnd_force_plyr_ground_plane, 1, -1.0f, {0.0f, -1.0f}},
      {bgnd_force_plyr_ground_plane, 7, -2.0f, {-2.0f, -1.0f}},
      {bgnd_set_player_shadow_ground_plane, 0, 0.5f, {0.5f, -1.0f}},
      {bgnd_set_player_shadow_ground_plane, 2, 9.0f, {0.5f, -1.0f}},
      {bgnd_set_player_shadow_ground_plane, 1, -0.5f, {0.5f, -0.5f}},
  };
  for (rvobj* obj : f.objs) obj->ground_y = 0.0f;
  for (const ground_case& c : cases) {
    c.set(c.n, c.h);
    EXPECT_FLOAT_EQ(f.objs[0]->ground_y, c.want[0]) << c.n << " " << c.h;
    EXPECT_FLOAT_EQ(f.objs[1]->ground_y, c.want[1]) << c.n << " " << c.h;
  }
  EXPECT_FLOAT_EQ(b().ground_height, 0.0f);  // none of them moves the arena's floor
  bgnd_force_ground_to(-4.0f);
  EXPECT_FLOAT_EQ(b().ground_height, -4.0f);

  plyr_pdata = f.records[1];
  f.objs[1]->motion = 0;
  bgnd_set_plyr_gravity(-0.02f);
  EXPECT_FLOAT_EQ(f.objs[1]->gravity, -0.02f);
  EXPECT_TRUE(f.objs[1]->motion & RVOBJ_GRAVITY);
  plyr_pdata = nullptr;
  bgnd_set_plyr_gravity(-1.0f);  // no current fighter: nothing
  EXPECT_FLOAT_EQ(f.objs[1]->gravity, -0.02f);

  b().floor_bytes[0] = 0x20;
  bgnd_clean_up_floor();
  EXPECT_EQ(b().floor_bytes[0], 0xA0);
  bgnd_allow_dirty_floor();
  EXPECT_EQ(b().floor_bytes[0], 0x20);
}

// The wall hider over the low wall (hidden from behind) and the pillar (shown from behind).
class WallHider : public SampleArena {
 protected:
  void SetUp() override {
    SampleArena::SetUp();
    ASSERT_EQ(load_background(0), 1);
    bg_ = retrieve_bgnd_obj();
    ASSERT_NE(bg_, nullptr);
    obj_create_sobjs(bg_);
    if (!camera_object()) init_camera();
    camera_ = camera_object();
    ASSERT_NE(camera_, nullptr);
    bgnd_start_wall_hider();
    ASSERT_NE(b().wall_hider.get(), nullptr);
    // Seen from beyond the near edge looking back at the floor's middle (heading 0, along +z),
    // the plane faces the camera; looking out (heading pi) it does not.
    bgnd_add_new_normal_check_for_hider(0.0f, 0.0f, -1.0f, 0.5f);
    bgnd_add_wall_to_hide(kLowWall);
    bgnd_add_wall_to_unhide(kPillar);
  }
  // The camera at (0, 1.5, z) with heading `heading`, then one tick; whether the low wall and
  // the pillar are hidden.
  std::pair<bool, bool> look(f32 z, f32 heading) {
    camera_->pos = {0.0f, 1.5f, z};
    camera_->ang.y = heading;
    game_frame_logic();
    return {hidden(kLowWall), hidden(kPillar)};
  }
  bool hidden(u32 id) { return is_sobj_hidden(obj_find_sobj_by_id(bg_, id)); }

  rvobj* bg_ = nullptr;
  rvobj* camera_ = nullptr;
};
constexpr f32 kOut = 3.1415927f;  // looking out along -z: (0, 0, -1) . f = 1

TEST_F(WallHider, ChecksFlipOncePerCrossingAndResetNearTheMiddle) {
  using seen = std::pair<bool, bool>;
  EXPECT_NE(find_rvproc_pid(0x8107), nullptr);
  EXPECT_EQ(seen(hidden(kLowWall), hidden(kPillar)), seen(false, true));  // as added
  EXPECT_EQ(look(-12.0f, 0.0f), seen(false, true));                       // facing away from d
  EXPECT_EQ(look(-12.0f, kOut), seen(true, false));                       // crossed: flipped
  // Staying behind the plane does not hide again what something else showed.
  unhide_sobj_by_sobj_id(bg_, kLowWall);
  EXPECT_EQ(look(-12.0f, kOut), seen(false, false));
  // Within the hide distance (a squared distance of 100) every check goes back outside.
  EXPECT_EQ(look(-9.0f, kOut), seen(false, true));
  EXPECT_EQ(look(-9.0f, kOut), seen(false, true));
  bgnd_set_wall_hide_distance(50.0f);
  EXPECT_EQ(look(-9.0f, kOut), seen(true, false));
}

TEST_F(WallHider, PausedRemovedAndLevelSwapsKeepWallsAsTheyAre) {
  using seen = std::pair<bool, bool>;
  bgnd_enable_wall_hider(0);
  EXPECT_EQ(look(-12.0f, kOut), seen(false, true));
  bgnd_enable_wall_hider(1);
  bgnd_remove_wall_from_hider(kLowWall);
  EXPECT_EQ(look(-12.0f, kOut), seen(false, false));  // the pillar alone
  EXPECT_EQ(look(-12.0f, 0.0f), seen(false, true));
  // A level swap destroys the checks (the level's after-load routine would add its own) and
  // leaves the hider running.
  bgnd_swap_level(1);
  EXPECT_EQ(look(-12.0f, kOut), seen(false, true));
  bgnd_add_new_normal_check_for_hider(0.0f, 0.0f, -1.0f, 0.5f);
  bgnd_add_wall_to_hide(kLowWall);
  EXPECT_EQ(look(-12.0f, kOut), seen(true, true));
  // Adding operations without a hider do nothing.
  b().wall_hider = nullptr;
  bgnd_add_wall_to_hide(kPillar);
  EXPECT_TRUE(hidden(kPillar));
}

// A check keeps four effects; it hides and shows them as it flips.
TEST_F(WallHider, AFifthEffectOnACheckIsIgnored) {
  fx_asked.clear();
  fx_hidden.clear();
  recording_fx = true;
  for (const char* name : {"fx_a", "fx_b", "fx_c", "fx_d", "fx_e"}) bgnd_add_fx_to_hide(name);
  EXPECT_EQ(fx_asked, (std::vector<std::pair<std::string, s32>>{
                          {"fx_a", 4}, {"fx_b", 4}, {"fx_c", 4}, {"fx_d", 4}}));
  look(-12.0f, kOut);
  look(-12.0f, kOut);  // behind the plane still: no second hiding
  look(-9.0f, kOut);
  EXPECT_EQ(fx_hidden, (std::vector<std::pair<u32, s32>>{
                           {1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  bgnd_swap_level(0);  // the checks and their handles go before the game's effects come back
  recording_fx = false;
}

// Every row names the sample arena, so any row the select screens or the attract mode offer
// loads; the modes' refusals still hold.
TEST_F(SampleArena, EveryRowOfTheTableLoadsIt) {
  for (s32 row : {5, 21, 34}) {
    gamelogic_jump(JUMP_FIGHT, p_idle);
    set_section_memory_scheme(SMM_FIGHTING);
    EXPECT_EQ(load_background(row), 1) << row;
    EXPECT_NE(retrieve_bgnd_obj(), nullptr) << row;
  }
  gamelogic_jump(JUMP_FIGHT, p_idle);
  set_mode_of_play(MODE_OF_PLAY_PUZZLE);
  EXPECT_EQ(load_background(0), 0);
}

// Row 21's own arena has music routines of its own; the sample arena standing in for it plays the
// tunes its data row names, and none of the other arena's.
TEST_F(SampleArena, ARowItStandsInForPlaysItsOwnTunes) {
  ASSERT_EQ(load_background(21), 1);
  const bgnd_data_table_row* data = bgnd_data_row();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(bgnd_row_stands_in(21), 1);
  EXPECT_EQ(bgnd_row_stands_in(BGND_ROW_VAULT), 0);  // the vault's own arena
  EXPECT_EQ(bgnd_row_stands_in(-1) + bgnd_row_stands_in(BGND_NONE), 0);

  g_game_info.round_number = 1;
  sounds_asked.clear();
  recording_sounds = true;
  start_tunes();
  finish_music();
  end_music();
  recording_sounds = false;
  stop_tunes();
  std::vector<s32> expected = {data->tunes[0]};
  if (data->second_music > -1) expected.push_back(data->second_music);
  expected.push_back(data->finish_music);
  expected.push_back(data->end_music);
  EXPECT_EQ(sounds_asked, expected);
}

}  // namespace
