// control_test.cpp -- effect control and the effect-update process, and the definitions the
// script commands write: restarts, emitter parameters, resets, transfers, pause, field checks,
// spawn ranges and the faults the builders refuse.

#include "tests/scene/fxbank/bank_fixture.h"

namespace {

// One effect per row, each built by its own definition from the shared emitter and behaviours:
// "burst" (8 particles from one cycle, each living 3 ticks), "pair" (two emitters), "ring"
// (parametric), "sink" (receives transfers).
const std::string kControl = R"(
table bank int int
  row fn:def_burst, 1
  row fn:def_pair, 1
  row fn:def_ring, 1
  row fn:def_sink, 1
end
)" + std::string(kBurstAndPair) +
                             R"(
table sink_row string int table table table float word float int float
  row "sink", 4, tab:tex, tab:burst_emitter, tab:one_behavior, 0.0, 0, 64.0, 0, 0.0
end
table ring_emitter float float float int
  row 0, 0, 0, fn:ring_emit
end
table ring_row string int string table table table table float float float word float word float float float int float
  row "ring", 3, "spark", tab:ring_emitter, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30.0, 2.0, 16.0, 0, 0
end

function def_sink
  ldtab r1, sink_row
  feed r1, 1
  _create_step_effect 0
end
function ring_emit
  _emit_disc 0x300, 0.0, 1.0, 0.0, 0.05
end
function def_ring
  ldtab r1, ring_row
  feed r1, 1
  _parametric_update 0
end
)";

// Loads the whole control bank anew for each test and then drives it through handles and ticks. A
// failed load is fatal in SetUp, so the test bodies can take it that their effects were looked for
// in a loaded bank.
class Control : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    add_script("control.rvb", 16, kControl);
    ASSERT_NE(load_effect_bank_with_context("control.rvb", &p1_context), nullptr);
  }
  // Looks the handle up by name on every call and accepts any owner, so the tests need not know
  // which player the bank was loaded for.
  static fx_handle h(const char* name) { return fx_by_owner(name, FX_OWNER_ANY); }
  static pfx* effect(const char* name) { return find_pfx_by_name(name); }
  // Reads through the found effect without a null check, so the name must belong to an effect that
  // the loaded bank built.
  static bool active(const char* name) { return effect(name)->flags & PFX_OBJ_ACTIVE; }
  void frames(int n) {
    for (int i = 0; i < n; i++) fx_frame();
  }
};

TEST_F(Control, ARestartedEffectRunsOneCycleAndFallsInactiveOnceEmpty) {
  // The second round starts from the inactive, empty effect the first one left behind, which shows
  // that a restart needs no reset before it.
  for (int round = 0; round < 2; round++) {
    fx_restart_emit(h("burst"));
    EXPECT_TRUE(active("burst"));
    fx_frame();
    EXPECT_EQ(live_of(effect("burst")), 4) << "rate 4 a tick";
    fx_frame();
    EXPECT_EQ(live_of(effect("burst")), 8) << "the cycle's quota";
    // Four particles are born on tick 1 and four on tick 2. With 3 ticks of life the later four
    // are still there on tick 4, so the effect stays active although its quota is spent. By tick 7
    // both groups have died and the flag must be gone.
    frames(2);
    EXPECT_TRUE(active("burst")) << "particles still live";
    frames(3);
    EXPECT_EQ(live_of(effect("burst")), 0);
    EXPECT_FALSE(active("burst")) << "round " << round;
  }
}

