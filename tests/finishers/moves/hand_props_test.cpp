// hand_props_test.cpp -- what special moves and finishers put in or at a fighter's hand, on two
// bare fighters of the started program with posed bones: the drink held by a matcher on the hand
// bone and its end in the adventure fight, the kiss emitter pointed from the chest through the
// hand, the animated texture put on a sub-object, and the torch's flame. The animated texture's
// replacement and the flame's effect calls are recorded (wrapped at link time): a fake effect
// "gr_flame_throw" stands in for a bank's, every other call goes to the real one.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "finishers/endstrike/endstrike.h"
#include "finishers/moves/moves.h"
#include "kernel/script/script_functions.h"
#include "kernel/section/section.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/morph/morph.h"
#include "scene/pfx/rv_particle.h"
#include "scene/twod/twod.h"
#include "tests/combat/states/two_fighters.h"
#include "tests/finishers/moves/posed_bones.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"
#include "tests/scene/obj/test_clumps.h"

namespace {

// The animated texture's replacement: its arguments, and the control it hands back (none when
// `wiff_found` is false).
struct wiff_call {
  rvhdr* sobj;
  sec_slot_handle slot;
  std::string wiff, texture;
};
std::vector<wiff_call> wiff_calls;
bool wiff_found = true;
ani_texture_control wiff_control;

// The fake flame effect: its handle, its emitter's, and what was done with them.
constexpr fx_handle kFlame = 0x3f21, kFlameEmitter = kFlame | FX_KIND_EMITTER << 14 | 2u << 16;
bool flame_emitter_free = true;
std::vector<std::string> flame_calls;
alignas(16) u8 flame_pfx[sizeof(pfx)];
struct texture_set {
  pfx_effect* effect;
  sec_slot_handle slot;
  artid id;
};
std::vector<texture_set> textures;
bool ours(fx_handle h) { return h == kFlame || h == kFlameEmitter; }

}  // namespace

extern "C" {
ani_texture_control* __real__Z36replace_sobj_texture_with_named_wiffP5rvhdriPKcS2_(rvhdr*,
                                                                                   sec_slot_handle,
                                                                                   const char*,
                                                                                   const char*);
ani_texture_control* __wrap__Z36replace_sobj_texture_with_named_wiffP5rvhdriPKcS2_(
    rvhdr* sobj, sec_slot_handle slot, const char* wiff, const char* texture) {
  wiff_calls.push_back({sobj, slot, wiff ? wiff : "", texture ? texture : ""});
  return wiff_found ? &wiff_control : nullptr;
}
fx_handle __real__Z2fxPKc(const char* name);
fx_handle __wrap__Z2fxPKc(const char* name) {
  return name && std::string(name) == "gr_flame_throw" ? kFlame : __real__Z2fxPKc(name);
}
fx_handle __real__Z15fx_next_emitterj(fx_handle h);
fx_handle __wrap__Z15fx_next_emitterj(fx_handle h) {
  if (!ours(h)) return __real__Z15fx_next_emitterj(h);
  flame_calls.push_back("next");
  return flame_emitter_free ? kFlameEmitter : 0;
}
void __real__Z14fx_resume_emitj(fx_handle h);
void __wrap__Z14fx_resume_emitj(fx_handle h) {
  if (!ours(h)) return __real__Z14fx_resume_emitj(h);
  flame_calls.push_back("resume");
}
void __real__Z27fx_bind_emitter_to_obj_bonejP5rvobji(fx_handle h, rvobj* obj, s32 bone);
void __wrap__Z27fx_bind_emitter_to_obj_bonejP5rvobji(fx_handle h, rvobj* obj, s32 bone) {
  if (!ours(h)) return __real__Z27fx_bind_emitter_to_obj_bonejP5rvobji(h, obj, bone);
  flame_calls.push_back("bind " + std::to_string(obj->id) + " " + std::to_string(bone));
}
pfx* __real__Z16pfx_from_emitterj(fx_handle h);
pfx* __wrap__Z16pfx_from_emitterj(fx_handle h) {
  return ours(h) ? reinterpret_cast<pfx*>(flame_pfx) : __real__Z16pfx_from_emitterj(h);
}
void __real__Z15set_pfx_textureP10pfx_effectij(pfx_effect* e, sec_slot_handle slot, artid id);
void __wrap__Z15set_pfx_textureP10pfx_effectij(pfx_effect* e, sec_slot_handle slot, artid id) {
  if (e != &reinterpret_cast<pfx*>(flame_pfx)->effect)
    return __real__Z15set_pfx_textureP10pfx_effectij(e, slot, id);
  textures.push_back({e, slot, id});
}
}

