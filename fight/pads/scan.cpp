// scan.cpp -- the pads read once a frame into the port records, probing for rumble, binding
// players to ports, the controller-removed message, rumble and the game's pause.

#include "audio/game/game_sound.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads_local.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_pdata.h"
#include "particles/twod/pfx2d.h"
#include "platform/dvd.h"
#include "scene/display/display.h"
#include "scene/glue/gcutils.h"

// Turns the raw pad answers of a frame into held, previous and pressed words for ports 0 and 1,
// and acts on pads that arrive, leave or ask for a player. init_controller comes first;
// scan_switches then sends each scanned port to read_port or port_without_controller. A new press
// on an unowned port leads to assign_player, while a human's pad lost in a locked state leads to a
// process that shows a message and holds the game. Rumble runs in short processes of its own. The
// paths meet in g_game_info, through the port records, the human count and the pause bits.
s32 pad1_rumble_available = 0;
s32 pad2_rumble_available = 0;
item cnt_rem_fadebox_item;
s32 controller_vibration_string = 0;

namespace {

// Indexed by port number, to turn it into the channel mask that PADReset takes.
constexpr u32 pad_channels[] = {PAD_CHAN0_BIT, PAD_CHAN1_BIT, PAD_CHAN2_BIT, PAD_CHAN3_BIT,
                                0xFFFFFFFFu};
constexpr s32 PROBE_TRIES = 5000;
constexpr s32 SCANNED_PORTS = 2;  // port 2 is never read from a pad

// The last answer of each pad, so that the removal message sees a controller come back.
s8 g_pad_error[PAD_MAX_CONTROLLERS] = {PAD_ERR_NO_CONTROLLER, PAD_ERR_NO_CONTROLLER,
                                       PAD_ERR_NO_CONTROLLER, PAD_ERR_NO_CONTROLLER};

// Asks a channel's device type until it is neither busy nor silent, at most PROBE_TRIES times; a
// controller with a motor on channel 0 or 1 makes rumble available there, a wireless one takes
// it away.
void probe_channel(s32 chan) {
  // Starting from "no response" means a probe that never settles matches neither controller type
  // below, so the earlier availability is kept.
  u32 type = SI_ERROR_NO_RESPONSE;
  for (s32 i = 0; i < PROBE_TRIES; ++i) {
    type = SIProbe(chan);
    if (!(type & (SI_ERROR_BUSY | SI_ERROR_NO_RESPONSE))) break;
  }
  s32* available = chan == 0   ? &pad1_rumble_available
                   : chan == 1 ? &pad2_rumble_available
                               : nullptr;
  // Channels 2 and 3 are probed as well, but they have no rumble flag to set.
  if (!available) return;
  if (type == SI_GC_CONTROLLER) *available = 1;
  if (type == SI_GC_WIRELESS) *available = 0;
}

// A joined player counts as human here, so losing that pad in a locked state also brings up the
// message.
bool is_human(const plyr_info_struct* player) {
  return player && (player->control_state == PLYR_CONTROL_JOINED ||
                    player->control_state == PLYR_CONTROL_HUMAN);
}

// The main stick as the direction rows of the port's map, the C-stick pushed down as row 0.
void dispatch_pad_sticks(s32 port) {
  // The directions are OR-ed into held before read_port works out the edges, so a stick push gives
  // a press just as a button does. There is no threshold: any value left after clamping counts,
  // and a diagonal sets two bits. A negative y means up. Without a map on the port the stick adds
  // nothing.
  port_info_struct& p = g_game_info.ports[port];
  f32 x = 0, y = 0;
  if (!p.map || !get_stick_pos(port, 0, &x, &y)) return;
  if (x < 0) p.held |= p.map->rows[ROW_LEFT].switch_bit;
  if (x > 0) p.held |= p.map->rows[ROW_RIGHT].switch_bit;
  if (y < 0) p.held |= p.map->rows[ROW_UP].switch_bit;
  if (y > 0) p.held |= p.map->rows[ROW_DOWN].switch_bit;
}

// The button table has no button for the PAD_L2 row, so pushing the C-stick down is how a pad
// fills it. Unlike the main stick, this doesn't depend on PORT_STICK_DIRECTIONS.
void dispatch_right_sticks(s32 port) {
  port_info_struct& p = g_game_info.ports[port];
  f32 x = 0, y = 0;
  if (!p.map || !get_stick_pos(port, 1, &x, &y)) return;
  if (y > 0) p.held |= p.map->rows[ROW_L2].switch_bit;
}

// Runs for a pad that answered. The order matters: the old held word is saved first, buttons and
// sticks then build the new one, and the edges are taken last.
void read_port(s32 port, const PADStatus& pad) {
  port_info_struct& p = g_game_info.ports[port];
  // The rumble probe can loop thousands of times, so it runs only when the port goes from
  // unconnected to connected, not on each frame. The bit must also be set before assign_player
  // below, which refuses an unconnected port.
  if (!(p.flags & PORT_CONNECTED)) {
    p.flags |= PORT_CONNECTED;
    probe_channel(port);
  }
  p.previous = p.held;
  p.held = 0;
  // Rows without a button hold -1, which as a mask would match any button, hence the test for a
  // positive entry. Buttons give the default map's bits whatever map the port has; with A down,
  // row 6 matches and held gains 0x0040.
  for (s32 row = 0; row < SWITCH_ROWS; ++row)
    if (gc_controller_offset_tbl[row] > 0 && (pad.button & gc_controller_offset_tbl[row]))
      p.held |= default_switch_map.rows[row].switch_bit;
  if (p.flags & PORT_STICK_DIRECTIONS) dispatch_pad_sticks(port);
  dispatch_right_sticks(port);
  // Keeps the bits that are down now and were not down before. With previous 0x1000 and held
  // 0x1040 the exclusive or is 0x0040, so pressed is 0x0040; a released bit drops out because held
  // no longer has it.
  p.pressed = p.held & (p.held ^ p.previous);
  // Only a fresh press claims a player, so a pad that is merely plugged in stays unowned.
  if (p.pressed && !p.owner) assign_player(port);
  // Packs four unsigned bytes, main stick x lowest, then y, then the C-stick's x and y. The y axes
  // are flipped, so up gives smaller values. With both sticks centred the word is 0x7E7F7E7F.
  p.sticks = u32(u8(pad.stickX + 127)) | u32(u8(126 - pad.stickY)) << 8 |
             u32(u8(pad.substickX + 127)) << 16 | u32(u8(126 - pad.substickY)) << 24;
}

// Runs on each scan that finds no controller. In a locked state a human owner keeps both the port
// and its connected bit, and the message takes over; a port owned by anyone else is left alone. In
// an unlocked state the port is given up over two scans.
void port_without_controller(s32 port) {
  port_info_struct& p = g_game_info.ports[port];
  const u32 channel = pad_channels[port];
  if (p.flags & PORT_CONNECTED) PADReset(channel);
  plyr_info_struct* owner = p.owner;
  if (are_controllers_locked()) {
    if (is_human(owner)) {
      controller_removed(port);
    } else if (!owner) {
      p.flags &= ~PORT_CONNECTED;
      PADReset(channel);
    }
    return;
  }
  // Second scan without a pad: the connected bit is already clear, so the owner is released now. A
  // pad that answers in between sets the bit again and its owner stays.
  if (!(p.flags & PORT_CONNECTED)) {
    if (owner) unassign_player(owner);
    PADReset(channel);
  } else {
    p.flags &= ~PORT_CONNECTED;  // the owner goes at the next frame
    PADReset(channel);
  }
}

}  // namespace

