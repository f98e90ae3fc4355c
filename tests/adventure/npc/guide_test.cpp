// guide_test.cpp -- the spirit guide on the started sample disc: when it comes it is an NPC of its
// own, shown around the guide's object with a ready model, that speaks a line as any NPC does;
// when it vanishes its NPC, its process and its animation process go with it. A story text without
// prompts answers by itself; a pending time progression shows its pictures and timed texts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "adventure/mission/mission.h"
#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/proc/services.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/adventure/mode_record.h"
#include "tests/game_started.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

const char* const kRegion = R"(
table wispel_npc int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int
  row 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
end
)";

constexpr s32 kScriptPid = 0x7777;

class SpiritGuide : public OnModeRecord<QuietGameOnSampleDisc> {
 protected:
  void SetUp() override {
    OnModeRecord::SetUp();
    if (HasFatalFailure()) return;
    script_ = load_text(3, kRegion);
    ASSERT_NE(script_, nullptr);
    record_.region_script = script_;
    rv_services.mode_of_play = &mode_;
    // The box's lines are recorded, not drawn.
    dialog_twod.make_line = [](s32, const char*, s32, s32) -> rvhdr* { return nullptr; };
  }
  void TearDown() override {
    destroy_rvprocs_pid(kScriptPid);
    destroy_rvprocs_pid(PID_TARVEL_DIALOG);
    npc_special_reset();
    if (rvobj* obj = as_rvobj(item_check(&record_.wispel_object))) destroy_rvobj(obj);
    dialog_twod_reset();
    OnModeRecord::TearDown();
  }
  // Runs `body` in a script's process until it ends (at most `limit` frames): true when it ended.
  static bool run(f32 (*body)(), s32 limit) {
    done = 0;
    if (!_create_rvproc_generic_bigstack(kScriptPid, 30, body, 16, nullptr)) return false;
    for (s32 i = 0; i < limit && !done; ++i) game_frame_logic();
    return done != 0;
  }

  static inline s32 done = 0;
  static inline rvobj* guide_object = nullptr;
  service_guard services_;
  s32 mode_ = MODE_OF_PLAY_ADVENTURE;
  cmo* script_ = nullptr;
};

TEST_F(SpiritGuide, ComesAsAnNpcThatSpeaksAndGoesWithIt) {
  ASSERT_TRUE(run(
      []() -> f32 {
        guide_object = tarvel_start_wispel(1.0f, 2.0f, 3.0f);
        done = 1;
        rvproc_die();
      },
      30));
  ASSERT_NE(guide_object, nullptr);
  tarvel_npc_struct* guide = find_npc_by_data(record_.wispel_npc);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(npc_model_object(guide), guide_object);
  EXPECT_TRUE(npc_model_is_ready(guide));
  EXPECT_EQ(guide->flags & (NPC_SHOWN | NPC_IN_WORLD), NPC_SHOWN | NPC_IN_WORLD);

  // A script gives it a line: the box is the guide's while it is up.
  g_active_npc = guide;
  rvproc* box = tarvel_set_dialog_text("Follow the river", nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(guide->flags & NPC_SPEAKING);
  rvhdr_destroy(&box->hdr);
  EXPECT_FALSE(guide->flags & NPC_SPEAKING);

  const void* row = guide->row;
  rvproc* process = guide->process;
  rvproc* anim = guide->pdata->anim_process;
  ASSERT_TRUE(run(
      []() -> f32 {
        tarvel_hide_wispel();
        done = 1;
        rvproc_die();
      },
      40));
  EXPECT_EQ(record_.wispel_npc, nullptr);
  EXPECT_EQ(find_npc_by_data(row), nullptr);
  EXPECT_EQ(npc_wispel_npc, nullptr);
  EXPECT_EQ(item_check(&record_.wispel_object), nullptr);
  EXPECT_FALSE(rvproc_lives(process));
  EXPECT_FALSE(rvproc_lives(anim));
}

// A story text without prompts answers by itself (3) after 100 ticks in the text window while
// the hero's process keeps its control body; one with an OK prompt waits for the player.
TEST_F(SpiritGuide, AStoryTextWithoutPromptsAnswersByItselfAfterAHundredTicks) {
  static s32 answer;
  static s32 flags;
  rvproc* hero = _create_rvproc_generic_tinystack(
      kScriptPid + 1, 20, []() -> f32 { return 1.0f; }, 16, nullptr);
  ASSERT_NE(hero, nullptr);
  rvproc_entry* const control = hero->entry.get();
  for (const s32 f : {0, TW_OK}) {
    // The held hero's process would be handed to the animation body: none here for the prompt.
    record_.hero_state_process = f == 0 ? hero : nullptr;
    flags = f;
    answer = -1;
    done = 0;
    ASSERT_TRUE(_create_rvproc_generic_bigstack(
        kScriptPid, 30,
        []() -> f32 {
          answer = display_tarvel_text(0x40001, flags, 0.1f, 0.25f, 0.5f);
          done = 1;
          rvproc_die();
        },
        16, nullptr));
    s32 frames = 0;
    for (; frames < 150 && !done; ++frames) game_frame_logic();
    if (f == 0) {
      EXPECT_EQ(done, 1);
      EXPECT_EQ(answer, 3);
      EXPECT_GE(frames, 100);
      EXPECT_LE(frames, 104);
      EXPECT_EQ(hero->entry.get(), control) << "the hero kept his control";
    } else {
      EXPECT_EQ(done, 0) << "a text with a prompt waits for its answer";
      destroy_rvprocs_pid(PID_TEXT_WINDOW);
      destroy_rvprocs_pid(kScriptPid);
    }
  }
  record_.hero_state_process = nullptr;
  rvhdr_destroy(&hero->hdr);
}

// A progression a story step left pending is shown at the region set-up's step: its pictures and
// its texts, from string table 4 (the information boxes' bank, loaded for them).
TEST_F(SpiritGuide, TheSetUpStepShowsThePendingProgression) {
  const adventure_section_scheme slots;
  tarvel_save_data.pending_age_progression = 3;
  done = 0;
  ASSERT_TRUE(_create_rvproc_generic_bigstack(
      kScriptPid, 30,
      []() -> f32 {
        SERVICE(tarvel_services, region_setup_step)("display_time_progression_images");
        done = 1;
        rvproc_die();
      },
      16, nullptr));
  // The third row's two texts (116 and 117) stand for 500 and 300 ticks over its two pictures.
  const std::string texts[2] = {"Snow falls on the valley for the fifth winter.",
                                "He is a boy no longer."};
  s32 shown[2] = {};
  bool pictures = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    game_frame_logic();
    rvproc* p = find_rvproc_pid(PID_TEXT_WINDOW);
    if (!p) continue;
    const auto* w = reinterpret_cast<const text_window_pdata*>(pdata_of_proc(p));
    for (s32 k = 0; k < 2; ++k) shown[k] += texts[k] == w->text ? 1 : 0;
    pictures = pictures || (get_artid_of_named_item_in_slot(0x60027, "TIME_PROGRESSION_A") &&
                            get_artid_of_named_item_in_slot(0x60027, "TIME_PROGRESSION_B"));
  }
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(pictures) << "the row's pictures come from its section in region 1's bundle";
  EXPECT_NEAR(shown[0], 500, 2);
  EXPECT_NEAR(shown[1], 300, 2);
  const char* first = get_string_by_id(0x40001);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "Meditate to let the hours pass.");  // the bank's second text
  tarvel_save_data.pending_age_progression = 0;
}

}  // namespace
