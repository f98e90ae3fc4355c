// fighter_record_test.cpp -- the pool of two fighter records, what destroying one releases, the
// current-fighter context as the fighter processes' hooks load and clear it, borrowing a
// fighter's context from outside, and the hero's special moves.

#include "fight/fighter/fighter.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/proc/rv_pdata.h"
#include "renderkit/rpworld.h"
#include "scene/plugins/rv_plugins.h"
#include "tests/fight/fighter/fighter_fixture.h"

namespace {

class FighterRecord : public FighterTest {};

TEST_F(FighterRecord, ThePoolHoldsTwoRecordsAndTakesBackTheLastGiven) {
  rvpdata_plyr* first = get_rvpdata_plyr();
  rvpdata_plyr* second = get_rvpdata_plyr();
  EXPECT_EQ(first, &_rvpdata_plyrs[0]);
  EXPECT_EQ(second, &_rvpdata_plyrs[1]);
  EXPECT_EQ(get_rvpdata_plyr(), nullptr);
  EXPECT_NE(first->hdr.instance, 0u);
  EXPECT_NE(first->hdr.instance, second->hdr.instance);
  EXPECT_EQ(first->active_style, -1);
  EXPECT_EQ(first->active_moveset, nullptr);
  EXPECT_EQ(first->facial_damage, 0.0f);
  EXPECT_EQ(as_rvpdata_plyr(as_rvhdr(first)), first);

  rvhdr_destroy(as_rvhdr(second));  // through its table
  EXPECT_EQ(second->hdr.instance, 0u);
  EXPECT_EQ(free_rvpdata_plyrs, second);
  EXPECT_EQ(get_rvpdata_plyr(), second);
}

TEST_F(FighterRecord, TheCharacterPredicatesReadTheCharacterFlags) {
  rvpdata_plyr* r = get_rvpdata_plyr();
  character_record ch = {};
  const struct {
    s32 flags, sidekick, boss, blind, female;
  } cases[] = {{0x00, 0, 0, 0, 1}, {0x01, 0, 0, 0, 0}, {0x02, 1, 0, 0, 1},
               {0x04, 0, 1, 0, 1}, {0x08, 0, 0, 1, 1}, {0x0F, 1, 1, 1, 0}};
  for (const auto& c : cases) {
    ch.flags = c.flags;
    r->char_record = &ch;
    EXPECT_EQ(has_sidekick(r), c.sidekick) << c.flags;
    EXPECT_EQ(is_big_boss(r), c.boss) << c.flags;
    EXPECT_EQ(is_blind(r), c.blind) << c.flags;
    EXPECT_EQ(am_i_female(r), c.female) << c.flags;
  }
  // Without a fighter or his record every flag reads as clear: no partner, no boss, not blind,
  // and not a man.
  r->char_record = nullptr;
  for (rvpdata_plyr* record : {r, static_cast<rvpdata_plyr*>(nullptr)}) {
    EXPECT_EQ(has_sidekick(record) + is_big_boss(record) + is_blind(record), 0);
    EXPECT_EQ(am_i_female(record), 1);
  }
}

TEST_F(FighterRecord, TakingARecordClearsWhatTheLastFighterLeft) {
  rvpdata_plyr* r = get_rvpdata_plyr();
  r->flags = 0xFF;
  r->tick_callback = [](rvpdata_plyr*) {};
  r->active_style = 2;
  r->facial_damage = 0.5f;
  r->computer_controlled = 1;
  r->has_sidekick = 1;
  r->ai_words[3] = 7;
  item_set(&r->attached[15], as_rvhdr(r));
  item_set(&r->sidekick_obj, as_rvhdr(r));
  destroy_rvpdata_plyr(r);
  ASSERT_EQ(get_rvpdata_plyr(), r);
  EXPECT_EQ(r->flags, 0xFF & ~PLYR_CREATION_CLEARED);  // only bit 0x80 goes
  EXPECT_EQ(r->tick_callback, nullptr);
  EXPECT_EQ(r->active_style, NO_ACTIVE_STYLE);
  EXPECT_EQ(r->facial_damage, 0.0f);
  EXPECT_EQ(r->computer_controlled, 0);
  EXPECT_EQ(r->has_sidekick, 0);
  EXPECT_EQ(r->ai_words[3], 0);
  EXPECT_EQ(r->attached[15].object.raw, 0u);
  EXPECT_EQ(r->sidekick_obj.object.raw, 0u);
}

// Destroying a record destroys the objects and processes it owns that still live, and nothing
// that it only names.
TEST_F(FighterRecord, DestroyingARecordDestroysWhatItOwnsAndStillLives) {
  rvpdata_plyr* r = get_rvpdata_plyr();
  rvproc* main_anim = create_rvproc(8, get_rvproc_nostack(nullptr), 0x5002, p_idle, nullptr);
  rvproc* hand = create_rvproc(8, get_rvproc_nostack(nullptr), 0x5002, p_idle, nullptr);
  rvproc* extra = create_rvproc(8, get_rvproc_nostack(nullptr), 0x5002, p_idle, nullptr);
  rvproc* named = create_rvproc(8, get_rvproc_nostack(nullptr), 0x7001, p_idle, nullptr);
  rvhdr* spare = get_rvpdata_generic(16);
  rvhdr* carried = get_rvpdata_generic(16);
  ASSERT_TRUE(main_anim && hand && extra && named && spare && carried);
  item_set(&r->anim_proc, as_rvhdr(main_anim));
  item_set(&r->hand4_anim_proc, as_rvhdr(hand));
  item_set(&r->extra_hand_procs[3], as_rvhdr(extra));
  item_set(&r->spare_obj, spare);
  item_set(&r->his_proc, as_rvhdr(named));
  ASSERT_TRUE(rv_insert(carried, &r->carried_items));
  rvhdr* texture = get_rvpdata_generic(16);  // named only: its owner destroys it
  ASSERT_TRUE(texture && rv_insert(texture, &r->anim_textures));
  destroy_rvproc_nostack(hand);  // already gone: its item is left alone

  destroy_rvpdata_plyr(r);
  EXPECT_FALSE(rvproc_lives(main_anim));
  EXPECT_FALSE(rvproc_lives(extra));
  EXPECT_EQ(rv_read_instance(spare), 0u);
  EXPECT_EQ(rv_read_instance(carried), 0u);
  EXPECT_EQ(r->carried_items.raw, 0u);
  EXPECT_TRUE(rvproc_lives(named));
  EXPECT_NE(rv_read_instance(texture), 0u);
  EXPECT_EQ(r->anim_textures.raw, 0u);
  vdestroy_rvpdata_generic(texture);
  EXPECT_EQ(r->anim_proc.object.raw, 0u);
  EXPECT_EQ(r->hdr.instance, 0u);
  destroy_rvproc_nostack(named);
}

// ---- The context through the hooks
// ---------------------------------------------------------------

struct seen {
  rvpdata_plyr* me;
  rvpdata_plyr* him;
  rvobj* his_obj;
  rvpdata_anim* anim;
};
std::vector<seen> turns;

f32 p_fighter_turn() {
  turns.push_back({plyr_pdata, his_pdata, his_obj, plyr_anim_pdata});
  return 1.0f;
}

rvproc* fighter_process(rvpdata_plyr* r) {
  rvproc* p = create_rvproc(8, get_rvproc_nostack(nullptr), 0x1001 + r->plyr_num, p_fighter_turn,
                            as_rvhdr(r));
  p->wake_hook = pw_plyr_hook;
  p->sleep_hook = ps_plyr_hook;
  return p;
}

// Two records facing each other, each in its player-info record, without objects yet.
void two_fighters(rvpdata_plyr* r[2]) {
  for (s32 n = 0; n < 2; ++n) {
    r[n] = get_rvpdata_plyr();
    r[n]->plyr_num = n;
    r[n]->plyr_info = &g_game_info.players[n];
    g_game_info.players[n].pdata = r[n];
  }
  r[0]->his_pdata = r[1];
  r[1]->his_pdata = r[0];
}

TEST_F(FighterRecord, AFighterTurnSeesItsRecordAndTheOpponentOnlyOnceBothObjectsExist) {
  rvpdata_plyr* r[2];
  two_fighters(r);
  rvpdata_anim* state = nullptr;
  rvproc* anim = create_rvproc_anim(0x5002, p_anim_idle, &state);
  ASSERT_TRUE(anim);
  item_set(&r[0]->anim_proc, as_rvhdr(anim));
  state->cur.frame = 7.0f;
  state->cur.speed = 0.5f;
  ASSERT_TRUE(fighter_process(r[0]) && fighter_process(r[1]));
  rvobj* obj = get_rvobj_frame(RVOBJ_ID_PLAYER_1, nullptr);
  ASSERT_TRUE(obj);
  r[0]->his_obj = r[1]->his_obj = obj;

  turns.clear();
  g_game_info.players[0].obj = obj;  // player 2 has no object yet
  game_frame_logic();
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].me, r[0]);
  EXPECT_EQ(turns[0].anim, state);
  EXPECT_EQ(turns[1].me, r[1]);
  EXPECT_EQ(turns[1].anim, nullptr);
  for (const seen& t : turns) EXPECT_EQ(t.him, nullptr);
  EXPECT_EQ(plyr_pdata, nullptr);
  EXPECT_EQ(his_pdata, nullptr);
  EXPECT_EQ(r[0]->saved_anim.frame, 7.0f);  // the sleep saved the main animation's state
  EXPECT_EQ(r[0]->saved_anim.speed, 0.5f);

  turns.clear();
  g_game_info.players[1].obj = obj;
  game_frame_logic();
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].him, r[1]);
  EXPECT_EQ(turns[1].him, r[0]);
  EXPECT_EQ(turns[1].his_obj, obj);
  EXPECT_EQ(plyr_pdata, nullptr);
  EXPECT_EQ(his_pdata, nullptr);
  EXPECT_EQ(his_obj, nullptr);
}

