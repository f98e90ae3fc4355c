// leftovers_test.cpp -- what special moves leave in the arena, on two bare fighters of the started
// program: the prison grab's slide, turn and fling and its stop outside arena row 2, the grab's
// state check, the camera wall's zones, the snapshot fade; the smoke cloud's contacts (thrown,
// boss and marked victims not knocked), the cloud's hold on the opponent's process, one cloud and
// one decoy a side, the decoy's flashes and fade, the bow's growth and its end. Collision, hits and
// the trial hook are recording fakes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ai/drone/drone.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "finishers/moves/moves.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"
#include "scene/render/render.h"
#include "tests/combat/states/two_fighters.h"

namespace {

std::vector<s32> reactions;
std::vector<std::pair<s32, s32>> trials;
s32 contact = 0;
std::vector<rvobj*> models;
std::vector<std::string> model_names;

constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;

s32 count_pid(s32 pid) {
  s32 n = 0;
  for (rvptr* p = first_rvptr(&active_proc_list); p; p = next_rvptr(p))
    if (p->target && reinterpret_cast<rvproc*>(p->target.get())->pid == pid) ++n;
  return n;
}

}  // namespace

class Leftovers : public TwoFighters {
 public:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    reactions.clear();
    trials.clear();
    models.clear();
    model_names.clear();
    contact = 0;
    moves_services.collide_cylinder_vs_plyr = [](plyr_info_struct*, const RVVECTOR*,
                                                 const RVVECTOR*, f32, f32) { return contact; };
    moves_services.reaction_xfer_him = [](s32 reaction, s32, f32) {
      reactions.push_back(reaction);
      return 1;
    };
    moves_services.trial_state_collision_check = [](s32 c, s32 player) {
      trials.push_back({c, player});
    };
    moves_services.load_model_from_slot = [](sec_slot_handle, const char* name, s32 id, s32) {
      rvobj* o = get_rvobj_frame(id, nullptr);
      models.push_back(o);
      model_names.push_back(name);
      return o;
    };
  }
  void TearDown() override {
    for (s32 pid : {PID_PRISON_GRAB, PID_CAMERA_WALL, PID_SNAPSHOT_FADE, PID_SMOKE_1, PID_SMOKE_2,
                    PID_DECOY_1, PID_DECOY_2, PID_BOW})
      destroy_rvprocs_pid(pid);
    TwoFighters::TearDown();
  }
  static void step(s32 frames = 1) {
    for (s32 f = 0; f < frames; ++f) rvproc_dispatch();
  }
};

// ---- Prison grab
// ---------------------------------------------------------------------------------

TEST_F(Leftovers, AGrabSlidesTurnsSnapsOnArrivalThenFlingsOutward) {
  obj[1]->pos = {1.0f, 0.0f, 0.0f};
  obj[1]->ang.y = 0.0f;
  const RVVECTOR point = {4.0f, 0.0f, 0.0f};
  become(0);
  prison_grab_pdata* g = start_prison_grab_proc(obj[1], &point, -0.5f, 1.0f);
  exit_plyr_proc();
  ASSERT_TRUE(g);
  EXPECT_EQ(r[0]->state, 0x600);
  EXPECT_NEAR(g->end_x, 3.0f, 1e-6f);
  EXPECT_NEAR(g->heading, kTwoPi - 0.5f, 1e-6f);  // no wrap-around: the long way up from 0
  step();
  EXPECT_NEAR(obj[1]->pos.x, 1.1f, 1e-5f);
  EXPECT_NEAR(obj[1]->ang.y, 0.02f, 1e-6f);
  for (s32 t = 0; t < 30 && !g->arrived; ++t) step();
  ASSERT_TRUE(g->arrived);
  EXPECT_NEAR(obj[1]->pos.x, 3.0f, 1e-6f);
  EXPECT_EQ(obj[1]->ang.y, g->heading);  // snapped when the slide arrived first
  done_prison_grab_proc(g);
  step();
  EXPECT_FALSE(find_rvproc_pid(PID_PRISON_GRAB));
  EXPECT_TRUE(obj[1]->motion & RVOBJ_POS_VEL);
  EXPECT_NEAR(obj[1]->pos_vel.x, 0.1f, 1e-6f);
  EXPECT_EQ(obj[1]->pos_vel.y, 0.0f);
}

