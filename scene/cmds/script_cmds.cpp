// script_cmds.cpp -- binding the commands into the command table, the "not built yet" stop of
// commands whose callee is missing, animation numbers and flag words addressed by bit number.

#include "scene/cmds/script_cmds_local.h"

SERVICE_TABLE_DEFINE(cmd_fighter_services, CMD_FIGHTER_SERVICES, scene_cmds);
SERVICE_TABLE_DEFINE(cmd_camera_services, CMD_CAMERA_SERVICES, scene_cmds);
SERVICE_TABLE_DEFINE(cmd_combat_services, CMD_COMBAT_SERVICES, scene_cmds);
SERVICE_TABLE_DEFINE(cmd_mode_services, CMD_MODE_SERVICES, scene_cmds);
SERVICE_TABLE_DEFINE(cmd_scene_services, CMD_SCENE_SERVICES, scene_cmds);

namespace script_cmds {

void refuse_zero_address(u32 n, int k) {
  cmdscript_refuse("%s: argument %d is 0 where an address is needed", command_name(n), k);
}

}  // namespace script_cmds

void script_cmds_install() {
  script_cmds::bind_core_commands();
  script_cmds::bind_object_commands();
}

// ---- Animation numbers -------------------------------------------------------------------

namespace {

constexpr s32 OWN_TABLE = -1;

// The current fighter's (or the opponent's) own table, or their active moveset's table 0 or 1;
// no table while there is no such fighter. A null entry stops the program, naming the range of
// animation numbers that needs it.
anim_table fighter_table(const char* range, bool his, s32 table) {
  rvpdata_plyr* record = his ? SERVICE_FOR(cmd_fighter_services, get_his_plyr_pdata, range)()
                             : SERVICE_FOR(cmd_fighter_services, get_my_plyr_pdata, range)();
  if (!record) return {};
  if (table == OWN_TABLE) return SERVICE_FOR(cmd_fighter_services, plyr_pdata_anims, range)(record);
  return SERVICE_FOR(cmd_fighter_services, active_moveset_anims, range)(record, table);
}

// The table that number n (not negative) indexes, and the number of its entry 0.
struct numbered_table {
  s32 base;
  anim_table table;
};
numbered_table table_of(s32 n) {
  if (n < 100) return {0, fighter_table("animation numbers 0 to 99", false, 0)};
  if (n < 400) return {100, {shared_ani, SHARED_ANI_COUNT}};
  if (n < 500) return {400, fighter_table("animation numbers 400 to 499", false, OWN_TABLE)};
  if (n < 600) return {500, fighter_table("animation numbers 500 to 599", true, 1)};
  if (n < 700) return {600, fighter_table("animation numbers 600 to 699", true, OWN_TABLE)};
  if (n < 900)
    return {700,
            SERVICE_FOR(cmd_mode_services, tarvel_animations, "animation numbers 700 to 899")()};
  if (n < 1000)
    return {900, SERVICE_FOR(cmd_mode_services, tarv_nis_anims, "animation numbers 900 to 999")()};
  if (n < 2000)
    return {1000,
            SERVICE_FOR(cmd_mode_services, npc_fast_anims, "animation numbers 1000 to 1999")()};
  if (n < 3000) return {2000, {pz_shared_ani, PZ_SHARED_ANI_COUNT}};
  return {3000, {bgnd_animations, BGND_ANIMATION_COUNT}};
}

}  // namespace

anim_script* get_animation(s32 n) {
  if (n < 0) return nullptr;
  const numbered_table t = table_of(n);
  // Every range is checked against its table's own length: 100 to 399 spans 300 numbers over
  // the 288 entries of shared_ani, and the arena's and the puzzle's tables are shorter still.
  const s32 i = n - t.base;
  return t.table.entries && i < t.table.count ? t.table.entries[i].get() : nullptr;
}

// ---- Flag words addressed by bit number ----------------------------------------------------

bool flag_word_bit(const u8* word, s32 bit) {
  if (u32(bit) > 31) return false;
  return (word[bit >> 3] & (0x80u >> (bit & 7))) != 0;
}

void flag_word_set_bit(u8* word, s32 bit, bool on) {
  if (u32(bit) > 31) return;
  const u8 mask = u8(0x80u >> (bit & 7));
  if (on)
    word[bit >> 3] |= mask;
  else
    word[bit >> 3] &= u8(~mask);
}