TEST_F(FighterRecord, ABorrowLoadsAFighterSwapsToHisOpponentAndGivesTheDataBack) {
  rvpdata_plyr* r[2];
  two_fighters(r);
  rvhdr* own = get_rvpdata_generic(16);
  apdata = own;  // as in a process's turn
  ASSERT_TRUE(become_plyr2_proc());
  EXPECT_EQ(plyr_pdata, r[1]);
  EXPECT_EQ(apdata, as_rvhdr(r[1]));
  EXPECT_EQ(apdata_save, own);
  EXPECT_FALSE(become_plyr1_proc());  // no nesting: nothing changes
  EXPECT_EQ(plyr_pdata, r[1]);
  EXPECT_EQ(apdata_save, own);
  swap_active_plyr_proc();
  EXPECT_EQ(plyr_pdata, r[0]);
  EXPECT_EQ(get_my_plyr_num(), 0);
  exit_plyr_proc();
  EXPECT_EQ(plyr_pdata, nullptr);
  EXPECT_EQ(apdata, own);
  EXPECT_EQ(apdata_save, nullptr);

  apdata = nullptr;  // a borrower without data of its own
  ASSERT_TRUE(become_plyr1_proc());
  EXPECT_FALSE(become_plyr2_proc());
  exit_plyr_proc();
  EXPECT_EQ(apdata, nullptr);
  EXPECT_TRUE(become_plyr2_proc());
  exit_plyr_proc();
  vdestroy_rvpdata_generic(own);
}

