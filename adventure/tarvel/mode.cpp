// mode.cpp -- the adventure mode's life: the mode record and its game-mode stack, the record that
// survives a mission fight, the mode's entry and initialisation, the per-tick loop, the jumps into
// a fight and back and between regions, the save permission, the title banner, the HUD's
// visibility and fade, and the teardown.
#include <atomic>
#include <cmath>
#include <cstring>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/math/rv_math.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "platform/host.h"
#include "renderkit/rwdraw.h"
#include "saves/card/memcard.h"
#include "scene/glue/gcdisplay.h"
#include "scene/twod/twod.h"

// Runs the adventure as one large process whose data block is the mode record, reached through
// tarvel_pdata. p_tarvel_mode makes that process, p_init_tarvel_mode fills the record and hands
// over to the map set-up, and tarvel_loop_step advances clock, camera, tiles, characters, triggers
// and hero. Leaving for a fight keeps what must outlast the record in tarvel_save_data; coming
// back enters through p_tarvel_mode again. Many methods return early while tarvel_pdata is null,
// as it is before entry and after cleanup_tarvel.
SERVICE_TABLE_DEFINE(tarvel_services, TARVEL_SERVICES, adventure_tarvel);

tarvel_pdata_t* tarvel_pdata = nullptr;
// Kept apart from the mode record, which is made anew on each entry. cleanup_tarvel clears it
// unless the mode of play is the adventure or its fight.
tarvel_save_data_t tarvel_save_data;
// The value of game_speed at the time the mode was initialised.
f32 original_game_speed = 1.0f;
s32 tarvel_data_loaded = 0;
s32 in_exit_meditation = 0;
// Carries the direction to p_fade_tarvel_hud, since a process function takes no arguments.
s32 g_fade_hud_in = 0;
std::atomic<s32> f_writing_tarvel_profile{0};

namespace {

constexpr s32 SECTION_SCHEME_TARVEL = 1;
constexpr u32 RESOURCE_ARENA = 0x48000;
constexpr s32 PID_TRANSITION_TO_FIGHT = 0x9013;
constexpr s32 PID_TITLE = 0x8228;
constexpr s32 PID_FADE_HUD = 0xA023;
constexpr s32 PRIORITY_TRANSITION = 31;
constexpr s32 PRIORITY_TITLE = 31;
constexpr s32 PRIORITY_FADE_HUD = 46;
constexpr s32 TITLE_OBJ_ID = 0x830D;
constexpr sec_slot_handle REGION_ART_SLOT = 0x60029;
constexpr char TITLE_ITEM[] = "TITLE";
constexpr s32 FADE_BOX_ID = 0x2098;
// Alpha per tick: 33 steps reach 0.99 and the 34th is clamped to 1, so a fade takes 34 steps.
constexpr f32 HUD_FADE_STEP = 0.03f;
constexpr f32 SHADOW_STEP = 0.1f;
constexpr f32 SHADOW_ZONE_MARGIN = 2.5f;
constexpr f32 CAMERA_YAW_PER_X = 0.035f;
constexpr f32 CAMERA_PITCH_PER_Y = 0.3f;
constexpr f32 CAMERA_PITCH_REST = 0.17f;
constexpr char INTRO_CAMERA_FUNCTION[] = "fight_intro_cam_1";
constexpr s32 PID_CAMERA_SCRIPT_PROC = 0x9006;

// A heap of the mode's fixed blocks, each the size of the record it holds.
_hvMemHeap* make_object_heap(const char* name, u32 block_size) {
  hvMemFixedBlockDesc d{HV_HEAP_FIXED, TARVEL_FIXED_BLOCKS, block_size, 0, HV_MEM_ALIGN_16};
  hvMemHeapDesc desc{wave_heap, 0, 0, HV_HEAP_FIXED, &d, name, 0};
  return hvMemHeapCreate(&desc, nullptr);
}

rvobj* hero_object(tarvel_pdata_t* d) {
  return d ? reinterpret_cast<rvobj*>(item_check(&d->hero)) : nullptr;
}

// In states 1, 2, 3 and 8, and in any above 9, the stick still turns the camera sideways but
// leaves its pitch alone.
bool hero_state_moves_pitch(s32 state) {
  return state == 0 || state == 4 || state == 5 || state == 6 || state == 7 || state == 9;
}

}  // namespace

