// named_models.cpp -- models "loaded" from the arena's art by name for the arena tests (the loader
// wrapped at link time): a rope skeleton for names beginning "ROPE", a one-bone skeleton (tag 1)
// for names beginning "ZV_", else one atomic of id 3; the load a test names fails.

#include <cstring>
#include <vector>

#include "kernel/section/section.h"
#include "renderkit/rphanim.h"
#include "tests/arenas/named_models.h"
#include "tests/scene/obj/obj_fixture.h"

s32 named_model_loads = 0;
s32 named_model_failing_load = -1;

namespace {

// The object fixture's model builders, reached from outside a test.
struct model_maker : ObjTest {
  using ObjTest::add_atomic;
  using ObjTest::make_skeleton;
};

}  // namespace

// A rope: bones 0x2001 (the top, at the origin), 0x2002 one unit below (0x2005 for a name with
// "NO_MIDDLE"), 0x2003 two units below.
extern "C" rvobj* __wrap__Z26load_named_model_from_slotiPKcii(sec_slot_handle, const char* name,
                                                              s32 id, s32) {
  if (named_model_loads++ == named_model_failing_load || !name) return nullptr;
  if (std::strncmp(name, "ZV_", 3) == 0)
    return get_rvobj(id, model_maker::make_skeleton({{1, rpHANIMPOPPARENTMATRIX}}, {{0, 0, 0}}));
  if (std::strncmp(name, "ROPE", 4) == 0) {
    const s32 middle = std::strstr(name, "NO_MIDDLE") ? 0x2005 : 0x2002;
    const std::vector<test_node> nodes = {
        {0x2001, 0}, {middle, 0}, {0x2003, rpHANIMPOPPARENTMATRIX}};
    return get_rvobj(id, model_maker::make_skeleton(nodes, {{0, 0, 0}, {0, -1, 0}, {0, -2, 0}}));
  }
  RpClump* clump = RpClumpCreate();
  RpClumpSetFrame(clump, RwFrameCreate());
  model_maker::add_atomic(clump, RpClumpGetFrame(clump), 3);
  return get_rvobj(id, clump);
}
