// install.cpp -- the fight-script utilities' place in the service tables, and their script
// commands: the int words fill the operation's integer and address parameters in order, the float
// words its float parameters; a command with a result leaves it in R0.

#include <bit>

#include "combat/motion/motion.h"
#include "finishers/blood/blood.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"

namespace {

s32 i(int k) { return s32(current_args[k]); }
f32 f(int k) { return std::bit_cast<f32>(current_args[k]); }
template <class T>
T* a(int k) {
  return word_to_addr<T>(current_args[k]);
}
void r0(u32 value) {
  if (active_cmdscript) active_cmdscript->reg[0] = value;
}
void r0(s32 value) { r0(u32(value)); }
void r0(f32 value) { r0(std::bit_cast<u32>(value)); }

struct binding {
  u32 n;
  const char* name;
  void (*fn)();
};

#define ROW(n, fn, ...)             \
  {                                 \
    n, "_" #fn, [] { __VA_ARGS__; } \
  }

// clang-format off
const binding kBindings[] = {
    ROW(1104, get_taunts_performed, r0(get_taunts_performed())),
    ROW(1105, increment_taunts_performed, increment_taunts_performed()),
    ROW(1114, get_adjusted_speed, r0(get_adjusted_speed(f(1), f(2)))),
    ROW(1118, get_current_bgnd, r0(get_current_bgnd())),
    ROW(1147, is_reaction_xfer_him_allowed, r0(is_reaction_xfer_him_allowed())),
    ROW(1148, is_local_plyr, r0(is_local_plyr())),
    ROW(1166, plyr_set_vel_xz_y, plyr_set_vel_xz_y(f(1), f(2))),
    ROW(1170, plyr_scale_pos_vel, plyr_scale_pos_vel(f(1), f(2), f(3))),
    ROW(1171, plyr_set_gravity, plyr_set_gravity(f(1))),
    ROW(1174, clear_collision_result, clear_collision_result()),
    ROW(1175, collision_result_dont_care, collision_result_dont_care()),
    ROW(1197, rvh_get_victim_to_tr_dot, r0(rvh_get_victim_to_tr_dot(i(1)))),
    ROW(1223, rvh_bgnd_cam_offset_away, rvh_bgnd_cam_offset_away(f(1), f(2))),
    ROW(1224, rvh_set_plyr_to_center_ang_offset, rvh_set_plyr_to_center_ang_offset(i(1), f(2))),
    ROW(1225, rvh_plyr_stop, rvh_plyr_stop(i(1))),
    ROW(1226, rvh_victim_bleed, rvh_victim_bleed(i(1), i(2))),
    ROW(1227, rvh_start_gusher,
        r0(addr_to_word(rvh_start_gusher(i(1), i(2), f(3), f(4), f(5), f(6), f(7), f(8))))),
    ROW(1228, resume_effect_at_obj_bid,
        resume_effect_at_obj_bid(a<rvobj>(1), i(2), fx_handle(i(3)), i(4), i(5))),
    ROW(1229, resume_effect_at_plyr_num_bid,
        resume_effect_at_plyr_num_bid(i(1), i(2), fx_handle(i(3)), i(4), i(5))),
    ROW(1395, rvobj_pos_pos_dot_normal_xz,
        r0(rvobj_pos_pos_dot_normal_xz(a<rvobj>(1), a<rvobj>(2), a<const RVVECTOR>(3)))),
};
// clang-format on

}  // namespace

void scriptutil_install() {
  motion_services.check_bgnd_effect = check_bgnd_effect;
  for (const binding& b : kBindings) {
    const u32 bound = script_callable_function_table[b.n - 1].raw;
    if (script_command_is_bound(b.n) && bound != addr_to_word(reinterpret_cast<const void*>(b.fn)))
      OSPanic(__FILE__, __LINE__, "scriptutil_install: command %u (%s) is already bound", b.n,
              b.name);
    script_command_bind(b.n, b.name, b.fn);
  }
}
