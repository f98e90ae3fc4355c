// bodies.cpp -- the spear thrown by the small fighters' spear attack and the one-time loads of the
// set-up (the fighter script and its animations).

#include "finishers/moves/moves.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/anim/rv_anim.h"

namespace {

constexpr s32 kMovesSlot = 17;
constexpr const char* kMovesScript = "pz_moves.rvb";
constexpr s32 kMovesSetupFunction = 91;

}  // namespace

cmo* pz_shared_cmo = nullptr;

// The spear on its chain at the opponent's bone 9; a fighter without a spear throws nothing.
void pz_fighter_fire_spear() { start_vexmire_spear(9); }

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
