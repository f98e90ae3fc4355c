// ossary.cpp -- the vault mode: its process chain and loop, the controls (the cursor with its
// footsteps, buying, the wallet panel, the key coffin jump, leaving), the message box, paying,
// the hints and panels, and the coffin-opening show with the prize display.
#include <cstdio>
#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "renderkit/rwdraw.h"
#include "saves/vault/vault_local.h"
#include "scene/twod/twod.h"

// Runs the vault mode, where a player moves over a grid of coffins and buys them with zells or
// keys. p_ossary_mode creates a process that passes through init and setup into p_ossary_loop,
// which handles the controls once per tick. State lives in that process's data, reached through
// the global ossary_pdata, while the item table lives in coffin_data. Dialogs, payment and the
// opening show run inside the same process and sleep there, so the loop waits for them. Footsteps
// and the counting sound are small separate processes, found and destroyed by their pid.
coffin_item* coffin_data = nullptr;
char* coffin_texts = nullptr;
// Guards coffin_data: item_at and the key search use the table only while this is set.
s32 ossary_data_loaded = 0;
ossary_pdata_t* ossary_pdata = nullptr;

namespace {

constexpr u32 RESOURCE_ARENA = 0x100000;
constexpr s32 PRIORITY_SOUNDS = 31;
constexpr s32 OPENED_SOUND = 6824;
constexpr s32 DIALOG_OPEN_SOUND = 6820;
constexpr s32 DIALOG_OK_SOUND = 6821;
constexpr s32 KEY_JUMP_SOUND = 961;
constexpr s32 KEY_USED_SOUND = 962;
constexpr s32 COUNT_SOUND = 954;
constexpr s32 FOOTSTEP_WALK_GROUP = 43;
constexpr s32 FOOTSTEP_RUN_GROUP = 42;
constexpr s32 FOOTSTEP_END_SOUND = 972;
constexpr s32 HUD_PRIORITY = 76;
constexpr s32 HINT_PRIORITY = 77;
constexpr s32 COUNT_PRIORITY = 75;
constexpr s32 GLYPH_FONT = 7;
constexpr s32 HINT_FONT = 0;
constexpr s32 DIALOG_FONT = 9;
constexpr s32 WALLET_HINT_TEXT = 0x20011;
constexpr s32 KEY_HINT_TEXT = 0x20012;
constexpr s32 DIALOG_TEXTS[3] = {0x20018, 0x20019, 0x2001A};
// Offsets from the screen centre, indexed by currency kind and not ordered left to right: kind 0
// stands furthest right at +233 and kind 2 furthest left at -233.
constexpr s32 ZELL_POSITION_OFFSETS[CURRENCY_KINDS] = {233, -141, -233, -46, 47, 140};
constexpr s32 AWARD_SOUNDS_TABLE[AWARD_SOUNDS] = {964, 965, 966};
constexpr char KEYS_TABLE[] = "tarvel_keys";
constexpr char DATA_FILE[] = "ossarydata.bin";

ossary_pdata_t* pd() { return ossary_pdata; }

// The handle is checked on every use instead of keeping a bare pointer, and callers must be ready
// for null.
rvpdata_screen_obj* picture_of(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}
rvpdata_string_obj* text_of(const item* it) {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(it));
}
void keep(item* it, rvpdata_screen_obj* p) { item_set(it, p ? as_rvhdr(p) : nullptr); }
void keep(item* it, rvpdata_string_obj* t) { item_set(it, t ? as_rvhdr(t) : nullptr); }

// Uses the scaled width, cut to whole pixels. A missing picture or raster counts as 0, so
// right-aligned placing still works.
s32 picture_width(const rvpdata_screen_obj* p) {
  return p && p->raster ? s32(f32(p->raster->width) * p->scale_x) : 0;
}

bool new_press(s32 row) { return pd() && check_switch_edge(pd()->port, row); }
bool held(s32 row) { return pd() && check_switch(pd()->port, row); }