// ---- The game-mode stack -----------------------------------------------------------------------

void tarvel_push_game_mode(s32 value) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // A repeat of the top value is not stacked, so two pushes of it in a row need one pop, not two.
  if (d->game_mode_top >= 0 && d->game_mode_stack[d->game_mode_top] == value) return;
  // A full stack drops the push without a report, and a later pop then removes an older entry.
  if (d->game_mode_top >= TARVEL_MODE_STACK_DEPTH - 1) return;
  d->game_mode_stack[++d->game_mode_top] = value;
}

void tarvel_pop_game_mode() {
  tarvel_pdata_t* d = tarvel_pdata;
  // The bottom entry is never popped, so the free roaming that the initialisation pushes stays
  // underneath.
  if (d && d->game_mode_top > 0) --d->game_mode_top;
}

// Sleeps while the value is in the stack but covered by others, so entries pushed later are popped
// first. With A, B, C stacked, a wait for B lasts until C has gone and then pops B.
void tarvel_wait_pop_game_mode(s32 value) {
  // Only a process with a stack can wait where it stands; any other caller pops at once.
  while (tarvel_pdata && aproc && rvproc_has_stack(aproc) && is_game_mode_in_stack(value) &&
         get_tarvel_game_mode() != value)
    rvproc_sleep(1.0f);
  tarvel_pop_game_mode();
}

// Gives 0 without a record or with an empty stack, so 0 alone does not prove that a mode was
// pushed.
s32 get_tarvel_game_mode() {
  const tarvel_pdata_t* d = tarvel_pdata;
  return (d && d->game_mode_top >= 0) ? d->game_mode_stack[d->game_mode_top] : 0;
}

bool is_game_mode_in_stack(s32 value) {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return false;
  for (s32 i = 0; i <= d->game_mode_top && i < TARVEL_MODE_STACK_DEPTH; ++i)
    if (d->game_mode_stack[i] == value) return true;
  return false;
}

// ---- Entry and initialisation ------------------------------------------------------------------

void tarvel_make_object_heaps() {
  if (!tarvel_objects_heap)
    tarvel_objects_heap = make_object_heap("Tarvel Obj fixed block heap", sizeof(tarvel_obj));
  if (!tarvel_subobjects_heap)
    tarvel_subobjects_heap =
        make_object_heap("Tarvel Sub Obj fixed block heap", sizeof(tarvel_sobj_info));
}

