// yif_pfx_test.cpp -- the programmed particle effects: the programs run on particle arrays (the
// smokes' spawning, fading and room, the crush chunks' two bounces, the spew's far wall), the
// starters and their processes on two bare fighters, the dash reaction's watcher and the
// character checks of the fighter effects.

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "finishers/moves/moves.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"
#include "tests/combat/states/two_fighters.h"

namespace {

// A program's data with room for `capacity` particles.
struct program_data {
  explicit program_data(s32 capacity)
      : words((sizeof(yif_pfx_data) + sizeof(yif_particle) * capacity + 7) / 8) {
    d = new (words.data()) yif_pfx_data{};
    d->capacity = capacity;
  }
  yif_particle& operator[](s32 i) { return d->particles()[i]; }
  yif_particle& add() {
    yif_particle& p = d->particles()[d->count++];
    p = {};
    p.color[3] = 255;
    return p;
  }
  std::vector<u64> words;
  yif_pfx_data* d;
};

class ProgrammedEffects : public TwoFighters {
 public:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    g_game_info.bgnd.ground_height = 0.0f;
  }
  void TearDown() override {
    quorrin_function(3);
    TwoFighters::TearDown();
  }
  // A smoke program's data on player 1's fighter.
  program_data smoke(s32 capacity, f32 amount, f32 life, f32 spawn_time, f32 fade) {
    program_data p(capacity);
    item_set(&p.d->fighter_obj, as_rvhdr(obj[0]));
    p.d->spawn_amount = amount;
    p.d->life = life;
    p.d->spawn_time = spawn_time;
    p.d->fade = fade;
    return p;
  }
};

TEST_F(ProgrammedEffects, LiftSmokeFillsItsCapacityInSevenTicksAndFadesIn32) {
  program_data p = smoke(168, 24.0f, 50.0f, 7.0f, 0.0f);
  std::vector<s32> counts;
  s32 ended_at = 0;
  for (s32 tick = 1; tick <= 60 && !ended_at; ++tick) {
    if (yif_lift_smoke_tick(p.d) < 0) ended_at = tick;
    counts.push_back(p.d->count);
    if (tick == 1) {
      EXPECT_EQ(p[0].color[3], 175);
      EXPECT_FLOAT_EQ(p[0].size, 0.2f);
      EXPECT_FLOAT_EQ(p[0].vel.y, 0.005f);
    }
  }
  EXPECT_EQ(std::vector<s32>(counts.begin(), counts.begin() + 8),
            (std::vector<s32>{24, 48, 72, 96, 120, 144, 168, 168}));
  EXPECT_EQ(counts[31], 168);  // the first ones fade 5 a tick from 175 ...
  EXPECT_EQ(counts[32], 144);  // ... and are gone 32 ticks after they were made
  EXPECT_EQ(ended_at, 39);     // the last ones go at tick 39: the effect ends
  EXPECT_EQ(p.d->count, 0);

  // Without the fighter's object nothing is added.
  program_data lost = smoke(168, 24.0f, 50.0f, 7.0f, 0.0f);
  item_clear(&lost.d->fighter_obj);
  EXPECT_EQ(yif_lift_smoke_tick(lost.d), -1);
  EXPECT_EQ(lost.d->count, 0);
}

TEST_F(ProgrammedEffects, FallingSmokeAddsEightThenFiveThenThree) {
  program_data p = smoke(495, 8.0f, 100.0f, 80.0f, 1.0f);
  std::vector<s32> added;
  for (s32 tick = 1; tick <= 81; ++tick) {
    const s32 before = p.d->count;
    ASSERT_EQ(yif_falling_smoke_tick(p.d), 1) << tick;
    added.push_back(p.d->count - before);  // nothing fades away this early
    if (tick == 41 || tick == 42) {        // late smoke is fainter
      EXPECT_EQ(p[p.d->count - 1].color[3], tick == 41 ? 180 : 120);
    }
  }
  EXPECT_EQ(added[0], 8);
  EXPECT_EQ(added[40], 8);  // spawn time 40: the amount becomes 5.33 after this tick's
  EXPECT_EQ(added[41], 5);
  EXPECT_EQ(added[60], 5);  // spawn time 20: 3.56
  EXPECT_EQ(added[61], 3);
  EXPECT_EQ(added[79], 3);
  EXPECT_EQ(added[80], 0);  // the spawn time has run out
  EXPECT_EQ(p.d->count, 41 * 8 + 20 * 5 + 19 * 3);
  EXPECT_FLOAT_EQ(p.d->fade, 3.0f);  // doubled at 40, half again at 20

  // No room: the spawn time stands still until particles go.
  program_data full = smoke(10, 8.0f, 100.0f, 80.0f, 1.0f);
  yif_falling_smoke_tick(full.d);
  EXPECT_EQ(full.d->count, 8);
  for (s32 tick = 0; tick < 3; ++tick) {
    yif_falling_smoke_tick(full.d);
    EXPECT_EQ(full.d->count, 8);
    EXPECT_EQ(full.d->spawn_time, 79.0f);
  }
}