// Null means there is no table or the index lies outside it; callers must test for it.
const coffin_item* item_at(s32 i) {
  return ossary_data_loaded && coffin_data && i >= 0 && i < COFFIN_ITEMS ? &coffin_data[i]
                                                                         : nullptr;
}

}  // namespace

rv_file_info* ossary_data_record() {
  if (rv_file_table* t = SERVICE(vault_services, ossary_file_table)()) load_ssf(t);
  return find_section_by_name(DATA_FILE);
}

// May be called again at no cost, as a loaded table returns 1 at once. A missing record leaves the
// flag clear and the vault runs on without items.
s32 ossary_read_item_table() {
  if (ossary_data_loaded) return 1;
  rv_file_info* record = ossary_data_record();
  if (!record) {
    OSReport("duelforge: the vault's bundle has no \"%s\"; the coffins hold nothing\n", DATA_FILE);
    return 0;
  }
  return load_binary_data(record, &coffin_data, &coffin_texts, &ossary_data_loaded, COFFIN_ITEMS);
}

void ossary_free_item_table() {
  unload_binary_data(&coffin_data, &coffin_texts, &ossary_data_loaded);
}

// ---- The mode chain -----------------------------------------------------------------------------

f32 p_ossary_mode() {
  // The memory scheme is set before the process and its data are created. If either is missing,
  // the global is cleared and the game goes to the attract mode.
  set_section_memory_scheme(SMM_OSSARY);
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_bigstack(
      OSSARY_MODE_PID, OSSARY_MODE_PRIORITY, p_init_ossary_mode, sizeof(ossary_pdata_t), &data);
  if (!process || !data) {
    OSReport("duelforge: the vault's process could not be made; back to the attract mode\n");
    ossary_pdata = nullptr;
    gamelogic_jump(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
    return -1.0f;
  }
  set_process_as_scriptable(process);
  // p_init_ossary_mode takes its data from this global, so it must be set before the new process
  // first runs.
  ossary_pdata = reinterpret_cast<ossary_pdata_t*>(data);
  return -1.0f;
}

// Any menu_player other than 1 counts as player 0. For player 1 the profile is moved across first,
// because the pointers taken below refer to that player's own profile and keys.
void ossary_bind_menu_player(ossary_pdata_t* d) {
  const s32 player = menu_player == 1 ? 1 : 0;
  d->port = g_game_info.players[player].port;
  set_player_state(&g_game_info.players[player], PLYR_CONTROL_HUMAN);
  if (player == 1) move_profile_p1_to_p2();
  d->profile = player == 0 ? &p1_profile : &p2_profile;
  d->tarvel = player == 0 ? p1_profile_tarvel : p2_profile_tarvel;
}

void ossary_init_pdata(ossary_pdata_t* d) {
  // Clearing comes first; the fields set after it are those that need a particular starting value.
  zero_pdata_payload(sizeof(ossary_pdata_t), as_rvhdr(d));
  d->latch = {OSSARY_NONE, 0};
  d->wallet = {WALLET_CLOSED_Y, WALLET_COUNT_CLOSED_Y, 0, 0};
  d->label_refresh = OSSARY_LABEL_REFRESHES;
  ossary_pdata = d;
  ossary_bind_menu_player(d);
}

f32 p_init_ossary_mode() {
  RwResourcesSetArenaSize(RESOURCE_ARENA);
  ossary_pdata_t* d = ossary_pdata;
  ossary_init_pdata(d);
  // ossary_read_item_table returns early while the flag is set, so clearing it makes the next call
  // read the table afresh.
  ossary_data_loaded = 0;
  coffin_data = nullptr;
  set_mode_of_play(MODE_OF_PLAY_VAULT);
  push_game_state(GAME_STATE_VAULT);
  jump_sleep(p_setup_ossary, 0.0f);
}

f32 p_setup_ossary() {
  ossary_pdata_t* d = pd();
  ossary_setup_scene(d);
  // Comes before the display is built, since it fills key_text and key_coffin, from which the key
  // hint is created and shown or hidden.
  init_tarvel_keys();
  ossary_init_heads_up_display();
  turn_controllers_on();
  start_ossary_visitor_monitor();
  jump_sleep(p_ossary_loop, 0.0f);
}

f32 p_ossary_loop() {
  for (;;) {
    handle_controller_input();
    if (ossary_pdata_t* d = pd(); d && d->refresh) {
      // A cursor move only sets refresh; the rows are redone here once per tick, after the
      // controls. The flag is cleared last.
      d->label_refresh = OSSARY_LABEL_REFRESHES;
      ossary_refresh_rows(d);
      d->refresh = 0;
    }
    rvproc_sleep(1.0f);
  }
}

// ---- Footsteps ----------------------------------------------------------------------------------

f32 p_single_move_footstep_proc() {
  // Two walking steps, 19 and 17 ticks apart from what follows, then a closing sound.
  random_snd_req(FOOTSTEP_WALK_GROUP);
  rvproc_sleep(19.0f);
  random_snd_req(FOOTSTEP_WALK_GROUP);
  rvproc_sleep(17.0f);
  snd_req(FOOTSTEP_END_SOUND);
  return -1.0f;
}

// Repeats a running step every 14 ticks. It ends by itself at the edge of the grid, handing over
// to the single-step sounds, or is destroyed by move_cursor when the direction is released.
f32 p_running_footstep_proc() {
  for (;;) {
    ossary_pdata_t* d = pd();
    if (!d) return -1.0f;
    if (d->at_edge) {
      if (!find_rvproc_pid(PID_SINGLE_FOOTSTEP))
        _create_rvproc_generic_tinystack(PID_SINGLE_FOOTSTEP, PRIORITY_SOUNDS,
                                         p_single_move_footstep_proc, 0, nullptr);
      return -1.0f;
    }
    random_snd_req(FOOTSTEP_RUN_GROUP);
    rvproc_sleep(14.0f);
  }
}

namespace {

void start_single_footstep() {
  // The pid test keeps a second set of steps from sounding over one still playing.
  if (!find_rvproc_pid(PID_SINGLE_FOOTSTEP))
    _create_rvproc_generic_tinystack(PID_SINGLE_FOOTSTEP, PRIORITY_SOUNDS,
                                     p_single_move_footstep_proc, 0, nullptr);
}

// ossary_step updates the camera's destination together with the row and column, so cursor and
// view stay in step. A refused move only sets at_edge, which silences the running steps.
void take_step(ossary_pdata_t* d, s32 direction) {
  rvpdata_camera* cam = get_pdata_of_camera();
  if (!cam) return;
  if (ossary_step(direction, &cam->destination, &d->row, &d->column)) {
    // The camera must no longer count as arrived once it has a new destination. The cast is there
    // because ~ widens the flag to int.
    cam->flags &= u8(~CAMERA_AT_DESTINATION);
    d->refresh = 1;
    d->at_edge = 0;
  } else {
    d->at_edge = 1;
  }
}

// The position in this table is the direction's bit number in the masks below: holding left gives
// 1 << 1 = 2, and right with up gives 1 + 4 = 5.
constexpr s32 DIRECTION_ROWS[4] = {ROW_RIGHT, ROW_LEFT, ROW_UP, ROW_DOWN};

void move_cursor(ossary_pdata_t* d) {
  u32 down = 0, pressed = 0;
  for (s32 dir = 0; dir < 4; ++dir) {
    if (check_switch(d->port, DIRECTION_ROWS[dir])) down |= 1u << dir;
    if (check_switch_edge(d->port, DIRECTION_ROWS[dir])) pressed |= 1u << dir;
  }
  // Read before the tick, which may change the latch. The difference separates a fresh press,
  // which plays the single steps, from a direction already held, which starts the running sound.
  const bool was_latched = d->latch.direction != OSSARY_NONE;
  s32 released = 0;
  const s32 step = ossary_latch_tick(&d->latch, down, pressed, &released);
  if (step != OSSARY_NONE) take_step(d, step);
  if (released) {
    destroy_rvprocs_pid(PID_RUNNING_FOOTSTEPS);
    if (!d->at_edge) start_single_footstep();
    // Reset on release, so that an edge met in this move does not mute the running steps of the
    // next.
    d->at_edge = 0;
  } else if (was_latched) {
    if (!find_rvproc_pid(PID_RUNNING_FOOTSTEPS) && !d->at_edge)
      _create_rvproc_generic_tinystack(PID_RUNNING_FOOTSTEPS, PRIORITY_SOUNDS,
                                       p_running_footstep_proc, 0, nullptr);
  } else if (step != OSSARY_NONE) {
    start_single_footstep();
  }
}

}  // namespace

// ---- Hints and panels ---------------------------------------------------------------------------

namespace {

// Without a profile the amounts read 0. The texts are written even when the string objects do not
// exist yet, so the display can be built from the same buffers.
void format_wallet(ossary_pdata_t* d) {
  for (s32 k = 0; k < CURRENCY_KINDS; ++k) {
    format_value_to_display(d->wallet_text[k], d->profile ? d->profile->wallet[k] : 0);
    if (rvpdata_string_obj* t = text_of(&d->wallet_counts[k]))
      update_string_obj(t, HINT_FONT, d->wallet_text[k]);
  }
}

void place_wallet(ossary_pdata_t* d) {
  for (item& half : d->wallet_panel)
    if (rvpdata_screen_obj* p = picture_of(&half)) p->y = s32(d->wallet.panel_y);
  for (item& count : d->wallet_counts)
    if (rvpdata_string_obj* t = text_of(&count)) t->y = s32(d->wallet.count_y);
}

void show_open_exit(ossary_pdata_t* d, bool visible) {
  for (item* it : {&d->open_button, &d->exit_button})
    if (rvpdata_screen_obj* p = picture_of(it)) visible ? unhide_screen_obj(p) : hide_screen_obj(p);
}

void show_key_hint(ossary_pdata_t* d, bool visible) {
  if (rvpdata_string_obj* t = text_of(&d->key_glyph))
    visible ? unhide_string_obj(t) : hide_string_obj(t);
  if (rvpdata_string_obj* t = text_of(&d->key_hint))
    visible ? unhide_string_obj(t) : hide_string_obj(t);
}

// Turns a missing string into an empty one, so the result can go straight to snprintf and the
// string makers.
const char* text_or_empty(s32 id) {
  const char* s = get_string_by_id(u32(id));
  return s ? s : "";
}

}  // namespace

// The panel state changes first, then the amounts are rewritten and the objects placed, so the
// wallet appears open at once with current numbers.
void force_wallet_to_open_position() {
  ossary_pdata_t* d = pd();
  if (!d) return;
  ossary_wallet_force_open(&d->wallet);
  format_wallet(d);
  place_wallet(d);
}

// Showing the display brings the key hint back only if there is a coffin to open with a key. The
// award notices and frame are not touched here.
void heads_up_display_visible(s32 visible) {
  ossary_pdata_t* d = pd();
  if (!d) return;
  show_open_exit(d, visible);
  for (item& half : d->wallet_panel)
    if (rvpdata_screen_obj* p = picture_of(&half))
      visible ? unhide_screen_obj(p) : hide_screen_obj(p);
  for (item* it :
       {&d->wallet_counts[0], &d->wallet_counts[1], &d->wallet_counts[2], &d->wallet_counts[3],
        &d->wallet_counts[4], &d->wallet_counts[5], &d->wallet_glyph, &d->wallet_hint})
    if (rvpdata_string_obj* t = text_of(it)) visible ? unhide_string_obj(t) : hide_string_obj(t);
  show_key_hint(d, visible && d->key_coffin != 0);
}

void ossary_init_heads_up_display() {
  ossary_pdata_t* d = pd();
  if (!d) return;
  const s32 w = screen_width, h = screen_height, cx = w / 2, cy = h / 2;
  rvpdata_screen_obj* open = load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID,
                                                     "OPEN_BUTTON", 0, 0, h - 82, HUD_PRIORITY);
  // The picture is loaded at x 0 and moved afterwards, because its width is known only then. On a
  // screen 640 wide, a picture 128 wide goes to 640 - 50 - 128 = 462.
  if (open) open->x = w - 50 - picture_width(open);
  keep(&d->open_button, open);
  keep(&d->exit_button, load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "EXIT_BUTTON", 0,
                                                50, h - 82, HUD_PRIORITY));
  keep(&d->wallet_glyph, string_left_xy(OSSARY_TEXT_ID, GLYPH_FONT, "l", 50, 50, HINT_PRIORITY));
  keep(&d->wallet_hint, string_left_xy(OSSARY_TEXT_ID, HINT_FONT, text_or_empty(WALLET_HINT_TEXT),
                                       86, 55, HINT_PRIORITY));
  keep(&d->key_glyph, string_right_xy(OSSARY_TEXT_ID, GLYPH_FONT, "R", w - 50, 50, HINT_PRIORITY));
  keep(&d->key_hint,
       string_right_xy(OSSARY_TEXT_ID, HINT_FONT, d->key_text, w - 90, 55, HINT_PRIORITY));
  keep(&d->wallet_panel[0], load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "WALLET_A",
                                                    0, cx - 320, 0, HUD_PRIORITY));
  keep(&d->wallet_panel[1], load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "WALLET_B",
                                                    0, cx + 192, 0, HUD_PRIORITY));
  for (s32 k = 0; k < CURRENCY_KINDS; ++k)
    keep(&d->wallet_counts[k], string_center_xy(OSSARY_TEXT_ID, HINT_FONT, d->wallet_text[k],
                                                cx + ZELL_POSITION_OFFSETS[k], 34, COUNT_PRIORITY));
  // Offsets from the screen centre for the four parts of the award notice. They are hidden as soon
  // as they load, and heads_up_display_visible leaves them so.
  static constexpr struct {
    const char* name;
    s32 dx, dy;
  } NOTICE[4] = {{"AWARD_NOTICE_TOP", -256, 128},
                 {"AWARD_NOTICE_LEFT", -208, -128},
                 {"AWARD_NOTICE_RIGHT", 192, -128},
                 {"AWARD_NOTICE_BOTTOM", -256, -192}};
  for (s32 i = 0; i < 4; ++i) {
    rvpdata_screen_obj* p =
        load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, NOTICE[i].name, 0,
                                cx + NOTICE[i].dx, cy + NOTICE[i].dy, HUD_PRIORITY);
    if (p) hide_screen_obj(p);
    keep(&d->award_notice[i], p);
  }
  rvpdata_screen_obj* frame = load_named_2d_pfxobj_xy(
      OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "AWARDFRAME", 0, cx - 128, cy - 128, HUD_PRIORITY);
  if (frame) hide_screen_obj(frame);
  keep(&d->award_frame, frame);
  // Must follow the creation of the panel and counts, since it updates and places those objects.
  force_wallet_to_open_position();
  show_key_hint(d, d->key_coffin != 0);
}

