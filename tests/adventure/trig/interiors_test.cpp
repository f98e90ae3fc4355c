// interiors_test.cpp -- the interiors on the started sample disc with a bare hero and a mode
// process of the test's own: door numbers, the entry from a door trigger's function into the room
// (the hero and the camera placed, the exit trigger, the interior camera's answers), the exit back
// to the exact place and camera with the hero facing out, the refusals, and the interior's own
// pickups.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adventure/mission/mission.h"
#include "adventure/npc/npc.h"
#include "adventure/trig/trig.h"
#include "fight/camera/camera.h"
#include "renderkit/rpworld.h"
#include "scene/light/light.h"
#include "scene/twod/twod.h"
#include "fight/game/game_info.h"
#include "tests/adventure/trig/trig_fixture.h"

namespace {

// A door trigger whose function enters the house; the house's description (no room tables, exit
// 3 units ahead of the centre, the hero 2 behind it turned 0.5, the camera 2 up and 5 back), its
// default wall and floor textures, the exit function and two probes.
constexpr char kRegion[] = R"(
table trigger_table_header int
  row 0
end
table house_door int int float float float float int int int int
  row 0, 0, 0.0, 0.0, 10.0, 2.0, fn:enter, 1, 0, 0
end
table trigger_table_footer int
  row 0
end
table house word word word float float float float float float float float float float float float float float float word word int int int int
  row 0, 0, 0, 0.0, 0.0, 3.0, 0.0, 0.0, -2.0, 0.0, 0.5, 0.0, 0.0, 2.0, -5.0, 0.1, 0.2, 0.0, 0, 0, fn:on_entry, 0, 0, fn:after_exit
end
table default_walls int string
  row 3, "WALL"
  row 0, "0"
end
table default_floor int string
  row 3, "FLOOR"
  row 0, "0"
end
table villager string string string int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int
  row "0", "0", "0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
end
table elder string string string int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int
  row "0", "0", "0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
end
table house_npcs table
  row villager
end
function enter
  ldtab r0, house
  feed r0, 1
  _start_tarvel_interior 0, 0, 0, 0, 0, 0, 0x30
end
function standard_ir_exit
  _interior_exit_button_script
end
function on_entry
  _PROBE 11
end
function after_exit
  _PROBE 12
end
)";

class Interiors : public TrigFixture {
 protected:
  void SetUp() override {
    TrigFixture::SetUp();
    ASSERT_TRUE(load_region(kRegion));
    add_trigger_list_to_world();
    initialize_tarvel_interior();
    mode_ =
        _create_rvproc_generic_bigstack(TARVEL_MODE_PID, TARVEL_MODE_PRIORITY, p_idle, 0, nullptr);
    ASSERT_NE(mode_, nullptr);
    record_.mode_process = mode_;
  }
  void TearDown() override {
    interior_fade = saved_fade_;
    if (mode_ && rvproc_lives(mode_)) destroy_rvprocs_pid(TARVEL_MODE_PID);
    initialize_tarvel_interior();
    TrigFixture::TearDown();
  }
  trigger_def* def(const char* name) {
    return static_cast<trigger_def*>(get_data_table_by_name(name));
  }
  // Frames until the game state is (or is no longer) the interior's, at most n.
  void frames_until_inside(bool inside, s32 n) {
    for (s32 i = 0; i < n && (get_game_state() == GAME_STATE_INTERIOR) != inside; ++i)
      game_frame_logic();
  }
  rvproc* mode_ = nullptr;
  void (*saved_fade_)(s32, s32) = interior_fade;
};

TEST(InteriorDoors, TheLowestDoorBitNamesTheDoor) {
  const struct {
    s32 bits, door;
  } cases[] = {{0, 1}, {1, 1}, {0x30, 5}, {0x800, 12}, {0x1000, 1}, {0x1001, 1}};
  for (const auto& c : cases) EXPECT_EQ(get_door_enum_from_exterior_door_bits(c.bits), c.door);
}

