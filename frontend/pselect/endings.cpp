// endings.cpp -- the character endings after a won ladder and in the gallery (a picture story
// with narration and texts, run by the endings script), and the credits: lines added by the
// credits script that scroll down the screen until the last has passed its bottom.
#include <cstdio>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pselect/pselect.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 GAME_STATE_ENDING = 12;
constexpr s32 ROW_SKIP = ROW_RDN;
constexpr s32 ENDING_SCRIPT_SLOT = 16;
constexpr s32 PID_ENDING_SCRIPT = 0x20A0;
constexpr s32 PID_TEXT_WINDOW = 0x9002;
constexpr s32 PID_SCROLLING = 0x209E;
constexpr s32 PID_EARLY_OUT = 0x902D;
constexpr s32 PRIORITY = 31;
constexpr sec_slot_handle ENDING_ART_SLOT = 0x2001E;
constexpr sec_slot_handle CREDITS_SLOT = 0x140064;
constexpr s32 ENDING_FONT = 8;
constexpr s32 SOUND_BANKS_ENDING = 10;
constexpr s32 CREDITS_SOUND = 7174;
constexpr s32 PICTURE_Y = 42, PICTURE_LAYER = 30, LEFT_X = -64, RIGHT_X = 448;
constexpr s32 FIRST_PICTURE_ID = 0x4002;
constexpr char ENDINGS_SCRIPT[] = "endings.rvb";
constexpr char CREDITS_SCRIPT[] = "credits.rvb";
constexpr char CREDITS_SCREEN[] = "common/credits/vistry_credits";
constexpr char BIO_STRINGS[] = "bio_strings_eng.rvb";
constexpr u32 BIO_STRING_BANK = 0x20000;

// The rows' characters and narrations, in table order; only character 8 has a third picture.
constexpr s32 ENDING_CHARACTERS[ENDING_ROWS] = {7, 1,  10, 22, 24, 6,  14, 11, 21, 19, 12, 18, 20,
                                                9, 16, 4,  5,  27, 23, 0,  25, 8,  3,  15, 30, 31};
// Matched to ENDING_CHARACTERS by index: character 8 stands at index 21 and gets speech 6804. The
// ids skip 6805 and 6808, so they can't be computed from the row number.
constexpr s32 ENDING_SPEECH[ENDING_ROWS] = {6783, 6784, 6785, 6786, 6787, 6788, 6789, 6790, 6791,
                                            6792, 6793, 6794, 6795, 6796, 6797, 6798, 6799, 6800,
                                            6801, 6802, 6803, 6804, 6806, 6807, 6809, 6810};
constexpr s32 THREE_PICTURES = 8;

// The names the disc uses for a character's ending, made once.
struct ending_names {
  char art[24], function[24], thumbnail[24];
};
// Static storage, because the rows that make_row returns point into these buffers.
ending_names names[ENDING_ROWS];

ending_row make_row(s32 i) {
  ending_names& n = names[i];
  const s32 c = ENDING_CHARACTERS[i];
  std::snprintf(n.art, sizeof n.art, "ending_%02d.sec", c);
  std::snprintf(n.function, sizeof n.function, "ending_%02d", c);
  std::snprintf(n.thumbnail, sizeof n.thumbnail, "ENDING_THUMB_%02d", c);
  return {c, n.art, n.function, n.thumbnail, c == THREE_PICTURES, ENDING_SPEECH[i]};
}

// Fills the rows on the first call, through the initializer of the static bool, and returns the
// same array from then on, so the pointers find_ending_row hands out stay valid.
const ending_row* table() {
  static ending_row rows[ENDING_ROWS];
  static const bool made = [] {
    for (s32 i = 0; i < ENDING_ROWS; ++i) rows[i] = make_row(i);
    return true;
  }();
  (void)made;
  return rows;
}

constexpr const char* PICTURE_NAMES[6] = {"ENDING_1A", "ENDING_1B", "ENDING_2A",
                                          "ENDING_2B", "ENDING_3A", "ENDING_3B"};

// State of the ending in progress: run_ending fills the pictures and the fades look them up. Pair
// p is pictures 2p - 2 (left half) and 2p - 1 (right half).
struct ending_state {
  item pictures[6];
  hsl_sound_handle speech;
  s32 speech_paused;
  s32 shown_pair;  // the pair last faded in, 0 none
};
ending_state ending;

struct ending_script_pdata {
  rvhdr hdr;
  cmo* script;
  s32 function;
};

rvpdata_screen_obj* picture(s32 n) {
  return n >= 0 && n < 6 ? reinterpret_cast<rvpdata_screen_obj*>(item_check(&ending.pictures[n]))
                         : nullptr;
}

void clear_ending_state() { ending = {}; }