// ---- Keys ---------------------------------------------------------------------------------------

void init_tarvel_keys() {
  ossary_pdata_t* d = pd();
  if (!d) return;
  // An empty key table is set first, so the early return leaves no stale pointer behind.
  d->keys = {nullptr, 0};
  const void* table = get_data_table_by_name(KEYS_TABLE);
  if (!table) return;
  // The row count has to be asked of a script, so each slot is tried until one reports rows for
  // this table; that count then goes with the pointer.
  for (s32 slot = 0; slot < 20; ++slot)
    if (cmo* script = cmdscript_of_slot(slot)) {
      const s32 rows = get_row_count_for_table_by_pointer(script, table);
      if (rows > 0) {
        d->keys = {static_cast<const s32*>(table), rows};
        break;
      }
    }
  update_use_key_string();
}

// Looks again for a coffin the player's keys can open. It has to run after a key is spent, or the
// hint and the jump would still point at the old coffin. A key_coffin of 0 means there is none:
// the text is left as it was and the hint is hidden.
void update_use_key_string() {
  ossary_pdata_t* d = pd();
  if (!d) return;
  d->key_coffin = ossary_find_key_coffin(ossary_data_loaded ? coffin_data : nullptr, d->keys,
                                         d->profile, d->tarvel);
  if (d->key_coffin) {
    char code[3];
    ossary_cell_code(d->key_coffin, code);
    std::snprintf(d->key_text, sizeof d->key_text, "%s %s", text_or_empty(KEY_HINT_TEXT), code);
    if (rvpdata_string_obj* t = text_of(&d->key_hint)) update_string_obj(t, HINT_FONT, d->key_text);
  }
  show_key_hint(d, d->key_coffin != 0);
}

