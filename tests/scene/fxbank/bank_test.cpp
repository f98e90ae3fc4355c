// bank_test.cpp -- effect banks and handles: loading into slots with owners, handles and their
// cache, generations, lookups by caller, bank handles and full tables.

#include "tests/scene/fxbank/bank_fixture.h"

namespace {

// A bank of one step effect ("sparks", id 7) and one parametric effect ("dust_ring", id 9).
const char* const kBank = R"(
table bank int int
  row fn:def_sparks, 1
  row fn:def_ring, 1
end
table spark_tex string int float float
  row "spark", 1, 1.0, 1.0
end
table spark_emitter float float float int
  row 0, 0, 0, fn:spark_emit
end
table spark_behaviors int
  row fn:spark_move
end
table spark_row string int table table table float word float int float
  row "sparks", 7, tab:spark_tex, tab:spark_emitter, tab:spark_behaviors, 4.0, 0, 64.0, 1, 0.0
end
table ring_emitter float float float int
  row 0, 0, 0, fn:ring_emit
end
table ring_colors int int int int
  row 200, 180, 150, 255
  row 120, 100, 80, 0
end
table ring_sizes float
  row 0.5
  row 1.5
end
table ring_row string int string table table table table float float float word float word float float float int float
  row "dust_ring", 9, "spark", tab:ring_emitter, tab:ring_sizes, 0, tab:ring_colors, 0, 0, 0, 0, -0.001, 0, 30.0, 2.0, 64.0, 0, 0
end

function spark_emit
  _emit_cartesian 0x100, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0
  _emit_spherical 0x300, 0.05
  _emit_color 0x101, 255, 200, 80, 255
  _set_cycle_emission 8
end
function spark_move
  _update_add 0x100, 0x300
  _update_copy 0x101
  _kill_on_greater 0x301, 5.0
end
function def_sparks
  ldtab r1, spark_row
  feed r1, 1
  _create_step_effect 0
end
function ring_emit
  _emit_disc 0x400, 0.0, 1.0, 0.0, 1.0
  _emit_disc 0x300, 0.0, 1.0, 0.0, 0.05
end
function def_ring
  ldtab r1, ring_row
  feed r1, 1
  _parametric_update 0
end
)";

class Banks : public BankTest {
 protected:
  // The script has to be in its slot before the bank is asked for by name. The result may be null
  // and is left to the caller to check.
  effectbank* load_p1() {
    add_script("fx_p1.rvb", 16, kBank);
    return load_effect_bank_with_context("fx_p1.rvb", &p1_context);
  }
};

// Follows one load from the script tables to the built effects. The capacity of 2 is the sum of
// the second column of the bank table, 1 + 1, and the count says how many effects were really
// made.
TEST_F(Banks, ABankBuildsItsRowsIntoTheFirstFreeSlotOwnedByItsFighter) {
  effectbank* bank = load_p1();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->slot, 1);
  EXPECT_EQ(bank->owner, FX_OWNER_PLAYER_1);
  EXPECT_EQ(bank->capacity, 2);
  ASSERT_EQ(bank->count, 2);
  EXPECT_STREQ(bank->name, "fx_p1.rvb");
  EXPECT_NE(find_in_rvlist(&bank->hdr, &fighters[0]->attachments), nullptr);

  pfx* sparks = find_pfx_by_name("sparks");
  ASSERT_NE(sparks, nullptr);
  // This and the values below come from the script's rows: id 7 and blend mode 1 from the sparks
  // row, lifetime 30 from the ring row, and two colour keys from the two rows of its colour table.
  EXPECT_EQ(sparks->effect.association, 7);
  EXPECT_NE(sparks->effect.texture.get(), nullptr);
  EXPECT_EQ(sparks->effect.blend_mode, 1);
  EXPECT_FALSE(sparks->flags & PFX_OBJ_ACTIVE) << "built inactive";
  EXPECT_TRUE(pfx_get_emitter(&sparks->effect, 0)->flags & PFX_EMITTER_STOPPED);
  EXPECT_TRUE(sparks->effect.property_mask & PFX_PF_AGE) << "age read by a kill, counted for it";
  pfx* ring = find_pfx_by_name("dust_ring");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(pfx_is_parametric(&ring->effect));
  EXPECT_EQ(ring->effect.parametric->color_curve_length, 2);
  EXPECT_EQ(ring->effect.parametric->lifetime, 30.0f);
  // Looking up by id and by name has to give the same handle, not just the same effect.
  EXPECT_EQ(fx_by_id(9, FX_OWNER_ANY), fx_by_owner("dust_ring", FX_OWNER_ANY));

  // The bank goes with its owner, and its effects with it.
  item it;
  // The item keeps the header together with its instance, so it can tell that the effect has gone
  // without following a stale pointer.
  item_set(&it, &sparks->hdr);
  destroy_rvobj(fighters[0]);
  // The array is static and the player lookup reads it, so the destroyed fighter must not stay in
  // it.
  fighters[0] = nullptr;
  EXPECT_EQ(item_check(&it), nullptr);
  EXPECT_EQ(fx_by_owner("sparks", FX_OWNER_ANY), 0u);
}

