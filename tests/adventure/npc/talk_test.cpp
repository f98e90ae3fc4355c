// talk_test.cpp -- conversations without art: the NPC the hero faces, the dialog box typing into
// two lines through a recording 2D layer (10 pixels a character), its pace and the action button,
// the end of an interaction, the lip sync's keys and duration, the skip flag, the turns of a
// conversation through the cinematic events, story texts and the time-progression rows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adventure/hero/hero.h"
#include "adventure/mission/mission.h"
#include "finishers/nis/nis.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/proc/services.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/adventure/npc/npc_fixture.h"
#include "tests/combat/held_animation.h"

namespace {

constexpr f32 GLYPH_WIDTH = 10.0f;

class Talk : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    hvMemUserConfigInitMemSystem();
    rv_system_reset();
    rv_services.mode_of_play = &mode_;
    mode_ = MODE_OF_PLAY_ADVENTURE;
    dialog_twod.width = [](s32, const char* text) { return GLYPH_WIDTH * f32(std::strlen(text)); };
    dialog_twod.line_height = [](s32) { return 20.0f; };
    dialog_twod.make_line = [](s32, const char*, s32, s32) -> rvhdr* { return nullptr; };
    lip_sync_sound.play = [](s32 id) { return u32(id) + 1000u; };
    lip_sync_sound.playing = [](u32) { return true; };
    lip_sync_sound.stop = [](u32 handle) { stopped.push_back(handle); };
    stopped.clear();
    made_ = 0;
    nis_clear_event_list();
    record_.port = 0;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    hero_ = bare_object();
    ASSERT_TRUE(hero_);
    item_set(&record_.hero, as_rvhdr(hero_));
  }
  void TearDown() override {
    destroy_all_rvprocs();
    npc_hero_npc = nullptr;  // a record of the list, which the fixture deletes
    for (auto& a : npc_fast_anims) a = nullptr;
    for (void* b : blocks_) free_mem(b);
    blocks_.clear();
    dialog_twod_reset();
    lip_sync_sound_reset();
    NpcFixture::TearDown();
  }
  // An object record in the game's memory, with no frame or model.
  static rvobj* bare_object() {
    auto* o = reinterpret_cast<rvobj*>(get_rvhdr_generic(sizeof(rvobj)));
    if (o) std::memset(reinterpret_cast<u8*>(o) + sizeof(rvhdr), 0, sizeof(rvobj) - sizeof(rvhdr));
    return o;
  }
  // A shown NPC with a model object at (x, z) on the near list.
  tarvel_npc_struct* near_npc(f32 x, f32 z) {
    tarvel_npc_struct* npc = add_npc(row(x, z));
    npc->flags |= NPC_SHOWN | NPC_IN_WORLD;
    rvobj* obj = bare_object();
    obj->pos = {x, 0.0f, z};
    EXPECT_LT(made_, kModels);
    pdatas_[made_] = npc_process_data{};
    give_model(npc, obj, &pdatas_[made_++]);
    if (!npc_manager_pdata) npc_manager_start();
    npc_manager_pdata->near_list.push_back(npc);
    return npc;
  }
  // A near NPC whose model is ready: an animation process (idle) posing its object, standing in
  // animation 1000 (30 frames); 1001 is a talking animation of 40 frames.
  tarvel_npc_struct* ready_npc(f32 x, f32 z) {
    if (!npc_fast_anims[0]) {
      npc_fast_anims[0] = held_animation(30, &blocks_);
      npc_fast_anims[1] = held_animation(40, &blocks_);
      cmd_mode_services.npc_fast_anims = [] { return anim_table{npc_fast_anims, NPC_FAST_ANIMS}; };
    }
    tarvel_npc_struct* npc = near_npc(x, z);
    rvpdata_anim* a = nullptr;
    rvproc* p = create_rvproc_anim(0x5002, p_anim_idle, &a);
    EXPECT_TRUE(p && a);
    if (!p || !a) return npc;
    item_set(&a->obj, as_rvhdr(npc_model_object(npc)));
    npc->pdata->anim_process = p;
    item_set(&npc->pdata->anim, as_rvhdr(a));
    npc->row->stand_anim = 1000;
    set_anim_script(a, get_animation(1000), ANIM_MODE_LOOP);
    return npc;
  }
  static const anim_script* playing(const tarvel_npc_struct* npc) {
    return npc_playing_anim(npc, nullptr);
  }
  static rvproc_entry* anim_body(const tarvel_npc_struct* npc) {
    return npc->pdata->anim_process->entry.get();
  }
  // A dialog record typing `text` at `speed` ticks a character, outside any process.
  dialog_pdata* dialog(const char* text, s32 speed) {
    d_ = {};
    d_.font = DIALOG_FONT;
    d_.print_speed = speed;
    d_.word_end = -1;
    std::snprintf(d_.text, sizeof d_.text, "%s", text);
    return &d_;
  }
  // Runs the typing to its wait for the lip sync; the ticks it slept.
  f32 type_all(dialog_pdata* d) {
    f32 slept = 0.0f;
    while (d->phase == 0) {
      const f32 s = dialog_step(d);
      if (d->phase == 0) slept += s;
    }
    return slept;
  }

  service_guard guard_;
  s32 mode_ = 0;
  rvobj* hero_ = nullptr;
  dialog_pdata d_ = {};
  std::vector<void*> blocks_;
  static inline std::vector<u32> stopped;
  // The NPCs' process data, in the low arena as the handles need.
  static constexpr int kModels = 8;
  static inline npc_process_data pdatas_[kModels];
  int made_ = 0;
  static inline s32 waited = 0;
};