// ---- The message box ----------------------------------------------------------------------------

s32 do_dialog(s32 kind) {
  // Kind 0 asks a yes or no question and uses all five parts; kinds 1 and 2 are notices with three
  // parts and a single button. The result is 1 for yes or OK and 0 for no, and also 0 when there
  // is no process data or the kind is out of range.
  ossary_pdata_t* d = pd();
  if (!d || kind < 0 || kind > 2) return 0;
  const s32 cx = screen_width / 2, cy = screen_height / 2;
  const s32 x = cx - 192, y = cy + 50;
  rvpdata_screen_obj* parts[5] = {};
  s32 n = 0;
  parts[n++] = load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "DIALOG_LEFT", 0, x, y,
                                       HUD_PRIORITY);
  parts[n++] = load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "DIALOG_RIGHT", 0,
                                       x + 256, y, HUD_PRIORITY);
  if (kind == 0) {
    parts[n++] = load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "DIALOG_BOTTOM", 0, x,
                                         y - 7, HUD_PRIORITY);
    parts[n++] = load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID, "NO_BUTTON", 0, x + 28,
                                         y - 3, HUD_PRIORITY);
  }
  rvpdata_screen_obj* yes =
      load_named_2d_pfxobj_xy(OSSARY_SCREEN_SLOT, OSSARY_HUD_ID,
                              kind == 0 ? "YES_BUTTON" : "OK_BUTTON", 0, x, y - 3, HUD_PRIORITY);
  // Right-aligns the button to x + 355 once its width is known: a picture 100 wide starts at x +
  // 255.
  if (yes) yes->x = x + 355 - picture_width(yes);
  parts[n++] = yes;
  // Uses up the press that opened the box, which would otherwise answer it on the first pass.
  eat_switch_edge(d->port, ROW_RDN);
  eat_switch_edge(d->port, ROW_START);
  force_wallet_to_open_position();
  show_open_exit(d, false);
  rvpdata_string_obj* text =
      create_wrapped_string(OSSARY_TEXT_ID, load_font(DIALOG_FONT),
                            text_or_empty(DIALOG_TEXTS[kind]), cx - 150, y + 90, 300, 0, 0, 0);
  snd_req(kind == 0 ? DIALOG_OPEN_SOUND : OPENED_SOUND);
  s32 answer = -1;
  while (answer < 0) {
    rvproc_sleep(1.0f);
    if (check_switch_edge(d->port, ROW_RDN)) {
      snd_req(DIALOG_OK_SOUND);
      // After a yes to the question the buttons stay hidden, as the opening show follows;
      // ossary_buy brings them back if the payment fails.
      if (kind != 0) show_open_exit(d, true);
      eat_switch_edge(d->port, ROW_RDN);
      eat_switch_edge(d->port, ROW_START);
      answer = 1;
    } else if (check_switch_edge(d->port, ROW_RLT)) {
      if (kind == 0) {
        show_open_exit(d, true);
        answer = 0;
      } else {
        // A notice can't be turned down. These presses are used up so that they do not act on the
        // vault once the box closes.
        for (s32 r : {ROW_RRT, ROW_RLT, ROW_RUP, ROW_SELECT}) eat_switch_edge(d->port, r);
      }
    }
  }
  for (s32 i = 0; i < n; ++i)
    if (parts[i]) destroy_screen_obj(parts[i]);
  if (text) destroy_string_obj(text);
  return answer;
}

