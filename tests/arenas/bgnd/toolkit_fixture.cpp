// toolkit_fixture.cpp -- the wrapped model loader of the toolkit's tests.

#include "tests/arenas/bgnd/toolkit_fixture.h"

#include "scene/art/art.h"

namespace {

// The object fixture's model builder, reached from outside a test.
struct clump_maker : ObjTest {
  using ObjTest::add_atomic;
};

}  // namespace

std::map<std::string, std::vector<u32>> test_models;
std::vector<model_request> model_requests;

extern "C" rvobj* __wrap__Z26load_named_model_from_slotiPKcii(sec_slot_handle slot,
                                                              const char* name, s32 id,
                                                              s32 translucent) {
  (void)translucent;
  model_requests.push_back({slot, name ? name : "", id});
  const auto it = name ? test_models.find(name) : test_models.end();
  if (it == test_models.end()) return nullptr;
  std::vector<u32> ids = it->second;
  RpClump* clump = RpClumpCreate();
  RpClumpSetFrame(clump, RwFrameCreate());
  for (u32 atomic_id : ids) clump_maker::add_atomic(clump, RpClumpGetFrame(clump), atomic_id);
  return get_rvobj(id, clump);
}
