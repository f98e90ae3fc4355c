// match_end.cpp -- around the end of a match: a second player joining a one-player fight, the
// continue screen's countdown after a lost arcade match, and the ending of a completed ladder.

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "fight/round/round_local.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "saves/card/memcard.h"
#include "scene/twod/twod.h"

// Takes play out of a fight along different routes: a join-in, a lost match or a completed ladder.
// The routines record what the next mode needs, fade to black and hand control to leave_fight,
// which does not come back, so they have no return value after it. ok_to_join_in only answers
// whether a join-in may start; do_join_in does not ask it again, though it tests the game state
// itself. The result of the match is read from the shared winner, and the continue screen replies
// through target_game_mode while do_continue sleeps.
s32 continue_timer = 0;
s32 winner_for_ending = 0;
s32 char_for_ending = 0;

namespace {

// The join-in's screen: the permanent art's dark box stretched over the fight, and three lines.
constexpr s32 JOIN_IN_FONT = 3;
constexpr s32 JOIN_BOX_ID = 0x2020, JOIN_BOX_LAYER = 30, JOIN_BOX_X = 143, JOIN_BOX_Y = 190;
constexpr u32 JOIN_BOX_ART = 0x10017;
constexpr f32 JOIN_BOX_SCALE_X = 22.0f, JOIN_BOX_SCALE_Y = 8.0f;
constexpr u8 JOIN_BOX_ALPHA = 180;
constexpr s32 JOIN_TEXT_ID = 0x2021, JOIN_TEXT_LAYER = 3, JOIN_TEXT_FONT = 29;
constexpr s32 JOIN_TEXT_PLAYER = 10, JOIN_TEXT_ENTERED = 11, JOIN_TEXT_TOURNAMENT = 12;
constexpr s32 JOIN_LINE_GAP = 32;
constexpr f32 JOIN_DEMO_WAIT = 30.0f, JOIN_SHOWN = 60.0f;
char join_player_text[64];  // the text object reads it (the 2D layer does not copy texts)

constexpr const char* CONTINUE_SCREEN = "pause_menu/pause_continue";

// Both players choose their fighters again, in the puzzle's select screen or the fighters'.
[[noreturn]] void choose_again(bool puzzle) {
  // Callers rely on leave_fight not returning, as the noreturn mark promises.
  leave_fight(JUMP_SELECT,
              puzzle ? SERVICE(menu_services, p_pz_pselect) : SERVICE(menu_services, p_pselect));
}

void show_join_in(s32 port) {
  if (rvpdata_screen_obj* box = load_2d_pfxobj_xy(SEC_SLOT_SYSTEM_ART, JOIN_BOX_ID, JOIN_BOX_ART, 0,
                                                  JOIN_BOX_X, JOIN_BOX_Y, JOIN_BOX_LAYER)) {
    box->scale_x = JOIN_BOX_SCALE_X;
    box->scale_y = JOIN_BOX_SCALE_Y;
    pfx_2d_obj_set_alpha(box, JOIN_BOX_ALPHA);
  }
  // Port 0 is shown as player 1 and any other value as player 2.
  format_text(join_player_text, sizeof join_player_text, get_string(JOIN_TEXT_PLAYER),
              {fmt_d(port == 0 ? 1 : 2)});
  const s32 x = screen_width / 2, middle = screen_height / 2;
  string_center_xy(JOIN_TEXT_ID, JOIN_TEXT_FONT, join_player_text, x, middle + JOIN_LINE_GAP,
                   JOIN_TEXT_LAYER);
  string_center_xy(JOIN_TEXT_ID, JOIN_TEXT_FONT, get_string(JOIN_TEXT_ENTERED), x, middle,
                   JOIN_TEXT_LAYER);
  string_center_xy(JOIN_TEXT_ID, JOIN_TEXT_FONT, get_string(JOIN_TEXT_TOURNAMENT), x,
                   middle - JOIN_LINE_GAP, JOIN_TEXT_LAYER);
}

}  // namespace