TEST_F(Leftovers, StoppingGrabsActsOnlyInArenaRowTwo) {
  const RVVECTOR point = {4.0f, 0.0f, 0.0f};
  ASSERT_TRUE(start_prison_grab_proc(obj[1], &point, 0.0f, 1.0f));
  g_game_info.bgnd.bgnd_row = 3;
  stop_prison_grab_proc();
  EXPECT_TRUE(find_rvproc_pid(PID_PRISON_GRAB));
  g_game_info.bgnd.bgnd_row = 2;
  stop_prison_grab_proc();
  EXPECT_FALSE(find_rvproc_pid(PID_PRISON_GRAB));
}

TEST_F(Leftovers, AFighterMayBeGrabbedByHisState) {
  g_game_info.players[0].life = g_game_info.players[1].life = 0.5f;
  const struct {
    s32 state;
    s32 expected;
  } cases[] = {{0, 1}, {0x100, 1}, {0x800, 0}, {0x2800, 1}, {0x6800, 0}, {0x2a00, 0}};
  for (const auto& c : cases) {
    r[1]->state = c.state;
    EXPECT_EQ(wzp_check_plyr_state_for_grab(r[1]), c.expected) << std::hex << c.state;
  }
  r[1]->state = 0;
  g_game_info.players[0].life = 0.0f;
  EXPECT_EQ(wzp_check_plyr_state_for_grab(r[1]), 0);
}

// ---- Camera wall
// ---------------------------------------------------------------------------------

TEST_F(Leftovers, TheCameraWallFollowsTheZoneTheCameraStandsIn) {
  item_set(&camera_item, as_rvhdr(camera));
  static const s32 none[] = {-1};
  static camera_zone zones[4];
  zones[0] = {CAMERA_ZONE_CIRCLE, {0.0f, 0.0f, 2.0f, 0.0f}, {}, none, none, none};
  zones[1] = {CAMERA_ZONE_NEVER, {-100.0f, 100.0f, -100.0f, 100.0f}, {}, none, none, none};
  zones[2] = {CAMERA_ZONE_RECTANGLE, {5.0f, 10.0f, -1.0f, 1.0f}, {}, none, none, none};
  zones[3] = {CAMERA_ZONE_END, {}, {}, none, none, none};
  zov_camera_wall_show_hide_alpha(zones);
  EXPECT_EQ(zones[0].area[3], 4.0f);
  rvproc* p = reinterpret_cast<rvproc*>(item_check(&g_game_info.bgnd.camera_wall_item));
  ASSERT_TRUE(p);
  auto* w = reinterpret_cast<camera_wall_pdata*>(pdata_of_proc(p));
  const struct {
    RVVECTOR at;
    s32 zone;
  } path[] = {{{0.0f, 1.0f, 2.0f}, 0},    // on the circle's edge: inside
              {{7.0f, 1.0f, 0.0f}, 2},    // the never-matched row is skipped
              {{5.0f, 1.0f, 0.0f}, -1},   // the rectangle's edge is outside
              {{50.0f, 1.0f, 0.0f}, -1},  // in the kind-2 row only
              {{1.0f, 1.0f, 1.0f}, 0}};
  for (const auto& c : path) {
    camera->pos = c.at;
    step();
    EXPECT_EQ(w->current, c.zone) << c.at.x << " " << c.at.z;
  }
  rvobj* extra = get_rvobj_frame(0x7001, nullptr);
  zov_wzp_camera_tarvchar_show_hide_alpha(10, extra);  // not one of 11 to 18
  zov_wzp_camera_tarvchar_show_hide_alpha(12, extra);
  EXPECT_EQ(as_rvobj(item_check(&w->extras[1])), extra);
  EXPECT_FALSE(item_check(&w->extras[0]));
  // A second table restarts the same process.
  zov_camera_wall_show_hide_alpha(zones);
  EXPECT_EQ(item_check(&g_game_info.bgnd.camera_wall_item), as_rvhdr(p));
  EXPECT_EQ(w->current, -1);
  g_game_info.flags[0] |= GI0_LEVEL_TRANSITION;
  step();
  g_game_info.flags[0] &= u8(~GI0_LEVEL_TRANSITION);
  EXPECT_EQ(w->restored, 1);
}

