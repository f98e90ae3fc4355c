// team.cpp -- the board game's team select: each side fills five slots one at a time from the
// fighting grid, may keep its team in its profile or take the one kept there, and the game starts
// with both teams, the sides the computer plays and the chosen arena.

#include <cstring>

#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pselect/pselect.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "scene/art/art.h"
#include "saves/card/memcard.h"

// The select screens' bundle, the disc's.
extern rv_file_table pselect_file_table[];

// Holds one team per side, index 0 and 1, for the whole select. Cursor moves, cancels, saves and
// loads all write here, and p_bg_pselect reads the ids once nobody is choosing any more. The stage
// drives everything: it names the slot being filled, and reaching BG_TEAM_DONE marks the side as
// finished. The pictures pointer belongs to the open screen and is borrowed only while that screen
// lives.
bg_team_record bg_pselect_teams[2];
// Set to 1 once p_bg_pselect has reset the teams and back to 0 when it leaves. While it is 0,
// bg_pselect_get_offender_class answers -1 whatever the records hold.
s32 bg_pselect_data_live = 0;

namespace {

// Each of these is the event for side 0, and the next number is the one for side 1: a saved team
// fires 8136 or 8137. The event's parameter is side + 1.
constexpr s32 EVENT_TEAM_SAVED = 8136, EVENT_TEAM_NOT_SAVED = 8157;  // + side
constexpr s32 EVENT_NO_TEAM = 8159, EVENT_TEAM_LOADED = 8161;        // + side
constexpr const char* TEAM_SCREEN = "common/board_game/bg_player_select";
constexpr const char* TEAM_ART = "bg_pselect_art.sec";
constexpr const char* HEAD_PROXY = "HEAD_PROXY";
constexpr s32 TARGET_BOARD_GAME = 3, TARGET_MAIN_MENU = 5;

bool valid_side(s32 side) { return side == 0 || side == 1; }

// The slot the side fills now, or -1 outside stages 1 to 5.
s32 filling_slot(const bg_team_record& team) {
  // Stages count from 1 and slots from 0, so stage 1 fills slot 0 and stage 3 fills slot 2.
  return team.stage >= 1 && team.stage <= BG_TEAM_SLOTS ? team.stage - 1 : -1;
}

s32 character_under_cursor(s32 side) {
  return pselect_table()[pselect_get_selbox_pos(side)].character;
}

// The head of a character as the fighting grid shows it; null for an empty slot or a character
// the grid lacks.
const char* head_of(s32 character) {
  if (character == BG_TEAM_EMPTY) return nullptr;
  for (const pselect_cell& cell : pselect_char_tbl)
    if (cell.character == character) return cell.head;
  return nullptr;
}

// Sets the picture and its alpha texture together, since they lie in two parallel arrays, and a
// null picture clears both. Without a live texture list, or with a slot past its count, nothing
// happens, so callers need not check whether the screen has handed its list over yet.
void show_in_slot(bg_team_record& team, s32 slot, const char* picture) {
  GMTextureInfo_t* info = team.pictures;
  if (!info || !info->textures || slot < 0 || slot >= info->count) return;
  RwTexture** alpha = gm_second_textures(info);
  info->textures[slot] = picture ? load_named_tga_from_slot(PSELECT_ART_SLOT, picture) : nullptr;
  alpha[slot] = picture ? load_named_alpha_texture_from_slot(PSELECT_ART_SLOT, picture) : nullptr;
}

// The index among the filled slots before the one being filled of the character, -1 when none.
void recompute_duplicate(bg_team_record& team, s32 character) {
  team.duplicate = -1;
  // Only slots below stage - 1 are compared, so the slot being filled never matches itself. At
  // stage 3 with ids 4 and 7 in slots 0 and 1, character 7 gives 1 and character 9 gives -1; at
  // stage 1 nothing is compared.
  for (s32 slot = 0; slot < team.stage - 1 && slot < BG_TEAM_SLOTS; ++slot)
    if (team.ids[slot] == character) {
      team.duplicate = slot;
      return;
    }
}

player_profile& profile_of_side(s32 side) { return side == 0 ? p1_profile : p2_profile; }
bool side_has_profile(s32 side) { return (side == 0 ? p1_profile_status : p2_profile_status) == 1; }

// Carries the side from bg_pselect_save_team to the save process. The header must stay the first
// member, because the rvhdr pointer from the process creation is cast to this type.
struct team_save_pdata {
  rvhdr hdr;
  s32 side;
};

}  // namespace

// Zeroing alone is not enough: a zeroed record would name character 0 in its slots and report slot
// 0 as a duplicate, so the ids and the duplicate index get their own empty values.
void bg_pselect_reset_teams() {
  for (bg_team_record& team : bg_pselect_teams) {
    team = {};
    for (s32& id : team.ids) id = BG_TEAM_EMPTY;
    team.duplicate = -1;
  }
}

s32 bg_pselect_get_stage(s32 side) { return valid_side(side) ? bg_pselect_teams[side].stage : 0; }

