// collision_bench.cpp -- one tick of the fighters' collision on the sample stage, with the two
// sample fighters as fighters with collision records: both fighters' nodes carried to world
// space, an attack check of player 1's right arm against the obstacles and player 2, and the
// fighting line's tick with both fighters stepping against 50 obstacles (boxes, posts and walls
// round the stage). Its time per tick, and its ratio to the bare pushes of the same steps: each
// fighter's cylinder against the 50 shapes through repel_a_from_b, from a plain array, timed in
// the same run slice by slice.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"

#include <cmath>
#include <vector>

#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/neighbours/neighbours.h"

namespace {

constexpr int kObstacles = 50;
constexpr int kSlice = 200;   // ticks timed together, then as many bare pushes
constexpr s32 kRightArm = 7;  // the attack region checked
constexpr f32 kStep = 0.05f;  // each fighter's step a tick, back and forth along x
constexpr int kStepsEachWay = 10;

// The 50 shapes: in rings round the stage's middle, boxes, posts and walls facing inward; the
// nearest on the x axis, 1.6 out, within reach of the fighters' steps, which they push back.
std::vector<col_shape> stage_shapes() {
  std::vector<col_shape> shapes;
  for (int i = 0; i < kObstacles; ++i) {
    const f32 a = 2.0f * RV_PI * f32(i) / f32(kObstacles);
    const f32 r = 1.6f + f32(i % 5) * 2.0f;
    const RVVECTOR at = {r * std::cos(a), 0.0f, r * std::sin(a)};
    col_shape s{};
    switch (i % 3) {
      case 0: build_col_shape_vertical_box(&s, &at, 0.8f, 1.0f, 0.6f, a); break;
      case 1: build_col_shape_vertical_cylinder(&s, &at, 0.4f, 2.0f); break;
      default: {
        // A wall 1 wide across the radius, its front toward the middle.
        const RVVECTOR side = {-std::sin(a) * 0.5f, 0.0f, std::cos(a) * 0.5f};
        s.kind = COL_QUAD;
        s.quad.corner[0].p = {at.x + side.x, 0.0f, at.z + side.z};
        s.quad.corner[1].p = {at.x + side.x, 2.0f, at.z + side.z};
        s.quad.corner[2].p = {at.x - side.x, 2.0f, at.z - side.z};
        s.quad.corner[3].p = {at.x - side.x, 0.0f, at.z - side.z};
      }
    }
    shapes.push_back(s);
  }
  return shapes;
}

// Fighter records with collision records on the sample fighters, facing each other.
bool ready_fighters() {
  rvpdata_plyr* records[2] = {};
  for (s32 n = 0; n < 2; ++n) {
    sample_fighter* f = sample_fighter_of(n);
    records[n] = get_rvpdata_plyr();
    if (!f || !records[n]) return false;
    plyr_info_struct& info = g_game_info.players[n];
    records[n]->plyr_info = &info;
    item_set(&records[n]->obj, as_rvhdr(f->obj));
    info.pdata = records[n];
    info.obj = f->obj;
    init_player_collision(&info);
    if (!info.collision) return false;
  }
  for (s32 n = 0; n < 2; ++n) {
    records[n]->his_pdata = records[1 - n];
    records[n]->his_obj = sample_fighter_of(1 - n)->obj;
  }
  return true;
}

// The fighters' step of tick t: forward kStepsEachWay ticks, then back.
f32 step_of(int t) { return (t / kStepsEachWay) % 2 ? -kStep : kStep; }

void collision_tick(int t) {
  const f32 step = step_of(t);
  sample_fighter_of(0)->obj->pos.x += step;
  sample_fighter_of(1)->obj->pos.x -= step;
  update_players_collision_nodes();
  become_plyr1_proc();
  start_plyr_attack(0.0f);
  set_plyr_attack_region(kRightArm, 1.0f, 0.1f);
  benchmark::DoNotOptimize(collide_plyr_vs_plyr());
  exit_plyr_proc();
  p_constrain_players();
}

// The bare pushes of tick t: each fighter's cylinder, at its place after the step, against every
// shape.
void bare_pushes(int t, const std::vector<col_shape>& shapes) {
  const f32 step = step_of(t);
  for (s32 n = 0; n < 2; ++n) {
    const RVVECTOR motion = {n ? -step : step, 0.0f, 0.0f};
    const RVVECTOR& at = sample_fighter_of(n)->obj->pos;
    const RVVECTOR base = {at.x, at.y - 1.0f, at.z};
    for (const col_shape& s : shapes) {
      col_shape cylinder;
      build_col_shape_vertical_cylinder(&cylinder, &base, 0.3f, 2.5f);
      col_shape fixed = s;
      benchmark::DoNotOptimize(repel_a_from_b(&cylinder, &fixed, &motion));
    }
  }
}

void BM_CollisionTick(benchmark::State& state) {
  if (!bench_game_started() || !sample_stage_enter(2, false) || !ready_fighters()) {
    state.SkipWithError("the sample fighters could not be made ready");
    return;
  }
  terminate_bgnd_collisions();  // the stage's own solids make way for the 50
  initialize_bgnd_collisions(nullptr);
  const std::vector<col_shape> shapes = stage_shapes();
  for (int i = 0; i < kObstacles; ++i)
    if (!add_shape_to_background_obstacle_list(&shapes[size_t(i)], u32(61 + i))) {
      state.SkipWithError("the obstacles could not be made");
      return;
    }
  for (int t = 0; t < 2 * kStepsEachWay; ++t) collision_tick(t);  // the line aimed, the nodes set

  std::vector<double> ratios;
  double ticks_seconds = 0;
  int t = 0;
  for (auto _ : state) {
    const double c0 = thread_seconds();
    for (int i = 0; i < kSlice; ++i) collision_tick(t + i);
    const double c1 = thread_seconds();
    for (int i = 0; i < kSlice; ++i) bare_pushes(t + i, shapes);
    const double c2 = thread_seconds();
    t += kSlice;
    ticks_seconds += c1 - c0;
    ratios.push_back((c1 - c0) / (c2 - c1));
    state.SetIterationTime(c1 - c0);
  }
  const double ns_per_tick = ticks_seconds * 1e9 / (double(state.iterations()) * kSlice);
  bench_report(state, "tick_ns", ns_per_tick, "ns", bench_median(ratios),
               "the bare pushes: each fighter's cylinder against the 50 shapes (repel_a_from_b)");
  state.SetLabel("2 sample fighters, region 7 checked, 50 obstacles; per tick");
  for (plyr_info_struct& info : g_game_info.players) {
    term_player_collision(&info);
    info.pdata = nullptr;
  }
}
BENCHMARK(BM_CollisionTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
