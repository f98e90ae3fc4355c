// install.cpp -- the finishers' place in the service tables, and the finisher family's commands of
// the machinery and the props. Each command reads its argument words in script order, the int and
// string words filling the operation's integer and address parameters in order and the float
// words its float parameters in order; a command with a result leaves it in R0.

#include <bit>

#include "arenas/bgnd/bgnd.h"
#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/buttons/buttons.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/round/round.h"
#include "fight/specials/specials.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/limbs/limbs.h"

namespace {

// The index k counts a command's words from 1 across all kinds, not within one kind. Row 1399
// shows it: its words run int, int, float, float, int, float, so the object and velocity are words
// 1 and 2, the bounces word 5, and the floats words 3, 4 and 6. Moving a parameter in an operation
// means renumbering its row by the script's word order.
rvobj* obj_arg(int k) { return addr_arg<rvobj>(k); }
// Rows 1398, 1435 and 1436 pass three of these side by side. They share one type, so the compiler
// accepts them in a swapped order; check the order of angles, scale and offset by hand when
// editing those rows.
const RVVECTOR* vec_arg(int k) { return addr_arg<const RVVECTOR>(k); }

// R0 takes a 32-bit word, so rows that return a pointer (1435, 1468 and 1518) convert it here
// before set_r0. Effect handles need no conversion and go to set_r0 directly.
u32 word(const void* p) { return addr_to_word(p); }

// clang-format off
const script_binding kBindings[] = {
    SCRIPT_ROW_KINDS(552, fade_endstrike_screen, "", 0, fade_endstrike_screen()),
    SCRIPT_ROW(1397, obj_match_obj_pos,
        obj_match_obj_pos(obj_arg(1), obj_arg(2), float_arg(3), int_arg(4))),
    SCRIPT_ROW(1398, start_obj_scalar_proc,
        start_obj_scalar_proc(obj_arg(1), vec_arg(2), vec_arg(3), vec_arg(4))),
    // Words: int, int, float, float, int, float. The ints are the object, the velocity and the
    // bounces; the floats the gravity, the landing height and the factor.
    SCRIPT_ROW(1399, obj_grnd_bounce,
        obj_grnd_bounce(obj_arg(1), vec_arg(2), float_arg(3), float_arg(4), int_arg(5),
                        float_arg(6))),
    SCRIPT_ROW(1400, fkbm_obj_face_obj,
        fkbm_obj_face_obj(addr_arg<fake_bone_matcher>(1), obj_arg(2), int_arg(3), obj_arg(4),
                          int_arg(5))),
    SCRIPT_ROW(1433, endstrike_release_other_player, endstrike_release_other_player()),
    SCRIPT_ROW(1435, es_fake_bone_matcher,
        set_r0(word(es_fake_bone_matcher(obj_arg(1), obj_arg(2), int_arg(3), vec_arg(4),
                                         vec_arg(5), vec_arg(6), int_arg(7), float_arg(8))))),
    // Words: six ints and a float: the matcher, angles, scale, offset, bone, target; the blend.
    SCRIPT_ROW(1436, reset_fake_bone_matcher,
        reset_fake_bone_matcher(addr_arg<fake_bone_matcher>(1), vec_arg(2), vec_arg(3), vec_arg(4),
                                int_arg(5), obj_arg(6), float_arg(7))),
    SCRIPT_ROW(1437, set_victim_v3_units_away, set_victim_v3_units_away(float_arg(1), float_arg(2))),
    SCRIPT_ROW(1438, est_bgnd_char_setup_radius_check,
        set_r0(u32(est_bgnd_char_setup_radius_check(addr_arg<const endstrike_circle>(1))))),
    SCRIPT_ROW(1440, obj_hide_material_by_id, obj_hide_material_by_id(obj_arg(1), int_arg(2))),
    SCRIPT_ROW(1441, obj_unhide_material_by_id, obj_unhide_material_by_id(obj_arg(1), int_arg(2))),
    SCRIPT_ROW(1448, advance_to_weapon_style, advance_to_weapon_style(addr_arg<rvpdata_plyr>(1))),
    SCRIPT_ROW(1455, bone_matcher_set_ang_pos,
        bone_matcher_set_ang_pos(addr_arg<bone_matcher>(1), obj_arg(2), int_arg(3), vec_arg(4),
                                 vec_arg(5), int_arg(6))),
    SCRIPT_ROW(1456, bone_matcher_reset_dest_mat_rot,
        bone_matcher_reset_dest_mat_rot(obj_arg(1), int_arg(2))),
    SCRIPT_ROW(1467, endstrike_explode_victim,
        endstrike_explode_victim(addr_arg<plyr_info_struct>(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(1468, load_cloth_boned_model,
        set_r0(word(load_cloth_boned_model(script_text_arg(1), int_arg(2), int_arg(3), int_arg(4),
                                           addr_arg<const s32>(5),
                                           addr_arg<const cloth_param_row>(6), int_arg(7))))),
    SCRIPT_ROW(1469, start_bodyslam_bodysplat,
        start_bodyslam_bodysplat(float_arg(1), float_arg(2), float_arg(3), float_arg(4),
                                 float_arg(5))),
    SCRIPT_ROW(1480, pfx_spawn_at_bid, pfx_spawn_at_bid(script_text_arg(1), obj_arg(2), int_arg(3))),
    SCRIPT_ROW(1481, pfxhandle_spawn_at_bid_next,
        set_r0(pfxhandle_spawn_at_bid_next(u32(int_arg(1)), obj_arg(2), int_arg(3)))),
    SCRIPT_ROW(1482, pfxhandle_spawn_at_bid,
        set_r0(pfxhandle_spawn_at_bid(script_text_arg(1), obj_arg(2), int_arg(3)))),
    SCRIPT_ROW(1483, pfxhandle_bgnd_spawn_at_sobj_id,
        set_r0(pfxhandle_bgnd_spawn_at_sobj_id(script_text_arg(1), int_arg(2)))),
    SCRIPT_ROW(1484, pfxhandle_spawn_at_bid_next_bind_render,
        set_r0(pfxhandle_spawn_at_bid_next_bind_render(u32(int_arg(1)), obj_arg(2), int_arg(3)))),
    SCRIPT_ROW(1485, fire_multi_emitter_pfx_via_tbl,
        fire_multi_emitter_pfx_via_tbl(script_text_arg(1), addr_arg<const multi_emitter_row>(2),
                                       obj_arg(3), addr_arg<fx_handle>(4))),
    SCRIPT_ROW(1518, get_endstrike_state_ptr, set_r0(word(get_endstrike_state_ptr()))),
};
// clang-format on

void* limbs_fake_bone_matcher(rvobj* moved, rvobj* target, s32 bone, const RVVECTOR* angles,
                              const RVVECTOR* scale, const RVVECTOR* offset, s32 follow_rotation,
                              f32 blend_ticks) {
  // The limbs table's entry returns void*, and a function pointer cannot be converted to one with
  // another return type, so this wrapper lets the returned pointer convert instead. The eight
  // arguments pass through in the same order.
  return es_fake_bone_matcher(moved, target, bone, angles, scale, offset, follow_rotation,
                              blend_ticks);
}

}  // namespace

// Hands the whole table to the script kernel in one call. A new command needs only a row in
// kBindings; a row whose operation has a result must wrap it in set_r0, as the other rows leave R0
// alone.
void endstrike_cmds_install() { script_bind_family("endstrike_cmds_install", kBindings); }

// The wiring runs in two directions: first the finishers' functions go into the tables of the
// buttons, specials, round and limbs code, then endstrike_services receives what the finishers
// call in return. It has to run before a finisher uses one of these entries.
void endstrike_install() {
  buttons_services.start_endstrike = start_endstrike;
  buttons_services.start_2nd_endstrike = start_2nd_endstrike;
  buttons_services.start_suicide = start_suicide;
  // The check answers 1 for an action that is not one of the two finishers, so the specials code
  // can ask it about other actions without filtering them first.
  specials_services.endstrike_check_distance = endstrike_check_distance;
  round_services.play_final_endstrike_music = play_final_endstrike_music;
  round_services.endstrike_record_ready = endstrike_record_ready;
  round_services.show_endstrike_titles = show_endstrike_titles;
  round_services.hide_endstrike_titles = hide_endstrike_titles;
  // Script command 1435 calls es_fake_bone_matcher directly while the limbs code arrives through
  // the wrapper, so both end in the same function and a change there affects both.
  limbs_services.es_fake_bone_matcher = limbs_fake_bone_matcher;

  // The entry takes a player number, while the function wants that player's record. Numbers other
  // than 0 and 1 do nothing, which keeps -1, for example, from indexing outside the players array.
  endstrike_services.plyr_turn_off_shadowbox = [](s32 player) {
    if (player == 0 || player == 1) plyr_turn_off_shadowbox(&g_game_info.players[player]);
  };
  // Fixes the camera process and the second argument here, so the finisher code can call the entry
  // with no arguments.
  endstrike_services.xfer_idle_camera = [] { xfer_camera(p_idle_camera, 1); };
  endstrike_services.camera_init_animation = camera_init_animation;
  endstrike_services.camera_set_animation_parent_angle = camera_set_animation_parent_angle;
  endstrike_services.camera_set_animation_parent_position = camera_set_animation_parent_position;
  endstrike_services.camera_run_animation = camera_run_animation;
  endstrike_services.camera_set_animation_mirror_plane = camera_set_animation_mirror_plane;
  endstrike_services.init_ground_move = init_ground_move;
  endstrike_services.setup_screen_for_endstrike = setup_screen_for_endstrike;
  endstrike_services.set_ani_speed = set_ani_speed;
  endstrike_services.glitch_to_stance = glitch_to_stance;
  endstrike_services.face_opponent_now = face_opponent_now;
  endstrike_services.is_my_chest_to_screen = is_my_chest_to_screen;
  endstrike_services.is_weapon_style = is_weapon_style;
  endstrike_services.advance_active_moveset = advance_active_moveset;
  // This is the general release, not endstrike_release_other_player. The latter calls this entry
  // first and then restores the animation weight and clears behaviour flags, so pointing the entry
  // at it would make it call itself without end.
  endstrike_services.release_other_player = release_other_player;
  endstrike_services.two_player_animation_blend = two_player_animation_blend;
  // Turns the signed side into 1 or 0. A missing object or a side of exactly 0.0 answers 0, so a 0
  // does not prove that a is to the left.
  endstrike_services.is_a_to_the_right_of_b = [](rvobj* a, rvobj* b) {
    return a && b && screen_side(a, b) > 0.0f ? 1 : 0;
  };
  // Binding comes last, so the service entries above are already filled when a script command
  // first runs.
  endstrike_cmds_install();
}
