// gameover.cpp -- the end of a board game: the winner shown on the board, the final statistics
// kept in board_game_save_data and the profiles saved, then the statistics screen as a mode of
// its own until a player confirms or it times out, and the main menu.

#include <cstdio>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "renderkit/rwdraw.h"
#include "scene/twod/twod.h"

// The statistics screen's fixed texts. Rows 0 and 1 are the winner's and the loser's headings,
// whose column comes from COLUMN_X and not from the x here. For the later rows x is only a switch:
// 0 leaves the row out, another value centres the text on the screen.
const rv_chess_stats_location g_rvc_stats_str_locations[10] = {
    {55, 8, 100, 350, 0}, {56, 8, 440, 350, 0}, {57, 2, -1, 280, 0}, {58, 2, -1, 238, 0},
    {59, 2, -1, 196, 0},  {60, 2, -1, 154, 0},  {61, 2, -1, 112, 0}, {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},      {0, 0, 0, 0, 0},
};

namespace {

constexpr sec_slot_handle INGAME_ART_SLOT = 0xE003E;
constexpr sec_slot_handle STATS_ART_SLOT = 0x160069;
constexpr const char* STATS_ART = "rvchess_game_over.sec";
constexpr const char* STRINGS = "boardgame_strings_eng.rvb";
constexpr u32 STRINGS_BANK = 3u << 16;  // the board's string bank, in script slot 2
constexpr s32 RESULT_ID = 0xC01C, PICTURE_LAYER = 0x52, TEXT_LAYER = 0x4E, TEXT_FONT = 3;
constexpr s32 STATS_PICTURE_ID = 0x2058, BACKGROUND_LAYER = 0x51, BADGE_LAYER = 0x2E;
constexpr u32 STRING_BLUE_WINS = 78, STRING_RED_WINS = 79, STRING_GAME_OVER = 77;
constexpr u32 STRING_TITLE_A = 62, STRING_TITLE_B = 63;
constexpr s32 TITLE_Y = 52, TITLE_FONT = 6, VALUE_FONT = 8;
constexpr s32 COLUMN_X[RVC_SIDES] = {160, 480};
// These heights equal the y of rows 2 to 6 in g_rvc_stats_str_locations, which puts each number
// level with its label. Change both together.
constexpr s32 VALUE_Y[RVC_STATISTICS] = {280, 238, 196, 154, 112};
constexpr u8 COLOUR[RVC_SIDES][3] = {{100, 100, 200}, {200, 100, 100}};
constexpr u8 RED_TEXT[3] = {230, 100, 100};
constexpr f32 END_ON_BOARD_TICKS = 400.0f;
constexpr s32 STATS_SOUND_BANKS = 7;
constexpr u32 STATS_ARENA = 0x48000;
constexpr s32 CONFIRM_TICKS = 3600;
constexpr u8 GAME_OVER_CONFIRMED = 0x80;
constexpr s32 FULL_SIDE = 16;

// A null text is drawn as an empty string and a null rgb leaves the string's own colour. The
// result can be null, so callers test it before use.
rvpdata_string_obj* text_at(s32 font, const char* text, s32 x, s32 y, const u8* rgb) {
  rvpdata_string_obj* s = string_center_xy(RESULT_ID, font, text ? text : "", x, y, TEXT_LAYER);
  if (s && rgb)
    for (s32 c = 0; c < 3; ++c) s->string.first.colour[c] = rgb[c];
  return s;
}

const char* board_string(u32 n) {
  const char* text = get_string_by_id(STRINGS_BANK | n);
  return text ? text : "";
}

// The list only refers to the string and does not own it, so discarding the list alone would leave
// the strings on the screen; destroy_kept destroys them first.
void keep(rvlist* list, rvpdata_string_obj* s) {
  if (list && s) rv_insert_no_own(&s->hdr, list);
}

void destroy_kept(rvlist* list) {
  for (rvptr* n = first_rvptr(list); n; n = next_rvptr(n))
    if (rvhdr* h = n->target.get(); h && rv_read_instance(h)) rvhdr_destroy(h);
  discard_list(list);
}

// A statistics badge grown from 0.1 to 4.5 at the screen's centre, fading while it grows.
void show_badge(const char* name, f32 step, s32 delay, s32 sound, s32 sound_delay) {
  rvpdata_screen_obj* picture =
      load_named_2d_pfxobj(STATS_ART_SLOT, STATS_PICTURE_ID, name, 0, BADGE_LAYER);
  if (!picture) {
    OSReport("duelforge: the statistics screen's picture %s is missing\n", name);
    return;
  }
  // The delay and the fade are set on the record that comes back. If there is none they are
  // skipped, but the sound is still requested; a badge without a picture returns earlier and stays
  // silent.
  if (rv_chess_scale_msg_pdata* r = rv_chess_show_scale_message(
          picture, RVC_SCREEN_WIDTH / 2, RVC_SCREEN_HEIGHT / 2 + 15, 0.1f, step, 4.5f, 0, 0)) {
    r->delay = delay;
    r->fade = 1;
  }
  snd_req_delay(sound, sound_delay);
}

}  // namespace

