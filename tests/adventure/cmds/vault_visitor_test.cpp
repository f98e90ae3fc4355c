// vault_visitor_test.cpp -- the vault's visitor in the started game, driven by an assembled vault
// script: his loading (hidden, scale 1.7, his object and animation ids), the monitor that waits
// for the camera to rest and 300 to 599 ticks between visits, the script process that ends by
// taking him away, and the script calls, which act on the running process's visitor and do
// nothing once he is gone. Art sections and models of the visitor's slot are answered by the test
// (load_art_section_by_name and load_named_model_from_slot wrapped at link time).
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "adventure/hero/hero.h"
#include "fight/camera/camera.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "saves/vault/vault_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "tests/adventure/cmds/call_command.h"
#include "tests/game_started.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

std::vector<std::string> art_requests;  // the visitor slot's sections asked for
struct model_request {
  sec_slot_handle slot;
  std::string name;
  s32 id;
};
std::vector<model_request> model_requests;

}  // namespace

extern "C" s32 __real__Z24load_art_section_by_nameiPKc(sec_slot_handle slot, const char* name);
extern "C" rvobj* __real__Z26load_named_model_from_slotiPKcii(sec_slot_handle slot,
                                                              const char* name, s32 id,
                                                              s32 translucent);

// Every visitor's art is there but "trv_nobody.sec".
extern "C" s32 __wrap__Z24load_art_section_by_nameiPKc(sec_slot_handle slot, const char* name) {
  if (slot != OSSARY_VISITOR_SLOT) return __real__Z24load_art_section_by_nameiPKc(slot, name);
  art_requests.emplace_back(name);
  return std::string(name) != "trv_nobody.sec";
}

extern "C" rvobj* __wrap__Z26load_named_model_from_slotiPKcii(sec_slot_handle slot,
                                                              const char* name, s32 id,
                                                              s32 translucent) {
  if (slot != OSSARY_VISITOR_SLOT)
    return __real__Z26load_named_model_from_slotiPKcii(slot, name, id, translucent);
  model_requests.push_back({slot, name, id});
  return get_rvobj_frame(id, nullptr);
}

namespace {

constexpr int SLOT = 3;
const char* const kVaultScript = R"(
table ossary_character_names string
  row "Kira"
end
table ossary_character_info_table int
  row 1
end
function stroll
  _load_ossary_character "Nobody"
end
)";

u32 fw(f32 f) { return std::bit_cast<u32>(f); }

struct monitor_words {  // the monitor's data after its header
  s32 wait, elapsed;
};

class VaultVisitor : public QuietGameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    art_requests.clear();
    model_requests.clear();
    data_ = {};
    ossary_pdata = &data_;
    script_ = load_text(SLOT, kVaultScript);
    ASSERT_NE(script_, nullptr);
  }
  void TearDown() override {
    stop_ossary_visitor();
    run_game_frames(2);
    ossary_pdata = nullptr;
    unload_script(SLOT);
  }

  // Runs frames until the process of the pid is gone, at most n; true when it went.
  static bool run_until_gone(s32 pid, s32 n) {
    for (s32 f = 0; f < n && find_rvproc_pid(pid); ++f) run_game_frames(1);
    return !find_rvproc_pid(pid);
  }

  static inline ossary_pdata_t data_;
  cmo* script_ = nullptr;
};

TEST_F(VaultVisitor, LoadsHiddenAtScaleOnePointSevenWithItsIds) {
  rvobj* v = load_ossary_character("KiRa");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(art_requests, std::vector<std::string>{"trv_kira.sec"});
  ASSERT_EQ(model_requests.size(), 1u);
  EXPECT_EQ(model_requests[0].name, "NPC");
  EXPECT_EQ(v->id, OSSARY_VISITOR_OBJECT_ID);
  EXPECT_TRUE(v->motion & RVOBJ_SCALE);
  EXPECT_EQ(v->scale.x, 1.7f);
  EXPECT_EQ(v->scale.y, 1.7f);
  EXPECT_EQ(v->scale.z, 1.7f);
  EXPECT_TRUE(v->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(v->ground_colls.get(), monk_ground_colls);
  rvpdata_anim* s = get_ossary_anim_pdata();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(item_check(&s->obj), as_rvhdr(v));
  EXPECT_EQ(s->cur.root_weight, 0.0f);
  EXPECT_EQ(s->cur.move_weight, 1.0f);
  EXPECT_EQ(s->cur.speed, 1.0f);
  rvproc* animation = find_rvproc_pid(OSSARY_VISITOR_ANIM_PID);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->entry.get(), &p_ossary_animate);

  // Missing art, or no vault: nothing is made.
  EXPECT_EQ(load_ossary_character("Nobody"), nullptr);
  EXPECT_EQ(model_requests.size(), 1u);
  EXPECT_EQ(get_ossary_anim_pdata(), s);
  ossary_pdata = nullptr;
  EXPECT_EQ(load_ossary_character("Kira"), nullptr);
  ossary_pdata = &data_;
  destroy_rvobj(v);
}