// ---- Paying -------------------------------------------------------------------------------------

f32 p_counting_sound() {
  // Has no end of its own, so whoever starts it must destroy it by pid.
  for (;;) {
    snd_req(COUNT_SOUND);
    rvproc_sleep(6.0f);
  }
}

// Takes the payment in memory, saves, and puts everything back if the save fails, returning 0 so
// that ossary_buy can undo its own mark. The balance is not tested here: ossary_can_pay must have
// agreed first, because the unsigned wallet would wrap below 0.
s32 deduct_zells(s32 price, s32 kind) {
  ossary_pdata_t* d = pd();
  if (!d || !d->profile) return 0;
  const s32 player = menu_player == 1 ? 1 : 0;
  if (kind == OSSARY_KEY_CURRENCY) {
    // For the key currency, price is the number of the key and not an amount. The key is set to 0
    // for the save and back to 1 if that fails.
    ossary_set_key(d->keys, d->tarvel, price, 0);
    if (save_profile(player, SAVE_KIND_AUTO) != 1) {
      ossary_set_key(d->keys, d->tarvel, price, 1);
      return 0;
    }
    update_use_key_string();
    snd_req(KEY_USED_SOUND);
    rvproc_sleep(60.0f);
    return 1;
  }
  if (kind < 0 || kind >= CURRENCY_KINDS) return 0;
  // Kept for the counting display, which needs the amount before payment: with 500 in the wallet
  // and a price of 120 it is given 500 and -120, while the stored text already reads 380.
  const u32 old = d->profile->wallet[kind];
  d->profile->wallet[kind] -= u32(price);
  d->profile->spent[kind] += u32(price);
  if (save_profile(player, SAVE_KIND_AUTO) != 1) {
    d->profile->wallet[kind] += u32(price);
    d->profile->spent[kind] -= u32(price);
    return 0;
  }
  _create_rvproc_generic_tinystack(PID_COUNTING_SOUND, PRIORITY_SOUNDS, p_counting_sound, 0,
                                   nullptr);
  format_value_to_display(d->wallet_text[kind], d->profile->wallet[kind]);
  if (rvpdata_string_obj* t = text_of(&d->wallet_counts[kind]))
    display_numerical_change(t, HINT_FONT, s32(old), -price, 1, 20);
  destroy_rvprocs_pid(PID_COUNTING_SOUND);
  rvproc_sleep(30.0f);
  return 1;
}

