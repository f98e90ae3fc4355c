// effects_test.cpp -- the board's special effects on a kernel: the effect bank, the models, the
// sounds and the bone and material calls recorded (wrapped at link time), pieces with bare
// objects, the effects' processes run tick by tick, the attachments and their walks, and the
// commands called by number from an assembled script.

#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "boardgame/effects_local.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "tests/boardgame/boardgame_fixture.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

// The recorded calls, one string each.
std::vector<std::string> calls;
// The effects the bank holds (handle k + 1 names kEffectNames[k]); a name not listed is absent.
std::vector<std::string> bank;
// The models' alphas as last set on all their materials.
std::map<const rvobj*, s32> alpha;

// Fake objects: bare records in static storage (below 4 GB) whose destruction only clears their
// stamp and is recorded.
void fake_destroy(rvhdr* h) {
  // Only the stamp is cleared. The record itself stays readable in static storage, so a test can
  // see that the stamp now reads 0 and still look at the last scale or position of a destroyed
  // object.
  h->instance = 0;
  calls.push_back("destroyed");
}
// The last entry is the destroy slot: when the kernel destroys a fake, it ends in fake_destroy,
// which is how "destroyed" gets into the log.
const rv_vtbl kFakeObject = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial, fake_destroy};
// Object k always pairs with matrix k. Slots are handed out in rising order and never reused
// within a test, since only SetUp rewinds next_fake, so fake_objects[next_fake - 1] is the latest
// one given out.
rvobj fake_objects[64];
RVMATRIX fake_matrices[64];
s32 next_fake = 0;
rvobj* fake_object() {
  // A spent pool gives nullptr instead of wrapping round, because a reused slot would bring the
  // stamp of a destroyed object back to life under a test that still watches it.
  if (next_fake >= 64) return nullptr;
  const s32 k = next_fake++;
  rvobj* obj = &fake_objects[k];
  // The slot may hold what an earlier test left in it. The wipe has to come before the table, the
  // stamp and the matrix are set, or it would erase them again.
  std::memset(static_cast<void*>(obj), 0, sizeof *obj);
  obj->hdr.vtbl = &kFakeObject;
  rv_set_instance(&obj->hdr.instance);
  obj->matrix = &fake_matrices[k];
  obj->frame_flags = RVOBJ_BARE_FRAME;
  return obj;
}

// An effect handle and the name it stands for; an emitter handle adds "#n".
std::string name_of(fx_handle h) {
  // The low 14 bits are the index and the bits above them the kind, as in the shift of
  // fx_next_emitter below. Handle 3 reads bank[2], "shifter_smoke"; handle 0 or an index past the
  // bank gives "?", so a call on an effect that was not found still shows in the log.
  const u32 k = h & 0x3FFF;
  if (k == 0 || k > bank.size()) return "?";
  std::string n = bank[k - 1];
  if (fx_handle_kind(h) == FX_KIND_EMITTER) n += "#" + std::to_string(emitter_id_from_handle(h));
  return n;
}
// Nothing is stored in these bytes; only their addresses matter. Handle 4 becomes &fake_pfx[4],
// and handle_of turns that back into 4. The array must therefore stay longer than the bank, whose
// 28 names use offsets 1 to 28.
u8 fake_pfx[64];
fx_handle handle_of(pfx* p) { return fx_handle(reinterpret_cast<u8*>(p) - fake_pfx); }

// %g rounds to six significant digits, so a float that is only near -3.8 still prints as "-3.8"
// and the expected strings can hold plain decimals.
std::string v3(f32 x, f32 y, f32 z) {
  char text[64];
  std::snprintf(text, sizeof text, "%g,%g,%g", double(x), double(y), double(z));
  return text;
}

}  // namespace