TEST_F(Control, SettingTheEmitterPositionOfOneEmitterMovesOnlyIt) {
  const fx_handle second = fx_next_emitter(h("pair"));
  const fx_handle third = fx_next_emitter(second);
  ASSERT_EQ(fx_handle_kind(second), FX_KIND_EMITTER);
  EXPECT_EQ(emitter_id_from_handle(second), 0) << "both emitters are unused";
  EXPECT_EQ(emitter_id_from_handle(third), 0);
  // Bits 16 to 19 hold the emitter number. They are cleared before 1 is put in, and the rest of
  // the handle, with its kind and generation, stays as it was.
  const fx_handle emitter1 = (second & ~(0xFu << 16)) | 1u << 16;
  fx_set_param_v3(emitter1, PFX_EMITTER_POSITION, 1, 2, 3);
  pfx_effect& e = effect("pair")->effect;
  // Both positions are held by reference, so the later checks see each write without fetching the
  // emitters again.
  const RVVECTOR& p0 = pfx_get_emitter(&e, 0)->position;
  const RVVECTOR& p1 = pfx_get_emitter(&e, 1)->position;
  EXPECT_EQ(p0.x, 0.0f);
  EXPECT_EQ(p1.x, 1.0f);
  EXPECT_EQ(p1.z, 3.0f);
  // A handle to the whole effect writes to emitter 0 only: p0 becomes 5, 5, 5 while p1 keeps the
  // 1, 2, 3 set through its own handle.
  fx_set_param_v3(h("pair"), PFX_EMITTER_POSITION, 5, 5, 5);
  EXPECT_EQ(p0.y, 5.0f);
  EXPECT_EQ(p1.y, 2.0f);
  // An emitter the effect does not have is ignored.
  fx_set_param_v3((second & ~(0xFu << 16)) | 7u << 16, PFX_EMITTER_POSITION, 9, 9, 9);
  // Emitter 7 is out of range for this pair. Had the number been clamped to the last emitter, x
  // would now be 9 instead of 1.
  EXPECT_EQ(p1.x, 1.0f);
}

TEST_F(Control, AnEmitterHandleBindsItsOwnEmitterAndItsEffectsDrawing) {
  rvobj* obj = get_rvobj_frame(0x7005, nullptr);
  ASSERT_NE(obj, nullptr);
  const fx_handle emitter1 = (fx_next_emitter(h("pair")) & ~(0xFu << 16)) | 1u << 16;
  pfx_effect& e = effect("pair")->effect;
  // With -1 as the bone the emitter takes the object's own matrix. The check on emitter 0 proves
  // that the binding did not spread to the other emitter.
  fx_bind_emitter_to_obj_bone(emitter1, obj, -1);
  EXPECT_EQ(pfx_get_emitter(&e, 1)->transform.get(), rvobj_get_matrix(obj));
  EXPECT_NE(pfx_get_emitter(&e, 0)->transform.get(), rvobj_get_matrix(obj));
  // Drawing belongs to the effect and not to a single emitter, so the same emitter handle here
  // sets the object on the effect itself.
  fx_bind_render_to_obj_bone(emitter1, obj, -1);
  EXPECT_EQ(item_check(&effect("pair")->render_obj), &obj->hdr);
  rvhdr_destroy(&obj->hdr);
}

TEST_F(Control, AResetParametricEffectDrawsNothingNextFrame) {
  fx_resume_emit(h("ring"));
  frames(3);
  EXPECT_GT(live_of(effect("ring")), 0);
  fx_reset(h("ring"));
  // The reset alone is not enough to check: a full frame has to pass to show that the update does
  // not bring the old particles back.
  fx_frame();
  EXPECT_EQ(live_of(effect("ring")), 0);
}

TEST_F(Control, TransfersToStaleHandlesAreSkipped) {
  // The transfer is set before the source starts, so the first particles already have a target.
  // One frame is enough to start the sink, and particles are looked for in it after the second.
  fx_transfer(h("burst"), h("sink"));
  fx_restart_emit(h("burst"));
  fx_frame();
  EXPECT_TRUE(active("sink")) << "a transfer starts its target";
  fx_frame();
  EXPECT_GT(live_of(effect("sink")), 0);

  // Empties and stops the sink, so any activity seen later could only come from the transfer made
  // below.
  reset_effect("sink");
  // Keeps the low 24 bits and puts the next generation in the top byte, for example 4 where the
  // live handle has 3. The handle then points at the same effect but no longer matches it.
  const fx_handle stale = (h("sink") & 0x00FFFFFF) | ((fx_handle_generation(h("sink")) + 1) << 24);
  fx_transfer(h("burst"), stale);
  fx_reset(h("burst"));
  fx_restart_emit(h("burst"));
  frames(2);
  EXPECT_FALSE(active("sink"));
  // Being inactive could also mean that the sink ran and stopped again. A time of exactly zero
  // rules that out.
  EXPECT_EQ(effect("sink")->effect.time, 0.0f) << "not run since its reset";
}

