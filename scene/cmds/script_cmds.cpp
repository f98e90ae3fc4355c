// script_cmds.cpp -- binding the commands into the command table, the "not built yet" stop of
// commands whose callee is missing, animation numbers and flag words addressed by bit number.

#include "scene/cmds/script_cmds_local.h"

script_cmd_services g_script_cmd_services;

namespace script_cmds {

namespace {

// The routine each bound command calls, for the "not built yet" stop.
const char* callee_of[SCRIPT_COMMAND_COUNT];

}  // namespace

void not_built(u32 n, const char* callee) {
  if (!callee) callee = callee_of[n - 1] ? callee_of[n - 1] : "a routine";
  OSPanic(__FILE__, __LINE__, "script command %s (number %u) needs %s, which is not built yet",
          command_name(n), n, callee);
}

void refuse_zero_address(u32 n, int k) {
  cmdscript_refuse("%s: argument %d is 0 where an address is needed", command_name(n), k);
}

void bind_all(const binding* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    script_command_bind(rows[i].n, rows[i].name, rows[i].fn);
    callee_of[rows[i].n - 1] = rows[i].callee;
  }
}

}  // namespace script_cmds

void script_cmds_bind_commands() {
  script_cmds::bind_core_commands();
  script_cmds::bind_object_commands();
}

// ---- Animation numbers -------------------------------------------------------------------

namespace {

[[noreturn]] void table_not_built(s32 n, const char* callee) {
  OSPanic(__FILE__, __LINE__, "animation number %d needs %s, which is not built yet", n, callee);
}

template <class F>
F* need_table(F* service, s32 n, const char* callee) {
  if (!service) table_not_built(n, callee);
  return service;
}
#define TABLE_SERVICE(n, member) (*need_table(g_script_cmd_services.member, n, #member))

constexpr s32 OWN_TABLE = -1;

// The current fighter's (or the opponent's) own table, or their active moveset's table 0 or 1;
// no table while there is no such fighter.
anim_table fighter_table(s32 n, bool his, s32 table) {
  rvpdata_plyr* record =
      his ? TABLE_SERVICE(n, get_his_plyr_pdata)() : TABLE_SERVICE(n, get_my_plyr_pdata)();
  if (!record) return {};
  if (table == OWN_TABLE) return TABLE_SERVICE(n, plyr_pdata_anims)(record);
  return TABLE_SERVICE(n, active_moveset_anims)(record, table);
}

// The table that number n (not negative) indexes, and the number of its entry 0.
struct numbered_table {
  s32 base;
  anim_table table;
};
numbered_table table_of(s32 n) {
  if (n < 100) return {0, fighter_table(n, false, 0)};
  if (n < 400) return {100, {shared_ani, SHARED_ANI_COUNT}};
  if (n < 500) return {400, fighter_table(n, false, OWN_TABLE)};
  if (n < 600) return {500, fighter_table(n, true, 1)};
  if (n < 700) return {600, fighter_table(n, true, OWN_TABLE)};
  if (n < 900) return {700, TABLE_SERVICE(n, tarvel_animations)()};
  if (n < 1000) return {900, TABLE_SERVICE(n, tarv_nis_anims)()};
  if (n < 2000) return {1000, TABLE_SERVICE(n, npc_fast_anims)()};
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
