// mission_cmds.cpp -- the missions' script commands: the rules a mission script sets up, the fight
// flow's settings, the hand-over from the region and the drone's direct controls. Each reads its
// arguments in script order and calls the operation of the same name; queries leave their answer
// in the result register.

#include <iterator>
#include <optional>

#include "adventure/cmds/cmds.h"
#include "adventure/mission/mission.h"
#include "audio/game/game_sound.h"
#include "adventure/npc/npc.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 TELEPORTED_SOUND = 0x147E;
constexpr f32 TELEPORTED_FAR = 25.0f, TELEPORTED_NEAR = 10.0f;
constexpr u32 FACE_ANIM_FLAGS = 3;

// The running fighter's record when the running process is a fighter's, else null.
rvpdata_plyr* running_fighter() {
  if (!aproc || (aproc->pid != PID_PLYR_PROC && aproc->pid != PID_PLYR_PROC + 1)) return nullptr;
  rvobj* obj = get_plyr_obj_plyr_num(aproc->pid - PID_PLYR_PROC);
  const plyr_info_struct& p = g_game_info.players[aproc->pid - PID_PLYR_PROC];
  return obj ? p.pdata.get() : nullptr;
}

// The fighter's face animation started afresh, so that his face moves while he speaks.
void restart_face_animation(rvpdata_plyr* f) {
  rvproc* face = reinterpret_cast<rvproc*>(item_check(&f->face_anim_proc));
  auto* a = face ? reinterpret_cast<rvpdata_anim*>(pdata_of_proc(face)) : nullptr;
  anim_script* anim = f->anims[PLYR_FACE_ANIM].get();
  if (!a || !anim) return;
  set_anim_script(a, anim, FACE_ANIM_FLAGS);
  a->cur.speed = 1.0f;
  xfer_proc(face, p_animate);
}

// A line spoken from the running process: from the hero's script process on the hero's face
// texture (when he has one), from a fighter's process with his face animation restarted; any
// other process speaks nothing.
void drone_lip_synch(s32 sound, const void* keys) {
  if (!aproc) return;
  rvpdata_plyr* fighter = running_fighter();
  if (aproc->pid != PID_HERO_SCRIPT && !fighter) return;
  const auto* k = static_cast<const lip_sync_key*>(keys);
  rvproc* p = start_lip_sync(nullptr, sound, k);
  auto* d = p ? reinterpret_cast<lip_sync_pdata*>(pdata_of_proc(p)) : nullptr;
  if (!d) return;
  if (fighter) {
    restart_face_animation(fighter);
    return;
  }
  const mission_state_t* m = current_mission();
  rvhdr* face = m ? item_check(&m->hero_face_texture) : nullptr;
  if (face) {
    auto* mouth = reinterpret_cast<ani_texture_control*>(face);
    d->mouth = mouth;
    d->mouth_stamp = rv_read_instance(&mouth->hdr);
    d->key = k;
  }
}

// The teleport's sound at the active NPC, as loud as he is near the listener; nothing when he is
// out of hearing or there is no active NPC.
void npc_play_teleported_sound() {
  const tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  RVVECTOR at = {npc->home[0], npc->home[1], npc->home[2]};
  if (const rvobj* obj = npc_model_object(npc)) obj_get_pos(obj, &at);
  const f32 volume = get_volume_from_distance(&at, TELEPORTED_FAR, TELEPORTED_NEAR);
  if (volume <= 0.0f) return;
  pan_vol_snd_req(TELEPORTED_SOUND, get_pan_value(&at), volume);
}

// A mission text in the adventure's dialog box, typed over `duration` ticks; with wait set the
// caller sleeps until the box is gone. Outside the adventure the box has no speaker.
void trial_do_dialog(s32 text_id, s32 duration, s32 wait) {
  const char* text = get_string_by_id(u32(text_id));
  if (!text) {
    OSReport("duelforge: mission dialog text 0x%x is not loaded\n", u32(text_id));
    return;
  }
  rvproc* box = tarvel_set_dialog_text(text, nullptr);
  if (!box) box = create_dialog_proc(nullptr, text, DIALOG_PRINT_SPEED);
  if (!box) return;
  calc_print_speed_for_nis_dialog(box, s32(f32(duration) * inverse_game_speed));
  if (!wait || !aproc || !rvproc_has_stack(aproc)) return;
  while (find_rvproc_pid(PID_TARVEL_DIALOG)) rvproc_sleep(1.0f);
}

