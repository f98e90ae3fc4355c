// unstack.cpp -- new presses into handler processes, the input logs and the practice display, the
// switch and stick queries, and the enabling of the ports.

#include <cstdarg>
#include <cstdio>

#include "fight/pads/pads_local.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_pdata.h"

// Turns the ports' newly pressed switches into short handler processes, one for each press, and
// records them for the practice and debug displays. unstack_switches walks the ports, starts the
// handler named by the port's map and passes the press to log_switch, which redraws the display
// while sw_log_on is set. The switch queries read the ports' held and pressed words, or the
// mission's word when a scripted fighter is asking. Input is stopped in two ways, by one flag for
// all controllers and by a flag on each port, and the two are set and tested separately.
switch_log_entry p1_pad_switch_log[SWITCH_LOG_ENTRIES], p2_pad_switch_log[SWITCH_LOG_ENTRIES];
switch_log_entry p1_switch_log[SWITCH_LOG_ENTRIES], p2_switch_log[SWITCH_LOG_ENTRIES];
// -1 means that nothing has been written to the ring yet: advance turns it into 0 and newest_first
// draws nothing for it.
s32 p1_pad_log_index = -1, p2_pad_log_index = -1, p1_log_index = -1, p2_log_index = -1;
s32 practice_p1_list[PRACTICE_LOG_ENTRIES], practice_p2_list[PRACTICE_LOG_ENTRIES];
s32 practice_p1_index = 0, practice_p2_index = 0;
s32 last_switch_time = 0;
s32 sw_log_on = 0;
switch_pdata_t* switch_pdata = nullptr;

namespace {

bool valid_port(s32 port) { return port >= 0 && port < PORT_COUNT; }
bool valid_row(s32 row) { return row >= 0 && row < SWITCH_ROWS; }

// The row's bit in the port's map; 0 without a map or for a row outside 0 to 15.
u32 row_bit(const port_info_struct& p, s32 row) {
  return p.map && valid_row(row) ? p.map->rows[row].switch_bit : 0;
}

// The three words go together, so neither check_switch nor the edge queries report a switch from
// before the clearing.
void clear_switches(port_info_struct& p) { p.previous = p.held = p.pressed = 0; }

}  // namespace

// ---- Unstacking --------------------------------------------------------------------------------

void unstack_switches() {
  // Only the port's own flags are looked at here. GI1_CONTROLLERS_OFF is not tested in this loop;
  // turn_controllers_off empties the pressed words when it sets that flag.
  for (port_info_struct& p : g_game_info.ports) {
    plyr_info_struct* owner = p.owner;
    if (!(p.flags & PORT_CONNECTED) || (p.flags & PORT_DISABLED) || !owner || !p.map) continue;
    for (s32 row = 0; row < SWITCH_ROWS; ++row) {
      const switch_map_row& r = p.map->rows[row];
      // The test is on pressed and not on held, so a switch that stays down does not start its
      // handler again. A row whose switch_bit is 0 never gets past it.
      if (!(r.switch_bit & p.pressed)) continue;
      rvhdr* data = nullptr;
      rvproc* process = _create_rvproc_generic_tinystack(
          PID_SWITCH_HANDLER, SWITCH_HANDLER_PRIORITY, r.handler, sizeof(switch_pdata_t), &data);
      if (!process) continue;  // the press is dropped
      // The hooks keep switch_pdata on this process's data while its handler runs, so the handler
      // finds its owner there without a parameter.
      process->wake_hook = pre_switchp;
      process->sleep_hook = post_switchp;
      reinterpret_cast<switch_pdata_t*>(data)->owner = owner;
      // The row says what the press does in this port's map, the default row which switch it was.
      // If a changed map has in row 3 the bit that the default map has in row 7, the log gets row
      // 3 and default row 7, and the practice display shows "B". A bit missing from the default
      // map falls back to the row itself.
      const s32 default_row = find_bit(&default_switch_map, r.switch_bit);
      log_switch(owner->plyr_num, row, exec_tick_ctr, r.name, default_row >= 0 ? default_row : row);
    }
  }
}

void pre_switchp(rvproc* process) {
  switch_pdata = reinterpret_cast<switch_pdata_t*>(pdata_of_proc(process));
}

