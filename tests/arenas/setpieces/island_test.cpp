// island_test.cpp -- the island arena: the mood flags, the good and evil tunes with their stop and
// closing sounds, the fish's hide flags, the jump point on the circle about the island seen from
// inside and outside it, and an object prepared for animation.

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/game/game_sound.h"
#include "kernel/script/script_functions.h"
#include "scene/anim/rv_anim.h"
#include "scene/limbs/limbs.h"
#include "tests/arenas/named_models.h"
#include "tests/arenas/setpieces/setpieces_fixture.h"

namespace {

constexpr f32 kPi = 3.14159265f;

class Island : public SetPieceTest {
 protected:
  void SetUp() override {
    SetPieceTest::SetUp();
    set_evil_condition(0);
    duskmere_reset_music_index();
    duskmere_current_music = 0;
    // In game memory: the array holds 32-bit addresses.
    anims_ = static_cast<rvpdata_anim*>(get_mem(3 * sizeof(rvpdata_anim)));
    ASSERT_NE(anims_, nullptr);
    std::memset(static_cast<void*>(anims_), 0, 3 * sizeof(rvpdata_anim));
    for (s32 i = 0; i < 3; ++i) {
      good_[i] = get_rvobj(0x2096, make_clump({1}));
      bad_[i] = get_rvobj(0x2097, make_clump({1}));
      fish_[i] = {good_[i], bad_[i], &anims_[i]};
    }
  }
  void TearDown() override {
    set_evil_condition(0);
    set_evil_swap_status(0);
    duskmere_reset_music_index();
    duskmere_current_music = 0;
    free_mem(anims_);
    SetPieceTest::TearDown();
  }
  // The sound numbers requested by `call`, in order.
  std::vector<s32> sounds_of(void (*call)()) {
    const size_t before = world.sounds.size();
    call();
    return {world.sounds.begin() + long(before), world.sounds.end()};
  }
  rvobj* camera_at(RVVECTOR at) {
    world.camera = get_rvobj(0x7777, make_clump({1}));
    world.camera->pos = at;
    world.camera->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED;
    update_rvobj(world.camera);  // facing +z
    return world.camera;
  }

