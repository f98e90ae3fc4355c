// glue.cpp -- the screen engine inside the game: start and shut-down, loading screens into an art
// slot, the tick process, one controller process per pad port with button and stick repeats,
// events held in a queue while the engine is paused or a controller is missing, the 2D list's
// drawing hook and the process data shared with the screens' actions.

#include <cstdio>
#include <cstring>

#include "audio/movie/movie.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "particles/core/particle.h"
#include "platform/os.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/twod/twod.h"

// The bundle of the screen sets (made with the disc's tables).
extern rv_file_table screen_engine_file_table[];
extern rv_file_table nameentryart_file_table[];
extern rv_file_info sec_title;

ScreenMgr screen_manager;
s32 target_game_mode = TARGET_GAME_MODE_NONE;
paused_event paused_event_queue[PAUSED_EVENT_QUEUE_SIZE];
s32 pause_screen_engine_proc = 0;
s32 button_repeat_time = DEFAULT_BUTTON_REPEAT_TIME;
u32 stick_bits[SCREEN_CONTROLLER_PORTS];
u32 s_nRepeatedStickBits = 0;

namespace {

item shared_pdata;  // the block and the stamp it had when it was shared

// The lowest and highest pad events: never queued while the engine is held.
constexpr s32 FIRST_PAD_EVENT = 1006;
constexpr s32 LAST_PAD_EVENT = 1029;
constexpr s32 BROADCAST_TOP = -1;
constexpr s32 BROADCAST_ALL = -2;

// ---- The engine's entry on the 2D list ----------------------------------------------------------

void vdestroy_screen_engine(rvhdr* entry) {
  entry->instance = 0;
  rvhdr_memfree(entry);
}
const rv_vtbl vtbl_screen_engine = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                    vdestroy_screen_engine};

// ---- Holding and the queue ----------------------------------------------------------------------

bool held() {
  if (pause_screen_engine_proc) return true;
  return is_controller_removed() && !(g_game_info.flags[4] & GI4_ONLINE);
}

// Fires the queued events in order, emptying each entry, up to the first empty one.
void fire_queued_events() {
  for (paused_event& entry : paused_event_queue) {
    if (entry.event == 0) return;
    const paused_event e = entry;
    entry = {};
    if (e.param >= 0)
      screen_manager.FireEvent(e.event, e.param & 0xFF, unsigned(e.param >> 8) & 0xFF);
    else
      screen_manager.BroadcastEvent(e.event, e.param == BROADCAST_TOP, 0);
  }
}

// Queues an event unless one with its id waits already; a full queue drops it.
void queue_event(s32 event, s32 param) {
  if (event >= FIRST_PAD_EVENT && event <= LAST_PAD_EVENT) return;
  for (paused_event& entry : paused_event_queue) {
    if (entry.event == event) return;
    if (entry.event == 0) {
      entry = {event, param >= 0 ? param & 0xFF : param};
      return;
    }
  }
}

// False while held; otherwise the queue is fired first.
bool check_allow_screen_engine_control() {
  if (held()) return false;
  fire_queued_events();
  return true;
}

s32 engine_ms() {
  const s32 rate = rv_refresh_rate();
  return rate > 0 ? 1000 / rate : 0;
}

// ---- Pads
// -----------------------------------------------------------------------------------------

// The events of the pad's switch bits, bit 0 first; the last four repeat.
struct switch_event {
  s32 bit;
  s32 event;
  bool repeats;
};
constexpr switch_event kSwitchEvents[] = {
    {0, 1017, false}, {1, 1019, false}, {2, 1016, false}, {3, 1018, false}, {4, 1011, false},
    {5, 1014, false}, {6, 1010, false}, {7, 1015, false}, {8, 1012, false}, {11, 1013, false},
    {12, 1006, true}, {13, 1009, true}, {14, 1007, true}, {15, 1008, true},
};
// The directions of stick 1, each a bit and an event; all repeat.
constexpr s32 STICK_UP = 16, STICK_RIGHT = 17, STICK_DOWN = 18, STICK_LEFT = 19;
constexpr switch_event kStickEvents[] = {
    {STICK_UP, 1025, true},
    {STICK_RIGHT, 1026, true},
    {STICK_DOWN, 1027, true},
    {STICK_LEFT, 1028, true},
};
// Stick 0's directions: they fire nothing.
constexpr s32 STICK0_UP = 20, STICK0_RIGHT = 21, STICK0_DOWN = 22, STICK0_LEFT = 23;

constexpr u32 bit_of(s32 n) { return 1u << n; }