extern "C" {
// The linker's wrap option redirects calls by symbol, so each name here is __wrap_ followed by the
// mangled name, and extern "C" keeps the compiler from mangling it a second time. If a wrapped
// function changes its parameters, its mangled name changes too and the wrapper must be renamed
// with it.
fx_handle __wrap__Z11fx_by_ownerPKci(const char* name, s32 bits) {
  EXPECT_EQ(bits, FX_OWNER_ARENA);
  for (size_t k = 0; k < bank.size(); ++k)
    if (bank[k] == name) return fx_handle(k + 1);
  return 0;
}
void __wrap__Z15fx_set_param_v3jifff(fx_handle h, s32 field, f32 x, f32 y, f32 z) {
  // Every position is expected through this one field, so the log entry says just "pos" and leaves
  // the field out.
  EXPECT_EQ(field, 514);
  calls.push_back("pos " + name_of(h) + " " + v3(x, y, z));
}
void __wrap__Z8fx_resetj(fx_handle h) { calls.push_back("reset " + name_of(h)); }
void __wrap__Z13fx_reset_emitj(fx_handle h) { calls.push_back("reset_emit " + name_of(h)); }
void __wrap__Z14fx_resume_emitj(fx_handle h) { calls.push_back("resume " + name_of(h)); }
void __wrap__Z13fx_pause_emitj(fx_handle h) { calls.push_back("pause " + name_of(h)); }
void __wrap__Z15fx_restart_emitj(fx_handle h) { calls.push_back("restart " + name_of(h)); }
// Sets the emitter kind above the index bits and keeps the index, so name_of still finds the name.
// Handle 0 stays 0, and a handle made here comes back unchanged when passed in again.
fx_handle __wrap__Z15fx_next_emitterj(fx_handle h) { return h ? (h | FX_KIND_EMITTER << 14) : 0; }
void __wrap__Z22fx_set_render_priorityji(fx_handle h, s32 priority) {
  calls.push_back("prio " + name_of(h) + " " + std::to_string(priority));
}
pfx* __wrap__Z15pfx_from_handlej(fx_handle h) {
  // The mask drops the kind bits, so an effect handle and its emitter handle lead to the same fake
  // pointer. The bind entries therefore print the plain name and add the emitter number
  // themselves.
  return h ? reinterpret_cast<pfx*>(&fake_pfx[h & 0x3FFF]) : nullptr;
}
// No emitter ever has an object yet, so code that asks first always goes on as for an unbound one.
// The pointer is not read, since there is no real record behind it.
rvhdr* __wrap__Z19pfx_get_emitter_objP3pfxi(pfx*, s32) { return nullptr; }
rvobj* __wrap__Z19pfx_bind_to_new_objP3pfxi(pfx* p, s32 id) {
  // 0x8227 is 33319, the same id that effect 29's expected string shows for vn_life, where the
  // numbered bind logs it in decimal.
  EXPECT_EQ(id, 0x8227);
  calls.push_back("bind " + name_of(handle_of(p)));
  return fake_object();
}
rvobj* __wrap__Z31pfx_bind_emitter_num_to_new_objP3pfxii(pfx* p, s32 id, s32 n) {
  calls.push_back("bind " + name_of(handle_of(p)) + "#" + std::to_string(n) + " id " +
                  std::to_string(id));
  // Every bind to a new object uses up one slot of the fake pool, like every model load, so a test
  // that launches many effects draws on the same 64.
  return fake_object();
}
void __wrap__Z32pfx_bind_emitter_num_to_obj_boneP3pfxP5rvobjii(pfx* p, rvobj*, s32 bone, s32 n) {
  calls.push_back("bind " + name_of(handle_of(p)) + "#" + std::to_string(n) + " bone " +
                  std::to_string(bone));
}
void __wrap__Z30bgnd_launch_fx_at_bid_of_rvobjPKcP5rvobji(const char* name, rvobj*, s32 bone) {
  calls.push_back("bone " + std::string(name) + " " + std::to_string(bone));
}
// The sound is only logged in hexadecimal and an empty handle is returned, so nothing plays and
// the caller has no running sound to follow.
hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  char text[32];
  std::snprintf(text, sizeof text, "snd 0x%x", id);
  calls.push_back(text);
  return {};
}
void __wrap__Z13snd_req_delayii(s32 id, s32 ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "snd 0x%x +%d", id, ticks);
  calls.push_back(text);
}
void __wrap__Z26obj_set_bone_collapse_flagP5rvobji(rvobj*, s32 n) {
  calls.push_back("collapse " + std::to_string(n));
}
void __wrap__Z28obj_clear_bone_collapse_flagP5rvobji(rvobj*, s32 n) {
  calls.push_back("uncollapse " + std::to_string(n));
}
rvobj* __wrap__Z26load_named_model_from_slotiPKcii(s32 slot, const char* name, s32 id, s32) {
  // Requests for other slots get nullptr before the id is checked, so loading a piece neither
  // fails the expectation nor writes to the log.
  if (slot != s32(RVC_BOARD_ART_SLOT)) return nullptr;  // no piece art: the tests give models
  EXPECT_EQ(id, RVC_FX_OBJECT_ID);
  calls.push_back("model " + std::string(name));
  return fake_object();
}
// The next small-stack process refused when set (the process pool run dry).
bool refuse_tiny = false;
// The linker binds this __real_ name to the kernel's own function, so the wrapper can refuse one
// call and still pass the others through to create real processes.
rvproc* __real__Z32_create_rvproc_generic_tinystackiiPFfvEjPP5rvhdr(s32, s32, rvproc_entry*, u32,
                                                                    rvhdr**);
rvproc* __wrap__Z32_create_rvproc_generic_tinystackiiPFfvEjPP5rvhdr(s32 pid, s32 priority,
                                                                    rvproc_entry* entry, u32 size,
                                                                    rvhdr** data) {
  // The flag clears itself, so exactly one creation fails and the next one works again. The data
  // pointer is nulled as well, because a caller may look at it instead of the returned process.
  if (refuse_tiny) {
    refuse_tiny = false;
    if (data) *data = nullptr;
    return nullptr;
  }
  return __real__Z32_create_rvproc_generic_tinystackiiPFfvEjPP5rvhdr(pid, priority, entry, size,
                                                                     data);
}
// Only the last alpha is kept, and nothing goes into calls, so fades never show up in log().
// Reading alpha[obj] for an object that was never set yields 0, so an expected 255 also proves
// that the call was made.
void __wrap__Z31obj_set_color_for_all_materialsP5rvobjPK6RwRGBA(rvobj* obj, const RwRGBA* c) {
  alpha[obj] = c->alpha;
}
}

