// attract.cpp -- the attract mode: its entry, the legal screen, the loop over the pages and each
// page, the demonstration's START, and the bios.

#include "frontend/attract/attract.h"

#include <cstdio>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "df_sample_disc.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "frontend/menus/menus.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "puzzle/puzzle.h"
#include "saves/card/memcard.h"
#include "saves/screens/screens.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/twod/twod.h"

s32 atm_current_page = 0;
s32 atm_logo_tapped_out = 0;
s32 atm_movie_tapped_out = 0;
s32 memcard_boot_screen_displayed = 0;
s32 next_bio_screen = -1;
item atm_press_start_text = {};
item atm_press_start_process = {};
s32 atm_title_ticks = 0;

atm_page* const atm_list[ATM_PAGES] = {
    atm_halvren_logo, atm_intro_movie,  // 0, 1
    atm_rvcp_logo,    atm_demo_fight,  atm_quad_movie,  atm_demo_chess,  atm_bio_screen,
    atm_demo_puzzle,  atm_rvcp_logo,   atm_demo_fight,  atm_quad_movie,  atm_demo_chess,
    atm_bio_screen,   atm_demo_puzzle, atm_rvcp_logo,   atm_demo_fight,  atm_quad_movie,
    atm_demo_chess,   atm_bio_screen,  atm_demo_puzzle, atm_rvcp_logo,   atm_demo_fight,
    atm_quad_movie,   atm_demo_chess,  atm_bio_screen,  atm_demo_puzzle,
};