// Covers all four channels, although only two of them feed port records. Before the first scan it
// returns false, since the table starts out as "no controller".
bool pad_answers(s32 port) {
  return port >= 0 && port < PAD_MAX_CONTROLLERS && g_pad_error[port] == PAD_ERR_NONE;
}

// Also run when the removal message ends, to learn afresh which pads have a motor.
BOOL init_controller() {
  PADInit();
  for (s32 chan = 0; chan < PAD_MAX_CONTROLLERS; ++chan) probe_channel(chan);
  SISetSamplingRate(1);
  return TRUE;
}

void scan_switches() {
  handle_reset_switch();
  PADStatus pads[PAD_MAX_CONTROLLERS];
  PADRead(pads);
  // Clamping must come before read_port, whose stick tests look only at the sign: a resting stick
  // that is slightly off centre would otherwise count as a direction.
  PADClampCircle(pads);
  for (s32 chan = 0; chan < PAD_MAX_CONTROLLERS; ++chan) g_pad_error[chan] = pads[chan].err;
  for (s32 port = 0; port < SCANNED_PORTS; ++port) {
    port_info_struct& p = g_game_info.ports[port];
    switch (pads[port].err) {
      case PAD_ERR_NONE: read_port(port, pads[port]); break;
      case PAD_ERR_NO_CONTROLLER: port_without_controller(port); break;
      // A failed transfer drops all input for the frame. Since held becomes 0, a button still down
      // at the next good read counts as a new press.
      case PAD_ERR_TRANSFER: p.previous = p.held = p.pressed = 0; break;
      default: break;  // not ready: the words stay as they are
    }
  }
}

