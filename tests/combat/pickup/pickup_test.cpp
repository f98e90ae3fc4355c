// pickup_test.cpp -- the pickup button pressed by a fighter beside floor items laid on a background
// object built here: the reach, the grab's row and weight, what taking a weapon or an object does,
// an item the other fighter took or that lends no loaded moveset, and a carried weapon put back.

#include "combat/pickup/pickup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fight/monitors/monitors.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/script_functions.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "tests/combat/held_animation.h"
#include "tests/combat/states/two_fighters.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"
#include "tests/scene/obj/test_clumps.h"

namespace {

// Background sub-objects: the floor pieces of the weapon's two parts, an object's, and the extra
// sub-object shown while the weapon lies there.
constexpr u32 FLOOR_1 = 11, FLOOR_2 = 12, OBJECT_PIECE = 14, SHOW_ID = 13;
constexpr s32 GRAB_ANIM_FRAMES = 20;
// Has to outlast the whole grab, since the tests check the final state right after press_pickup
// returns.
constexpr s32 TICKS_TO_STAND = 120;

s32 exits = 0;
// Takes the place of the real exit in script_exit_table and counts its runs, so a test can tell
// that a grab ran to its end exactly once, or never started. The 1000 it returns is far above the
// 120 ticks of one press.
f32 p_j_exit() {
  ++exits;
  return 1000.0f;
}

// Adds to the two fighters a background object with four sub-objects, grab animations of known
// length and one arena moveset that counts as loaded. Much of this replaces global tables, so
// SetUp saves the old entries and TearDown puts them back.
class Pickup : public TwoFighters {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so that it is already in force while the fighters are built.
    with_stacks = true;
    TwoFighters::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // for here before its fighters are used.
    if (HasFatalFailure()) return;
    exits = 0;
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    push_game_state(GAME_STATE_FIGHT);
    saved_exit_ = script_exit_table[SCRIPT_EXIT_J_EXIT];
    script_exit_table[SCRIPT_EXIT_J_EXIT] = p_j_exit;
    for (s32 n = 0; n < 2; ++n) {
      g_game_info.players[n].plyr_num = n;
      g_game_info.players[n].life = 1.0f;
      g_game_info.players[n].character = 0;
      g_game_info.ports[n].map = &default_switch_map;
    }
    bg_ = get_rvobj(BGND_OBJECT_ID, make_test_clump({FLOOR_1, FLOOR_2, SHOW_ID, OBJECT_PIECE}));
    ASSERT_NE(bg_, nullptr);
    obj_create_sobjs(bg_);
    g_game_info.bgnd.bgnd_obj = bg_;
    destroy_background_extras();
    // Every shared grab animation becomes a held one of 20 frames, whichever the pickup chooses.
    // Their memory is collected in blocks_ for TearDown to free.
    for (s32 a = 0; a < GRAB_ANIMS; ++a) {
      saved_grabs_[a] = shared_ani[SHARED_ANI_GRAB + a];
      shared_ani[SHARED_ANI_GRAB + a] = held_animation(GRAB_ANIM_FRAMES, &blocks_);
    }
    // The arena's weapon style: a table and nothing more.
    table_ = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
    // The contents stay zero because the tests need only a non-null style_table: that is what
    // makes the moveset count as loaded.
    ASSERT_NE(table_, nullptr);
    std::memset(table_, 0, sizeof(style_table_row));
    saved_arena_ = global_movesets[ARENA_MOVESET_FIRST];
    global_movesets[ARENA_MOVESET_FIRST] = {};
    global_movesets[ARENA_MOVESET_FIRST].style_table = table_;
    r[0]->active_style = 0;
  }
  void TearDown() override {
    script_exit_table[SCRIPT_EXIT_J_EXIT] = saved_exit_;
    // The fighters may still point at the lent moveset and its table, so these pointers are
    // cleared before the table is freed.
    for (s32 n = 0; n < 2; ++n) {
      r[n]->active_moveset = nullptr;
      r[n]->style_table = nullptr;
      r[n]->weapon_record = nullptr;
    }
    destroy_background_extras();
    g_game_info.bgnd.bgnd_obj = nullptr;
    global_movesets[ARENA_MOVESET_FIRST] = saved_arena_;
    for (s32 a = 0; a < GRAB_ANIMS; ++a) shared_ani[SHARED_ANI_GRAB + a] = saved_grabs_[a];
    // Freed only after shared_ani has its own entries back, so the global table does not point at
    // released memory.
    for (void* b : blocks_) free_mem(b);
    if (table_) free_mem(table_);
    reset_game_state();
    push_game_state(GAME_STATE_MODE);
    TwoFighters::TearDown();
  }