TEST_F(ProgrammedEffects, ACrushChunkBouncesTwiceAtFortyPerCentThenRestsAndGoes) {
  program_data p(4);
  yif_particle& c = p.add();
  c.pos = {0.0f, 0.5f, 0.0f};
  c.vel = {0.1f, -0.05f, 0.0f};
  std::vector<f32> bounce_vx;
  s32 tick = 0, second_bounce = 0;
  while (p.d->count > 0 && tick < 1000) {
    const s32 state = p[0].state;
    yif_crush_chunks_tick(p.d);
    ++tick;
    if (p.d->count && p[0].state != state && state < 2) {  // a bounce: lifted to the floor + 0.1
      bounce_vx.push_back(p[0].vel.x);
      EXPECT_FLOAT_EQ(p[0].pos.y, 0.1f);
      if (state == 0) {
        EXPECT_GT(p[0].vel.y, 0.0f);
      }
      if (state == 1) second_bounce = tick;
    }
  }
  ASSERT_EQ(bounce_vx.size(), 2u);
  EXPECT_NEAR(bounce_vx[0], 0.04f, 1e-6f);
  EXPECT_NEAR(bounce_vx[1], 0.016f, 1e-6f);
  EXPECT_EQ(tick - second_bounce, 498);  // counted on from 3 to 500, then removed

  // One that lands at z 12.2 or beyond does not bounce and goes 100 ticks later.
  program_data q(4);
  yif_particle& far = q.add();
  far.pos = {0.0f, 0.05f, 12.2f};
  far.vel = {0.0f, -0.01f, 0.0f};
  yif_crush_chunks_tick(q.d);
  EXPECT_EQ(q[0].state, 400 + 1);
  s32 ticks = 1;
  while (q.d->count && ticks < 200) {
    yif_crush_chunks_tick(q.d);
    ++ticks;
  }
  EXPECT_EQ(ticks, 101);  // removed on the tick after its hundredth
}

TEST_F(ProgrammedEffects, SpewStopsAtTheFarWallAndComesBackAtAFifth) {
  program_data p(130);
  p.d->spawn_amount = 2.0f;
  yif_particle& m = p.add();
  m.pos = {0.0f, 2.0f, 21.6f};
  m.vel = {0.1f, 0.0f, 0.1f};
  const RVVECTOR emitter = {0.0f, 2.0f, 20.0f};
  const u16 no_splat = randu0_draw(100, 50);
  random_script(&no_splat, 1);
  EXPECT_EQ(yif_spew_tick(p.d, &emitter), 1);  // spawn time 0: nothing added
  EXPECT_EQ(p.d->count, 1);
  EXPECT_FLOAT_EQ(p[0].pos.z, GRINDER_FAR_WALL_Z);
  EXPECT_FLOAT_EQ(p[0].vel.z, -0.02f);
  EXPECT_FLOAT_EQ(p[0].vel.x, 0.04f);
  EXPECT_FLOAT_EQ(p[0].vel.y, -0.006f);

  p.d->spawn_time = 2.0f;
  yif_spew_tick(p.d, &emitter);
  EXPECT_EQ(p.d->count, 3);
  EXPECT_EQ(p[2].color[0], 150);
  EXPECT_GT(p[2].vel.z, 0.0f);  // towards the far wall
  // Below the floor by more than 1.0 they go; without spawn time and particles the spew ends.
  for (s32 i = 0; i < p.d->count; ++i) p[i].pos.y = -2.0f;
  p.d->spawn_time = 0.0f;
  EXPECT_EQ(yif_spew_tick(p.d, &emitter), -1);
}

TEST_F(ProgrammedEffects, CrushBloodIsAddedWholeOrNotAtAll) {
  program_data p(20);
  p.d->spawn_amount = 15.0f;
  const RVVECTOR at = {1.0f, 2.0f, 3.0f};
  yif_crush_blood_burst(p.d, &at);
  EXPECT_EQ(p.d->count, 15);
  yif_crush_blood_burst(p.d, &at);  // room for 5 only
  EXPECT_EQ(p.d->count, 15);
  for (s32 tick = 0; tick < 16; ++tick) yif_crush_blood_tick(p.d);
  EXPECT_EQ(p.d->count, 0);  // 255 falls 15 a tick; below 25 it goes

  item_clear(&p_grinder_crush_blood_pfx);
  gw_spawn_grinder_crush_blood();  // no crush-blood effect yet: nothing at all
}

