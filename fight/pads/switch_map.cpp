// switch_map.cpp -- the default switch map, the players' temporary and profile maps, and the maps
// put on the ports at a round's start and a match's end.

#include "fight/pads/pads_local.h"

namespace {
// Decides which switch map each human player's port points at, and holds the table that ties pad
// buttons to map rows. A match uses the temporary map if its flag is set, else one built from a
// loaded profile, else the default. Ports hold pointers to these global maps, so a later change to
// a map shows at once on a port that uses it.
constexpr s32 NO_BUTTON = -1;
}

// Row n has bit 1 << n, in the same row order as the button table below; read_port depends on the
// two staying in step.
switch_map default_switch_map = {{
    {0x0001, pad_l2_proc, "PAD_L2"},
    {0x0002, pad_r2_proc, "PAD_R2"},
    {0x0004, pad_l1_proc, "PAD_L1"},
    {0x0008, pad_r1_proc, "PAD_R1"},
    {0x0010, pad_rup_proc, "PAD_RUP"},
    {0x0020, pad_rrt_proc, "PAD_RRT"},
    {0x0040, pad_rdn_proc, "PAD_RDN"},
    {0x0080, pad_rlt_proc, "PAD_RLT"},
    {0x0100, pad_select_proc, "PAD_SELECT"},
    {0x0200, pad_lt_stick_btn_proc, "PAD_LAS_BTN"},
    {0x0400, pad_rt_stick_btn_proc, "PAD_RAS_BTN"},
    {0x0800, pad_start_proc, "PAD_START"},
    {0x1000, pad_lup_proc, "PAD_LUP"},
    {0x2000, pad_lrt_proc, "PAD_LRT"},
    {0x4000, pad_ldn_proc, "PAD_LDN"},
    {0x8000, pad_llt_proc, "PAD_LLT"},
}};

const s32 gc_controller_offset_tbl[SWITCH_ROWS] = {
    NO_BUTTON,     PAD_TRIGGER_R,    PAD_TRIGGER_L,   PAD_TRIGGER_Z,
    PAD_BUTTON_Y,  PAD_BUTTON_X,     PAD_BUTTON_A,    PAD_BUTTON_B,
    NO_BUTTON,     NO_BUTTON,        NO_BUTTON,       PAD_BUTTON_START,
    PAD_BUTTON_UP, PAD_BUTTON_RIGHT, PAD_BUTTON_DOWN, PAD_BUTTON_LEFT,
};

switch_map p1_temp_switch_map, p2_temp_switch_map;
switch_map p1_profile_switch_map, p2_profile_switch_map;
s32 p1_use_temp_switch_map = 0, p2_use_temp_switch_map = 0;
s32 p1_rumble_on = 0, p2_rumble_on = 0;

namespace {

// Player 0's or player 1's (any other number: player 2's) maps and flag.
struct player_maps {
  switch_map* temp;
  switch_map* profile;
  s32* use_temp;
  s32* rumble_on;
};
// Returns pointers, so callers change the player's real maps and flags through the result.
player_maps maps_of(s32 player) {
  if (player == 0)
    return {&p1_temp_switch_map, &p1_profile_switch_map, &p1_use_temp_switch_map, &p1_rumble_on};
  return {&p2_temp_switch_map, &p2_profile_switch_map, &p2_use_temp_switch_map, &p2_rumble_on};
}

bool profile_loaded(s32 player) { return SERVICE(pads_services, profile_status)(player) == 1; }

// The default map with each row's bit taken from the player's profile layout (when there is one).
void build_from_profile(switch_map* map, s32 player) {
  *map = default_switch_map;
  const u32* layout = SERVICE(pads_services, profile_button_layout)(player);
  if (!layout) return;
  // Only the bits change; each row keeps the default's procedure and name.
  for (s32 row = 0; row < SWITCH_ROWS; ++row) map->rows[row].switch_bit = layout[row];
}

// The port of a human player (0 to 2), or null.
port_info_struct* human_port(const plyr_info_struct* player) {
  // A player who has merely joined does not qualify, so the port's map is left alone.
  if (!player || player->control_state != PLYR_CONTROL_HUMAN) return nullptr;
  if (player->port < 0 || player->port >= PORT_COUNT) return nullptr;
  return &g_game_info.ports[player->port];
}

}  // namespace

void init_player_switch_maps() {
  p1_temp_switch_map = default_switch_map;
  p2_temp_switch_map = default_switch_map;
  p1_use_temp_switch_map = p2_use_temp_switch_map = 0;
  p1_rumble_on = p2_rumble_on = 0;
}

// Prepares the temporary map but leaves its flag off, so set_game_switch_map ignores it until the
// flag is set elsewhere.
void init_temp_switch_map(s32 player, s32 use_profile) {
  const player_maps m = maps_of(player);
  *m.use_temp = 0;
  if (profile_loaded(player) && use_profile == 1)
    build_from_profile(m.temp, player);
  else
    *m.temp = default_switch_map;
}

void set_game_switch_map(plyr_info_struct* player) {
  port_info_struct* port = human_port(player);
  if (!port) return;
  const s32 n = player == &g_game_info.players[0] ? 0 : 1;
  const player_maps m = maps_of(n);
  if (*m.use_temp) {
    port->map = m.temp;
  } else if (profile_loaded(n)) {
    // Built again on each call, so a layout changed since the last round is picked up.
    build_from_profile(m.profile, n);
    port->map = m.profile;
  } else {
    port->map = &default_switch_map;
  }
}

void set_game_switch_maps() {
  for (plyr_info_struct& player : g_game_info.players) set_game_switch_map(&player);
}

void set_default_switch_map(plyr_info_struct* player) {
  if (port_info_struct* port = human_port(player)) port->map = &default_switch_map;
}

void set_default_switch_maps() {
  for (plyr_info_struct& player : g_game_info.players) set_default_switch_map(&player);
}

// Resets the rumble setting and the temporary-map flag only. The port keeps its current map until
// one of the set functions runs again.
void switch_map_unload_player_profile(plyr_info_struct* player) {
  if (!player) return;
  const player_maps m = maps_of(player->plyr_num == 0 ? 0 : 1);
  *m.rumble_on = 0;
  *m.use_temp = 0;
}

// Returns the first row with exactly this bit, or -1 for no match or a null map. In the default
// map 0x0800 gives row 11.
s32 find_bit(const switch_map* map, u32 bit) {
  for (s32 row = 0; map && row < SWITCH_ROWS; ++row)
    if (map->rows[row].switch_bit == bit) return row;
  return -1;
}
