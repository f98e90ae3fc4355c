// vault.h -- the prize tables of the vault and of the adventure's chests: 40-byte records followed
// by a blob of texts in the current language, read from a language variant of a disc file.
#pragma once

#include <cstddef>

#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"
#include "platform/console_memory.h"
#include "platform/types.h"
#include "saves/card/memcard.h"

struct rvobj;
struct rvpdata_anim;
struct rvpdata_screen_obj;
struct rvpdata_string_obj;
struct rvproc;

// A prize: what it costs, what it shows and what it unlocks. Big-endian on the disc; in memory the
// two text fields point into the loaded blob.
struct coffin_item {
  s32 label_depth;  // 4: the labels stand further forward
  s32 price;        // currency amount; the key's number for kind 6
  s32 currency;     // 0..5 a wallet kind, 6 an adventure key
  s32 art_entry;    // row of the prize art bundle, the thumbnail's item
  s32 prize_kind;   // 0..63; -1 once loaded when the file's kind was out of range
  addr32<const char> blurb;
  s32 award_sound;  // 0..2 into the award sounds; -1 once loaded when out of range
  s32 unlock_type;  // 0 none, 1..19 unlock masks, 20 movie, 100..105 currency
  s32 unlock_id;
  addr32<const char> description;
};
static_assert(sizeof(coffin_item) == 40);
static_assert(offsetof(coffin_item, blurb) == 0x14 && offsetof(coffin_item, description) == 0x24);

constexpr s32 PRIZE_KINDS = 64;
constexpr s32 AWARD_SOUNDS = 3;
constexpr s32 COFFIN_ITEMS = 439;
constexpr s32 CHEST_ITEMS = 73;

// Reads count records and the text blob after them from the language variant of record (a member
// of the current bundle) into two blocks of the wave heap. Returns 1 at once when *loaded is set;
// otherwise 1 with *table, *blob and *loaded set, or 0 with a report and nothing kept when the file
// is missing, shorter than its records, unreadable or memory runs out. Text offsets past the blob
// point at its end (an empty text), the blob always ends in a terminator, and a prize kind or award
// sound out of its range reads -1.
s32 load_binary_data(rv_file_info* record, coffin_item** table, char** blob, s32* loaded,
                     s32 count);
// The same over an image in memory (the file's bytes), for the loader and its tests.
s32 parse_binary_data(const u8* image, u32 length, coffin_item** table, char** blob, s32 count);
// Frees what a load made and clears the three.
void unload_binary_data(coffin_item** table, char** blob, s32* loaded);

// The vault's item table while a vault or gallery visit has it loaded.
extern coffin_item* coffin_data;
extern char* coffin_texts;
extern s32 ossary_data_loaded;
extern s32 gallery_data_loaded;
// The table's record: "ossarydata.bin" of the vault's bundle (null until the bundle is opened).
rv_file_info* ossary_data_record();

// ---- The vault: keys ----------------------------------------------------------------------------
// A walk through a graveyard of 20 x 20 coffins, one prize each; the player steps from coffin to
// coffin and buys the one in front of him with a wallet currency or an adventure key.
// docs/vault.md describes the mode.

constexpr s32 OSSARY_ROWS = 20;
constexpr s32 OSSARY_COLUMNS = 20;
constexpr s32 OSSARY_GRID_ITEMS = OSSARY_ROWS * OSSARY_COLUMNS;  // items 0..399
constexpr s32 OSSARY_KEY_CURRENCY = 6;

// The vault arena's one-column table "tarvel_keys" of n rows: key k (1..n - 2) is held when bit
// rows[k] - rows[0] - 1 of the adventure part's key array is set.
struct ossary_keys {
  const s32* rows;  // null: no table, and no key is ever held
  s32 row_count;
};
// The key array is the adventure part's inventory, a bit per pickup item: keys are pickups.
constexpr s32 OSSARY_KEY_ARRAY_BITS = 8 * s32(sizeof(tarvel_profile::inventory));
s32 ossary_last_key(const ossary_keys& keys);  // n - 2, 0 without a table
// 1 when key k is held; never for 0, past the last key or a bit outside the array.
s32 ossary_key_held(const ossary_keys& keys, const tarvel_profile* tarvel, s32 k);
// Sets or clears key k's bit; nothing for a number that names no key.
void ossary_set_key(const ossary_keys& keys, tarvel_profile* tarvel, s32 k, s32 on);
// The first item 1..399 of key currency whose key is held and that is not bought; 0 = none (item
// 0 is never offered). None without a loaded table.
s32 ossary_find_key_coffin(const coffin_item* table, const ossary_keys& keys,
                           const player_profile* profile, const tarvel_profile* tarvel);
// The key hint's cell code: the row's and the column's letters (A for 0), "%c%c".
void ossary_cell_code(s32 item, char out[3]);