namespace {

// The order fixes the handles: kill_flames is 1, est_kill_flames 2, and so on up to limbburn_8 at
// 28. SetUp copies the table into bank, and only names found there get a handle.
constexpr const char* kBank[] = {"kill_flames",
                                 "est_kill_flames",
                                 "shifter_smoke",
                                 "meat_squash",
                                 "blood_squash",
                                 "blood_puddle_1",
                                 "blood_spurt",
                                 "sorcerer_big_glow_1",
                                 "sorcerer_big_glow_2",
                                 "sorcerer_big_glow_1_2",
                                 "sorcerer_big_glow_2_2",
                                 "vn_life",
                                 "blip_1",
                                 "blip_2",
                                 "blip_3",
                                 "blip_4",
                                 "blip_5",
                                 "blip_6",
                                 "hero_transform_smoke",
                                 "hero_transform_explode",
                                 "limbburn_1",
                                 "limbburn_2",
                                 "limbburn_3",
                                 "limbburn_4",
                                 "limbburn_5",
                                 "limbburn_6",
                                 "limbburn_7",
                                 "limbburn_8"};

// Each test starts from an empty log, a full bank and a rewound object pool. The usual path is to
// place pieces with actor(), set g_active_piece or call cast_on(), launch an effect by number,
// tick with frame() where a process is involved, and compare log(), which also empties the record
// for the next step.
class BoardEffects : public BoardGameTest {
 protected:
  // The manager keeps a pointer to this record, so it is static and outlives each test body.
  // Clearing it in SetUp does not start a spell; only cast_on() links it to the manager.
  static inline rv_chess_spell_record spell;
  void SetUp() override {
    // The base must run first, because it makes the teams used below. Clearing calls after it
    // keeps whatever its setup does out of the test's log.
    BoardGameTest::SetUp();
    calls.clear();
    alpha.clear();
    bank.assign(std::begin(kBank), std::end(kBank));
    next_fake = 0;
    // Each side gets its own cage model, and these take the first slots of the pool. They are held
    // as checked items, so a test can empty one to play a side that has lost its cage.
    for (rv_chess_team* t : pdata.teams) item_set(&t->imprison_model, &fake_object()->hdr);
    spell = {};
  }
  void TearDown() override {
    g_active_piece = nullptr;
    // The scripted draws are local variables of the tests, so none may stay installed once the
    // test body has returned.
    random_script(nullptr, 0);
    BoardGameTest::TearDown();
  }
  // A piece with a bare object on its cell's centre.
  rv_chess_piece* actor(s32 side, s32 x, s32 y) {
    rv_chess_piece* p = place(side, x, y, 0);
    if (!p) return nullptr;
    p->object = fake_object();
    // Neighbouring cells lie 2 apart: cell 3 has its centre at -3 and cell 4 at -1, so a piece on
    // (3, 4) stands at (-3, 0, -1).
    p->object->pos = {rvc_cell_centre(x), 0.0f, rvc_cell_centre(y)};
    return p;
  }
  // Fills both target cells and then makes the record the running spell. Nothing checks that a
  // piece stands on either cell, and tests aim at an empty one on purpose.
  void cast_on(s32 x0, s32 y0, s32 x1, s32 y1) {
    spell.target_x[0] = u32(x0);
    spell.target_y[0] = u32(y0);
    spell.target_x[1] = u32(x1);
    spell.target_y[1] = u32(y1);
    pdata.manager.spell_record = &spell;
  }
  // Joins the entries with ";" and empties the record, so each call returns only what happened
  // since the last one. A test that skips a log() will find the older calls in its next
  // comparison.
  std::string log() {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : ";") + c;
    calls.clear();
    return out;
  }
  // Counts by saving into a scratch array that is thrown away; the return value of the save is the
  // number of attachments.
  u32 attachments(rv_chess_piece* p) {
    rv_chess_saved_effect saved[RVC_SAVED_EFFECTS];
    return rv_chess_save_attachments(p, saved);
  }
  // Walks the whole active list, because a search by pid finds one process and could not tell one
  // running fade or blast from two.
  static s32 count_pid(s32 pid) {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
      if (reinterpret_cast<rvproc*>(node->target.get())->pid == pid) ++n;
    return n;
  }
};