class HandProps : public TwoFighters {
 public:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    wiff_calls.clear();
    wiff_found = true;
    wiff_control = {};
    flame_calls.clear();
    textures.clear();
    flame_emitter_free = true;
    with_bones(obj[0], 28);
    pose_bone(obj[0], 13, {0.0f, 1.2f, 0.0f});   // the chest
    pose_bone(obj[0], 24, {0.3f, 1.4f, 0.2f});   // one hand
    pose_bone(obj[0], 25, {-0.3f, 1.5f, 0.4f});  // the other
  }
  void TearDown() override {
    destroy_rvprocs_pid(ONE_SHOT_SCRIPT_PID);
    destroy_rvprocs_pid(PID_BONE_MATCHER);
    TwoFighters::TearDown();
  }
  static void step(s32 frames = 1) {
    for (s32 n = 0; n < frames; ++n) rvproc_dispatch();
  }
  static void call(u32 n, std::initializer_list<u32> args) {
    static u32 words[10];
    u32 k = 0;
    words[k++] = u32(args.size());
    for (u32 a : args) words[k++] = a;
    current_args = words;
    script_callable_function_table[n - 1].get()();
  }
  static rvobj* prop(s32 id) {
    rvobj* o = get_rvobj(id, make_test_clump({1, 2, 3}));
    if (o) with_bones(o, 2);
    return o;
  }
  static bone_matcher* matcher_of(const rvobj* child) {
    for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n)) {
      auto* p = reinterpret_cast<rvproc*>(n->target.get());
      auto* m = p && p->pid == PID_BONE_MATCHER ? reinterpret_cast<bone_matcher*>(pdata_of_proc(p))
                                                : nullptr;
      if (m && as_rvobj(item_check(&m->child)) == child) return m;
    }
    return nullptr;
  }
};

// ---- The drink -----------------------------------------------------------------------------

TEST_F(HandProps, TheDrinkIsHeldOnTheHandBoneTurnedAndOffsetAndTakesTheFightersRenderGroup) {
  rvobj* drink = prop(0x7301);
  ASSERT_TRUE(drink);
  obj[0]->light_flags = 0x2468;
  static const RVVECTOR offset = {0.0f, 0.1f, 0.0f};
  static const RVVECTOR angles = {0.0f, 1.5707963f, 0.0f};  // a quarter turn about y
  yif_attach_drink_obj_to_hand(drink, &offset, &angles);    // no current fighter: nothing
  EXPECT_FALSE(matcher_of(drink));
  become(0);
  call(549, {addr_to_word(drink), addr_to_word(&offset), addr_to_word(&angles)});
  exit_plyr_proc();
  EXPECT_EQ(drink->light_flags, 0x2468u);
  bone_matcher* m = matcher_of(drink);
  ASSERT_TRUE(m);
  EXPECT_EQ(as_rvobj(item_check(&m->parent)), obj[0]);
  EXPECT_EQ(m->parent_bone, 25);
  EXPECT_EQ(m->child_bone, 0);
  EXPECT_TRUE(m->flags_a & BM_CHILD_ON_PARENT_BONE);
  EXPECT_EQ(m->parent_offset.y, 0.1f);
  EXPECT_EQ(m->approach_time, 0.0f);  // no blend: at the hand at once
  // The drink's first bone turned a quarter turn about y: its forward axis along x.
  const RVMATRIX* turned = obj_bone(drink, 0)->local.get();
  EXPECT_NEAR(std::fabs(turned->at.x), 1.0f, 1e-5f);
  EXPECT_NEAR(turned->at.z, 0.0f, 1e-5f);
}

TEST_F(HandProps, TheDrinksEndRunsFunction22OfTheSecondPlayersScriptOnlyInTheAdventureFight) {
  std::string text;
  for (s32 f = 1; f <= 21; ++f)
    text += "function f" + std::to_string(f) + "\n  _script_sleep 0\nend\n";
  text += "function f22\n  _script_sleep 30\nend\n";
  cmo* script = load_text(8, text, "drinker.rvb");
  ASSERT_TRUE(script);
  ASSERT_EQ(fn(script, "f22"), 22);
  const s32 was = mode_of_play;
  r[1]->script = script;
  mode_of_play = MODE_OF_PLAY_ADVENTURE_FIGHT - 1;
  call(550, {});
  step();
  EXPECT_FALSE(find_rvproc_pid(ONE_SHOT_SCRIPT_PID));
  mode_of_play = MODE_OF_PLAY_ADVENTURE_FIGHT;
  r[1]->script = nullptr;
  yif_destroy_drink_obj_in_hand();  // no script: nothing
  EXPECT_FALSE(find_rvproc_pid(ONE_SHOT_SCRIPT_PID));
  r[1]->script = script;
  r[0]->script = nullptr;
  yif_destroy_drink_obj_in_hand();
  step(2);  // function 22 sleeps its 30 ticks; any other would have ended at once
  EXPECT_TRUE(find_rvproc_pid(ONE_SHOT_SCRIPT_PID));
  step(40);
  EXPECT_FALSE(find_rvproc_pid(ONE_SHOT_SCRIPT_PID));
  mode_of_play = was;
  r[1]->script = nullptr;
}

// ---- The kiss emitter ------------------------------------------------------------------------

