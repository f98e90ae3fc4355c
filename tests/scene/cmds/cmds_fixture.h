// cmds_fixture.h -- the script commands' tests: scripts assembled from their text form and run
// synchronously, stand-ins for the subsystems above the scene that record every call made to
// them, fighter records of the stand-in fight runtime, and animation tables of known entries.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"
#include "tests/recorded_calls.h"
#include "tests/scene/anim/anim_fixture.h"

// ---- The stand-in fight runtime --------------------------------------------------------------

constexpr s32 OWN_ANIMS = 86;
constexpr s32 MOVESET_ANIMS = 40;

// A fighter record as the stand-in fight runtime keeps it.
struct test_fighter {
  u8 flags[4];
  item anim_proc;
  item limbs[15];
  s32 plyr_num;
  s32 active_moveset;
  s32 style_ids[3];
  bool two_movesets;
  bool computer;
  s32 style_switches;
  addr32<anim_script> own[OWN_ANIMS];
  addr32<anim_script> moveset[2][MOVESET_ANIMS];  // the active moveset's two tables
};

inline test_fighter* as_fighter(rvpdata_plyr* record) {
  return reinterpret_cast<test_fighter*>(record);
}
inline rvpdata_plyr* as_record(test_fighter* f) { return reinterpret_cast<rvpdata_plyr*>(f); }

constexpr u32 MARK = 0x5EED;  // what R0 holds before a command that leaves it alone

class CmdsTest : public AnimTest {
 protected:
  // The current fighter and the opponent (in static storage, below 4 GB).
  static inline test_fighter me, him;
  static inline bool have_fighters = true;
  static inline rvobj* my_obj = nullptr;
  static inline rvpdata_anim* my_state = nullptr;
  static inline rvobj* npc_obj = nullptr;  // the model object of the character of row 3
  static inline s32 collision = -1;
  static inline s32 button_pressed = 0;
  static inline s32 drone_switches = 0;
  // Animation tables of the adventure mode.
  static inline addr32<anim_script> tarvel[30], nis[10], npc[50];
  // Entries of every table point at these (the commands only pass them along).
  static inline anim_script anims[20];

  void SetUp() override;
  void TearDown() override;

  // Runs function f of the text (one function made of body) on the synchronous interpreter with
  // R0 = MARK and R1 = R2 = 0 first; returns R0.
  u32 run(const std::string& body);
  cmdscript& g = global_script_interpreter;

  // The word of animation number n (what get_animation gives), for expected arguments.
  static u32 anim_word(s32 n) { return addr_to_word(get_animation(n)); }

 private:
  static void install_stand_ins();
  static void fill_anim_tables();
};