// ---- The talk target ------------------------------------------------------------------------

TEST_F(Talk, TheNearestNpcInFrontIsTalkedToAndATieGoesToTheEarlierOne) {
  hero_->ang.y = 0.0f;  // facing +z
  f32 d = 0.0f, a = 0.0f;
  EXPECT_EQ(tarvel_check_possible_interact_with_npc(&d, &a), nullptr);
  EXPECT_EQ(d, 1000.0f);
  EXPECT_FLOAT_EQ(a, 2.0f * float(M_PI));
  tarvel_npc_struct* left = near_npc(-1.0f, 1.0f);
  tarvel_npc_struct* right = near_npc(1.0f, 1.0f);  // the same distance and angle
  near_npc(0.0f, 4.0f);                             // straight ahead but farther: 4 > 1.41 + 0.79
  EXPECT_EQ(tarvel_check_possible_interact_with_npc(&d, &a), left);
  EXPECT_NEAR(d, std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(a, float(M_PI) / 4.0f, 1e-5f);
  std::swap(npc_manager_pdata->near_list[0], npc_manager_pdata->near_list[1]);
  EXPECT_EQ(tarvel_check_possible_interact_with_npc(&d, &a), right);
  right->model_ready = 0;  // a model that is not ready is never a target
  left->model_ready = 0;
  EXPECT_NEAR((tarvel_check_possible_interact_with_npc(&d, &a), d), 4.0f, 1e-5f);
  EXPECT_NEAR(a, 0.0f, 1e-3f);
}

// ---- The dialog box -------------------------------------------------------------------------

TEST_F(Talk, WordsWrapAt500PixelsAndTheSecondLineMovesUp) {
  // Words of 9 characters (90 pixels, 100 with their space): five fill a line.
  std::string text;
  for (char c = 'a'; c < 'a' + 12; ++c) text += std::string(9, c) + " ";
  dialog_pdata* d = dialog(text.c_str(), 0);
  type_all(d);
  // Line 0 took words 1-5, line 1 words 6-10; the 11th scrolled line 1 up into line 0.
  EXPECT_EQ(std::string(d->line_text[0]), "fffffffff ggggggggg hhhhhhhhh iiiiiiiii jjjjjjjjj ");
  EXPECT_EQ(std::string(d->line_text[1]), "kkkkkkkkk lllllllll ");
  EXPECT_EQ(d->line_text[2][0], 0);
  EXPECT_EQ(d->current_line, 1);
}

TEST_F(Talk, AWordWiderThanTheBoxIsCutAtItsEdge) {
  const std::string wide(60, 'w');  // 600 pixels
  dialog_pdata* d = dialog(("hi " + wide).c_str(), 0);
  type_all(d);
  EXPECT_EQ(std::string(d->line_text[0]), "hi ");
  EXPECT_EQ(std::string(d->line_text[1]), std::string(50, 'w') + " ");  // 500 pixels of it
  EXPECT_EQ(d->phase, 1) << "the typing went on past the word";
}

TEST_F(Talk, TheActionButtonTypesTheRestOfTheLineAndTheNextLineKeepsThePace) {
  std::string text;
  for (char c = 'a'; c < 'a' + 7; ++c) text += std::string(9, c) + " ";
  dialog_pdata* d = dialog(text.c_str(), 3);
  EXPECT_EQ(dialog_step(d), 3.0f);  // "a", then three ticks
  d->advance = 1;
  // The rest of line 0 comes at once; the first character of line 1 waits again.
  EXPECT_EQ(dialog_step(d), 3.0f);
  EXPECT_EQ(std::strlen(d->line_text[0]), 50u);
  EXPECT_EQ(std::string(d->line_text[1]), "f");
  EXPECT_EQ(d->advance, 0);

  // In a running dialog the button also asks for the conversation to be skipped.
  tarvel_npc_struct* npc = near_npc(0.0f, 1.0f);
  g_active_npc = npc;
  ASSERT_TRUE(tarvel_set_dialog_text("Hello there", nullptr));
  conversation_action_button();
  rvproc* p = find_rvproc_pid(PID_TARVEL_DIALOG);
  ASSERT_TRUE(p);
  const auto* live = reinterpret_cast<const dialog_pdata*>(pdata_of_proc(p));
  EXPECT_EQ(live->advance, 1);
  EXPECT_TRUE(record_.state_flags & TARVEL_SKIP_CONVERSATION);
  EXPECT_TRUE(npc->flags & NPC_SPEAKING);  // the box is the NPC's
  rvhdr_destroy(&p->hdr);
  EXPECT_FALSE(npc->flags & NPC_SPEAKING);  // until it goes
}

TEST_F(Talk, ThePaceIsThreeTicksWithoutLipSyncAndNoneWithAnEmptyOne) {
  tarvel_npc_struct* npc = near_npc(0.0f, 1.0f);
  g_active_npc = npc;
  const lip_sync_key empty[] = {{0.0f, -1}};
  const lip_sync_key long_keys[] = {{0.0f, 1}, {10.0f, -1}};  // 600 ticks
  const lip_sync_key short_keys[] = {{0.0f, 1}, {0.5f, -1}};  // 30 ticks over 4 characters
  struct row {
    const lip_sync_key* keys;
    s32 speed;
  } rows[] = {{nullptr, 3}, {empty, 0}, {long_keys, 10}, {short_keys, 8}};
  for (const row& r : rows) {
    rvproc* p = tarvel_set_dialog_text("abcd", r.keys);
    ASSERT_TRUE(p);
    auto* d = reinterpret_cast<dialog_pdata*>(pdata_of_proc(p));
    EXPECT_EQ(d->print_speed, r.speed);
    if (r.speed == 0) {
      EXPECT_EQ(type_all(d), 0.0f) << "typed without pauses";
    } else if (r.speed == 3) {
      EXPECT_EQ(type_all(d), 12.0f);
    }
    rvhdr_destroy(&p->hdr);
  }
  npc->flags &= ~NPC_SHOWN;  // a hidden NPC gets no box
  EXPECT_EQ(tarvel_set_dialog_text("abcd", nullptr), nullptr);
  mode_ = MODE_OF_PLAY_ARCADE;  // an arcade fight's box has no speaker
  rvproc* p = tarvel_set_dialog_text("abcd", nullptr);
  ASSERT_TRUE(p);
  EXPECT_EQ(reinterpret_cast<dialog_pdata*>(pdata_of_proc(p))->speaker, nullptr);
  mode_ = MODE_OF_PLAY_MENUS;
  EXPECT_EQ(tarvel_set_dialog_text("abcd", nullptr), nullptr);
}

TEST_F(Talk, ATimedTextTakesItsPaceFromItsDurationAndALongTextIsCut) {
  const std::string long_text(1500, 'x');
  rvproc* p = create_dialog_proc(nullptr, long_text.c_str(), 3);
  ASSERT_TRUE(p);
  auto* d = reinterpret_cast<dialog_pdata*>(pdata_of_proc(p));
  EXPECT_EQ(std::strlen(d->text), size_t(DIALOG_TEXT - 1));
  std::strcpy(d->text, "abcdefghij");
  const s32 cases[][2] = {{50, 5}, {5, 2}, {500, 10}};
  for (const auto& c : cases) {
    calc_print_speed_for_nis_dialog(p, c[0]);
    EXPECT_EQ(d->print_speed, c[1]);
    EXPECT_EQ(d->ticks_left, c[0]);
    EXPECT_EQ(d->timed, 1);
  }
}

// ---- The interaction's end ------------------------------------------------------------------

TEST_F(Talk, EndingAnInteractionForgetsTheHerosPreviousPositionAndReleasesTheNpc) {
  tarvel_npc_struct* npc = near_npc(0.0f, 1.0f);
  npc->flags |= NPC_ENGAGED | NPC_KEEP_SHOWN | NPC_IGNORE_EVENTS | NPC_INTERIOR;
  g_active_npc = npc;
  record_.conversation_target = npc->row;
  tarvel_push_game_mode(TGM_NPC);
  record_.state_flags |= TARVEL_SKIP_CONVERSATION;
  old_hero_position = RVVECTOR{3.0f, 1.0f, 4.0f};
  tarvel_end_npc_interaction();
  EXPECT_EQ(old_hero_position.y, 500.0f);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
  EXPECT_FALSE(record_.state_flags & TARVEL_SKIP_CONVERSATION);
  EXPECT_EQ(npc->flags & (NPC_ENGAGED | NPC_KEEP_SHOWN | NPC_IGNORE_EVENTS), 0u);
  EXPECT_EQ(conversation_target(), nullptr);
  // In event 7 the NPC stays kept shown and ignoring events.
  npc->flags |= NPC_ENGAGED | NPC_KEEP_SHOWN | NPC_IGNORE_EVENTS;
  npc->event = NPC_EV_OVERRIDE;
  tarvel_end_npc_interaction();
  EXPECT_EQ(npc->flags & (NPC_ENGAGED | NPC_KEEP_SHOWN | NPC_IGNORE_EVENTS),
            NPC_KEEP_SHOWN | NPC_IGNORE_EVENTS);
}

TEST_F(Talk, TheInteractionStepsTheHeroToTheStandOffWhileBothTurnToFaceEachOther) {
  tarvel_npc_struct* npc = near_npc(0.0f, 0.0f);  // its row faces +z, toward the hero
  npc->model_ready = 0;
  hero_->pos = {0.0f, 0.0f, 3.0f};
  hero_->ang.y = 0.0f;  // facing away: half a turn to go
  interaction_pdata d = {};
  d.npc = npc->row;
  d.separating = d.turning = 1;
  d.stand_off = 1.5f;
  d.ticks_left = SEPARATION_TICKS;
  s32 ticks = 0;
  while (interaction_step(&d)) {
    ++ticks;
    if (ticks == 10) {
      EXPECT_NEAR(hero_->pos.z, 3.0f - 10 * SEPARATION_STEP, 1e-4f);
    }
    ASSERT_LT(ticks, 100);
  }
  EXPECT_EQ(ticks + 1, SEPARATION_TICKS);  // the last separating tick ends it: both have turned
  EXPECT_NEAR(hero_->pos.z, 1.5f, 1e-4f);
  EXPECT_NEAR(std::fabs(hero_->ang.y), float(M_PI), 1e-4f);
  EXPECT_NEAR(npc->row->heading, 0.0f, 1e-6f);
  EXPECT_EQ(d.separating, 0);
}

// ---- Lip sync -------------------------------------------------------------------------------

TEST_F(Talk, LipSyncKeysStepTheMouthAtSixtyTicksASecond) {
  tarvel_npc_struct* npc = near_npc(0.0f, 1.0f);
  ani_texture_control& mouth = *get_ani_texture_control();
  mouth.current_frame = -1.0f;
  npc->pdata->mouth = &mouth;
  const lip_sync_key keys[] = {{0.0f, 2}, {0.1f, 0}, {0.25f, -1}};
  rvproc* p = start_lip_sync(npc, 77, keys);
  ASSERT_TRUE(p);
  auto* d = reinterpret_cast<lip_sync_pdata*>(pdata_of_proc(p));
  std::vector<f32> frames;
  s32 ticks = 0;
  while (lip_sync_step(d)) {
    frames.push_back(mouth.current_frame);
    ++ticks;
  }
  ASSERT_EQ(ticks, 15);  // ended at tick 15
  EXPECT_EQ(frames[0], 2.0f);
  EXPECT_EQ(frames[5], 2.0f);
  EXPECT_EQ(frames[6], 0.0f);
  EXPECT_EQ(d->sound, 1077u);  // the sound's handle replaced its id
  EXPECT_TRUE(stopped.empty()) << "the keys ended it, not a stop";
}

TEST_F(Talk, TheDurationIsTheEndingKeysTimeInRefreshes) {
  const lip_sync_key keys[] = {{0.0f, 2}, {0.1f, 0}, {0.25f, -1}};
  const lip_sync_key negative[] = {{-1.0f, -1}};
  EXPECT_FLOAT_EQ(duration_of_lip_sync(keys), 15.0f);
  EXPECT_EQ(duration_of_lip_sync(negative), 0.0f);
  EXPECT_EQ(duration_of_lip_sync(nullptr), 0.0f);
  rv_services.refresh_rate = [] { return 50; };
  EXPECT_FLOAT_EQ(duration_of_lip_sync(keys), 12.5f);
}

TEST_F(Talk, TheSkipFlagSilencesEveryLipSyncWithinATick) {
  tarvel_npc_struct* npc = near_npc(0.0f, 1.0f);
  npc->has_process = 1;
  g_active_npc = npc;
  ani_texture_control& mouth = *get_ani_texture_control();
  npc->pdata->mouth = &mouth;
  const lip_sync_key keys[] = {{0.0f, 3}, {5.0f, -1}};
  // A script's process waits for its line; the line's lip syncs run beside it.
  rvproc* waiter = _create_rvproc_generic_bigstack(
      0x4444, 40,
      [] {
        npc_wait_for_dialog();
        waited = 1;
        return -1.0f;
      },
      0, nullptr);
  ASSERT_TRUE(waiter);
  waited = 0;
  start_lip_sync(npc, 5, keys);
  start_lip_sync(npc, 6, keys);
  npc->flags |= NPC_SPEAKING;
  rvproc_dispatch();
  rvproc_dispatch();
  EXPECT_EQ(mouth.current_frame, 3.0f);
  EXPECT_EQ(waited, 0);
  record_.state_flags |= TARVEL_SKIP_CONVERSATION;
  rvproc_dispatch();
  EXPECT_EQ(waited, 1);
  EXPECT_EQ(find_rvproc_pid(PID_LIP_SYNC), nullptr);
  EXPECT_EQ(find_rvproc_pid(PID_WAIT_FOR_DIALOG), nullptr);
  EXPECT_EQ(stopped.size(), 2u);
  EXPECT_EQ(mouth.current_frame, 0.0f);  // the mouths closed
}

TEST_F(Talk, ALineOfAnEngagedNpcThatStopsSpeakingEndsItsLipSync) {
  tarvel_npc_struct* npc = near_npc(0.0f, 1.0f);
  npc->flags |= NPC_ENGAGED | NPC_SPEAKING;
  const lip_sync_key keys[] = {{0.0f, 3}, {5.0f, -1}};
  auto* d = reinterpret_cast<lip_sync_pdata*>(pdata_of_proc(start_lip_sync(npc, 9, keys)));
  EXPECT_EQ(lip_sync_step(d), 1);
  npc->flags &= ~NPC_SPEAKING;
  EXPECT_EQ(lip_sync_step(d), 0);
  EXPECT_EQ(stopped, std::vector<u32>{1009u});
}

// ---- Conversations --------------------------------------------------------------------------

TEST_F(Talk, AConversationOfModesZeroTwoZeroSignalsItsEventsInOrder) {
  tarvel_npc_struct* npc = near_npc(0.0f, 1.0f);
  g_active_npc = npc;
  conversation_init(0);
  std::vector<s32> seen;
  const auto collect = [&seen] {
    for (s32 e = 0; e < 8; ++e)
      if (nis_event_is_set(e) && std::find(seen.begin(), seen.end(), e) == seen.end())
        seen.push_back(e);
  };
  npc_play_conversation_part(1, 0, 0);
  collect();
  npc_play_conversation_part(2, 0, 2);  // the hero speaks: the NPC's side waits for event 3
  collect();
  EXPECT_EQ(seen, (std::vector<s32>{0, 1, 2}));
  hero_conversation_turn();  // the hero's script takes its turn
  collect();
  npc_play_conversation_part(3, 0, 0);
  collect();
  EXPECT_EQ(seen, (std::vector<s32>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(record_.conversation.event_counter, 6);
  conversation_term();
  EXPECT_EQ(record_.conversation.speaker_mode, 0);
  EXPECT_EQ(record_.conversation.event_counter, 0);
}

// The region's dialog table (row 1: a line without speech) and a talking animation table.
dialog_row g_lines[2] = {{0, -1, {}}, {1, -1, {}}};
dialog_anim_row g_talking[1] = {{1001, 0, 1.0f}};
tarvel_map_data g_map;
s32 g_turn_over = 0;

TEST_F(Talk, ASpeakerPlaysItsTalkingAnimationWhileItSpeaksAndItsTurnEndsWithTheLine) {
  tarvel_npc_struct* npc = ready_npc(0.0f, 1.0f);
  tarvel_npc_struct* hero = ready_npc(0.0f, -1.0f);
  npc_hero_npc = hero;
  set_anim_script(npc_anim_data(hero), get_animation(1001), ANIM_MODE_HOLD);  // was talking
  table(g_lines, 6, 2, "dialog");
  table(g_talking, 7, 1, "talking");
  g_map = {};
  g_map.dialog_sequences = addr_to_word(g_lines);
  record_.map_data = &g_map;
  record_.letterbox = 1;
  conversation_init(3);  // the camera not on the speakers yet
  g_active_npc = npc;
  npc->flags |= NPC_SPEAKING;  // as the line's box does while it is up
  g_turn_over = 0;
  ASSERT_TRUE(_create_rvproc_generic_bigstack(
      0x4444, 40,
      [] {
        npc_play_conversation_part(1, addr_to_word(g_talking), 0);
        g_turn_over = 1;
        return -1.0f;
      },
      0, nullptr));
  for (int i = 0; i < 4; ++i) rvproc_dispatch();
  // The hero listens in his stand animation; the speaker's own process no longer animates it.
  EXPECT_EQ(anim_body(hero), p_animate);
  EXPECT_EQ(playing(hero), get_animation(1000));
  EXPECT_EQ(anim_body(npc), p_anim_idle);
  EXPECT_EQ(playing(npc), get_animation(1001)) << "the speaker plays its talking animation";
  EXPECT_TRUE(nis_event_is_set(0));
  EXPECT_FALSE(nis_event_is_set(1));
  EXPECT_EQ(g_turn_over, 0);

  npc->flags &= ~NPC_SPEAKING;  // the box went
  for (int i = 0; i < 4; ++i) rvproc_dispatch();
  EXPECT_EQ(playing(npc), get_animation(1000)) << "back to what it played before the line";
  EXPECT_EQ(npc->dialog_anims, 0u);
  EXPECT_EQ(g_turn_over, 1);
  EXPECT_TRUE(nis_event_is_set(1)) << "the hero's side may go on";
  EXPECT_EQ(record_.conversation.event_counter, 2);
  record_.map_data = nullptr;
}

TEST_F(Talk, ALineOfARowOutsideTheDialogTableIsNotSpoken) {
  tarvel_npc_struct* npc = ready_npc(0.0f, 1.0f);
  table(g_lines, 6, 2, "dialog");
  g_map = {};
  g_map.dialog_sequences = addr_to_word(g_lines);
  record_.map_data = &g_map;
  record_.letterbox = 1;
  g_active_npc = npc;
  EXPECT_EQ(npc_dialog_row(1), &g_lines[1]);
  for (s32 bad : {2, 1000, -1}) {
    EXPECT_EQ(npc_dialog_row(bad), nullptr) << bad;
    npc_play_dialog_and_anim_sequence(bad, addr_to_word(g_talking));
    EXPECT_EQ(npc->dialog_anims, 0u) << "nothing of the line was done";
    EXPECT_EQ(find_rvproc_pid(PID_WAIT_FOR_DIALOG), nullptr);
  }
  npc_set_random_dialog_and_anim_sequence(7, 0);
  npc_play_random_dialog_sequence();
  EXPECT_EQ(record_.random_line_count, 0);
  record_.map_data = nullptr;
}

// A line with speech starts its sound's lip sync; the same row picked as a random line is only
// shown.
TEST_F(Talk, ARandomLineIsShownWithoutSpeechOrLipSync) {
  static const lip_sync_key keys[] = {{0.0f, 1}, {0.5f, -1}};
  tarvel_npc_struct* npc = ready_npc(0.0f, 1.0f);
  npc->has_process = 1;
  g_lines[0] = {0, 9, keys};
  table(g_lines, 6, 2, "dialog");
  g_map = {};
  g_map.dialog_sequences = addr_to_word(g_lines);
  record_.map_data = &g_map;
  record_.letterbox = 1;
  g_active_npc = npc;
  for (const bool random : {true, false}) {
    if (random) {
      npc_set_random_dialog_and_anim_sequence(0, 0);
      npc_play_random_dialog_sequence();
    } else {
      npc_play_dialog_and_anim_sequence(0, 0);
    }
    EXPECT_NE(find_rvproc_pid(PID_WAIT_FOR_DIALOG), nullptr) << "the line is under way";
    EXPECT_EQ(find_rvproc_pid(PID_LIP_SYNC) != nullptr, !random);
    destroy_rvprocs_pid(PID_LIP_SYNC);
    destroy_rvprocs_pid(PID_WAIT_FOR_DIALOG);
    destroy_rvprocs_pid(PID_TARVEL_DIALOG);
  }
  g_lines[0] = {0, -1, {}};
  record_.map_data = nullptr;
}

TEST_F(Talk, RandomLinesKeepTwentyAtMost) {
  for (s32 k = 0; k < 25; ++k) npc_set_random_dialog_and_anim_sequence(k, 0);
  EXPECT_EQ(record_.random_line_count, RANDOM_LINES);
  EXPECT_EQ(record_.random_lines[19].row, 19);
}

// ---- Story texts and the time-progression pictures --------------------------------------------

TEST_F(Talk, AStoryTextWithoutPromptsAnswersByItselfAfterAHundredTicks) {
  record_.port = 1;
  struct row {
    s32 flags;
    s32 timeout;
  } rows[] = {{0, 100}, {1, -1}, {2, -1}};
  for (const row& r : rows) {
    display_tarvel_text(0x10001, r.flags, 0.1f, 0.25f, 0.5f);
    rvproc* p = find_rvproc_pid(PID_TEXT_WINDOW);
    ASSERT_TRUE(p);
    const auto* w = reinterpret_cast<const text_window_pdata*>(pdata_of_proc(p));
    EXPECT_EQ(w->timeout, r.timeout);
    EXPECT_EQ(w->flags, r.flags);
    EXPECT_EQ(w->priority, 36);
    EXPECT_EQ(w->colour, 0xc8c8c8ffu);
    EXPECT_EQ(w->font, 6);
    EXPECT_EQ(w->port, 1);
    EXPECT_EQ(w->art_slot, 0x60030);
    EXPECT_EQ(w->button_map.get(), static_cast<const void*>(text_window_charmap));
    EXPECT_EQ(w->x, s32(0.1f * f32(screen_width)));
    EXPECT_EQ(w->y, s32(f32(screen_height) - 0.25f * f32(screen_height)));
    rvhdr_destroy(&p->hdr);
  }
}

TEST_F(Talk, TimeProgressionRowTwoShowsItsTextsForFiveHundredAndThreeHundredTicks) {
  for (s32 r = 0; r < AGE_PROGRESSION_ROWS; ++r) {
    const age_progression_row& row = age_progression_table[r];
    EXPECT_EQ(row.first_text, 112 + 2 * r);
    EXPECT_EQ(row.second_text, 113 + 2 * r);
    EXPECT_EQ(row.first_ticks, r == 2 ? 500 : 450);
    EXPECT_EQ(row.second_ticks, r == 2 ? 300 : 450);
    EXPECT_FLOAT_EQ(row.x, 0.05f);
    EXPECT_FLOAT_EQ(row.y, 0.84f);
    EXPECT_FLOAT_EQ(row.width, 0.9f);
  }
  set_age_progression(3);
  EXPECT_EQ(tarvel_save_data.pending_age_progression, 3);
  set_age_progression(0);
}

}  // namespace
