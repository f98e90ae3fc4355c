// blood_fixture.h -- blood in a fresh fight mode of the program started on the sample disc: two
// fighter records over bare objects with hand-made bones, the particle layer replaced by a fake
// that records its calls, and a byte-level writer of blood-path items.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_mem.h"
#include "tests/fight/fighter/fighter_fixture.h"

// The particle layer's fake: effects exist by name (any owner bits unless given), each with a
// number of free emitters; every call is recorded.
struct fake_fx {
  struct call {
    std::string what;
    std::string name;
    s32 bits;
  };
  static inline std::vector<call> calls;
  static inline std::map<std::string, s32> effects;  // name -> handle index
  static inline std::vector<std::string> names;      // by index - 1
  static inline s32 free_emitters = 1000;

  static void reset() {
    calls.clear();
    effects.clear();
    names.clear();
    free_emitters = 1000;
  }
  static void add(const char* name) {
    names.push_back(name);
    effects[name] = s32(names.size());
  }
  static std::string name_of(fx_handle h) {
    const u32 i = h & 0xFFFF;
    return i >= 1 && i <= names.size() ? names[i - 1] : "?";
  }
  static s32 count(const std::string& what, const std::string& name = "") {
    s32 n = 0;
    for (const call& c : calls) n += c.what == what && (name.empty() || c.name == name);
    return n;
  }
  static fx_handle find(const char* name, s32 bits) {
    calls.push_back({"find", name, bits});
    auto it = effects.find(name);
    return it == effects.end() ? 0 : fx_handle(it->second);
  }
  static fx_handle next_emitter(fx_handle h) {
    calls.push_back({"next", name_of(h), 0});
    if (free_emitters <= 0) return 0;
    --free_emitters;
    return h | 0x10000;
  }
  static void resume(fx_handle h) { calls.push_back({"resume", name_of(h), 0}); }
  static void reset_emit(fx_handle h) { calls.push_back({"reset_emit", name_of(h), 0}); }
  static void bind_obj(fx_handle h, rvobj*) { calls.push_back({"bind", name_of(h), 0}); }
  static void bind_obj_bone(fx_handle h, rvobj*, s32 bone) {
    calls.push_back({"bind_bone", name_of(h), bone});
  }
  static void set_matrix(fx_handle h, RVMATRIX*) { calls.push_back({"matrix", name_of(h), 0}); }
  static void transfer(fx_handle a, fx_handle b) {
    calls.push_back({"transfer", name_of(a) + ">" + name_of(b), 0});
  }
  static void reset_effect(fx_handle h) { calls.push_back({"reset", name_of(h), 0}); }
  static rvobj* emitter0_obj(fx_handle) { return nullptr; }
  static constexpr blood_fx_layer layer = {find,         next_emitter,  resume,     reset_emit,
                                           bind_obj,     bind_obj_bone, set_matrix, transfer,
                                           reset_effect, emitter0_obj};
};

// A bone of a hand-made skeleton: its tag, parent (-1 none) and position in the object.
struct bone_spec {
  s32 tag;
  s32 parent;
  RVVECTOR pos;
};

class BloodTest : public FighterTest {
 protected:
  void SetUp() override {
    FighterTest::SetUp();
    saved_level_ = game_settings.blood_level;
    game_settings.blood_level = 3;
    saved_speed_ = game_speed;
    game_speed = 1.0f;
    exec_tick_ctr = 1000;
    fake_fx::reset();
    blood_fx = fake_fx::layer;
    g_game_info.bgnd.ground_height = 0.0f;
    g_game_info.bgnd.bgnd_obj = get_rvobj_frame(0x7100, nullptr);
    bleed_medium_pattern = bleed_small_pattern = 0;
  }
  void TearDown() override {
    blood_fx = blood_fx_banks;
    game_settings.blood_level = saved_level_;
    game_speed = saved_speed_;
    for (plyr_info_struct& info : g_game_info.players) {
      if (info.pdata) destroy_rvpdata_plyr(info.pdata);
      info.pdata = nullptr;
      info.obj = nullptr;
    }
  }

