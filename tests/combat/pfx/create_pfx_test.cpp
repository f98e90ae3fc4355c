/*
 * Calls create_pfx with hand-filled parameter records and checks what comes out: the effect, its
 * first emitter, its kill and spawn instructions, its process and the item that points at it.
 * plain_record supplies a working base, and each test switches on only the fields it is about.
 * Effects are counted through pfx_render_list and processes are looked up by pid, so a refused or
 * failed call can be shown to leave nothing behind.
 */
#include "combat/pfx/create_pfx.h"

#include <gtest/gtest.h>

#include "kernel/mem/game_heaps.h"
#include "tests/scene/pfx/pfx_fixture.h"

namespace {

constexpr s32 kObjId = 0xA00C, kPid = 0xA015;

f32 p_run() { return 1.0f; }

// Ages and a shaded texture frame: the flags a texture animation needs.
pfx_params plain_record() {
  // Zeroing first leaves setup, flags, kill planes and life off, so a test sees only the options
  // it sets itself.
  pfx_params r = {};
  r.render_mask = PFX_RF_POSITION | PFX_RF_COLOR | PFX_RF_SHADER;
  r.property_mask = PFX_PF_VELOCITY | PFX_PF_AGE;
  r.vector = {0.0f, -0.002f, 0.0f};
  r.global_size = 0.2f;
  // The fractional 110.5 is deliberate: the effect's whole-number colour must hold 110.
  r.color[0] = 120.0f, r.color[1] = 110.5f, r.color[2] = 100.0f, r.color[3] = 255.0f;
  r.emit_rate = 150;
  r.max_particles = 100;
  r.emit_quota = 7;
  // These words also feed a derived lifetime: 16 frames at speed 2 give 16 * 2 - 1 = 31 in the
  // kill test.
  r.anim_width = 64, r.anim_frame[0] = 16, r.anim_frame[1] = 16, r.anim_frames = 16;
  r.anim_speed = 2.0f;
  r.anim_mode = 1;
  return r;
}

bool setup_ran = false;
// Leaves two traces, a flag outside the effect and a state bit inside it, so the test sees both
// that the callback ran and that its change survived the rest of the creation.
void note_setup(pfx_effect* e) {
  setup_ran = true;
  e->state |= PFX_STATE_KEEP_RESERVATION;
}

class CreatePfxTest : public PfxObjTest {
 protected:
  // Walks the global render list, so the count covers effects from every call in the test, not
  // just the latest.
  static s32 live_effects() {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&pfx_render_list); node; node = next_rvptr(node)) ++n;
    return n;
  }
};

TEST_F(CreatePfxTest, NoRecordGivesNullAndDoesNothing) {
  pfx_params r = plain_record();
  item out = {};
  pfx* first = create_pfx(kObjId, kPid, p_run, 0, &out, &r);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(item_check(&out), &first->hdr);
  // The different pid lets the last check tell this call's process from the one the first effect
  // owns.
  EXPECT_EQ(create_pfx(kObjId, kPid + 1, p_run, 0, &out, nullptr), nullptr);
  EXPECT_EQ(item_check(&out), &first->hdr);  // left as it was
  EXPECT_EQ(live_effects(), 1);
  EXPECT_EQ(find_rvproc_pid(kPid + 1), nullptr);
}

