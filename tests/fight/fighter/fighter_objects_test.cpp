// fighter_objects_test.cpp -- the services on a fighter's object: showing and hiding him with what
// goes with him, placing him, the extra animation that rests a weapon, the puzzle fighters' bone
// scale, the partner characters' swaps and their outgoing partner, and grabbing and releasing the
// opponent.

#include <gtest/gtest.h>

#include <vector>

#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "renderkit/rphanim.h"
#include "scene/morph/morph.h"
#include "scene/plugins/rv_plugins.h"
#include "scene/render/render.h"
#include "tests/fight/fighter/fighter_fixture.h"

namespace {

// Engine ids of a partner model's materials: one of each partner.
constexpr u32 kFirstPartnerMaterial = 0x001, kSecondPartnerMaterial = 0x401;

// A model of one atomic with a material of each partner and, when bones is not 0, a chain of that
// many hierarchy nodes (tags 1 up) made into its bone table, with `extra` extra bones after them.
rvobj* fighter_model(s32 id, s32 bones = 0, s32 extra = 0) {
  RpClump* clump = RpClumpCreate();
  RwFrame* root = RwFrameCreate();
  RpClumpSetFrame(clump, root);
  RpGeometry* g = RpGeometryCreate(0, 0, 0);
  for (u32 material_id : {kFirstPartnerMaterial, kSecondPartnerMaterial}) {
    RpMaterial* m = RpMaterialCreate();
    RpMaterialGetRvmaterialData(m)->id = material_id;
    _rpMaterialListAppendMaterial(&g->matList, m);
    RpMaterialDestroy(m);  // the list holds it
  }
  RpAtomic* a = RpAtomicCreate();
  RwFrame* atomic_frame = RwFrameCreate();
  RwFrameAddChild(root, atomic_frame);
  RpAtomicSetFrame(a, atomic_frame);
  RpAtomicSetGeometry(a, g, 0);
  RpGeometryDestroy(g);
  RpClumpAddAtomic(clump, a);
  std::vector<s32> tags;
  if (bones > 0) {
    std::vector<u32> flags(size_t(bones), 0);
    flags.back() = rpHANIMPOPPARENTMATRIX;
    for (s32 n = 1; n <= bones; ++n) tags.push_back(n);
    RwFrame* bone_frame = RwFrameCreate();
    RwFrameAddChild(root, bone_frame);
    RpHAnimFrameSetHierarchy(bone_frame,
                             RpHAnimHierarchyCreate(bones, flags.data(), tags.data(), 0, 0));
  }
  rvobj* obj = get_rvobj(id, clump);
  if (obj && bones > 0) {
    tags.insert(tags.end(), size_t(extra), RVBONE_TAG_EXTRA);
    tags.push_back(0);
    EXPECT_EQ(build_bones_tbl(obj, tags.data()), 1);
  }
  return obj;
}

bool hidden(const rvobj* obj) { return (obj->frame_flags & RVOBJ_HIDDEN) != 0; }
bool flipped(const rvobj* obj) { return (obj->frame_flags & RVOBJ_FLIPPED) != 0; }

// Material 0 is the front partner's, 1 the other's.
bool material_shown(rvobj* obj, s32 material) {
  RpMaterial* m = RpAtomicGetGeometry(obj_get_1st_atomic(obj))->matList.materials[material];
  return (RpMaterialGetSpecularData(m)->flags & SPECULAR_HIDDEN) == 0;
}

rvpdata_anim* anim_state(rvobj* obj, rvpdata_plyr* record, item* holder) {
  rvpdata_anim* state = nullptr;
  rvproc* process = create_rvproc_anim(PID_PLYR_ANIM, p_anim_idle, &state);
  EXPECT_NE(process, nullptr);
  item_set(&state->obj, as_rvhdr(obj));
  item_set(&state->fighter, as_rvhdr(record));
  item_set(holder, as_rvhdr(process));
  return state;
}

// Two fighters in the game record, each with his object and main animation state, opponents of
// each other.
class FighterObjects : public FighterTest {
 protected:
  void SetUp() override {
    FighterTest::SetUp();
    for (s32 n = 0; n < 2; ++n) {
      record[n] = get_rvpdata_plyr();
      ASSERT_NE(record[n], nullptr);
      obj[n] = fighter_model(RVOBJ_ID_PLAYER_1 + n, 2);
      ASSERT_NE(obj[n], nullptr);
      record[n]->plyr_num = n;
      record[n]->plyr_info = &g_game_info.players[n];
      item_set(&record[n]->obj, as_rvhdr(obj[n]));
      anim[n] = anim_state(obj[n], record[n], &record[n]->anim_proc);
      g_game_info.players[n].pdata = record[n];
      g_game_info.players[n].obj = obj[n];
    }
    for (s32 n = 0; n < 2; ++n) {
      record[n]->his_pdata = record[1 - n];
      record[n]->his_obj = obj[1 - n];
    }
  }
  void TearDown() override { exit_plyr_proc(); }