  // An object at the origin with the skeleton; bone i's world matrix is kept by hand (the
  // hierarchy does not run on it): a translation to its position.
  static rvobj* skeleton(s32 id, const std::vector<bone_spec>& bones) {
    rvobj* obj = get_rvobj_frame(id, nullptr);
    update_rvobj(obj);
    const s32 n = s32(bones.size());
    obj->bones = static_cast<addr32<rvbone>*>(get_mem(u32(sizeof(addr32<rvbone>) * n)));
    obj->bone_count = n;
    for (s32 i = 0; i < n; ++i) {
      rvbone* b = alloc_bone();
      auto* local = static_cast<RVMATRIX*>(get_mem(sizeof(RVMATRIX)));
      RVMatrixSetIdentity(local);
      local->pos = bones[i].pos;
      b->local = local;
      b->built_local = local;
      b->tag = bones[i].tag;
      b->index = i;
      b->bind_pos = bones[i].pos;
      b->world = *local;
      b->flags |= RVBONE_CALC_WORLD;
      obj->bones.get()[i] = b;
    }
    for (s32 i = 0; i < n; ++i)
      if (bones[i].parent >= 0) obj->bones.get()[i]->parent = obj->bones.get()[bones[i].parent];
    return obj;
  }

  // Player n's fighter record over the object, in the game record as the fight keeps it.
  static rvpdata_plyr* fighter(s32 n, rvobj* obj) {
    rvpdata_plyr* r = get_rvpdata_plyr();
    EXPECT_TRUE(r);
    r->plyr_num = n;
    item_set(&r->obj, &obj->hdr);
    g_game_info.players[n].pdata = r;
    g_game_info.players[n].obj = obj;
    return r;
  }

 public:
  // The live processes of a pid.
  static std::vector<rvproc*> procs(s32 pid) {
    std::vector<rvproc*> out;
    for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n)) {
      auto* p = reinterpret_cast<rvproc*>(n->target.get());
      if (p->pid == pid && rvproc_lives(p)) out.push_back(p);
    }
    return out;
  }

  // Runs an entry as the process whose data it is.
  static f32 run(rvproc_entry* entry, rvhdr* data) {
    rvhdr* saved = apdata;
    apdata = data;
    const f32 sleep = entry();
    apdata = saved;
    return sleep;
  }

 protected:
  s32 saved_level_ = 3;
  f32 saved_speed_ = 1.0f;
};

// ---- Blood-path items ---------------------------------------------------------------------------

struct path_item {
  std::vector<std::pair<s32, RVVECTOR>> vertices;  // bone tag, position
  std::vector<std::array<s32, 3>> triangles;
  std::vector<std::vector<s32>> paths;  // up to ten; the rest empty
};

inline void put_be(std::vector<u8>& b, u32 at, u32 v) {
  if (b.size() < at + 4) b.resize(at + 4);
  b[at] = u8(v >> 24);
  b[at + 1] = u8(v >> 16);
  b[at + 2] = u8(v >> 8);
  b[at + 3] = u8(v);
}
inline void put_bef(std::vector<u8>& b, u32 at, f32 v) {
  u32 w;
  std::memcpy(&w, &v, 4);
  put_be(b, at, w);
}

// The item's bytes: header, vertices, triangles, path records, then each path's targets and
// edges arrays.
inline std::vector<u8> write_item(const path_item& it) {
  std::vector<u8> b(64, 0);
  const u32 voff = 64;
  const u32 toff = voff + u32(it.vertices.size()) * 16;
  const u32 poff = toff + u32(it.triangles.size()) * 12;
  u32 arrays = poff + BLD_PATHS * 28;
  put_be(b, 0, u32(it.vertices.size()));
  put_be(b, 4, voff);
  put_be(b, 8, u32(it.triangles.size()));
  put_be(b, 12, toff);
  for (size_t i = 0; i < it.vertices.size(); ++i) {
    const u32 at = voff + u32(i) * 16;
    put_be(b, at, u32(it.vertices[i].first));
    put_bef(b, at + 4, it.vertices[i].second.x);
    put_bef(b, at + 8, it.vertices[i].second.y);
    put_bef(b, at + 12, it.vertices[i].second.z);
  }
  for (size_t t = 0; t < it.triangles.size(); ++t)
    for (u32 k = 0; k < 3; ++k) put_be(b, toff + u32(t) * 12 + k * 4, u32(it.triangles[t][k]));
  for (u32 p = 0; p < BLD_PATHS; ++p) {
    const u32 rec = poff + p * 28;
    put_be(b, (6 + p) * 4, rec);
    const std::vector<s32> targets = p < it.paths.size() ? it.paths[p] : std::vector<s32>{};
    put_be(b, rec + 4, u32(targets.size()));
    put_be(b, rec + 8, arrays);
    for (size_t u = 0; u < targets.size(); ++u) put_be(b, arrays + u32(u) * 4, u32(targets[u]));
    arrays += u32(targets.size()) * 4;
    put_be(b, rec + 12, targets.empty() ? 0 : arrays);
    for (size_t u = 0; u < targets.size(); ++u) put_be(b, arrays + u32(u) * 4, 0);
    arrays += u32(targets.size()) * 4;
  }
  b.resize(arrays);
  return b;
}
