// attract.h -- the attract mode: what the console shows while nobody plays. At power-on the legal
// screen and the memory-card boot screen, then an endless cycle of pages, each a game mode of its
// own entered with gamelogic_jump and left the same way back to the attract loop: the maker's
// logo, the introduction, the title (where START opens the main menu), demonstration fights,
// board games and puzzles the computer plays, a movie montage and the character bios.
#pragma once

#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "platform/types.h"

struct MoviePlayerSetup;
struct rvpdata_string_obj;

// ---- Pages
// --------------------------------------------------------------------------------------

constexpr s32 ATM_PAGES = 26;
// A page: it runs in the attract mode's process and leaves only by gamelogic_jump.
typedef void atm_page();
// The pages in their order: 0 the maker's logo (shown once per power-on), 1 the introduction,
// then four times over the title, a demonstration fight, the movie montage, a demonstration board
// game, a character bio and a demonstration puzzle.
extern atm_page* const atm_list[ATM_PAGES];

void atm_halvren_logo();
void atm_intro_movie();
void atm_rvcp_logo();
void atm_old_rvcp_logo();
void atm_demo_fight();
void atm_quad_movie();
void atm_demo_chess();
void atm_bio_screen();
void atm_demo_puzzle();

// The movies the pages play: rows of the movie table.
constexpr s32 ATM_MOVIE_INTRO = 4;
constexpr s32 ATM_MOVIE_TITLE = 41;
constexpr s32 ATM_MOVIE_LOGO = 42;
constexpr s32 ATM_MOVIE_MONTAGE = 43;
constexpr s32 ATM_MOVIE_TITLE_FRENCH = 44;
constexpr s32 LANGUAGE_FRENCH = 3;

// ---- State
// --------------------------------------------------------------------------------------

extern s32 atm_current_page;               // the next page to run; 0 at power-on
extern s32 atm_logo_tapped_out;            // set by atm_rvq_logo_tapout
extern s32 atm_movie_tapped_out;           // set by atm_movie_tapout
extern s32 memcard_boot_screen_displayed;  // 1 once the legal and boot screens were shown
extern s32 next_bio_screen;                // the bio row to show next; -1 at power-on
extern item atm_press_start_text;          // the flashing press-start text, and its process
extern item atm_press_start_process;
// Ticks the fallback title has counted since its pictures came up (its presses are taken while
// this is below ATM_TITLE_TICKS).
extern s32 atm_title_ticks;

constexpr s32 ATM_LEGAL_TICKS = 300;
constexpr s32 ATM_TITLE_TICKS = 1800;
constexpr s32 ATM_BIO_TICKS = 1800;
constexpr s32 ATM_BIO_SPEECH_TICK = 45;
constexpr s32 ATM_FLASH_TICKS = 20;
constexpr s32 PID_ATM_FLASH = 0x2005;
constexpr s32 ATM_FLASH_PRIORITY = 31;
constexpr s32 ATM_PRESS_START_STRING = 1;  // the built-in text row of "press start"
constexpr s32 ATM_PRESS_START_ID = 0x2010;
constexpr s32 ATM_PICTURE_ID = 0x2018;
constexpr s32 ATM_ART_SLOT = 0x90046;
constexpr s32 SOUND_ATM_START = 6821;  // START during a demonstration, at volume 1.5
constexpr s32 SOUND_ATM_PRESS = 6983;  // a press on the title or a bio
// The art ids of the pictures' halves: the file id in the upper half, the item in the lower.
constexpr u32 ATM_LEGAL_FILE = 0x17E;
constexpr u32 ATM_TITLE_FILE = 0x146;

// The two buttons that leave a page: START and the bottom face button.
s32 atm_button_pressed();

// ---- Entries
// ------------------------------------------------------------------------------------

// The first game-mode process (the start-up makes it) and the one other modes jump to when they
// end into the attract mode: the common set-up, then the legal and boot screens once per
// power-on, else straight into the loop.
f32 p_attract_mode();
// Runs the next page (page 0 is shown once: the cycle wraps to 1).
f32 p_atm_loop();
// The next page becomes `page`, and the attract cycle counts one more.
void atm_reset_current_page(s32 page);
// Per-frame callbacks of play_movie: a new press of START or the bottom face button on any pad
// sets the tap-out flag (the logo's also turns the controllers off) and returns 1, ending the
// movie.
s32 atm_rvq_logo_tapout(MoviePlayerSetup* setup);
s32 atm_movie_tapout(MoviePlayerSetup* setup);
// START or confirm during a demonstration: to the title page (a puzzle is asked to leave).
f32 p_atm_start_button();
// The fallback title's flashing text.
f32 p_flash_atm_text();
f32 p_bio_press_start_flasher();

// ---- Bios
// ---------------------------------------------------------------------------------------

constexpr s32 BIO_ROWS = 26;
constexpr u32 BIO_STRING_BANK = 0x20000;
constexpr s32 BIO_TEXT_ID = 0x9017;
constexpr s32 BIO_FONT = 16;
constexpr s32 BIO_SOUND_NONE = -1;
// The bios' speech: the front end bank's last BIO_ROWS sound ids, one a row in the table's order
// (the front end bank is loaded with the menus' sound-bank set, which the attract mode runs in).
constexpr s32 BIO_SPEECH_FIRST = 3730;
// A bio: the section names of its picture and alternate picture, the speech sound (or
// BIO_SOUND_NONE), the character (also its bit in the bio unlock masks) and the text ids of the
// bio and the alternate bio in the bio string bank.
struct bio_file_row {
  const char* picture;
  const char* alternate_picture;
  s32 speech;
  s32 character;
  s32 text;
  s32 alternate_text;
};
extern const bio_file_row bio_file_table[BIO_ROWS];
// The row of the bio to show from `start`: the first whose character's bit is set in `unlocked`,
// stepping forward and wrapping after the last row, at most BIO_ROWS rows; -1 when none is.
s32 next_unlocked_bio_row(s32 start, u64 unlocked);
// The bio text object of a character (the alternate bio when `alternate`), inserted in the 2D
// list; null when the character has no row or its text is not loaded.
rvpdata_string_obj* put_bio_text(s32 character, s32 alternate);

// Fills the entries the attract mode provides: the first top-level process, the loop a
// demonstration returns to, the page reset and the demonstration's START.
void attract_install();