// The characters in the bios' order, each with its picture and alternate picture
// ("bio_cNN.sec", "bio_cNN_alt.sec") and its speech; the texts are rows 2n and 2n + 1 of the bio
// string bank.
#define BIO(n, id) \
  { "bio_c" #id ".sec", "bio_c" #id "_alt.sec", BIO_SPEECH_FIRST + (n), id, 2 * (n), 2 * (n) + 1 }
const bio_file_row bio_file_table[BIO_ROWS] = {
    BIO(0, 30),  BIO(1, 31),  BIO(2, 7),   BIO(3, 1),   BIO(4, 10),  BIO(5, 22),  BIO(6, 24),
    BIO(7, 6),   BIO(8, 14),  BIO(9, 11),  BIO(10, 21), BIO(11, 19), BIO(12, 12), BIO(13, 18),
    BIO(14, 20), BIO(15, 16), BIO(16, 9),  BIO(17, 4),  BIO(18, 5),  BIO(19, 23), BIO(20, 0),
    BIO(21, 25), BIO(22, 8),  BIO(23, 27), BIO(24, 3),  BIO(25, 15),
};
#undef BIO

namespace {

constexpr s32 FADE_TICKS = 8;
constexpr s32 BIO_FADE_TICKS = 12;
constexpr s32 PRESS_FADE_TICKS = 4;
constexpr s32 START_FADE_TICKS = 12;
constexpr s32 START_WAIT_TICKS = 15;
constexpr f32 START_SOUND_VOLUME = 1.5f;
constexpr s32 BIO_PRESS_WAIT_TICKS = 45;
constexpr s32 TITLE_RANDOM_RANGE = 500;
constexpr s32 PICTURE_LAYER = 30;
constexpr s32 TEXT_LAYER = 29;
constexpr s32 TITLE_TEXT_Y = 65;
constexpr s32 BIO_TEXT_X = 166, BIO_TEXT_Y = 46;
constexpr s32 HALF_WIDTH = 512;
constexpr s32 PICTURES_LEFT = -64;  // the halves of a 768-pixel picture on a 640-pixel screen
constexpr s32 BIO_PICTURE_WIDTH = 768;
constexpr s32 BIO_PART_A_ID = 0x4006, BIO_PART_B_ID = 0x4007;
constexpr s32 BIO_WRAP_WIDTH = 330;
constexpr f32 BIO_TEXT_LEFT = 0.42f;
constexpr f32 BIO_TEXT_TOP = 0.92f, BIO_TEXT_BOX = 0.80f;
constexpr s32 SOUND_BANKS_MENUS = 1;

[[noreturn]] void jump_and_end(s32 mode, rvproc_entry* entry) {
  gamelogic_jump(mode, entry);
  rvproc_die();  // gamelogic_jump does not return from a process's turn
}

[[noreturn]] void back_to_the_loop() { jump_and_end(JUMP_ATTRACT, p_atm_loop); }

// The title page follows: the next page is 2 and the cycle counts one more.
void next_page_is_the_title() { atm_reset_current_page(2); }

void clear_press_start() {
  item_clear(&atm_press_start_text);
  item_clear(&atm_press_start_process);
}

// What every page does first; `full` is false for the bio, which keeps the memory scheme, the
// game state, the players, the ladder and the sound banks as they are.
void common_page_set_up(bool full) {
  if (full) set_section_memory_scheme(SMM_ATTRACT);
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  if (full) {
    for (plyr_info_struct& info : g_game_info.players) {
      info.character = NO_CHARACTER;
      info.pdata = nullptr;
      info.obj = nullptr;
    }
  }
  set_mode_of_play(MODE_OF_PLAY_MENUS);
  atm_logo_tapped_out = atm_movie_tapped_out = 0;
  if (full) {
    push_game_state(GAME_STATE_ATTRACT);
    for (plyr_info_struct& info : g_game_info.players) info.control_state = PLYR_CONTROL_COMPUTER;
    g_game_info.human_players = 0;
    SERVICE(menu_services, one_player_ladder_init)();
    setup_sound_banks(SOUND_BANKS_MENUS);
  }
  clear_press_start();
  load_font(0);
  turn_controllers_on();
}

// A picture's halves (items 0 and 1 of the file) placed side by side at the top of the screen.
void place_halves(u32 file) {
  load_2d_pfxobj_xy(ATM_ART_SLOT, ATM_PICTURE_ID, file << 16, 0, PICTURES_LEFT, 0, PICTURE_LAYER);
  load_2d_pfxobj_xy(ATM_ART_SLOT, ATM_PICTURE_ID, file << 16 | 1, 0, PICTURES_LEFT + HALF_WIDTH, 0,
                    PICTURE_LAYER);
}

// The press-start text that a flasher shows and hides, at (x, y).
void start_press_start(rvproc_entry* flasher, s32 x, s32 y) {
  rvpdata_string_obj* text =
      string_center_xy(ATM_PRESS_START_ID, 0, get_string(ATM_PRESS_START_STRING), x, y, TEXT_LAYER);
  if (!text) return;
  item_set(&atm_press_start_text, &text->hdr);
  if (rvproc* p =
          _create_rvproc_generic_tinystack(PID_ATM_FLASH, ATM_FLASH_PRIORITY, flasher, 0, nullptr))
    item_set(&atm_press_start_process, &p->hdr);
}

f32 flash_press_start() {
  for (bool shown = true;; shown = !shown) {
    auto* text = reinterpret_cast<rvpdata_string_obj*>(item_check(&atm_press_start_text));
    if (!text) break;
    if (shown)
      unhide_string_obj(text);
    else
      hide_string_obj(text);
    rvproc_sleep(f32(ATM_FLASH_TICKS));
  }
  item_clear(&atm_press_start_process);
  return -1.0f;
}

void destroy_press_start() {
  item_destroy(&atm_press_start_process);
  item_destroy(&atm_press_start_text);
}

// A movie page: the movie with its tap-out callback. 0 when it could not be played.
s32 movie_page(s32 movie, movie_skip_fn* tapout) { return play_movie(movie, tapout); }

bool puzzle_display_runs() { return __mini_game_display_ctrl != 0; }

// Whether the disc holds the player's character in his costume.
bool character_on_disc(const plyr_info_struct& info) {
  if (info.character < 0 || info.character >= CHARACTER_COUNT) return false;
  const player_data_row& row = global_player_data[info.character];
  const bool alternate = (info.flags[0] & PLYR_ALT_COSTUME) != 0;
  return row.script && (alternate ? row.alt_table : row.table);
}

// Random fighters for a demonstration, drawn again (a bounded number of times) while the disc
// lacks one: a disc with a few characters still shows them fight.
constexpr s32 DEMO_FIGHTER_DRAWS = 100;
constexpr u32 DEMO_COSTUME_ODDS = 4;
void random_demo_fighters() {
  rnd_plyrs();
  bool redrawn = false;
  for (plyr_info_struct& info : g_game_info.players)
    for (s32 draw = 0; draw < DEMO_FIGHTER_DRAWS && !character_on_disc(info); ++draw) {
      draw_random_character(&info, DEMO_COSTUME_ODDS);
      redrawn = true;
    }
  if (redrawn) SERVICE(fighter_services, resolve_alternate_palettes)(&g_game_info.players[1]);
}

}  // namespace

s32 atm_button_pressed() {
  return check_switch_edge_any_pad(ROW_START) || check_switch_edge_any_pad(ROW_RDN);
}

// ---- The loop
// -----------------------------------------------------------------------------------

void atm_reset_current_page(s32 page) {
  atm_current_page = page;
  ++g_game_info.attract_page;
}

f32 p_attract_mode() {
  common_page_set_up(true);
  if (memcard_boot_screen_displayed) jump_sleep(p_atm_loop, 0.0f);

  // The legal screen, once per power-on.
  load_ssf(attract_file_table);
  unload_section_slot(ATM_ART_SLOT);
  load_art_section_language(ATM_ART_SLOT, &sec_legal_screen);
  place_halves(ATM_LEGAL_FILE);
  turn_camera_on();
  fade_from_black(FADE_TICKS, 1);
  rvproc_sleep(f32(ATM_LEGAL_TICKS));
  fade_to_black(FADE_TICKS, 1);
  destroy_fade_box();
  turn_camera_off();
  delete_screen_obj_oid(ATM_PICTURE_ID);
  memcard_boot_screen_displayed = 1;
  jump_and_end(JUMP_MENUS, p_player_profile_boot_screen_entry_point);
}

f32 p_atm_loop() {
  for (plyr_info_struct& info : g_game_info.players) {
    unassign_player(&info);
    info.control_state = PLYR_CONTROL_COMPUTER;
  }
  push_game_state(GAME_STATE_ATTRACT);
  if (atm_current_page >= ATM_PAGES || atm_current_page < 0) {
    atm_current_page = 1;  // the maker's logo is shown once per power-on
    ++g_game_info.attract_page;
  }
  atm_page* page = atm_list[atm_current_page++];
  page();
  back_to_the_loop();  // a page leaves by its jump; one that returns goes on with the next
}

// ---- Movies
// -------------------------------------------------------------------------------------

s32 atm_rvq_logo_tapout(MoviePlayerSetup*) {
  scan_switches();
  if (!atm_button_pressed()) return 0;
  atm_logo_tapped_out = 1;
  turn_controllers_off();
  return 1;
}

s32 atm_movie_tapout(MoviePlayerSetup*) {
  scan_switches();
  if (!atm_button_pressed()) return 0;
  atm_movie_tapped_out = 1;
  return 1;
}

void atm_halvren_logo() {
  movie_page(ATM_MOVIE_LOGO, atm_movie_tapout);
  turn_controllers_off();
  back_to_the_loop();
}

void atm_intro_movie() {
  movie_page(ATM_MOVIE_INTRO, atm_movie_tapout);
  turn_controllers_off();
  back_to_the_loop();
}

void atm_quad_movie() {
  movie_page(ATM_MOVIE_MONTAGE, atm_movie_tapout);
  turn_controllers_off();
  if (atm_movie_tapped_out) next_page_is_the_title();
  back_to_the_loop();
}

// ---- The title
// ----------------------------------------------------------------------------------

void atm_rvcp_logo() {
  const s32 movie = rv_language() == LANGUAGE_FRENCH ? ATM_MOVIE_TITLE_FRENCH : ATM_MOVIE_TITLE;
  if (!movie_page(movie, atm_rvq_logo_tapout)) atm_old_rvcp_logo();
  turn_controllers_off();
  turn_display_off();
  if (atm_logo_tapped_out) jump_and_end(JUMP_MENUS, p_main_menu);
  back_to_the_loop();
}

f32 p_flash_atm_text() { return flash_press_start(); }

void atm_old_rvcp_logo() {
  common_page_set_up(true);
  load_ssf(attract_file_table);
  unload_section_slot(ATM_ART_SLOT);
  load_art_section(ATM_ART_SLOT, &sec_attract);
  start_press_start(p_flash_atm_text, screen_width / 2, TITLE_TEXT_Y);
  rvproc_sleep(1.0f);
  place_halves(ATM_TITLE_FILE);
  load_font(0);
  turn_camera_on();
  fade_from_black(FADE_TICKS, 1);
  for (atm_title_ticks = 0; atm_title_ticks < ATM_TITLE_TICKS; ++atm_title_ticks) {
    (void)randu0(TITLE_RANDOM_RANGE);  // keeps the random numbers where a press would find them
    if (atm_button_pressed()) {
      turn_controllers_off();
      destroy_press_start();
      g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
      reset_game_speed();
      snd_req(SOUND_ATM_PRESS);
      fade_to_black(PRESS_FADE_TICKS, 1);
      turn_display_off();
      jump_and_end(JUMP_MENUS, p_main_menu);
    }
    rvproc_sleep(1.0f);
  }
  fade_to_black(FADE_TICKS, 1);
  turn_display_off();
  back_to_the_loop();
}

// ---- Demonstrations
// -----------------------------------------------------------------------------

void atm_demo_fight() {
  random_demo_fighters();
  g_game_info.bgnd.bgnd_row = get_next_bgnd();
  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  b_game_timer_off = 0;
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  jump_and_end(JUMP_FIGHT, p_gamelogic);
}

void atm_demo_chess() {
  random_demo_fighters();
  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME);
  jump_and_end(JUMP_BOARD_GAME, p_rv_chess);
}