TEST_F(Leftovers, TheSnapshotFadesOutOver64Ticks) {
  start_rvpfx_FadeSnapShot();
  ASSERT_TRUE(fading_screen.texture) << "the started program has a camera to take the view with";
  auto* picture = reinterpret_cast<rvpdata_screen_obj*>(item_check(&fading_screen.fade_object));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->id, 0x6001);
  s32 ticks = 0;
  while (find_rvproc_pid(PID_SNAPSHOT_FADE) && ticks < 100) {
    step();
    ++ticks;
    if (ticks == 1) {
      EXPECT_EQ(picture->sprite->vertices[0].a, 251);
    }
  }
  EXPECT_EQ(ticks, 64);
  EXPECT_FALSE(fading_screen.texture);
  EXPECT_FALSE(item_check(&fading_screen.fade_object));
}

// ---- Smoke cloud
// ---------------------------------------------------------------------------------

TEST_F(Leftovers, TheCloudKnocksAnOrdinaryVictimOnlyAndEndsAfterItsDuration) {
  become(0);
  start_dreskar_smoke(5.0f);
  start_dreskar_smoke(50.0f);  // one a side
  exit_plyr_proc();
  ASSERT_EQ(count_pid(PID_SMOKE_1), 1);
  auto* c = reinterpret_cast<dreskar_smoke_pdata*>(pdata_of_proc(find_rvproc_pid(PID_SMOKE_1)));
  EXPECT_EQ(c->duration, 5.0f);
  EXPECT_EQ(c->pos.x, -1.0f);

  step();  // no contact
  EXPECT_TRUE(reactions.empty());
  contact = 1;
  step();
  EXPECT_EQ(reactions, (std::vector<s32>{0xF8}));
  EXPECT_EQ(trials, (std::vector<std::pair<s32, s32>>{{1, 1}}));

  // Thrown: neither counted nor knocked.
  rvobj* holder = get_rvobj_frame(0x7002, nullptr);
  item_set(&r[1]->held_opponent, as_rvhdr(holder));
  step();
  item_clear(&r[1]->held_opponent);
  EXPECT_EQ(trials.size(), 1u);
  // A boss: counted, not knocked.
  static character_record boss = {};
  boss.flags = CHAR_BIG_BOSS;
  r[1]->char_record = &boss;
  step();
  r[1]->char_record = nullptr;
  EXPECT_EQ(trials.size(), 2u);
  EXPECT_EQ(reactions.size(), 1u);
  // Duration 5 runs out on the sixth turn: the hook is told the contact is over.
  contact = 0;
  step();
  EXPECT_TRUE(find_rvproc_pid(PID_SMOKE_1));
  step();
  EXPECT_FALSE(find_rvproc_pid(PID_SMOKE_1));
  EXPECT_EQ(trials.back(), (std::pair<s32, s32>{0, 1}));
}

TEST_F(Leftovers, TheOpponentStopsTheCloud) {
  become(1);
  start_dreskar_smoke(100.0f);
  ASSERT_TRUE(find_rvproc_pid(PID_SMOKE_2));
  destroy_dreskar_smoke();  // his own: not the one facing him
  EXPECT_TRUE(find_rvproc_pid(PID_SMOKE_2));
  become(0);
  destroy_dreskar_smoke();
  exit_plyr_proc();
  EXPECT_FALSE(find_rvproc_pid(PID_SMOKE_2));
}