  rvsobj* sobj(u32 id) { return obj_find_sobj_by_id(bg_, id); }

  // One weapon lying at the fighter's position plus d, pickupable, lending arena moveset 0.
  bgnd_displayed_item* lay_weapon(RVVECTOR d) {
    // Fills only the first of the weapon's two parts and returns the head of the floor list. The
    // caller therefore needs an empty list beforehand, or the head might be another item.
    bgnd_weapon_place w = {};
    w.item_id[0] = 40;
    w.sobj_id[0] = s32(FLOOR_1);
    w.show_id = SHOW_ID;
    w.pickupable = 1;
    const RVVECTOR& at = obj[0]->pos;
    w.pos1 = {at.x + d.x, at.y + d.y, at.z + d.z};
    w.ang1 = {0.0f, 0.5f, 0.0f};
    w.radius = 0.3f;
    w.height = 1.0f;
    w.shape_center = w.pos1;
    bgnd_place_weapon_at_position(w);
    return reinterpret_cast<bgnd_displayed_item*>(first_rvhdr(&g_game_info.bgnd.bgnd_item_list));
  }

  // A press of the pickup button on player n's pad, then the grab to its end.
  void press_pickup(s32 n) {
    // The button bit is set for a single unstack_switches call and then cleared, so the ticks that
    // follow see one press and not a held button. The loop advances the tick counter by hand along
    // with the processes.
    port_info_struct& port = g_game_info.ports[n];
    port.pressed = default_switch_map.rows[ROW_L2].switch_bit;
    unstack_switches();
    port.pressed = 0;
    for (s32 tick = 0; tick < TICKS_TO_STAND; ++tick) {
      ++game_tick_ctr;
      rvproc_dispatch();
    }
  }

  // Floor and carried are memberships of two lists. Taking an item moves it from bgnd_item_list to
  // the fighter's carried_items, and the tests check both sides of that move.
  bool on_floor(bgnd_displayed_item* item) {
    return find_in_rvlist(as_rvhdr(item), &g_game_info.bgnd.bgnd_item_list) != nullptr;
  }
  bool carried(s32 n, bgnd_displayed_item* item) {
    return find_in_rvlist(as_rvhdr(item), &r[n]->carried_items) != nullptr;
  }

  rvobj* bg_ = nullptr;
  style_table_row* table_ = nullptr;
  moveset saved_arena_ = {};
  addr32<anim_script> saved_grabs_[GRAB_ANIMS];
  std::vector<void*> blocks_;
  codeaddr32<process_entry_fn> saved_exit_;
};

// ---- Reach --------------------------------------------------------------------------------------