// Runs inside a board process: it shows the result, sleeps, stores what the statistics screen will
// need, then jumps to the next mode and ends its own process.
void rv_chess_game_over() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  // Masking to 0 or 1 keeps the index inside COLOUR, whatever the manager holds.
  const u32 w = d->manager.winning_side & 1;
  rvpdata_screen_obj* picture =
      load_named_2d_pfxobj(INGAME_ART_SLOT, RESULT_ID, "WIN_SQUARE", 0, PICTURE_LAYER);
  if (picture) {
    // The size is needed to centre the picture: one 128 wide starts 64 left of the middle. Without
    // a sprite the size counts as 0 and the picture's origin lands on the middle itself.
    const s32 pw = picture->sprite ? picture->sprite->texture_width : 0;
    const s32 ph = picture->sprite ? picture->sprite->texture_height : 0;
    picture->x = RVC_SCREEN_WIDTH / 2 - pw / 2;
    picture->y = RVC_SCREEN_HEIGHT / 2 - ph / 2;
  } else {
    OSReport("duelforge: the board's picture WIN_SQUARE is missing\n");
  }
  snd_req_delay(41, 100);
  rvpdata_string_obj* line =
      text_at(TEXT_FONT, board_string(w == 0 ? STRING_BLUE_WINS : STRING_RED_WINS),
              RVC_SCREEN_WIDTH / 2, RVC_SCREEN_HEIGHT / 2 - 5, COLOUR[w]);
  snd_req_delay(w == 0 ? 42 : 43, 190);
  rvpdata_string_obj* over =
      text_at(TEXT_FONT, board_string(STRING_GAME_OVER), RVC_SCREEN_WIDTH / 2,
              RVC_SCREEN_HEIGHT / 2 - 35, w == 0 ? COLOUR[0] : RED_TEXT);
  // The rest sleeps or ends the process, so it needs a current process with its own stack. Without
  // one the function stops here, before the save and the jump.
  if (!aproc || !rvproc_has_stack(aproc)) {
    OSReport("duelforge: the board's game over needs a process that can sleep\n");
    return;
  }
  rvproc_sleep(END_ON_BOARD_TICKS);
  fade_to_black(8, 0);
  if (line) destroy_string_obj(line);
  if (over) destroy_string_obj(over);
  if (picture) destroy_screen_obj(picture);

  // The statistics screen reads its numbers from board_game_save_data alone, so the live counts
  // and the winner are copied before the jump. rv_chess_pdata is tested again because other
  // processes may have run during the sleep; if it is gone the counts become 0.
  rv_chess_save_data& save = board_game_save_data;
  for (s32 side = 0; side < RVC_SIDES; ++side)
    save.sides[side].statistics[0] = rv_chess_pdata ? rv_chess_pdata->teams[side]->live_count : 0;
  save.winning_side = w;
  // A demo game goes back to the attract mode, with no profile save and no statistics screen. This
  // relies on rvproc_die not returning.
  if (save.board_flags & RVC_SAVE_DEMO) {
    gamelogic_jump(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
    rvproc_die();
  }
  ck_do_profile_save();
  gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess_game_over);
  rvproc_die();
}