// Every effect number on the active piece on (3, 4), whose cell's centre is (-3, 0, -1), with a
// running spell whose targets are that cell and (5, 5); bones fall back to the object's place.
TEST_F(BoardEffects, EachEffectNumberMakesItsCallsAndThirtyThreeNone) {
  rv_chess_piece* p = actor(0, 3, 4);
  rv_chess_piece* other = actor(1, 5, 5);
  // This piece exists to be buried by effect 6, so that the active piece stays on the board for
  // the effects after it.
  rv_chess_piece* victim = actor(1, 6, 6);
  ASSERT_TRUE(p && other && victim);
  cast_on(3, 4, 5, 5);
  const std::string at = " -3,0,-1";
  // Indexed by effect number, with one extra entry for RVC_FX_COUNT itself, the first number past
  // the effects, which must do nothing. No tick runs between launches, so only calls made during
  // the launch appear: effect 0 shows a single GND_BLAST because its second blast comes from its
  // process later. An empty string does not mean no effect: 5 acts on the object's motion, and 12
  // and 13 start fades, which are logged in alpha only.
  const std::string expected[RVC_FX_COUNT + 1] = {
      "model GND_BLAST",  // 0
      "reset blip_1;bind blip_1;resume blip_1;reset blip_2;bind blip_2;resume blip_2;"
      "reset blip_3;bind blip_3;resume blip_3",  // 1
      "snd 0x390",                               // 2
      "pos kill_flames" + at + ";reset kill_flames;resume kill_flames;prio kill_flames 19",
      "pos est_kill_flames" + at +
          ";reset est_kill_flames;resume est_kill_flames;prio est_kill_flames 19;collapse 1;"
          "collapse 2",  // 4
      "",                // 5
      "pause kill_flames;uncollapse 1;uncollapse 2;uncollapse 1;uncollapse 2;uncollapse 10;"
      "uncollapse 12;uncollapse 13",      // 6: the burial of the piece of spell target 0
      "pause est_kill_flames",            // 7
      "model GND_BLAST;model GND_BLAST",  // 8
      "model RESURRECT_LIGHT",            // 9
      "model GND_BLAST;model GND_BLAST",  // 10
      "model TELEPORT_SHARDS",            // 11
      "",                                 // 12
      "",                                 // 13
      "model HEALTH_SHARDS",              // 14
      "model HEALTH_DECAL",               // 15
      "bind hero_transform_smoke#0 id 24597;restart hero_transform_smoke#0;"
      "bind hero_transform_smoke#1 bone 0;restart hero_transform_smoke#1;"
      "bind hero_transform_smoke#2 bone 12;restart hero_transform_smoke#2;"
      "bind hero_transform_smoke#3 bone 13;restart hero_transform_smoke#3;"
      "bind hero_transform_smoke#4 bone 14;restart hero_transform_smoke#4;"
      "bind hero_transform_smoke#5 bone 15;restart hero_transform_smoke#5;"
      "bind hero_transform_smoke#6 bone 4;restart hero_transform_smoke#6;"
      "bind hero_transform_smoke#7 bone 5;restart hero_transform_smoke#7;"
      "bind hero_transform_smoke#8 bone 7;restart hero_transform_smoke#8;"
      "bind hero_transform_smoke#9 bone 8;restart hero_transform_smoke#9;"
      "bind hero_transform_smoke#10 bone 6;restart hero_transform_smoke#10;"
      "bind hero_transform_explode#0 id 24597;restart hero_transform_explode#0;"
      "bind hero_transform_explode#1 bone 0;restart hero_transform_explode#1;"
      "bind hero_transform_explode#2 bone 12;restart hero_transform_explode#2;"
      "bind hero_transform_explode#3 bone 13;restart hero_transform_explode#3;"
      "bind hero_transform_explode#4 bone 14;restart hero_transform_explode#4;"
      "bind hero_transform_explode#5 bone 15;restart hero_transform_explode#5;"
      "bind hero_transform_explode#6 bone 4;restart hero_transform_explode#6;"
      "bind hero_transform_explode#7 bone 5;restart hero_transform_explode#7;"
      "bind hero_transform_explode#8 bone 7;restart hero_transform_explode#8;"
      "bind hero_transform_explode#9 bone 8;restart hero_transform_explode#9;"
      "bind hero_transform_explode#10 bone 6;restart hero_transform_explode#10",  // 16
      "pause shifter_smoke",                                                      // 17
      "snd 0x39e",                                                                // 18
      "",                                                                         // 19
      "collapse 10;pos meat_squash -3,0,-1;reset meat_squash;resume meat_squash;"
      "prio meat_squash 19;pos blood_squash -3,0,-1;reset blood_squash;resume blood_squash;"
      "prio blood_squash 19",                       // 20
      "uncollapse 12;uncollapse 13;uncollapse 10",  // 21
      "pos blood_puddle_1 -3.8,0,-1;reset blood_puddle_1;resume blood_puddle_1;"
      "prio blood_puddle_1 12",  // 22
      "pos blood_spurt -3.8,0,-1;reset blood_spurt;resume blood_spurt;prio blood_spurt 16",
      "bone sorcerer_big_glow_1 14;bone sorcerer_big_glow_2 15;prio sorcerer_big_glow_1 18;"
      "prio sorcerer_big_glow_2 18",                          // 24
      "pause sorcerer_big_glow_1;pause sorcerer_big_glow_2",  // 25
      "bone sorcerer_big_glow_1_2 14;bone sorcerer_big_glow_2_2 15;"
      "prio sorcerer_big_glow_1_2 18;prio sorcerer_big_glow_2_2 18",          // 26
      "pause sorcerer_big_glow_1_2;pause sorcerer_big_glow_2_2",              // 27
      "model RES_BLAST;model RES_BLAST",                                      // 28
      "reset_emit vn_life;bind vn_life#0 id 33319;resume vn_life;snd 0x3a0",  // 29
      "bone limbburn_1 12;bone limbburn_2 13;bone limbburn_3 14;bone limbburn_4 15;"
      "prio limbburn_1 19;prio limbburn_2 19;prio limbburn_3 19;prio limbburn_4 19;"
      "prio limbburn_5 19;prio limbburn_6 19;prio limbburn_7 19;prio limbburn_8 19",  // 30
      "bone limbburn_1 12;bone limbburn_2 13;bone limbburn_3 14;bone limbburn_4 15;"
      "bone limbburn_5 3;bone limbburn_6 10;bone limbburn_7 7;bone limbburn_8 8",  // 31
      "pause limbburn_1;pause limbburn_2;pause limbburn_3;pause limbburn_4;"
      "pause limbburn_5;pause limbburn_6;pause limbburn_7;pause limbburn_8",  // 32
      "",                                                                     // 33
  };
  // Builds the raw draw that comes out as 2 out of 100, the lowest value at which effect 3 adds no
  // sound, so its entry above holds the flames alone.
  const u16 no_sound = randu0_draw(100, 2);
  for (u32 effect = 0; effect <= RVC_FX_COUNT; ++effect) {
    if (effect == 6) cast_on(6, 6, 5, 5);  // the burial takes the piece of spell target 0
    // The draw and the active piece are set again on every round, so no effect depends on what the
    // one before used up or left behind.
    random_script(&no_sound, 1);
    g_active_piece = p;
    rv_chess_launch_special_fx(effect, RVC_FX_ACTIVE_PIECE, 3);
    EXPECT_EQ(log(), expected[effect]) << "effect " << effect;
    if (effect == 6) {
      // Burial takes the piece off its cell and hides the model, but the object remains and can
      // still be read through victim.
      EXPECT_EQ(rvc_cell(pdata.board, 6, 6)->piece, nullptr);
      EXPECT_EQ(victim->object->frame_flags & RVOBJ_HIDDEN, RVOBJ_HIDDEN);
      // Puts the caster's cell back as spell target 0 for the remaining effects.
      cast_on(3, 4, 5, 5);
    }
  }
  // What the calls leave on the model: the sinking, and its end.
  g_active_piece = p;
  // Effect 4 runs again because effect 5 has already undone its motion inside the loop. Its log
  // entry cannot show the sinking, which lives only in the object's velocity and gravity.
  rv_chess_launch_special_fx(4, RVC_FX_ACTIVE_PIECE, 0);
  EXPECT_EQ(p->object->motion & (RVOBJ_GRAVITY | RVOBJ_POS_VEL), RVOBJ_GRAVITY | RVOBJ_POS_VEL);
  EXPECT_EQ(p->object->pos_vel.y, -0.01f);
  EXPECT_EQ(p->object->gravity, -0.01f);
  // Effect 5 must clear both bits: with either one left, the model would go on moving down.
  rv_chess_launch_special_fx(5, RVC_FX_ACTIVE_PIECE, 0);
  EXPECT_EQ(p->object->motion & (RVOBJ_GRAVITY | RVOBJ_POS_VEL), 0);
}