// Cleared after the handler's turn, so that other code cannot take the last handler's owner for
// its own.
void post_switchp(rvproc*) { switch_pdata = nullptr; }

// ---- Logs --------------------------------------------------------------------------------------

namespace {

constexpr s32 PRACTICE_LOG_ID = 0x2083;
constexpr s32 DEBUG_LOG_ID = 0x2012;
constexpr s32 PRACTICE_FONT = 31;
constexpr s32 PRACTICE_LOG_LAYER = 7;
constexpr s32 DEBUG_LOG_FONT = 0;
constexpr s32 DEBUG_LOG_ENTRIES = 4;
// The practice text stands for 180 ticks, then fades in 31 steps of one tick, from alpha 247 down
// to 7, before it is deleted.
constexpr f32 LOG_FADE_WAIT = 180.0f;
constexpr s32 LOG_FADE_ALPHA = 247;
constexpr s32 LOG_FADE_STEP = 8;

// The practice font's glyphs of the default rows; a glyph that begins with a space is not drawn.
const char* const practice_font_offset_tbl[SWITCH_ROWS] = {
    "c", "R", "L", "Z", "Y", "X", "A", "B", " ", " ", " ", "S", "u", "r", "d", "l",
};

// Steps a ring index: -1 becomes 0, and the last slot wraps to 0.
void advance(s32* index, s32 size) { *index = *index < 0 || *index >= size - 1 ? 0 : *index + 1; }

void empty_logs() {
  // Row -1 marks an unused slot, which the drawing code skips. The indexes of these four rings are
  // left where they are, so the next press goes on from there.
  for (switch_log_entry* log : {p1_pad_switch_log, p2_pad_switch_log, p1_switch_log, p2_switch_log})
    for (s32 i = 0; i < SWITCH_LOG_ENTRIES; ++i) log[i] = {-1, -1, "", 0, 0};
  practice_p1_index = practice_p2_index = 0;
  for (s32 i = 0; i < PRACTICE_LOG_ENTRIES; ++i) practice_p1_list[i] = practice_p2_list[i] = -1;
}

// Up to `count` rows of a ring, newest first, from its newest index.
template <class Draw>
void newest_first(s32 index, s32 size, s32 count, Draw draw) {
  // Adding twice the size keeps the left side of the remainder from going negative: with index 1,
  // size 5 and n 3 the slot is (1 - 3 + 10) % 5 = 3.
  for (s32 n = 0; n < count && index >= 0; ++n) draw(n, (index - n + size * 2) % size);
}

}  // namespace

// Any player other than 0 is logged as the second. Directions have a ring of their own, so they do
// not push buttons out of the ring that the debug display reads; the practice list takes both
// kinds in the order of the presses.
void log_switch(s32 player, s32 row, s32 tick, const char* name, s32 default_row) {
  last_switch_time = exec_tick_ctr;
  const bool first = player == 0;
  plyr_info_struct* info = &g_game_info.players[first ? 0 : 1];
  const bool direction = row >= ROW_UP && row <= ROW_LEFT;
  switch_log_entry* log;
  s32* index;
  s32 stick = 0;
  if (direction) {
    log = first ? p1_pad_switch_log : p2_pad_switch_log;
    index = first ? &p1_pad_log_index : &p2_pad_log_index;
  } else {
    log = first ? p1_switch_log : p2_switch_log;
    index = first ? &p1_log_index : &p2_log_index;
    // The stick's state is recorded with buttons only, and stays 0 for a player without pdata.
    if (info->pdata) stick = SERVICE(pads_services, joypad_state_5)(info);
  }
  advance(index, SWITCH_LOG_ENTRIES);
  // The entry keeps the pointer to the name, not a copy, so the name must outlive its place in the
  // ring.
  log[*index] = {row, tick, name, stick, default_row};
  s32* practice_index = first ? &practice_p1_index : &practice_p2_index;
  advance(practice_index, PRACTICE_LOG_ENTRIES);
  (first ? practice_p1_list : practice_p2_list)[*practice_index] = default_row;
  if (sw_log_on) show_sw_log();
}

void init_switch_log() { empty_logs(); }