  rvpdata_plyr* record[2] = {};
  rvobj* obj[2] = {};
  rvpdata_anim* anim[2] = {};
};

// ---- Showing, hiding, placing ------------------------------------------------------------------

struct weapon_call {
  rvpdata_plyr* record;
  s32 style;  // -1 for a show
  void* weapons;
};
std::vector<weapon_call> weapon_calls;

class ShowAndHide : public FighterObjects {
 protected:
  void SetUp() override {
    FighterObjects::SetUp();
    weapon_calls.clear();
    fighter_services.plyr_weapon_show = [](rvpdata_plyr* r, void* weapons) {
      weapon_calls.push_back({r, -1, weapons});
    };
    fighter_services.plyr_weapon_hide = [](rvpdata_plyr* r, s32 style) {
      weapon_calls.push_back({r, style, nullptr});
    };
    r = record[0];
    look = get_rvobj_frame(0x2000, nullptr);
    spare = get_rvobj_frame(0x2000, nullptr);
    reflection = get_rvobj_frame(0x2000, nullptr);
    box = get_rvobj_frame(0x2000, nullptr);
    prop = get_rvobj_frame(0x2001, nullptr);
    weapon = get_rvobj_frame(RVOBJ_ID_WEAPON, nullptr);
    rvobj* dead = get_rvobj_frame(0x2002, nullptr);
    item_set(&r->look_obj, as_rvhdr(look));
    item_set(&r->spare_obj, as_rvhdr(spare));
    item_set(&r->reflection_double, as_rvhdr(reflection));
    item_set(&r->shadow.box, as_rvhdr(box));
    for (rvobj* o : {prop, weapon, dead}) ASSERT_TRUE(rv_insert(as_rvhdr(o), &obj[0]->attachments));
    destroy_rvobj(dead);  // its node stays until a walk drops it
  }
  void set_arena_flags(u32 flags) {
    arena_flags = flags;
    render_services.get_bgnd_flags = [] { return arena_flags; };
  }
  s32 attachment_nodes() {
    s32 count = 0;
    for (rvptr* n = obj[0]->attachments; n; n = n->next) ++count;
    return count;
  }

