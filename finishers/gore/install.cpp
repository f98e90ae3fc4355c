// install.cpp -- gore's place in the service tables, and its script commands. Each command reads
// its argument words in script order: the int words fill the operation's integer and address
// parameters in order, the float words its float parameters; a command with a result leaves it
// in R0.

#include <bit>

#include "finishers/endstrike/endstrike.h"
#include "finishers/gore/gore.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"

namespace {

// clang-format off
const script_binding kBindings[] = {
    SCRIPT_ROW(1424, limb_sever_update_slide_end_coeff,
        limb_sever_update_slide_end_coeff(addr_arg<limb_motion_data>(1), float_arg(2))),
    // (object, limb, velocity, gravity, motion, floor on, floor offset, bounces, restitution,
    // ticks, mode)
    SCRIPT_ROW(1425, limb_sever_set_motion,
        set_r0(addr_to_word(limb_sever_set_motion(
            addr_arg<rvobj>(1), int_arg(2), addr_arg<const RVVECTOR>(3),
            addr_arg<limb_motion_data>(5), int_arg(6), int_arg(8), int_arg(10), int_arg(11),
            float_arg(4), float_arg(7), float_arg(9))))),
    SCRIPT_ROW(1426, limb_sever_find_existing_update_proc,
        set_r0(addr_to_word(limb_sever_find_existing_update_proc(
            addr_arg<plyr_info_struct>(1), int_arg(2), int_arg(3))))),
    SCRIPT_ROW(1427, rvh_limb_sever,
        set_r0(addr_to_word(rvh_limb_sever(addr_arg<rvobj>(1), int_arg(2), int_arg(3))))),
    SCRIPT_ROW(1428, limb_sever_pop_head_up,
        set_r0(addr_to_word(limb_sever_pop_head_up(addr_arg<plyr_info_struct>(1), float_arg(2),
                                                   float_arg(3), float_arg(4), float_arg(5))))),
    SCRIPT_ROW(1429, limb_sever_bone_attach,
        limb_sever_bone_attach(addr_arg<plyr_info_struct>(1), int_arg(2),
                               addr_arg<const RVVECTOR>(3), addr_arg<const RVVECTOR>(4),
                               addr_arg<plyr_info_struct>(5), int_arg(6), int_arg(7),
                               int_arg(8))),
    SCRIPT_ROW(1430, limb_sever_destroy_existing_attach_proc,
        limb_sever_destroy_existing_attach_proc(addr_arg<plyr_info_struct>(1), int_arg(2))),
    // (art, bone, object, owner, velocity, angles, scale, offset, gravity, bounces, restitution)
    SCRIPT_ROW(1470, start_gore2_pebbles,
        start_gore2_pebbles(word_arg(1), int_arg(2), addr_arg<rvobj>(3),
                            addr_arg<rvpdata_plyr>(4), addr_arg<const RVVECTOR>(5),
                            addr_arg<const RVVECTOR>(6), addr_arg<const RVVECTOR>(7),
                            addr_arg<const RVVECTOR>(8), float_arg(9), int_arg(10),
                            float_arg(11))),
    SCRIPT_ROW(1471, attach_gore2_obj,
        set_r0(u32(attach_gore2_obj(addr_arg<rvobj>(1), int_arg(2), word_arg(3),
                                    addr_arg<const RVVECTOR>(4), addr_arg<const RVVECTOR>(5))))),
    SCRIPT_ROW(1472, destroy_gore2_obj, destroy_gore2_obj(word_arg(1), int_arg(2))),
    // Only the player number is read; the other words are the command's and go unused.
    SCRIPT_ROW(1474, limb_sever_explode_apart_plyr_num, limb_sever_explode_apart_plyr_num(int_arg(1))),
    SCRIPT_ROW(1479, limb_sever_throw_away,
        set_r0(addr_to_word(limb_sever_throw_away(addr_arg<plyr_info_struct>(1), int_arg(2),
                                                  int_arg(3))))),
};
// clang-format on

s32 script_spawn_anim_limb(s32 info, s32 limb, s32 mode, anim_script* anim, s32 arg,
                           rvproc_entry* entry, f32 speed) {
  return s32(addr_to_word(plyr_spawn_his_anim_limb(word_to_addr<plyr_info_struct>(u32(info)), limb,
                                                   mode, anim, arg, entry, speed)));
}

}  // namespace

void gore_install() {
  endstrike_services.start_gore2_update = start_gore2_update;
  endstrike_services.limb_sever_explode_apart = limb_sever_explode_apart;
  cmd_mode_services.plyr_spawn_his_anim_limb = script_spawn_anim_limb;
  script_bind_family("gore_install", kBindings);
}