TEST_F(VaultVisitor, TheVisitorGoesWithHisAnimationWhenHisFunctionEnds) {
  rvobj* v = load_ossary_character("Kira");
  ASSERT_NE(v, nullptr);
  item visitor;
  item_set(&visitor, as_rvhdr(v));
  ASSERT_NE(start_ossary_visitor(v, 1), nullptr);
  ASSERT_TRUE(run_until_gone(OSSARY_VISITOR_PID, 10));
  // The function ran (its one command asked for Nobody's art), then the visitor went.
  EXPECT_EQ(art_requests, (std::vector<std::string>{"trv_kira.sec", "trv_nobody.sec"}));
  EXPECT_EQ(item_check(&visitor), nullptr);
  run_game_frames(1);
  EXPECT_EQ(find_rvproc_pid(OSSARY_VISITOR_ANIM_PID), nullptr);
  EXPECT_EQ(get_ossary_anim_pdata(), nullptr);
}

TEST_F(VaultVisitor, TheMonitorVisitsOnlyAtRestThenWaitsThreeToSixHundredTicks) {
  rvpdata_camera* cam = get_pdata_of_camera();
  ASSERT_NE(cam, nullptr);
  start_ossary_visitor_monitor();
  rvproc* monitor = find_rvproc_pid(OSSARY_MONITOR_PID);
  ASSERT_NE(monitor, nullptr);
  auto* m = reinterpret_cast<monitor_words*>(pdata_of_proc(monitor) + 1);
  // Not at rest: the monitor only counts.
  for (s32 f = 0; f < 5; ++f) {
    cam->flags &= u8(~CAMERA_AT_DESTINATION);
    run_game_frames(1);
  }
  EXPECT_TRUE(art_requests.empty());
  EXPECT_GE(m->elapsed, 4);
  // At rest the visit comes, runs its function and ends; then a new wait of 300 to 599.
  for (s32 f = 0; f < 10 && art_requests.size() < 2; ++f) {
    cam->flags |= CAMERA_AT_DESTINATION;
    run_game_frames(1);
  }
  EXPECT_EQ(art_requests, (std::vector<std::string>{"trv_kira.sec", "trv_nobody.sec"}));
  ASSERT_TRUE(run_until_gone(OSSARY_VISITOR_PID, 10));
  run_game_frames(2);
  EXPECT_GE(m->wait, 300);
  EXPECT_LE(m->wait, 599);
  EXPECT_LE(m->elapsed, 3);
  // No second visit before the wait has passed.
  for (s32 f = 0; f < 20; ++f) {
    cam->flags |= CAMERA_AT_DESTINATION;
    run_game_frames(1);
  }
  EXPECT_EQ(art_requests.size(), 2u);
}

// The calls, in the visitor's own process: they reach his object and animation; once he is gone
// they do nothing, and outside his process the object call answers 0.
rvobj* g_visitor = nullptr;
bool g_checked = false;

f32 p_calls() {
  rvobj* v = g_visitor;
  rvpdata_anim* s = get_ossary_anim_pdata();
  cmdscript* state = active_cmdscript;
  EXPECT_NE(state, nullptr);
  if (!state || !s) return -1.0f;
  call_command(522, {});
  EXPECT_EQ(state->reg[0], addr_to_word(v));
  call_command(523, {});
  EXPECT_EQ(state->reg[0], addr_to_word(s));
  v->pivot = {1.0f, 2.0f, 3.0f};  // a vector in console memory
  v->frame_flags |= RVOBJ_PIN_BONE;
  call_command(515, {addr_to_word(&v->pivot)});
  EXPECT_EQ(v->pos.x, 1.0f);
  EXPECT_EQ(v->pos.z, 3.0f);
  EXPECT_FALSE(v->frame_flags & RVOBJ_PIN_BONE);
  v->frame_flags |= RVOBJ_PIN_BONE;
  call_command(516, {fw(1.5f)});
  EXPECT_NEAR(v->ang.y, 1.5f, 1e-5f);
  EXPECT_FALSE(v->frame_flags & RVOBJ_PIN_BONE);
  call_command(517, {fw(0.25f)});
  EXPECT_EQ(v->root_heading[1], 0.25f);
  ossary_pdata->footstep_slot = 1;
  call_command(518, {3000, 0, fw(2.0f)});
  EXPECT_EQ(s->cur.speed, 2.0f);
  EXPECT_EQ(ossary_pdata->footstep_slot, 0);
  call_command(519, {3000, 0, 3});
  EXPECT_EQ(s->cur.speed, 3.0f);

  destroy_rvobj(v);
  ossary_pdata->footstep_slot = 1;
  state->reg[0] = 7;
  call_command(522, {});
  EXPECT_EQ(state->reg[0], 0u);
  call_command(515, {0});
  call_command(516, {fw(0.5f)});
  call_command(517, {fw(0.5f)});
  call_command(518, {3000, 0, fw(5.0f)});
  call_command(519, {3000, 0, 5});
  EXPECT_EQ(ossary_pdata->footstep_slot, 1);
  g_checked = true;
  return -1.0f;
}

TEST_F(VaultVisitor, TheCallsActOnTheRunningVisitorAndNothingOnceHeIsGone) {
  g_visitor = load_ossary_character("Kira");
  ASSERT_NE(g_visitor, nullptr);
  rvproc* p = start_ossary_visitor(g_visitor, 1);
  ASSERT_NE(p, nullptr);
  xfer_proc(p, p_calls);
  g_checked = false;
  ASSERT_TRUE(run_until_gone(OSSARY_VISITOR_PID, 5));
  EXPECT_TRUE(g_checked);
  static cmdscript outside;
  cmdscript_clear(&outside);
  active_cmdscript = &outside;
  outside.reg[0] = 7;
  call_command(522, {});
  EXPECT_EQ(outside.reg[0], 0u);
  active_cmdscript = nullptr;
}

}  // namespace
