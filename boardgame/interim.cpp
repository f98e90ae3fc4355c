// interim.cpp -- a small layer of the board's later parts that the turn calls: the spell menu does
// nothing yet.

#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

bool spell_menu_reported = false;

}  // namespace

void rv_chess_show_spell_hud(u32) {
  if (!spell_menu_reported) {
    OSReport("duelforge: the board game's spell menu is not built\n");
    spell_menu_reported = true;
  }
}