// ---- The vault: the cursor ----------------------------------------------------------------------
enum ossary_direction : s32 {  // in the order a first new press is taken
  OSSARY_NONE = -1,
  OSSARY_RIGHT = 0,
  OSSARY_LEFT = 1,
  OSSARY_UP = 2,
  OSSARY_DOWN = 3,
};
constexpr f32 OSSARY_CAMERA_HEIGHT = 4.4f;
// The camera's resting place for a cell: (3 c - 28.5, 4.4, 55 - 5 r).
RVVECTOR ossary_cell_camera(s32 row, s32 column);
// Moves the camera destination one cell and the cursor with it: 1, or 0 with nothing changed
// when the step would leave the grid (judged on the destination, as the camera stands there).
s32 ossary_step(s32 direction, RVVECTOR* destination, s32* row, s32* column);

// Held-direction repeat: the first press steps at once, the next step comes after 31 ticks held,
// then one every 6.
constexpr s32 OSSARY_REPEAT_PASS = 30;
constexpr s32 OSSARY_REPEAT_RESET = 25;
struct ossary_latch {
  s32 direction;  // ossary_direction
  s32 counter;
};
// One tick of the latch given what is held and newly pressed (bit d for direction d). Answers
// the direction to step (OSSARY_NONE for no step) and sets *released when the latched direction
// was let go this tick.
s32 ossary_latch_tick(ossary_latch* latch, u32 held, u32 pressed, s32* released);

// ---- The vault: buying and the wallet -------------------------------------------------------
// 1 when the profile can pay for the item: its key held, or a wallet count of at least the price.
s32 ossary_can_pay(const coffin_item& item, const ossary_keys& keys, const player_profile* profile,
                   const tarvel_profile* tarvel);
// Marks the purchase of grid item i: its vault bit, and the unlock mark for types 1..19 (the
// profile's marks know types 1..10; types 11..19 mark nothing, the coffin is still paid for).
void ossary_mark_bought(player_profile* profile, const coffin_item& item, s32 i);
// Undoes ossary_mark_bought.
void ossary_unmark_bought(player_profile* profile, const coffin_item& item, s32 i);

// The wallet panel's motion: 6 pixels a tick between y -100 (closed) and 0 (open); the counts
// follow between -66 and 34.
constexpr f32 WALLET_CLOSED_Y = -100.0f, WALLET_OPEN_Y = 0.0f;
constexpr f32 WALLET_COUNT_CLOSED_Y = -66.0f, WALLET_COUNT_OPEN_Y = 34.0f;
constexpr f32 WALLET_STEP = 6.0f;
constexpr s32 WALLET_OPEN_TICKS = 120;
struct ossary_wallet {
  f32 panel_y, count_y;
  s32 timer;  // ticks the panel stays open after the button is let go
  s32 open;
};
// One tick: answers the sound to play (952 opening, 953 closing) or 0.
s32 ossary_wallet_tick(ossary_wallet* w, s32 held);
void ossary_wallet_force_open(ossary_wallet* w);

// ---- The vault scene --------------------------------------------------------------------------
// Which of the four tombstone models (ids 1, 3, 5, 7) stands on a cell, by row and column mod 4.
extern const s32 tombstone_pattern[4][4];
constexpr s32 OSSARY_VISIBLE_ROWS = 4;
constexpr s32 OSSARY_VISIBLE_COLUMNS = 9;
constexpr s32 OSSARY_VISIBLE_CELLS = OSSARY_VISIBLE_ROWS * OSSARY_VISIBLE_COLUMNS;
// The first visible row and column around the cursor: clamp(row - 1, 0, 16), clamp(column - 4,
// 0, 11).
void ossary_visible_origin(s32 row, s32 column, s32* first_row, s32* first_column);
// The tombstone of a cell: (3 c - 28.5, 0, 50 - 5 r).
RVVECTOR ossary_tombstone_position(s32 row, s32 column);

// The price's digits, most significant first, without leading zeros (one digit for 0); prices are
// clamped to 0..9,999 so that four digit particles always hold them. Answers the count.
s32 ossary_price_digits(s32 price, s32 digits[4]);