// The logs are emptied first, because presses are recorded even while the display is off and would
// otherwise appear with the first new one.
void turn_switch_log_on() {
  sw_log_on = 1;
  empty_logs();
}

// Stops the redrawing only. Text already on the screen stays; in practice its fade process still
// removes it.
void turn_switch_log_off() { sw_log_on = 0; }

void show_sw_log() {
  if (get_mode_of_play() == MODE_OF_PLAY_PRACTICE) {
    del_string_obj_by_id(PRACTICE_LOG_ID);
    // The fade is started anew with every redraw, so its wait counts from the latest press.
    if (find_rvproc_pid(PID_SWITCH_LOG_FADE)) destroy_rvprocs_pid(PID_SWITCH_LOG_FADE);
    proc_create(p_switch_log_fadeoff, PID_SWITCH_LOG_FADE);
    const struct {
      const s32* list;
      s32 index;
      s32 x;
    } sides[] = {{practice_p1_list, practice_p1_index, 50},
                 {practice_p2_list, practice_p2_index, 565}};
    for (const auto& side : sides)
      newest_first(side.index, PRACTICE_LOG_ENTRIES, PRACTICE_LOG_ENTRIES, [&](s32 n, s32 i) {
        const s32 row = side.list[i];
        // A skipped entry still uses up its line n, which leaves a gap in the column. The newest
        // entry stands at y 75, the one before it at 105.
        if (!valid_row(row) || practice_font_offset_tbl[row][0] == ' ') return;
        string_left_xy(PRACTICE_LOG_ID, PRACTICE_FONT, practice_font_offset_tbl[row], side.x,
                       75 + 30 * n, PRACTICE_LOG_LAYER);
      });
    return;
  }
  // Outside practice the four newest buttons of both players are shown by name. No fade is
  // started, so they stay until the next redraw or until something deletes their id.
  del_string_obj_by_id(DEBUG_LOG_ID);
  const struct {
    const switch_log_entry* log;
    s32 index;
    s32 x;
  } sides[] = {{p1_switch_log, p1_log_index, 20}, {p2_switch_log, p2_log_index, 170}};
  for (const auto& side : sides)
    newest_first(side.index, SWITCH_LOG_ENTRIES, DEBUG_LOG_ENTRIES, [&](s32 n, s32 i) {
      if (side.log[i].row >= 0 && side.log[i].name)
        string_left_xy(DEBUG_LOG_ID, DEBUG_LOG_FONT, side.log[i].name, side.x, 30 + 25 * n,
                       PRACTICE_LOG_LAYER);
    });
}

f32 p_switch_log_fadeoff() {
  rvproc_sleep(LOG_FADE_WAIT);
  for (s32 alpha = LOG_FADE_ALPHA; alpha > 0; alpha -= LOG_FADE_STEP) {
    pfx_2d_obj_set_alpha_by_id(PRACTICE_LOG_ID, u8(alpha));
    rvproc_sleep(1.0f);
  }
  del_string_obj_by_id(PRACTICE_LOG_ID);
  // Without this the next press would bring the faded presses back to the screen.
  empty_logs();
  return -1.0f;
}

// The text is formatted into a local buffer and goes no further; the caller gets the result of
// vsnprintf. That is the full length even when the text was cut, so 300 characters give 300
// although 255 fit, and it is negative on an error.
s32 vdebug_print_message(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return length;
}

// ---- Queries -----------------------------------------------------------------------------------

namespace {

// The mission's answer for its scripted fighter in an adventure fight: true with *word set when
// the current fighter is that fighter.
bool drone_switches(u32* word, const port_info_struct** port) {
  if (get_mode_of_play() != MODE_OF_PLAY_ADVENTURE_FIGHT || !plyr_pdata ||
      !SERVICE(pads_services, current_player_is_drone)())
    return false;
  // Side 1 is taken whenever player 0 is not scripted, without looking at player 1's state.
  const s32 side = g_game_info.players[0].control_state == PLYR_CONTROL_SCRIPTED ? 0 : 1;
  const s32 side_port = g_game_info.players[side].port;
  *port = valid_port(side_port) ? &g_game_info.ports[side_port] : nullptr;
  *word = SERVICE(pads_services, get_tarvel_drone_switch_state)(side);
  // True even when *port is null. The callers then answer 0 and do not fall back to the port they
  // were asked about.
  return true;
}

// The port when its switches may be read: connected, with an enabled owner.
const port_info_struct* readable_port(s32 port) {
  if (!valid_port(port)) return nullptr;
  const port_info_struct& p = g_game_info.ports[port];
  if (!(p.flags & PORT_CONNECTED) || !is_plyr_controller_enabled(p.owner)) return nullptr;
  return &p;
}

}  // namespace