// Sets the section scheme and the heaps first, then makes the mode's process with the record as
// its data. If that fails the game jumps to the attract mode instead of going on without a record.
f32 p_tarvel_mode() {
  set_section_memory_scheme(SECTION_SCHEME_TARVEL);
  tarvel_make_object_heaps();
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_bigstack(
      TARVEL_MODE_PID, TARVEL_MODE_PRIORITY, p_init_tarvel_mode, sizeof(tarvel_pdata_t), &data);
  if (!process || !data) {
    OSReport("duelforge: the adventure's process could not be made; back to the attract mode\n");
    tarvel_pdata = nullptr;
    gamelogic_jump(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
    return -1.0f;
  }
  // p_init_tarvel_mode takes its record from this pointer, so it has to be set before the new
  // process first runs.
  tarvel_pdata = reinterpret_cast<tarvel_pdata_t*>(data);
  tarvel_pdata->mode_process = process;
  return -1.0f;
}

void tarvel_init_mode_record(tarvel_pdata_t* d, rvproc* process) {
  // Everything is cleared first; the lines below then set the fields whose starting value is not
  // 0, and anything set earlier would be lost.
  zero_pdata_payload(sizeof(tarvel_pdata_t), as_rvhdr(d));
  d->tile_columns = 5;
  d->tile_rows = 5;
  // -1 stands for no tile and no area yet, as 0 is a usable index; hero_step starts its search
  // from area 0 when it finds -1.
  d->current_tile = -1;
  d->hero_nav_area = -1;
  // The developer's switch starts the clock at another hour (headless runs and pictures at a set
  // time of day); the region set-up then places the NPCs for that hour.
  const s8 hour = host_options().hour;
  // A negative hour means that the switch was not given, and the day then starts at 5.
  d->calendar.hour = hour >= 0 ? hour : 5;
  d->hour_of_day = f32(d->calendar.hour);
  d->time_passing = 1;
  d->hero_state = 0;
  d->weather_light_factor = 1.0f;
  // An empty stack, so that the push below lands in entry 0. The push works through tarvel_pdata,
  // which is why the pointer is set before it.
  d->game_mode_top = -1;
  tarvel_pdata = d;
  tarvel_push_game_mode(TGM_FREE_ROAM);
  d->mode_process = process;
  tarvel_data_loaded = 0;
  in_exit_meditation = 0;
}

f32 p_init_tarvel_mode() {
  RwResourcesSetArenaSize(RESOURCE_ARENA);
  gc_setup_feedback_buffer_for_tarvel();
  tarvel_pdata_t* d = tarvel_pdata;
  tarvel_init_mode_record(d, aproc);
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE);
  push_game_state(GAME_STATE_ADVENTURE);
  SERVICE(main_loop_services, turn_controllers_off)();
  d->port = g_game_info.players[0].port;
  menu_player = 0;
  set_player_state(&g_game_info.players[0], PLYR_CONTROL_HUMAN);
  set_player_state(&g_game_info.players[1], PLYR_CONTROL_COMPUTER);
  // The region's lights are made at its set-up from these copies.
  if (const light_def* defs = SERVICE(tarvel_services, default_light_defs)())
    std::memcpy(d->light_defs, defs, sizeof d->light_defs);
  d->hero_move = 0;
  g_game_info.bgnd.ground_height = 0.0f;
  original_game_speed = game_speed;
  std::memset(d->pickup_status, 0, sizeof d->pickup_status);
  // The same process goes on in p_setup_tarvel_map, so the record stays in place.
  jump_sleep(p_setup_tarvel_map, 0.0f);
}

// ---- The loop ----------------------------------------------------------------------------------