TEST_F(Leftovers, TheCloudsVictimIsCarriedOrFallsInHisOwnProcess) {
  g_game_info.players[1].proc = proc[1];
  rvproc_entry* const waiting[2] = {proc[0]->entry, proc[1]->entry};
  for (const s32 fall : {0, 1}) {
    obj[0]->behaviour &= u8(~RVOBJ_TIGHTROPE);
    obj[1]->behaviour &= u8(~RVOBJ_TIGHTROPE);
    dreskar_collision_control_victim(fall);  // no current fighter: nothing
    EXPECT_EQ(proc[1]->entry, waiting[1]);
    become(0);
    dreskar_collision_control_victim(fall);
    exit_plyr_proc();
    // Both held on the fighting line, the opponent's process moved into the victim's routine.
    EXPECT_TRUE(obj[0]->behaviour & RVOBJ_TIGHTROPE);
    EXPECT_TRUE(obj[1]->behaviour & RVOBJ_TIGHTROPE);
    EXPECT_EQ(proc[1]->entry, fall ? dreskar_collide_victim_falldown : dreskar_collide_victim);
    EXPECT_EQ(proc[0]->entry, waiting[0]);
    proc[1]->entry = waiting[1];
  }
  g_game_info.players[1].proc = nullptr;
}

// The cloud's victim routines run in the victim's own process (a stack of its own, no
// animations): the carried victim holds while the attacker stays in the carrying state, for at
// most 50 turns of 2 ticks, and leaves by the getting-up when carried to the end, by the exit
// when let go; the falling victim is stopped and gets up. His animation state has no clip and
// moves a frame a tick, so each of his animation verbs takes one tick.
class CloudVictim : public TwoFighters {
 public:
  void SetUp() override {
    with_stacks = true;
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    anim[1]->cur.speed = 1.0f;
  }
  // Runs the routine in player 2's process; the tick at which it left for `out`, or -1 when it
  // had not within `limit` ticks. `let_go` (if not negative) is the tick the attacker leaves the
  // carrying state.
  s32 run(rvproc_entry* routine, rvproc_entry* out, s32 limit, s32 let_go) {
    r[0]->state = 0x1200;
    xfer_proc(proc[1], routine);
    proc[1]->sleep = 0.0f;
    for (s32 tick = 0; tick < limit; ++tick) {
      if (tick == let_go) r[0]->state = 0;
      rvproc_dispatch();
      if (proc[1]->entry.get() == out) return tick;
    }
    return -1;
  }
};

TEST_F(CloudVictim, TheCarriedVictimFacesHisAttackerAndGetsUpAfterFiftyTurns) {
  obj[1]->ang.y = 0.0f;
  const s32 out = run(dreskar_collide_victim, j_getup_back_6, 200, -1);
  EXPECT_GE(out, 100);  // 50 turns of 2 ticks after the verbs that start it
  EXPECT_LE(out, 110);
  // He turned to face his attacker on the left (toward -x).
  EXPECT_NEAR(std::sin(obj[1]->ang.y), -1.0f, 1e-4f);
}

TEST_F(CloudVictim, TheCarriedVictimLeavesWhenLetGo) {
  const s32 out = run(dreskar_collide_victim, j_exit, 200, 20);
  EXPECT_GE(out, 20);
  EXPECT_LE(out, 22);
}

TEST_F(CloudVictim, TheFallingVictimIsStoppedAndGetsUp) {
  obj[1]->pos_vel = {0.2f, 0.0f, 0.0f};
  obj[1]->motion |= RVOBJ_POS_VEL;
  EXPECT_GE(run(dreskar_collide_victim_falldown, j_getup_back_6, 300, -1), 0);
  EXPECT_EQ(obj[1]->pos_vel.x, 0.0f);
}

