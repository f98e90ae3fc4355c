// toolkit_fixture.h -- a background object built through the renderer kit (one atomic per id,
// each with one material of that id) standing in the arena's place, the kernel's processes, and
// models "loaded" from the art by name: the test's loader (load_named_model_from_slot wrapped at
// link time) answers the names the test registered, and records what was asked.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "arenas/bgnd/bgnd_local.h"
#include "fight/game/game_info.h"
#include "tests/scene/obj/obj_fixture.h"

struct model_request {
  sec_slot_handle slot;
  std::string name;
  s32 id;
};
// The models the wrapped loader answers by name (each a list of atomic ids), and the requests.
extern std::map<std::string, std::vector<u32>> test_models;
extern std::vector<model_request> model_requests;

constexpr std::initializer_list<u32> kBackgroundIds = {5, 7, 99, 100, 202, 203};

class ArenaToolkit : public ObjTest {
 protected:
  void SetUp() override {
    ObjTest::SetUp();
    test_models.clear();
    model_requests.clear();
    bg_ = get_rvobj(BGND_OBJECT_ID, make_clump(kBackgroundIds));
    ASSERT_TRUE(bg_);
    obj_create_sobjs(bg_);
    g_game_info.bgnd = {};
    g_game_info.bgnd.bgnd_obj = bg_;
    std::fill(std::begin(g_bgnd_scratch_pad_vectors), std::end(g_bgnd_scratch_pad_vectors),
              RVVECTOR{});
  }
  void TearDown() override {
    forget_vector_pad();
    forget_verbs();
    forget_effects();
    g_game_info.bgnd = {};
    ObjTest::TearDown();
  }

  rvsobj* sobj(u32 id) { return obj_find_sobj_by_id(bg_, id); }
  static u8 alpha_of(rvsobj* s) { return material_of(s->atomic)->color.alpha; }
  static bool hidden(rvsobj* s) { return is_sobj_hidden(s); }

  rvobj* bg_ = nullptr;
};