namespace {

void clock_step(tarvel_pdata_t* d) {
  s32 new_day = 0;
  if (d->time_passing) {
    d->hour_of_day += game_hours_per_tick;
    const s32 chime = d->map_data ? d->map_data->chime_sound : 0;
    if (d->hour_of_day >= 24.0f) {
      // Set to 0 rather than lowered by 24, so the part of a tick past midnight is dropped.
      d->hour_of_day = 0.0f;
      snd_req(chime);
      increment_day(&d->calendar);
      new_day = 1;
    }
    d->calendar.hour = s32(d->hour_of_day);
    d->calendar.minute = s32(60.0f * (d->hour_of_day - f32(d->calendar.hour)));
    // The window is one tick wide, so the noon chime sounds on one tick only. With a step of 0.01,
    // 12.005 falls inside it and the next value, 12.015, does not.
    if (d->hour_of_day >= 12.0f && d->hour_of_day < 12.0f + game_hours_per_tick) snd_req(chime);
  }
  update_time_screen_objs(new_day);
}

void camera_step(tarvel_pdata_t* d) {
  const s32 top = get_tarvel_game_mode();
  // The player turns the camera only with free roaming or meditation on top of the stack, and not
  // in an interior or while text is up.
  if (top != TGM_FREE_ROAM && top != TGM_MEDITATION) return;
  const s32 state = get_game_state();
  if (state == GAME_STATE_ADVENTURE_INTERIOR || state == GAME_STATE_ADVENTURE_TEXT) return;
  if (check_switch(d->port, ROW_L1))
    SERVICE(tarvel_services, correct_camera_angle)(item_check(&d->hero), 1);
  f32 x = 0.0f, y = 0.0f;
  if (!get_stick_pos(d->port, 1, &x, &y)) return;
  rvpdata_camera* cam = get_pdata_of_camera();
  if (!cam) return;
  // A small dead zone, so that a stick near its centre does not let the view drift. At full
  // deflection the yaw changes by 0.035 radians a tick.
  if (std::fabs(x) > 0.01f) {
    cam->target_angles.y = norm_angle(cam->target_angles.y - CAMERA_YAW_PER_X * x);
    if (d->hero_state == 0 && d->camera_turned == 0) d->camera_turned = 1;
  }
  if (hero_state_moves_pitch(d->hero_state))
    cam->target_angles.x = norm_angle(CAMERA_PITCH_PER_Y * y + CAMERA_PITCH_REST);
}

void hero_step(tarvel_pdata_t* d) {
  rvobj* hero = hero_object(d);
  if (!hero) {
    d->hero_nav_area = -1;
    return;
  }
  const f32 point[3] = {hero->pos.x, hero->pos.y, hero->pos.z};
  // The last known area is passed along as the place to start from, or area 0 when none is known.
  d->hero_nav_area = SERVICE(tarvel_services, nav_what_area_is_point_in)(
      point, d->hero_nav_area < 0 ? 0 : d->hero_nav_area);
  const bool excluded = is_point_inside_shadow_exclusion_zone(&hero->pos, SHADOW_ZONE_MARGIN) != 0;
  // The strength moves by 0.1 a tick and is held between 0 and 1, so the shadow fades over about
  // ten ticks at a zone's edge instead of switching.
  f32 s = d->hero_shadow_strength + (excluded ? -SHADOW_STEP : SHADOW_STEP);
  d->hero_shadow_strength = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

}  // namespace

void tarvel_loop_step() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // The order matters to whatever shares the record: the clock has moved before the characters are
  // updated, while hero_nav_area still holds the last tick's value until hero_step runs at the
  // end.
  clock_step(d);
  camera_step(d);
  SERVICE(tarvel_services, update_tile_grid)();
  SERVICE(tarvel_services, npc_update)(0);
  SERVICE(tarvel_services, trigger_update)(0);
  SERVICE(tarvel_services, pui_update)();
  hero_step(d);
}

void tarvel_report_state() {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  OSReport("duelforge: adventure: region %d; day %d, weekday %d, %02d:%02d\n",
           int(d->region_number), int(d->calendar.day), int(d->calendar.weekday),
           int(d->calendar.hour), int(d->calendar.minute));
}

f32 p_tarvel_loop() {
  tarvel_loop_step();
  return 1.0f;
}

// ---- Fights
// --------------------------------------------------------------------------------------

namespace {

void give_fighter(plyr_info_struct* info, s32 state, s32 setup) {
  set_player_state(info, state);
  // The low 16 bits of setup are the character and a nonzero upper half asks for the other
  // costume: 0x00010007 is character 7 with the flag set. The flag is cleared otherwise, as the
  // player record may still carry it from before.
  info->character = setup & 0xFFFF;
  if ((setup >> 16) & 0xFFFF)
    info->flags[0] |= PLYR_ALT_COSTUME;
  else
    info->flags[0] &= u8(~PLYR_ALT_COSTUME);
}

f32 p_transition_to_fight() {
  fade_to_black(8, 1);
  RwResourcesSetArenaSize(RESOURCE_ARENA);
  // Set before the jump, because cleanup_tarvel reads the mode of play and keeps tarvel_save_data
  // only for the adventure and its fight.
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT);
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  return -1.0f;
}

}  // namespace