TEST_F(ProgrammedEffects, TheLiftSmokeStarterRunsItsProgramInItsProcess) {
  become(0);
  quorrin_function(0);
  exit_plyr_proc();
  rvproc* process = find_rvproc_pid(PID_LIFT_SMOKE);
  ASSERT_TRUE(process);
  pfx* p = as_pfx(first_rvhdr(&process->data_list));
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->depth_offset, -50.0f);
  rvproc_dispatch();
  EXPECT_EQ(p->effect.live_particles, 24);
  rvproc_dispatch();
  EXPECT_EQ(p->effect.live_particles, 48);
  quorrin_function(7);  // no such kind: nothing
}

TEST_F(ProgrammedEffects, TheStartersBuildFromTheirDefinitionRows) {
  become(0);
  quorrin_function(0);
  exit_plyr_proc();
  rvproc* process = find_rvproc_pid(PID_LIFT_SMOKE);
  ASSERT_TRUE(process);
  const pfx* smoke = as_pfx(first_rvhdr(&process->data_list));
  ASSERT_TRUE(smoke);
  EXPECT_STREQ(smoke->effect.name.get(), "C - Talvio Lift Smoke");
  EXPECT_EQ(smoke->effect.max_particles, 360);  // the row's; the program stops at 168
  EXPECT_EQ(smoke->effect.render_mask, 562u);
  EXPECT_EQ(pfx_get_emitter_obj(const_cast<pfx*>(smoke), 0), as_rvhdr(obj[0]));  // the fighter

  const RVVECTOR at = {1.0f, 0.5f, 14.0f};
  gw_start_grinder_crush_chunks(&at, r[1]);
  pfx* chunks = as_pfx(item_check(&p_grinder_crush_chunks_pfx));
  ASSERT_TRUE(chunks);
  EXPECT_EQ(chunks->effect.max_particles, 300);
  EXPECT_EQ(chunks->effect.render_mask, 626u);
  EXPECT_EQ(chunks->effect.property_mask & 0x43u, 0x43u);
  EXPECT_TRUE(chunks->effect.state & PFX_STATE_KEEP_RESERVATION);  // the row's set-up
  EXPECT_TRUE(chunks->flags & PFX_OBJ_ACTIVE);
  EXPECT_FLOAT_EQ(chunks->depth_offset, -50.0f);
  const rvobj* emitter = as_rvobj(pfx_get_emitter_obj(chunks, 0));  // its own object, placed
  ASSERT_TRUE(emitter);
  EXPECT_EQ(emitter->id, 0xA009);
  EXPECT_FLOAT_EQ(emitter->pos.z, 14.0f);
}

TEST_F(ProgrammedEffects, TheFighterEffectsCheckTheCharacters) {
  r[1]->character = 3;
  become(0);
  quorrin_function(2);  // the opponent is not the dasher
  EXPECT_EQ(find_rvproc_pid(0xA026), nullptr);
  r[1]->character = 19;
  r[0]->state = 0x421A;
  quorrin_function(2);
  exit_plyr_proc();
  EXPECT_TRUE(find_rvproc_pid(0xA026));
  rvproc_dispatch();
  EXPECT_TRUE(find_rvproc_pid(0xA026));  // still in the reaction
  r[0]->state = 0;
  r[0]->previous_state = 0;
  rvproc_dispatch();
  EXPECT_EQ(find_rvproc_pid(0xA026), nullptr);  // out of it: the watcher ends

  become(0);
  quorrin_function(2);
  quorrin_function(3);  // stopped at once
  EXPECT_EQ(find_rvproc_pid(0xA026), nullptr);

  // The hand explosion only for character 18: a new object at his hand, facing the opponent.
  r[0]->character = 3;
  quorrin_function(4);
  EXPECT_EQ(find_obj_by_id(&particle_rvobj_list, 0xA010), nullptr);
  r[0]->character = 18;
  quorrin_function(4);
  rvobj* blast = find_obj_by_id(&particle_rvobj_list, 0xA010);
  ASSERT_TRUE(blast);
  EXPECT_NEAR(blast->matrix.get()->at.x, 1.0f, 1e-5f);  // player 2 stands at +x
  EXPECT_NEAR(blast->matrix.get()->at.z, 0.0f, 1e-5f);
  EXPECT_NEAR(blast->matrix.get()->up.y, 1.0f, 1e-5f);
}

}  // namespace