// ---- Decoy
// ---------------------------------------------------------------------------------------

TEST_F(Leftovers, TheDecoyFlashes22TimesThenFadesFor15Ticks) {
  become(0);
  frimmel_decoy_pdata* d = start_frimmel_decoy_obj(get_rvobj_frame(0xD003, nullptr), 60.0f);
  ASSERT_TRUE(d);
  start_frimmel_decoy(60.0f);  // one a side: no model asked for
  exit_plyr_proc();
  EXPECT_TRUE(models.empty());
  const item held = d->decoy;  // the payload goes with the process
  rvobj* decoy = as_rvobj(item_check(&held));
  ASSERT_TRUE(decoy);
  EXPECT_TRUE(decoy->frame_flags & RVOBJ_HIDDEN);
  step();  // the first turn poses and shows it
  EXPECT_FALSE(decoy->frame_flags & RVOBJ_HIDDEN);
  std::vector<s32> states;
  for (s32 t = 0; t < 46; ++t) {
    step();
    states.push_back(d->flash_state);
  }
  EXPECT_EQ(d->flashes_left, 0);
  EXPECT_EQ(states[0], 0);
  EXPECT_EQ(states[1], 0);
  EXPECT_EQ(states[2], 1);
  EXPECT_EQ(states[43], 1);  // the 22nd flash: the dark tint stays
  EXPECT_EQ(states[45], 1);
  // Stopped from the other side: it fades for 15 ticks and goes.
  become(1);
  destroy_frimmel_decoy();
  exit_plyr_proc();
  s32 turns = 0;
  while (find_rvproc_pid(PID_DECOY_1) && turns < 40) {
    step();
    ++turns;
  }
  EXPECT_EQ(turns, 16);  // 15 fading ticks, then the end
  EXPECT_FALSE(item_check(&held));
}

TEST_F(Leftovers, ADecoyThatCannotBeBonedIsRefused) {
  become(0);
  start_frimmel_decoy(60.0f);  // a bare model has no hierarchy to build bones from
  exit_plyr_proc();
  ASSERT_EQ(model_names, (std::vector<std::string>{"DECOY"}));
  EXPECT_FALSE(find_rvproc_pid(PID_DECOY_1));
  EXPECT_FALSE(rv_read_instance(as_rvhdr(models[0])));
}

// ---- Bow
// -----------------------------------------------------------------------------------------

TEST_F(Leftovers, TheBowGrowsFollowsAndShrinksAndOneOfNoDurationEndsOnItsSecondTurn) {
  become(0);
  start_bow(3, 0.0f);
  exit_plyr_proc();
  ASSERT_EQ(models.size(), 1u);
  rvobj* bow = models[0];
  EXPECT_EQ(bow->scale.y, 0.0f);
  step();
  EXPECT_TRUE(find_rvproc_pid(PID_BOW));
  EXPECT_EQ(bow->scale.y, 0.0f);
  step();
  EXPECT_FALSE(find_rvproc_pid(PID_BOW));
  EXPECT_FALSE(rv_read_instance(as_rvhdr(bow)));

  become(0);
  start_bow(3, 20.0f);
  exit_plyr_proc();
  bow = models.back();
  obj[0]->pos = {-1.0f, 0.0f, 2.0f};
  step(10);
  EXPECT_NEAR(bow->scale.y, 1.0f, 1e-5f);
  EXPECT_EQ(bow->pos.z, 2.0f);
  s32 turns = 0;
  while (find_rvproc_pid(PID_BOW) && turns < 40) {
    step();
    ++turns;
  }
  // The rest of the 20 ticks and the turn that finds them spent, then five shrinking turns (a
  // sixth when the fifth step's rounding leaves a sliver above 0).
  EXPECT_GE(turns, 11 + 5);
  EXPECT_LE(turns, 11 + 6);
}