  static inline u32 arena_flags = 0;
  rvpdata_plyr* r = nullptr;
  rvobj *look = nullptr, *spare = nullptr, *reflection = nullptr, *box = nullptr;
  rvobj *prop = nullptr, *weapon = nullptr;
};

TEST_F(ShowAndHide, ShowingUnhidesWhatGoesWithTheFighterButWeaponsAndWhatTheArenaLacks) {
  show_player(nullptr);  // nothing
  s32 weapons = 0;
  r->weapon_record = &weapons;
  for (u32 flags : {0x00u, 0x01u, 0x08u, 0x09u}) {
    for (rvobj* o : {obj[0], look, spare, reflection, box, prop, weapon}) hide_obj(o);
    set_arena_flags(flags);
    weapon_calls.clear();
    show_player(r);
    for (rvobj* o : {obj[0], look, spare, prop}) EXPECT_FALSE(hidden(o)) << flags;
    EXPECT_TRUE(hidden(weapon));
    EXPECT_EQ(hidden(reflection), (flags & 0x08) == 0) << flags;
    EXPECT_EQ(hidden(box), (flags & 0x01) == 0) << flags;
    ASSERT_EQ(weapon_calls.size(), 1u);
    EXPECT_EQ(weapon_calls[0].record, r);
    EXPECT_EQ(weapon_calls[0].weapons, &weapons);
  }
  EXPECT_EQ(attachment_nodes(), 2);  // the dead object's node went

  r->weapon_record = nullptr;  // a style without a weapon shows none
  weapon_calls.clear();
  show_player(r);
  EXPECT_TRUE(weapon_calls.empty());
}

TEST_F(ShowAndHide, HidingHidesEverythingAndTheShadowBoxOnlyWithAReflectionDouble) {
  hide_player(r, 1);
  for (rvobj* o : {obj[0], look, spare, reflection, box, prop, weapon}) EXPECT_TRUE(hidden(o));
  ASSERT_EQ(weapon_calls.size(), 3u);
  for (s32 style = 0; style < 3; ++style) {
    EXPECT_EQ(weapon_calls[size_t(style)].record, r);
    EXPECT_EQ(weapon_calls[size_t(style)].style, style);
  }
  EXPECT_EQ(attachment_nodes(), 2);

  unhide_obj(box);
  destroy_rvobj(reflection);  // an arena without a reflection double
  weapon_calls.clear();
  hide_player(r, 0);
  EXPECT_FALSE(hidden(box));
  EXPECT_TRUE(weapon_calls.empty());
  hide_player(nullptr, 1);  // nothing
}

// The four switches of one fighter's reflection double and shadow box, by his player-info record.
TEST_F(ShowAndHide, TheDoubleAndTheBoxAreSwitchedAloneAsTheArenaAllows) {
  plyr_info_struct* info = &g_game_info.players[0];
  for (u32 flags : {0x00u, 0x01u, 0x08u, 0x09u}) {
    set_arena_flags(flags);
    hide_obj(reflection);
    hide_obj(box);
    plyr_turn_on_mirrorguy(info);
    EXPECT_EQ(hidden(reflection), (flags & 0x08) == 0) << flags;
    EXPECT_TRUE(hidden(box)) << flags;
    plyr_turn_on_shadowbox(info);
    EXPECT_EQ(hidden(box), (flags & 0x01) == 0) << flags;
    unhide_obj(reflection);
    unhide_obj(box);
    plyr_turn_off_mirrorguy(info);
    EXPECT_TRUE(hidden(reflection));
    EXPECT_FALSE(hidden(box));
    plyr_turn_off_shadowbox(info);
    EXPECT_TRUE(hidden(box));
  }
  EXPECT_FALSE(hidden(obj[0]));  // the fighter himself is left alone

  // Without a reflection double the box stays as it is when turned off; the others do nothing.
  unhide_obj(box);
  destroy_rvobj(reflection);
  plyr_turn_off_shadowbox(info);
  EXPECT_FALSE(hidden(box));
  plyr_turn_off_mirrorguy(info);
  plyr_turn_on_mirrorguy(info);
  // Neither a null record nor one without a fighter record turns anything.
  for (plyr_info_struct* none :
       {static_cast<plyr_info_struct*>(nullptr), &g_game_info.players[1]}) {
    if (none) none->pdata = nullptr;
    hide_obj(box);
    plyr_turn_on_shadowbox(none);
    plyr_turn_off_shadowbox(none);
    plyr_turn_on_mirrorguy(none);
    plyr_turn_off_mirrorguy(none);
  }
  EXPECT_TRUE(hidden(box));
}

std::vector<std::pair<s32, RVVECTOR>> line_records;

TEST_F(FighterObjects, MovingAFighterWritesHisMatrixAndTheLinesRecordOfHisPlayer) {
  line_records.clear();
  fighter_services.set_constrain_last_pos = [](s32 player, const RVVECTOR* position) {
    line_records.push_back({player, *position});
  };
  const RVVECTOR angles = {0.0f, 1.5707964f, 0.0f};
  for (s32 n : {1, 0}) {
    const RVVECTOR position = {1.0f + f32(n), 2.0f, -3.0f};
    move_player(obj[n], &position, &angles);
    EXPECT_EQ(obj[n]->matrix->pos.x, position.x);
    EXPECT_EQ(obj[n]->matrix->pos.z, -3.0f);
    EXPECT_EQ(obj[n]->pos.y, 2.0f);
    // A quarter turn about y: the object's at axis lies along +x.
    EXPECT_NEAR(obj[n]->matrix->at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(obj[n]->matrix->at.z, 0.0f, 1e-5f);
    EXPECT_NEAR(obj[n]->matrix->right.z, -1.0f, 1e-5f);
  }
  ASSERT_EQ(line_records.size(), 2u);
  EXPECT_EQ(line_records[0].first, 1);
  EXPECT_EQ(line_records[0].second.x, 2.0f);
  EXPECT_EQ(line_records[1].first, 0);

  const RVVECTOR elsewhere = {5.0f, 0.0f, 5.0f};
  move_player_no_constrain_update(obj[0], &elsewhere, &angles);
  EXPECT_EQ(obj[0]->matrix->pos.x, 5.0f);
  EXPECT_EQ(line_records.size(), 2u);
}

// ---- The spawned animation and the auxiliary weapon --------------------------------------------

// An animation of 30 frames and no channels, in the program image (below 4 GB).
struct {
  anim_script header;
  u32 end_key_offset[3];
} rest_pose = {{{}, 30, 0, 0, 0, 0, 0, 0, {}}, {0, 0, 0}};

TEST_F(FighterObjects, TheWeaponRestPosesElevenTicksOnTheFightersObjectThenEnds) {
  EXPECT_EQ(plyr_spawn_anim(&rest_pose.header, p_animate_weapon_rest), nullptr);  // no context
  ASSERT_TRUE(become_plyr2_proc());
  rvproc* process = plyr_spawn_anim(&rest_pose.header, p_animate_weapon_rest);
  exit_plyr_proc();
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->pid, PID_PLYR_ANIM);
  rvpdata_anim* state = as_rvpdata_anim(pdata_of_proc(process));
  EXPECT_EQ(as_rvobj(item_check(&state->obj)), obj[1]);
  EXPECT_EQ(as_rvpdata_plyr(item_check(&state->fighter)), record[1]);
  EXPECT_EQ(spawned_anim_script(state), &rest_pose.header);

  for (s32 tick = 0; tick < 11; ++tick) {
    game_frame_logic();
    ASSERT_TRUE(rvproc_lives(process)) << tick;
    EXPECT_EQ(state->cur.anim.get(), &rest_pose.header);
    EXPECT_EQ(state->last_tick, rv_exec_tick());  // posed this tick
  }
  game_frame_logic();
  EXPECT_FALSE(rvproc_lives(process));

  ASSERT_TRUE(become_plyr1_proc());  // without an animation the body ends at once
  process = plyr_spawn_anim(nullptr, p_animate_weapon_rest);
  exit_plyr_proc();
  game_frame_logic();
  EXPECT_FALSE(rvproc_lives(process));
}

rvobj* loaded_weapon = nullptr;
std::vector<rvpdata_plyr*> grabbed_by;

TEST_F(FighterObjects, AnAuxiliaryWeaponIsLoadedPutInTheHandAndShown) {
  loaded_weapon = get_rvobj_frame(RVOBJ_ID_WEAPON, nullptr);
  hide_obj(loaded_weapon);
  grabbed_by.clear();
  // Two descriptions: one whose weapon loads, one whose model is missing.
  static const u32 spear_desc[28] = {1}, missing_desc[28] = {};
  fighter_services.load_weapon = [](const void* desc, rvobj* fighter) {
    return desc == spear_desc && fighter == get_plyr_obj_plyr_num(0) ? loaded_weapon : nullptr;
  };
  fighter_services.plyr_aux_weapon_grab = [](rvpdata_plyr* r, rvobj* w) {
    if (w == loaded_weapon) grabbed_by.push_back(r);
  };
  EXPECT_EQ(load_aux_weapon(spear_desc), nullptr);  // no current fighter
  ASSERT_TRUE(become_plyr1_proc());
  EXPECT_EQ(load_aux_weapon(missing_desc), nullptr);
  EXPECT_EQ(load_aux_weapon(nullptr), nullptr);
  EXPECT_TRUE(grabbed_by.empty());
  EXPECT_EQ(load_aux_weapon(spear_desc), loaded_weapon);
  EXPECT_EQ(grabbed_by, std::vector<rvpdata_plyr*>{record[0]});
  EXPECT_FALSE(hidden(loaded_weapon));
}

// ---- The puzzle fighters' scale ----------------------------------------------------------------

TEST(PuzzleScale, BonesMapToTheirRows) {
  const s32 rows[][2] = {{0, 0},  {1, 1},  {6, 1},   {7, 2},  {9, 3},   {11, 2}, {12, 7},  {13, 5},
                         {14, 7}, {15, 8}, {16, 6},  {17, 8}, {18, 9},  {21, 9}, {22, 10}, {23, 10},
                         {24, 4}, {46, 4}, {47, -1}, {48, 6}, {49, -1}, {-1, -1}};
  for (const auto& [bone, row] : rows) EXPECT_EQ(puzzle_fighter_scale_row(bone), row) << bone;
}

TEST_F(FighterObjects, PuzzleScaleSetsTheRowsScaleOrOnePlusFactorTimesIt) {
  rvobj* whole = fighter_model(0x2000, 49);
  ASSERT_EQ(whole->bone_count, 49);
  puzzle_fighter_scale(whole, 1.0f);
  rvbone* b16 = obj_bone(whole, 16);
  EXPECT_TRUE(b16->flags2 & RVBONE2_SCALED);
  EXPECT_FLOAT_EQ(b16->scale.x, 1.498f);
  EXPECT_FLOAT_EQ(b16->scale.y, 1.498f);
  EXPECT_FLOAT_EQ(b16->scale.z, 1.498f);
  rvbone* b47 = obj_bone(whole, 47);
  EXPECT_FALSE(b47->flags2 & RVBONE2_SCALED);
  EXPECT_EQ(b47->scale.x, 1.0f);
  EXPECT_EQ(b47->scale.y, 1.0f);
  EXPECT_FLOAT_EQ(obj_bone(whole, 0)->scale.y, 0.34789f);
  EXPECT_FLOAT_EQ(obj_bone(whole, 48)->scale.x, 1.498f);

  // Any other factor: 1 + factor x row. A bone 48 outside the hierarchy is left alone.
  rvobj* extra = fighter_model(0x2001, 48, 1);
  ASSERT_EQ(extra->bone_count, 49);
  puzzle_fighter_scale(extra, 0.5f);
  EXPECT_FLOAT_EQ(obj_bone(extra, 0)->scale.x, 1.26215f);
  EXPECT_FLOAT_EQ(obj_bone(extra, 0)->scale.y, 1.173945f);
  EXPECT_FLOAT_EQ(obj_bone(extra, 30)->scale.z, 1.610645f);
  EXPECT_FALSE(obj_bone(extra, 48)->flags2 & RVBONE2_SCALED);
}

// ---- The partner characters --------------------------------------------------------------------

std::vector<rvpdata_plyr*> advanced;

class PartnerSwap : public FighterObjects {
 protected:
  void SetUp() override {
    FighterObjects::SetUp();
    advanced.clear();
    fighter_services.advance_active_moveset = [](rvpdata_plyr* r) { advanced.push_back(r); };
    r = record[0];
    partner = fighter_model(RVOBJ_ID_PLAYER_1, 2);
    ASSERT_NE(partner, nullptr);
    item_set(&r->sidekick_obj, as_rvhdr(partner));
    partner_anim = anim_state(partner, r, &r->sidekick_anim_proc);
    r->has_sidekick = 1;
    g_game_info.bgnd.ground_height = 0.5f;
    const RVVECTOR fighter_at = {1.0f, 0.5f, 0.0f}, partner_at = {3.0f, 2.0f, 2.0f};
    const RVVECTOR fighter_facing = {0.0f, 1.0f, 0.0f}, partner_facing = {0.0f, 0.5f, 0.0f};
    move_player_no_constrain_update(obj[0], &fighter_at, &fighter_facing);
    move_player_no_constrain_update(partner, &partner_at, &partner_facing);
    obj[0]->frame_flags |= RVOBJ_FLIPPED;
    hide_obj(partner);
    // Partner front 0: the fighter object shows the second partner, the partner object the first.
    tag_team_activate_player(obj[0], 0);
    tag_team_activate_player(partner, 1);
  }