// stats holds side 0's values and then side 1's, five each, in the order of the rows on the
// screen. The strings made here go into list for the caller to destroy; the pictures are found
// again by STATS_PICTURE_ID.
void rv_chess_display_stats(rvlist* list, const u32 stats[10], u32 w) {
  w &= 1;
  rvpdata_screen_obj* a = load_named_2d_pfxobj_xy(STATS_ART_SLOT, STATS_PICTURE_ID, "CHESS_STAT_A",
                                                  0, 0, -16, BACKGROUND_LAYER);
  if (a)
    load_named_2d_pfxobj_xy(STATS_ART_SLOT, STATS_PICTURE_ID, "CHESS_STAT_B", 0, 512, -16,
                            BACKGROUND_LAYER);
  else
    OSReport("duelforge: the statistics screen's background is missing\n");
  winner = w == 0 ? ROUND_WINNER_P1 : ROUND_WINNER_P2;

  const rv_chess_stats_location& win_row = g_rvc_stats_str_locations[0];
  const rv_chess_stats_location& lose_row = g_rvc_stats_str_locations[1];
  // The headings follow the winner, not the side: with w = 1 the winner's heading stands at x 480
  // and the loser's at 160.
  keep(list, text_at(win_row.font, board_string(win_row.string_index), COLUMN_X[w], win_row.y,
                     COLOUR[w]));
  keep(list, text_at(lose_row.font, board_string(lose_row.string_index), COLUMN_X[1 - w],
                     lose_row.y, COLOUR[1 - w]));
  char title[160];
  std::snprintf(title, sizeof title, "%s%s%s", board_string(STRING_TITLE_A), "+",
                board_string(STRING_TITLE_B));
  keep(list, text_at(TITLE_FONT, title, RVC_SCREEN_WIDTH / 2, TITLE_Y, nullptr));
  for (s32 row = 2; row < 10; ++row) {
    const rv_chess_stats_location& r = g_rvc_stats_str_locations[row];
    if (r.x == 0) continue;
    keep(list, text_at(r.font, board_string(r.string_index), RVC_SCREEN_WIDTH / 2, r.y, nullptr));
  }
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (s32 k = 0; k < RVC_STATISTICS; ++k) {
      char value[16];
      // For example side 1, k = 2 prints stats[7] at x 480, y 196.
      std::snprintf(value, sizeof value, "%d", s32(stats[side * RVC_STATISTICS + k]));
      keep(list, text_at(VALUE_FONT, value, COLUMN_X[side], VALUE_Y[k], COLOUR[side]));
    }
}

// The first value of each side is its count of live pieces. A winner with 16 left earns the
// flawless badge and a loser with 0 the annihilation badge, so 16 against 0 gives both.
u32 rv_chess_stats_badges(const u32 stats[10], u32 w) {
  w &= 1;
  u32 badges = 0;
  if (stats[w * RVC_STATISTICS] == u32(FULL_SIDE)) badges |= RVC_BADGE_FLAWLESS;
  if (stats[(1 - w) * RVC_STATISTICS] == 0) badges |= RVC_BADGE_ANNIHILATION;
  return badges;
}

s32 rv_chess_wait_for_stats_confirm() {
  rv_chess_save_data& save = board_game_save_data;
  // Cleared just before the loop, so a confirmation left from earlier cannot end the wait at once.
  // The bit has to be set by another process while this one sleeps.
  save.game_over_flags &= u8(~GAME_OVER_CONFIRMED);
  s32 t = 0;
  while (t < CONFIRM_TICKS && !(save.game_over_flags & GAME_OVER_CONFIRMED)) {
    rvproc_sleep(1.0f);
    ++t;
  }
  // The number of ticks waited; a wait that nobody confirms returns 3600.
  return t;
}

