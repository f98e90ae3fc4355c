// sample_pair_test.cpp -- the sample disc's test-only partner pair (character 27, put in the
// character table by this test) as player 1 of the sample fight: made from its bundle with its
// partner object, each of the two objects showing one partner's materials of the one model, and
// the round's intro placing the waiting partner beside the fighter, both drawn headless, each in
// his own costume (the one in front in blue, the one who waits in red).

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "combat/partner/partner.h"
#include "combat/states/states.h"
#include "df_sample_disc.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "renderkit/rpworld.h"
#include "scene/plugins/rv_plugins.h"
#include "tests/game_started.h"
#include "platform/sdl/gx.h"
#include "scene/twod/twod.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480;
constexpr u32 kSecondPartner = 0x400;
constexpr s32 kChest = 9;

void (*real_start_plyrs)() = nullptr;

rvpdata_plyr* pair() { return g_game_info.players[0].pdata.get(); }
rvobj* fighter() { return g_game_info.players[0].obj; }
rvobj* partner() { return pair() ? plyr_pdata_get_sidekick_obj(pair()) : nullptr; }

bool partner_shown() {
  const rvobj* p = partner();
  return p && !(p->frame_flags & RVOBJ_HIDDEN) && find_rvproc_pid(PID_PLYR_SIDEKICK);
}

// The shown materials of an object's model: the first partner's, the second's, and meat chunks
// (6 to 9 modulo 10) of either.
struct shown_materials {
  s32 first = 0, second = 0, chunks = 0, hidden = 0;
};
shown_materials shown_of(rvobj* obj) {
  shown_materials out;
  RpClumpForAllAtomics(
      obj->clump[0],
      [](RpAtomic* atomic, void* data) -> RpAtomic* {
        RpGeometryForAllMaterials(
            RpAtomicGetGeometry(atomic),
            [](RpMaterial* m, void* d) -> RpMaterial* {
              auto* counts = static_cast<shown_materials*>(d);
              const u32 id = RpMaterialGetRvmaterialData(m)->id & RVMATERIAL_ID_MASK;
              if (RpMaterialGetSpecularData(m)->flags & SPECULAR_HIDDEN)
                ++counts->hidden;
              else if ((id & ~kSecondPartner) % 10 >= 6)
                ++counts->chunks;
              else if (id & kSecondPartner)
                ++counts->second;
              else
                ++counts->first;
              return m;
            },
            data);
        return atomic;
      },
      &out);
  return out;
}

// The mean colour of the 5 x 5 pixels where the camera shows the world point.
struct colour {
  s32 r, g, b;
};
bool drawn_colour(const RVVECTOR& world, colour* out) {
  RwV2d at;
  if (!camera_get_screen_pos_from_world_pos(&world, &at)) return false;
  const s32 x = s32(at.x), y = s32(kHeight) - 1 - s32(at.y);
  if (x < 2 || y < 2 || x > s32(kWidth) - 3 || y > s32(kHeight) - 3) return false;
  std::vector<u8> px(5 * 5 * 4);
  gx_host_read_efb(u32(x - 2), u32(y - 2), 5, 5, px.data());
  *out = {};
  for (size_t i = 0; i < px.size(); i += 4) {
    out->r += px[i];
    out->g += px[i + 1];
    out->b += px[i + 2];
  }
  *out = {out->r / 25, out->g / 25, out->b / 25};
  return true;
}

