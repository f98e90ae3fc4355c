// bodies.cpp -- what the small fighters' engine needs of code that lands later: the move, scene
// and reaction bodies (each blends to stance and exits), the reaction hand-over, the hazard
// layer's steps, and the one-time loads of the set-up (the fighter script and its animations).

#include "combat/stance/stance.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/anim/rv_anim.h"

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;

constexpr s32 kMovesSlot = 17;
constexpr const char* kMovesScript = "pz_moves.rvb";
constexpr s32 kMovesSetupFunction = 91;

[[noreturn]] void standin_body() {
  blend_to_stance(0.1f);
  pz_fighter_exit();
}

}  // namespace

cmo* pz_shared_cmo = nullptr;

void pz_fighter_fire_spear() {}

// ---- The grinder --------------------------------------------------------------------------------

f32 r_pz_fighter_grinding() { standin_body(); }

// Until the grinder is placed its post stands at the fighter's home post.
void pz_fighter_get_grinder_post(s32 player, RVVECTOR* out) {
  *out = E.home_post[player == 1 ? 1 : 0];
}

// ---- The hazard layer
// ----------------------------------------------------------------------------

void pz_fighters_endstrike_normal_fighting(s32) {}
void pz_fighters_endstrike_unload() {}
void pz_fighters_endstrike_start(u32, u32, pz_fighters_engine*) {}
void pz_fighters_endstrike_pre_round() {}
void pz_fighter_load_place_endstrike_elements(f32 element) { E.hazard_kind = pz_count(element); }
void pz_fighters_endstrike_round_over() {}
void pz_fighters_endstrike_prep_chores() {
  E.endstrike_in_progress = 1;
  E.hazard_countdown = PZ_STANDIN_HAZARD_TICKS;
}
void pz_fighters_endstrike_in_progress() {}
void pz_fighter_check_endstrike_random_event() {}
s32 pz_fighter_endstrike_during_round_stuff_over() { return 1; }

// ---- The set-up's loads
// ----------------------------------------------------------------------------

s32 pz_fighters_setup_loads() {
  cmo* script = cmdscript_loadfile_by_name(kMovesSlot, kMovesScript);
  if (!script) {
    OSReport("duelforge: the puzzle fighters' script %s is missing: they only stand\n",
             kMovesScript);
    return 0;
  }
  load_reduced_shared_and_hand_anims();
  load_pz_shared_anims();
  if (aproc) set_process_as_scriptable(aproc);
  pz_shared_cmo = script;
  if (script->function_count >= kMovesSetupFunction) cmdscript_call(script, kMovesSetupFunction);
  return 1;
}

s32 pz_fighters_load_props() { return 1; }