TEST_F(BoardEffects, KillFlamesSoundInTwoDrawsOfAHundredThirtyTicksLate) {
  rv_chess_piece* p = actor(0, 3, 4);
  g_active_piece = p;
  // The values sit on both sides of the limit: 0 and 1 play the sound, 2 is the first that does
  // not, and 99 is the last possible draw.
  for (u32 k : {0u, 1u, 2u, 99u}) {
    const u16 draw = randu0_draw(100, k);
    random_script(&draw, 1);
    rv_chess_launch_special_fx(3, RVC_FX_ACTIVE_PIECE, 0);
    // Searches the log instead of comparing all of it, because the flames' own calls are there
    // with every draw.
    const bool sound = log().find("snd 0x373 +30") != std::string::npos;
    EXPECT_EQ(sound, k < 2) << k;
  }
}

// An effect whose piece, cell, active piece or spell is missing is left out.
TEST_F(BoardEffects, EffectsWithoutWhatTheyReadAreLeftOut) {
  rv_chess_piece* p = actor(0, 3, 4);
  // Each case removes one or more things the effect reads. active makes p the active piece, spell
  // starts a spell aimed at p's cell and at the empty cell (6, 6), and model decides whether p has
  // an object.
  struct left_out {
    u32 effect;
    s32 target;
    bool active, spell, model;
  } cases[] = {
      {0, RVC_FX_ACTIVE_PIECE, false, false, true},   // no active piece
      {1, RVC_FX_SPELL_TARGET_0, true, false, true},  // no running spell
      {2, RVC_FX_SPELL_TARGET_1, true, true, true},   // an empty target cell
      {4, RVC_FX_ACTIVE_PIECE, true, false, false},   // a piece without a model
      {12, RVC_FX_SPELL_TARGET_1, true, true, true},
      {16, RVC_FX_SPELL_TARGET_0, false, true, true},  // the cloud needs the active piece
      {20, RVC_FX_SPELL_TARGET_0, false, true, true},
      {9, RVC_FX_SPELL_TARGET_0, true, false, true},  // a beam needs a cell
  };
  // Kept aside because a case without a model takes the object off the piece, and later cases need
  // it back.
  rvobj* model = p->object;
  for (const left_out& c : cases) {
    g_active_piece = c.active ? p : nullptr;
    // The spell of the case before would otherwise still be running, so it is removed first and
    // set only when asked for.
    pdata.manager.spell_record = nullptr;
    if (c.spell) cast_on(3, 4, 6, 6);
    p->object = c.model ? model : nullptr;
    rv_chess_launch_special_fx(c.effect, c.target, 2);
    EXPECT_EQ(log(), "") << c.effect;
    // A silent log is not enough: an effect left out must also attach nothing and leave no fade or
    // effect process running.
    EXPECT_EQ(attachments(p), 0u) << c.effect;
    EXPECT_EQ(count_pid(RVC_PIECE_FADE_PID) + count_pid(RVC_FX_PID), 0) << c.effect;
  }
  // The spell's empty target cell still carries a beam.
  cast_on(6, 6, 6, 6);
  // The beam reads only the cell of the target, not a piece on it, so it is launched where effect
  // 2 above, aimed at the same empty cell, was left out.
  rv_chess_launch_special_fx(11, RVC_FX_SPELL_TARGET_0, 0);
  EXPECT_EQ(log(), "model TELEPORT_SHARDS");
}

TEST_F(BoardEffects, AProtectionOfTwoTurnsAtTurnTenLastsUntilTheCounterPassesTwelve) {
  rv_chess_piece* p = actor(1, 3, 4);
  pdata.manager.turn_counter = 10;
  g_active_piece = p;
  rv_chess_launch_special_fx(1, RVC_FX_ACTIVE_PIECE, 2);
  // The piece is on side 1 and gets blip_4 to blip_6, whereas the side 0 piece in the test of all
  // effects gets blip_1 to blip_3.
  EXPECT_EQ(log(),
            "reset blip_4;bind blip_4;resume blip_4;reset blip_5;bind blip_5;resume blip_5;"
            "reset blip_6;bind blip_6;resume blip_6");
  // One protection makes three attachments, one for each marker, and all three carry the same
  // expiry turn, 10 + 2 = 12.
  ASSERT_EQ(attachments(p), 3u);
  std::vector<f32> heights;
  s32 sounds = 0;
  for (rvptr* n = first_rvptr(&p->attachments); n; n = next_rvptr(n)) {
    auto* a = rv_chess_attachment(n->target);
    EXPECT_EQ(a->kind, RVC_ATTACH_PROTECTION);
    EXPECT_EQ(a->expiry_turn, 12u);
    rvobj* obj = as_rvobj(item_check(&a->object));
    ASSERT_NE(obj, nullptr);
    heights.push_back(obj->pos.y);
    EXPECT_EQ(obj->ang_vel.y, 0.065f);
    EXPECT_NE(obj->motion & RVOBJ_ANG_VEL, 0);
    // Only one of the three markers carries the sound, so it is heard once for the whole
    // protection and must go when that marker goes.
    if (a->flags & RVC_ATTACH_SOUND) {
      ++sounds;
      auto* t = reinterpret_cast<tracked_sound*>(item_check(&a->sound));
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->id, 0x398);
      EXPECT_EQ(t->far_distance, 60.0f);
      EXPECT_EQ(t->near_distance, 38.0f);
    }
  }
  // Linked at the front, so the list runs from the third marker back to the first.
  EXPECT_EQ(heights, (std::vector<f32>{1.0f, 3.0f, 2.0f}));
  EXPECT_EQ(sounds, 1);
  EXPECT_NE(first_rvhdr(&pdata.manager.tracked_sounds), nullptr);

  // The side's monitor keeps them on the piece's cell until the counter passes 12.
  p->x = 4;
  // Only the piece's cell was changed, not its object, so the markers can follow only if the
  // update works out their place from the cell. The turns run up to 12 itself, which still counts
  // as protected; the end needs a counter greater than the expiry.
  for (u32 turn : {10u, 11u, 12u}) {
    pdata.manager.turn_counter = turn;
    rv_chess_update_attachments(p);
    EXPECT_EQ(attachments(p), 3u) << turn;
  }
  auto* first = rv_chess_attachment(first_rvhdr(&p->attachments));
  EXPECT_EQ(as_rvobj(item_check(&first->object))->pos.x, rvc_cell_centre(4));
  pdata.manager.turn_counter = 13;
  rv_chess_update_attachments(p);
  EXPECT_EQ(attachments(p), 0u);
  // The markers go in list order, the last made first, and each effect is paused before its object
  // is destroyed.
  EXPECT_EQ(log(), "pause blip_6;destroyed;pause blip_5;destroyed;pause blip_4;destroyed");
  EXPECT_EQ(first_rvhdr(&pdata.manager.tracked_sounds), nullptr);

  // A move ends a protection at once, whatever its turns.
  g_active_piece = p;
  // Started at turn 13 for 5 turns, this one would last through turn 18, so only the explicit end
  // can remove it here.
  rv_chess_launch_special_fx(1, RVC_FX_ACTIVE_PIECE, 5);
  log();
  rv_chess_end_protections(p);
  EXPECT_EQ(attachments(p), 0u);
  EXPECT_EQ(first_rvhdr(&pdata.manager.tracked_sounds), nullptr);
}