TEST_F(CreatePfxTest, ThePlainRecordFillsTheEffect) {
  pfx_params r = plain_record();
  r.setup = note_setup;
  setup_ran = false;
  item out = {};
  // Asks for 64 bytes of user data, which the loop further down expects to be all zero.
  pfx* p = create_pfx(kObjId, kPid, p_run, 64, &out, &r, "C - test smoke");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(setup_ran);
  const pfx_effect& e = p->effect;
  EXPECT_TRUE(e.state & PFX_STATE_KEEP_RESERVATION);
  EXPECT_TRUE(p->flags & PFX_OBJ_ACTIVE);
  EXPECT_STREQ(e.name.get(), "C - test smoke");
  EXPECT_STREQ(pfx_built(p)->label.get(), "C - test smoke");
  EXPECT_EQ(pfx_built(p)->built, 1u);
  EXPECT_EQ(pfx_built(p)->has_program, 0u);
  EXPECT_EQ(e.max_particles, 100);
  EXPECT_EQ(e.field_200.y, -0.002f);
  // Without per-particle size every particle has the record's size.
  EXPECT_TRUE(e.render_options & PFX_RO_GLOBAL_SIZE);
  EXPECT_EQ(e.global_size, 0.2f);
  EXPECT_TRUE(e.render_options & PFX_RO_GLOBAL_COLOR);
  EXPECT_EQ(e.global_color.r, 120);
  EXPECT_EQ(e.global_color.g, 110);
  EXPECT_EQ(e.global_color.a, 255);
  const pfx_emitter_rec* emitter = pfx_get_emitter(const_cast<pfx_effect*>(&e), 0);
  EXPECT_EQ(emitter->rate, 150.0f);
  EXPECT_EQ(emitter->births_per_cycle, 7);
  EXPECT_FALSE(emitter->flags & PFX_EMITTER_COMPILED);
  EXPECT_EQ(e.behavior_count, 0);
  EXPECT_EQ(e.texanim.frame_count, 16);
  EXPECT_EQ(e.texanim.mode, 1);
  EXPECT_EQ(pfx_get_emitter_obj(p, 0), nullptr);  // not bound
  const u8* user = static_cast<const u8*>(pfx_user_data(p));
  for (s32 i = 0; i < 64; ++i) ASSERT_EQ(user[i], 0) << i;
  rvproc* process = find_rvproc_pid(kPid);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(item_check(&p->process), &process->hdr);

  // Per-particle size turns the record's size off.
  r.render_mask |= PFX_RF_SIZE;
  // Made while the first effect is still alive and without a label, so the name falls back to
  // PFX_DEFAULT_LABEL.
  pfx* sized = create_pfx(kObjId, kPid, p_run, 0, nullptr, &r);
  ASSERT_NE(sized, nullptr);
  EXPECT_FALSE(sized->effect.render_options & PFX_RO_GLOBAL_SIZE);
  EXPECT_STREQ(sized->effect.name.get(), PFX_DEFAULT_LABEL);
}

TEST_F(CreatePfxTest, FlagBitsCompileAndLeaveTheTextureToTheCaller) {
  pfx_params r = plain_record();
  r.flags = PFX_PARAMS_COMPILE | PFX_PARAMS_NO_TEXTURE;
  pfx* p = create_pfx(kObjId, kPid, p_run, 0, nullptr, &r);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(pfx_get_emitter(&p->effect, 0)->flags & PFX_EMITTER_COMPILED);
  EXPECT_EQ(p->effect.texanim.frame_count, 0);  // the animation words are not applied
  EXPECT_EQ(p->effect.texanim.frames.get(), nullptr);
}

TEST_F(CreatePfxTest, BindingMakesTheEmitterObjectAndItsFailureLeavesNothing) {
  pfx_params r = plain_record();
  r.flags = PFX_PARAMS_BIND;
  item out = {};
  pfx* p = create_pfx(kObjId, kPid, p_run, 0, &out, &r);
  ASSERT_NE(p, nullptr);
  rvhdr* obj = pfx_get_emitter_obj(p, 0);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(as_rvobj(obj)->id, kObjId);
  // Destroying the effect must also take it off the render list; the count of 1 further down
  // relies on that.
  rvhdr_destroy(&p->hdr);
  EXPECT_EQ(first_rvhdr(&pfx_render_list), nullptr);

  // No object can be made: the half-made effect and its process go, the Item is cleared.
  pfx_params unbound = plain_record();
  pfx* other = create_pfx(kObjId, kPid, p_run, 0, &out, &unbound);  // the Item holds it
  ASSERT_NE(other, nullptr);
  // Without its heap no object can be allocated, so binding fails partway through. The heap is put
  // back straight after the call, before any check.
  _hvMemHeap* heap = rvobj_heap;
  rvobj_heap = nullptr;
  pfx* failed = create_pfx(kObjId, kPid + 1, p_run, 0, &out, &r);
  rvobj_heap = heap;
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(item_check(&out), nullptr);
  // The one left is the unbound effect: the failed call clears the item that pointed at it but
  // does not destroy it.
  EXPECT_EQ(live_effects(), 1);
  // The process is looked for only after a frame has run, which gives its removal time to finish.
  frame();
  EXPECT_EQ(find_rvproc_pid(kPid + 1), nullptr);
}