  rvpdata_plyr* r = nullptr;
  rvobj* partner = nullptr;
  rvpdata_anim* partner_anim = nullptr;
};

rvobj* partner_model = nullptr;

TEST_F(FighterObjects, APartnerCharacterGetsAHiddenPartnerAnimatedAtHisStart) {
  partner_model = fighter_model(RVOBJ_ID_PLAYER_2, 2);
  fighter_services.load_partner_model = [](rvpdata_plyr* r) {
    return r == get_plyr_pdata_plyr_num(1) ? partner_model : nullptr;
  };
  fighter_services.has_sidekick = [](rvpdata_plyr*) { return 0; };
  p2_char_fvoice = 1;
  create_sidekick(1, &g_game_info.players[1]);  // no partner flag: only the voice set
  EXPECT_EQ(p2_char_fvoice, 0);
  EXPECT_EQ(record[1]->has_sidekick, 0);

  fighter_services.has_sidekick = [](rvpdata_plyr*) { return 1; };
  s32 puzzle = MODE_OF_PLAY_PUZZLE;
  const s32* mode = rv_services.mode_of_play;
  rv_services.mode_of_play = &puzzle;
  create_sidekick(1, &g_game_info.players[1]);
  rv_services.mode_of_play = mode;
  EXPECT_EQ(record[1]->has_sidekick, 0);

  create_sidekick(1, &g_game_info.players[1]);
  EXPECT_EQ(record[1]->has_sidekick, 1);
  EXPECT_EQ(plyr_pdata_get_sidekick_obj(record[1]), partner_model);
  EXPECT_EQ(partner_model->pos.x, 1.0f);
  EXPECT_EQ(partner_model->pos.y, 1.05f);
  EXPECT_EQ(partner_model->pos.z, 0.0f);
  EXPECT_NEAR(partner_model->ang.y, 1.5708f, 1e-4f);
  EXPECT_TRUE(hidden(partner_model));
  // Partner front 0: the second partner in front on the fighter object, the first waiting.
  EXPECT_FALSE(material_shown(obj[1], 0));
  EXPECT_TRUE(material_shown(obj[1], 1));
  EXPECT_TRUE(material_shown(partner_model, 0));
  EXPECT_FALSE(material_shown(partner_model, 1));
  rvhdr* process = item_check(&record[1]->sidekick_anim_proc);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(reinterpret_cast<rvproc*>(process)->pid, PID_PLYR_ANIM);
  rvpdata_anim* state = as_rvpdata_anim(pdata_of_proc(reinterpret_cast<rvproc*>(process)));
  EXPECT_EQ(as_rvobj(item_check(&state->obj)), partner_model);
  EXPECT_EQ(item_check(&state->fighter), nullptr);  // bound to the object only

  create_sidekick(0, &g_game_info.players[0]);  // a model that cannot be had: no partner object
  EXPECT_EQ(record[0]->has_sidekick, 1);
  EXPECT_EQ(plyr_pdata_get_sidekick_obj(record[0]), nullptr);
  create_sidekick(0, nullptr);
}

TEST_F(PartnerSwap, TwoSwapsBringTheFirstPartnerBackWithHisMaterials) {
  EXPECT_EQ(is_sidekick_active(&g_game_info.players[0]), 0);
  EXPECT_EQ(is_sidekick_active(&g_game_info.players[1]), 0);  // no partner object
  const bool shown[2] = {material_shown(obj[0], 0), material_shown(obj[0], 1)};
  EXPECT_FALSE(shown[0]);
  EXPECT_TRUE(shown[1]);

  active_sidekick_swap(r, 0);
  EXPECT_EQ(r->sidekick_active, 1);
  EXPECT_EQ(is_sidekick_active(&g_game_info.players[0]), 1);
  EXPECT_EQ(p1_char_fvoice, 1);  // the voice set of the partner now in front
  // Each object shows the other partner now.
  EXPECT_TRUE(material_shown(obj[0], 0));
  EXPECT_FALSE(material_shown(obj[0], 1));
  EXPECT_FALSE(material_shown(partner, 0));
  EXPECT_TRUE(material_shown(partner, 1));
  // The fighter stands where the partner was (on the floor), the partner where the fighter was.
  EXPECT_EQ(obj[0]->pos.x, 3.0f);
  EXPECT_EQ(obj[0]->pos.y, 0.5f);
  EXPECT_NEAR(obj[0]->ang.y, 0.5f, 1e-5f);
  EXPECT_EQ(partner->pos.x, 1.0f);
  EXPECT_EQ(obj[0]->matrix->pos.x, 3.0f);  // both matrices follow at once
  EXPECT_EQ(partner->matrix->pos.x, 1.0f);
  EXPECT_NEAR(partner->ang.y, 1.0f, 1e-5f);
  EXPECT_FALSE(flipped(obj[0]));
  EXPECT_TRUE(flipped(partner));
  EXPECT_FALSE(hidden(partner));
  EXPECT_EQ(partner->behaviour & (RVOBJ_GROUNDED | RVOBJ_PULL_DOWN), 0);
  EXPECT_EQ(obj[0]->behaviour & (RVOBJ_GROUNDED | RVOBJ_PULL_DOWN),
            RVOBJ_GROUNDED | RVOBJ_PULL_DOWN);
  EXPECT_NE(find_rvproc_pid(PID_PLYR_SIDEKICK), nullptr);
  EXPECT_TRUE(advanced.empty());

  destroy_rvprocs_pid(PID_PLYR_SIDEKICK);
  active_sidekick_swap(r, 1);
  EXPECT_EQ(r->sidekick_active, 0);
  EXPECT_EQ(p1_char_fvoice, 0);
  EXPECT_EQ(obj[0]->pos.x, 1.0f);
  EXPECT_NEAR(obj[0]->ang.y, 1.0f, 1e-5f);
  EXPECT_TRUE(flipped(obj[0]));
  EXPECT_EQ(material_shown(obj[0], 0), shown[0]);
  EXPECT_EQ(material_shown(obj[0], 1), shown[1]);
  EXPECT_EQ(advanced, std::vector<rvpdata_plyr*>{r});  // with style change
}

TEST_F(PartnerSwap, ASwapWithoutAPartnerObjectDoesNothing) {
  destroy_rvobj(partner);
  active_sidekick_swap(r, 1);
  active_sidekick_swap_from_sky(r);
  EXPECT_EQ(r->sidekick_active, 0);
  EXPECT_EQ(obj[0]->pos.x, 1.0f);
  EXPECT_TRUE(advanced.empty());
  EXPECT_EQ(find_rvproc_pid(PID_PLYR_SIDEKICK), nullptr);
  active_sidekick_swap(nullptr, 0);
  EXPECT_EQ(is_sidekick_active(nullptr), 0);
}

TEST_F(PartnerSwap, TheOutgoingPartnerTurnsRoundVanishesAndEnds) {
  r->sidekick_active = 1;  // partner 0 steps out: he falls as he vanishes
  active_sidekick_swap(r, 0);
  rvproc* process = find_rvproc_pid(PID_PLYR_SIDEKICK);
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(flipped(partner));
  // Without animations he steps out and turns round at once, stands 10 ticks, falls for 30 and is
  // hidden.
  game_frame_logic();
  EXPECT_FALSE(flipped(partner));
  EXPECT_EQ(partner->behaviour & (RVOBJ_GROUNDED | RVOBJ_PULL_DOWN),
            RVOBJ_GROUNDED | RVOBJ_PULL_DOWN);
  EXPECT_EQ(partner->motion & RVOBJ_GRAVITY, 0);
  s32 frames = 1;
  for (; frames < 20 && !(partner->motion & RVOBJ_GRAVITY); ++frames) game_frame_logic();
  EXPECT_EQ(partner->gravity, -0.01f);
  EXPECT_EQ(partner->behaviour & (RVOBJ_GROUNDED | RVOBJ_PULL_DOWN), 0);
  EXPECT_GE(frames, 10);
  for (s32 tick = 0; tick < 29; ++tick) game_frame_logic();
  EXPECT_TRUE(rvproc_lives(process));
  EXPECT_FALSE(hidden(partner));
  for (s32 tick = 0; tick < 3 && rvproc_lives(process); ++tick) game_frame_logic();
  EXPECT_FALSE(rvproc_lives(process));
  EXPECT_TRUE(hidden(partner));
  EXPECT_EQ(partner->motion & RVOBJ_GRAVITY, 0);
  EXPECT_EQ(partner->gravity, 0.0f);
}

TEST_F(PartnerSwap, FromBehindLandsTwoUnitsBeyondTheOpponent) {
  std::vector<std::pair<s32, RVVECTOR>>& records = line_records;
  records.clear();
  fighter_services.set_constrain_last_pos = [](s32 player, const RVVECTOR* position) {
    line_records.push_back({player, *position});
  };
  const RVVECTOR opponent_at = {1.0f, 0.7f, 4.0f}, facing = {0, 0, 0};
  move_player_no_constrain_update(obj[1], &opponent_at, &facing);
  obj[0]->behaviour |= RVOBJ_FACE_OPPONENT;
  // The fighter at (1, 0.5, 0) stands 4 units from the opponent along -z: the new front partner
  // lands 2 units beyond him along +z, on the floor.
  active_sidekick_swap_from_behind(r);
  EXPECT_NEAR(obj[0]->pos.x, 1.0f, 1e-5f);
  EXPECT_EQ(obj[0]->pos.y, 0.5f);
  EXPECT_NEAR(obj[0]->pos.z, 6.0f, 1e-5f);
  EXPECT_TRUE(hidden(partner));
  EXPECT_EQ(obj[0]->behaviour & RVOBJ_FACE_OPPONENT, 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, 1);
  EXPECT_EQ(records[0].second.z, 4.0f);

  // From the sky: 3 units from the opponent on the fighter's own side, 4 above the floor; the
  // partner stays, the line is left alone. In arena 2 the line is left alone from behind too.
  destroy_rvprocs_pid(PID_PLYR_SIDEKICK);
  active_sidekick_swap_from_sky(r);
  EXPECT_NEAR(obj[0]->pos.x, 1.0f, 1e-5f);
  EXPECT_EQ(obj[0]->pos.y, 4.5f);
  EXPECT_NEAR(obj[0]->pos.z, 7.0f, 1e-5f);
  EXPECT_FALSE(hidden(partner));
  g_game_info.bgnd.bgnd_row = 2;
  active_sidekick_swap_from_behind(r);
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(PartnerSwap, FromBehindOnTheOpponentsSpotLandsOnIt) {
  const RVVECTOR same = {1.0f, 0.5f, 0.0f}, facing = {0, 0, 0};
  move_player_no_constrain_update(obj[1], &same, &facing);
  const RVVECTOR partner_at = same;
  move_player_no_constrain_update(partner, &partner_at, &facing);
  active_sidekick_swap_from_behind(r);
  EXPECT_EQ(obj[0]->pos.x, 1.0f);
  EXPECT_EQ(obj[0]->pos.z, 0.0f);
}

// ---- Grabs -------------------------------------------------------------------------------------

constexpr u8 kLineFlags = RVOBJ_GROUNDED | RVOBJ_PUSH_APART | RVOBJ_HEAD_TRACK | RVOBJ_TIGHTROPE |
                          RVOBJ_FACE_OPPONENT | RVOBJ_PULL_DOWN;

TEST_F(FighterObjects, AGrabPinsTheOpponentAndAReleaseGivesHimBack) {
  for (rvobj* o : obj) o->behaviour = kLineFlags;
  obj[1]->frame_flags |= RVOBJ_FLIPPED;
  item_set(&record[1]->attached[PLYR_ATTACHED - 1], as_rvhdr(obj[0]));
  ASSERT_TRUE(become_plyr1_proc());
  plyr_grab_other_flip_states(2, 1);
  EXPECT_TRUE(flipped(obj[0]));
  EXPECT_TRUE(anim[0]->cur.flags & ANIM_MIRROR);
  EXPECT_FALSE(flipped(obj[1]));
  EXPECT_EQ(obj[1]->behaviour, RVOBJ_PULL_DOWN);
  EXPECT_EQ(obj[0]->behaviour, kLineFlags & ~(RVOBJ_PUSH_APART | RVOBJ_FACE_OPPONENT));
  EXPECT_EQ(as_rvobj(item_check(&record[0]->grab_partner)), obj[1]);
  auto* matcher = reinterpret_cast<bone_matcher*>(item_check(&record[0]->held_opponent));
  ASSERT_NE(matcher, nullptr);
  EXPECT_EQ(as_rvobj(item_check(&matcher->parent)), obj[0]);
  EXPECT_EQ(as_rvobj(item_check(&matcher->child)), obj[1]);
  EXPECT_EQ(matcher->flags_a, 0x16);
  EXPECT_EQ(matcher->parent_share, 0.75f);
  EXPECT_EQ(matcher->approach_time, 5.0f);

  // While he holds one, a grab flips only the grabber.
  plyr_grab_other_flip_states(1, 2);
  EXPECT_FALSE(flipped(obj[0]));
  EXPECT_FALSE(flipped(obj[1]));
  EXPECT_EQ(item_check(&record[0]->held_opponent), as_rvhdr(matcher));

  anim[1]->cur.move_weight = 1.0f;
  anim[1]->cur.root_weight = 0.0f;
  EXPECT_EQ(check_release_other_player(), 1);
  EXPECT_EQ(obj[0]->behaviour, kLineFlags);
  EXPECT_EQ(obj[1]->behaviour, kLineFlags);
  EXPECT_EQ(item_check(&record[0]->grab_partner), nullptr);
  EXPECT_EQ(item_check(&record[0]->held_opponent), nullptr);
  EXPECT_EQ(rv_read_instance(as_rvhdr(matcher)), 0u);
  EXPECT_EQ(item_check(&record[1]->attached[PLYR_ATTACHED - 1]), nullptr);
  EXPECT_EQ(anim[1]->cur.move_weight, 0.0f);
  EXPECT_EQ(anim[1]->cur.root_weight, 1.0f);
  EXPECT_EQ(check_release_other_player(), 0);
}

TEST_F(FighterObjects, AReleaseWithoutAGrabOnlyRestoresTheGrabbersFlags) {
  obj[0]->behaviour = RVOBJ_TIGHTROPE;
  obj[1]->behaviour = RVOBJ_TIGHTROPE;
  item_set(&record[1]->attached[PLYR_ATTACHED - 1], as_rvhdr(obj[0]));
  anim[1]->cur.move_weight = 1.0f;
  anim[1]->cur.root_weight = 0.0f;
  ASSERT_TRUE(become_plyr1_proc());
  release_other_player();
  EXPECT_EQ(obj[0]->behaviour, RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART | RVOBJ_FACE_OPPONENT);
  EXPECT_EQ(obj[1]->behaviour, RVOBJ_TIGHTROPE);
  EXPECT_EQ(as_rvobj(item_check(&record[1]->attached[PLYR_ATTACHED - 1])), obj[0]);
  EXPECT_EQ(anim[1]->cur.move_weight, 1.0f);
  EXPECT_EQ(anim[1]->cur.root_weight, 0.0f);
}

}  // namespace