void load_ending_bundles() {
  if (rv_file_table* bio = SERVICE(menu_services, bio_text_file_table)()) load_ssf(bio);
  load_string_bank(BIO_STRING_BANK, BIO_STRINGS);
  if (rv_file_table* endings = SERVICE(menu_services, endings_file_table)()) load_ssf(endings);
}

// The common start of the ending and the credits.
void enter_ending_mode() {
  push_game_state(GAME_STATE_ENDING);
  set_process_as_scriptable(aproc);
  set_section_memory_scheme(SMM_OSSARY);
  turn_controllers_on();
  SERVICE(menu_services, turn_camera_on)();
  clear_ending_state();
  load_ending_bundles();
  load_font(ENDING_FONT);
}

// Runs the script's function in a process of its own, which leaves run_ending free to watch the
// skip button. The -1 ends the process, and run_ending waits for exactly that.
f32 p_ending_script_in_proc() {
  auto* d = reinterpret_cast<ending_script_pdata*>(pdata_of_proc(aproc));
  if (d && d->script && active_cmdscript) {
    cmdscript_setup_execution(d->script, d->function);
    cmdscript_execute(d->script);
  }
  return -1.0f;
}

void clean_up_ending() {
  fade_to_black(8, 1);
  ending.speech = 0;
  ending.speech_paused = 0;
  for (s32 id = FIRST_PICTURE_ID; id < FIRST_PICTURE_ID + 4; ++id) delete_screen_obj_oid(id);
}

bool skip_pressed() {
  const s32 winner = winner_for_ending == 1 ? 1 : 0;
  const s32 port = g_game_info.players[winner].port;
  return port >= 0 && port < PORT_COUNT && check_switch_edge(port, ROW_SKIP);
}

}  // namespace

const ending_row* find_ending_row(s32 character) {
  for (s32 i = 0; i < ENDING_ROWS; ++i)
    if (table()[i].character == character) return &table()[i];
  return nullptr;
}

const char* get_ending_thumbnail_name(s32 character) {
  const ending_row* row = find_ending_row(character);
  return row ? row->thumbnail : nullptr;
}

// Shortens a text's time on a 50 Hz display; the cast drops the fraction, so 100 ticks become 79.
// Other rates leave the ticks unchanged.
s32 ending_text_ticks(s32 ticks, s32 refresh_rate) {
  return refresh_rate == 50 ? s32(f32(ticks) * 0.799f) : ticks;
}

// Cross-fades from the pair before to this one, sleeping a tick per step, so it must be called
// from a process that can sleep. Pair 2 brings in pictures 2 and 3 while 0 and 1 go out; pair 1
// has none to fade out. A pair outside 1 to 3 is ignored.
void fade_ending_screen_images(s32 pair, s32 ticks) {
  if (pair < 1 || pair > 3) return;
  const s32 fresh = 2 * (pair - 1), old = pair > 1 ? 2 * (pair - 2) : -1;
  for (s32 k = 0; k < 2; ++k)
    if (rvpdata_screen_obj* p = picture(fresh + k)) {
      // Alpha goes to 0 before the picture is unhidden; otherwise it could appear at its earlier
      // alpha before the first step.
      pfx_2d_obj_set_alpha(p, 0);
      unhide_screen_obj(p);
    }
  // Dividing by ticks + 1 keeps the two u8 counters from wrapping: 10 ticks give a step of 23,
  // which ends at 230 and 25. From 255 ticks on the step is 0, and the whole change comes after
  // the loop.
  const u8 step = u8(255 / (ticks + 1));
  u8 up = 0, down = 255;
  for (s32 t = 0; t < ticks; ++t) {
    up = u8(up + step);
    down = u8(down - step);
    for (s32 k = 0; k < 2; ++k) {
      if (rvpdata_screen_obj* p = picture(fresh + k)) pfx_2d_obj_set_alpha(p, up);
      if (old >= 0)
        if (rvpdata_screen_obj* p = picture(old + k)) pfx_2d_obj_set_alpha(p, down);
    }
    rvproc_sleep(1.0f);
  }
  // The loop stops short of both ends, so the final alphas are set here, and the old pair is
  // hidden once it is fully transparent.
  for (s32 k = 0; k < 2; ++k) {
    if (rvpdata_screen_obj* p = picture(fresh + k)) pfx_2d_obj_set_alpha(p, 255);
    if (old >= 0)
      if (rvpdata_screen_obj* p = picture(old + k)) {
        pfx_2d_obj_set_alpha(p, 0);
        hide_screen_obj(p);
      }
  }
  ending.shown_pair = pair;
}

void ending_show_image(s32 n) {
  switch (n) {
    case 1: fade_ending_screen_images(1, 10); break;
    case 2: fade_ending_screen_images(2, 30); break;
    case 3: fade_ending_screen_images(3, 30); break;
    default: fade_to_black(8, 1); break;
  }
}