TEST_F(BoardEffects, TheCageRisesInFifteenTicksAndSinksAfterItsLastTurn) {
  rv_chess_piece* p = actor(0, 3, 4);
  pdata.manager.turn_counter = 7;
  g_active_piece = p;
  rv_chess_launch_special_fx(2, RVC_FX_ACTIVE_PIECE, 2);  // N = 2 at T = 7
  EXPECT_EQ(log(), "snd 0x390");
  // The cage is the side's own model from SetUp, not a new one, which is why the log shows a sound
  // and no model load.
  rvobj* cage = as_rvobj(item_check(&pdata.teams[0]->imprison_model));
  EXPECT_EQ(cage->pos.x, -3.0f);
  EXPECT_EQ(cage->scale.y, 0.0f);
  EXPECT_EQ(cage->frame_flags & RVOBJ_HIDDEN, 0);
  ASSERT_EQ(attachments(p), 1u);
  // The height grows by about 0.1 a tick from 0, so 14 ticks leave it near 1.4 and the fifteenth
  // brings it to 1.5.
  for (int t = 1; t <= 14; ++t) frame();
  EXPECT_LT(cage->scale.y, 1.5f);
  frame();
  EXPECT_FLOAT_EQ(cage->scale.y, 1.5f);  // 15 ticks
  run_frames(20);
  EXPECT_EQ(cage->scale.y, 1.5f);
  pdata.manager.turn_counter = 9;  // T + N: still up
  run_frames(5);
  EXPECT_EQ(cage->scale.y, 1.5f);
  EXPECT_EQ(log(), "");
  pdata.manager.turn_counter = 10;  // T + N + 1: it sinks
  frame();
  EXPECT_EQ(log(), "snd 0x390");
  // Starts at 1 because the frame above, which played the sound, was already the first tick of the
  // sinking. The limit of 40 stops the loop if the attachment never ends.
  int ticks = 1;
  while (attachments(p) && ticks < 40) {
    frame();
    ++ticks;
  }
  EXPECT_NEAR(ticks, 15, 1);  // 0.1 a tick from 1.5, as the float steps fall
  EXPECT_NE(cage->frame_flags & RVOBJ_HIDDEN, 0);
  // Unlike the models an effect loads for itself, the cage is only hidden at the end, because the
  // same object serves the side's next imprisonment.
  EXPECT_NE(rv_read_instance(&cage->hdr), 0u);  // the side's cage is kept
  EXPECT_EQ(count_pid(RVC_PIECE_PID), 0);
}

TEST_F(BoardEffects, ACageGoesOutOfSightWithItsPiecesAttachmentsOrWithoutItsProcess) {
  rv_chess_piece* p = actor(0, 3, 4);
  g_active_piece = p;
  rv_chess_launch_special_fx(2, RVC_FX_ACTIVE_PIECE, 3);
  rvobj* cage = as_rvobj(item_check(&pdata.teams[0]->imprison_model));
  frame();
  // The piece leaves its side: its list goes, and the cage with it out of sight.
  rv_chess_release_attachments(p);
  // The release touches only the piece's list; this frame gives the cage's process the tick it
  // needs to find its attachment gone, hide the cage and end.
  frame();
  EXPECT_NE(cage->frame_flags & RVOBJ_HIDDEN, 0);
  EXPECT_EQ(count_pid(RVC_PIECE_PID), 0);

  // Without its process the cage would stand for ever: it is hidden and the attachment ends.
  refuse_tiny = true;
  rv_chess_launch_special_fx(2, RVC_FX_ACTIVE_PIECE, 3);
  // No frame runs between the launch and this check, so the launch itself must have undone the
  // cage when its process was refused.
  EXPECT_NE(cage->frame_flags & RVOBJ_HIDDEN, 0);
  EXPECT_EQ(attachments(p), 0u);

  // A side whose cage is gone imprisons nobody.
  item_clear(&pdata.teams[1]->imprison_model);
  rv_chess_piece* q = actor(1, 6, 6);
  g_active_piece = q;
  rv_chess_launch_special_fx(2, RVC_FX_ACTIVE_PIECE, 3);
  EXPECT_EQ(attachments(q), 0u);
  EXPECT_EQ(count_pid(RVC_PIECE_PID), 0);
}

