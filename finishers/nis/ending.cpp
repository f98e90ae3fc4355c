// ending.cpp -- the adventure's ending: the closing cut scene played by the arena's script with
// the hero and his master, then the hero's unlock, the story flag, the profile's save and the
// credits.

#include <cstdio>

#include "adventure/tarvel/tarvel.h"
#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "finishers/nis/nis.h"
#include "frontend/menus/menus.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "saves/card/memcard.h"
#include "scene/anim/rv_anim.h"
#include "scene/tracking/tracking.h"
#include "scene/twod/twod.h"

namespace {

// The fighters of the cut scene: the hero and his master, both standing as humans would, so that
// no computer mind moves them.
void set_up_ending_fighter(plyr_info_struct* info, s32 character) {
  info->control_state = PLYR_CONTROL_HUMAN;
  info->character = character;
  info->flags[0] = 0;
}

// The cut scene's animations follow the arena's own in its animation table.
void load_ending_anims() {
  if (!add_anim_section_by_name_async_pal(
          TARVEL_ENDING_ANIM_SLOT, TARVEL_ENDING_ANIMS,
          reinterpret_cast<addr32<void>*>(&bgnd_animations[TARVEL_ENDING_FIRST_ANIM]),
          u16(BGND_ANIMATION_COUNT - TARVEL_ENDING_FIRST_ANIM), 0, 1))
    std::printf("duelforge: the ending's animations \"%s\" are not on the disc\n",
                TARVEL_ENDING_ANIMS);
  wait_for_slot_load(TARVEL_ENDING_ANIM_SLOT);
}

// The dialog of the region the hero stands in (his profile's current region), as the string bank
// of script slot 1.
void load_ending_dialog() {
  const tarvel_profile* hero = p1_profile_tarvel ? p1_profile_tarvel : &p1_profile.tarvel;
  const tarvel_region_row* row = tarvel_region(hero->current_region);
  if (row && row->dialog_bank && !load_string_bank(TARVEL_ENDING_DIALOG_BANK, row->dialog_bank))
    std::printf("duelforge: the ending's dialog \"%s\" cannot be loaded\n", row->dialog_bank);
}

}  // namespace

void tarvel_ending_wrap_up() {
  delete_player(0);
  delete_player(1);
  unload_section_slot(TARVEL_ENDING_ANIM_SLOT);
  mark_as_unlocked(&p1_profile, UNLOCK_CHARACTER, TARVEL_ENDING_UNLOCKED_CHARACTER);
  set_tarv_profile_value(0, TARVEL_ENDING_STORY_FLAG, 1);
  save_profile(0, 2);
  gamelogic_jump(JUMP_MENUS, SERVICE(menu_services, p_credits_screen));
}

f32 p_tarvel_ending() {
  set_process_as_scriptable(aproc);
  set_section_memory_scheme(SMM_FIGHTING);
  display_load_meter(TARVEL_ENDING_ANIM_SLOT);
  rvproc_sleep(1.0f);  // the meter takes its pictures (and its bundle) before the arena's loads
  turn_camera_on();
  if (!load_background(TARVEL_ENDING_ARENA_ROW))
    std::printf("duelforge: the ending's arena (row %d) could not be loaded\n",
                int(TARVEL_ENDING_ARENA_ROW));
  load_ending_anims();
  if (!load_art_section_by_name(UNLOCK_ART_SLOT, TARVEL_ENDING_ART))
    std::printf("duelforge: the ending's art \"%s\" is not on the disc\n", TARVEL_ENDING_ART);
  load_ending_dialog();

  set_up_ending_fighter(&g_game_info.players[0], TARVEL_ENDING_HERO);
  set_up_ending_fighter(&g_game_info.players[1], TARVEL_ENDING_MASTER);
  start_plyrs();
  setup_sound_banks(TARVEL_ENDING_SOUND_BANKS);
  wait_for_sound_banks_to_load();
  rvproc_sleep(1.0f);

  for (const plyr_info_struct& info : g_game_info.players)
    if (rvproc* fighter = info.proc) xfer_proc(fighter, p_idle);
  kill_head_tracking();
  destroy_rvprocs_pid(PID_CONSTRAIN_PLAYERS);
  fade_to_black(8, 0);
  set_mode_of_play(0);
  g_game_info.flags[0] |= GI0_LOADING_FINISHED;
  start_tunes();

  // The closing cut scene: the arena script's function 1, run here to its end.
  if (cmo* script = cmdscript_of_slot(BGND_SCRIPT_SLOT);
      script && active_cmdscript && TARVEL_ENDING_SCENE <= script->function_count) {
    cmdscript_reset_stack();
    cmdscript_setup_execution(script, TARVEL_ENDING_SCENE);
    cmdscript_execute(script);
  }
  tarvel_ending_wrap_up();
  return -1.0f;
}