// The particles of the three label effects: currency (36), letters (72) and digits (144).
constexpr s32 LABEL_CURRENCY_PARTICLES = 36;
constexpr s32 LABEL_LETTER_PARTICLES = 72;
constexpr s32 LABEL_DIGIT_PARTICLES = 144;
constexpr s32 LABEL_OPEN_LETTER = 32;  // added to a letter frame on an opened coffin
constexpr s32 LABEL_OPEN_KEY = 7;      // currency frame of an opened key coffin
struct ossary_label {
  RVVECTOR pos;
  s32 frame;
};
// Everything the refresh after a step places: the instances of the four tombstone models and the
// two coffin models, and the three label effects' particles (those not used parked at (0, -1, 0)
// with frame 0).
struct ossary_layout {
  s32 tombstone_count[4];
  RVVECTOR tombstones[4][OSSARY_VISIBLE_CELLS];
  s32 closed_count, open_count;
  RVVECTOR closed[OSSARY_VISIBLE_CELLS], open[OSSARY_VISIBLE_CELLS];
  ossary_label currency[LABEL_CURRENCY_PARTICLES];
  ossary_label letters[LABEL_LETTER_PARTICLES];
  ossary_label digits[LABEL_DIGIT_PARTICLES];
};
// Lays out the 4 x 9 cells around the cursor. A missing table gives the labels of empty records.
void ossary_build_layout(ossary_layout* out, s32 row, s32 column, const coffin_item* table,
                         const u8* vault_bits);

// The show's fog fade: alphas from 255 down by 8 (the last 7), or from 0 up by 8 (the last 248).
// Answers the next alpha after `alpha` for the step, or -1 when the fade is over.
s32 ossary_fog_next(s32 alpha, s32 step);
constexpr s32 FOG_STEP = 8;

// The background noises: 35 sounds drawn from a bag without repeats until the bag is empty.
constexpr s32 NOISE_SOUNDS = 35;
constexpr s32 NOISE_FIRST_SOUND = 977;
struct noise_bag {
  s32 sounds[NOISE_SOUNDS];
  s32 left;  // still in the bag; refilled at 0
};
void noise_bag_init(noise_bag* bag);
// Draws with the random value r (any non-negative number): the sound id.
s32 noise_bag_draw(noise_bag* bag, u32 r);

// ---- The vault mode -----------------------------------------------------------------------------
constexpr s32 OSSARY_MODE_PID = 0x2001;
constexpr s32 OSSARY_MODE_PRIORITY = 35;
// Entry of jump mode 7; the mode's chain, loop and controls.
f32 p_ossary_mode();
f32 p_init_ossary_mode();
f32 p_setup_ossary();
f32 p_ossary_loop();
void handle_controller_input();
// The modal message box: kind 0 asks yes (1) or no (0); kinds 1 and 2 answer 1 on OK.
s32 do_dialog(s32 kind);
// Takes the price and saves the profile: 1, or 0 with nothing taken when the save failed.
s32 deduct_zells(s32 price, s32 kind);
void init_tarvel_keys();
void update_use_key_string();
void force_wallet_to_open_position();
void heads_up_display_visible(s32 visible);
void ossary_init_heads_up_display();
// The cursor cell, for the vault's script commands (0 outside the vault).
s32 get_ossary_current_row();
s32 get_ossary_current_column();

// ---- The vault's visitor ------------------------------------------------------------------------
// Now and then a character of the vault script's table "ossary_character_names" walks through the
// graveyard, moved and animated by a function of that script (a number from the table
// "ossary_character_info_table"); the monitor waits 300 to 599 ticks between visits, counting
// only while the camera is at rest.
constexpr s32 OSSARY_VISITOR_PID = 0x8240;
constexpr s32 OSSARY_MONITOR_PID = 0x8241;
constexpr s32 OSSARY_VISITOR_ANIM_PID = 0x5002;
constexpr s32 OSSARY_VISITOR_OBJECT_ID = 0x8312;
constexpr sec_slot_handle OSSARY_VISITOR_SLOT = 0x140065;
constexpr f32 OSSARY_VISITOR_SCALE = 1.7f;
constexpr s32 OSSARY_VISITOR_WAIT = 300;  // plus a random 0..299
constexpr char OSSARY_VISITOR_NAMES[] = "ossary_character_names";
constexpr char OSSARY_VISITOR_FUNCTIONS[] = "ossary_character_info_table";

// The footsteps of the visitor's walk (76 frames: sound group 43 at frames 20 and 60) and run (43
// frames: group 42 at 15 and 37). Given the animation's frame count, its frame and its step this
// tick, answers the group to play when the frame lies within one step of the footstep frame of
// *slot, and then moves *slot to the other foot; 0 otherwise.
s32 ossary_visitor_footstep(u32 frame_count, f32 frame, f32 step, s32* slot);
// The monitor's wait before the next visit, from a random value: 300..599.
s32 ossary_visitor_wait(u32 r);

// Process bodies: the monitor (pid 0x8241), the visitor's script process (pid 0x8240) and its
// animation (pid 0x5002).
f32 p_monitor_ossary_characters();
f32 p_run_character_animation();
f32 p_ossary_animate();
// Starts the script process of a loaded visitor running function `function` of the vault script;
// the object goes on the process's data list. Null when no process could be made.
rvproc* start_ossary_visitor(rvobj* visitor, s32 function);

