// sample_paths_test.cpp -- the sample fighter's blood paths as the disc's build writes them: read
// on the sample fighter's own bones, every path unbroken, and his wounds bleeding down the body
// to drip off it.

#include <fstream>
#include <iterator>
#include <set>

#include "fight/neighbours/neighbours.h"
#include "tests/finishers/blood/blood_fixture.h"

namespace {

class SamplePaths : public BloodTest {
 protected:
  void SetUp() override {
    BloodTest::SetUp();
    ASSERT_TRUE(sample_stage_enter(2, false));
    std::ifstream in(DF_SAMPLE_BLOODPATH, std::ios::binary);
    item_.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(item_.empty());
    bleed_init();
    bleed_startup();
    body_ = sample_fighter_of(0)->obj;
    record_ = fighter(0, body_);
    plyr_obj_load_bld_data(record_, body_, item_.data(), u32(item_.size()), "BLOODPATH");
    update_bone_hierarchy(
        body_);  // as every frame does: the paths' bones keep their world matrices
  }
  void TearDown() override {
    item_clear(&record_->obj);  // the body belongs to the stage
    BloodTest::TearDown();
  }
  static void ticks(s32 n) {
    for (s32 i = 0; i < n; ++i) {
      aproc = procs(PID_BLEED).front();
      p_bleed();
      aproc = procs(PID_PFX_BLEED).front();
      p_pfx_bleed();
      aproc = nullptr;
      ++exec_tick_ctr;
    }
  }
  // The particles of the fighter's blood effects (art id 0: no shared art is loaded here), and the
  // bones they lie on.
  s32 particles(std::set<s32>* bones = nullptr) {
    s32 n = 0;
    for (s32 b = 0; b < body_->bone_count; ++b)
      if (pfx* p = find_bld_effect(body_, b, 0)) {
        n += bld_effect_of(p)->count;
        if (bones && bld_effect_of(p)->count) bones->insert(b);
      }
    return n;
  }
  std::vector<u8> item_;
  rvobj* body_ = nullptr;
  rvpdata_plyr* record_ = nullptr;
};

TEST_F(SamplePaths, EveryPathRunsUnbrokenOverTheFightersBones) {
  plyr_bld_data* block = plyr_bld_block(record_);
  bld_poly* polys = bld_polys(block);
  ASSERT_TRUE(polys) << "the sample's item is refused on the sample fighter";
  for (s32 p = 0; p < BLD_PATHS; ++p) {
    SCOPED_TRACE(p);
    const s32 n = block->paths[p].target_count;
    ASSERT_GE(n, 10);
    for (s32 u = 0; u + 1 < n; ++u) EXPECT_GE(bld_path_edge(block, p, u), 0) << u;
    // From the top down: the path's last triangle lies lower than its first.
    auto height = [&](s32 u) {
      const bld_poly& poly = polys[bld_path_target(block, p, u)];
      RVVECTOR c;
      get_bone_world_pos(body_, poly.bone, &c);
      return c.y + poly.v[0].y;
    };
    EXPECT_LT(height(n - 1), height(0));
  }
  // The front paths pass the mouth at their tenth triangle, on the head.
  for (s32 p : {1, 6}) EXPECT_EQ(polys[bld_path_target(block, p, 9)].bone, 16);
}

TEST_F(SamplePaths, AWoundBleedsDownTheBodyAndDripsOff) {
  fake_fx::add("bleedfall");
  plyr_bleed_mouth(record_);
  EXPECT_EQ(particles(), 4);
  plyr_bleed_large_ext(record_, 9, record_);  // the chest
  ticks(100);
  std::set<s32> bones;
  particles(&bones);
  EXPECT_GE(bones.size(), 6u);  // from the chest down the belly and the arms
  ticks(300);
  EXPECT_GE(fake_fx::count("find", "bleedfall"), 10);
  EXPECT_EQ(procs(PID_FOOTPRINT).front()->entry.get(), p_foot_print);
  // Long after the last job the trickles have all run off.
  ticks(1500);
  EXPECT_EQ(particles(), 0);
}

}  // namespace