// Counts connected bits rather than answering pads, so a human's pad pulled in a locked state is
// still counted.
s32 get_num_controllers() {
  s32 n = 0;
  for (const port_info_struct& p : g_game_info.ports) n += (p.flags & PORT_CONNECTED) != 0;
  return n;
}

// ---- Ports and players -------------------------------------------------------------------------

s32 are_controllers_locked() {
  switch (get_game_state()) {
    case GAME_STATE_STARTUP:
    case 2:
    case GAME_STATE_ATTRACT:
    case GAME_STATE_MENUS:
    case GAME_STATE_ENDINGS: return 0;
    default: return 1;
  }
}

s32 check_for_non_game_locked_controller_state() {
  switch (get_game_state()) {
    case GAME_STATE_PROFILES:
    case GAME_STATE_CONTROLLER_CONFIG:
    case 25:
    case GAME_STATE_HELD_BY_MESSAGE:
    case GAME_STATE_PROFILE_CODE: return 1;
    default: return 0;
  }
}

// Gives the port to the player that get_player_for_port picks, and returns 1 only if that
// happened. While locked, neither an owned port nor a player who already has a port can change
// hands, and nothing is assigned while a removal message is up.
s32 assign_player(s32 port) {
  if (port < 0 || port >= PORT_COUNT) return 0;
  port_info_struct& p = g_game_info.ports[port];
  const s32 locked = are_controllers_locked();
  if (!(p.flags & PORT_CONNECTED) || (p.owner && locked) || is_controller_removed()) return 0;
  plyr_info_struct* player = get_player_for_port(port);
  if (!player || (player->port >= 0 && locked) || player->control_state == PLYR_CONTROL_SCRIPTED)
    return 0;
  s32& humans = g_game_info.human_players;
  // A player who moves leaves the old port first. The count goes down here and up again below, so
  // a move by the only human goes 1, 0, 1 and leaves the total unchanged.
  if (player->port >= 0 && player->port < PORT_COUNT) {
    port_info_struct& old = g_game_info.ports[player->port];
    old.owner = nullptr;
    flush_controller_switch_buffers();
    // The scan never visits port 2, so its connected bit has to be cleared by hand when its owner
    // leaves.
    if (player->port == 2) old.flags &= ~PORT_CONNECTED;
    player->port = NO_PORT;
    if (humans > 0) --humans;
  }
  if (humans < 2) ++humans;
  p.owner = player;
  player->port = port;
  if (player->pdata) SERVICE(pads_services, set_fighter_port)(player->pdata, port);
  player->plyr_num = player == &g_game_info.players[0] ? 0 : 1;
  return 1;
}

// Undoes both links, port to player and player to port, and lowers the human count without letting
// it go below 0. A player without a valid port is left untouched.
void unassign_player(plyr_info_struct* player) {
  if (!player || player->port < 0 || player->port >= PORT_COUNT) return;
  port_info_struct& p = g_game_info.ports[player->port];
  p.owner = nullptr;
  flush_controller_switch_buffers();
  if (player->port == 2) p.flags &= ~PORT_CONNECTED;
  player->port = NO_PORT;
  if (g_game_info.human_players > 0) --g_game_info.human_players;
}

plyr_info_struct* get_player_for_port(s32 port) {
  plyr_info_struct* p1 = &g_game_info.players[0];
  plyr_info_struct* p2 = &g_game_info.players[1];
  const s32 mode = get_mode_of_play();
  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT && port == 2)
    return SERVICE(pads_services, trial_get_drone_info)();
  if (mode == MODE_OF_PLAY_ADVENTURE) return p1;
  if (mode == MODE_OF_PLAY_PRACTICE && port == 2)
    return SERVICE(pads_services, practice_dummy_player)() == 2 ? p2 : p1;
  // Once somebody owns a port, the newcomer gets the other player. If port 1 is pressed first,
  // nobody is human yet and it gets player 2; a press on port 0 then finds player 2 as the owner
  // and gets player 1.
  if (g_game_info.human_players != 0)
    for (const port_info_struct& p : g_game_info.ports)
      if (p.owner) return p.owner.get() == p1 ? p2 : p1;
  return port == 1 ? p2 : p1;
}