void tarvel_transition_to_fight(s32 save) {
  tarvel_pdata_t* d = tarvel_pdata;
  g_game_info.player_assignment = 1;
  const s32 opponent =
      tarvel_save_data.drone_level == 8 ? PLYR_CONTROL_SCRIPTED : PLYR_CONTROL_COMPUTER;
  plyr_info_struct* hero = &g_game_info.players[0];
  plyr_info_struct* other = &g_game_info.players[1];
  // The hero is the player whose port the adventure was using. Only the two pointers are
  // exchanged, so each player record keeps its port.
  if (d && hero->port != d->port) std::swap(hero, other);
  give_fighter(hero, PLYR_CONTROL_HUMAN, tarvel_save_data.first_fighter);
  give_fighter(other, opponent, tarvel_save_data.second_fighter);
  SERVICE(main_loop_services, turn_controllers_off)();
  b_game_timer_off = 1;
  // Without save the record of the return is left as it is. With it the region's state is stored
  // now, while the region is still loaded.
  if (save) {
    tarvel_save_data.returning = 1;
    tarvel_save_data.region = d ? d->region_number : 0;
    SERVICE(tarvel_services, save_tarv_region_state)(tarvel_save_data.region);
  }
  if (!_create_rvproc_generic_bigstack(PID_TRANSITION_TO_FIGHT, PRIORITY_TRANSITION,
                                       p_transition_to_fight, 0, nullptr))
    OSReport("duelforge: the jump into the mission fight could not start\n");
}

void tarvel_transition_from_fight() {
  fade_to_black(8, 1);
  // The adventure starts again with a new mode record, so what should carry over has to come from
  // tarvel_save_data or the profile.
  gamelogic_jump(JUMP_ADVENTURE, p_tarvel_mode);
}

void save_hero_position_and_angle_prior_to_fight(f32 extra_angle) {
  // Without a hero the values saved earlier stay as they are.
  rvobj* hero = hero_object(tarvel_pdata);
  if (!hero) return;
  tarvel_save_data.hero_x = hero->pos.x;
  tarvel_save_data.hero_y = hero->pos.y;
  tarvel_save_data.hero_z = hero->pos.z;
  // extra_angle is added to the stored heading, so the hero can come back facing another way than
  // on leaving.
  tarvel_save_data.hero_angle = hero->ang.y + extra_angle;
}

void tarvel_restore_saved_state() {
  tarvel_pdata_t* d = tarvel_pdata;
  char name[sizeof tarvel_save_data.return_function];
  std::memcpy(name, tarvel_save_data.return_function, sizeof name);
  name[sizeof name - 1] = '\0';  // the name may fill its field
  // An empty name and the text "0" both mean that no function is to run on return.
  if (name[0] && std::strcmp(name, "0") != 0 && d && d->region_script && d->mode_process) {
    const s32 f = get_script_function_by_name(d->region_script, name);
    cmdscript* state = get_cmdscript_for_proc(d->mode_process);
    if (f > 0 && state)
      state->next_function = f;
    else
      OSReport("duelforge: the region script has no return function \"%s\"\n", name);
  }
  const s32 passed = tarvel_save_data.last_mission_passed;
  // Everything but the mission's result is cleared, returning included, so the same return is not
  // applied twice. The function name is used up before this point.
  tarvel_save_data = {};
  tarvel_save_data.last_mission_passed = passed;
  SERVICE(tarvel_services, update_visible_tiles)();
}

// ---- Regions
// -------------------------------------------------------------------------------------

void set_tarvel_region_number(s32 region) {
  tarvel_profile* p = p1_profile_tarvel ? p1_profile_tarvel : &p1_profile.tarvel;
  // Setting the current region again changes nothing, so the objective progress and the previous
  // region survive a re-entry.
  if (region == p->current_region) return;
  p->previous_region = p->current_region;
  // Kept in a byte, so region numbers have to stay within 0 to 255; 256 would be stored as 0.
  p->current_region = u8(region);
  // The index counts rows of one region's objective table, so it starts over with the new region's
  // table.
  p->objective_index = 0;
  game_settings.loading_picture[LOADING_PICTURE_ADVENTURE] = 0;
}

void transition_to_region(s32 region) {
  delete_screen_obj_oid(FADE_BOX_ID);
  // The profile has to name the new region before the profile service and the jump, as both come
  // after the change.
  set_tarvel_region_number(region);
  SERVICE(tarvel_services, profile_region_change)();
  gamelogic_jump(JUMP_ADVENTURE, p_tarvel_mode);
}

s32 get_previous_tarvel_region_number() {
  const tarvel_profile* p = p1_profile_tarvel ? p1_profile_tarvel : &p1_profile.tarvel;
  return p->previous_region;
}