TEST_F(Control, PausingTheGameFreezesEffects) {
  fx_restart_emit(h("burst"));
  fx_frame();
  // A copy, not a reference: it has to keep the value from before the pause for both comparisons.
  const f32 time = effect("burst")->effect.time;
  paused = true;
  frames(3);
  EXPECT_EQ(effect("burst")->effect.time, time);
  // The flag is global, so it must be cleared before the frame that shows time moving on again.
  paused = false;
  fx_frame();
  EXPECT_GT(effect("burst")->effect.time, time);
  EXPECT_NE(find_rvproc_pid(PID_UPDATE_EFFECTS), nullptr);
  // Destroying by this id must leave the effect process alive, since effects would stop updating
  // without it.
  destroy_rvprocs_pid(PID_UPDATE_EFFECTS);
  EXPECT_NE(find_rvproc_pid(PID_UPDATE_EFFECTS), nullptr) << "not destroyable";
}

TEST_F(Control, LaunchesPlaceTheEffectOnAnObjectOfItsOwn) {
  rvobj* obj = launch_fx_at_pos_with_obj(h("burst"), 1, 2, 3);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->id, FX_LAUNCH_OBJ_ID);
  const RVVECTOR at = rvobj_get_matrix(obj)->pos;
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_EQ(at.z, 3.0f);
  EXPECT_TRUE(active("burst"));
  // A repeated launch reuses the object made by the first one, so launching an effect many times
  // does not pile up objects.
  EXPECT_EQ(launch_fx_at_pos_with_obj(h("burst"), 4, 5, 6), obj) << "the same object again";
  // Handle 0 names no effect. Both launch calls answer null for it.
  EXPECT_EQ(launch_fx_at_pos_with_obj(0, 1, 1, 1), nullptr);
  EXPECT_EQ(rv_chess_launch_fx_at_pos_with_obj_emit_based(0, 1, 1, 1), nullptr);
  // Turns the effect handle into one for emitter 1: the two kind bits at 14 and 15 are replaced
  // and 1 is put in at bit 16. The number bits are not cleared first, so this relies on them being
  // zero in an effect handle.
  rvobj* second = rv_chess_launch_fx_at_pos_with_obj_emit_based(
      (h("pair") & ~(3u << 14)) | FX_KIND_EMITTER << 14 | 1u << 16, 7, 8, 9);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(pfx_get_emitter_obj(effect("pair"), 1), &second->hdr);
}

// ---- Definitions ------------------------------------------------------------------------------