// The visitor's script calls. The loader makes the visitor (hidden, scale 1.7, object 0x8312,
// its animation process on the arena's first animation) and answers it, or null when its art or
// model is missing or the vault is not running. The others act on the running script process's
// visitor and do nothing when it is gone.
rvobj* load_ossary_character(const char* name);
rvpdata_anim* get_ossary_anim_pdata();
rvobj* get_ossary_character_obj();
void transition_to_ossary_character_anim_script(s32 animation, s32 flags, f32 speed);
void set_ossary_character_anim_script(s32 animation, s32 flags, f32 speed);
void set_ossary_character_previous_root_angle(f32 angle);
void set_ossary_character_angle(f32 angle);
void set_ossary_character_pos(const RVVECTOR* position);  // null: nothing

// ---- The gallery --------------------------------------------------------------------------------
// The prize kinds each of the six gallery kinds lists, as 64-bit masks over kinds 0..63.
constexpr s32 GALLERY_KINDS = 6;
constexpr s32 GALLERY_FIRST_SUB_MODE = 702;
constexpr s32 GALLERY_FREE_FIRST = 400;  // items 400..438 are shown to every player
constexpr s32 GALLERY_PAGE = 12;
constexpr s32 GALLERY_ENDING_KIND = 2;
constexpr s32 GALLERY_CHARACTERS = 44;
extern const u64 filter_masks[GALLERY_KINDS];
bool gallery_lists_free_items(s32 kind);  // kinds 0, 1 and 4
// The list of a gallery kind: item indices, or character numbers for the endings (kind 2, those
// whose ending is unlocked and has a thumbnail). Answers the count (at most COFFIN_ITEMS).
s32 build_vistry_list(s32 kind, const coffin_item* table, const player_profile* profile,
                      s32 (*ending_unlocked)(s32 character), s32 list[COFFIN_ITEMS]);
// "%d of %d": the selection's page and the page count, 12 to a page (an empty list: "1 of 1").
void get_gallery_page_number_string(char* buffer, s32 size, s32 selection, s32 count);
// What selecting a vault item does: a movie item (prize kind 5 or 9) plays its movie only when
// its unlock type is 20 (the movie's number is the unlock id); any other item shows its picture.
constexpr s32 MOVIE_UNLOCK_TYPE = 20;
enum vistry_action : s32 { VISTRY_NOTHING, VISTRY_PLAY_MOVIE, VISTRY_SHOW_PICTURE };
vistry_action vistry_select_action(const coffin_item& it);
// Entry of the gallery (started with the sub-mode 702..707 set).
f32 p_vistry();
f32 p_vistry_setup();
// Fills the gallery's screen variables and actions (called by vault_install).
void vistry_install();

// ---- The prize display (shared with the adventure's chests) -----------------------------------
constexpr s32 PRIZE_CAPTION_FONT = 9;
// Loads the prize art section of record index into the slot unless that file is loading or loaded
// there already (the slot is emptied first otherwise); answers the art id ((1002 + art entry) <<
// 16) | item, 0 when the table is not loaded or the index is outside it. The prize art bundle must
// be current.
u32 load_pix_section(sec_slot_handle slot, const coffin_item* table, s32 index, s32 count,
                     s32 loaded, s32 item);
// The caption (text bank base | prize kind, centred) and the blurb (wrapped to 384 pixels) of
// record index in font 9, text id 0xA00F, at the priority. A missing table or an index outside
// it shows the caption of kind -1 and no blurb. Prize kind 12 breaks its blurb at the first colon
// in languages 0 and 5 (into `blurb_copy`, which must outlive the text).
void display_prize_description(const coffin_item* table, s32 index, s32 count, s32 loaded,
                               s32 bank_base, s32 priority);
void remove_prize_description();  // every text of id 0xA00F
// The blurb as shown: kind 12's first colon made a line break in languages 0 and 5.
void prize_blurb_text(const coffin_item& it, s32 language, char* out, s32 size);

// ---- Services -----------------------------------------------------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define VAULT_SERVICES(X)                                                                          \
  X(ossary_file_table, rv_file_table*(), sample, DEFAULT(nullptr), "the vault's bundle")           \
  X(ossary_art_file_table, rv_file_table*(), sample, DEFAULT(nullptr), "the vault's prize art")    \
  X(galleryart_file_table, rv_file_table*(), sample, DEFAULT(nullptr), "the gallery's bundle")   \
  X(unique_npcs_file_table, rv_file_table*(), sample, DEFAULT(nullptr),                            \
    "the adventure's bundle of characters with art of their own (the vault's visitor)")            \
  X(rig_visitor, void(rvobj* visitor), adventure_hero, SKIP,                                       \
    "gives the visitor the adventure's skeleton, its mirrored bones and ground collisions")
// clang-format on
SERVICE_TABLE(vault_services, VAULT_SERVICES);

// Fills the main menu's vault and gallery entries and the gallery's screen variables.
void vault_install();