// Unlock types 100 to 105 stand for currency kinds 0 to 5, and unlock_id is the amount: type 103
// with id 250 adds 250 to kind 3. Other types do nothing. A failed save takes the amount back from
// both totals, and nothing is counted up on screen.
void ossary_pay_currency_prize(ossary_pdata_t* d, const coffin_item& it) {
  if (it.unlock_type < 100 || it.unlock_type > 105 || !d->profile) return;
  const s32 kind = it.unlock_type - 100;
  const u32 amount = u32(it.unlock_id);
  const u32 old = d->profile->wallet[kind];
  d->profile->wallet[kind] += amount;
  d->profile->earned[kind] += amount;
  if (save_profile(menu_player == 1 ? 1 : 0, SAVE_KIND_AUTO) != 1) {
    d->profile->wallet[kind] -= amount;
    d->profile->earned[kind] -= amount;
    return;
  }
  _create_rvproc_generic_tinystack(PID_COUNTING_SOUND, PRIORITY_SOUNDS, p_counting_sound, 0,
                                   nullptr);
  format_value_to_display(d->wallet_text[kind], d->profile->wallet[kind]);
  if (rvpdata_string_obj* t = text_of(&d->wallet_counts[kind]))
    display_numerical_change(t, HINT_FONT, s32(old), s32(amount), 1, 20);
  destroy_rvprocs_pid(PID_COUNTING_SOUND);
  rvproc_sleep(30.0f);
}