  rvobj* good_[3] = {};
  rvobj* bad_[3] = {};
  rvpdata_anim* anims_ = nullptr;
  fish_model fish_[3] = {};
};

TEST_F(Island, TheMoodFlagsAreTheScriptsToSetAndRead) {
  set_evil_condition(5);
  set_evil_swap_status(1);
  EXPECT_EQ(zv_is_evil_time_active(), 5);
  EXPECT_EQ(ok_to_do_evil_swap(), 1);
  set_evil_condition(0);
  EXPECT_EQ(zv_is_evil_time_active(), 0);
}

TEST_F(Island, TunesCycleByMoodAndTheFirstGoodOnePlaysOnlyAfterAReset) {
  EXPECT_EQ(sounds_of(duskmere_start_music), std::vector<s32>{7148});
  std::vector<s32> good;
  for (int i = 0; i < 5; ++i) good.push_back(sounds_of(duskmere_play_good_tune).at(0));
  EXPECT_EQ(good, (std::vector<s32>{7149, 7150, 7151, 7149, 7150}));
  set_evil_condition(1);
  duskmere_reset_music_index();
  EXPECT_EQ(sounds_of(duskmere_start_music), std::vector<s32>{7155});
  std::vector<s32> evil;
  for (int i = 0; i < 4; ++i) evil.push_back(sounds_of(duskmere_play_evil_tune).at(0));
  EXPECT_EQ(evil, (std::vector<s32>{7156, 7157, 7155, 7156}));
  // A new tune leaves the one before it playing.
  EXPECT_EQ(world.playing.size(), 11u);
  EXPECT_TRUE(world.plays(duskmere_current_music));
  // Indexes out of range (written by nothing else) start again at the first tune.
  duskmere_good_music_index = 9;
  set_evil_condition(0);
  EXPECT_EQ(sounds_of(duskmere_start_music), std::vector<s32>{7148});
}

TEST_F(Island, StopAndFinishEndTheTuneAndPlayTheMoodsSounds) {
  // Nothing playing: the stop sound all the same.
  EXPECT_EQ(sounds_of(duskmere_stop_music), std::vector<s32>{7153});
  EXPECT_EQ(duskmere_current_music, 0u);
  duskmere_start_music();
  const hsl_sound_handle tune = duskmere_current_music;
  set_evil_condition(1);
  EXPECT_EQ(sounds_of(duskmere_stop_music), std::vector<s32>{7159});
  EXPECT_FALSE(world.plays(tune));
  EXPECT_EQ(duskmere_current_music, 0u);
  duskmere_start_music();
  const hsl_sound_handle evil = duskmere_current_music;
  EXPECT_EQ(sounds_of(duskmere_finish_music), (std::vector<s32>{7159, 7158}));
  EXPECT_FALSE(world.plays(evil));
  EXPECT_TRUE(world.plays(duskmere_current_music));  // the closing tune is the current one
  set_evil_condition(0);
  EXPECT_EQ(sounds_of(duskmere_finish_music), (std::vector<s32>{7153, 7152}));
}

TEST_F(Island, HideFlagsHideTheFirstFishAndAShownFishIsTheOneThatAnimates) {
  duskmere_set_bad_fish_hide_flag(fish_, 1, 2);
  EXPECT_TRUE(bad_[0]->frame_flags & RVOBJ_HIDDEN);
  EXPECT_TRUE(bad_[1]->frame_flags & RVOBJ_HIDDEN);
  EXPECT_FALSE(bad_[2]->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(item_check(&anims_[0].obj), nullptr);  // hiding points no animation
  good_[0]->frame_flags |= RVOBJ_HIDDEN;
  duskmere_set_good_fish_hide_flag(fish_, 2, 1);  // bit 0 clear: shown
  EXPECT_FALSE(good_[0]->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(item_check(&anims_[0].obj), as_rvhdr(good_[0]));
  duskmere_set_bad_fish_hide_flag(fish_, 0, 1);
  EXPECT_EQ(item_check(&anims_[0].obj), as_rvhdr(bad_[0]));
  // Nothing for no array, a count of 0, an entry without its fish.
  fish_[1].bad = nullptr;
  duskmere_set_bad_fish_hide_flag(fish_, 0, 2);
  duskmere_set_good_fish_hide_flag(nullptr, 1, 3);
  duskmere_set_good_fish_hide_flag(fish_, 1, 0);
  EXPECT_FALSE(good_[0]->frame_flags & RVOBJ_HIDDEN);
}

TEST_F(Island, FishJumpOnTheCircleAheadOfTheCameraFromInsideOrOutsideIt) {
  struct jump_case {
    RVVECTOR camera;
    f32 z;  // of the point
  };
  for (const jump_case c : {jump_case{{0.0f, 2.0f, 0.0f}, 29.0f},      // inside: the far hit
                            jump_case{{0.0f, 2.0f, -40.0f}, -29.0f},   // outside: the near one
                            jump_case{{0.0f, 2.0f, 10.0f}, 29.0f}}) {  // inside, off centre
    camera_at(c.camera);
    RVVECTOR p;
    f32 h = 0.0f;
    ASSERT_TRUE(duskmere_fish_jump_point(world.camera, 29.0f, &p, &h));
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, c.z, 1e-3f) << c.camera.z;
    // Toward the island, turned by 2.2, within one turn.
    const f32 inward = c.z > 0.0f ? kPi : 0.0f;
    EXPECT_NEAR(h, std::fmod(inward + 2.2f, 2 * kPi), 1e-3f);
  }
  // Looking away from a circle it stands outside: no crossing ahead.
  camera_at({0.0f, 2.0f, 40.0f});
  RVVECTOR p;
  f32 h;
  EXPECT_TRUE(duskmere_fish_jump_point(world.camera, 29.0f, &p, &h));  // the far side behind it
  EXPECT_FALSE(duskmere_fish_jump_point(nullptr, 29.0f, &p, &h));
}

TEST_F(Island, AJumpPlacesTheFirstFishAtOnePointAndTheBadOnesFollow) {
  camera_at({0.0f, 2.0f, 0.0f});
  const u16 middle[] = {32768};  // sfrand(2.0) about 0
  random_script(middle, 1);
  bad_[0]->frame_flags |= RVOBJ_HIDDEN;
  anims_[0].cur.frame = 12.0f;
  duskmere_make_fish_jump(fish_, 2);
  for (s32 i = 0; i < 2; ++i) {
    EXPECT_NEAR(good_[i]->pos.z, 29.0f, 1e-3f) << i;
    EXPECT_EQ(good_[i]->pos.y, -1.25f);
    EXPECT_NEAR(good_[i]->ang.y, kPi + 2.2f, 1e-3f);
    EXPECT_TRUE(good_[i]->motion & RVOBJ_POS_SET);
    EXPECT_TRUE(good_[i]->motion & RVOBJ_ANG_SET);
    EXPECT_EQ(bad_[i]->pos.z, good_[i]->pos.z);
    EXPECT_EQ(bad_[i]->ang.y, good_[i]->ang.y);
    EXPECT_EQ(anims_[i].cur.frame, 0.0f);
    EXPECT_EQ(anims_[i].cur.flags & 3u, 3u);
  }
  EXPECT_TRUE(bad_[0]->frame_flags & RVOBJ_HIDDEN);  // keeps its own hidden bit
  EXPECT_FALSE(bad_[1]->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(good_[2]->pos.z, 0.0f);  // past the count
  // A count of 0 places nothing.
  good_[0]->pos = {};
  duskmere_make_fish_jump(fish_, 0);
  EXPECT_EQ(good_[0]->pos.z, 0.0f);
}

TEST_F(Island, AnObjectIsPreparedForAnimation) {
  static const ground_coll_row table[] = {{0, {0.0f, 0.0f, 0.0f}, 0.1f}, {-1, {}, 0.0f}};
  rvobj* o = good_[0];
  obj_setup_for_animation(s32(addr_to_word(o)), 0, 0x400, s32(addr_to_word(table)));
  EXPECT_EQ(o->light_flags, 0x400u);
  EXPECT_EQ(o->ground_colls.get(), table);
  obj_setup_for_animation(0, 0, 1, 0);  // no object: nothing
}

TEST_F(Island, TheMusicControlHandsOverToTheArenasTunes) {
  setpieces_install();
  EXPECT_EQ(snd_services.duskmere_start_music, duskmere_start_music);
  EXPECT_EQ(snd_services.duskmere_stop_music, duskmere_stop_music);
  EXPECT_EQ(snd_services.duskmere_finish_music, duskmere_finish_music);
  for (u32 n : {1333u, 1334u, 1335u, 1354u, 1368u, 1369u, 1370u, 1371u, 1375u, 1376u, 1377u})
    EXPECT_TRUE(script_command_is_bound(n)) << n;
}

// ---- The fish attack

// The first object of the foreground list with the id, or null.
rvobj* object_with_id(s32 id) {
  for (rvptr* p = first_rvptr(&fgnd_rvobj_list); p; p = next_rvptr(p)) {
    rvobj* o = as_rvobj(p->target.get());
    if (o && o->id == id) return o;
  }
  return nullptr;
}

class FishAttack : public Island {
 protected:
  void SetUp() override {
    Island::SetUp();
    named_model_failing_load = -1;
    // A victim without a fighter's limbs: none of them is ever cut.
    saved_player_ = limbs_services.player;
    limbs_services.player = [](plyr_info_struct*, limb_player* out) { *out = {}; };
    fishes_ = static_cast<fish_model*>(get_mem(FISH_COUNT * sizeof(fish_model)));
    ASSERT_NE(fishes_, nullptr);
    std::memset(static_cast<void*>(fishes_), 0, FISH_COUNT * sizeof(fish_model));
    victim_ = get_rvobj(RVOBJ_ID_PLAYER_2, make_clump({1}));
    victim_->pos = {2.0f, 0.0f, 1.0f};
  }
  void TearDown() override {
    named_model_failing_load = -1;
    limbs_services.player = saved_player_;
    free_mem(fishes_);
    Island::TearDown();
  }
  static std::vector<fish_data*> fish() {
    std::vector<fish_data*> out;
    for (rvptr* p = first_rvptr(&active_proc_list); p; p = next_rvptr(p)) {
      auto* proc = reinterpret_cast<rvproc*>(p->target.get());
      if (proc->entry.get() == p_fish_attack)
        out.push_back(reinterpret_cast<fish_data*>(pdata_of_proc(proc)));
    }
    return out;
  }

  fish_model* fishes_ = nullptr;
  rvobj* victim_ = nullptr;
  decltype(limbs_services.player) saved_player_ = nullptr;
};

TEST_F(FishAttack, ThirteenFishDartAtTheVictimFromUnderTheWater) {
  start_fish_attack(victim_, fishes_, 1);
  EXPECT_EQ(fish().size(), 13u);
  EXPECT_EQ(procs_with_pid(PID_FISH_POOL), 1);
  EXPECT_EQ(world.count(340), 1);
  frame();
  ASSERT_EQ(fish().size(), 13u);
  for (s32 i = 0; i < FISH_COUNT; ++i) {
    rvobj* f = fishes_[i].bad.get();
    ASSERT_NE(f, nullptr) << i;  // the bad fish, into its entry
    EXPECT_EQ(fishes_[i].good.get(), nullptr);
    EXPECT_NEAR(f->pos.y + 15.0f * f->pos_vel.y, 0.0f, 1e-4f);  // at the bone in 15 ticks
    EXPECT_NEAR(f->pos.x + 15.0f * f->pos_vel.x, 2.0f, 1e-4f);
    EXPECT_LE(std::fabs(f->pos.x - 2.0f), 0.375f + 1e-5f);
  }
  for (fish_data* d : fish()) {
    EXPECT_EQ(d->ticks_left, fish_data_tbl[d->index].ticks);
    EXPECT_EQ(d->phase, 0);
    EXPECT_GE(d->wriggle_limit, 5);
    EXPECT_LE(d->wriggle_limit, 14);
  }
  // Every fish bites as its row's ticks run low, backs out, swims off for 110 ticks and ends,
  // taking its object with it.
  run_frames(279 + 120);
  EXPECT_TRUE(fish().empty());
  EXPECT_EQ(object_with_id(0x2097), nullptr);
}

TEST_F(FishAttack, AFishWithoutItsModelEndsAndTheOthersGoOn) {
  named_model_failing_load = named_model_loads + 4;
  start_fish_attack(victim_, fishes_, 0);
  frame();
  EXPECT_EQ(fish().size(), 12u);
  EXPECT_EQ(fishes_[4].good.get(), nullptr);
  EXPECT_NE(fishes_[5].good.get(), nullptr);
}

TEST_F(FishAttack, AVanishedVictimEndsEveryFishAndLeavesThemWhereTheyAre) {
  start_fish_attack(victim_, fishes_, 0);
  run_frames(5);
  ASSERT_EQ(fish().size(), 13u);
  destroy_rvobj(victim_);
  frame();
  EXPECT_TRUE(fish().empty());
  EXPECT_NE(object_with_id(0x2096), nullptr);
}

TEST_F(FishAttack, AFishBackingOffWhenItsTimeRunsLowBitesAsItsCountdownEnds) {
  start_fish_attack(victim_, fishes_, 0);
  frame();
  fish_data* d = fish()[0];
  d->phase = 2;
  d->countdown = 1;
  d->ticks_left = 15;
  frame();  // the last tick of backing off
  EXPECT_EQ(d->phase, 2);
  frame();
  EXPECT_EQ(d->phase, 4);
  EXPECT_EQ(d->countdown, 10);
  EXPECT_EQ(d->ticks_left, 12);
}

TEST_F(FishAttack, ThePoolGrowsInFiveStepsToSevenTenths) {
  start_fish_attack(victim_, fishes_, 0);
  std::vector<f32> scales;
  for (int i = 0; i < 10; ++i) {
    frame();
    if (rvobj* pool = object_with_id(0x2094)) {
      if (scales.empty() || scales.back() != pool->scale.x) scales.push_back(pool->scale.x);
      EXPECT_EQ(pool->pos.y, -0.185f);
      EXPECT_EQ(pool->scale.z, pool->scale.x);
    }
  }
  ASSERT_EQ(scales.size(), 5u);
  EXPECT_FLOAT_EQ(scales.front(), 0.5f);
  EXPECT_NEAR(scales.back(), 0.7f, 1e-5f);
  EXPECT_EQ(procs_with_pid(PID_FISH_POOL), 0);
}

TEST_F(FishAttack, TheSplashesRunForAboutThreeSecondsAfterTheFirst) {
  start_fish_attack(victim_, fishes_, 0);
  int n = 0;
  auto sounds_left = [] {
    for (rvptr* p = first_rvptr(&active_proc_list); p; p = next_rvptr(p))
      if (reinterpret_cast<rvproc*>(p->target.get())->entry.get() == p_fish_attack_sounds)
        return true;
    return false;
  };
  while (sounds_left() && n < 400) {
    frame();
    ++n;
  }
  EXPECT_GE(n, 195);
  EXPECT_LE(n, 220);
  const s32 splashes = world.count(333) + world.count(334);
  EXPECT_GE(splashes, 1 + 8);  // the first, then waits of 15 to 24 ticks up to 180
  EXPECT_LE(splashes, 1 + 12);
}

}  // namespace