class SamplePair : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);  // audio frames run when a test asks
    started_ = start_game_on_sample_disc();
    if (!started_) return;
    global_player_data[CHAR_PARTNERS] = {"Partners", partner_pair_file_table,
                                         partner_pair_file_table, "fighter_27.rvb"};
    // The sample fight, player 1 the pair.
    real_start_plyrs = gamelogic_services.start_plyrs;
    gamelogic_services.start_plyrs = [] {
      g_game_info.players[0].character = CHAR_PARTNERS;
      real_start_plyrs();
    };
    gamelogic_jump(JUMP_SELECT, standin_sample_fight);
    // The loads run on the drive's thread: frames until the round's intro shows the waiting
    // partner, for 60 seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!partner_shown() && std::chrono::steady_clock::now() < deadline) game_frame_logic();
    gamelogic_services.start_plyrs = real_start_plyrs;
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_NE(pair(), nullptr) << "the pair was not made";
    ASSERT_EQ(pair()->character, CHAR_PARTNERS);
    ASSERT_TRUE(partner_shown()) << "the intro never showed the waiting partner";
  }
  static inline bool started_ = false;
};

// One model, two objects: partner front 0 puts the second partner on the fighter object and the
// first on the partner object; neither shows a meat chunk.
TEST_F(SamplePair, EachObjectShowsOnePartnerOfTheModel) {
  EXPECT_EQ(pair()->has_sidekick, 1);
  EXPECT_EQ(pair()->sidekick_active, 0);
  const shown_materials front = shown_of(fighter());
  const shown_materials waiting = shown_of(partner());
  EXPECT_EQ(front.first, 0);
  EXPECT_GT(front.second, 0);
  EXPECT_EQ(waiting.second, 0);
  EXPECT_GE(waiting.first, front.second);  // the same body in the other costume (and the plain one)
  EXPECT_EQ(front.chunks + waiting.chunks, 0);
}

// The intro puts the waiting partner 0.35 behind the fighter along u and 0.55 to his side, facing
// as he does; drawn from behind the two, the fighter's vest is blue and the partner's red.
TEST_F(SamplePair, TheIntroShowsTheWaitingPartnerBesideHimInHisOwnCostume) {
  rvobj* f = fighter();
  rvobj* p = partner();
  const RVVECTOR u = partner_u(f, pair()->his_obj);
  const f32 side = am_i_on_the_left2(f, pair()->his_obj) ? 0.55f : -0.55f;
  EXPECT_NEAR(p->pos.x, f->pos.x + 0.35f * u.x + side * u.z, 0.05f);
  EXPECT_NEAR(p->pos.z, f->pos.z + 0.35f * u.z - side * u.x, 0.05f);
  EXPECT_NEAR(ang_sub_ang(norm_angle(p->ang.y), norm_angle(f->ang.y)), 0.0f, 1e-3f);

  // A still camera 3 behind the pair, looking at the point between their chests.
  RVVECTOR chest[2];
  get_bone_world_pos(f, kChest, &chest[0]);
  get_bone_world_pos(p, kChest, &chest[1]);
  const RVVECTOR between = {(chest[0].x + chest[1].x) * 0.5f, chest[0].y + 0.1f,
                            (chest[0].z + chest[1].z) * 0.5f};
  camera_idle();
  rvobj* cam = camera_object();
  ASSERT_NE(cam, nullptr);
  toggle_normal_2d_rendering(0);  // the round's announcement over them stays out of the picture
  for (s32 i = 0; i < 2; ++i) {
    cam->pos = {between.x + 3.0f * u.x, between.y + 0.3f, between.z + 3.0f * u.z};
    cam->pos_vel = {0.0f, 0.0f, 0.0f};
    look_at_target(&between);
    update_rvobj(cam);
    game_frame();
  }
  toggle_normal_2d_rendering(1);
  ASSERT_TRUE(partner_shown());
  colour seen[2];
  for (s32 n : {0, 1}) {
    RVVECTOR at;
    get_bone_world_pos(n ? p : f, kChest, &at);
    at.y += 0.1f;  // the vest over the chest
    ASSERT_TRUE(drawn_colour(at, &seen[n])) << n;
  }
  EXPECT_GT(seen[0].b, seen[0].r + 30)
      << "fighter " << seen[0].r << " " << seen[0].g << " " << seen[0].b;
  EXPECT_GT(seen[1].r, seen[1].b + 30)
      << "partner " << seen[1].r << " " << seen[1].g << " " << seen[1].b;
}

}  // namespace