TEST_F(FighterRecord, PlayerNumbersOutsideTheTwoNameNothing) {
  rvpdata_plyr* r[2];
  two_fighters(r);
  EXPECT_EQ(get_plyr_pdata_plyr_num(1), r[1]);
  EXPECT_EQ(get_plyr_pdata_plyr_num(2), nullptr);
  EXPECT_EQ(get_plyr_pdata_plyr_num(-1), nullptr);
  EXPECT_EQ(get_plyr_obj_plyr_num(2), nullptr);
  EXPECT_EQ(get_plyr_info(), nullptr);  // outside a fighter's context
  EXPECT_EQ(get_my_sidekick_obj(), nullptr);
  rvobj* obj = get_rvobj_frame(RVOBJ_ID_PLAYER_2, nullptr);
  ASSERT_TRUE(obj);
  EXPECT_EQ(get_player_number(obj), 1);
  obj->id = 0x1003;
  EXPECT_EQ(get_player_number(obj), -1);
}

TEST_F(FighterRecord, TheHerosNumberedMovesWaitForTheirUnlocks) {
  rvpdata_plyr* r[2];
  two_fighters(r);
  static std::vector<std::vector<s32>> asked;
  asked.clear();
  fighter_services.is_mark_as_unlocked = [](s32 player, s32 type, s32 number) {
    asked.push_back({player, type, number});
    return s32(number == 7);
  };
  r[1]->character = 0;  // anyone but the hero: every move
  EXPECT_EQ(is_special_move_available(r[1], 16953), 1);
  EXPECT_TRUE(asked.empty());
  r[1]->character = CHAR_HERO_2;
  EXPECT_EQ(is_special_move_available(r[1], 16953), 1);  // number 7, unlocked
  EXPECT_EQ(is_special_move_available(r[1], 4611), 0);   // number 4
  EXPECT_EQ(is_special_move_available(r[1], 4612), 1);   // not in the list
  EXPECT_EQ(asked, (std::vector<std::vector<s32>>{{1, 4, 7}, {1, 4, 4}}));
  const s32 numbers[][2] = {{4611, 4},  {4613, 5},  {16921, 1},  {16923, 0},
                            {16926, 2}, {16953, 7}, {16961, 3},  {16962, 6},
                            {16963, 8}, {16964, 9}, {16965, 10}, {16922, -2}};
  for (const auto& [move, number] : numbers)
    EXPECT_EQ(fetch_odrevan_special_number_for(move), number) << move;
}

}  // namespace