// The direction bits of the port's sticks; stick 0 at rest on an axis stops that axis repeating.
u32 read_stick_bits(s32 port) {
  u32 bits = 0;
  f32 x = 0.0f, y = 0.0f;
  get_stick_pos(port, 1, &x, &y);
  if (y < 0) bits |= bit_of(STICK_UP);
  if (x > 0) bits |= bit_of(STICK_RIGHT);
  if (y > 0) bits |= bit_of(STICK_DOWN);
  if (x < 0) bits |= bit_of(STICK_LEFT);
  x = y = 0.0f;
  get_stick_pos(port, 0, &x, &y);
  if (x < 0) bits |= bit_of(STICK0_LEFT);
  if (y < 0) bits |= bit_of(STICK0_UP);
  if (x > 0) bits |= bit_of(STICK0_RIGHT);
  if (y > 0) bits |= bit_of(STICK0_DOWN);
  if (x == 0) s_nRepeatedStickBits &= ~(bit_of(STICK0_RIGHT) | bit_of(STICK0_LEFT));
  if (y == 0) s_nRepeatedStickBits &= ~(bit_of(STICK0_UP) | bit_of(STICK0_DOWN));
  return bits;
}

// The parameter of a port's events: its owner's port number + 1, 0 without an owner.
s32 owner_param(s32 port) {
  const plyr_info_struct* owner = g_game_info.ports[port].owner.get();
  return owner ? owner->port + 1 : 0;
}

struct controller_pdata {
  rvhdr hdr;
  s32 port;
  s32 unused[4];
};
static_assert(sizeof(controller_pdata) == 28);

struct repeat_pdata {
  rvhdr hdr;
  s32 port;
  s32 bit;
  s32 event;
  s32 countdown;  // ticks left before a held button repeats
  s32 started;
};
static_assert(sizeof(repeat_pdata) == 28);

f32 p_repeat_button_input() {
  auto* d = reinterpret_cast<repeat_pdata*>(apdata);
  if (!d || held()) return -1.0f;
  if (!d->started) {
    if (d->countdown > 0) {
      if (!check_switch(d->port, d->bit)) return -1.0f;
      --d->countdown;
      return 1.0f;
    }
    d->started = 1;
  }
  if (!check_switch(d->port, d->bit)) return -1.0f;
  fire_screen_forge_event(d->event, owner_param(d->port));
  return f32(button_repeat_time);
}

f32 p_repeat_analog_stick_input() {
  auto* d = reinterpret_cast<repeat_pdata*>(apdata);
  if (!d || held() || !(read_stick_bits(d->port) & bit_of(d->bit))) {
    s_nRepeatedStickBits = 0;
    return -1.0f;
  }
  fire_screen_forge_event(d->event, owner_param(d->port));
  return f32(button_repeat_time);
}

// The port's one repeat process, replacing the one before; ports 0 and 1 only. True when started.
bool start_repeat(s32 port, const switch_event& e, rvproc_entry* entry) {
  if (port != 0 && port != 1) return false;
  const s32 pid = SCREEN_REPEAT_PID + port;
  // A stick repeat that goes gives up the repeating directions, as it does when it ends.
  if (const rvproc* old = find_rvproc_pid(pid);
      old && old->entry.get() == p_repeat_analog_stick_input)
    s_nRepeatedStickBits = 0;
  destroy_rvprocs_pid(pid);
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_nostack(pid, SCREEN_INPUT_PRIORITY, entry,
                                                   sizeof(repeat_pdata), &data);
  if (!process) return false;
  process->flags |= RVPROC_RUN_PAUSED;
  // The controller's pass goes on to visit the new process, which counts one tick of its sleep.
  process->sleep = f32(button_repeat_time + 1);
  auto* d = reinterpret_cast<repeat_pdata*>(data);
  d->port = port;
  d->bit = e.bit;
  d->event = e.event;
  d->countdown = SCREEN_REPEAT_DELAY;
  d->started = 0;
  return true;
}

void screen_engine_fire_switches(s32 port, u32 switches, s32 owner) {
  for (const switch_event& e : kSwitchEvents) {
    if (!(switches & bit_of(e.bit))) continue;
    fire_screen_forge_event(e.event, owner + 1);
    if (e.repeats) start_repeat(port, e, p_repeat_button_input);
  }
  const u32 bits = read_stick_bits(port) & ~s_nRepeatedStickBits;
  stick_bits[port] = bits;
  for (const switch_event& e : kStickEvents) {
    if (!(bits & bit_of(e.bit))) continue;
    fire_screen_forge_event(e.event, owner + 1);
    // A port that cannot repeat leaves the shared set alone, or its direction would stay
    // marked with no process to clear it.
    if (start_repeat(port, e, p_repeat_analog_stick_input)) s_nRepeatedStickBits |= bit_of(e.bit);
  }
}

