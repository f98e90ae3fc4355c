// interim.cpp -- small layers of the board's later parts that the turn calls: a piece has no
// attached effects to save, and the attached effects report once.

#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

u32 rv_chess_save_attachments(const rv_chess_piece*, rv_chess_saved_effect*) { return 0; }

void rv_chess_launch_special_fx(u32, s32, s32) {
  static bool reported = false;
  if (!reported) {
    OSReport("duelforge: the board game's attached effects are not built\n");
    reported = true;
  }
}