TEST_F(BoardEffects, RingsStepElevenAlphaFromScaleOnePointZeroFiveFive) {
  rv_chess_piece* p = actor(0, 3, 4);
  g_active_piece = p;
  rv_chess_launch_special_fx(10, RVC_FX_ACTIVE_PIECE, 0);
  rvproc* process = find_rvproc_pid(RVC_FX_PID);
  ASSERT_NE(process, nullptr);
  auto* r = reinterpret_cast<rv_chess_rings_pdata*>(pdata_of_proc(process));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->alpha_step, 11);
  EXPECT_EQ(r->position.y, 0.02f);
  rvobj* ring0 = as_rvobj(item_check(&r->rings[0]));
  rvobj* ring1 = as_rvobj(item_check(&r->rings[1]));
  // Both rings are loaded at the start, but the second stays hidden until the first begins to
  // fade.
  EXPECT_EQ(ring1->frame_flags & RVOBJ_HIDDEN, RVOBJ_HIDDEN);
  frame();
  EXPECT_FLOAT_EQ(ring0->scale.x, 1.055f);
  // Ring 0 reaches 2.75 and starts to fade: ring 1 starts then, once.
  s32 ticks = 1;
  while (!r->second_started && ticks < 100) {
    frame();
    ++ticks;
  }
  // Growing by 0.055 from 1, the ring stands at 2.705 after 31 ticks and at 2.76 after 32. The two
  // checks together pin the switch to the first step at or past 2.75.
  EXPECT_GE(ring0->scale.x, 2.75f);
  EXPECT_LT(ring0->scale.x - 0.055f, 2.75f);
  EXPECT_EQ(alpha[ring0], 255);  // the first fading step: 255 - 0
  EXPECT_EQ(ring1->frame_flags & RVOBJ_HIDDEN, 0);
  frame();
  // The first fading step subtracts nothing and the second takes one alpha_step: 255 - 11 = 244.
  EXPECT_EQ(alpha[ring0], 244);
  // After its 120 ticks neither ring restarts and the process ends, taking the rings along.
  run_frames(300);
  EXPECT_EQ(find_rvproc_pid(RVC_FX_PID), nullptr);
  EXPECT_EQ(rv_read_instance(&ring0->hdr), 0u);
  EXPECT_EQ(rv_read_instance(&ring1->hdr), 0u);
}

TEST_F(BoardEffects, ABigBlastFromOnePointTwoStartsItsSecondAtTwoPointSix) {
  rv_chess_piece* p = actor(0, 3, 4);
  g_active_piece = p;
  rv_chess_launch_special_fx(0, RVC_FX_ACTIVE_PIECE, 0);
  EXPECT_EQ(log(), "model GND_BLAST");
  // The blast's model was the last fake handed out, so it sits just below next_fake. This must be
  // read before any further load moves the index.
  rvobj* first = &fake_objects[next_fake - 1];
  EXPECT_EQ(first->pos.y, 0.0001f);
  std::vector<f32> scales;
  for (int t = 0; t < 8; ++t) {
    frame();
    scales.push_back(first->scale.x);
  }
  // The first tick shows the starting scale without growth: scales[0] is 1.2, scales[6] is 2.4 and
  // scales[7] is 2.6, which crosses 2.5 and starts the second blast.
  for (int t = 0; t < 8; ++t) EXPECT_NEAR(scales[t], 1.2f + 0.2f * f32(t), 1e-5f) << t;
  EXPECT_EQ(log(), "model GND_BLAST");  // at 2.6, the first step at or above 2.5
  EXPECT_EQ(alpha[first], 255);
  frame();
  EXPECT_EQ(alpha[first], 240);  // 15 a tick
  // One process per blast: the first is still fading while the second grows.
  EXPECT_EQ(count_pid(RVC_FX_PID), 2);
  // Nine frames have run so far, eight in the loop and one for the alpha check.
  s32 ticks = 9;
  while (rv_read_instance(&first->hdr) && ticks < 100) {
    frame();
    ++ticks;
  }
  // The object is already destroyed, but its record still holds the last scale. From 2.6 it takes
  // 17 steps of 0.2 to reach 6.0, and 17 steps of 15 also bring the alpha from 255 to 0.
  EXPECT_NEAR(first->scale.x, 6.0f, 1e-4f);  // the last step not above 6.0
  run_frames(40);
  EXPECT_EQ(count_pid(RVC_FX_PID), 0);
  EXPECT_EQ(log(), "destroyed;destroyed");
}

TEST_F(BoardEffects, AFadeEndsARunningFadeFirst) {
  rv_chess_piece* p = actor(0, 3, 4);
  g_active_piece = p;
  rv_chess_launch_special_fx(13, RVC_FX_ACTIVE_PIECE, 50);
  ASSERT_EQ(count_pid(RVC_PIECE_FADE_PID), 1);
  rvproc* fade_in = find_rvproc_pid(RVC_PIECE_FADE_PID);
  // The stamp is noted because the pointer alone cannot prove the end: the new fade may be given
  // the same process record.
  const u32 stamp = fade_in->hdr.instance;
  rv_chess_launch_special_fx(12, RVC_FX_ACTIVE_PIECE, 0);
  EXPECT_EQ(count_pid(RVC_PIECE_FADE_PID), 1);
  EXPECT_NE(rv_read_instance(&fade_in->hdr), stamp);  // ended (its record may serve again)
  auto* r = reinterpret_cast<rv_chess_fade_piece_pdata*>(
      pdata_of_proc(find_rvproc_pid(RVC_PIECE_FADE_PID)));
  // These values belong to the new fade, which runs down to 0 by 2 a step, and none of the 50
  // passed to the ended one carries over.
  EXPECT_EQ(r->target, 0);
  EXPECT_EQ(r->step, -2);
  EXPECT_EQ(r->delay, 0);
  // No frame has run, so the launches themselves set the model to full alpha.
  EXPECT_EQ(alpha[p->object], 255);
}

