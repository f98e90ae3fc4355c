// sample_region_test.cpp -- the adventure on the sample disc as the main menu's entry starts it:
// region 0's script sends the hero on to region 1, whose set-up reads the disc's region table,
// the common bundle, the prize table and the region's script and art, and ends in the loop with
// the HUD shown and its clock running, the hero's animation table filled through its portal
// animation, the default lights copied into the mode record and the object heaps sized for their
// records; the arrival scene played, a conversation with the villager ahead of the hero started
// and skipped; the inventory opened and closed over it. Then, with a card profile loaded, the pause
// menu's "Save and quit" writes the adventure into the profile on the card and opens the menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "platform/card/card.h"
#include "renderkit/rpworld.h"
#include "saves/card/memcard.h"
#include "saves/vault/vault.h"
#include "scene/art/art.h"
#include "scene/cmds/script_cmds.h"
#include "scene/debris/rv_pebble.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"
#include "scene/shadow/shadow.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"

namespace {

bool in_the_loop() {
  const rvproc* mode = find_rvproc_pid(TARVEL_MODE_PID);
  return mode && mode->entry.get() == &p_tarvel_loop;
}

// Region 0's scene ends in the loop a moment before it moves the hero on: the loop in region 1.
bool in_region_one() { return in_the_loop() && tarvel_pdata && tarvel_pdata->region_number == 1; }

// What a villager's model wears: its materials of id 5 that carry the texture `robe`, and its
// materials of id 22 (the hat) that are not hidden.
struct dress {
  s32 robes = 0, hats = 0;
  RwTexture* robe = nullptr;
};
dress dress_of(rvobj* model, RwTexture* robe) {
  dress d;
  d.robe = robe;
  RpClumpForAllAtomics(
      model->clump[0].get(),
      [](RpAtomic* atomic, void* data) -> RpAtomic* {
        RpGeometryForAllMaterials(
            RpAtomicGetGeometry(atomic),
            [](RpMaterial* m, void* out) -> RpMaterial* {
              auto* d = static_cast<dress*>(out);
              const RvmaterialData* rv = RpMaterialGetRvmaterialData(m);
              const u32 id = rv ? rv->id & RVMATERIAL_ID_MASK : 0;
              if (id == 5 && material_get_texture_pointer(m, 0) == d->robe) ++d->robes;
              if (id == 22 && RpMaterialGetColor(m)->alpha > 0) ++d->hats;
              return m;
            },
            data);
        return atomic;
      },
      &d);
  return d;
}

class SampleRegion : public GameOnSampleDisc {
 protected:
  void SetUp() override { ASSERT_TRUE(started_); }
};

TEST_F(SampleRegion, TheMenusAdventureEntryReachesRegionOneWithTheClockRunning) {
  const tarvel_region_row* row0 = tarvel_region(0);
  const tarvel_region_row* row8 = tarvel_region(8);
  ASSERT_NE(row0, nullptr);
  ASSERT_NE(row8, nullptr);
  EXPECT_STREQ(row8->script, tarvel_region(1)->script) << "the rows the disc lacks name region 1";
  EXPECT_EQ(row0->fight_files, tarvel_region(1)->fight_files);

  p1_profile.tarvel.current_region = 0;
  main_menu_dispatch(2);  // the main menu's adventure entry
  ASSERT_TRUE(run_game_frames_until(in_region_one, 60)) << "the set-up never reached the loop";
  tarvel_pdata_t* d = tarvel_pdata;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->region_number, 1);
  EXPECT_EQ(get_previous_tarvel_region_number(), 0) << "region 0's function 354 moved on";
  EXPECT_TRUE(d->state_flags & TARVEL_REGION_LOADED);
  ASSERT_NE(d->map_data, nullptr);
  EXPECT_STREQ(d->map_data->tiles_section.get(), "tarvel_region_1_art.sec");
  EXPECT_EQ(d->objective_rows, 1);
  EXPECT_EQ(d->tile_columns * d->tile_rows, 4) << "the tile set-up function laid out 2 x 2";
  // Every tile has its collision item, and the hero stands where all four are shown.
  for (s32 n = 0; n < 4; ++n) {
    const tarvel_tile* t = get_nth_tile_struct(n);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->collision_item, 0u) << "TILE" << n + 1;
    EXPECT_EQ(t->shown, 1) << n;
  }
  // The world objects: the six bushes of the instanced template are drawn by its batch's debris
  // record, one piece per used slot; hiding one moves the last slot into its hole. Of the two
  // lanterns of the single template one is drawn.
  const tarvel_template* bush = find_tarvel_template(2);
  ASSERT_NE(bush, nullptr);
  ASSERT_NE(bush->batch, nullptr);
  ASSERT_NE(bush->batch->record, nullptr);
  EXPECT_EQ(bush->batch->count, 6);
  EXPECT_EQ(bush->batch->record->count, 6);
  EXPECT_EQ(pebble_matrix(bush->batch->record, 0), bush->batch->matrices);
  hide_tarvel_object_by_uid(22);
  EXPECT_EQ(bush->batch->record->count, 5);
  unhide_tarvel_object_by_uid(22);
  EXPECT_EQ(bush->batch->record->count, 6);
  EXPECT_EQ(is_tarvel_object_drawn(find_tarvel_object_struct_by_uid(10)) +
                is_tarvel_object_drawn(find_tarvel_object_struct_by_uid(11)),
            1);
  EXPECT_NE(item_check(&d->hero), nullptr) << "the common bundle's hero";
  // The disc has the hero's first age only: asked for another, he stays as he is.
  EXPECT_EQ(hero_art_present(0), 1);
  EXPECT_EQ(hero_art_present(2), 0);
  const rvhdr* hero_before = item_check(&d->hero);
  const s32 age_before = get_monk_age();
  const rv_file_table* bundle_before = get_current_ssf_file();
  change_monk_age(2);
  EXPECT_EQ(item_check(&d->hero), hero_before);
  EXPECT_EQ(get_monk_age(), age_before);
  EXPECT_EQ(get_current_ssf_file(), bundle_before) << "the look-up puts the bundle back";
  // The hero's animation section fills its table past the state table's 14 rows: entries 14 to
  // 28 are empty, 29 and 30 the side-steps, 31 the portal's; animation numbers 700 on reach them.
  EXPECT_EQ(tarvel_animation_count, 32);
  for (s32 entry : {0, 1, 12, 13, 29, 30, 31})
    EXPECT_NE(hero_animation(entry), nullptr) << "entry " << entry;
  for (s32 entry : {14, 28, 32, TARVEL_ANIMATIONS, -1})
    EXPECT_EQ(hero_animation(entry), nullptr) << "entry " << entry;
  EXPECT_NE(hero_animation(29), hero_animation(30));
  EXPECT_EQ(get_animation(731), hero_animation(31));
  EXPECT_EQ(get_animation(732), nullptr) << "past what the section filled";
  EXPECT_NE(g_game_info.bgnd.sky_obj, nullptr) << "the region art's sky";
  // The sky's cloud layer and sky layer scroll their textures.
  s32 scrolls = 0;
  for (rvptr* n = first_rvptr(&uv_scroll_control_list); n; n = next_rvptr(n)) {
    const auto* c = reinterpret_cast<const uv_scroll_control*>(n->target.get());
    if (c->owner.get() != as_rvhdr(g_game_info.bgnd.sky_obj.get())) continue;
    ++scrolls;
    const bool clouds = c->speed_v1 != 0.0f;
    EXPECT_FLOAT_EQ(c->speed_u1, clouds ? SKY_CLOUDS_SCROLL_U : SKY_LAYER_SCROLL_U);
    EXPECT_FLOAT_EQ(c->speed_v1, clouds ? SKY_CLOUDS_SCROLL_V : 0.0f);
  }
  EXPECT_EQ(scrolls, 2);
  // The region art's navigation areas: the middle square where the hero stands and four arms,
  // each reached from another through the middle.
  EXPECT_EQ(nav_area_count(), 5);
  EXPECT_EQ(d->hero_nav_area, 0);
  const f32 north[3] = {0.0f, 0.0f, 40.0f}, east[3] = {40.0f, 0.0f, 0.0f};
  EXPECT_EQ(nav_what_area_is_point_in(north, -1), 1);
  EXPECT_EQ(nav_what_area_is_point_in(east, 1), 3);
  EXPECT_EQ(nav_which_area_is_next(1, 2), 0);
  EXPECT_EQ(nav_which_area_is_next(0, 4), 4);

  // The mode's start copied the three default light definitions into the record.
  struct light_case {
    s32 index, type;
    rvproc_entry* tracking;
    u32 flags;
    RwRGBAReal colour;
  };
  const light_case lights[] = {
      {TARVEL_LIGHT_SUN, LIGHT_DEF_DIRECTIONAL, p_adjust_directional_light, 3, {0, 0, 0, 1}},
      {TARVEL_LIGHT_SKY_AMBIENT, LIGHT_DEF_AMBIENT, p_adjust_sky_ambient_light, 8, {1, 1, 1, 1}},
      {TARVEL_LIGHT_WORLD_AMBIENT,
       LIGHT_DEF_AMBIENT,
       p_adjust_ambient_light,
       2,
       {0.06f, 0.06f, 0.075f, 1}},
  };
  for (const light_case& c : lights) {
    SCOPED_TRACE(c.index);
    const light_def& def = d->light_defs[c.index];
    EXPECT_EQ(def.type, c.type);
    EXPECT_EQ(def.tracking.get(), c.tracking);
    EXPECT_EQ(def.carrier_light_flags, c.flags);
    EXPECT_FLOAT_EQ(def.color.red, c.colour.red);
    EXPECT_FLOAT_EQ(def.color.green, c.colour.green);
    EXPECT_FLOAT_EQ(def.color.blue, c.colour.blue);
    EXPECT_FLOAT_EQ(def.color.alpha, c.colour.alpha);
  }
  EXPECT_FLOAT_EQ(d->light_defs[TARVEL_LIGHT_SUN].directional.angles[0], 0.6f);

  // The two object heaps: 1,400 blocks each, of the size of the record each holds (blocks come
  // in steps of 16 bytes); the region's eight world objects, one piece each, took eight of each.
  auto block_of = [](size_t bytes) { return u32((bytes + 15) & ~size_t(15)); };
  u32 largest = 0, count = 0;
  ASSERT_TRUE(hvMemHeapGetMaxFreeBlock(tarvel_objects_heap, &largest, &count));
  EXPECT_EQ(largest, block_of(sizeof(tarvel_obj)));
  EXPECT_EQ(count, u32(TARVEL_FIXED_BLOCKS - 8));
  ASSERT_TRUE(hvMemHeapGetMaxFreeBlock(tarvel_subobjects_heap, &largest, &count));
  EXPECT_EQ(largest, block_of(sizeof(tarvel_sobj_info)));
  EXPECT_EQ(count, u32(TARVEL_FIXED_BLOCKS - 8));

  // Without a mode record (an adventure fight) the hero's shadow follows the mission's hero
  // fighter: shown while he is, hidden with him.
  {
    ASSERT_NE(pdata_monk, nullptr);
    const shadow_block* block = plyr_shadow_block(pdata_monk);
    rvobj* box = block ? as_rvobj(item_check(&block->box)) : nullptr;
    ASSERT_NE(box, nullptr) << "the hero's shadow box";
    static rvobj* fighter;
    fighter = as_rvobj(item_check(&d->hero));
    const auto saved = tarvel_services.trial_get_monk;
    const f32 strength = ShadowStrength;
    tarvel_services.trial_get_monk = [] { return fighter; };
    tarvel_pdata = nullptr;
    ShadowStrength = 0.7f;
    hide_obj(box);
    render_tarvel_shadows();
    EXPECT_FALSE(box->frame_flags & RVOBJ_HIDDEN);
    hide_obj(fighter);
    render_tarvel_shadows();
    EXPECT_TRUE(box->frame_flags & RVOBJ_HIDDEN);
    unhide_obj(fighter);
    tarvel_services.trial_get_monk = saved;
    tarvel_pdata = d;
    ShadowStrength = strength;
    render_tarvel_shadows();
  }

  // The prize table of the region's bundle: 73 records, the first with its English texts.
  EXPECT_EQ(tarvel_data_loaded, 1);
  ASSERT_NE(chest_data, nullptr);
  EXPECT_EQ(chest_data[0].unlock_type, 100);
  EXPECT_STREQ(chest_data[0].blurb.get(), "50 coins");
  EXPECT_EQ(chest_data[CHEST_ITEMS - 1].prize_kind, -1) << "the padding records are skipped";

  // The HUD from the common art: every picture made, shown, the clock's texts laid out.
  EXPECT_TRUE(d->hud_shown);
  for (s32 i = 0; i < HUD_PICTURES; ++i)
    EXPECT_NE(item_check(&d->hud_pictures[i]), nullptr) << "HUD picture " << i;
  for (s32 i = 0; i < HUD_STRINGS; ++i)
    EXPECT_NE(item_check(&d->hud_strings[i]), nullptr) << "HUD text " << i;
  EXPECT_NE(item_check(&d->beam), nullptr) << "the common art's BEAM";

  // The region's villager, added by the tile set-up: its schedule's path, a model kind of the NPC
  // art with the art's mouth texture, and hidden (far from the hero), walked by the manager.
  tarvel_npc_struct *walker = nullptr, *talker = nullptr;
  for (tarvel_npc_struct* n = npc_list_first(); n; n = n->next) {
    if (std::strcmp(n->name, "npc_walker") == 0) walker = n;
    if (std::strcmp(n->name, "npc_talker") == 0) talker = n;
  }
  ASSERT_NE(walker, nullptr);
  ASSERT_NE(talker, nullptr);
  EXPECT_EQ(walker->path.rows, 3);
  EXPECT_NE(walker->slots[NPC_EV_NORMAL].script, 0);
  EXPECT_EQ(walker->row->unique, 0);
  EXPECT_GT(walker->mouth_texture_id, 0) << "the NPC art's TRV_MOUTH0";
  EXPECT_FALSE(walker->flags & NPC_SHOWN);
  EXPECT_NE(get_animation(1000), nullptr) << "the NPC animations' stand";
  EXPECT_NE(get_animation(1001), nullptr) << "the NPC animations' walk";
  const f32 walker_x = walker->row->pos[0], walker_z = walker->row->pos[2];
  // The second villager, near the hero's start: at 5 in the morning its night row is current,
  // which placed it at its one waypoint by the west arm, near enough to be shown.
  tarvel_npc_struct* greeter = walker->next;
  ASSERT_NE(greeter, nullptr);
  EXPECT_STREQ(greeter->name, "npc_greeter");
  EXPECT_EQ(greeter->path.rows, 1);
  EXPECT_FLOAT_EQ(greeter->row->pos[0], -12.0f);
  EXPECT_FLOAT_EQ(greeter->row->pos[2], 10.0f);
  EXPECT_TRUE(run_game_frames_until([&] { return npc_model_is_ready(greeter); }))
      << "the villager near the start is never shown";

  // A game minute is 25 ticks at 60 Hz: two seconds move the clock and its texts on.
  const f32 hour = d->hour_of_day;
  const std::string minute = d->clock_shown.minute;
  run_game_frames(120);
  EXPECT_GT(std::hypot(walker->row->pos[0] - walker_x, walker->row->pos[2] - walker_z), 1.0f)
      << "the walker walks its round";
  EXPECT_FALSE(walker->flags & NPC_SHOWN);

  // Brought beside the hero, the walker is shown within the manager's deadline, in the NPC art's
  // model, dressed by its row: the green robe on material 5, the hat (22) shown, the mouth on.
  rvobj* hero = as_rvobj(item_check(&d->hero));
  ASSERT_NE(hero, nullptr);
  npc_set_row_pos(walker, hero->pos.x + 3.0f, hero->pos.y, hero->pos.z + 4.0f);
  ASSERT_TRUE(run_game_frames_until([&] { return npc_model_is_ready(walker); }))
      << "the walker beside the hero is never shown";
  EXPECT_TRUE(walker->flags & NPC_IN_WORLD);
  EXPECT_NE(walker->pdata->mouth, nullptr) << "the mouth texture on the walker's face";
  ASSERT_TRUE(run_game_frames_until([&] { return walker->pdata && walker->pdata->alpha == 255; }))
      << "the walker never faded in";
  rvobj* model = npc_model_object(walker);
  ASSERT_NE(model, nullptr);
  RwTexture* green = load_named_tga_from_slot(0x6002b, "NPC_ROBE_GREEN");
  ASSERT_NE(green, nullptr);
  const dress seen = dress_of(model, green);
  const s32 robes = seen.robes, hats = seen.hats;
  EXPECT_EQ(robes, 1) << "the replacement texture on the robe";
  EXPECT_EQ(hats, 1) << "the listed hat shown";
  EXPECT_GT(d->hour_of_day, hour);
  EXPECT_NE(std::string(d->clock_shown.minute), minute);
  EXPECT_TRUE(in_the_loop());

  // The arrival scene (game mode 3) ends by itself and gives the hero back.
  ASSERT_TRUE(run_game_frames_until([] { return !is_game_mode_in_stack(TGM_CUT_SCENE); }))
      << "the arrival scene never ended";
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);

  // The villager ahead of the hero talks when asked (event 3): the conversation's mode, his first
  // line typed in the dialog box while its speech plays and moves his mouth; the action button
  // completes the line and skips the rest, and the hero is given back.
  ASSERT_TRUE(run_game_frames_until([&] { return npc_model_is_ready(talker); }))
      << "the villager ahead of the hero is never shown";
  npc_signal_event(talker, NPC_EV_TALK);
  const auto typing = [] {
    rvproc* p = find_rvproc_pid(PID_TARVEL_DIALOG);
    return p ? reinterpret_cast<const dialog_pdata*>(pdata_of_proc(p)) : nullptr;
  };
  ASSERT_TRUE(run_game_frames_until([&] { return typing() != nullptr; }))
      << "no dialog box for the villager's first line";
  EXPECT_TRUE(is_game_mode_in_stack(TGM_NPC));
  EXPECT_STREQ(typing()->text, "Peace, traveller. Few walk the valley road these days.");
  EXPECT_EQ(typing()->speaker, talker->row);
  ASSERT_NE(find_rvproc_pid(PID_LIP_SYNC), nullptr) << "the line's speech and lip sync";
  const dialog_row* line = npc_dialog_row(0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->sound, 5456);
  EXPECT_FLOAT_EQ(duration_of_lip_sync(line->keys.get()), 72.0f) << "1.2 seconds at 60 Hz";
  bool mouth_opened = false;
  run_game_frames_until([&] {
    const ani_texture_control* mouth = talker->pdata ? talker->pdata->mouth : nullptr;
    mouth_opened = mouth_opened || (mouth && mouth->current_frame > 0);
    return mouth_opened;
  });
  EXPECT_TRUE(mouth_opened) << "the lip-sync keys open the villager's mouth";
  SERVICE(tarvel_services, conversation_action_button)();
  EXPECT_TRUE(d->state_flags & TARVEL_SKIP_CONVERSATION);
  ASSERT_TRUE(run_game_frames_until([] { return !is_game_mode_in_stack(TGM_NPC); }))
      << "the skipped conversation never ended";
  EXPECT_EQ(find_rvproc_pid(PID_LIP_SYNC), nullptr);
  EXPECT_FALSE(d->state_flags & TARVEL_SKIP_CONVERSATION);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);

  // The inventory's screen shares the mode record: closing it leaves the record alive.
  ASSERT_NE(tarvel_inventory_switch(), nullptr);
  ASSERT_TRUE(run_game_frames_until([] { return find_rvproc_pid(SCREEN_TICK_PID) != nullptr; }));
  EXPECT_EQ(get_tarvel_game_mode(), TGM_INVENTORY);
  fire_screen_forge_event(1015, 0);  // B
  ASSERT_TRUE(
      run_game_frames_until([] { return find_rvproc_pid(PID_TARVEL_INVENTORY) == nullptr; }));
  run_game_frames(2);
  EXPECT_EQ(tarvel_pdata, d);
  EXPECT_EQ(d->region_number, 1);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
  EXPECT_TRUE(in_the_loop());
}