// Buys the coffin under the cursor: 1 when the pass ends here (a purchase paid or undone).
s32 ossary_buy(ossary_pdata_t* d) {
  // Coffins are numbered row by row. The same number indexes the item table and the profile's
  // vault bits.
  const s32 i = d->row * OSSARY_COLUMNS + d->column;
  if (!d->profile) return 0;
  if (get_coffin_bit(d->profile->vault_bits, i)) {
    snd_req(OPENED_SOUND);
    return 0;
  }
  // Takes the place of a coffin that has no entry in the table, so the code below can read its
  // price and currency without null tests.
  static const coffin_item empty{};
  const coffin_item& it = item_at(i) ? *item_at(i) : empty;
  if (!ossary_can_pay(it, d->keys, d->profile, d->tarvel)) {
    do_dialog(it.currency == OSSARY_KEY_CURRENCY ? 2 : 1);
    return 0;
  }
  if (!do_dialog(0)) return 0;
  if (rv_file_table* art = SERVICE(vault_services, ossary_art_file_table)()) load_ssf(art);
  if (item_at(i))
    load_pix_section(OSSARY_PRIZE_SLOT, coffin_data, i, COFFIN_ITEMS, ossary_data_loaded, 0);
  // Marked before paying, because deduct_zells does the saving: one save then holds both the
  // payment and the opened coffin. If it fails, the mark is taken off again.
  ossary_mark_bought(d->profile, it, i);
  if (!deduct_zells(it.price, it.currency)) {
    ossary_unmark_bought(d->profile, it, i);
    snd_req(DIALOG_OPEN_SOUND);
    // The yes answer left these buttons hidden, and no opening show will follow to bring them
    // back.
    show_open_exit(d, true);
    return 1;
  }
  p_move_camera_and_open_coffin_body(d, it);
  return 1;
}