s32 ok_to_join_in() {
  // Modes not listed here go on to the state test below, so they too allow a join-in only in the
  // fight or puzzle state.
  switch (get_mode_of_play()) {
    case MODE_OF_PLAY_PRACTICE:
    case MODE_OF_PLAY_ADVENTURE:
    case MODE_OF_PLAY_ADVENTURE_FIGHT:
    case MODE_OF_PLAY_BOARD_GAME_FIGHT: return 0;
  }
  const s32 state = get_game_state();
  return state == GAME_STATE_FIGHT || state == GAME_STATE_PUZZLE ? 1 : 0;
}

f32 do_join_in() {
  // Without process data the join counts as coming from port 0.
  const s32 port = apdata ? pdata_words(apdata)[0] : 0;
  load_font(JOIN_IN_FONT);
  g_game_info.flags[0] &= u8(~(GI0_FIGHTING | GI0_LOADING));
  turn_controllers_off();
  b_game_timer_off = 1;
  snd_req(JOIN_IN_SOUND);

  const s32 state = get_game_state();
  if (state == GAME_STATE_ATTRACT) {
    snd_req(JOIN_IN_DEMO_SOUND);
    rvproc_sleep(JOIN_DEMO_WAIT);
    fade_to_black(8, 1);
    leave_fight(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
  }
  if (state != GAME_STATE_FIGHT && state != GAME_STATE_PUZZLE) return -1.0f;

  for (plyr_info_struct& info : g_game_info.players) info.control_state = PLYR_CONTROL_JOINED;
  show_join_in(port);
  pause_procs(1);
  g_game_info.human_players = 2;
  // The pause would also hold this process, so it must be exempted before it sleeps, or the select
  // screen would never be reached.
  aproc->flags |= RVPROC_RUN_PAUSED;
  rvproc_sleep(JOIN_SHOWN);
  fade_to_black(8, 1);
  // Lifted only once the screen is black, so the fight is not seen moving again.
  pause_procs(0);
  choose_again(state == GAME_STATE_PUZZLE);
}

f32 do_continue() {
  push_game_state(GAME_STATE_CONTINUE);
  // The loser's index: 1 when player 1 won, otherwise 0.
  pause_player = winner == ROUND_WINNER_P1 ? 1 : 0;
  const s32 slot = get_pause_menu_ssh();
  wait_for_slot_load(slot);
  load_screen(CONTINUE_SCREEN, slot, nullptr, 0);
  turn_controllers_on();

  // A screen that never answers leaves the countdown to end it.
  continue_timer = CONTINUE_SECONDS;
  // Clears any earlier answer, which would otherwise end the countdown at once.
  target_game_mode = TARGET_GAME_MODE_NONE;
  // The answer is looked at only between sleeps, so it may take up to 70 ticks to act. Unanswered,
  // the screen lasts 10 x 70 = 700 ticks; an answer during the last step still counts, because the
  // mode is tested again after the loop.
  while (continue_timer > 0 && target_game_mode == TARGET_GAME_MODE_NONE) {
    rvproc_sleep(CONTINUE_SECOND_TICKS);
    --continue_timer;
  }
  turn_controllers_off();
  fade_to_black(8, 1);
  screen_engine_cleanup();

  if (target_game_mode == TARGET_GAME_MODE_CONTINUE) {
    ++g_GameLossesInARow;
    choose_again(get_mode_of_play() == MODE_OF_PLAY_PUZZLE);
  }
  g_GameLossesInARow = 0;
  ck_do_profile_save();
  leave_fight(JUMP_ATTRACT, SERVICE(gamelogic_services, p_main_menu));
}

const char* join_in_player_text() { return join_player_text; }

s32 get_continue_timer() { return continue_timer; }

f32 p_do_ending() {
  g_game_info.flags[1] &= u8(~GI1_LADDER_COMPLETE);
  // Any result other than a player 1 win is taken as player 2's.
  const s32 w = winner == ROUND_WINNER_P1 ? 0 : 1;
  winner_for_ending = w;
  char_for_ending = player(w).character;
  player(1 - w).control_state = PLYR_CONTROL_COMPUTER;
  // Must come before the save below, so that the unlock is in the profile when it is written.
  mark_as_unlocked(w == 0 ? &p1_profile : &p2_profile, UNLOCK_ENDING, char_for_ending);
  fade_to_black(8, 1);
  ck_do_profile_save();
  leave_fight(JUMP_ENDINGS, SERVICE(round_services, p_champion_screen));
}