TEST_F(Interiors, NothingHappensOutsideATriggersProcess) {
  auto* house = static_cast<interior_description*>(get_data_table_by_name("house"));
  EXPECT_EQ(start_tarvel_interior(house, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(tarv_interior_save_data.description, nullptr);
  EXPECT_EQ(get_ir_cam_pos(0, 1), 0.0f);
}

TEST_F(Interiors, EnteringAndLeavingPutsHeroAndCameraBackExactly) {
  // The fades as asked (the screen's own fade process would let the follow camera take over
  // within the exit's tick).
  static std::vector<s32> fades;
  fades.clear();
  interior_fade = [](s32 to_black, s32 ticks) { fades.push_back(to_black ? ticks : -ticks); };
  place_hero(0.5f, 9.0f, 2.0f);
  rvobj* camera = camera_object();
  ASSERT_NE(camera, nullptr);
  const RVVECTOR camera_at = {3.0f, 4.0f, 5.0f}, camera_ang = {0.3f, 1.2f, 0.0f};
  set_camera_position(&camera_at);
  set_camera_angle(&camera_ang);
  // The hero made into a character for a scene, his feet left off the ground: inside and out
  // again they are grounded.
  static tarvel_npc_struct hero_npc;
  hero_npc = {};
  hero_npc.flags = NPC_NO_GROUNDING;
  npc_hero_npc = &hero_npc;
  fire_trigger(def("house_door"));
  frames_until_inside(true, 5);
  ASSERT_EQ(get_game_state(), GAME_STATE_INTERIOR);
  for (s32 i = 0; i < 90; ++i) game_frame_logic();
  EXPECT_EQ(fired, (std::vector<u32>{11}));
  EXPECT_FLOAT_EQ(hero_->pos.x, INTERIOR_CENTRE);
  EXPECT_FLOAT_EQ(hero_->pos.z, INTERIOR_CENTRE - 2.0f);
  EXPECT_NEAR(hero_->ang.y, 0.5f, 1e-5f);
  trigger_struct* exit = find_trigger_by_id(INTERIOR_EXIT_TRIGGER);
  ASSERT_NE(exit, nullptr);
  EXPECT_FLOAT_EQ(exit->definition->centre[2], INTERIOR_CENTRE + 3.0f);
  EXPECT_FLOAT_EQ(exit->definition->radius, 1.0f);
  EXPECT_EQ(get_ir_cam_pos(1, 1), 2.0f);
  EXPECT_EQ(get_ir_cam_pos(2, 0), -5.0f);
  EXPECT_EQ(get_ir_cam_pos(0, 1), INTERIOR_CENTRE);
  EXPECT_FLOAT_EQ(get_ir_cam_ang(0), 0.1f);
  // Without an assigned object there is no building and no door.
  EXPECT_EQ(get_building_id_for_exterior(), 0);
  EXPECT_EQ(get_doors_for_exterior(), 0);
  EXPECT_EQ(get_primary_door_enum_for_exterior(), 1);
  EXPECT_FLOAT_EQ(camera->pos.y, 2.0f);
  EXPECT_EQ(hero_npc.flags, 0u);
  hero_npc.flags = NPC_NO_GROUNDING;
  // The hero turned toward the exit, then walking onto it.
  turn_to_face_interior_door();
  EXPECT_NEAR(hero_->ang.y, 0.0f, 1e-6f);
  place_hero(INTERIOR_CENTRE, INTERIOR_CENTRE + 2.5f);
  frames_until_inside(false, 10);
  ASSERT_NE(get_game_state(), GAME_STATE_INTERIOR);
  destroy_rvprocs_pid(TARVEL_MODE_PID);  // the test's mode does not run the region's loop
  EXPECT_EQ(fired, (std::vector<u32>{11, 12}));
  EXPECT_EQ(fades, (std::vector<s32>{4, -4, 4, -4}));  // to black and back, in and out
  EXPECT_EQ(hero_npc.flags, 0u);
  npc_hero_npc = nullptr;
  EXPECT_FLOAT_EQ(hero_->pos.x, 0.5f);
  EXPECT_FLOAT_EQ(hero_->pos.z, 9.0f);
  EXPECT_FLOAT_EQ(hero_->ang.y, 2.0f + RV_PI);
  EXPECT_EQ(find_trigger_by_id(INTERIOR_EXIT_TRIGGER), nullptr);
  EXPECT_EQ(get_ir_cam_pos(1, 1), 0.0f);
  EXPECT_EQ(camera->pos.x, camera_at.x);
  EXPECT_EQ(camera->pos.y, camera_at.y);
  EXPECT_EQ(camera->pos.z, camera_at.z);
  // As it stood on entry (the camera's own update had put its angle through its angle form).
  EXPECT_EQ(camera->ang.y, tarv_interior_save_data.camera_angles.y);
  EXPECT_NEAR(camera->ang.y, camera_ang.y, 1e-5f);
}

TEST_F(Interiors, OnlyTheInteriorsOwnPickupsBelongToIt) {
  static u32 pickups[3];
  static pui_item_row mine{}, other{}, outdoor{};
  mine.position[0] = other.position[0] = 1031.0f;
  pickups[0] = addr_to_word(&mine);
  static interior_description description{};
  description.pickups = addr_to_word(pickups);
  tarv_interior_save_data.description = &description;
  EXPECT_EQ(is_pui_in_current_interior(&mine), 1);
  EXPECT_EQ(is_pui_in_current_interior(&other), 0);
  EXPECT_EQ(is_pui_in_current_interior(&outdoor), 0);
  tarv_interior_save_data.description = nullptr;
  EXPECT_EQ(is_pui_in_current_interior(&mine), 0);
}

// The renderer lights of the background list, in list order.
std::vector<RpLight*> background_lights() {
  std::vector<RpLight*> out;
  for (rvptr* n = first_rvptr(&bgnd_light_list); n; n = next_rvptr(n))
    if (n->target.get()->vtbl.get() == &vtbl_rvj_rplight)
      out.push_back(reinterpret_cast<rvj_rplight*>(n->target.get())->light.get());
  return out;
}

TEST_F(Interiors, TheRoomsLightsStandInForTheRegionsWhileInside) {
  static light_def region_light{}, room_light{};
  region_light.type = room_light.type = LIGHT_DEF_AMBIENT;
  region_light.color = {0.2f, 0.2f, 0.2f, 1.0f};
  room_light.color = {0.9f, 0.8f, 0.7f, 1.0f};
  static light_set room{};
  room.defs[0] = &room_light;
  static interior_description description{};
  description.lights = addr_to_word(&room);
  load_light(&region_light, &bgnd_light_list, nullptr);
  const std::vector<RpLight*> region = background_lights();
  ASSERT_FALSE(region.empty());

  interior_load_lights(&description);
  const std::vector<RpLight*> inside = background_lights();
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(std::count(region.begin(), region.end(), inside[0]), 0);
  EXPECT_FLOAT_EQ(RpLightGetColor(inside[0])->red, 0.9f);
  for (RpLight* l : region) EXPECT_EQ(RpLightGetWorld(l), nullptr);
  interior_load_lights(&description);  // once only: the region's stay set aside
  EXPECT_EQ(background_lights().size(), 1u);

  interior_restore_lights();
  EXPECT_EQ(background_lights(), region);
  for (RpLight* l : region) EXPECT_NE(RpLightGetWorld(l), nullptr);
  interior_restore_lights();  // nothing set aside: nothing changes
  EXPECT_EQ(background_lights(), region);
}

TEST_F(Interiors, TheInteriorsCharactersComeAndGoWithIt) {
  npc_list_reset();
  auto* elder = static_cast<npc_data_row*>(get_data_table_by_name("elder"));
  ASSERT_NE(add_npc(elder), nullptr);
  ASSERT_NE(interior_npcs.add, nullptr);
  interior_npcs.add(get_data_table_by_name("house_npcs"), NPC_INTERIOR);
  ASSERT_EQ(npc_list_count(), 2);
  tarvel_npc_struct* villager = find_npc_by_data(get_data_table_by_name("villager"));
  ASSERT_NE(villager, nullptr);
  EXPECT_TRUE(villager->flags & NPC_INTERIOR);
  EXPECT_FALSE(find_npc_by_data(elder)->flags & NPC_INTERIOR);
  interior_npcs.remove(NPC_INTERIOR);
  EXPECT_EQ(npc_list_count(), 1);
  EXPECT_NE(find_npc_by_data(elder), nullptr);
  interior_npcs.add(nullptr, NPC_INTERIOR);
  EXPECT_EQ(npc_list_count(), 1);
  npc_list_reset();
}

TEST_F(Interiors, AFadeBackIsNotRefusedWhileTheFadeOutRuns) {
  const auto fade_running = [] {
    rvproc* p = find_rvproc_pid(PID_TARVEL_FADE);
    return p ? reinterpret_cast<tarvel_fade_pdata*>(pdata_of_proc(p)) : nullptr;
  };
  saved_fade_(1, 4);
  tarvel_fade_pdata* out = fade_running();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->to_black, 1);
  EXPECT_EQ(out->step, 4);
  // Long before the screen is black, the fade back starts.
  saved_fade_(0, 4);
  tarvel_fade_pdata* back = fade_running();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->to_black, 0);
  destroy_fade_box();
}

}  // namespace
