// install.cpp -- blood's place in the service tables, and its script commands. Each command reads
// its argument words in script order: the int and string words fill the operation's integer and
// address parameters in order; a command with a result leaves it in R0.

#include "arenas/bgnd/bgnd.h"
#include "combat/reactions/reactions.h"
#include "combat/roundend/roundend.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "finishers/blood/blood.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/cmds/script_cmds.h"

namespace {

// clang-format off
// References a script passes (a player-info record, a fighter record, an object, a position, a
// managed object) are read only when they lie in console memory on their alignment; 0 passes as
// none. Any other word makes the command do nothing, with a result of 0.
const script_binding kBindings[] = {
    SCRIPT_ROW_KINDS(1121, gusher_destroy_list, "", 0, gusher_destroy_list()),
    SCRIPT_ROW_KINDS(1459, spawn_bld_splat, "sii", 0,
        if (const auto owner = script_ref_arg<rvpdata_plyr>(2))
          if (const auto at = script_ref_arg<const RVVECTOR>(3))
            spawn_bld_splat(script_text_arg(1), *owner, *at)),
    SCRIPT_ROW_KINDS(1460, spawn_blood_pool_at_bid, "iii", 0,
        if (const auto info = script_ref_arg<plyr_info_struct>(1))
          spawn_blood_pool_at_bid(*info, int_arg(2), int_arg(3))),
    SCRIPT_ROW_KINDS(1461, rvh_spawn_blood_pool_at_bid, "iiii", 0,
        if (const auto info = script_ref_arg<plyr_info_struct>(1))
          if (const auto obj = script_ref_arg<rvobj>(2))
            rvh_spawn_blood_pool_at_bid(*info, *obj, int_arg(3), int_arg(4))),
    SCRIPT_ROW_KINDS(1462, start_blood_particles, "iiii", 'i',
        fx_handle emitter = 0;
        if (const auto record = script_ref_arg<rvpdata_plyr>(3))
          if (const auto obj = script_ref_arg<rvobj>(4))
            emitter = start_blood_particles(int_arg(1), int_arg(2), *record, *obj);
        set_r0(emitter)),
    SCRIPT_ROW_KINDS(1463, start_sweat_particles, "iiii", 0,
        if (const auto record = script_ref_arg<rvpdata_plyr>(3))
          if (const auto obj = script_ref_arg<rvobj>(4))
            start_sweat_particles(int_arg(1), int_arg(2), *record, *obj)),
    SCRIPT_ROW_KINDS(1464, start_blood_particles_scripts, "ii", 'i',
        set_r0(start_blood_particles_scripts(int_arg(1), int_arg(2)))),
    SCRIPT_ROW_KINDS(1465, start_sweat_particles_scripts, "ii", 0,
        start_sweat_particles_scripts(int_arg(1), int_arg(2))),
    SCRIPT_ROW_KINDS(1466, kill_gusher, "i", 0,
        if (const auto object = script_ref_arg<rvhdr>(1)) kill_gusher(*object)),
    SCRIPT_ROW_KINDS(1473, reset_blood_decals, "", 0, reset_blood_decals()),
};
// clang-format on

s32 script_start_gusher(const gusher_pattern* table, s32 record, s32 obj, s32 bone, s32 offset,
                        s32 direction) {
  gusher_rec* g = start_gusher(
      table, word_to_addr<rvpdata_plyr>(u32(record)), word_to_addr<rvobj>(u32(obj)), bone,
      word_to_addr<const RVVECTOR>(u32(offset)), word_to_addr<const RVVECTOR>(u32(direction)));
  if (g) rv_insert_no_own(&g->hdr, &gusher_list);
  return s32(addr_to_word(g));
}

// The fighter record of a fighter's object; null for any other object.
rvpdata_plyr* record_of_fighter(rvobj* obj) {
  const s32 n = obj ? get_player_number(obj) : -1;
  return n < 0 ? nullptr : g_game_info.players[n].pdata.get();
}

// The hit effects' and round-end verbs' blood, on a fighter's object.
void blood_emitter(rvobj* obj, u32 types, s32 bone) {
  if (rvpdata_plyr* record = record_of_fighter(obj))
    start_blood_particles(s32(types), bone, record, obj);
}
void sweat_emitter(rvobj* obj, u32 types, s32 bone) {
  if (rvpdata_plyr* record = record_of_fighter(obj))
    start_sweat_particles(s32(types), bone, record, obj);
}
void mouth_bleed(rvobj* obj) {
  if (rvpdata_plyr* record = record_of_fighter(obj)) plyr_bleed_mouth(record);
}
void heavy_bleed(rvobj* obj, s32 bone) {
  if (rvpdata_plyr* record = record_of_fighter(obj)) plyr_bleed_large_ext(record, bone, record);
}
void bleed_small(rvobj* obj, s32 location, rvobj* source) {
  rvpdata_plyr* record = record_of_fighter(obj);
  rvpdata_plyr* owner = record_of_fighter(source);
  if (record) plyr_bleed_small_cycle_ext(record, location, owner ? owner : record);
}
void bleed_medium(rvobj* obj, s32 location) {
  if (rvpdata_plyr* record = record_of_fighter(obj)) plyr_bleed_medium_cycle(record, location);
}
void bleed_large(rvobj* obj, s32 location, rvobj* source) {
  rvpdata_plyr* record = record_of_fighter(obj);
  rvpdata_plyr* owner = record_of_fighter(source);
  if (record) plyr_bleed_large_ext(record, location, owner ? owner : record);
}

void load_blood_paths(rvpdata_plyr* record, rvobj* obj, const void* paths, u32 size,
                      const char* item) {
  plyr_obj_load_bld_data(record, obj, paths, size, item);
}

}  // namespace

void blood_install() {
  main_loop_services.bleed_init = bleed_init;
  round_services.bleed_startup = bleed_startup;
  round_services.bleed_restart = bleed_restart;
  fighter_services.load_blood_paths = load_blood_paths;
  bgnd_services.start_blood_particles = start_blood_particles;
  endstrike_services.start_blood_particles = [](s32 type, s32 bone, rvpdata_plyr* record,
                                                rvobj* limb) {
    return s32(start_blood_particles(type, bone, record, limb));
  };
  reactions_services.blood_emitter = blood_emitter;
  reactions_services.sweat_emitter = sweat_emitter;
  reactions_services.mouth_bleed = mouth_bleed;
  reactions_services.heavy_bleed = heavy_bleed;
  roundend_services.plyr_bleed_small_cycle_ext = bleed_small;
  roundend_services.plyr_bleed_medium_cycle = bleed_medium;
  roundend_services.plyr_bleed_large_ext = bleed_large;
  cmd_mode_services.start_gusher = script_start_gusher;
  cmd_mode_services.heart_beat = const_cast<gusher_pattern*>(heart_beat);
  script_bind_family("blood_install", kBindings);
}