void ending_show_text(s32 text_id, s32 ticks) {
  // The id counts within the bank loaded at BIO_STRING_BANK: text 5 is string 0x20005. An id
  // without a string gives an empty window.
  const char* text = get_string_by_id(u32(0x20000 | text_id));
  SERVICE(menu_services, start_text_window)
  (text ? text : "", ending_text_ticks(ticks, rv_refresh_rate()));
}

// Plays one ending from loading to clean-up and returns when its script has finished. In the
// gallery a skip returns as well; elsewhere it jumps to the credits and ends the calling process.
// A character without a row returns early, when enter_ending_mode has already pushed the game
// state and loaded the bundles.
void run_ending(s32 character) {
  enter_ending_mode();
  const ending_row* row = find_ending_row(character);
  if (!row) return;
  if (rv_file_info* art = find_section_by_name(row->art)) load_art_section(ENDING_ART_SLOT, art);
  setup_sound_banks(SOUND_BANKS_ENDING);
  rvproc_sleep(30.0f);
  wait_for_sound_banks_to_load();
  ending.speech = snd_req(row->speech);
  const s32 count = row->three_pictures ? 6 : 4;
  for (s32 n = 0; n < count; ++n) {
    // Pictures 0 to 3 get ids 0x4002 to 0x4005, and 4 and 5 get 0x4004 and 0x4005 again, so all
    // ids lie in the four that clean_up_ending walks.
    const s32 id = FIRST_PICTURE_ID + (n < 4 ? n : n - 2);
    rvpdata_screen_obj* p =
        load_named_2d_pfxobj_xy(ENDING_ART_SLOT, id, PICTURE_NAMES[n], SCREEN_OBJ_HIDDEN,
                                n % 2 ? RIGHT_X : LEFT_X, PICTURE_Y, PICTURE_LAYER);
    item_set(&ending.pictures[n], p ? as_rvhdr(p) : nullptr);
  }
  cmo* script = cmdscript_loadfile_by_name(ENDING_SCRIPT_SLOT, ENDINGS_SCRIPT);
  const s32 function = script ? get_script_function_by_name(script, row->function) : 0;
  rvhdr* data = nullptr;
  rvproc* runner = function ? _create_rvproc_generic_bigstack(PID_ENDING_SCRIPT, PRIORITY,
                                                              p_ending_script_in_proc,
                                                              sizeof(ending_script_pdata), &data)
                            : nullptr;
  if (runner && data) {
    auto* d = reinterpret_cast<ending_script_pdata*>(data);
    d->script = script;
    d->function = function;
    set_process_as_scriptable(runner);
  } else {
    OSReport("duelforge: the ending of character %d has no script function \"%s\"\n",
             int(character), row->function);
  }
  // When no runner was made, no process has this id, so the loop ends at once and the clean-up
  // follows.
  while (find_rvproc_pid(PID_ENDING_SCRIPT)) {
    if (skip_pressed()) {
      turn_controllers_off();
      fade_to_black(8, 1);
      // Outside the gallery this process must die after the jump, or it would go on to the
      // clean-up and to the caller's own jump.
      if (rv_mode_of_play() != MODE_OF_PLAY_VAULT_GALLERY) {
        gamelogic_jump(JUMP_CREDITS, p_credits_screen);
        rvproc_die();
      }
      turn_controllers_on();
      destroy_rvprocs_pid(PID_ENDING_SCRIPT);
      destroy_rvprocs_pid(PID_TEXT_WINDOW);
      snd_stop_all();
      break;
    }
    rvproc_sleep(1.0f);
  }
  clean_up_ending();
}

f32 p_character_ending_sequence() {
  set_section_memory_scheme(SMM_OSSARY);
  if (char_for_ending != NO_ENDING_CHARACTER) run_ending(char_for_ending);
  fade_to_black(15, 1);
  gamelogic_jump(JUMP_CREDITS, p_credits_screen);
  return -1.0f;
}

// ---- The credits --------------------------------------------------------------------------------