TEST_F(BoardEffects, AttachmentsSurviveASnapshotWithTheirExpiryTurns) {
  rv_chess_piece* p = actor(0, 3, 4);
  pdata.manager.turn_counter = 20;
  g_active_piece = p;
  rv_chess_launch_special_fx(2, RVC_FX_ACTIVE_PIECE, 4);
  rv_chess_launch_special_fx(1, RVC_FX_ACTIVE_PIECE, 3);
  rv_chess_saved_effect saved[RVC_SAVED_EFFECTS] = {};
  // Three markers and one cage make four. The protection was launched last and attachments are
  // linked at the front, so entries 0 to 2 are the markers and entry 3 is the cage, with expiries
  // 20 + 3 = 23 and 20 + 4 = 24.
  ASSERT_EQ(rv_chess_save_attachments(p, saved), 4u);
  EXPECT_EQ(saved[0].kind, 1u);
  EXPECT_EQ(saved[0].expiry_turn, 23u);
  EXPECT_EQ(saved[3].kind, 2u);
  EXPECT_EQ(saved[3].expiry_turn, 24u);

  // Started again at turn 21 for the turns they had left, each ends on its saved turn.
  rv_chess_release_attachments(p);
  // Gives the released cage's process time to end and hide the model before the same cage is
  // raised again.
  run_frames(2);
  pdata.manager.turn_counter = 21;
  // The saved kind is also the effect number to launch. Cage first and protection second repeats
  // the original order, so the new list matches the old, and one of the three marker entries is
  // enough because one launch makes all three. The turns passed are 24 - 21 = 3 and 23 - 21 = 2.
  for (const rv_chess_saved_effect& e : {saved[3], saved[0]})
    rv_chess_launch_special_fx(e.kind, RVC_FX_ACTIVE_PIECE, s32(e.expiry_turn) - 21);
  rv_chess_saved_effect again[RVC_SAVED_EFFECTS] = {};
  ASSERT_EQ(rv_chess_save_attachments(p, again), 4u);
  EXPECT_EQ(again[0].expiry_turn, 23u);
  EXPECT_EQ(again[3].expiry_turn, 24u);
}

TEST_F(BoardEffects, ATargetPieceIsSentIntoAScriptButNeverTheActivePiece) {
  rv_chess_piece* caster = actor(0, 3, 4);
  rv_chess_piece* target = actor(1, 5, 5);
  caster->actor_data = nullptr;
  g_active_piece = caster;
  cast_on(3, 4, 5, 5);
  EXPECT_EQ(rv_chess_xfer_piece_from_scripts(RVC_FX_ACTIVE_PIECE, 40, 1), 0);
  // The refusal goes by the piece, not by the way it was named: spell target 0 leads to the
  // caster's own cell, so it is the active piece again.
  EXPECT_EQ(rv_chess_xfer_piece_from_scripts(RVC_FX_SPELL_TARGET_0, 40, 1), 0);  // the caster
  // A refusal must leave no trace: a piece marked busy with no script to run would have nothing to
  // free it.
  EXPECT_EQ(caster->busy, 0u);
  EXPECT_EQ(caster->script_to_run, 0u);
  cast_on(3, 4, 6, 6);
  EXPECT_EQ(rv_chess_xfer_piece_from_scripts(RVC_FX_SPELL_TARGET_1, 40, 1), 0);  // empty
  cast_on(3, 4, 5, 5);
  // Uses 41 where the refused calls passed 40, so the script number found on the target can come
  // only from this call.
  EXPECT_EQ(rv_chess_xfer_piece_from_scripts(RVC_FX_SPELL_TARGET_1, 41, 1), 1);
  EXPECT_EQ(target->busy, 1u);
  EXPECT_EQ(target->script_to_run, 41u);
  // The stack size is checked only when the piece has a process, since without one there is
  // nothing to restart.
  if (target->process) {
    EXPECT_EQ(target->force_dead, RVC_STACK_SMALL);
  }
}

// A script calls both commands by number: the effect with its integers, the transfer with a
// function of the script as its table word, its answer in the result word.
TEST_F(BoardEffects, TheCommandsAreBoundUnderTheirNumbers) {
  // The script system comes first, then the general commands, then the board's own. All three must
  // be in place before the text is loaded, because the script uses the board commands by name.
  init_cmdscript_system();
  script_install();
  boardgame_effects_cmds_install();
  EXPECT_TRUE(script_command_is_bound(1088));
  EXPECT_TRUE(script_command_is_bound(1090));
  cmo* script = load_text(RVC_CONFIGURATION_SLOT,
                          "function flames\n"
                          "  _rv_chess_launch_special_fx 18, 2, 0\n"
                          "end\n"
                          "function target\n"
                          "end\n"
                          "function send\n"
                          "  _rv_chess_xfer_piece_from_scripts 2, target, 1\n"
                          "end\n",
                          "board_game_config.rvb");
  ASSERT_NE(script, nullptr);
  rv_chess_piece* p = actor(0, 3, 4);
  g_active_piece = p;
  cmdscript_call(script, fn(script, "flames"));
  // The same sound as in the table entry for effect 18, so the number written in the script
  // reached the launcher unchanged.
  EXPECT_EQ(log(), "snd 0x39e");
  // The 0 is the transfer's refusal of the active piece, passed back through the script's result
  // word, and busy stays 0 to match.
  EXPECT_EQ(cmdscript_call(script, fn(script, "send")), 0u);
  EXPECT_EQ(p->busy, 0u);
}

}  // namespace
