// effects_test.cpp -- the special moves' small effect operations on two bare fighters of the
// started program: the white flash's schedule and sounds, the death shakes' shared direction,
// scale over time, the boomerang only for its character, lights kept on a bone, an object turned
// along a direction, and the commands that reach them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/hsl/hsl.h"
#include "finishers/moves/moves.h"
#include "kernel/script/script_functions.h"
#include "platform/console_memory.h"
#include "renderkit/rwcore.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/combat/states/two_fighters.h"

// The sounds requested, in order (shared with the other effect tests of this program).
std::vector<s32> sounds;

namespace {

RwTexture* white_box = nullptr;

void call(u32 n, std::initializer_list<u32> args) {
  static u32 words[10];
  u32 k = 0;
  words[k++] = u32(args.size());
  for (u32 a : args) words[k++] = a;
  current_args = words;
  script_callable_function_table[n - 1].get()();
}
u32 f(f32 x) { return std::bit_cast<u32>(x); }

}  // namespace

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0x77;
}

class Effects : public TwoFighters {
 public:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    sounds.clear();
    moving_up = 1;
    if (!white_box) {
      RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
      white_box = RwTextureCreate(r);
    }
    twod_services.load_named_tga_from_slot = [](sec_slot_handle, const char* name) {
      return std::string_view(name) == "WHITE_FADEBOX" ? white_box : nullptr;
    };
  }
  static void step(s32 frames = 1) {
    for (s32 n = 0; n < frames; ++n) rvproc_dispatch();
  }
  static rvpdata_screen_obj* flash_box() {
    for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n)) {
      auto* p = reinterpret_cast<rvpdata_screen_obj*>(n->target.get());
      if (p->hdr.vtbl == &vtbl_rvpdata_screen_obj && p->id == 0x2056) return p;
    }
    return nullptr;
  }
};

TEST_F(Effects, TheFlashShowsWhiteAndDarkForItsTicksWithItsSounds) {
  call(555, {2, f(4.0f), f(4.0f)});  // two flashes, 4 ticks off, 4 on
  std::vector<s32> seen;             // 1 white, 0 dark, -1 no box
  for (s32 t = 0; t < 14; ++t) {
    step();
    rvpdata_screen_obj* box = flash_box();
    seen.push_back(box ? (box->sprite->vertices[0].a == 255 ? 1 : 0) : -1);
    if (t == 0) {
      ASSERT_TRUE(box);
      EXPECT_EQ(box->scale_x, 50.0f);
      EXPECT_EQ(box->x, -50);
    }
  }
  EXPECT_EQ(seen, (std::vector<s32>{1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, -1, -1}));
  EXPECT_EQ(sounds, (std::vector<s32>{458, 457}));
  EXPECT_FALSE(find_rvproc_pid(PID_YIF_FLASH));
}

TEST_F(Effects, AFlashWithoutItsPictureEndsAtOnce) {
  twod_services.load_named_tga_from_slot = [](sec_slot_handle, const char*) {
    return static_cast<RwTexture*>(nullptr);
  };
  yif_flash_screen(3, 2.0f, 2.0f);
  step();
  EXPECT_FALSE(find_rvproc_pid(PID_YIF_FLASH));
  EXPECT_TRUE(sounds.empty());
}

TEST_F(Effects, DeathShakesShareTheirDirection) {
  become(0);
  call(553, {f(0.1f), f(0.06f)});
  become(1);
  yif_shake_ember_tyrant(0.1f, 0.06f);
  exit_plyr_proc();
  EXPECT_FALSE(obj[1]->behaviour & RVOBJ_GROUNDED);
  step();  // both up to 0.06
  EXPECT_NEAR(obj[0]->pos.y, 0.06f, 1e-6f);
  EXPECT_NEAR(obj[1]->pos.y, 0.06f, 1e-6f);
  step();  // the first passes its amplitude and turns both: the second goes down at once
  EXPECT_NEAR(obj[0]->pos.y, 0.12f, 1e-6f);
  EXPECT_NEAR(obj[1]->pos.y, 0.0f, 1e-6f);
  EXPECT_EQ(moving_up, 0);
  step();  // the second falls below its base and turns both up again
  EXPECT_NEAR(obj[1]->pos.y, -0.06f, 1e-6f);
  EXPECT_EQ(moving_up, 1);
  call(554, {});
  EXPECT_FALSE(find_rvproc_pid(PID_YIF_DEATH_SHAKE));
}