class Definitions : public BankTest {
 protected:
  // A bank of one step effect whose emitter and behaviours are the given function bodies.
  // The emitter record's origin is the text of its three floats.
  effectbank* load_one(const std::string& emitter, const std::vector<std::string>& behaviors,
                       const char* texture = "spark", const char* origin = "0, 0, 0") {
    // The script is put together as text: tables first, then the functions their rows refer to.
    // Callers pass bare instruction lines, and the function header and end are added here.
    std::string text = "table bank int int\n  row fn:def, 1\nend\n";
    text += std::string("table tex string int float float\n  row \"") + texture +
            "\", 1, 1.0, 1.0\nend\n";
    text += std::string("table em float float float int\n  row ") + origin + ", fn:emit\nend\n";
    text += "table behaviors int\n";
    // Behaviour i is listed as b0, b1 and so on. The loop further down must give its functions the
    // same names in the same order, or the rows would refer to nothing.
    for (size_t i = 0; i < behaviors.size(); i++) text += "  row fn:b" + std::to_string(i) + "\n";
    text += "end\n";
    text +=
        "table one string int table table table float word float int float\n"
        "  row \"one\", 1, tab:tex, tab:em, tab:behaviors, 100.0, 0, 200.0, 0, 0.0\nend\n";
    text += "function emit\n" + emitter + "\nend\n";
    for (size_t i = 0; i < behaviors.size(); i++)
      text += "function b" + std::to_string(i) + "\n" + behaviors[i] + "\nend\n";
    text += "function def\n  ldtab r1, one\n  feed r1, 1\n  _create_step_effect 0\nend\n";
    // Gives each load in a test its own bank name. The count starts at 0 for every test, because
    // the fixture is created anew, and the expected reports about missing textures depend on that.
    const std::string name = "one" + std::to_string(loads_++) + ".rvb";
    add_script(name.c_str(), 16, text);
    return load_effect_bank_with_context(name.c_str(), &p1_context);
  }

  // Starts the effect and runs a frame; this frame's particles.
  static pfx* run_one() {
    // Calls the effect update directly, so exactly one update pass follows the restart. The result
    // is null when the effect was not built, which callers must check before using it.
    const fx_handle one = fx_by_owner("one", FX_OWNER_ANY);
    fx_restart_emit(one);
    p_update_effects();
    return find_pfx_by_handle(one);
  }

  int loads_ = 0;
};

TEST_F(Definitions, ASecondBehaviourMissingAFieldOfTheFirstAbortsTheBuild) {
  // The emitter writes 0x101 and 0x102, and the first behaviour handles both. The second copies
  // only 0x100, so its particles would lack fields that the first one has.
  effectbank* bank = load_one("  _emit_value 0x102, 1.0\n  _emit_color 0x101, 1, 2, 3, 4",
                              {"  _update_copy 0x100\n  _update_copy 0x101\n"
                               "  _change_on_greater 0x102, 5.0",
                               "  _update_copy 0x100"});
  ASSERT_NE(bank, nullptr);
  // The bank itself still loads; only the effect is dropped. The empty render list shows that
  // nothing half built was left to be drawn.
  EXPECT_EQ(bank->count, 0);
  EXPECT_EQ(first_rvhdr(&pfx_render_list), nullptr);
}