// Frames that run the logic without a render never turn the particle frame over: running effects
// use its particle memory up, and a bank loaded then cannot make its effects. It says so, and
// never takes the last effect of a bank unloaded before for one of its own.
TEST_F(Banks, EffectsThatFindNoParticleMemoryAreReportedAndBuildAfterARenderedFrame) {
  ASSERT_NE(load_p1(), nullptr);
  add_script("fx_p2.rvb", 17, kBank);
  ASSERT_NE(load_effect_bank_with_context("fx_p2.rvb", &p2_context), nullptr);
  // Loading and unloading the second bank leaves behind a freed bank whose last effect could be
  // mistaken for a new one when the later load fails to make any.
  fxbanks_unload_by_owner(FX_OWNER_PLAYER_2);
  const fx_handle sparks = fx_by_owner("sparks", FX_OWNER_ANY);
  const pfx* running = find_pfx_by_handle(sparks);
  // Either stream without a base means that the effect got no particle memory for the current
  // frame.
  const auto starved = [running] {
    const pfx_stream_set* s = running->effect.current;
    return !s->stream[PFX_STREAM_RENDER].base || !s->stream[PFX_STREAM_PROPERTY].base;
  };
  // Ticks and processes advance, but the call that begins a particle frame is left out, so each
  // restart takes more from the same memory. The limit only keeps a failing test from looping for
  // ever.
  for (int frames = 0; frames < 5000 && !starved(); frames++) {
    fx_restart_emit(sparks);
    ++ticks;
    rvproc_dispatch();
  }
  ASSERT_TRUE(starved()) << "the running sparks used the frame's particle memory up";

  // Only the load is captured, so the report searched below holds nothing from the setup.
  testing::internal::CaptureStderr();
  effectbank* bank = load_effect_bank_with_context("fx_p2.rvb", &p2_context);
  const std::string report = testing::internal::GetCapturedStderr();
  ASSERT_NE(bank, nullptr);
  // A bank is still returned when its effects fail. A caller has to look at the count, not just at
  // the pointer.
  EXPECT_EQ(bank->count, 0);
  for (const char* effect : {"sparks", "dust_ring"})
    EXPECT_NE(report.find(std::string("fx_p2.rvb: effect ") + effect + " could not be made"),
              std::string::npos)
        << report;

  // The empty bank is removed first, then a full frame begins a new particle frame, and the same
  // script builds both effects.
  fxbanks_unload_by_owner(FX_OWNER_PLAYER_2);
  fx_frame();
  bank = load_effect_bank_with_context("fx_p2.rvb", &p2_context);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->count, 2) << "a rendered frame turned the particle memory over";
}