// Clamps the stage to 0..BG_TEAM_DONE. Reaching BG_TEAM_DONE also turns the player from joined to
// human, which is what lets the wait in p_bg_pselect end.
void bg_pselect_set_stage(s32 side, s32 stage) {
  if (!valid_side(side)) return;
  bg_pselect_teams[side].stage = stage < 0 ? 0 : stage > BG_TEAM_DONE ? BG_TEAM_DONE : stage;
  if (bg_pselect_teams[side].stage == BG_TEAM_DONE)
    g_game_info.players[side].control_state = PLYR_CONTROL_HUMAN;
}

s32 bg_pselect_get_offender_class(s32 side) {
  return valid_side(side) && bg_pselect_data_live ? bg_pselect_teams[side].duplicate : -1;
}

// Commits the character under the cursor to the slot being filled. A duplicate is recorded but not
// refused, and the stage is not advanced here.
void bg_pselect_set_character(s32 side) {
  if (!valid_side(side)) return;
  bg_team_record& team = bg_pselect_teams[side];
  const s32 slot = filling_slot(team);
  if (slot < 0) return;
  team.ids[slot] = character_under_cursor(side);
  recompute_duplicate(team, team.ids[slot]);
}

s32 bg_pselect_note_duplicate(s32 side, s32 character) {
  if (!valid_side(side)) return -1;
  bg_team_record& team = bg_pselect_teams[side];
  recompute_duplicate(team, character);
  return team.duplicate;
}

void get_bg_pselect_team_textures(GMTextureInfo_t* info, s32 side) {
  if (!valid_side(side)) return;
  bg_team_record& team = bg_pselect_teams[side];
  // Kept so that later cursor moves and cancels can redraw single slots without being handed the
  // list again. It must stay valid until p_bg_pselect clears it after the screen closes.
  team.pictures = info;
  for (s32 slot = 0; slot < BG_TEAM_SLOTS; ++slot)
    show_in_slot(team, slot, slot > team.stage - 2 ? nullptr : head_of(team.ids[slot]));
  const s32 slot = filling_slot(team);
  if (pselect_mode == PSELECT_TEAM && slot >= 0) {
    show_in_slot(team, slot, head_of(character_under_cursor(side)));
    recompute_duplicate(team, character_under_cursor(side));
  }
}

// Previews the character under the cursor in the slot being filled and refreshes the duplicate
// index. The id itself is not stored until bg_pselect_set_character.
void pselect_player_moved(s32 side) {
  if (!valid_side(side)) return;
  bg_team_record& team = bg_pselect_teams[side];
  const s32 slot = filling_slot(team);
  if (slot < 0) return;
  show_in_slot(team, slot, head_of(character_under_cursor(side)));
  recompute_duplicate(team, character_under_cursor(side));
}

// Steps the pictures and ids back by one slot without lowering the stage. At stage 3, slot 2 is
// emptied and shows the proxy head, while slot 1 is emptied and previews the character under the
// cursor, since it is the one to be chosen again.
void bg_pselect_player_canceled(s32 side) {
  if (!valid_side(side) || pselect_mode != PSELECT_TEAM) return;
  bg_team_record& team = bg_pselect_teams[side];
  if (const s32 slot = filling_slot(team); slot >= 0) {
    team.ids[slot] = BG_TEAM_EMPTY;
    show_in_slot(team, slot, HEAD_PROXY);
  }
  if (team.stage >= 2 && team.stage <= BG_TEAM_DONE) {
    team.ids[team.stage - 2] = BG_TEAM_EMPTY;
    show_in_slot(team, team.stage - 2, head_of(character_under_cursor(side)));
  }
  // The stage is still the old one, so the slot just reopened is among those compared; its id had
  // to be emptied first, or the cancelled character would be reported as its own duplicate.
  recompute_duplicate(team, character_under_cursor(side));
}

void bg_pselect_save_team(s32 side) {
  if (!valid_side(side)) return;
  if (!side_has_profile(side)) {
    fire_screen_forge_event(EVENT_TEAM_NOT_SAVED + side, side + 1);
    return;
  }
  player_profile& profile = profile_of_side(side);
  for (s32 slot = 0; slot < BG_TEAM_SLOTS; ++slot)
    profile.boardgame_team[slot] = u32(bg_pselect_teams[side].ids[slot]);
  profile.boardgame_team_saved = 1;
  // The side counts as finished before the save has run, so a failed save changes only the event
  // fired, not the team that plays.
  bg_pselect_set_stage(side, BG_TEAM_DONE);
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_bigstack(PID_TEAM_SAVE, 31, p_save_bg_profile,
                                       sizeof(team_save_pdata), &data)) {
    fire_screen_forge_event(EVENT_TEAM_NOT_SAVED + side, side + 1);
    return;
  }
  // Filled in after the process is created, so this relies on the new process not running before
  // this function goes on.
  reinterpret_cast<team_save_pdata*>(data)->side = side;
}