f32 p_handle_screen_engine_controller() {
  auto* d = reinterpret_cast<controller_pdata*>(apdata);
  if (!d) return -1.0f;
  if (!check_allow_screen_engine_control()) return 1.0f;
  const port_info_struct& port = g_game_info.ports[d->port];
  if ((g_game_info.flags[1] & GI1_CONTROLLERS_OFF) || (port.flags & PORT_DISABLED)) return 1.0f;
  if (port.flags & PORT_CONNECTED) {
    const plyr_info_struct* owner = port.owner.get();
    screen_engine_fire_switches(d->port, port.pressed, owner ? owner->port : -1);
  }
  return 1.0f;
}

// ---- The tick process ---------------------------------------------------------------------------

f32 p_screen_engine_tick() {
  if (screen_manager.GetNumOpenScreens() == 0) {
    movie_player_reset();
    screen_manager.Dispose(1);
    fxbanks_unload_by_owner(FX_OWNER_PROCESS);
    return -1.0f;
  }
  if (held()) return 1.0f;
  fire_queued_events();
  const s32 ms = engine_ms();
  screen_manager.Idle(ms);
  screen_manager.UpdateAnimations(ms);
  rvMovieTexPlayerIdleUpdate();
  return 1.0f;
}

// The 2D entry, the tick process and the three controller processes on its data list.
void start_engine_processes() {
  rvhdr* entry = get_rvhdr(&vtbl_screen_engine, sizeof(rvhdr));
  if (!entry || !insert_screen_obj(entry)) return;
  rvproc* tick = _create_rvproc_generic_bigstack(SCREEN_TICK_PID, SCREEN_TICK_PRIORITY,
                                                 p_screen_engine_tick, 0, nullptr);
  if (!tick) return;
  tick->flags |= RVPROC_RUN_PAUSED;
  rv_append(entry, &tick->data_list);
  for (s32 port = 0; port < SCREEN_CONTROLLER_PORTS; ++port) {
    rvhdr* data = nullptr;
    rvproc* controller = _create_rvproc_generic_nostack(
        SCREEN_CONTROLLER_PID, SCREEN_INPUT_PRIORITY, p_handle_screen_engine_controller,
        sizeof(controller_pdata), &data);
    if (!controller) continue;
    controller->flags |= RVPROC_RUN_PAUSED;
    reinterpret_cast<controller_pdata*>(data)->port = port;
    rv_append(&controller->hdr, &tick->data_list);
  }
}

void refresh_screen(Screen* screen) {
  if (!screen) return;
  ScreenControl::RefreshAllCollections(screen);
  ScreenControl::RefreshAllOptions(screen);
}

}  // namespace

void init_screen_engine() {
  screen_engine_client.SetBundle(screen_engine_file_table);
  screen_manager.Init(&screen_engine_client);
  ScreenControl::RegisterGameVariables(0, &game_variables);
}

s32 screen_engine_art_slot() { return screen_engine_client.GetArtSlot(); }

s32 get_pause_menu_ssh() {
  const s32 scheme = get_current_section_memory_scheme();
  switch (scheme) {
    case SMM_FIGHTING:
    case SMM_RV_CHESS_FIGHT:
    case SMM_RV_CHESS_GAME_OVER: return 0x50014;
    case SMM_TARVEL: return 0x60026;
    case SMM_PUZZLE: return 0x70039;
    case SMM_RV_CHESS: return 0x11005C;
    case SMM_MENU:
    case SMM_ATTRACT: return 0x90046;
    case SMM_OSSARY: return 0x150068;
    case SMM_PSELECT: return 0x17006A;
    default: vdebug_print_message("Current scheme is: %d\n", int(scheme)); return 0;
  }
}

namespace {

// The screens load_screen opened and the time it took.
screen_load_stats load_stats;

s32 open_screen(const char* path, s32 slot, rvhdr* pdata, s32 unload_first) {
  screen_engine_client.SetArtSlot(slot);
  if (unload_first) unload_section_slot(slot);
  screen_share_pdata(pdata);
  // Before init_screen_engine the manager has no client to read a set with.
  if (!path || !screen_manager.GetClient() || !screen_manager.LoadScreen(path, 1)) return 0;
  if (!find_rvproc_pid(SCREEN_TICK_PID)) {
    if (aproc && pdata && !pdata_of_proc(aproc)) rv_insert(pdata, &aproc->data_list);
    target_game_mode = TARGET_GAME_MODE_NONE;
    start_engine_processes();
  }
  return 1;
}

}  // namespace