// The ring is the second effect of the first bank, so its handle holds slot 1 and index 1.
TEST_F(Banks, HandlesResolveFromTheCacheAndNotAcrossAReload) {
  ASSERT_NE(load_p1(), nullptr);
  const fx_handle h = fx_by_owner("dust_ring", FX_OWNER_PLAYER_1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(fx_handle_slot(h), 1u);
  EXPECT_EQ(fx_handle_index(h), 1);
  EXPECT_EQ(fx_handle_kind(h), FX_KIND_EFFECT);
  fx_info info;
  resolve_pfx_handle(h, &info);
  ASSERT_NE(info.effect, nullptr);
  EXPECT_EQ(info.index, 1);
  EXPECT_EQ(cached_handle, h);

  // A second resolution answers from the cache without looking at the bank.
  const s32 count = info.bank->count;
  // With a count of 0 a lookup through the bank would find no index valid, so an answer can only
  // come from the cache. The count is put back before the bank is unloaded.
  info.bank->count = 0;
  fx_info again;
  resolve_pfx_handle(h, &again);
  EXPECT_EQ(again.effect, info.effect);
  info.bank->count = count;

  // The handle is still the one last cached, but the cache must not answer for an effect that is
  // gone.
  unload_all_effect_banks();
  resolve_pfx_handle(h, &again);
  EXPECT_EQ(again.effect, nullptr);
  // The script is still in its slot, so the bank can be loaded again without adding it a second
  // time.
  ASSERT_NE(load_effect_bank_with_context("fx_p1.rvb", &p1_context), nullptr);
  const fx_handle reloaded = fx_by_owner("dust_ring", FX_OWNER_PLAYER_1);
  EXPECT_EQ(fx_handle_slot(reloaded), 1u) << "the same slot";
  EXPECT_NE(reloaded, h);
  EXPECT_EQ(find_pfx_by_handle(h), nullptr) << "the old generation does not resolve";
  EXPECT_NE(find_pfx_by_handle(reloaded), nullptr);
}

TEST_F(Banks, BadHandlesResolveToNothing) {
  ASSERT_NE(load_p1(), nullptr);
  const fx_handle h = fx_by_owner("sparks", FX_OWNER_ANY);
  // Each value spoils one part of a good handle: all of it zero, slot 0, slot 15 where no bank is
  // loaded, no kind, index 2 in a bank of two effects, and one changed bit above the kind, in the
  // generation.
  const fx_handle bad[] = {
      0, h & ~0xFu, (h & ~0xFu) | 15, h & ~(3u << 14), h + (1u << 4) * 2, h ^ (1u << 24)};
  for (fx_handle b : bad) EXPECT_EQ(find_pfx_by_handle(b), nullptr) << std::hex << b;
  // The same handle with its kind changed to emitter does resolve through the emitter lookup, so
  // the failures above are not caused by the rest of its bits.
  EXPECT_NE(pfx_from_emitter((h & ~(3u << 14)) | FX_KIND_EMITTER << 14), nullptr);
}

// Both banks define the same names, so the caller's process id alone decides which one is found:
// 0x100a gets the fighter's bank in slot 1, and 0x1003 the arena's in slot 2.
TEST_F(Banks, FxFindsTheBanksOfTheCallersOwner) {
  add_script("fx_p1.rvb", 16, kBank);
  add_script("fx_arena.rvb", 18, kBank);
  // The arena's bank, owned by its background object, with the effects' texture in its art.
  static rvobj* background;
  background = get_rvobj_frame(0x5555, nullptr);
  pfxscript_services.background_obj = [] { return background; };
  static load_context arena = {0x2001e, nullptr, 0};
  sec_file art;
  art.file_id = 9;
  // The arena context names its own art slot, so the texture has to be loaded there before the
  // bank is built.
  art.items = {sec_texture_item("spark", true, sample_texture("spark"))};
  ASSERT_NE(load(arena.art_slot, art), nullptr);
  ASSERT_NE(load_effect_bank_with_context("fx_p1.rvb", &p1_context), nullptr);
  effectbank* arena_bank = load_effect_bank_with_context("fx_arena.rvb", &arena);
  ASSERT_NE(arena_bank, nullptr);
  EXPECT_EQ(arena_bank->owner, FX_OWNER_ARENA);

  // Static because the process function has no captures and can hand its result back only this
  // way.
  static fx_handle found;
  const auto ask = [](s32 pid) {
    // Cleared first, so a process that never ran gives 0 and not the previous answer.
    found = 0;
    rvproc* p = _create_rvproc_generic_nostack(
        pid, 10,
        [] {
          found = fx("sparks");
          return -1.0f;
        },
        0, nullptr);
    EXPECT_NE(p, nullptr);
    rvproc_dispatch();
    return found;
  };
  EXPECT_EQ(fx_handle_slot(ask(0x100a)), 1u);
  EXPECT_EQ(fx_handle_slot(ask(0x1003)), 2u);
  EXPECT_EQ(fx("sparks"), 0u) << "no process, no script";
}

TEST_F(Banks, Fx2AnswersOnlyForTheBankHandle) {
  ASSERT_NE(load_p1(), nullptr);
  // The effect name exists in the loaded bank, so each zero is due to the bank word. Two of the
  // words, 1 and 0x12345671, even carry the loaded bank's slot number in their low four bits.
  for (u32 bank : {0u, 1u, 0xDEADBABFu, 0x12345671u}) EXPECT_EQ(fx2(bank, "sparks"), 0u);
}

TEST_F(Banks, ASixteenthBankBuildsNothing) {
  add_script("fx_p1.rvb", 16, kBank);
  // The same script fills every slot, since each load makes a bank of its own.
  for (s32 i = 0; i < FX_BANK_SLOTS; i++)
    ASSERT_NE(load_effect_bank_with_context("fx_p1.rvb", &p1_context), nullptr) << i;
  // The render list is counted before and after the refused load, so effects built and then left
  // without a bank would show up.
  const s32 effects = [] {
    s32 n = 0;
    for (rvptr* p = first_rvptr(&pfx_render_list); p; p = next_rvptr(p)) n++;
    return n;
  }();
  EXPECT_EQ(load_effect_bank_with_context("fx_p1.rvb", &p1_context), nullptr);
  s32 after = 0;
  for (rvptr* p = first_rvptr(&pfx_render_list); p; p = next_rvptr(p)) after++;
  EXPECT_EQ(after, effects);
  // All the banks belong to the same fighter, so one call has to empty the whole list.
  fxbanks_unload_by_owner(FX_OWNER_PLAYER_1);
  EXPECT_EQ(first_rvhdr(&pfx_render_list), nullptr);
}

TEST_F(Banks, UnknownContextsAndMissingOwnersLoadNothing) {
  add_script("fx_p1.rvb", 16, kBank);
  static load_context unknown = {0x12345, nullptr, 0};
  EXPECT_EQ(load_effect_bank_with_context("fx_p1.rvb", &unknown), nullptr);
  // The context is a known one now, but there is no way to find its owner. SetUp installs the
  // lookup again for the next test.
  pfxscript_services.player_obj = nullptr;
  EXPECT_EQ(load_effect_bank_with_context("fx_p1.rvb", &p1_context), nullptr);
  EXPECT_EQ(load_effect_bank("fx_p1.rvb"), 0u) << "no interpreter runs";
}

// A bank asking for more effects than a handle can name, or whose table lacks a column, is
// refused.
TEST_F(Banks, BankTablesOfMoreThan1024EffectsOrOneColumnAreRefused) {
  // 1000 + 25 = 1025, one more than the limit. The refused load must also leave the first bank
  // entry empty.
  add_script("big.rvb", 16, R"(
table bank int int
  row 0, 1000
  row 0, 25
end
)");
  EXPECT_EQ(load_effect_bank_with_context("big.rvb", &p1_context), nullptr);
  EXPECT_EQ(item_check(&banks[0]), nullptr);
  // The sum, 2000 - 1000 = 1000, is within the limit, so this table is refused only if the rows
  // are looked at one by one.
  add_script("neg.rvb", 17, R"(
table bank int int
  row 0, 2000
  row 0, -1000
end
)");
  EXPECT_EQ(load_effect_bank_with_context("neg.rvb", &p2_context), nullptr);
  // Exactly 1024 is the largest bank allowed, and it loads below.
  add_script("full.rvb", 18, R"(
table bank int int
  row 0, 1024
end
)");
  add_script("narrow.rvb", 19, R"(
table bank int
  row 1
end
)");
  static load_context narrow = {0x70038, nullptr, 0};
  // Assigned on each run, because the initializer of a static runs once while the fighters are
  // made anew for every test.
  narrow.owner = fighters[0];
  EXPECT_EQ(load_effect_bank_with_context("narrow.rvb", &narrow), nullptr) << "one column";
  static load_context process = {0x90046, nullptr, 0};
  // This context has no owner object, and the bank loads all the same.
  effectbank* full = load_effect_bank_with_context("full.rvb", &process);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->capacity, 1024);
}

}  // namespace