void atm_demo_puzzle() {
  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  jump_and_end(JUMP_PUZZLE, p_puzzle_fighter);
}

f32 p_atm_start_button() {
  if (!(g_game_info.flags[4] & GI4_ATTRACT_DEMO)) return -1.0f;
  if (puzzle_display_runs()) {
    xfer_puzzle_exit(0);
    return -1.0f;
  }
  turn_controllers_off();
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  aproc->flags |= RVPROC_RUN_PAUSED;  // this process goes on while all others wait
  pause_procs(1);
  snd_req_vol(SOUND_ATM_START, START_SOUND_VOLUME);
  rvproc_sleep(f32(START_WAIT_TICKS));
  fade_to_black(START_FADE_TICKS, 1);
  pause_procs(0);
  next_page_is_the_title();
  back_to_the_loop();
}

// ---- Bios
// ---------------------------------------------------------------------------------------

s32 next_unlocked_bio_row(s32 start, u64 unlocked) {
  if (start < 0 || start >= BIO_ROWS) start = 0;
  for (s32 step = 0; step < BIO_ROWS; ++step) {
    const s32 row = (start + step) % BIO_ROWS;
    if (unlocked >> bio_file_table[row].character & 1) return row;
  }
  return -1;
}

rvpdata_string_obj* put_bio_text(s32 character, s32 alternate) {
  const bio_file_row* row = nullptr;
  for (const bio_file_row& r : bio_file_table)
    if (r.character == character) row = &r;
  if (!row) return nullptr;
  const u32 id = u32(alternate ? row->alternate_text : row->text) | BIO_STRING_BANK;
  const char* text = get_string_by_id(id);
  const pfxfont_font* font = load_font(BIO_FONT);
  if (!text || !font) return nullptr;
  // The text's box (y upward): its top at 0.92 of the screen's height, 0.80 of the height tall;
  // the text hangs from the box's top.
  const s32 top = s32(f32(screen_height) * BIO_TEXT_TOP);
  const s32 box = s32(f32(screen_height) * BIO_TEXT_BOX);
  rvpdata_string_obj* obj =
      create_wrapped_string(BIO_TEXT_ID, font, text, s32(f32(screen_width) * BIO_TEXT_LEFT), top,
                            BIO_WRAP_WIDTH, box, 0, 0);
  if (!obj) return nullptr;  // white, as a new string is
  insert_2d_obj(&obj->hdr);
  return obj;
}

