// hazard_fixture.h -- the small fighters' fixture with a hazard kind in play: the home posts at
// -1.6 (player 0) and 1.6 (player 1), fresh controllers of the kind, moving parts without a model
// whose motion a test applies by hand, and a hazard state cleaned up between cases.
#pragma once

#include <vector>

#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_mem.h"
#include "puzzle/hazards/hazards.h"
#include "scene/obj/rv_obj.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

inline void step(s32 ticks) {
  for (s32 i = 0; i < ticks; ++i) game_frame_logic();
}

class PzHazard : public PzFighters {
 protected:
  pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

  // `settle`: the ticks a controller of the kind takes to end (a display under way finishes).
  explicit PzHazard(u32 kind, s32 settle = 1) : kind_(kind), settle_(settle) {}

  void SetUp() override {
    PzFighters::SetUp();
    cleanup_pz_endstrike_stuff();
    E.home_post[0] = {1.6f, 0.0f, 0.0f};
    E.home_post[1] = {-1.6f, 0.0f, 0.0f};
    E.hazard_kind = kind_;
  }
  void TearDown() override {
    random_script(nullptr, 0);
    end_controller();
    for (void* p : parts_) free_mem(p);
    PzFighters::TearDown();
  }
  // The controller in play ends and the hazard state is cleaned up.
  void end_controller() {
    if (pz_hazard_controller* c = pz_hazard_ctrl()) c->unload = 1;
    cleanup_pz_endstrike_stuff();
    step(settle_);
  }
  // A fresh controller of `kind` running `entry`, after the one of an earlier case ended.
  pz_hazard_controller* fresh_controller(u32 kind, rvproc_entry* entry) {
    end_controller();
    E.hazard_kind = kind;
    return pz_hazard_make_controller(entry);
  }
  // Part n of a side at (x, y) in its model, without a model.
  rvsobj* part(s32 side, s32 n, f32 x, f32 y) {
    auto* s = static_cast<rvsobj*>(get_mem(sizeof(rvsobj)));
    if (!s) return nullptr;
    *s = {};
    s->pos = {x, y, 0.0f};
    H.side[side].part[n] = s;
    parts_.push_back(s);
    return s;
  }
  // One tick of the parts' own motion.
  void move_parts() {
    for (void* p : parts_) {
      auto* s = static_cast<rvsobj*>(p);
      s->pos.x += s->pos_vel.x;
      s->pos.y += s->pos_vel.y;
    }
  }
  void idle_fighters() {
    hold(0);
    hold(1);
    record[0]->state = record[1]->state = 0;
  }

 private:
  u32 kind_;
  s32 settle_;
  std::vector<void*> parts_;
};