// A blank formatted card in slot A holding the game's file with one profile, "AB" (as the creation
// screens write it), loaded for player 1 as the select screen's sigil entry loads it: it starts in
// region 0, the adventure saves into it.
class SavedToTheCard : public SampleRegion {
 protected:
  void SetUp() override {
    SampleRegion::SetUp();
    dir_ =
        std::filesystem::temp_directory_path() / ("df_adventure_card_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    card_ = (dir_ / "card_a.raw").string();
    std::string error;
    ASSERT_EQ(card_image_make(card_.c_str(), CardProperties{}, true, &error), CARD_RESULT_READY)
        << error;
    card_host_insert(0, card_.c_str());
    memcard_profile_block block;
    std::memset(&block, 0, sizeof block);
    for (player_profile& p : block.profiles) set_profile_to_default(&p);
    player_profile& ab = block.profiles[0];
    std::strncpy(ab.name, "AB", sizeof ab.name);
    std::memset(ab.sigil, 1, sizeof ab.sigil);
    ab.slot_used = 1;
    ab.identity = 77;
    static u8 image[MEMCARD_PROFILE_BLOCK_SIZE];
    memcard_profile_block_to_image(block, image);
    ASSERT_EQ(
        save_to_memcard2(0, 0, 1, MEMCARD_FILE_NAME, image, sizeof image, 0, nullptr, nullptr),
        MEMCARD_SUCCESS);
    update_storage_status(0);
    ASSERT_EQ(storage_status[0].state, MEMCARD_SUCCESS);
    ASSERT_EQ(storage_status[0].card_image.profiles[0].slot_used, 1u);
    mark_profile_as_in_use(0, 0);
    memory_load_profile(0, &storage_status[0].card_image.profiles[0]);
    p1_profile_status = 1;
    p1_profile_device = 0;
    p1_profile_slot = 0;
  }
  void TearDown() override {
    card_host_remove(0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
  std::string card_;
};

// The last test of the program: its jump leaves the menus running.
TEST_F(SavedToTheCard, SaveAndQuitWritesTheAdventureIntoTheProfileAndOpensTheMainMenu) {
  main_menu_dispatch(2);
  ASSERT_TRUE(run_game_frames_until(in_region_one, 60)) << "the set-up never reached the loop";
  ASSERT_EQ(tarvel_pdata->region_number, 1);
  run_game_frames(60);

  // The pause menu as the player takes it: "Resume" lit, down lights "Save and quit", A takes it.
  do_main_menu_timeout = 0;
  ASSERT_NE(start_tarvel_pause_menu(), nullptr);
  ASSERT_TRUE(run_game_frames_until([] { return find_rvproc_pid(SCREEN_TICK_PID) != nullptr; }));
  run_game_frames(2);
  fire_screen_forge_event(1007, 0);
  run_game_frames(2);
  const tarvel_time when = tarvel_pdata->calendar;
  fire_screen_forge_event(1010, 0);
  ASSERT_TRUE(run_game_frames_until([] { return do_main_menu_timeout == 1; }, 60))
      << "the main menu never opened";
  EXPECT_EQ(rv_mode_of_play(), MODE_OF_PLAY_MENUS);

  // The card, read again: the profile holds the region, the clock and the place saved.
  update_storage_status(0);
  ASSERT_EQ(storage_status[0].state, MEMCARD_SUCCESS);
  const player_profile& saved = storage_status[0].card_image.profiles[0];
  EXPECT_STREQ(saved.name, "AB");
  EXPECT_EQ(saved.tarvel.current_region, 1);
  EXPECT_EQ(saved.tarvel.previous_region, 0);
  EXPECT_EQ(saved.tarvel.clock_saved, 1u);
  EXPECT_EQ(saved.tarvel.place_saved, 1u);
  EXPECT_TRUE(saved.tarvel.regions_saved & 1) << "region 1's block was written";
  const s32 calendar[6] = {when.year, when.month, when.day, when.weekday, when.hour, when.minute};
  for (s32 i = 0; i < 6; ++i) EXPECT_EQ(saved.tarvel.calendar[i], calendar[i]) << "field " << i;
}

}  // namespace