// Answers whether the switch is down now. In the scripted case the port argument is ignored and
// the fighter's own port supplies the map.
s32 check_switch(s32 port, s32 row) {
  u32 word = 0;
  const port_info_struct* p = nullptr;
  if (drone_switches(&word, &p)) {
    const u32 bit = p ? row_bit(*p, row) : 0;
    // The test for a bit of 0 is needed, because (word & 0) == 0 would report an unmapped row as
    // pressed.
    return bit && (word & bit) == bit ? 1 : 0;
  }
  p = readable_port(port);
  const u32 bit = p ? row_bit(*p, row) : 0;
  return bit && (p->held & bit) == bit ? 1 : 0;
}

s32 check_switch_edge(s32 port, s32 row) {
  u32 word = 0;
  const port_info_struct* p = nullptr;
  // The scripted word is the same one check_switch reads, so a switch that stays set in it counts
  // as an edge on every call.
  if (drone_switches(&word, &p)) return p && (word & row_bit(*p, row)) ? 1 : 0;
  p = readable_port(port);
  return p && (p->pressed & row_bit(*p, row)) ? 1 : 0;
}

// Looks at connected ports only, but does not ask for an owner or for an enabled port, so a
// disabled port's press counts too.
s32 check_switch_edge_any_pad(s32 row) {
  for (const port_info_struct& p : g_game_info.ports)
    if ((p.flags & PORT_CONNECTED) && (p.pressed & row_bit(p, row))) return 1;
  return 0;
}

// Uses up a press: the edge queries no longer see it, while the switch is marked as down both now
// and before. A row without a bit changes nothing.
void eat_switch_edge(s32 port, s32 row) {
  if (!valid_port(port)) return;
  port_info_struct& p = g_game_info.ports[port];
  const u32 bit = row_bit(p, row);
  p.held |= bit;
  p.previous |= bit;
  p.pressed &= ~bit;
}

s32 get_stick_pos(s32 port, s32 stick, f32* x, f32* y) {
  if (port < 0 || port >= PORT_COUNT || (g_game_info.flags[1] & GI1_CONTROLLERS_OFF)) return 0;
  const u32 word = g_game_info.ports[port].sticks;
  // A word of 0 counts as no reading, since a centred stick has 127 in both of its bytes. On a
  // return of 0, *x and *y are left untouched.
  if (word == 0) return 0;
  s32 raw_x = 0, raw_y = 0;
  if (stick == 0 || stick == 1) {
    const u32 shift = stick == 0 ? 0 : 16;
    // Each stick has two bytes, x below y, with stick 0 in the low half of the word. A byte of 127
    // gives 0, 0 gives -127 and 255 gives 128.
    raw_x = s32((word >> shift) & 0xFF) - 127;
    raw_y = s32((word >> (shift + 8)) & 0xFF) - 127;
  }
  const auto scale = [](s32 raw) {
    // The zone's limits are outside it, and values beyond are not rescaled, so the result jumps
    // from 0 to stick_dead_zone / STICK_FULL at the edge.
    if (raw > -s32(stick_dead_zone) && raw < s32(stick_dead_zone)) return 0.0f;
    const f32 v = f32(raw) / f32(STICK_FULL);
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
  };
  *x = scale(raw_x);
  *y = scale(raw_y);
  return 1;
}

// ---- Enabling ----------------------------------------------------------------------------------

void turn_controllers_off() {
  // While processes are paused the call changes nothing, not even the flag.
  if (procs_paused()) return;
  for (port_info_struct& p : g_game_info.ports) clear_switches(p);
  g_game_info.flags[1] |= GI1_CONTROLLERS_OFF;
  update_cnt_removed_controller_state();
  update_pause_menu_controller_state();
}