TEST_F(HandProps, TheKissEmitterPointsFromTheChestThroughTheHandAndStandsAtTheHand) {
  rvobj* emitter = get_rvobj_frame(0x7302, nullptr);
  ASSERT_TRUE(emitter);
  const RVMATRIX untouched = *emitter->matrix;
  yif_setup_kiss_emitter_obj(emitter);  // no current fighter: nothing
  EXPECT_EQ(emitter->matrix->pos.x, untouched.pos.x);
  EXPECT_EQ(emitter->matrix->at.z, untouched.at.z);
  struct Case {
    bool mirrored;
    RVVECTOR hand;  // in the fighter's space
  };
  for (const Case& c : {Case{false, {0.3f, 1.4f, 0.2f}}, Case{true, {-0.3f, 1.5f, 0.4f}}}) {
    if (c.mirrored)
      obj[0]->frame_flags |= RVOBJ_FLIPPED;
    else
      obj[0]->frame_flags &= ~RVOBJ_FLIPPED;
    become(0);
    call(544, {addr_to_word(emitter)});
    exit_plyr_proc();
    const RVMATRIX* m = emitter->matrix.get();
    const RVVECTOR d = {c.hand.x, c.hand.y - 1.2f, c.hand.z};  // hand - chest
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(m->at.x, d.x / length, 1e-5f) << c.mirrored;
    EXPECT_NEAR(m->at.y, d.y / length, 1e-5f) << c.mirrored;
    EXPECT_NEAR(m->at.z, d.z / length, 1e-5f) << c.mirrored;
    // right = at x (0, 1, 0) normalised: level; up = right x at.
    const f32 right_length = std::sqrt(m->right.x * m->right.x + m->right.z * m->right.z);
    EXPECT_NEAR(right_length, 1.0f, 1e-5f);
    EXPECT_EQ(m->right.y, 0.0f);
    EXPECT_NEAR(m->right.x, -m->at.z / std::sqrt(m->at.x * m->at.x + m->at.z * m->at.z), 1e-5f);
    EXPECT_NEAR(m->up.x * m->at.x + m->up.y * m->at.y + m->up.z * m->at.z, 0.0f, 1e-5f);
    EXPECT_GT(m->up.y, 0.0f);
    EXPECT_NEAR(m->pos.x, -1.0f + c.hand.x, 1e-5f) << c.mirrored;
    EXPECT_NEAR(m->pos.y, c.hand.y, 1e-5f);
    EXPECT_NEAR(m->pos.z, c.hand.z, 1e-5f);
  }
}

// ---- The animated texture --------------------------------------------------------------------

TEST_F(HandProps, TheAnimatedTextureReplacesTheSubObjectsMaterialAndRunsAtItsRateFromItsFrame) {
  rvobj* o = prop(0x7303);
  ASSERT_TRUE(o);
  yif_attach_wiff_to_sobj(o, 2, "skin", "glow", 0x3000b, 0.5f, 3);
  ASSERT_EQ(wiff_calls.size(), 1u);
  const wiff_call& c = wiff_calls[0];
  ASSERT_TRUE(c.sobj);
  EXPECT_EQ(reinterpret_cast<rvsobj*>(c.sobj)->id & 0xfff, 2u);
  EXPECT_EQ(c.slot, 0x3000b);
  EXPECT_EQ(c.wiff, "glow");     // the animated texture
  EXPECT_EQ(c.texture, "skin");  // in place of the material's texture
  EXPECT_EQ(wiff_control.frame_rate, 0.5f);
  EXPECT_EQ(wiff_control.current_frame, 3.0f);

  wiff_control = {};
  wiff_found = false;  // not replaced: nothing set
  yif_attach_wiff_to_sobj(o, 3, "skin", "glow", 0x3000b, 0.5f, 3);
  EXPECT_EQ(wiff_calls.size(), 2u);
  yif_attach_wiff_to_sobj(o, 9, "skin", "glow", 0x3000b, 0.5f, 3);  // no such sub-object
  yif_attach_wiff_to_sobj(nullptr, 2, "skin", "glow", 0x3000b, 0.5f, 3);
  EXPECT_EQ(wiff_calls.size(), 2u);
}

// ---- The torch's flame -----------------------------------------------------------------------

TEST_F(HandProps, TheTorchsFlameStartsTheNextEmitterOnTheTorchWithThePerformersFlameTexture) {
  endstrike_state* st = get_endstrike_state_ptr();
  std::memset(static_cast<void*>(st), 0, sizeof *st);
  st->performer = r[1];
  st->performer_obj = obj[1];
  rvobj* torch = prop(0x7304);
  ASSERT_TRUE(torch);
  EXPECT_EQ(endstrike_grubbel_light_fart_torch(torch), kFlameEmitter);
  EXPECT_EQ(flame_calls, (std::vector<std::string>{"next", "resume", "bind 29444 -1"}));
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].slot, get_shared_art_section_for_plyr_pdata(1));
  EXPECT_EQ(textures[0].id, (0x86u << 16) | 0x0b);

  flame_calls.clear();
  textures.clear();
  flame_emitter_free = false;  // every emitter busy: nothing started
  EXPECT_EQ(endstrike_grubbel_light_fart_torch(torch), 0u);
  EXPECT_EQ(flame_calls, (std::vector<std::string>{"next"}));
  EXPECT_TRUE(textures.empty());
  EXPECT_EQ(endstrike_grubbel_light_fart_torch(nullptr), 0u);
}