f32 p_bio_press_start_flasher() { return flash_press_start(); }

void atm_bio_screen() {
  common_page_set_up(false);
  load_font(0);
  // The page keeps the memory scheme it finds, unless that scheme has no menu art slot (after a
  // board game or a fight demonstration): then the attract mode's.
  const s32 scheme = get_current_section_memory_scheme();
  if (scheme != SMM_ATTRACT && scheme != SMM_MENU) set_section_memory_scheme(SMM_ATTRACT);
  if (next_bio_screen < 0) next_bio_screen = randu0(BIO_ROWS);
  const s32 row = next_unlocked_bio_row(next_bio_screen, gp_data.bios);
  if (row < 0) return;  // no bio is open: the loop goes on with the next page
  const bio_file_row& bio = bio_file_table[row];
  const bool alternate = randu0(2) == 0 && (gp_data.alternate_bios >> bio.character & 1);
  next_bio_screen = (row + 1) % BIO_ROWS;

  start_press_start(p_bio_press_start_flasher, BIO_TEXT_X, BIO_TEXT_Y);

  load_ssf(bio_text_file_table);
  cmdscript_loadfile_language_by_name(s32(BIO_STRING_BANK >> 16) - 1, "bio_strings_eng.rvb");
  load_ssf(bios_file_table);
  unload_section_slot(ATM_ART_SLOT);
  load_art_section(ATM_ART_SLOT, &sec_eu_biofont);
  load_font(BIO_FONT);
  add_art_section_by_name_async(ATM_ART_SLOT, alternate ? bio.alternate_picture : bio.picture);
  wait_for_slot_load(ATM_ART_SLOT);

  put_bio_text(bio.character, alternate ? 1 : 0);
  const s32 left = (screen_width - BIO_PICTURE_WIDTH) / 2;
  load_named_2d_pfxobj_xy(ATM_ART_SLOT, BIO_PART_A_ID, "PART_A", 0, left, 0, PICTURE_LAYER);
  load_named_2d_pfxobj_xy(ATM_ART_SLOT, BIO_PART_B_ID, "PART_B", 0, left + HALF_WIDTH, 0,
                          PICTURE_LAYER);
  turn_camera_on();
  fade_from_black(BIO_FADE_TICKS, 1);
  for (s32 tick = 0; tick < ATM_BIO_TICKS; ++tick) {
    if (tick == ATM_BIO_SPEECH_TICK && bio.speech != BIO_SOUND_NONE) snd_req(bio.speech);
    if (atm_button_pressed()) {
      next_page_is_the_title();
      snd_req(SOUND_ATM_PRESS);
      rvproc_sleep(f32(BIO_PRESS_WAIT_TICKS));
      break;
    }
    rvproc_sleep(1.0f);
  }
  fade_to_black(BIO_FADE_TICKS, 1);
  back_to_the_loop();
}

// ---- Install
// ------------------------------------------------------------------------------------

void attract_install() {
  main_loop_services.p_attract_mode = p_attract_mode;
  round_services.p_atm_loop = p_atm_loop;
  rv_services.atm_reset_current_page = atm_reset_current_page;
  pads_services.p_atm_start_button = p_atm_start_button;
}