const tarvel_map_data* get_tarvel_region_table() {
  return tarvel_pdata ? tarvel_pdata->map_data : nullptr;
}

s32 check_skip_conversation_flag() {
  return tarvel_pdata && (tarvel_pdata->state_flags & TARVEL_SKIP_CONVERSATION) ? 1 : 0;
}

// Refuses a save while the introductory camera function runs, while meditation is anywhere in the
// stack, and in an interior. A camera process without a running function name does not block it.
s32 tarvel_is_save_allowed() {
  if (rvproc* p = find_rvproc_pid(PID_CAMERA_SCRIPT_PROC)) {
    const cmdscript* state = get_cmdscript_for_proc(p);
    const char* running = state ? state->function_name.get() : nullptr;
    if (running && std::strcmp(running, INTRO_CAMERA_FUNCTION) == 0) return 0;
  }
  if (is_game_mode_in_stack(TGM_MEDITATION)) return 0;
  if (get_game_state() == GAME_STATE_ADVENTURE_INTERIOR) return 0;
  return 1;
}

// ---- Title banner
// --------------------------------------------------------------------------------

namespace {

// Lives in the title process's data. The picture is held through an item and checked at each use,
// so the fade carries on harmlessly if the picture has gone.
struct title_pdata {
  rvhdr hdr;
  item picture;
};

void set_title_alpha(title_pdata* t, s32 alpha) {
  if (auto* p = reinterpret_cast<rvpdata_screen_obj*>(item_check(&t->picture)))
    pfx_2d_obj_set_alpha(p, u8(alpha));
}

f32 p_display_tarvel_title() {
  auto* t = reinterpret_cast<title_pdata*>(pdata_of_proc(aproc));
  rvpdata_screen_obj* picture = load_named_2d_pfxobj_xy(REGION_ART_SLOT, TITLE_OBJ_ID, TITLE_ITEM,
                                                        0, -30, screen_height / 4, 0);
  if (!t || !picture) return -1.0f;
  item_set(&t->picture, as_rvhdr(picture));
  set_title_alpha(t, 0);
  const bool fifty = rv_refresh_rate() == 50;
  // The picture is already loaded but fully transparent during this wait, and the two waits differ
  // with the refresh rate.
  rvproc_sleep(fifty ? 530.0f : 600.0f);
  // 127 steps of 2, from 0 to 252. The fade-out below also takes 127, from 255 down to 3, after
  // which the picture is destroyed, so neither loop has to reach the exact end value.
  for (s32 a = 0; a <= 252; a += 2) {
    set_title_alpha(t, a);
    rvproc_sleep(1.0f);
  }
  rvproc_sleep(fifty ? 20.0f : 100.0f);
  for (s32 a = 255; a >= 3; a -= 2) {
    set_title_alpha(t, a);
    rvproc_sleep(1.0f);
  }
  if (auto* p = reinterpret_cast<rvpdata_screen_obj*>(item_check(&t->picture)))
    destroy_screen_obj(p);
  return -1.0f;
}

}  // namespace

void display_tarvel_title() {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_TITLE, PRIORITY_TITLE, p_display_tarvel_title,
                                               sizeof(title_pdata), &data);
  if (p) p->flags |= RVPROC_GAME_SPEED;
}

// ---- The HUD's visibility
// ------------------------------------------------------------------------

namespace {

rvpdata_screen_obj* hud_picture(tarvel_pdata_t* d, s32 i) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->hud_pictures[i]));
}
rvpdata_string_obj* hud_string(tarvel_pdata_t* d, s32 i) {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(&d->hud_strings[i]));
}

void set_hud_alpha(tarvel_pdata_t* d, f32 alpha) {
  for (s32 i = 0; i < HUD_PICTURES; ++i)
    if (rvpdata_screen_obj* p = hud_picture(d, i)) set_screen_obj_alpha(p, alpha);
  for (s32 i : {HUD_HOUR, HUD_MINUTE, HUD_DATE, HUD_TILE_LABEL})
    if (rvpdata_string_obj* s = hud_string(d, i)) set_string_obj_alpha(s, alpha);
}