void turn_controllers_on() {
  g_game_info.flags[1] &= ~GI1_CONTROLLERS_OFF;
  // Ports with an owner are enabled again as well, which undoes turn_port_off and
  // disable_all_ports_but_me for them. A port without an owner keeps its flag.
  for (port_info_struct& p : g_game_info.ports)
    if (p.owner) p.flags &= ~PORT_DISABLED;
  update_cnt_removed_controller_state();
  update_pause_menu_controller_state();
}

void turn_all_ports_on() {
  for (port_info_struct& p : g_game_info.ports) p.flags &= ~PORT_DISABLED;
}

// The given port is not enabled by this, only spared. A number outside the range, such as -1,
// disables every port.
void disable_all_ports_but_me(s32 port) {
  for (s32 i = 0; i < PORT_COUNT; ++i)
    if (i != port) g_game_info.ports[i].flags |= PORT_DISABLED;
}

void turn_port_off(s32 port) {
  if (valid_port(port)) g_game_info.ports[port].flags |= PORT_DISABLED;
}

void flush_controller_switch_buffers() {
  for (port_info_struct& p : g_game_info.ports) clear_switches(p);
}

// Packs the flags into a mask for reapply_controller_disabled_state: 8 for all controllers, then
// 4, 2 and 1 for ports 0, 1 and 2. All controllers off with port 1 disabled gives 8 + 2 = 10.
s32 get_controller_disabled_state() {
  const auto disabled = [](s32 port) {
    return (g_game_info.ports[port].flags & PORT_DISABLED) ? 1 : 0;
  };
  const s32 off = (g_game_info.flags[1] & GI1_CONTROLLERS_OFF) ? 1 : 0;
  return off * 8 + disabled(0) * 4 + disabled(1) * 2 + disabled(2);
}

// Sets or clears each flag to match the mask, so flags changed since it was taken are lost. The
// switch words are not touched.
void reapply_controller_disabled_state(s32 mask) {
  const auto set = [](u8& flags, u8 bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
  set(g_game_info.flags[1], GI1_CONTROLLERS_OFF, mask & 8);
  for (s32 port = 0; port < PORT_COUNT; ++port)
    set(g_game_info.ports[port].flags, PORT_DISABLED, mask & (4 >> port));
}

// The order of the tests is the rule here, since the first one that applies decides. A scripted
// fighter passes before its port is looked at, because it may have none.
s32 is_plyr_controller_enabled(const plyr_info_struct* player) {
  if (!player) return 0;
  if (player->control_state == PLYR_CONTROL_SCRIPTED) return 1;
  if (!valid_port(player->port)) return 0;
  const port_info_struct& p = g_game_info.ports[player->port];
  const plyr_info_struct* owner = p.owner;
  // The port's owner decides whether a human is there, not the player passed in.
  const bool human = owner && (owner->control_state == PLYR_CONTROL_JOINED ||
                               owner->control_state == PLYR_CONTROL_HUMAN);
  const s32 state = get_game_state();
  if (!human && (state == GAME_STATE_PROFILES || state == GAME_STATE_CONTROLLER_CONFIG ||
                 state == 25 || state == GAME_STATE_PROFILE_CODE))
    return 0;
  // The pause menu and the removed-controller case come before the mode and flag tests, so input
  // still gets through there with the controllers switched off.
  if (g_game_info.flags[2] & GI2_PAUSE_MENU) return 1;
  if (is_controller_removed()) return 1;
  const s32 mode = get_mode_of_play();
  if (!human && state != GAME_STATE_HELD_BY_MESSAGE &&
      (mode == MODE_OF_PLAY_ARCADE || mode == MODE_OF_PLAY_ADVENTURE_FIGHT ||
       mode == MODE_OF_PLAY_BOARD_GAME || mode == MODE_OF_PLAY_BOARD_GAME_FIGHT))
    return 0;
  if ((g_game_info.flags[1] & GI1_CONTROLLERS_OFF) || (p.flags & PORT_DISABLED)) return 0;
  return 1;
}