namespace {

// A model of one atomic whose materials have the given engine ids.
rvobj* model_with_materials(const std::vector<u32>& ids) {
  RpGeometry* g = RpGeometryCreate(0, 0, 0);
  for (u32 id : ids) {
    RpMaterial* m = RpMaterialCreate();
    RpMaterialGetRvmaterialData(m)->id = id;
    _rpMaterialListAppendMaterial(&g->matList, m);
    RpMaterialDestroy(m);  // the list holds it
  }
  RpAtomic* a = RpAtomicCreate();
  RpAtomicSetFrame(a, RwFrameCreate());
  RpAtomicSetGeometry(a, g, 0);
  RpGeometryDestroy(g);
  RpClump* clump = RpClumpCreate();
  RpClumpSetFrame(clump, RpAtomicGetFrame(a));
  RpClumpAddAtomic(clump, a);
  return get_rvobj(RVOBJ_ID_PLAYER_1, clump);
}

TEST_F(FighterRecord, APartnerShowsOnlyOnePartnersMaterials) {
  // Engine ids below 6 modulo 10 are a partner's body, 6 to 9 his meat chunks; bit 0x400 marks the
  // second partner's; the id's bits above the low 12 are not the engine id's.
  const std::vector<u32> ids = {0x003, 0x006, 0x00B, 0x019,  0x01A,
                                0x403, 0x405, 0x406, 0x7000, 0x7405};
  const bool first[] = {true, false, true, true, false, false, false, false, true, false};
  const bool second[] = {false, false, false, false, false, true, true, false, false, true};
  rvobj* obj = model_with_materials(ids);
  ASSERT_TRUE(obj);
  RpGeometry* g = RpAtomicGetGeometry(obj_get_1st_atomic(obj));
  RpMaterial* hidden_first = g->matList.materials[0];
  RpMaterialGetSpecularData(hidden_first)->flags |= SPECULAR_HIDDEN;
  // Twice each way: a second call keeps the partner, the other flag turns every material over.
  for (s32 flag : {1, 1, 0, 0, 2}) {
    tag_team_activate_player(obj, flag);
    const bool* shown = flag ? first : second;
    for (size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ((RpMaterialGetSpecularData(g->matList.materials[i])->flags & SPECULAR_HIDDEN) == 0,
                shown[i])
          << "flag " << flag << ", id " << std::hex << ids[i];
  }
}

}  // namespace