f32 p_rv_chess_game_over() {
  rv_chess_save_data& save = board_game_save_data;
  const bool demo = (save.board_flags & RVC_SAVE_DEMO) != 0;
  push_game_state(demo ? GAME_STATE_ATTRACT : GAME_STATE_BOARD_OVER);
  save.game_over_flags &= u8(~GAME_OVER_CONFIRMED);
  // The controllers stay off through the loading and the fade, and come back on just before the
  // wait for a confirmation.
  SERVICE(main_loop_services, turn_controllers_off)();
  set_section_memory_scheme(SMM_RV_CHESS_GAME_OVER);
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_OVER);
  RwResourcesSetArenaSize(STATS_ARENA);
  if (rv_file_table* bundle = SERVICE(boardgame_services, board_game_ingame_bundle)()) {
    load_ssf(bundle);
    // The load is asynchronous, so the wait must finish before rv_chess_display_stats and
    // show_badge look for pictures in this slot.
    if (add_art_section_by_name_async_language(STATS_ART_SLOT, STATS_ART))
      wait_for_slot_load(STATS_ART_SLOT);
    else
      OSReport("duelforge: the in-game bundle has no %s\n", STATS_ART);
  } else {
    OSReport("duelforge: the disc has no board game's in-game bundle; no statistics pictures\n");
  }
  // The string bank and the fonts must be in place before rv_chess_display_stats builds its texts.
  load_string_bank(STRINGS_BANK, STRINGS);
  setup_sound_banks(STATS_SOUND_BANKS);
  wait_for_sound_banks_to_load();
  for (s32 font : {6, 5, 2, 8}) load_font(font);

  u32 stats[2 * RVC_STATISTICS];
  // Maps screen rows to saved statistics: row 0 is the live count, row 1 the fights won, and rows
  // 2 to 4 are statistics 1 to 3.
  constexpr s32 ORDER[RVC_STATISTICS] = {0, RVC_STAT_FIGHTS_WON, 1, 2, 3};
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (s32 k = 0; k < RVC_STATISTICS; ++k)
      stats[side * RVC_STATISTICS + k] = save.sides[side].statistics[ORDER[k]];
  const u32 w = save.winning_side & 1;
  rvlist strings = nullptr;
  rv_chess_display_stats(&strings, stats, w);
  const u32 badges = rv_chess_stats_badges(stats, w);
  // Growing from 0.1 to 4.5 takes 4.4 / 0.036667 = 120 steps here and 4.4 / 0.022 = 200 for the
  // other badge. The delays of 100 and 250 stagger the two when both are earned, and each sound
  // comes a little after its picture's delay.
  if (badges & RVC_BADGE_FLAWLESS) show_badge("CHESS_FLAWLESS", 0.036667f, 100, 45, 120);
  if (badges & RVC_BADGE_ANNIHILATION) show_badge("CHESS_ANNIHILATION", 0.022f, 250, 46, 280);

  SERVICE(gamelogic_services, turn_camera_on)();
  fade_from_black(8, 1);
  snd_req(948);
  SERVICE(main_loop_services, turn_controllers_on)();
  // The result is not used: a confirmation and a timeout both lead to the main menu.
  rv_chess_wait_for_stats_confirm();

  snd_req(6821);
  fade_to_black(8, 1);
  destroy_kept(&strings);
  // The message processes go before the pictures, so none is left working on a deleted one. The
  // background and the badges share one id, so a single call removes them.
  destroy_rvprocs_pid(RVC_MESSAGE_PID);
  delete_screen_obj_oid(STATS_PICTURE_ID);
  gamelogic_jump(JUMP_MENUS, SERVICE(gamelogic_services, p_main_menu));
  return -1.0f;
}