namespace {
rvobj* scaled = nullptr;
RVVECTOR scale_target;
f32 scale_ticks = 0.0f;
s32 scale_returned = 0;
f32 p_scaler() {
  obj_scale_over_time(scaled, &scale_target, scale_ticks);
  scale_returned = 1;
  return -1.0f;
}
}  // namespace

TEST_F(Effects, ScaleOverTimeStepsEachTickNeverBelowZeroAndEndsOnTheTarget) {
  scaled = get_rvobj_frame(0x7777, nullptr);
  ASSERT_TRUE(scaled);
  const struct {
    f32 ticks;
    std::vector<RVVECTOR> after;  // the scale after each frame until the call returned
  } cases[] = {
      {1.0f, {{3.0f, -1.0f, 1.0f}}},  // at once, without sleeping
      {0.5f, {{3.0f, -1.0f, 1.0f}}},
      {4.0f, {{1.5f, 0.5f, 1.0f}, {2.0f, 0.0f, 1.0f}, {2.5f, 0.0f, 1.0f}, {3.0f, -1.0f, 1.0f}}},
  };
  for (const auto& c : cases) {
    scaled->scale = {1.0f, 1.0f, 1.0f};
    scaled->motion = 0;
    scale_target = {3.0f, -1.0f, 1.0f};
    scale_ticks = c.ticks;
    scale_returned = 0;
    ASSERT_TRUE(create_rvproc(10, get_rvproc_bigstack(nullptr), 0x7778, p_scaler, nullptr));
    for (size_t n = 0; n < c.after.size(); ++n) {
      step();
      EXPECT_EQ(scale_returned, n + 1 == c.after.size() ? 1 : 0) << c.ticks << " " << n;
      EXPECT_NEAR(scaled->scale.x, c.after[n].x, 1e-5f) << c.ticks << " " << n;
      EXPECT_NEAR(scaled->scale.y, c.after[n].y, 1e-5f) << c.ticks << " " << n;
    }
    EXPECT_TRUE(scaled->motion & RVOBJ_SCALE);
  }
}

TEST_F(Effects, TheBoomerangIsHeldOnlyByItsCharacterUntilReleased) {
  static item binder, boomerang;
  binder = boomerang = {};
  rvobj* brang = get_rvobj_frame(0xd000, nullptr);
  ASSERT_TRUE(brang);
  item_set(&boomerang, as_rvhdr(brang));
  r[0]->character = 0;
  become(0);
  call(545, {addr_to_word(&binder), addr_to_word(&boomerang), f(1.0f)});
  EXPECT_FALSE(item_check(&binder));
  EXPECT_FALSE(find_rvproc_pid(PID_YIF_BINDER));

  r[0]->character = 21;
  yif_start_vessaly_boomerang_throw(&binder, &boomerang);
  rvhdr* first = item_check(&binder);
  ASSERT_TRUE(first);
  yif_start_vessaly_boomerang_throw(&binder, &boomerang);  // the live binder is reused
  EXPECT_EQ(item_check(&binder), first);
  exit_plyr_proc();
  obj[0]->pos = {-2.0f, 0.5f, 1.0f};
  step();
  EXPECT_EQ(brang->pos.x, -2.0f);  // a bare fighter's hand bone is his position
  EXPECT_EQ(brang->pos.z, 1.0f);
  call(546, {addr_to_word(&binder)});
  EXPECT_FALSE(item_check(&binder));
  EXPECT_FALSE(find_rvproc_pid(PID_YIF_BINDER));
  EXPECT_TRUE(brang->motion & RVOBJ_ANG_VEL);
  EXPECT_EQ(brang->ang_vel.x, 0.3f);
}