// ---- The controller-removed message ------------------------------------------------------------

namespace {

constexpr s32 REMOVED_PRIORITY = 4;
constexpr s32 REMOVED_TEXT_ID[2] = {0x207F, 0x2080};
constexpr s32 REMOVED_X_OFFSET[2] = {0, 320};
constexpr u32 DARK_BOX_ART = 1 << 16 | 0x17;  // the permanent art's black box
constexpr s32 DARK_BOX_LAYER = 3;
constexpr u8 DARK_BOX_ALPHA = 165;
constexpr s32 REMOVED_TEXT_LAYER = 3;
constexpr s32 FONT_MESSAGE = 0;
constexpr s32 FONT_TITLE = 3;
constexpr s32 STRING_REMOVED_TITLE = 29;
constexpr s32 STRING_REMOVED_PORT = 33;  // a format: the port's number, from 1

// Work data of the removal process, kept in the memory allocated with it.
struct removed_data {
  rvhdr hdr;
  s32 port;
  s32 controllers_off;  // the controllers-off bit when the controller was pulled
  u32 unused[2];
};
static_assert(sizeof(removed_data) == 24);

s32 controllers_off_bit() { return (g_game_info.flags[1] & GI1_CONTROLLERS_OFF) ? 1 : 0; }

s32 removal_pid(s32 plyr_num) {
  return plyr_num == 0 ? PID_CONTROLLER_REMOVED_P1 : PID_CONTROLLER_REMOVED_P2;
}

// Reached again on each scan while the pad is gone, so the process is created only if this
// player's pid is not running. Each player has a separate pid, so both messages can be up
// together.
void start_removal(const plyr_info_struct* player, s32 port) {
  turn_all_rumble_motors_off();
  const s32 pid = removal_pid(player->plyr_num);
  if (!find_rvproc_pid(pid)) {
    rvhdr* data = nullptr;
    rvproc* process = _create_rvproc_generic_bigstack(
        pid, REMOVED_PRIORITY, p_do_controller_removed, sizeof(removed_data), &data);
    if (process) {
      // The process pauses the game itself and then has to go on polling for Start, so it must run
      // during a pause.
      process->flags |= RVPROC_RUN_PAUSED;
      // The header is written back unchanged, since the creator has already filled it in; the
      // other fields are set here.
      auto* d = reinterpret_cast<removed_data*>(data);
      *d = {d->hdr, port, controllers_off_bit(), {}};
    }
  }
  mute_all_game_sounds();
}

// The dark box (once for both players) and the player's half of the message.
void show_removed_message(s32 side, s32 port) {
  // Centres a 640-wide layout on the screen. At a width of 640 left is 0, and the two halves are
  // centred on x 160 and x 480.
  const s32 left = (screen_width - 640) / 2;
  if (!item_check(&cnt_rem_fadebox_item)) {
    rvpdata_screen_obj* box = load_2d_pfxobj(SEC_SLOT_SYSTEM_ART, CONTROLLER_REMOVED_BOX_ID,
                                             DARK_BOX_ART, 0, DARK_BOX_LAYER);
    if (box) {
      box->x = -50;
      box->y = -50;
      box->scale_x = 50;
      box->scale_y = 40;
      pfx_2d_obj_set_alpha(box, DARK_BOX_ALPHA);
      item_set(&cnt_rem_fadebox_item, &box->hdr);
    }
  }
  const s32 id = REMOVED_TEXT_ID[side];
  string_center_xy(id, FONT_TITLE, get_string(STRING_REMOVED_TITLE), left + 320, 340,
                   REMOVED_TEXT_LAYER);
  const s32 x = left + REMOVED_X_OFFSET[side] + 160;
  // Each side has its own buffer, so one player's port number does not overwrite the other's.
  static char port_text[2][64];
  format_text(port_text[side], sizeof port_text[side], get_string(STRING_REMOVED_PORT),
              {fmt_d(port + 1)});
  const struct {
    const char* text;
    s32 y;
  } lines[] = {{get_string(30), 290},  {get_string(31), 270}, {get_string(32), 250},
               {port_text[side], 230}, {get_string(34), 210}, {get_string(35), 190}};
  for (const auto& line : lines)
    string_center_xy(id, FONT_MESSAGE, line.text, x, line.y, REMOVED_TEXT_LAYER);
}

}  // namespace