TEST_F(Definitions, EmitInRangeSpawnsAroundTheCentre) {
  ASSERT_NE(load_one("  _emit_in_range 0x102, 10.0, 4.0", {"  _update_copy 0x102"}), nullptr);
  pfx* p = run_one();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(live_of(p), 100);
  // The fields of one particle lie together in memory, so the pointer is kept in bytes and moved
  // on by the structure size, not by the size of one float.
  const u8* size = static_cast<const u8*>(pfx_get_field(&p->effect, -2, PFX_SIZE));
  const s32 stride = pfx_get_struct_size(&p->effect, PFX_SIZE);
  f32 lo = 1e9f, hi = -1e9f;
  for (s32 i = 0; i < 100; i++) {
    const f32 v = *reinterpret_cast<const f32*>(size + stride * i);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The second number is the full width: 10 with 4 gives 8 to 12. Taken as a radius it would give
  // 6 to 14 and break these two bounds.
  EXPECT_GE(lo, 8.0f);
  EXPECT_LE(hi, 12.0f);
  // Guards against a range that is too narrow. If the spread is even, the chance that 100 values
  // all miss the lowest 0.5 of a width of 4 is 0.875 to the power of 100, about two in a million.
  EXPECT_LT(lo, 8.5f);
  EXPECT_GT(hi, 11.5f);
}

TEST_F(Definitions, EmitCartesianOfSizeTwoSpawnsInTheUnitCube) {
  ASSERT_NE(load_one("  _emit_cartesian 0x100, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0\n"
                     "  _emit_value 0x102, 1.0",
                     {"  _update_copy 0x100\n  _update_copy 0x102"}),
            nullptr);
  pfx* p = run_one();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(live_of(p), 100);
  const u8* pos = static_cast<const u8*>(pfx_get_field(&p->effect, -2, PFX_POSITION));
  const s32 stride = pfx_get_struct_size(&p->effect, PFX_POSITION);
  f32 lo = 1e9f, hi = -1e9f;
  for (s32 i = 0; i < 100; i++) {
    const RVVECTOR& v = *reinterpret_cast<const RVVECTOR*>(pos + stride * i);
    // Pools the three axes, so the limits below are judged on 300 values. A size of 2 around 0
    // means -1 to 1 on each axis.
    for (f32 c : {v.x, v.y, v.z}) {
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
  }
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_LT(lo, -0.8f);
  EXPECT_GT(hi, 0.8f);
}

TEST_F(Definitions, MoreThanTenBehavioursAreRefused) {
  const std::vector<std::string> eleven(11, "  _update_copy 0x100");
  effectbank* bank = load_one("  _emit_value 0x102, 1.0", eleven);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->count, 0);
  // Ten is the largest number accepted. Testing both sides of the limit catches a comparison that
  // is off by one.
  const std::vector<std::string> ten(10, "  _update_copy 0x100");
  unload_all_effect_banks();
  bank = load_one("  _emit_value 0x102, 1.0", ten);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->count, 1);
}

// An effect without a texture cannot be drawn: it is not kept, and the report names the bank,
// the effect and the texture it missed.
TEST_F(Definitions, AnEffectWithoutItsTextureIsReportedAndDestroyed) {
  // The order matters: each row's report contains the bank name, which comes from the load
  // counter, so the first row must be the first load.
  const struct {
    const char* texture;
    const char* report;
  } cases[] = {
      {"", "one0.rvb: effect one is left out: it names no texture"},
      {"no_such_art",
       "one1.rvb: effect one is left out: its texture \"no_such_art\" is not in "
       "the bank's art"},
  };
  for (const auto& c : cases) {
    unload_all_effect_banks();
    // The capture covers only the load and is ended before the first fatal check, so a failure
    // there cannot leave the error stream redirected.
    testing::internal::CaptureStderr();
    effectbank* bank = load_one("  _emit_value 0x102, 1.0", {"  _update_copy 0x100"}, c.texture);
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_NE(bank, nullptr) << c.texture;
    EXPECT_EQ(bank->count, 0) << c.texture;
    EXPECT_EQ(first_rvhdr(&pfx_render_list), nullptr) << c.texture;
    // The script environment remembers the effect being built. It must let go of a destroyed one,
    // or later instructions would work on a dead object.
    EXPECT_EQ(pfxscript_env.effect_object.get(), nullptr) << c.texture;
    // Searches for the text instead of comparing the whole output, so other messages during the
    // load do not matter.
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
  }
}