TEST_F(Effects, LightsFollowTheirBoneAndGoWithTheTrackerAndCloneLightsComeOnce) {
  static light_def point = {};
  point.type = LIGHT_DEF_POINT;
  point.color = {1.0f, 1.0f, 1.0f, 1.0f};
  point.point.radius = 2.0f;
  static cmdscript state;
  cmdscript_clear(&state);
  cmdscript* was = active_cmdscript;
  active_cmdscript = &state;
  call(556, {addr_to_word(&point), addr_to_word(obj[1]), 3});
  active_cmdscript = was;
  rvobj* l = word_to_addr<rvobj>(state.reg[0]);
  ASSERT_TRUE(l);
  EXPECT_TRUE(find_rvproc_pid(PID_YIF_LIGHT_TRACKER));
  item held;
  item_set(&held, as_rvhdr(l));
  obj[1]->pos = {2.0f, 1.0f, 0.5f};
  step();
  EXPECT_EQ(l->pos.x, 2.0f);
  EXPECT_EQ(l->pos.z, 0.5f);
  rvhdr_destroy(as_rvhdr(obj[1]));
  obj[1] = nullptr;
  step(2);
  EXPECT_FALSE(item_check(&held));  // the tracker died and its light with it
  EXPECT_FALSE(find_rvproc_pid(PID_YIF_LIGHT_TRACKER));

  const RVVECTOR at = {1.0f, 2.0f, 3.0f};
  rvobj* left = yif_spawn_point_light_at_world_pos(&point, &at);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->pos.y, 2.0f);

  static addr32<const light_def> table[2];
  table[0] = &point;
  table[1] = nullptr;
  initialize_clone_lights(table);  // no current fighter: nothing
  EXPECT_FALSE(first_rvhdr(&clone_light_list));
  become(0);
  initialize_clone_lights(table);
  rvhdr* clone = first_rvhdr(&clone_light_list);
  EXPECT_TRUE(clone);
  initialize_clone_lights(table);  // already lit: nothing more
  s32 lights = 0;
  for (rvptr* n = first_rvptr(&clone_light_list); n; n = next_rvptr(n)) ++lights;
  EXPECT_EQ(lights, 1);
}

// The clone lights' command reads both entries of its table: a table whose second entry runs past
// console memory lights nothing.
TEST_F(Effects, CloneLightsFromATableRunningPastConsoleMemoryLightNothing) {
  static light_def point = {};
  point.type = LIGHT_DEF_POINT;
  point.color = {1.0f, 1.0f, 1.0f, 1.0f};
  point.point.radius = 2.0f;
  become(0);
  ASSERT_FALSE(first_rvhdr(&clone_light_list));
  auto* last = reinterpret_cast<addr32<const light_def>*>(console_arena_hi() - 4);
  const addr32<const light_def> keep = *last;
  *last = &point;
  call(558, {addr_to_word(last)});
  *last = keep;
  EXPECT_FALSE(first_rvhdr(&clone_light_list));
}

TEST_F(Effects, AnObjectFacesAlongADirection) {
  rvobj* o = get_rvobj_frame(0x7779, nullptr);
  ASSERT_TRUE(o);
  const RVVECTOR dir = {0.0f, 0.0f, 2.0f};
  call(548, {addr_to_word(o), addr_to_word(&dir)});
  const RVMATRIX* m = o->matrix.get();
  EXPECT_NEAR(m->at.z, 1.0f, 1e-5f);
  EXPECT_NEAR(m->right.x, -1.0f, 1e-5f);
  EXPECT_NEAR(m->up.y, 1.0f, 1e-5f);
  const RVVECTOR none = {0.0f, 0.0f, 0.0f};
  yif_face_obj(o, &none);
  EXPECT_EQ(m->at.x, 0.0f);
  EXPECT_EQ(m->at.z, 0.0f);
}
