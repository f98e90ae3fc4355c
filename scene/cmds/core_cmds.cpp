// core_cmds.cpp -- the core script commands: animations and move verbs of the current fighter,
// fighter tests, grounding, the scripted camera (also around a non-player character), object
// and bone-matcher flags, animation states, and the puzzle, mission, finisher and arena calls.

#include "scene/cmds/script_cmds_local.h"

#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"

#include <iterator>

namespace script_cmds {

namespace {

// The current fighter's record, object and animation state; a run that asks for one while
// there is none is refused.
rvpdata_plyr* my_record(u32 n) {
  // n is the number of the command being run, the same number as in its row in bind_core_commands,
  // and it supplies the name in the refusal. The null is still returned after a refusal, so
  // callers test the record before they use it.
  rvpdata_plyr* record = CMD_SERVICE(cmd_fighter_services, n, get_my_plyr_pdata)();
  if (!record) cmdscript_refuse("%s: there is no current fighter", command_name(n));
  return record;
}
// Works like my_record for the fighter's object. A caller that gets null returns without touching
// anything, so a refused command leaves the object flags as they were.
rvobj* my_obj(u32 n) {
  rvobj* obj = CMD_SERVICE(cmd_fighter_services, n, get_my_plyr_obj)();
  if (!obj) cmdscript_refuse("%s: the current fighter has no object", command_name(n));
  return obj;
}
// The state returned here is the live one: the two setters below write straight into its cur part,
// without starting an animation.
rvpdata_anim* my_anim_state(u32 n) {
  rvpdata_anim* state = CMD_SERVICE(cmd_fighter_services, n, get_my_plyr_anim_pdata)();
  if (!state) cmdscript_refuse("%s: the current fighter has no animation", command_name(n));
  return state;
}

// An address argument that must not be 0 (refused, giving null).
template <class T>
T* address_arg(u32 n, int k) {
  // Zero is the one value caught here. Any other word is taken as the address of a T as it stands,
  // so the script has to pass an address that an earlier command or a table gave it for that type.
  T* p = word_to_addr<T>(arg(k));
  if (!p) refuse_zero_address(n, k);
  return p;
}

// ---- Grounding and the current fighter's animation ------------------------------------------

void _enable_grounding() {
  // The order matters: the flag goes on first, then the bone hierarchy is brought up to date, and
  // ground_me comes last, so it runs on an object that is already marked as grounded and whose
  // bones have just been recomputed.
  rvobj* obj = my_obj(33);
  if (!obj) return;
  obj->behaviour |= RVOBJ_GROUNDED;
  update_bone_hierarchy(obj);
  SERVICE(rvobj_services, ground_me)(obj);
}

// Clears the flag and nothing else; the object stays at the height it has, since neither the
// hierarchy nor the position is touched. The cast brings the inverted mask, which integer
// promotion widens to int, back to the width of the flag byte.
void _disable_grounding() {
  if (rvobj* obj = my_obj(53)) obj->behaviour &= u8(~RVOBJ_GROUNDED);
}

// The animation's address goes to reg(1) before the opponent is looked up, so the script gets it
// even when there is no opponent to animate. Both arguments are read before that register is
// written.
void _glitch_him_to_ani() {
  anim_script* anim = get_animation(int_arg(1));
  const u32 flags = arg(2);
  reg(1) = addr_to_word(anim);
  // A missing opponent is no refusal here, unlike a missing current fighter in my_record: the
  // command just ends and the script runs on.
  rvpdata_plyr* him = CMD_SERVICE(cmd_fighter_services, 35, get_his_plyr_pdata)();
  if (!him) return;
  // The record refers to the animation process through an item, which has to pass item_check
  // before the pointer is used, because the process can end while the fighter's record stays.
  rvhdr* process = item_check(CMD_SERVICE(cmd_fighter_services, 35, plyr_pdata_anim_proc)(him));
  if (!process) return;  // his animation process is gone
  // A process can carry pdata of another kind; as_rvpdata_anim then gives null and the animation
  // is not set.
  if (rvpdata_anim* state = as_rvpdata_anim(pdata_of_proc(reinterpret_cast<rvproc*>(process))))
    set_anim_script(state, anim, flags);
}

void _set_player_movement_weight() {
  if (rvpdata_anim* state = my_anim_state(39)) state->cur.move_weight = float_arg(1);
}

// The step is the current animation's speed in frames per tick (before the game speed).
void _set_player_step() {
  if (rvpdata_anim* state = my_anim_state(41)) state->cur.speed = float_arg(1);
}

// ---- Fighter tests ---------------------------------------------------------------------------

// Whether the current fighter is switching to the style: the style of the moveset after the
// active one (the first after the last) must be it, and the computer must choose the switch or
// the player must press the style button (which counts the switch).
void _if_switching_to() {
  // The tests run from cheap to binding: first the style has to match, then the computer's choice
  // or the player's button is asked for. With another style, neither the drone's routine nor the
  // button is consulted and the answer is 0.
  const s32 style = int_arg(1);
  rvpdata_plyr* me = my_record(51);
  if (!me) return;
  // The next moveset wraps at the number the fighter has. With three, index 0 gives 1, 1 gives 2,
  // and 2 gives 3, which wraps to 0. With two, index 1 gives 2, which already wraps to 0.
  s32 next = CMD_SERVICE(cmd_fighter_services, 51, active_moveset_index)(me) + 1;
  if (next >= 3 || (CMD_SERVICE(cmd_fighter_services, 51, has_two_movesets)(me) && next >= 2))
    next = 0;
  // Zero stands for all the ways to fail, so past the fighter test reg(0) is written on every
  // path. When there is no fighter the command returns earlier and reg(0) keeps its old value.
  u32 result = 0;
  if (CMD_SERVICE(cmd_fighter_services, 51, moveset_style_id)(me, next) == style) {
    if (CMD_SERVICE(cmd_fighter_services, 51, is_computer_driven)(me)) {
      // The comparison reduces the routine's answer to 0 or 1, so scripts see the same two values
      // as for a human player.
      result = CMD_SERVICE(cmd_combat_services, 51, drone_ai_check_switching_to)(style) != 0;
    } else if (CMD_SERVICE(cmd_combat_services, 51, was_button_pressed)(2) != 0) {
      // The count belongs to the player's branch alone and happens as a side effect of the test: a
      // script that runs this command twice while the button test holds counts two switches.
      CMD_SERVICE(cmd_fighter_services, 51, count_style_switch)(me);
      result = 1;
    }
  }
  reg(0) = result;
}

// The condition is what the script last left in reg(0), for instance the 0 or 1 from
// _if_switching_to, so no command that writes reg(0) may come between the test and this one. On 0
// nothing happens.
void _true_xfer_him() {
  const s32 reaction = int_arg(1);
  if (reg(0) != 0) CMD_SERVICE(cmd_combat_services, 54, reaction_xfer_him_nohit)(reaction);
}

// Only the value 1 counts as a hit; any other collision result, including other nonzero ones,
// gives 0.
void _my_attack_hit() { reg(0) = CMD_SERVICE(script_services, 72, collision_result)() == 1; }

// The answer is a yes or no and not the number itself: 1 when the fighter's player number is 1,
// and 0 for any other number. Without a current fighter reg(0) is left alone.
void _get_current_player_number() {
  rvpdata_plyr* me = my_record(76);
  if (me) reg(0) = CMD_SERVICE(cmd_fighter_services, 76, plyr_pdata_get_plyr_num)(me) == 1;
}

// Takes any fighter's record by address, not just the current fighter's. A zero address is refused
// and leaves reg(0) unchanged, so the old value must not be read as the flag.
void _get_plyr_pdata_flag() {
  rvpdata_plyr* record = address_arg<rvpdata_plyr>(78, 1);
  if (record)
    reg(0) =
        flag_word_bit(CMD_SERVICE(cmd_fighter_services, 78, plyr_pdata_flags)(record), int_arg(2));
}

// ---- The scripted camera -----------------------------------------------------------------------

// A camera command whose argument is a vector of three float words.
#define CAMERA_VECTOR(n, name, routine)                 \
  {                                                     \
    n, name, [] {                                       \
      const RVVECTOR v = vector_arg(1);                 \
      CMD_SERVICE(cmd_camera_services, n, routine)(&v); \
    }                                                   \
  }

// The object a focus selector names: 0 player 1's fighter, 1 player 2's, 2 the camera's victim,
// 3 its attacker. Other selectors name none (false).
bool focus_object(u32 n, s32 selector, rvobj** obj) {
  // The return value tells whether the selector is known, not whether an object was found. For an
  // unknown selector *obj is not written, so a caller may read it only after true.
  switch (selector) {
    // Selectors 0 and 1 share one path because the selector itself is passed on as the player
    // number.
    case 0:
    case 1:
      *obj = CMD_SERVICE(cmd_fighter_services, n, get_plyr_obj_plyr_num)(selector);
      return true;
    case 2: *obj = CMD_SERVICE(cmd_camera_services, n, camera_get_victim)(); return true;
    case 3: *obj = CMD_SERVICE(cmd_camera_services, n, camera_get_attacker)(); return true;
    default: return false;
  }
}

// An unknown selector leaves the present focus as it is; obj has no initial value because it is
// read only after focus_object has returned true.
void _camera_set_lookat_focus() {
  rvobj* obj;
  if (focus_object(59, int_arg(1), &obj))
    CMD_SERVICE(cmd_camera_services, 59, camera_set_lookat_focus)(obj);
}

void _camera_set_movement_focus() {
  rvobj* obj;
  if (focus_object(60, int_arg(1), &obj))
    CMD_SERVICE(cmd_camera_services, 60, camera_set_movement_focus_obj)(obj);
}

// The address goes through without the zero test of address_arg, so a script that passes 0 has a
// null object handed to the camera service instead of a refusal.
void _camera_set_lookat_focus_obj() {
  CMD_SERVICE(cmd_camera_services, 95, camera_set_lookat_focus)(word_to_addr<rvobj>(arg(1)));
}

void _camera_init_animation() {
  anim_script* anim = get_animation(int_arg(1));
  // The entry is only fetched from the service table here, not run; the camera gets it together
  // with the animation.
  rvproc_entry* done = CMD_SERVICE(cmd_camera_services, 83, p_animated_intro_done);
  CMD_SERVICE(cmd_camera_services, 83, camera_init_animation)(anim, done);
}

void _xfer_camera() {
  u32 entry;
  s32 reset;
  // The format letters have to match the variables in type and order: c fills a u32 with the word
  // of a process entry, i an s32, u a u32 and f an f32. The entry word becomes a pointer only
  // afterwards, through word_to_addr.
  parse_args("ci", &entry, &reset);
  CMD_SERVICE(cmd_camera_services, 84, xfer_camera)(word_to_addr<rvproc_entry>(entry), reset);
}

// The camera around a non-player character: both focuses on its model object, then the
// set-up's own parameters. Nothing when the character has no model object.
rvobj* focus_on_npc(u32 n, s32 row) {
  // Callers read all their arguments first and call this before any other camera change, so a
  // character without an object leaves the camera wholly untouched. This is a quiet end, not a
  // refusal.
  rvobj* obj = CMD_SERVICE(cmd_mode_services, n, find_npc_obj_by_data)(row);
  if (!obj) return nullptr;
  CMD_SERVICE(cmd_camera_services, n, camera_set_movement_focus_obj)(obj);
  CMD_SERVICE(cmd_camera_services, n, camera_set_lookat_focus)(obj);
  return obj;
}

void set_npc_offsets(u32 n, const RVVECTOR& movement, f32 height) {
  const RVVECTOR lookat = {0.0f, height, 0.0f};
  CMD_SERVICE(cmd_camera_services, n, camera_set_movement_offset)(&movement);
  CMD_SERVICE(cmd_camera_services, n, camera_set_lookat_offset)(&lookat);
}

// Two heights are involved: rise goes into the movement offset and height into the look-at offset.
// A rise of 2 and a height of 1 give {0, 2, 0} and {0, 1, 0}. Angle and direction go to the
// rotation set-up alone.
void _camera_setup_for_orbiting_npc() {
  const s32 row = int_arg(1);
  const f32 angle = float_arg(2);
  const s32 direction = int_arg(3);
  const f32 rise = float_arg(4);
  const f32 height = float_arg(5);
  if (!focus_on_npc(91, row)) return;
  CMD_SERVICE(cmd_camera_services, 91, camera_setup_simple_rotation)(angle, direction);
  CMD_SERVICE(cmd_camera_services, 91, camera_set_look_mode)(8);
  CMD_SERVICE(cmd_camera_services, 91, camera_set_movement_mode)(7);
  set_npc_offsets(91, {0.0f, rise, 0.0f}, height);
  CMD_SERVICE(cmd_camera_services, 91, camera_set_movement_rate)(0.1f);
}

// The offset takes three argument words, 2 to 4, which is why the height is argument 5. The same
// layout holds for the two set-ups below.
void _camera_setup_for_tracking_npc() {
  const s32 row = int_arg(1);
  const RVVECTOR offset = vector_arg(2);
  const f32 height = float_arg(5);
  if (!focus_on_npc(92, row)) return;
  CMD_SERVICE(cmd_camera_services, 92, camera_set_look_mode)(0);
  CMD_SERVICE(cmd_camera_services, 92, camera_set_movement_mode)(2);
  set_npc_offsets(92, offset, height);
  CMD_SERVICE(cmd_camera_services, 92, camera_set_movement_rate)(0.1f);
}

// The script picks the movement mode here, while the look mode is fixed.
void _camera_set_position_relative_to_npc() {
  const s32 row = int_arg(1);
  const RVVECTOR offset = vector_arg(2);
  const f32 height = float_arg(5);
  const s32 movement_mode = int_arg(6);
  if (!focus_on_npc(93, row)) return;
  CMD_SERVICE(cmd_camera_services, 93, camera_set_look_mode)(9);
  CMD_SERVICE(cmd_camera_services, 93, camera_set_movement_mode)(movement_mode);
  set_npc_offsets(93, offset, height);
  // Raised last, once focuses, modes and offsets are all in place. This set-up gives no movement
  // rate, unlike the orbiting and tracking ones.
  CMD_SERVICE(cmd_camera_services, 93, camera_set_glitch_flag)();
}

// Ten values in twelve-word style would be misread easily: the row is argument 1, the offset 2 to
// 4, and the single values follow from 5 to 10. The travel time comes before the two speeds in the
// script's order but is handed to the camera after them.
void _camera_setup_for_custom_orbit_to_relative_point() {
  const s32 row = int_arg(1);
  const RVVECTOR offset = vector_arg(2);
  const f32 height = float_arg(5);
  const f32 travel_time = float_arg(6);
  const f32 initial_speed = float_arg(7);
  const f32 final_speed = float_arg(8);
  const s32 direction = int_arg(9);
  const s32 movement_mode = int_arg(10);
  rvobj* obj = focus_on_npc(94, row);
  if (!obj) return;
  CMD_SERVICE(cmd_camera_services, 94, camera_set_look_mode)(8);
  CMD_SERVICE(cmd_camera_services, 94, camera_set_movement_mode)(movement_mode);
  set_npc_offsets(94, offset, height);
  CMD_SERVICE(cmd_camera_services, 94, camera_set_initial_speed)(initial_speed);
  CMD_SERVICE(cmd_camera_services, 94, camera_set_final_speed)(final_speed);
  CMD_SERVICE(cmd_camera_services, 94, camera_set_rotation_direction)(direction);
  CMD_SERVICE(cmd_camera_services, 94, camera_set_travel_time)(travel_time);
  // The centre is the object's position at the moment the command runs; the camera's two focuses
  // are set to the object itself, but this point does not follow it. The copy ends with this
  // function, so the camera routine has to take the value during the call.
  const RVVECTOR center = obj->pos;
  CMD_SERVICE(cmd_camera_services, 94, camera_set_center_of_rotation)(&center);
  CMD_SERVICE(cmd_camera_services, 94, camera_set_radial_movement)(1);
  CMD_SERVICE(cmd_camera_services, 94, camera_set_custom_camera_movement_flag)(1);
}

// ---- Puzzle, missions, finishers, the display ---------------------------------------------------

void _pz_fighter_set_y_constrain() {
  // Both arguments are read and passed on whatever the first one holds, so the script supplies a
  // height even when it passes 0 for on.
  const s32 on = int_arg(1);
  const f32 height = float_arg(2);
  if (rvobj* obj = my_obj(67))
    CMD_SERVICE(cmd_mode_services, 67, pz_fighter_set_y_constrain)(obj, on, height);
}

// Both arguments are cut to their low byte, so 300 would arrive as 44. The last parameter, 2 here
// and 0 in the nohit command, is all that sets the two commands apart.
void _trial_add_required_attack() {
  CMD_SERVICE(cmd_mode_services, 85, trial_add_required_attack)(u8(arg(1)), u8(arg(2)), 2);
}

void _trial_add_required_attack_nohit() {
  CMD_SERVICE(cmd_mode_services, 86, trial_add_required_attack)(u8(arg(1)), u8(arg(2)), 0);
}

void _nis_init() {
  u32 a, b;
  parse_args("uu", &a, &b);
  // The script that is running is passed along with the two words, so the command depends on
  // active_cmdscript being set, as it is read here without a test.
  CMD_SERVICE(cmd_mode_services, 89, nis_init)(active_cmdscript->script, a, b);
}

void _npc_set_anim_proc() {
  u32 entry;
  parse_args("c", &entry);
  CMD_SERVICE(cmd_mode_services, 90, npc_set_anim_proc)(word_to_addr<rvproc_entry>(entry));
}

void _plyr_spawn_his_anim_limb() {
  s32 a, b, c, anim, d;
  u32 entry;
  f32 f;
  // The format gives the order in which the script supplies the values: five integers, an entry,
  // then a float. The fourth integer is an animation's number, which get_animation turns into the
  // script pointer before the call.
  parse_args("iiiiicf", &a, &b, &c, &anim, &d, &entry, &f);
  reg(0) = u32(CMD_SERVICE(cmd_mode_services, 112, plyr_spawn_his_anim_limb)(
      a, b, c, get_animation(anim), d, word_to_addr<rvproc_entry>(entry), f));
}

void _start_gusher() {
  s32 a[5];
  parse_args("iiiii", &a[0], &a[1], &a[2], &a[3], &a[4]);
  // heart_beat is passed by its address and not called here; the five integers follow it in the
  // script's order.
  reg(0) = u32(CMD_SERVICE(cmd_mode_services, 113, start_gusher)(
      &CMD_SERVICE(cmd_mode_services, 113, heart_beat), a[0], a[1], a[2], a[3], a[4]));
}

// Each component is cut to a byte, so values belong in 0 to 255; 256 would come through as 0.
void _set_background_color() {
  SERVICE(rv_services, set_background_color)(u8(arg(1)), u8(arg(2)), u8(arg(3)), u8(arg(4)));
}

// ---- The interpreter, random numbers, objects, bone matchers, processes ------------------------

void _randu0() { reg(0) = randu0(arg(1) & 0xFFFF); }

// The word is stored as it comes, without a zero test or a conversion to a pointer, and only in
// the record of the script that is running.
void _set_move_pz_attributes_to() { active_cmdscript->data_table = arg(1); }

// The script receives the object as an address word, the form in which commands such as
// _get_obj_flag and _set_obj_flag take it back.
void _get_new_rvobj() { reg(0) = addr_to_word(get_rvobj_frame(int_arg(1), nullptr)); }

// Two cases give the script a null address: there is no item for that limb, or there is one but
// item_check no longer finds its object. A refused object address leaves reg(0) as it was.
void _get_limb_obj() {
  rvobj* obj = address_arg<rvobj>(101, 1);
  if (!obj) return;
  item* it = CMD_SERVICE(cmd_fighter_services, 101, severed_limb_item)(obj, int_arg(2));
  reg(0) = addr_to_word(it ? item_check(it) : nullptr);
}

// The object's flag word: its motion, behaviour, frame and extra flag bytes, in that order.
u8* obj_flag_word(rvobj* obj) { return &obj->motion; }
// The flag commands address four neighbouring bytes as one word, starting at motion. The assertion
// stops the build when a new or moved field changes the distance from motion to extra, which would
// shift the bits that scripts name by number.
static_assert(offsetof(rvobj, extra) == offsetof(rvobj, motion) + 3);

void _get_obj_flag() {
  if (rvobj* obj = address_arg<rvobj>(102, 1))
    reg(0) = flag_word_bit(obj_flag_word(obj), int_arg(2));
}

// Any nonzero third argument sets the bit and 0 clears it. The word includes the behaviour byte,
// so a script can reach the grounded flag this way too, but without the hierarchy update and the
// ground_me call of _enable_grounding. reg(0) is not written.
void _set_obj_flag() {
  if (rvobj* obj = address_arg<rvobj>(103, 1))
    flag_word_set_bit(obj_flag_word(obj), int_arg(2), arg(3) != 0);
}

// A bone matcher's flag word opens its data: flag bytes A and B, then two bytes of padding
// before the parent's share.
u8* matcher_flag_word(rvhdr* matcher) { return reinterpret_cast<u8*>(matcher + 1); }

// The argument is the address of the matcher's header; the flags are read from the first byte
// behind it.
void _get_bonematcher_flag() {
  if (rvhdr* m = address_arg<rvhdr>(105, 1))
    reg(0) = flag_word_bit(matcher_flag_word(m), int_arg(2));
}

void _set_bonematcher_flag() {
  if (rvhdr* m = address_arg<rvhdr>(106, 1))
    flag_word_set_bit(matcher_flag_word(m), int_arg(2), arg(3) != 0);
}

// A zero process gives a null address back and no refusal, so a script can pass on a lookup that
// found nothing. The pdata is returned whatever its kind; the as_rvpdata_anim test of
// _glitch_him_to_ani is not made here.
void _anim_pdata_for_proc() {
  rvproc* process = word_to_addr<rvproc>(arg(1));
  reg(0) = addr_to_word(process ? pdata_of_proc(process) : nullptr);
}

}  // namespace

// A row's number has to agree with the number its handler passes to CMD_SERVICE, my_obj or
// address_arg, or refusals would name another command; renumbering means changing both. The
// numbers may have gaps: 42 is followed by 46, and 115 by 1707.
void bind_core_commands() {
  // Static storage keeps the rows valid after this function returns. The CAMERA_VECTOR rows hold
  // lambdas without captures, since the macro writes the number and the routine into the body, so
  // they convert to plain function pointers like the named handlers.
  static const script_binding rows[] = {
      SCRIPT_CMD_SVC(14, cmd_combat_services, blend_to_ani, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC(15, cmd_combat_services, disable_impale_check, RESULT),
      SCRIPT_CMD_SVC(16, cmd_combat_services, am_i_flipped, RESULT),
      SCRIPT_CMD_SVC(17, cmd_combat_services, am_i_flipped_or_turned, RESULT),
      SCRIPT_CMD_SVC(18, cmd_combat_services, is_he_flipped, RESULT),
      SCRIPT_CMD_SVC(19, cmd_combat_services, am_i_on_the_left, RESULT),
      SCRIPT_CMD_SVC(20, cmd_combat_services, am_i_on_the_left2, RESULT),
      SCRIPT_CMD_SVC(21, cmd_combat_services, is_my_chest_to_screen, RESULT),
      SCRIPT_CMD_SVC(22, cmd_combat_services, is_his_chest_to_screen, RESULT),
      SCRIPT_CMD_SVC(23, cmd_combat_services, am_i_blocking, RESULT),
      SCRIPT_CMD_SVC(24, cmd_combat_services, am_i_airborn, RESULT),
      SCRIPT_CMD_SVC(25, cmd_combat_services, was_button_pressed, RESULT),
      SCRIPT_CMD_SVC(26, cmd_combat_services, is_fast_getup, RESULT),
      SCRIPT_CMD_SVC(27, cmd_combat_services, two_player_animation, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC(28, cmd_combat_services, two_player_animation_match_attacker, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC(29, cmd_combat_services, two_player_animation_flip, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC(30, cmd_combat_services, attack_to_frame_x, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC(31, cmd_mode_services, deep_quarry_ani_to_point, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC(32, cmd_combat_services, launch_n_land_ani, ANIMS_TO_REGS),
      {33, "_enable_grounding", _enable_grounding},
      SCRIPT_CMD_SVC(34, cmd_combat_services, glitch_to_ani, ANIMS_TO_REGS),
      {35, "_glitch_him_to_ani", _glitch_him_to_ani},
      SCRIPT_CMD_SVC(36, cmd_combat_services, blend_to_ani_frame, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC(37, cmd_combat_services, glitch_to_ani_frame, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC_AS(38, "_blend_to_ani_inout", cmd_combat_services, blend_to_ani_INOUT,
                        ANIMS_TO_REGS),
      {39, "_set_player_movement_weight", _set_player_movement_weight},
      SCRIPT_CMD_SVC(40, cmd_combat_services, newani_to_frame_x, ANIMS_TO_REGS),
      {41, "_set_player_step", _set_player_step},
      SCRIPT_CMD_SVC_AS(42, "_set_player_hiframe", cmd_combat_services, set_anim_hiframe, KEEP_R0),
      SCRIPT_CMD_SVC(46, cmd_combat_services, was_button_and_direction, RESULT),
      SCRIPT_CMD_SVC(47, cmd_combat_services, ani_col_abort, RESULT),
      SCRIPT_CMD_SVC(48, cmd_combat_services, was_i_hit_x_times, RESULT),
      {51, "_if_switching_to", _if_switching_to},
      {53, "_disable_grounding", _disable_grounding},
      {54, "_true_xfer_him", _true_xfer_him},
      CAMERA_VECTOR(55, "_camera_set_movement_offset", camera_set_movement_offset),
      CAMERA_VECTOR(56, "_camera_set_movement_offset_obj_rel", camera_set_movement_offset_obj_rel),
      CAMERA_VECTOR(57, "_camera_set_lookat_offset", camera_set_lookat_offset),
      CAMERA_VECTOR(58, "_camera_set_lookat_offset_obj_rel", camera_set_lookat_offset_obj_rel),
      {59, "_camera_set_lookat_focus", _camera_set_lookat_focus},
      {60, "_camera_set_movement_focus", _camera_set_movement_focus},
      SCRIPT_CMD_SVC_AS(63, "_drone_xfer_him", cmd_combat_services, reaction_xfer_him_nohit,
                        KEEP_R0),
      {65, "_set_background_color", _set_background_color},
      SCRIPT_CMD_SVC(66, cmd_mode_services, pz_fighter_attack, ANIMS_TO_REGS),
      {67, "_pz_fighter_set_y_constrain", _pz_fighter_set_y_constrain},
      SCRIPT_CMD_SVC(70, cmd_mode_services, pz_fighter_startup_attack, ANIMS_TO_REGS),
      SCRIPT_CMD_SVC(71, cmd_combat_services, attack_opponent_with, ANIMS_TO_REGS),
      {72, "_my_attack_hit", _my_attack_hit},
      SCRIPT_CMD_SVC(73, cmd_mode_services, pz_fighter_should_continue_move, RESULT),
      {74, "_randu0", _randu0},
      {76, "_get_current_player_number", _get_current_player_number},
      {77, "_set_move_pz_attributes_to", _set_move_pz_attributes_to},
      {78, "_get_plyr_pdata_flag", _get_plyr_pdata_flag},
      CAMERA_VECTOR(79, "_camera_set_position", set_camera_position),
      CAMERA_VECTOR(80, "_camera_set_angle", set_camera_angle),
      CAMERA_VECTOR(81, "_camera_set_destination", set_camera_destination),
      CAMERA_VECTOR(82, "_camera_set_target", set_camera_target_angle),
      {83, "_camera_init_animation", _camera_init_animation},
      {84, "_xfer_camera", _xfer_camera},
      {85, "_trial_add_required_attack", _trial_add_required_attack},
      {86, "_trial_add_required_attack_nohit", _trial_add_required_attack_nohit},
      SCRIPT_CMD_SVC(87, cmd_mode_services, drone_blend_to_ani, KEEP_R0),
      SCRIPT_CMD_SVC_AS(88, "_clear_fight_hud", cmd_mode_services, setup_screen_for_endstrike,
                        KEEP_R0),
      {89, "_nis_init", _nis_init},
      {90, "_npc_set_anim_proc", _npc_set_anim_proc},
      {91, "_camera_setup_for_orbiting_npc", _camera_setup_for_orbiting_npc},
      {92, "_camera_setup_for_tracking_npc", _camera_setup_for_tracking_npc},
      {93, "_camera_set_position_relative_to_npc", _camera_set_position_relative_to_npc},
      {94, "_camera_setup_for_custom_orbit_to_relative_point",
       _camera_setup_for_custom_orbit_to_relative_point},
      {95, "_camera_set_lookat_focus_obj", _camera_set_lookat_focus_obj},
      {96, "_get_new_rvobj", _get_new_rvobj},
      {101, "_get_limb_obj", _get_limb_obj},
      {102, "_get_obj_flag", _get_obj_flag},
      {103, "_set_obj_flag", _set_obj_flag},
      SCRIPT_CMD_CALL(104, update_rvobj),
      {105, "_get_bonematcher_flag", _get_bonematcher_flag},
      {106, "_set_bonematcher_flag", _set_bonematcher_flag},
      {107, "_anim_pdata_for_proc", _anim_pdata_for_proc},
      SCRIPT_CMD_CALL(108, set_anim_script),
      SCRIPT_CMD_SVC(109, cmd_combat_services, two_player_animation_blend, RESULT),
      SCRIPT_CMD_GET(110, transition_to_anim_script_frame),
      {112, "_plyr_spawn_his_anim_limb", _plyr_spawn_his_anim_limb},
      {113, "_start_gusher", _start_gusher},
      SCRIPT_CMD_SVC(114, cmd_mode_services, obj_setup_for_animation, KEEP_R0),
      SCRIPT_CMD_SVC(115, cmd_mode_services, animate_obj, RESULT),
      SCRIPT_CMD_SVC(1707, cmd_mode_services, bgnd_sobj_set_texture_kl_values, KEEP_R0),
      SCRIPT_CMD_SVC(1708, cmd_mode_services, bgnd_force_specularity_off_for_material, KEEP_R0),
      SCRIPT_CMD_SVC(1709, cmd_scene_services, fx_transfer, KEEP_R0),
      SCRIPT_CMD_SVC(1710, cmd_combat_services, get_active_moveset_from_pdata, RESULT),
      SCRIPT_CMD_SVC(1711, cmd_combat_services, advance_active_moveset, KEEP_R0),
      SCRIPT_CMD_SVC(1712, cmd_fighter_services, load_and_set_refl_on_weapon, KEEP_R0),
      SCRIPT_CMD_SVC(1713, cmd_fighter_services, tag_team_activate_player, KEEP_R0),
  };
  script_bind_family("script_cmds_install", rows);
  // The animation's process entries, which scripts name by number where an entry is wanted.
  script_entry_bind(120, "p_animate", p_animate);
  // 120 and 121 are numbers for process entries; no command row above uses them.
  script_entry_bind(121, "p_anim_idle", p_anim_idle);
}

}  // namespace script_cmds
