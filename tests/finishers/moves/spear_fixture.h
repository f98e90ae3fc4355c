// spear_fixture.h -- two bare fighters of the started program, player 1 with a spear object of
// his own (the weapon records replaced by recording fakes), stepped frame by frame as the main loop
// runs the spear's processes; the sound requests recorded in place of the game's.
#pragma once

#include <gtest/gtest.h>

#include <numbers>
#include <utility>
#include <vector>

#include "audio/hsl/hsl.h"
#include "fight/fighter/fighter.h"
#include "finishers/moves/moves.h"
#include "kernel/proc/rv_mem.h"
#include "scene/obj/rv_obj.h"
#include "tests/combat/states/two_fighters.h"

inline std::vector<s32> sounds;
inline rvobj* the_spear = nullptr;
inline std::vector<std::pair<s32, s32>> aux_states;  // thrown word, table
inline s32 grabs = 0;

inline constexpr f32 kHalfPi = std::numbers::pi_v<f32> / 2.0f;

// Each program that uses the fixture records the sound requests in `sounds` (snd_req wrapped at
// link time).

class Spear : public TwoFighters {
 public:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    sounds.clear();
    aux_states.clear();
    grabs = 0;
    the_spear = get_rvobj_frame(0xd001, nullptr);
    ASSERT_TRUE(the_spear);
    insert_fgnd_rvobj(the_spear);
    moves_services.spear_obj = [](rvpdata_plyr*) { return the_spear; };
    moves_services.set_aux_weapon_state = [](rvpdata_plyr*, s32 thrown, s32 table) {
      aux_states.push_back({thrown, table});
    };
    fighter_services.plyr_aux_weapon_grab = [](rvpdata_plyr* r, rvobj* w) {
      ++grabs;
      w->pos = as_rvobj(item_check(&r->obj))->pos;  // in the hand: at the fighter
      w->pos.y = 1.0f;
      w->motion |= RVOBJ_POS_CHANGED;
    };
    r[0]->character = 0;
    face(0, kHalfPi);  // player 1 faces +x, toward player 2
    face(1, -kHalfPi);
  }
  void TearDown() override {
    destroy_rvprocs_pid(PID_VN_SPEAR);
    step(5);  // the chains' stream memory goes back before the next test's mode switch
    purge_delayed_mem_frees();
    TwoFighters::TearDown();
  }
  void face(s32 n, f32 heading) {
    obj[n]->ang.y = heading;
    obj[n]->motion |= RVOBJ_ANG_SET;
    update_rvobj(obj[n]);
  }
  // One frame as the main loop runs it for these processes: the delayed frees (the chain's
  // stream memory goes back that way), then every due process.
  static void step(s32 frames = 1) {
    for (s32 f = 0; f < frames; ++f) {
      do_delayed_mem_frees();
      rvproc_dispatch();
    }
  }
  rvproc* throw_scripted(s32 scripted) {
    const RVVECTOR v = {VN_SPEAR_SPEED, 0.0f, 0.0f};
    the_spear->pos = {-1.0f, 1.0f, 0.0f};
    update_rvobj(the_spear);
    return fire_vn_spear(r[0], &v, 9, scripted, nullptr, 0);
  }
};
