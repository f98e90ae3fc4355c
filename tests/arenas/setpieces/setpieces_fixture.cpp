// setpieces_fixture.cpp -- the background object and the wrapped loader, sounds, splats, life
// drain, exit and camera of the set-piece tests.

#include "tests/arenas/setpieces/setpieces_fixture.h"

#include <algorithm>

#include "audio/game/game_sound.h"
#include "kernel/script/rv_cmdscript.h"

// Wrapped engine entry points (the linker sends calls to the `__wrap_` functions) append what they
// are asked to one shared record, `world`, which the tests read back. Sounds and voices draw
// handles from one counter and count as playing until stopped. SetUp empties that record and puts
// a fresh background object and script block into the game info, and TearDown takes them out
// again, destroying the processes first.
fake_world world;

s32 fake_world::count(s32 id) const { return s32(std::count(sounds.begin(), sounds.end(), id)); }
bool fake_world::plays(hsl_sound_handle h) const {
  return h && std::find(playing.begin(), playing.end(), h) != playing.end();
}

namespace {
// Republishes make_clump as public, so the loader below, a free function, can call it without an
// instance.
struct model_maker : ObjTest {
  using ObjTest::make_clump;
};
}  // namespace

// Models A to C carry their set on sub-object 7 (A) or 0 (B, C): every model gets both.
extern "C" rvobj* __wrap__Z20load_model_from_slotiji(sec_slot_handle, artid id, s32 object_id) {
  if (std::find(world.failing.begin(), world.failing.end(), id) != world.failing.end())
    return nullptr;
  return get_rvobj(object_id, model_maker::make_clump({0, 7}));
}
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  // The handle is incremented before use, so the first after SetUp is 101 and none is 0, which
  // plays() treats as no sound.
  world.sounds.push_back(id);
  world.playing.push_back(++world.next);
  return world.next;
}
extern "C" void __wrap__Z8snd_stopj(hsl_sound_handle h) { std::erase(world.playing, h); }
extern "C" BOOL __wrap__Z15hslSoundIsValidj(hsl_sound_handle h) { return world.plays(h); }
extern "C" hsl_sound_handle __wrap__Z10random_hiti(s32 group) {
  world.hits.push_back(group);
  return 0;
}
extern "C" rvobj* __wrap__Z13camera_objectv() { return world.camera; }
extern "C" hsl_sound_handle __wrap__Z12random_voicei(s32 row) {
  world.sounds.push_back(-row);  // voices recorded by their negated row
  world.playing.push_back(++world.next);
  return world.next;
}
extern "C" void __wrap__Z15spawn_bld_splatPKcP12rvpdata_plyrPK8RVVECTOR(const char* effect,
                                                                        rvpdata_plyr*,
                                                                        const RVVECTOR* at) {
  world.splats.push_back({effect, *at});
}
extern "C" s32 __wrap__Z18adjust_player_lifeif(s32 player, f32 amount) {
  world.life_changes.emplace_back(player, amount);
  return 1;
}
namespace {
s32 pending_routine = 0;
}
// Setup only notes the function. The execute that follows records it and resets it to 0, so an
// execute without its own setup shows up as routine 0.
extern "C" void __wrap__Z25cmdscript_setup_executionP3cmoi(cmo*, s32 f) { pending_routine = f; }
extern "C" void __wrap__Z17cmdscript_executeP3cmo(cmo*) {
  world.routines.push_back(pending_routine);
  world.routine_had_interpreter.push_back(active_cmdscript != nullptr);
  pending_routine = 0;
}
extern "C" f32 __wrap__Z6j_exitv() {
  ++world.exits;
  return -1.0f;
}

void SetPieceTest::SetUp() {
  ObjTest::SetUp();
  script_install();  // scriptable processes get their interpreter around each turn
  world = {};
  set_game_speed(1.0f);
  bg_ = get_rvobj(BGND_OBJECT_ID, make_clump(background_ids()));
  ASSERT_TRUE(bg_);
  obj_create_sobjs(bg_);
  insert_fgnd_rvobj(bg_);
  g_game_info.bgnd = {};
  g_game_info.bgnd.bgnd_obj = bg_;
  script_ = reinterpret_cast<cmo*>(get_mem(64));
  g_game_info.bgnd.bgnd_script = script_;
  g_marrowmill_pdata = nullptr;
}

void SetPieceTest::TearDown() {
  // Processes go first, so none is left to run once the state and script block below are gone.
  destroy_all_rvprocs();
  forget_setpieces();
  g_game_info.bgnd = {};
  free_mem(script_);
  g_game_info.endstrike_kind = 0;
  g_game_info.flags[0] = 0;
  set_game_speed(1.0f);
  random_script(nullptr, 0);
  ObjTest::TearDown();
}

void SetPieceTest::place(u32 id, RVVECTOR at) {
  rvsobj* s = sobj(id);
  ASSERT_TRUE(s);
  sobj_set_pos(s, &at);
  const RwV3d v = {at.x, at.y, at.z};
  // Replacing rather than combining makes the place absolute: a second call does not add to the
  // first, though any rotation in the frame is lost too.
  RwFrameTranslate(s->frame, &v, rwCOMBINEREPLACE);
  RwFrameUpdateObjects(s->frame);
}

s32 SetPieceTest::procs_with_pid(s32 pid) {
  s32 n = 0;
  for (rvptr* p = first_rvptr(&active_proc_list); p; p = next_rvptr(p))
    if (reinterpret_cast<rvproc*>(p->target.get())->pid == pid) ++n;
  return n;
}