// The emitter record's origin places new particles once, as an unbound effect's emitter position,
// whether or not the effect reserves an emitter matrix for it (it does for any origin but zero).
TEST_F(Definitions, TheEmitterOriginPlacesNewParticlesOnce) {
  // Zero takes the path without a reserved matrix and the other two the path with one. If the
  // origin were applied both as a position and through the matrix, 1.5 would come out as 3.
  const struct {
    const char* text;
    RVVECTOR origin;
  } cases[] = {{"0, 0, 0", {0, 0, 0}}, {"1.5, 2, -3", {1.5f, 2, -3}}, {"0, -4, 0", {0, -4, 0}}};
  for (const auto& c : cases) {
    unload_all_effect_banks();
    // A box of size zero puts every particle exactly on its centre, so only the origin can move it
    // and exact comparison is possible.
    ASSERT_NE(load_one("  _emit_cartesian 0x100, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
                       "  _emit_value 0x102, 1.0",
                       {"  _update_copy 0x100\n  _update_copy 0x102"}, "spark", c.text),
              nullptr);
    pfx* p = run_one();
    ASSERT_NE(p, nullptr) << c.text;
    ASSERT_EQ(live_of(p), 100) << c.text;
    const u8* pos = static_cast<const u8*>(pfx_get_field(&p->effect, -2, PFX_POSITION));
    const s32 stride = pfx_get_struct_size(&p->effect, PFX_POSITION);
    // The first and the last of the 100 particles stand for the whole batch.
    for (s32 i : {0, 99}) {
      const RVVECTOR& v = *reinterpret_cast<const RVVECTOR*>(pos + stride * i);
      EXPECT_EQ(v.x, c.origin.x) << c.text;
      EXPECT_EQ(v.y, c.origin.y) << c.text;
      EXPECT_EQ(v.z, c.origin.z) << c.text;
    }
  }

  // A parametric effect's particles start at its origin too.
  unload_all_effect_banks();
  add_script("ring.rvb", 16, R"(
table bank int int
  row fn:def_ring, 1
end
table ring_emitter float float float int
  row 1.5, 2, -3, fn:ring_emit
end
table ring_row string int string table table table table float float float word float word float float float int float
  row "ring", 3, "spark", tab:ring_emitter, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30.0, 2.0, 16.0, 0, 0
end
function ring_emit
  _emit_cartesian 0x400, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
end
function def_ring
  ldtab r1, ring_row
  feed r1, 1
  _parametric_update 0
end
)");
  ASSERT_NE(load_effect_bank_with_context("ring.rvb", &p1_context), nullptr);
  const fx_handle ring = fx_by_owner("ring", FX_OWNER_ANY);
  fx_restart_emit(ring);
  p_update_effects();
  pfx* p = find_pfx_by_handle(ring);
  ASSERT_NE(p, nullptr);
  ASSERT_GT(live_of(p), 0);
  // A parametric effect keeps a start point in each slot, so the origin is checked there and not
  // in a position field.
  const pfx_parametric_slot& first = pfx_parametric_slots(p->effect.parametric)[0];
  EXPECT_EQ(first.start.x, 1.5f);
  EXPECT_EQ(first.start.y, 2.0f);
  EXPECT_EQ(first.start.z, -3.0f);
}

TEST_F(Definitions, BehavioursReadingTheAgeGetAgeCounting) {
  // The kill limit of 100 is far beyond the two ticks run here, so the behaviour reads the age
  // without removing any particle.
  ASSERT_NE(load_one("  _emit_value 0x102, 1.0", {"  _update_copy 0x100\n"
                                                  "  _kill_on_greater 0x301, 100.0"}),
            nullptr);
  pfx* p = run_one();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->effect.property_mask & PFX_PF_AGE);
  // The script begins with a copy, yet the counter comes before it: the builder adds it by itself,
  // ahead of the instructions that read the age.
  EXPECT_EQ(pfx_behavior(&p->effect, 0)->update[0].opcode, PFX_UPDATE_AGE) << "counted first";
  p_update_effects();
  // Fetched after the second update, so the pointer and the count both describe the particles as
  // they are now.
  const u8* age = static_cast<const u8*>(pfx_get_field(&p->effect, -2, PFX_AGE));
  const s32 stride = pfx_get_struct_size(&p->effect, PFX_AGE);
  // The 100 carried particles were born at age 0 a tick ago; the 100 new ones are 0.
  const s32 live = live_of(p);
  ASSERT_EQ(live, 200);
  f32 oldest = 0;
  for (s32 i = 0; i < live; i++)
    oldest = std::max(oldest, *reinterpret_cast<const f32*>(age + stride * i));
  // Exactly 1 means one step per tick. A result of 2 would mean that the age was counted twice,
  // and 0 that it was never counted.
  EXPECT_EQ(oldest, 1.0f);
}

}  // namespace