f32 p_fade_tarvel_hud() {
  // Read once at the start, so a later change of the global does not turn a running fade round.
  const bool in = g_fade_hud_in != 0;
  f32 alpha = in ? 0.0f : 1.0f;
  // Shown first, then given alpha 0 below before the first sleep, so the HUD does not flash up at
  // full strength.
  if (in) tarvel_show_hud();
  for (;;) {
    // Fetched anew on each tick, because the mode can be torn down while the fade sleeps.
    tarvel_pdata_t* d = tarvel_pdata;
    if (!d) return -1.0f;
    set_hud_alpha(d, alpha);
    if (in && alpha >= 1.0f) {
      tarvel_show_hud();
      return -1.0f;
    }
    // The HUD is hidden only after alpha 0 has been applied; until then hud_shown keeps its value.
    if (!in && alpha <= 0.0f) {
      tarvel_hide_hud();
      return -1.0f;
    }
    alpha += in ? HUD_FADE_STEP : -HUD_FADE_STEP;
    // Keeps alpha within 0 to 1, so the end tests above are met exactly and no value outside the
    // range is passed on.
    alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    rvproc_sleep(1.0f);
  }
}

}  // namespace

void tarvel_hide_hud() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // Other code asks this flag before it shows a picture, as the weekday picture and the objective
  // arrow do.
  d->hud_shown = 0;
  for (s32 i = 0; i < HUD_PICTURES; ++i)
    if (rvpdata_screen_obj* p = hud_picture(d, i)) hide_screen_obj(p);
  for (s32 i = 0; i < HUD_STRINGS; ++i)
    if (rvpdata_string_obj* s = hud_string(d, i)) hide_string_obj(s);
}

void tarvel_show_hud() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  d->hud_shown = 1;
  for (s32 i = 0; i < HUD_PICTURES; ++i) {
    // The arrow belongs to the objective as well as to the HUD, so it stays hidden while no beam
    // is shown.
    if (i == HUD_ARROW && !d->beam_shown) continue;
    if (rvpdata_screen_obj* p = hud_picture(d, i)) unhide_screen_obj(p);
  }
  for (s32 i = 0; i < HUD_STRINGS; ++i)
    if (rvpdata_string_obj* s = hud_string(d, i)) unhide_string_obj(s);
}

void tarvel_fade_hud(s32 fade_in) {
  // A fade still running is ended first, or two processes would set the alpha against each other.
  // The direction is stored before the new process is made, which reads it on its first run.
  destroy_rvprocs_pid(PID_FADE_HUD);
  g_fade_hud_in = fade_in;
  _create_rvproc_generic_tinystack(PID_FADE_HUD, PRIORITY_FADE_HUD, p_fade_tarvel_hud, 0, nullptr);
}

// ---- Teardown
// ------------------------------------------------------------------------------------

void cleanup_tarvel() {
  // The region's tracked sounds are records of the generic pool, freed before the memory goes.
  if (tarvel_pdata) SERVICE(tarvel_services, stop_tracked_sounds)();
  // The record itself is not freed here; it is the data of the mode's process. From now on methods
  // that test the pointer do nothing.
  tarvel_pdata = nullptr;
  SERVICE(tarvel_services, cleanup_npc_manager)();
  SERVICE(tarvel_services, teardown_hero_shadow)();
  destroy_tarvel_shadow_collision_lists();
  // The prize table lived in the wave heap, which the mode switch wipes.
  chest_data = nullptr;
  tarvel_prize_description_block = nullptr;
  tarvel_data_loaded = 0;
  const s32 mode = get_mode_of_play();
  // A jump into a mission fight must not lose the way back, so the saved record outlives the
  // cleanup in these two modes and is cleared in others.
  if (mode != MODE_OF_PLAY_ADVENTURE && mode != MODE_OF_PLAY_ADVENTURE_FIGHT) tarvel_save_data = {};
  SERVICE(tarvel_services, cleanup_mission_state)();
  f_writing_tarvel_profile = 0;
}

// Clears the mission's result too, which tarvel_restore_saved_state keeps.
void tarvel_state_init() { tarvel_save_data = {}; }