namespace {

// Speed is in pixels per tick; the accumulator keeps the fraction of a pixel not yet moved.
struct scrolling_pdata {
  rvhdr hdr;
  f32 speed;
  f32 accumulator;
};

s32 counted;
void count_line(rvhdr* item) {
  if (item->vtbl == &vtbl_rvpdata_string_obj &&
      reinterpret_cast<rvpdata_string_obj*>(item)->id == CREDITS_LINE_ID)
    ++counted;
}

// The list holds other screen objects too, so the vtable is checked before the cast and the id
// after it. A line that reaches CREDITS_BOTTOM is destroyed, and that is how the count
// p_credits_screen waits on falls to zero.
void move_line(rvhdr* item) {
  if (item->vtbl != &vtbl_rvpdata_string_obj) return;
  auto* line = reinterpret_cast<rvpdata_string_obj*>(item);
  if (line->id != CREDITS_LINE_ID) return;
  if (++line->y >= CREDITS_BOTTOM) rvhdr_destroy(item);
}

// Does one scroll step and asks to run again a tick later. Its process has no stack, so the
// fraction between steps lives in the process data.
f32 p_scrolling_text() {
  auto* d = reinterpret_cast<scrolling_pdata*>(pdata_of_proc(aproc));
  if (d) scroll_text_strings(&d->accumulator, d->speed);
  return 1.0f;
}

f32 p_early_out_monitor() {
  for (;;) {
    for (s32 player = 0; player < 2; ++player) {
      const s32 port = g_game_info.players[player].port;
      if (port >= 0 && port < PORT_COUNT && check_switch(port, ROW_SKIP)) {
        fade_to_black(8, 1);
        gamelogic_jump(JUMP_MENUS, p_main_menu);
        return -1.0f;
      }
    }
    rvproc_sleep(1.0f);
  }
}

rvpdata_string_obj* credits_line(const char* text, s32 right_edge, s32 style) {
  rvpdata_string_obj* line =
      string_right_xy(CREDITS_LINE_ID, ENDING_FONT, text, right_edge, CREDITS_TOP, CREDITS_LAYER);
  if (line && style == 1) {
    const u8 yellow[4] = {255, 255, 0, 255};
    pfxfont_set_string_color(&line->string, yellow);
  }
  return line;
}

}  // namespace

s32 count_scrolling_text_strings() {
  counted = 0;
  apply_to_rvlist(count_line, &screen_obj_list);
  return counted;
}

// Moves the credits lines by one pixel at most per call. At speed 0.5 the accumulator reaches 0.5,
// then 1.0, so they move on every second call; what exceeds 1 carries over.
void scroll_text_strings(f32* accumulator, f32 speed) {
  *accumulator += speed;
  if (*accumulator < 1.0f) return;
  *accumulator -= 1.0f;
  apply_to_rvlist(move_line, &screen_obj_list);
}

// Both texts are right-aligned, the first ending at the middle of the screen and the second 32
// pixels before its right edge. Either may be null, which leaves its column empty.
void credits_place_text(const char* first, const char* second, s32 style) {
  if (second) credits_line(second, screen_width - 32, style);
  if (first) credits_line(first, screen_width / 2, style);
}

// The sleep spaces the lines: p_scrolling_text moves this one down before the script can add the
// next at the top.
void credits_add_text(const char* first, const char* second, s32 style) {
  credits_place_text(first, second, style);
  rvproc_sleep(f32(CREDITS_LINE_SLEEP));
}

f32 p_credits_screen() {
  enter_ending_mode();
  if (rv_mode_of_play() == MODE_OF_PLAY_PUZZLE)
    SERVICE(menu_services, load_puzzle_champion_screen)();
  snd_req(CREDITS_SOUND);
  load_screen(CREDITS_SCREEN, CREDITS_SLOT, nullptr, 1);
  rvhdr* data = nullptr;
  // Started before the script, because the lines must already be moving while credits_add_text
  // sleeps between them.
  if (_create_rvproc_generic_nostack(PID_SCROLLING, PRIORITY, p_scrolling_text,
                                     sizeof(scrolling_pdata), &data) &&
      data) {
    auto* d = reinterpret_cast<scrolling_pdata*>(data);
    d->speed = 0.5f * rv_game_speed();
    d->accumulator = 0.0f;
  }
  _create_rvproc_generic_tinystack(PID_EARLY_OUT, PRIORITY, p_early_out_monitor, 0, nullptr);
  if (rv_file_table* endings = SERVICE(menu_services, endings_file_table)()) load_ssf(endings);
  // The script runs in this process, so the wait for the remaining lines begins only after it has
  // added its last. Without a script there are no lines and the wait ends at once.
  if (cmo* script = cmdscript_loadfile_by_name(ENDING_SCRIPT_SLOT, CREDITS_SCRIPT)) {
    cmdscript_setup_execution(script, 1);
    cmdscript_execute(script);
  } else {
    OSReport("duelforge: \"%s\" is not on this disc; the credits show nothing\n", CREDITS_SCRIPT);
  }
  while (count_scrolling_text_strings() > 0) rvproc_sleep(1.0f);
  fade_to_black(8, 1);
  rvproc_sleep(60.0f);
  // The monitor ends before the final jump, so that a late press can't make it jump to the menu as
  // well.
  destroy_rvprocs_pid(PID_EARLY_OUT);
  fade_to_black(8, 1);
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  return -1.0f;
}
