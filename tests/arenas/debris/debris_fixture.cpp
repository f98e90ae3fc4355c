// debris_fixture.cpp -- the background object, the fighters, the wrapped sound request and
// interpreter calls of the debris tests (models by name come from tests/arenas/named_models.cpp).

#include "tests/arenas/debris/debris_fixture.h"

#include "audio/game/game_sound.h"
#include "kernel/script/rv_cmdscript.h"

std::vector<script_call> script_calls;
std::function<void(s32 fn)> on_script_call;
std::vector<s32> sounds;

namespace {

// Carries the function number from the wrapped setup call to the wrapped execute call, since the
// latter receives just the process. Zero means nothing is pending.
s32 pending_fn = 0;

}  // namespace

extern "C" void __wrap__Z25cmdscript_setup_executionP3cmoi(cmo*, s32 f) { pending_fn = f; }
// Takes and clears the pending number before the hook runs, so a hook that sets up another call
// cannot disturb this one. The call is recorded first, so the hook already finds it in
// script_calls.
extern "C" void __wrap__Z17cmdscript_executeP3cmo(cmo*) {
  const s32 f = pending_fn;
  pending_fn = 0;
  script_calls.push_back({f, active_cmdscript != nullptr});
  if (on_script_call) on_script_call(f);
}
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0;
}

void DebrisTest::SetUp() {
  PfxObjTest::SetUp();
  script_install();  // scriptable processes get their interpreter around each turn
  script_calls.clear();
  on_script_call = nullptr;
  sounds.clear();
  set_game_speed(1.0f);
  mode_of_play = 0;
  bg_ = get_rvobj(BGND_OBJECT_ID, make_clump(kDebrisIds));
  ASSERT_TRUE(bg_);
  obj_create_sobjs(bg_);
  insert_fgnd_rvobj(bg_);
  g_game_info.bgnd = {};
  g_game_info.bgnd.bgnd_obj = bg_;
  // Never read: the interpreter's entries are wrapped.
  script_ = reinterpret_cast<cmo*>(get_mem(64));
  g_game_info.bgnd.bgnd_script = script_;
  for (int i = 0; i < 2; ++i) {
    fighters_[i] = get_rvobj(RVOBJ_ID_PLAYER_1 + i, make_clump({1}));
    g_game_info.players[i].obj = fighters_[i];
  }
  // The scratch pads are global, so vectors left by an earlier test would otherwise serve as
  // positions or velocities here.
  std::fill(std::begin(g_bgnd_scratch_pad_vectors), std::end(g_bgnd_scratch_pad_vectors),
            RVVECTOR{});
}

void DebrisTest::TearDown() {
  forget_debris();
  // The fighter pointers live in the global game info, which outlasts the test, so they are
  // dropped before the base teardown.
  for (int i = 0; i < 2; ++i) g_game_info.players[i].obj = nullptr;
  g_game_info.bgnd = {};
  free_mem(script_);
  set_game_speed(1.0f);
  mode_of_play = 0;
  // Ends scripted draws. Tests pass arrays from their own stack frame, which are gone by the time
  // the next test draws.
  random_script(nullptr, 0);
  PfxObjTest::TearDown();
}

pebble_info* DebrisTest::make_set(s32 n, u32 kind, s32 count, u32 id) {
  pebble_info* p = bgnd_create_pebbles_with_sobj(sobj(id), n, kind, count);
  EXPECT_TRUE(p) << "set " << n;
  return p;
}

rvobj* DebrisTest::preload(const char* name, s32 slot) {
  return bgnd_preload_named_model(name, slot);
}