// A port without an owner has nobody to show the message to, so nothing starts.
void controller_removed(s32 port) {
  if (port < 0 || port >= PORT_COUNT) return;
  if (const plyr_info_struct* owner = g_game_info.ports[port].owner) start_removal(owner, port);
}

// Looks from the player's side, for one who is not the computer and whose port has lost its
// connected bit. The scan reports lost pads from the port's side.
void ck_for_controller_removed() {
  for (const plyr_info_struct& player : g_game_info.players)
    if (player.control_state != PLYR_CONTROL_COMPUTER && player.port >= 0 &&
        player.port < PORT_COUNT && !(g_game_info.ports[player.port].flags & PORT_CONNECTED))
      start_removal(&player, player.port);
}

// Waits until something can be shown, puts up the message and pauses, polls for Start on the same
// port, then undoes what it set up. The early exits come before the pause, so they have no pause
// to lift.
f32 p_do_controller_removed() {
  load_font(FONT_MESSAGE);
  load_font(FONT_TITLE);
  auto* d = reinterpret_cast<removed_data*>(apdata);
  const s32 port = d ? d->port : -1;
  if (port < 0 || port > 3) return -1.0f;
  while ((g_game_info.flags[0] & GI0_LOADING) || display_off) {
    // If the pad is back before anything was drawn, the message is skipped and only the mute from
    // start_removal is undone.
    if (pad_answers(port)) {
      unmute_all_game_sounds();
      return -1.0f;
    }
    rvproc_sleep(1.0f);
  }
  if (!are_controllers_locked()) {
    unmute_all_game_sounds();
    return -1.0f;
  }
  if (port >= PORT_COUNT) return -1.0f;
  const plyr_info_struct* owner = g_game_info.ports[port].owner;
  if (!owner || (owner->plyr_num != 0 && owner->plyr_num != 1)) return -1.0f;
  const s32 side = owner->plyr_num;
  const s32 other = removal_pid(1 - side);
  show_removed_message(side, port);
  pause_procs(1);
  // Plugging the pad back in is not enough; the player has to press Start on that port. Leaving
  // the locked states also ends the wait.
  while (!check_switch_edge(port, ROW_START)) {
    // If the box has gone while the message is up, the text is deleted before both are made again,
    // so it is not doubled.
    if (!item_check(&cnt_rem_fadebox_item)) {
      del_string_obj_by_id(REMOVED_TEXT_ID[side]);
      show_removed_message(side, port);
    }
    if (!are_controllers_locked()) break;
    // The pause is set again on each pass, in case something else lifted it, and let go while the
    // display is off.
    pause_procs(display_off ? 0 : 1);
    rvproc_sleep(1.0f);
  }
  // The port kept its connected bit throughout, so read_port will not probe the pad that came
  // back. Probing here picks up a change between a wired and a wireless controller.
  init_controller();
  // The pause menu, or a positive answer from ck_mcard_msg, still needs the pause, so it is left
  // on for them.
  if (!SERVICE(main_loop_services, ck_mcard_msg)() && !find_rvproc_pid(PID_PAUSE_MENU))
    pause_procs(0);
  del_string_obj_by_id(REMOVED_TEXT_ID[side]);
  delete_screen_obj_oid(REMOVED_TEXT_ID[side]);
  flush_controller_switch_buffers();
  // Uses up the Start press that closed the message, so that it does not count again elsewhere.
  eat_switch_edge(port, ROW_START);
  if (d->controllers_off) turn_controllers_off();
  // If the other player's message is still up, the shared box and the mute stay; the last process
  // to finish removes them.
  if (!find_rvproc_pid(other)) {
    item_destroy(&cnt_rem_fadebox_item);
    unmute_all_game_sounds();
  }
  return -1.0f;
}

s32 is_controller_removed() {
  return find_rvproc_pid(PID_CONTROLLER_REMOVED_P1) || find_rvproc_pid(PID_CONTROLLER_REMOVED_P2)
             ? 1
             : 0;
}