TEST_F(CreatePfxTest, KillPlanesAndParticleLifeAddTheirInstructions) {
  struct Case {
    s32 planes[3];
    s32 life;
    s32 kills;  // kill instructions in all
    f32 killed_above;
  };
  // Each enabled plane adds one kill instruction and a nonzero life adds one more: planes {0, 1,
  // 0} with life 40 give 1 + 1 = 2. PFX_LIFE_OF_ANIMATION takes its limit from the texture
  // animation, 31 here.
  const Case cases[] = {
      {{1, 0, 1}, 0, 2, 0.0f},
      {{0, 1, 0}, 40, 2, 40.0f},
      {{0, 0, 0}, PFX_LIFE_OF_ANIMATION, 1, 16 * 2.0f - 1.0f},
      {{1, 1, 1}, 10, 4, 10.0f},
  };
  for (const Case& c : cases) {
    pfx_params r = plain_record();
    for (s32 k = 0; k < 3; ++k) {
      r.kill_plane[k] = c.planes[k];
      // The heights -1.5, -2.5 and -3.5 differ, so a plane tied to the wrong axis fails the
      // threshold check.
      r.plane[k] = -1.5f - f32(k);
    }
    r.life = c.life;
    r.life_range[0] = 2, r.life_range[1] = 9;
    pfx* p = create_pfx(kObjId, kPid, p_run, 0, nullptr, &r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pfx_built(p)->has_program, 1u);
    pfx_behavior_rec* b = pfx_behavior(&p->effect, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->kill_count, c.kills);
    // Counts instructions, not axes: enabled planes come first in axis order without gaps, then
    // the age test. For {1, 0, 1}, kill[0] has component 0 and kill[1] has component 8.
    s32 i = 0;
    for (s32 k = 0; k < 3; ++k) {
      if (!c.planes[k]) continue;
      EXPECT_EQ(b->kill[i].opcode, PFX_KILL_LESS);
      EXPECT_EQ(b->kill[i].field, PFX_POSITION);
      EXPECT_EQ(b->kill[i].component, 4 * k);
      EXPECT_EQ(b->kill[i].threshold.value, r.plane[k]);
      ++i;
    }
    const pfx_emitter_rec* e = pfx_get_emitter(&p->effect, 0);
    // A life brings a pair: a kill above the age limit, and a spawn instruction that starts the
    // age between 2 and 9. Without a life neither exists.
    if (c.life) {
      EXPECT_EQ(b->kill[i].opcode, PFX_KILL_GREATER);
      EXPECT_EQ(b->kill[i].field, PFX_AGE);
      EXPECT_EQ(b->kill[i].threshold.value, c.killed_above);
      ASSERT_EQ(e->spawn_count, 1);
      EXPECT_EQ(e->spawn[0].opcode, PFX_SPAWN_LINE_1F);
      EXPECT_EQ(e->spawn[0].field, PFX_AGE);
      EXPECT_EQ(e->spawn[0].arg.line_f.a, 2.0f);
      EXPECT_EQ(e->spawn[0].arg.line_f.b, 9.0f);
    } else {
      EXPECT_EQ(e->spawn_count, 0);
    }
    rvhdr_destroy(&p->hdr);
  }
}

}  // namespace