f32 p_save_bg_profile() {
  const s32 side = reinterpret_cast<team_save_pdata*>(apdata)->side;
  const s32 saved = save_profile(side, 1);
  rvproc_sleep(1);
  fire_screen_forge_event((saved == 1 ? EVENT_TEAM_SAVED : EVENT_TEAM_NOT_SAVED) + side, side + 1);
  rvproc_die();
}

void bg_pselect_load_team(s32 side) {
  if (!valid_side(side)) return;
  const player_profile& profile = profile_of_side(side);
  if (!side_has_profile(side) || !profile.boardgame_team_saved) {
    fire_screen_forge_event(EVENT_NO_TEAM + side, side + 1);
    return;
  }
  // A kept id outside the characters (a damaged card) comes back as an empty slot.
  for (s32 slot = 0; slot < BG_TEAM_SLOTS; ++slot) {
    const u32 id = profile.boardgame_team[slot];
    // Compared as unsigned, so a stored value that would be negative as s32 is also turned into an
    // empty slot.
    bg_pselect_teams[side].ids[slot] = id < u32(CHARACTER_COUNT) ? s32(id) : BG_TEAM_EMPTY;
  }
  bg_pselect_set_stage(side, BG_TEAM_DONE);
  fire_screen_forge_event(EVENT_TEAM_LOADED + side, side + 1);
}

namespace {

// Joined means still choosing. Human and computer sides do not hold up the select.
bool someone_choosing() {
  for (const plyr_info_struct& player : g_game_info.players)
    if (player.control_state == PLYR_CONTROL_JOINED) return true;
  return false;
}

// Clears the live mark and the borrowed texture lists before the jump, then ends the calling
// process, so nothing after a call to it runs.
[[noreturn]] void leave_for_the_menu() {
  bg_pselect_data_live = 0;
  for (bg_team_record& team : bg_pselect_teams) team.pictures = nullptr;
  turn_controllers_off();
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  rvproc_die();
}

}  // namespace

// Runs the whole select as one process: sets up the state, loads the art and the screen, sleeps
// until no player is still choosing, closes the screen, then hands the teams to the board game or
// returns to the menu. Controllers stay off while loading and again once the choice is over.
f32 p_bg_pselect() {
  turn_controllers_off();
  pselect_mode = PSELECT_TEAM;
  // Coming from the menu nobody has joined yet: the choosing pad joins as its player.
  if (!someone_choosing()) {
    plyr_info_struct& me = g_game_info.players[menu_player ? 1 : 0];
    if (me.control_state != PLYR_CONTROL_HUMAN) me.control_state = PLYR_CONTROL_JOINED;
  }
  pselect_init();
  push_game_state(GAME_STATE_SELECT);
  bg_pselect_reset_teams();
  bg_pselect_data_live = 1;

  unload_section_slot(PSELECT_ART_SLOT);
  load_ssf(pselect_file_table);
  if (add_art_section_by_name_async(PSELECT_ART_SLOT, TEAM_ART))
    wait_for_slot_load(PSELECT_ART_SLOT);
  preload_screen_data(TEAM_SCREEN, PSELECT_ART_SLOT);
  if (!load_screen(TEAM_SCREEN, PSELECT_ART_SLOT, nullptr, 0)) {
    OSReport("duelforge: the team select screen %s cannot be opened; back to the main menu\n",
             TEAM_SCREEN);
    // Undoes the push made before loading, since the select state was entered before the screen
    // was known to open.
    pop_game_state();
    leave_for_the_menu();
  }
  SERVICE(menu_services, turn_camera_on)();
  turn_controllers_on();
  while (someone_choosing()) rvproc_sleep(1);

  turn_controllers_off();
  fire_screen_forge_event(EVENT_PSELECT_BOTH_CHOSEN, 0);
  wait_for_screen_close();
  // The lists belonged to the screen that has just closed; with null here, show_in_slot does
  // nothing instead of writing into them.
  for (bg_team_record& team : bg_pselect_teams) team.pictures = nullptr;

  if (target_game_mode == TARGET_BOARD_GAME) {
    pop_game_state();
    // Copies the teams out before the jump, because the board game starts from
    // g_chess_definition_info. An unfilled slot is passed on as BG_TEAM_EMPTY.
    for (s32 side = 0; side < RVC_SIDES; ++side) {
      rv_chess_side_definition& definition = g_chess_definition_info.sides[side];
      for (s32 slot = 0; slot < BG_TEAM_SLOTS; ++slot)
        definition.characters[slot] = bg_pselect_teams[side].ids[slot];
      definition.computer = g_game_info.players[side].control_state == PLYR_CONTROL_COMPUTER;
    }
    g_chess_definition_info.arena = u32(force_bgnd_num);  // -1: one at random
    g_chess_definition_info.valid = 1;
    bg_pselect_data_live = 0;
    gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess);
    rvproc_die();
  }
  if (target_game_mode == TARGET_MAIN_MENU) wait_for_screen_close();
  leave_for_the_menu();
}