// Refreshes the bit saved by a running removal process. Otherwise a change made during the message
// would be undone by the old value when it ends.
void update_cnt_removed_controller_state() {
  for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node)) {
    auto* process = reinterpret_cast<rvproc*>(node->target.get());
    if (process->pid != PID_CONTROLLER_REMOVED_P1 && process->pid != PID_CONTROLLER_REMOVED_P2)
      continue;
    if (auto* d = reinterpret_cast<removed_data*>(pdata_of_proc(process)))
      d->controllers_off = controllers_off_bit();
  }
}

void update_pause_menu_controller_state() {
  if (find_rvproc_pid(PID_PAUSE_MENU))
    SERVICE(pads_services, set_pause_menu_controllers_off)(controllers_off_bit());
}

// ---- Rumble ------------------------------------------------------------------------------------

namespace {

constexpr s32 RUMBLE_PRIORITY = 31;
constexpr s32 STRING_RUMBLE_ON = 149;
constexpr s32 STRING_RUMBLE_OFF = 150;

struct rumble_data {
  rvhdr hdr;
  s32 port;
  s32 value;  // the caller's; not read
  s32 ticks;
  u32 unused[2];
};
static_assert(sizeof(rumble_data) == 28);

}  // namespace

void turn_rumble_on(s32 channel) { PADControlMotor(channel, PAD_MOTOR_RUMBLE); }
void turn_rumble_off(s32 channel) { PADControlMotor(channel, PAD_MOTOR_STOP); }

// Needs a port with an owner, a positive DVDCheckDisk and a motor found by the probe. Port 2 has
// no pad of its own and gives 0.
s32 is_rumble_available(s32 port) {
  if (port < 0 || port >= PORT_COUNT || !g_game_info.ports[port].owner || !DVDCheckDisk()) return 0;
  if (port == 0) return pad1_rumble_available ? 1 : 0;
  if (port == 1) return pad2_rumble_available ? 1 : 0;
  return 0;
}

// Starts a process that runs the motor for the given ticks. The player's rumble setting must be
// on, and the player must be human except on the controller configuration screen, where that is
// not required.
void ck_rumble_controller(s32 player, s32 value, s32 ticks) {
  const plyr_info_struct& info = g_game_info.players[player == 0 ? 0 : 1];
  const s32 on = player == 0 ? p1_rumble_on : p2_rumble_on;
  if (!on) return;
  if (info.control_state != PLYR_CONTROL_HUMAN && get_game_state() != GAME_STATE_CONTROLLER_CONFIG)
    return;
  if (!is_rumble_available(info.port)) return;
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_tinystack(PID_RUMBLE, RUMBLE_PRIORITY, p_rumble_controller,
                                       sizeof(rumble_data), &data)) {
    auto* d = reinterpret_cast<rumble_data*>(data);
    *d = {d->hdr, info.port, value, ticks, {}};
  }
}

f32 p_rumble_controller() {
  const auto* d = reinterpret_cast<const rumble_data*>(apdata);
  if (!d) return -1.0f;
  const s32 port = d->port;
  turn_rumble_on(port);
  rvproc_sleep(f32(d->ticks));
  turn_rumble_off(port);
  return -1.0f;
}

// The processes go first: one destroyed in its sleep never reaches its own turn_rumble_off, so the
// motors are then stopped directly on all four channels.
void turn_all_rumble_motors_off() {
  if (find_rvproc_pid(PID_RUMBLE)) destroy_rvprocs_pid(PID_RUMBLE);
  for (s32 chan = 0; chan < PAD_MAX_CONTROLLERS; ++chan) turn_rumble_off(chan);
}

const char* get_controller_vibration_string(s32 player) {
  controller_vibration_string =
      (player == 0 ? p1_rumble_on : p2_rumble_on) ? STRING_RUMBLE_ON : STRING_RUMBLE_OFF;
  return get_string(controller_vibration_string);
}

// ---- The pause ---------------------------------------------------------------------------------

void pause_procs(s32 on) {
  u8& flags = g_game_info.flags[1];
  if (!on) {
    flags &= ~(GI1_PAUSED | GI1_PAUSE_STOPPED_RUMBLE);
    return;
  }
  flags |= GI1_PAUSED;
  // The removal process asks for the pause on each pass, so this bit makes the motors stop once
  // per pause. Lifting the pause clears it for the next one.
  if (!(flags & GI1_PAUSE_STOPPED_RUMBLE)) {
    turn_all_rumble_motors_off();
    flags |= GI1_PAUSE_STOPPED_RUMBLE;
  }
}
