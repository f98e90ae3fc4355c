// manager_test.cpp -- the NPC manager without art or processes: newcomers shown two per build,
// the fifteen-NPC limit with the farthest evictable hidden, the distance limit, model slots
// reused by kind and recycled oldest first, the fade by distance and the optional materials.
#include "npc_fixture.h"

namespace {

class Manager : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    record_.current_tile = 12;  // the middle tile, centred on the origin
    npc_manager_start();
  }
  tarvel_npc_struct* at(f32 z, const char* model = "monk") {
    npc_data_row* r = row(0.0f, z);
    r->model = model_text(model);
    return add_npc(r);
  }
  // Model names must lie where the row's 32-bit address fields reach.
  static const char* model_text(const char* name) {
    static const char* const names[] = {"monk", "guard", "abbot"};
    for (const char* n : names)
      if (!std::strcmp(n, name)) return n;
    return nullptr;
  }
  static s32 shown() { return npc_manager_pdata->shown; }
};

TEST_F(Manager, ThreeNewcomersShowTwoThenOne) {
  tarvel_npc_struct* a = at(10);
  tarvel_npc_struct* b = at(11);
  tarvel_npc_struct* c = at(12);
  npc_update(0);
  EXPECT_EQ(shown(), 2);
  // The near list runs in the reverse of the list's order.
  EXPECT_TRUE(c->flags & NPC_SHOWN);
  EXPECT_TRUE(b->flags & NPC_SHOWN);
  EXPECT_FALSE(a->flags & NPC_SHOWN);
  EXPECT_EQ(npc_manager_pdata->countdown, 0);
  npc_update(0);
  EXPECT_TRUE(a->flags & NPC_SHOWN);
  EXPECT_EQ(npc_manager_pdata->countdown, NPC_NEAR_PERIOD);
  for (int i = 0; i < NPC_NEAR_PERIOD - 1; ++i) npc_update(0);
  a->row->pos[2] = 51.0f;  // beyond 50 units: hidden at the next build, not before
  npc_update(0);
  EXPECT_FALSE(a->flags & NPC_SHOWN);
  EXPECT_EQ(shown(), 2);
}

TEST_F(Manager, FifteenShownAndANearerNewcomerEvictsTheFarthestEvictable) {
  std::vector<tarvel_npc_struct*> npcs;
  for (int i = 0; i < NPC_MAX_SHOWN; ++i) npcs.push_back(at(10.0f + f32(i)));
  npc_update(1);
  ASSERT_EQ(shown(), NPC_MAX_SHOWN);
  npcs.back()->flags |= NPC_KEEP_SHOWN;  // the farthest may not go: the next farthest does
  tarvel_npc_struct* newcomer = at(5);
  npc_update(1);
  EXPECT_TRUE(newcomer->flags & NPC_SHOWN);
  EXPECT_FALSE(npcs[NPC_MAX_SHOWN - 2]->flags & NPC_SHOWN);
  EXPECT_TRUE(npcs.back()->flags & NPC_SHOWN);
  EXPECT_EQ(shown(), NPC_MAX_SHOWN);
  // A newcomer farther than every evictable one stays hidden.
  tarvel_npc_struct* far_ = at(40);
  npc_update(1);
  EXPECT_FALSE(far_->flags & NPC_SHOWN);
  // With every shown NPC engaged, speaking or kept, a nearer one stays hidden too.
  for (tarvel_npc_struct* n = npc_list_first(); n; n = n->next)
    if (n->flags & NPC_SHOWN) n->flags |= (n->row->pos[2] < 15.0f ? NPC_ENGAGED : NPC_SPEAKING);
  tarvel_npc_struct* near_ = at(1);
  npc_update(1);
  EXPECT_FALSE(near_->flags & NPC_SHOWN);
  EXPECT_EQ(shown(), NPC_MAX_SHOWN);
  // Removing a shown NPC that may not be hidden still frees its entry.
  remove_npc(npcs.back()->row);
  EXPECT_EQ(shown(), NPC_MAX_SHOWN - 1);
}

TEST_F(Manager, AtMostTwoUniqueNpcsAreShown) {
  tarvel_npc_struct* u[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = at(10.0f + 5.0f * f32(i), "abbot");
    u[i]->row->unique = 1;
  }
  npc_update(1);
  EXPECT_EQ(npc_manager_pdata->unique_shown, 2);
  EXPECT_FALSE(u[2]->flags & NPC_SHOWN);  // the farthest: nothing nearer may go
  EXPECT_STREQ(u[0]->slot->name, "abbot");
  u[2]->row->pos[2] = 5.0f;  // now the nearest: the farthest unique one makes room
  npc_update(1);
  EXPECT_TRUE(u[2]->flags & NPC_SHOWN);
  EXPECT_FALSE(u[1]->flags & NPC_SHOWN);
  EXPECT_EQ(npc_manager_pdata->unique_shown, 2);
}

TEST_F(Manager, ModelSlotsAreReusedByKindAndRecycledOldestFirst) {
  tarvel_npc_struct* monk = at(10, "monk");
  npc_update(1);
  npc_model_slot* own = monk->slot;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own, &npc_manager_pdata->slots[0]);
  monk->row->pos[2] = 60.0f;
  npc_update(1);
  EXPECT_EQ(monk->slot, nullptr);
  EXPECT_TRUE(own->free);
  npc_update(0);
  npc_update(0);
  EXPECT_FLOAT_EQ(own->age, 2.0f);             // the free slots age every frame after it
  tarvel_npc_struct* guard = at(20, "guard");  // another kind: the oldest free slot, not own
  npc_update(1);
  EXPECT_NE(guard->slot, own);
  monk->row->pos[2] = 10.0f;
  npc_update(1);
  EXPECT_EQ(monk->slot, own);  // its own cached kind again
  // All slots taken: a newcomer is shown without a model.
  for (npc_model_slot& s : npc_manager_pdata->slots) s.free = 0;
  tarvel_npc_struct* late = at(30, "abbot");
  npc_update(1);
  EXPECT_TRUE(late->flags & NPC_SHOWN);
  EXPECT_EQ(late->slot, nullptr);
}

TEST_F(Manager, FadeByDistanceAndOptionalMaterials) {
  s32 priority = 0;
  EXPECT_EQ(npc_fade_alpha(2025.0f, 255, false, &priority), 134);  // 45 units
  EXPECT_EQ(priority, NPC_PRIORITY_FADING);
  EXPECT_EQ(npc_fade_alpha(2500.0f, 255, false, &priority), 0);
  EXPECT_EQ(npc_fade_alpha(2025.0f, 0, true, &priority), 20);  // cut scenes do not fade by distance
  EXPECT_EQ(npc_fade_alpha(100.0f, 250, false, &priority), 255);
  EXPECT_EQ(priority, NPC_PRIORITY_FADING);
  EXPECT_EQ(npc_fade_alpha(100.0f, 255, false, &priority), 255);
  EXPECT_EQ(priority, NPC_PRIORITY_OPAQUE);
  const s32 with22[] = {22, -1};
  const s32 none[] = {-1};
  EXPECT_EQ(npc_material_shown(22, with22), 1);
  EXPECT_EQ(npc_material_shown(22, none), 0);
  EXPECT_EQ(npc_material_shown(23, with22), 0);
  EXPECT_EQ(npc_material_shown(3, none), -1);  // never touched
  EXPECT_EQ(npc_material_shown(22, nullptr), 0);
}

}  // namespace