TEST_F(Pickup, AWeaponWithinReachIsTakenAndItsArenaStyleLent) {
  // Reach is tested separately across the floor and in height. Across, 1.2 on both axes gives 1.44
  // + 1.44 = 2.88 and is taken, while 1.71 gives 2.9241 and is not. Height has its own limit
  // between 1.4 and 1.5 and is not added to the distance: 1.6 across with 1.4 up would make 4.52,
  // yet it is taken.
  struct {
    const char* what;
    RVVECTOR d;  // from the fighter to the item
    bool takes;
  } cases[] = {
      {"1.6 across, 1.4 above", {1.6f, 1.4f, 0.0f}, true},
      {"1.6 across, 1.5 above", {1.6f, 1.5f, 0.0f}, false},
      {"1.6 across, 1.4 below", {1.6f, -1.4f, 0.0f}, true},
      {"on both axes: squared 2.88", {1.2f, 0.0f, 1.2f}, true},
      {"squared 2.92", {0.0f, 0.0f, 1.71f}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one fixture, and a taken weapon leaves a carried item, a state and a lent
    // style behind. Each must be reset or the next press would start from the wrong place.
    destroy_background_extras();
    destroy_list(&r[0]->carried_items);
    r[0]->state = 0;
    r[0]->active_style = 0;
    r[0]->active_moveset = nullptr;
    exits = 0;
    bgnd_displayed_item* item = lay_weapon(c.d);
    ASSERT_NE(item, nullptr);
    RVVECTOR offset = {};
    // Asks the reach function directly before the press, so a failure shows whether the search or
    // the grab went wrong.
    EXPECT_EQ(floor_item_in_reach(obj[0], &offset), c.takes ? item : nullptr);
    press_pickup(0);
    EXPECT_EQ(carried(0, item), c.takes);
    EXPECT_EQ(on_floor(item), !c.takes);
    if (c.takes) {
      // The offset is flat even for the weapon lying 1.4 above or below.
      EXPECT_EQ(offset.y, 0.0f);
      EXPECT_EQ(r[0]->state, STATE_PICKUP_WEAPON);
      EXPECT_EQ(r[0]->active_style, ARENA_WEAPON_STYLE);
      EXPECT_EQ(r[0]->active_moveset, &global_movesets[ARENA_MOVESET_FIRST]);
      // The fighter's floor_item still refers to the weapon after it has moved to the carried
      // list.
      EXPECT_EQ(item_check(&r[0]->floor_item), as_rvhdr(item));
      EXPECT_TRUE(is_sobj_hidden(sobj(FLOOR_1)));
      EXPECT_TRUE(is_sobj_hidden(sobj(SHOW_ID)));
      EXPECT_EQ(exits, 1);
    } else {
      EXPECT_EQ(r[0]->state, 0);
      EXPECT_FALSE(is_sobj_hidden(sobj(FLOOR_1)));
      EXPECT_EQ(exits, 0);
    }
  }
}

TEST_F(Pickup, ThePressIsRefusedInAMoveInTheAirWithoutACharacterAndWithNothingInReach) {
  // At 0.5 the weapon is well within reach, so in the cases below only the fighter's state or
  // missing character can refuse the press.
  bgnd_displayed_item* item = lay_weapon({0.5f, 0.0f, 0.0f});
  struct {
    const char* what;
    s32 state, character;
  } cases[] = {
      {"in a move", 0x1200, 0},
      {"in the air", 0x6001, 0},
      {"no character", 0, NO_CHARACTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    r[0]->state = c.state;
    g_game_info.players[0].character = c.character;
    press_pickup(0);
    EXPECT_TRUE(on_floor(item));
    EXPECT_EQ(r[0]->state, c.state);
  }
  // In the jump's launch the press is a kick request, as the attack buttons' are.
  g_game_info.players[0].character = 0;
  // The press is not lost here: it changes the state, but to a kick, and the weapon stays where it
  // is.
  r[0]->state = STATE_JUMP_LAUNCH;
  press_pickup(0);
  EXPECT_EQ(r[0]->state, STATE_JUMP_KICK_REQUEST);
  EXPECT_TRUE(on_floor(item));
  // A weapon the other fighter holds is no longer on the floor: nothing in reach.
  r[0]->state = 0;
  // Moves the item between the lists by hand, which is enough to stand for the other fighter
  // having taken it.
  rv_pull_discard(as_rvhdr(item), &g_game_info.bgnd.bgnd_item_list);
  rv_insert(as_rvhdr(item), &r[1]->carried_items);
  press_pickup(0);
  EXPECT_FALSE(carried(0, item));
  EXPECT_EQ(r[0]->state, 0);
}

// ---- The grab -----------------------------------------------------------------------------------

TEST_F(Pickup, AnItemTheOtherFighterTookDuringTheGrabIsLeftToHim) {
  bgnd_displayed_item* item = lay_weapon({0.5f, 0.0f, 0.0f});
  port_info_struct& port = g_game_info.ports[0];
  port.pressed = default_switch_map.rows[ROW_L2].switch_bit;
  unstack_switches();
  port.pressed = 0;
  // Five ticks into the 20-frame grab the fighter is in STATE_PICKUP, but the item is still on the
  // floor list, as the successful pull below confirms. This is the gap in which the other fighter
  // can take it.
  for (s32 tick = 0; tick < 5; ++tick) rvproc_dispatch();
  EXPECT_EQ(r[0]->state, STATE_PICKUP);
  rvptr* n = rv_pull(as_rvhdr(item), &g_game_info.bgnd.bgnd_item_list);
  ASSERT_NE(n, nullptr);
  insert_rvptr(n, &r[1]->carried_items);
  press_pickup(1);  // his press finds nothing; the ticks finish player 1's grab
  EXPECT_FALSE(carried(0, item));
  // The grab still plays to its exit, but the state never advances to STATE_PICKUP_WEAPON and no
  // style is lent.
  EXPECT_EQ(r[0]->state, STATE_PICKUP);
  EXPECT_NE(r[0]->active_style, ARENA_WEAPON_STYLE);
  EXPECT_EQ(exits, 1);
}

TEST_F(Pickup, AWeaponLendingNoLoadedMovesetStaysOnTheFloor) {
  // A null style_table marks the moveset as not loaded. The grab still starts and reaches its exit
  // once, but the weapon is neither taken nor hidden.
  global_movesets[ARENA_MOVESET_FIRST].style_table = nullptr;
  bgnd_displayed_item* item = lay_weapon({0.5f, 0.0f, 0.0f});
  press_pickup(0);
  EXPECT_TRUE(on_floor(item));
  EXPECT_FALSE(carried(0, item));
  EXPECT_NE(r[0]->active_style, ARENA_WEAPON_STYLE);
  EXPECT_FALSE(is_sobj_hidden(sobj(FLOOR_1)));
  EXPECT_EQ(exits, 1);
  item->arena_moveset = 2;  // names none at all
  // With the table back, the item's own moveset number is the only reason left for the second
  // refusal.
  global_movesets[ARENA_MOVESET_FIRST].style_table = table_;
  press_pickup(0);
  EXPECT_TRUE(on_floor(item));
}

TEST_F(Pickup, AnArenaObjectIsCarriedWithItsFloorPieceHidden) {
  // Lies 1.0 from the fighter along z only, inside the reach.
  const RVVECTOR at = {obj[0]->pos.x, 0.0f, 1.0f}, ang = {};
  bgnd_place_object_at_position(7, s32(OBJECT_PIECE), &at, &ang, 0);
  auto* item =
      reinterpret_cast<bgnd_displayed_item*>(first_rvhdr(&g_game_info.bgnd.bgnd_item_list));
  ASSERT_NE(item, nullptr);
  press_pickup(0);
  EXPECT_TRUE(carried(0, item));
  EXPECT_TRUE(is_sobj_hidden(sobj(OBJECT_PIECE)));
  // Unlike a weapon, an object leaves the fighter in STATE_PICKUP and lends no style. The final 0
  // in the placement call names no script function.
  EXPECT_EQ(r[0]->state, STATE_PICKUP);
  EXPECT_NE(r[0]->active_style, ARENA_WEAPON_STYLE);
  EXPECT_EQ(exits, 1);
}

TEST_F(Pickup, AnArenaObjectNamingAFunctionRunsItInTheFightersProcess) {
  constexpr s32 SLOT = 10, MARK = 5;
  // The two functions differ only in the value they load into r5, 11 or 22, so the register shows
  // which one ran.
  g_game_info.bgnd.bgnd_script = load_text(SLOT,
                                           "function f1\n  ld r5, 11\n  _script_exit 6\nend\n"
                                           "function f2\n  ld r5, 22\n  _script_exit 6\nend\n",
                                           "arena.rvb");
  ASSERT_NE(g_game_info.bgnd.bgnd_script.get(), nullptr);
  const RVVECTOR at = {obj[0]->pos.x, 0.0f, 1.0f}, ang = {};
  // The last argument, 2, selects the second function, hence the 22 expected below.
  bgnd_place_object_at_position(7, s32(OBJECT_PIECE), &at, &ang, 2);
  auto* item =
      reinterpret_cast<bgnd_displayed_item*>(first_rvhdr(&g_game_info.bgnd.bgnd_item_list));
  ASSERT_NE(item, nullptr);
  press_pickup(0);
  EXPECT_TRUE(carried(0, item));
  // Reading the register from the script of the fighter's own process shows that the function ran
  // there and not in a process of its own.
  EXPECT_EQ(get_cmdscript_for_proc(proc[0])->reg[MARK], 22u);
  EXPECT_EQ(exits, 1);
  // Cleared before the script is unloaded, so the background does not keep a pointer to it.
  g_game_info.bgnd.bgnd_script = nullptr;
  unload_script(SLOT);
}

// Pairs of close angles pin the borders: -0.8 is still row 0 and -0.81 already row 7, -1.4 is row
// 7 and -1.41 row 6. As the angle falls the rows count down from 7, and from -5.7 on it is row 0
// again, so row 0 lies on both sides of the heading.
TEST_F(Pickup, TheGrabRowFollowsTheAngleFromTheHeading) {
  struct {
    f32 angle;
    s32 row;
  } cases[] = {{0.0f, 0},   {-0.5f, 0},  {-0.8f, 0}, {-0.81f, 7}, {-1.4f, 7},
               {-1.41f, 6}, {-2.2f, 6},  {-2.9f, 5}, {-3.3f, 4},  {-4.2f, 3},
               {-5.0f, 2},  {-5.22f, 2}, {-5.5f, 1}, {-5.7f, 0},  {-6.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(weapon_grab_row_for(c.angle), c.row) << c.angle;
}

TEST_F(Pickup, TheGrabWeightFollowsTheDistanceByAnimation) {
  struct {
    f32 d;
    s32 anim;
    f32 weight;
  } cases[] = {
      {0.0f, 3, 0.15f},
      {0.84f, 3, 0.15f},
      {0.95f, 3, 0.15f + 0.35f * 0.2f / 0.2f},
      {1.1f, 3, 0.35f + 0.15f * 0.1f / 0.3f},
      {1.3f, 3, 0.8f},
      {1.4f, 3, 0.9f},
      {1.2f, 8, 0.35f},
      {1.5f, 8, 0.45f},
      {1.0f, 8, 0.1f},
      {0.99f, 0, 0.15f},
      {1.0f, 5, 0.35f},
  };
  for (const auto& c : cases) {
    // With only z set, the length of the offset is exactly d.
    const RVVECTOR offset = {0.0f, 0.0f, c.d};
    EXPECT_NEAR(grab_anim_weight(&offset, c.anim), c.weight, 1e-5f)
        << "distance " << c.d << ", animation " << c.anim;
  }
  // set_grab_anim_weighting is not told which fighter it is for, so fighter 0 is made the current
  // one first. The offset (1, 0, 1) is about 1.414 long and gives 0.9, like the 1.4 case above.
  become(0);
  const RVVECTOR far = {1.0f, 0.0f, 1.0f};
  set_grab_anim_weighting(&far, 3);
  EXPECT_FLOAT_EQ(anim[0]->cur.move_weight, 0.9f);
}

// ---- Putting a weapon back ----------------------------------------------------------------------

TEST_F(Pickup, LeavingTheStylePutsTheWeaponBackWhereItLay) {
  bgnd_displayed_item* item = lay_weapon({0.5f, 0.0f, 0.3f});
  rvobj* weapon = get_rvobj_frame(0x1008, nullptr);
  ASSERT_NE(weapon, nullptr);
  // Gives the item a weapon object of its own, so the test can follow both it and the floor piece
  // back to their place.
  item->obj[0] = weapon;
  // Copied before the press, so the comparison does not depend on what the pickup or the drop does
  // to the item.
  const RVVECTOR home = item->pos1, home_ang = item->ang1;
  press_pickup(0);
  ASSERT_TRUE(carried(0, item));
  // Weapon and floor piece are moved to different wrong places and the weapon is shown. Every
  // check after the drop would then fail if the drop left that part alone.
  weapon->pos = {5.0f, 1.0f, 5.0f};
  sobj(FLOOR_1)->pos = {9.0f, 9.0f, 9.0f};
  unhide_obj(weapon);

  drop_active_weapon_to_original_position(r[0]);
  EXPECT_TRUE(on_floor(item));
  EXPECT_FALSE(carried(0, item));
  EXPECT_EQ(weapon->pos.x, home.x);
  EXPECT_EQ(weapon->pos.z, home.z);
  EXPECT_NEAR(weapon->ang.y, home_ang.y, 1e-5f);
  // Back on the floor, the weapon is shown by its floor piece and the extra sub-object, while the
  // carried object is hidden.
  EXPECT_TRUE(weapon->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(sobj(FLOOR_1)->pos.x, home.x);
  EXPECT_FALSE(is_sobj_hidden(sobj(FLOOR_1)));
  EXPECT_FALSE(is_sobj_hidden(sobj(SHOW_ID)));
  // Back in reach: it can be taken again. Carrying nothing, the drop does nothing.
  EXPECT_EQ(floor_item_in_reach(obj[0], nullptr), item);
  drop_active_weapon_to_original_position(r[0]);
  EXPECT_TRUE(on_floor(item));
}

}  // namespace