// A vector the script passes by its address, when argument n may be used as one; zero when the
// address is null.
std::optional<RVVECTOR> vector_at(s32 n) {
  const auto at = script_vector_arg(n);
  if (!at) return std::nullopt;
  const f32* v = *at;
  return v ? RVVECTOR{v[0], v[1], v[2]} : RVVECTOR{};
}

const script_binding kMissionBindings[] = {
    SCRIPT_CALL_ROW(344, "_tarvel_fade_to_black", "ii", 0,
                    [] { tarvel_fade_to_black(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(345, "_tarvel_fade_from_black", "ii", 0,
                    [] { tarvel_fade_from_black(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(511, "_hero_start_fx_at_position", "si", 0,
                    [] {
                      if (const auto at = vector_at(2))
                        hero_start_fx_at_position(script_text_arg(1), *at);
                    }),
    SCRIPT_CALL_ROW(530, "_show_fight_message", "i", 0, [] { show_fight_message(int_arg(1)); }),
    SCRIPT_CALL_ROW(531, "_tarvel_teleport_hero_to_location", "i", 0,
                    [] {
                      if (const auto at = vector_at(1)) tarvel_teleport_hero_to_location(*at);
                    }),
    SCRIPT_CALL_ROW(532, "_tarvel_use_portal", "iifffi", 0,
                    [] {
                      const auto at = vector_at(2);
                      if (!at) return;
                      const RVVECTOR offset = *at;
                      const tarvel_portal_row row = {int_arg(1),   offset.x,     offset.y,
                                                     offset.z,     float_arg(3), float_arg(4),
                                                     float_arg(5), int_arg(6)};
                      tarvel_use_portal(row);
                    }),
    SCRIPT_CALL_ROW(537, "_tarvel_set_current_portal_uid", "i", 0,
                    [] { tarvel_set_current_portal_uid(int_arg(1)); }),
    SCRIPT_CALL_ROW(538, "_tarvel_hero_portal_in", "", 0, [] { tarvel_hero_portal_in(); }),
    SCRIPT_CALL_ROW(543, "_kill_tarvel_dialog_procs", "", 0, [] { kill_tarvel_dialog_procs(); }),
    SCRIPT_CALL_ROW(585, "_trial_show_monk", "i", 0, [] { trial_show_monk(int_arg(1)); }),
    SCRIPT_CALL_ROW(442, "_tarvel_passed_last_mission", "", 'i',
                    [] { set_r0(tarvel_passed_last_mission()); }),
    SCRIPT_CALL_ROW(559, "_tarvel_map_setup_fight", "iiiiiiiis", 0,
                    [] {
                      tarvel_map_setup_fight(int_arg(1), int_arg(2), int_arg(3), int_arg(4),
                                             int_arg(5), int_arg(6), int_arg(7), int_arg(8),
                                             script_text_arg(9));
                    }),
    SCRIPT_CALL_ROW(560, "_trial_set_num_rounds", "i", 0, [] { trial_set_num_rounds(int_arg(1)); }),
    SCRIPT_CALL_ROW(561, "_trial_set_round_timer", "i", 0,
                    [] { trial_set_round_timer(int_arg(1)); }),
    SCRIPT_CALL_ROW(562, "_trial_set_tick_function", "i", 0,
                    [] { trial_set_tick_function(int_arg(1)); }),
    SCRIPT_CALL_ROW(563, "_trial_set_ending_functions", "ii", 0,
                    [] { trial_set_ending_functions(int_arg(1), int_arg(2)); }),
    // Script order: colour, x, y, width, text id, flags (the spoken one: sound id, two ignored
    // words, then the flags).
    SCRIPT_CALL_ROW(564, "_trial_show_text_window", "ifffii", 0,
                    [] {
                      trial_show_text_window(word_arg(1), int_arg(5), int_arg(6), float_arg(2),
                                             float_arg(3), float_arg(4));
                    }),
    SCRIPT_CALL_ROW(565, "_trial_show_spoken_text_window", "ifffiiiii", 0,
                    [] {
                      trial_show_spoken_text_window(word_arg(1), int_arg(5), int_arg(6), int_arg(9),
                                                    float_arg(2), float_arg(3), float_arg(4));
                    }),
    SCRIPT_CALL_ROW(573, "_trial_start_countdown", "iff", 0,
                    [] { trial_start_countdown(int_arg(1), float_arg(2), float_arg(3)); }),
    SCRIPT_CALL_ROW(566, "_trial_set_type", "i", 0, [] { trial_set_type(int_arg(1)); }),
    SCRIPT_CALL_ROW(567, "_trial_add_success_condition", "iii", 0,
                    [] { trial_add_success_condition(int_arg(1), int_arg(2), int_arg(3)); }),
    SCRIPT_CALL_ROW(
        568, "_trial_setup_onscreen_display_items", "iis", 0,
        [] { trial_setup_onscreen_display_items(int_arg(1), int_arg(2), script_text_arg(3)); }),
    SCRIPT_CALL_ROW(569, "_trial_add_required_sequence", "ss", 0,
                    [] { trial_add_required_sequence(script_text_arg(1), script_text_arg(2)); }),
    SCRIPT_CALL_ROW(570, "_trial_set_combo_requirement", "if", 0,
                    [] { trial_set_combo_requirement(int_arg(1), float_arg(2)); }),
    SCRIPT_CALL_ROW(571, "_trial_set_next_setup_function", "i", 0,
                    [] { trial_set_next_setup_function(int_arg(1)); }),
    SCRIPT_CALL_ROW(572, "_trial_set_move_message", "ss", 0,
                    [] { trial_set_move_message(script_text_arg(1), script_text_arg(2)); }),
    SCRIPT_CALL_ROW(575, "_drone_set_switch_state", "ii", 0,
                    [] { drone_set_switch_state(int_arg(1), word_arg(2)); }),
    SCRIPT_CALL_ROW(576, "_drone_dispatch_switches", "i", 0,
                    [] { drone_dispatch_switches(int_arg(1)); }),
    SCRIPT_CALL_ROW(587, "_drone_change_to_style", "ii", 0,
                    [] { drone_change_to_style(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(577, "_drone_set_difficulty_level", "i", 0,
                    [] { drone_set_difficulty_level(int_arg(1)); }),
    SCRIPT_CALL_ROW(580, "_drone_face_monk", "", 0, [] { drone_face_monk(); }),
    SCRIPT_CALL_ROW(581, "_drone_set_anim_step", "f", 0, [] { drone_set_anim_step(float_arg(1)); }),
    SCRIPT_CALL_ROW(
        590, "_drone_set_position", "ifff", 0,
        [] { drone_set_position(int_arg(1), float_arg(2), float_arg(3), float_arg(4)); }),
    SCRIPT_CALL_ROW(591, "_drone_set_special_directions", "ii", 0,
                    [] { drone_set_special_directions(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(583, "_trial_set_next_mission", "iiiiiiii", 0,
                    [] {
                      trial_set_next_mission(int_arg(1), int_arg(2), int_arg(3), int_arg(4),
                                             int_arg(5), int_arg(6), int_arg(7), int_arg(8));
                    }),
    // The script passes the fractions before the flags and the timeout.
    SCRIPT_CALL_ROW(584, "_show_text", "iiifffii", 0,
                    [] {
                      show_text(int_arg(1), word_arg(2), int_arg(3), int_arg(7), int_arg(8),
                                float_arg(4), float_arg(5), float_arg(6));
                    }),
    SCRIPT_CALL_ROW(589, "_drone_set_health", "if", 0,
                    [] { drone_set_health(int_arg(1), float_arg(2)); }),
    SCRIPT_CALL_ROW(592, "_drone_apply_damage", "if", 0,
                    [] { drone_apply_damage(int_arg(1), float_arg(2)); }),
    SCRIPT_CALL_ROW(593, "_current_player_is_drone", "", 'i',
                    [] { set_r0(current_player_is_drone()); }),
    SCRIPT_CALL_ROW(596, "_trial_set_round_health_restoration", "f", 0,
                    [] { trial_set_round_health_restoration(float_arg(1)); }),
    SCRIPT_CALL_ROW(598, "_give_zell_award", "ii", 0,
                    [] { give_zell_award(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(599, "_play_background_music", "i", 0,
                    [] { play_background_music(int_arg(1)); }),
    SCRIPT_CALL_ROW(601, "_trial_get_background_root", "", 'i',
                    [] { set_r0(trial_get_background_root()); }),
    SCRIPT_CALL_ROW(602, "_trial_debug_mission_list", "i", 0, [] {}),
    SCRIPT_CALL_ROW(603, "_trial_state_collision_check", "ii", 0,
                    [] { trial_state_collision_check(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(607, "_drone_set_damage_multiplier", "if", 0,
                    [] { drone_set_damage_multiplier(int_arg(1), float_arg(2)); }),
    SCRIPT_CALL_ROW(608, "_drone_start_bleeding", "if", 0,
                    [] { drone_start_bleeding(int_arg(1), float_arg(2)); }),
    SCRIPT_CALL_ROW(609, "_drone_set_handicap", "if", 0,
                    [] { drone_set_handicap(int_arg(1), float_arg(2)); }),
    SCRIPT_CALL_ROW(610, "_trial_set_special_restrictions", "i", 0,
                    [] { trial_set_special_restrictions(int_arg(1)); }),
    SCRIPT_CALL_ROW(611, "_trial_invisible_callback", "i", 'i',
                    [] {
                      // The operation reads the fighter record's player number: the whole record
                      // must lie in console memory.
                      const auto fighter = script_ref_arg<const rvpdata_plyr>(1);
                      set_r0(fighter ? trial_invisible_callback(*fighter) : 0);
                    }),
    SCRIPT_CALL_ROW(612, "_trial_register_special_move", "i", 0,
                    [] { trial_register_special_move(word_arg(1)); }),
    SCRIPT_CALL_ROW(467, "_npc_play_teleported_sound", "", 0, [] { npc_play_teleported_sound(); }),
    SCRIPT_CALL_ROW(574, "_trial_restart_round", "", 0, [] { trial_restart_round(); }),
    // Script order: an ignored word, the text id, three ignored numbers, the duration, wait.
    SCRIPT_CALL_ROW(578, "_trial_do_dialog", "iifffii", 0,
                    [] { trial_do_dialog(int_arg(2), int_arg(6), int_arg(7)); }),
    SCRIPT_CALL_ROW(579, "_drone_set_script", "ii", 0,
                    [] { drone_set_script(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(582, "_trial_setup_nis_scene", "i", 0,
                    [] { trial_setup_nis_scene(int_arg(1)); }),
    SCRIPT_CALL_ROW(586, "_drone_lip_synch", "ii", 0,
                    [] {
                      // The operation reads the keys as the NPCs' lip sync does: a whole key must
                      // lie in console memory.
                      if (const auto keys = script_ref_arg<const lip_sync_key>(2))
                        drone_lip_synch(int_arg(1), *keys);
                    }),
    SCRIPT_CALL_ROW(588, "_drone_do_special_move", "ii", 0,
                    [] { drone_do_special_move(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(594, "_trial_mirror_anims_if_needed", "", 0,
                    [] { trial_mirror_anims_if_needed(); }),
    SCRIPT_CALL_ROW(597, "_tarvel_run_ending", "", 0, [] { tarvel_run_ending(); }),
};
static_assert(std::size(kMissionBindings) == 60);

// The music's two process entries: a process restarted in one starts or ends the mission's music,
// then ends.
f32 start_tunes_entry() {
  trial_start_tunes();
  return -1.0f;
}
f32 end_tunes_entry() {
  trial_end_tunes();
  return -1.0f;
}

}  // namespace

void mission_cmds_install() {
  script_bind_family("mission_cmds_install", kMissionBindings);
  script_entry_bind(122, "trial_start_tunes", start_tunes_entry);
  script_entry_bind(123, "trial_end_tunes", end_tunes_entry);
  mission_lip_sync = drone_lip_synch;
}