screen_load_stats get_screen_load_stats() { return load_stats; }

s32 load_screen(const char* path, s32 slot, rvhdr* pdata, s32 unload_first) {
  const OSTime start = OSGetTime();
  const s32 loaded = open_screen(path, slot, pdata, unload_first);
  ++load_stats.loads;
  load_stats.seconds += f64(OSGetTime() - start) / OS_TIMER_CLOCK;
  return loaded;
}

void preload_screen_data(const char* path, s32 slot) {
  if (!path) return;
  load_ssf(screen_engine_file_table);
  char parts[256];
  std::snprintf(parts, sizeof parts, "%s", path);
  // Each part followed by "/" names a set; the last part is the screen.
  char* part = parts;
  for (char* slash = std::strchr(part, '/'); slash; slash = std::strchr(part, '/')) {
    *slash = 0;
    char name[sizeof parts + 8];
    std::snprintf(name, sizeof name, "scr_%s.sec", part);
    add_art_section_by_name_async_language(slot, name);
    part = slash + 1;
  }
}

void fire_screen_forge_event(s32 event, s32 param) {
  if (held()) {
    queue_event(event, param);
    return;
  }
  fire_queued_events();
  screen_manager.FireEvent(event, param, 0);
}

s32 broadcast_screen_forge_event(s32 event, s32 top_only) {
  if (held()) {
    queue_event(event, top_only ? BROADCAST_TOP : BROADCAST_ALL);
    return 0;
  }
  fire_queued_events();
  screen_manager.BroadcastEvent(event, top_only, 0);
  return 1;
}

void screen_engine_process_events() {
  fire_queued_events();
  screen_manager.Idle(0);
}

void pause_screen_engine(s32 paused) { pause_screen_engine_proc = paused ? 1 : 0; }

void wait_for_screen_close() {
  // Only a process with a stack can sleep where it stands; any other caller would spin.
  if (!aproc || !rvproc_has_stack(aproc)) return;
  while (find_rvproc_pid(SCREEN_TICK_PID)) rvproc_sleep(1);
}

void refresh_active_screen() { refresh_screen(screen_manager.GetActiveScreen()); }

void refresh_screen_by_name(const char* path) {
  if (path) refresh_screen(screen_manager.FindScreen(path));
}

const char* get_current_screen_name() {
  const Screen* top = screen_manager.GetActiveScreen();
  return top ? top->GetName() : nullptr;
}

rvhdr* get_screen_pdata() { return item_check(&shared_pdata); }

rvhdr* screen_share_pdata(rvhdr* pdata) {
  if (!item_check(&shared_pdata)) item_set(&shared_pdata, pdata);
  return pdata;
}

void screen_engine_render() {
  if (pause_screen_engine_proc) return;
  s32 x = 0, y = 0;
  get_pfxsystem_widescreen_offset(&x, &y);
  pfxsystem_widescreen_offset(0, 0);
  screen_manager.Render();
  screen_render_close_batch();
  pfxsystem_widescreen_offset(x, y);
}

void screen_engine_cleanup() {
  screen_manager.Dispose(1);
  screen_engine_client.ForgetFonts();
  item_clear(&shared_pdata);
  pause_screen_engine_proc = 0;
  destroy_rvprocs_pid(SCREEN_TICK_PID);
  destroy_rvprocs_pid(SCREEN_CONTROLLER_PID);
  std::memset(paused_event_queue, 0, sizeof paused_event_queue);
}

void set_button_repeat_time(s32 ticks) { button_repeat_time = ticks; }
void set_default_button_repeat_time() { button_repeat_time = DEFAULT_BUTTON_REPEAT_TIME; }
s32 get_menu_mode_sub_var() { return menu_mode_sub_var; }

bool is_screen_engine_entry(const rvhdr* entry) {
  return entry && entry->vtbl.get() == &vtbl_screen_engine;
}

u32 read_card_icon_file(u8* buffer, u32 capacity) {
  save_current_ssf();
  load_ssf(nameentryart_file_table);
  u32 length = 0;
  if (rv_member_handle member = rv_file_open(&sec_title, "title.sec", "rb")) {
    length = rv_file_length(member);
    if (length > capacity || rv_file_read(buffer, length, 1, member) != 1) length = 0;
    rv_file_close(member);
  }
  restore_previous_ssf();
  return length;
}