// ---- Controls -----------------------------------------------------------------------------------

namespace {

// The scene is stopped before the item table is freed, and both are done before the jump to the
// menus.
void leave_vault(ossary_pdata_t* d) {
  ossary_stop_scene(d);
  ossary_free_item_table();
  fade_to_black(10, 1);
  gamelogic_jump(JUMP_MENUS, p_main_menu);
}

void wallet_step(ossary_pdata_t* d) {
  if (const s32 sound = ossary_wallet_tick(&d->wallet, held(ROW_L1))) {
    // The amounts are written again on this value before its sound is played. The panel is placed
    // every tick, with or without a sound.
    if (sound == 952) format_wallet(d);
    snd_req(sound);
  }
  place_wallet(d);
}

void key_jump(ossary_pdata_t* d) {
  if (!d->key_coffin || !new_press(ROW_R2)) return;
  // Undoes the row-by-row numbering: with 20 columns, coffin 45 would be row 2, column 5. If the
  // cursor is already there, nothing happens.
  const s32 row = d->key_coffin / OSSARY_COLUMNS, column = d->key_coffin % OSSARY_COLUMNS;
  if (row == d->row && column == d->column) return;
  snd_req(KEY_JUMP_SOUND);
  if (rvpdata_camera* cam = get_pdata_of_camera()) {
    // Sends the camera straight to the cell instead of step by step, so row and column must be set
    // here as well to match it.
    cam->destination = ossary_cell_camera(row, column);
    cam->flags &= u8(~CAMERA_AT_DESTINATION);
  }
  d->row = row;
  d->column = column;
  d->refresh = 1;
}

}  // namespace

void handle_controller_input() {
  ossary_pdata_t* d = pd();
  if (!d || !get_pdata_of_camera()) return;
  // Buying and leaving are accepted only if no direction was latched before move_cursor and none
  // is after it, so neither can happen in the middle of a move.
  const bool latched = d->latch.direction != OSSARY_NONE;
  move_cursor(d);
  if (!latched && d->latch.direction == OSSARY_NONE) {
    if (new_press(ROW_RDN)) {
      // Ends the pass when a purchase was paid or undone. After a refusal or an opened coffin the
      // wallet and key jump still run.
      if (ossary_buy(d)) return;
    } else if (new_press(ROW_RLT)) {
      leave_vault(d);
      return;
    }
  }
  wallet_step(d);
  key_jump(d);
}

// Reads 0 while the vault has no process data, the same as the first row.
s32 get_ossary_current_row() { return pd() ? pd()->row : 0; }
s32 get_ossary_current_column() { return pd() ? pd()->column : 0; }
