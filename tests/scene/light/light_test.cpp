// light_test.cpp -- light lists switched per object, light definitions made into lights with
// their carriers, tracking processes and the failure paths, the arena and specular services, the
// disc's light-definition blocks, and grounding.

#include <cstring>

#include "kernel/proc/rv_pdata.h"
#include "tests/scene/render/render_fixture.h"

namespace {

// Loads light definitions onto the light lists and checks the three things each load can produce:
// a light in the world, a wrapper on the list and a carrier object that places the light. The
// small builders below make definitions, and the counting helpers look at the world and the lists
// separately, so a test can tell a half-removed light from one that is gone. Later tests feed
// big-endian blocks through the loader, which swaps them in place, and the last group checks how
// objects are set on the ground from their bone points.
light_def ambient(f32 r = 1, f32 g = 1, f32 b = 1) {
  light_def d = {};
  d.type = LIGHT_DEF_AMBIENT;
  d.color = {r, g, b, 1};
  return d;
}
// The three values are angles, which end up as the carrier's orientation, and the flags become the
// carrier's own light flags. They do not choose the list: that is the caller's argument to
// load_light.
light_def directional(f32 x, f32 y, f32 z, u32 flags = LIGHT_PLYR) {
  light_def d = {};
  d.type = LIGHT_DEF_DIRECTIONAL;
  d.carrier_light_flags = flags;
  d.color = {0.5f, 0.5f, 0.5f, 1};
  d.directional = {{x, y, z}};
  return d;
}
// Only x varies between callers, which lets a test tell one carrier from another by position.
light_def point(f32 radius, f32 x = 0) {
  light_def d = {};
  d.type = LIGHT_DEF_POINT;
  d.color = {1, 1, 1, 1};
  d.point = {radius, {x, 1, 0}};
  return d;
}
// One layout serves both spot types. The first triple becomes the carrier's position and the last
// value, 0.5, the cone angle of the light.
light_def spot(s32 type = LIGHT_DEF_SPOT) {
  light_def d = {};
  d.type = type;
  d.color = {1, 1, 1, 1};
  d.spot = {{1, 2, 3}, {0.1f, 0.2f, 0.3f}, 5.0f, 0.5f};
  return d;
}

s32 world_lights() {
  s32 n = 0;
  // The callback has no captures because RenderWare takes a plain function pointer, so the count
  // travels through the data pointer. It must return the light, since a null return ends the walk
  // early.
  RpWorldForAllLights(
      World,
      [](RpLight* l, void* d) {
        ++*static_cast<s32*>(d);
        return l;
      },
      &n);
  return n;
}
s32 live_count(rvlist* list) {
  s32 n = 0;
  for (rvptr* p = first_rvptr(list); p; p = next_rvptr(p)) ++n;
  return n;
}
// Goes through item_check rather than the raw pointer, so a carrier that has been destroyed reads
// as null; a null wrapper gives null too.
rvobj* carrier_of(rvj_rplight* w) { return w ? as_rvobj(item_check(&w->owner)) : nullptr; }

using LightTest = RenderTest;

// ---- Switching ----------------------------------------------------------------------------------

TEST_F(LightTest, EqualFlagsSwitchNothingAndAForcedSwitchTouchesAllTwelveLists) {
  static const light_def a = ambient();
  std::vector<RpLight*> lights;
  // The table ends at a row without a list, and the order of its rows is the order of the lights
  // vector used below.
  for (light_rvlist_row* row = light_rvlists; row->list; ++row) {
    load_light(&a, row->list, nullptr);
    lights.push_back(fetch_light(row->list, LIGHT_DEF_AMBIENT, 0)->light);
  }
  ASSERT_EQ(lights.size(), 12u);
  rvobj* obj = get_rvobj_frame(0x100, nullptr);
  // These two bits belong to the first and the last row, so indices 0 and 11 are the ones expected
  // to be on.
  obj->light_flags = LIGHT_BGND | LIGHT_POINT;
  obj_set_rw_lights(obj);
  // The low two bits are RenderWare's flags for lighting atomics and lighting the world; 3 is
  // fully on and 0 is off.
  EXPECT_EQ(RpLightGetFlags(lights[0]) & 3, 3);
  EXPECT_EQ(RpLightGetFlags(lights[11]) & 3, 3);
  EXPECT_EQ(RpLightGetFlags(lights[1]) & 3, 0);

  // Marks on every light show which ones a switch touches.
  for (RpLight* l : lights) RpLightSetFlags(l, 0x40 | (RpLightGetFlags(l) & 3));
  obj_set_rw_lights(obj);
  for (RpLight* l : lights)
    EXPECT_EQ(RpLightGetFlags(l) & 0x40, 0x40) << "equal flags touch nothing";

  // A bit of no list switches nothing either.
  rvobj* other = get_rvobj_frame(0x101, nullptr);
  other->light_flags = LIGHT_BGND | LIGHT_POINT | 0x4000;
  obj_set_rw_lights(other);
  for (RpLight* l : lights) EXPECT_EQ(RpLightGetFlags(l) & 0x40, 0x40);

  // The remembered flags become -1, which differs from this object's flags, so the next call
  // cannot take the shortcut for equal flags.
  force_rw_lights();
  EXPECT_EQ(last_obj_light_flags, -1);
  // Turns every light off behind the switch's back, so lights 0 and 11 can only come on again
  // through a real switch.
  for (RpLight* l : lights) RpLightSetFlags(l, 0x40);
  obj_set_rw_lights(obj);
  for (size_t i = 0; i < lights.size(); ++i) {
    const bool on = i == 0 || i == 11;
    EXPECT_EQ(RpLightGetFlags(lights[i]), on ? 0x43 : 0x40) << "list " << i;
  }
}

// ---- Loading ------------------------------------------------------------------------------------

TEST_F(LightTest, APlayerSetMakesTwoLightsSwitchedOffWithTheMainPlayerCarrier) {
  static const light_def a = ambient(), d = directional(0.1f, 0.2f, 0.3f);
  // The empty middle slot is skipped, so three slots give two lights.
  const light_set set = {{&a, nullptr, &d}};
  load_lights(&set, &plyr_light_list);
  EXPECT_EQ(live_count(&plyr_light_list), 2);
  EXPECT_EQ(world_lights(), 2);
  rvj_rplight* dir = fetch_light(&plyr_light_list, LIGHT_DEF_DIRECTIONAL, 0);
  ASSERT_NE(carrier_of(dir), nullptr);
  EXPECT_EQ(carrier_of(dir)->id, LIGHT_OBJ_MAIN_PLYR);
  EXPECT_NEAR(carrier_of(dir)->ang.y, 0.2f, 1e-5f);
  EXPECT_EQ(carrier_of(dir)->light_flags, u32(LIGHT_PLYR));
  // New lights start switched off; they light nothing until an object's flags select their list.
  EXPECT_EQ(RpLightGetFlags(dir->light) & 3, 0);
  EXPECT_EQ(RpLightGetFlags(fetch_light(&plyr_light_list, LIGHT_DEF_AMBIENT, 0)->light) & 3, 0);
  EXPECT_EQ(get_specular_light(), dir->light.get());

  // A further directional light of the list is an ordinary player light; a new set starts over.
  load_light(&d, &plyr_light_list, nullptr);
  EXPECT_EQ(carrier_of(fetch_light(&plyr_light_list, LIGHT_DEF_DIRECTIONAL, 1))->id,
            LIGHT_OBJ_PLYR);
  // Loading a set does not clear the list. The directional lights are now the main one, the extra
  // one and the new main one, hence index 2 below.
  load_lights(&set, &plyr_light_list);
  EXPECT_EQ(carrier_of(fetch_light(&plyr_light_list, LIGHT_DEF_DIRECTIONAL, 2))->id,
            LIGHT_OBJ_MAIN_PLYR);
}

TEST_F(LightTest, DirectionalCarriersAreNamedByTheirList) {
  static const light_def d = directional(0, 0, 0);
  // The special list has no carrier id of its own and takes the general directional one.
  const struct {
    rvlist* list;
    s32 id;
  } cases[] = {{&bgnd_spec_light_list, LIGHT_OBJ_BGND_SPEC},
               {&bgnd_light_list, LIGHT_OBJ_BGND},
               {&special_light_list, LIGHT_OBJ_DIRECTIONAL}};
  for (const auto& c : cases) EXPECT_EQ(load_light(&d, c.list, nullptr)->id, c.id);
}

TEST_F(LightTest, ThePointLightListKeepsTheTwoYoungest) {
  static const light_def p1 = point(3, 1), p2 = point(3, 2), p3 = point(3, 3);
  rvobj* first = load_light(&p1, &point_light_list, nullptr);
  rvobj* second = load_light(&p2, &point_light_list, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, LIGHT_OBJ_POINT);
  EXPECT_FLOAT_EQ(first->pos.x, 1.0f);
  item oldest;
  // The item remembers which instance it was set to, so it can still be asked about the carrier
  // after that has been destroyed.
  item_set(&oldest, as_rvhdr(first));
  rvobj* third = load_light(&p3, &point_light_list, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(item_check(&oldest), nullptr) << "the oldest carrier went, with its light";
  EXPECT_EQ(live_count(&point_light_list), 2);
  // The list runs from oldest to youngest, so with the first light gone the second moves down to
  // index 0 and the new one takes index 1.
  EXPECT_EQ(carrier_of(fetch_light(&point_light_list, LIGHT_DEF_POINT, 0)), second);
  EXPECT_EQ(carrier_of(fetch_light(&point_light_list, LIGHT_DEF_POINT, 1)), third);
  EXPECT_EQ(world_lights(), 2);
}

TEST_F(LightTest, AnUnknownTypeMakesNothing) {
  light_def d = ambient();
  // No definition type has this value. The refusal must leave neither a light in the world nor an
  // entry on the list.
  d.type = 6;
  EXPECT_EQ(load_light(&d, &bgnd_light_list, nullptr), nullptr);
  EXPECT_EQ(world_lights(), 0);
  EXPECT_EQ(live_count(&bgnd_light_list), 0);
}

TEST_F(LightTest, ASpotLightsCarrierIsReturnedAndDiesWithItsLight) {
  static const light_def s = spot(), soft = spot(LIGHT_DEF_SOFT_SPOT);
  rvobj* carrier = load_light(&s, &special_light_list, nullptr);
  ASSERT_NE(carrier, nullptr);
  EXPECT_EQ(carrier->id, LIGHT_OBJ_SPOT);
  EXPECT_FLOAT_EQ(carrier->pos.z, 3.0f);
  rvj_rplight* w = fetch_light(&special_light_list, LIGHT_DEF_SPOT, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(carrier_of(w), carrier);
  EXPECT_FLOAT_EQ(RpLightGetConeAngle(w->light), 0.5f);
  EXPECT_EQ(load_light(&soft, &special_light_list, nullptr)->id, LIGHT_OBJ_SOFT_SPOT);
  EXPECT_EQ(world_lights(), 2);
  // Destroying the carrier takes its light along, and only the soft spot stays in the world.
  destroy_rvobj(carrier);
  EXPECT_EQ(world_lights(), 1);
  // The soft spot is still on this list, but its type differs, so the search does not return it.
  EXPECT_EQ(fetch_light(&special_light_list, LIGHT_DEF_SPOT, 0), nullptr);
}

TEST_F(LightTest, DestroyingABoundLightDestroysItsCarrier) {
  static const light_def d = directional(0, 0, 0);
  rvobj* carrier = load_light(&d, &bgnd_light_list, nullptr);
  rvj_rplight* w = find_rvj_rplight_in_obj(carrier);
  ASSERT_EQ(w, fetch_light(&bgnd_light_list, LIGHT_DEF_DIRECTIONAL, 0));
  // The opposite direction to destroying the carrier: here the wrapper goes first and must take
  // the carrier with it. An instance of 0 marks the object as released.
  rvhdr_destroy(as_rvhdr(w));
  EXPECT_EQ(rv_read_instance(as_rvhdr(carrier)), 0u);
  EXPECT_EQ(world_lights(), 0);
}

TEST_F(LightTest, AGivenCarrierThatOwnsItsFrameKeepsItToTheEnd) {
  static const light_def d = directional(0.3f, 0, 0);
  // The heap library reports a block freed twice (and ignores the second free).
  static s32 heap_reports = 0;
  // The counter is static because the print sink is a plain function and cannot capture a local.
  heap_reports = 0;
  hvMemUserConfigSetPrintSink([](const char*) { ++heap_reports; });
  // Destroyed through the light, then through the carrier: the frame goes once either way.
  for (bool through_light : {true, false}) {
    rvobj* carrier = get_rvobj_frame(0x100, nullptr);
    // The case depends on this flag: the carrier owns the frame and the light uses the same one,
    // so two clean-up paths meet at a single block.
    ASSERT_TRUE(carrier->frame_flags & RVOBJ_OWNS_FRAME);
    EXPECT_EQ(load_light(&d, &special_light_list, carrier), carrier);
    rvj_rplight* w = find_rvj_rplight_in_obj(carrier);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(RpLightGetFrame(w->light), carrier->frame.get());
    if (through_light)
      rvhdr_destroy(as_rvhdr(w));
    else
      destroy_rvobj(carrier);
    EXPECT_EQ(world_lights(), 0);
    EXPECT_EQ(live_count(&special_light_list), 0);
  }
  // The sink is removed before the result is judged, so reports from later tests do not go to this
  // counter.
  hvMemUserConfigSetPrintSink(nullptr);
  EXPECT_EQ(heap_reports, 0) << "a block was freed twice";
}

rvobj* tracked_obj = nullptr;
RpLight* tracked_light = nullptr;
// The process body takes no arguments and finds its light through light_obj and light_pdata, which
// are set just for its turn. It copies them here so the test can look at them afterwards.
f32 p_track_light() {
  tracked_obj = light_obj;
  tracked_light = light_pdata->light;
  return 1.0f;
}

TEST_F(LightTest, ATrackedLightRunsItsProcessWithItsLightAndFramelessCarrier) {
  // Tracking gives the process an object to work on even for an ambient light, which has no place
  // in the world; that is why the carrier is the frameless kind.
  light_def a = ambient();
  a.tracking = p_track_light;
  rvobj* carrier = load_light(&a, &fgnd_light_list, nullptr);
  ASSERT_NE(carrier, nullptr);
  EXPECT_EQ(carrier->id, LIGHT_OBJ_FRAMELESS);
  rvproc* p = find_rvproc_pid(PID_LIGHT_TRACK);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, PRIORITY_LIGHT_TRACK);
  // One pass over the processes is enough to run the new one once and to clear its two pointers
  // again.
  rvproc_dispatch();
  EXPECT_EQ(tracked_obj, carrier);
  EXPECT_EQ(tracked_light, fetch_light(&fgnd_light_list, LIGHT_DEF_AMBIENT, 0)->light.get());
  EXPECT_EQ(light_obj, nullptr) << "cleared after the turn";
  EXPECT_EQ(light_pdata, nullptr);
}

TEST_F(LightTest, ATrackedLightWhoseCarrierCannotBeMadeIsRemovedAndDestroyed) {
  // Takes objects until none can be had, so the carrier is what fails. The light must then be
  // taken off its list and out of the world, and no process may stay behind.
  std::vector<rvobj*> hoard;
  while (rvobj* o = get_rvobj_frame(0x100, nullptr)) hoard.push_back(o);
  light_def a = ambient();
  a.tracking = p_track_light;
  EXPECT_EQ(load_light(&a, &fgnd_light_list, nullptr), nullptr);
  EXPECT_EQ(world_lights(), 0);
  EXPECT_EQ(live_count(&fgnd_light_list), 0);
  EXPECT_EQ(find_rvproc_pid(PID_LIGHT_TRACK), nullptr);
  for (rvobj* o : hoard) destroy_rvobj(o);
}

TEST_F(LightTest, ALightThatCannotGoOnItsListIsUndone) {
  static const light_def a = ambient();
  rvlist hoard = nullptr;
  rvhdr* anything = as_rvhdr(get_rvobj_frame(0x100, nullptr));
  // Inserts the same object again and again until the insert itself fails. That uses up the list
  // entries while objects and lights can still be made, so the load fails at the point of listing
  // the light.
  while (rv_insert_no_own(anything, &hoard)) {
  }
  EXPECT_EQ(load_light(&a, &fgnd_light_list, nullptr), nullptr);
  EXPECT_EQ(world_lights(), 0);
  // Gives the entries back. The load that follows then succeeds, and a world count of 1 shows that
  // the failed attempt left nothing.
  discard_list(&hoard);
  load_light(&a, &fgnd_light_list, nullptr);
  EXPECT_EQ(world_lights(), 1);
}

TEST_F(LightTest, FetchingTheNthLightOfAKind) {
  static const light_def a = ambient(), d1 = directional(0, 0, 0), p = point(2),
                         d2 = directional(1, 0, 0);
  // The index counts lights of the asked kind only. With ambient, d1, point and d2 on the list,
  // directional light 1 is d2, told apart by its angle of 1, and index 2 runs off the end.
  for (const light_def* d : {&a, &d1, &p, &d2}) load_light(d, &special_light_list, nullptr);
  rvj_rplight* b = fetch_light(&special_light_list, LIGHT_DEF_DIRECTIONAL, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(carrier_of(b)->ang.x, 1.0f, 1e-5f);
  EXPECT_EQ(fetch_light(&special_light_list, LIGHT_DEF_DIRECTIONAL, 2), nullptr);
  EXPECT_EQ(fetch_light(nullptr, LIGHT_DEF_AMBIENT, 0), nullptr);
}

TEST_F(LightTest, ALevelSwitchReDressesTheDirectionalLightsInOrder) {
  static const light_def d1 = directional(0, 0, 0), d2 = directional(0, 0, 0);
  load_light(&d1, &bgnd_light_list, nullptr);
  load_light(&d2, &bgnd_light_list, nullptr);
  clear_all_lights_in(&bgnd_light_list);
  EXPECT_EQ(world_lights(), 0);
  static light_def n1 = directional(0.5f, 0, 0), n2 = directional(0.7f, 0, 0), p = point(1);
  n2.color = {0.25f, 0, 0, 1};
  // The point light sits in the first slot on purpose. The directional definitions are matched by
  // their order among themselves and not by slot, so n1 in slot 1 goes to directional light 0 and
  // n2 to light 1.
  const light_set set = {{&p, &n1, &n2}};
  load_back_in_lights(&set, &bgnd_light_list);
  EXPECT_EQ(world_lights(), 2);
  rvj_rplight* second = fetch_light(&bgnd_light_list, LIGHT_DEF_DIRECTIONAL, 1);
  EXPECT_NEAR(carrier_of(fetch_light(&bgnd_light_list, LIGHT_DEF_DIRECTIONAL, 0))->ang.x, 0.5f,
              1e-5f);
  EXPECT_NEAR(carrier_of(second)->ang.x, 0.7f, 1e-5f);
  EXPECT_FLOAT_EQ(RpLightGetColor(second->light)->red, 0.25f);
  EXPECT_EQ(fetch_light(&bgnd_light_list, LIGHT_DEF_POINT, 0), nullptr) << "points are not made";
}

TEST_F(LightTest, ObjectListChangesLoadOnceOrEveryTime) {
  static const light_def d = directional(0, 0, 0), a = ambient();
  rvobj* obj = get_rvobj_frame(0x100, nullptr);
  obj_change_to_bgnd_obj_light_list(obj, &d);
  // A null object is accepted, and as the background list already has its light, nothing is loaded
  // a second time.
  obj_change_to_bgnd_obj_light_list(nullptr, &d);
  EXPECT_EQ(live_count(&bgnd_light_list), 1);
  EXPECT_EQ(obj->light_flags, u32(LIGHT_BGND));
  obj_change_to_skinned_obj_light_list(obj, &d);
  obj_add_to_skinned_obj_light_list_with_ambient(obj, &a);
  obj_add_to_skinned_obj_light_list_with_ambient(obj, &a);
  // One light from the change and one from each of the two additions: this list takes the same
  // definition again.
  EXPECT_EQ(live_count(&skinned_obj_light_list), 3);
  EXPECT_EQ(obj->light_flags, u32(LIGHT_SKINNED_OBJ));
}

TEST_F(LightTest, APointLightShrinksUntilItIsGone) {
  static const light_def p = point(3);
  rvobj* carrier = load_light(&p, &point_light_list, nullptr);
  RpLight* light = fetch_light(&point_light_list, LIGHT_DEF_POINT, 0)->light;
  EXPECT_EQ(adjust_point_light_associated_with_obj_radius(carrier, -1.0f), 0);
  EXPECT_FLOAT_EQ(RpLightGetRadius(light), 2.0f);
  // 2 - 10 would be -8, so the radius stops at 0.01 and the result 1 reports that the light has
  // shrunk away.
  EXPECT_EQ(adjust_point_light_associated_with_obj_radius(carrier, -10.0f), 1);
  EXPECT_FLOAT_EQ(RpLightGetRadius(light), 0.01f);
  // An object without a light also answers 1, so a caller that shrinks until 1 comes back will
  // stop; the other light keeps its radius.
  rvobj* other = get_rvobj_frame(0x100, nullptr);
  EXPECT_EQ(adjust_point_light_associated_with_obj_radius(other, -1.0f), 1);
  EXPECT_FLOAT_EQ(RpLightGetRadius(light), 0.01f);
}

TEST_F(LightTest, TheDefaultSpecularLightsAreMadeOnDemand) {
  // Asking does not create anything: the result stays null until the default is made, and from
  // then on the same light is returned.
  EXPECT_EQ(get_bgnd_specular_light(), nullptr);
  RpLight* l = create_default_bgnd_specular_light();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(get_bgnd_specular_light(), l);
  EXPECT_FLOAT_EQ(RpLightGetColor(l)->green, 0.75f);
  EXPECT_NE(create_default_specular_light(), nullptr);
}

// ---- Light-definition blocks --------------------------------------------------------------------

struct BlockWriter {
  std::vector<u8> b;
  void u32be(u32 v) {
    // Shifts of 24, 16, 8 and 0 put the highest byte first whatever the byte order of the host.
    for (int s = 24; s >= 0; s -= 8) b.push_back(u8(v >> s));
  }
  void f32be(f32 f) {
    u32 v;
    // Copies the bits of the float, so it is stored as its pattern and not converted to a whole
    // number.
    std::memcpy(&v, &f, 4);
    u32be(v);
  }
};

// One set {ambient at 24, directional at 52}, a second {null, null, the same directional}.
std::vector<u8> sample_block() {
  // From the start of the block, the header takes 12 bytes and two sets of three offsets take 24,
  // so the first definition lies at 36. The ambient one is three words and four floats, 28 bytes,
  // which puts the directional one at 64. With three more floats for its angles that is 40 bytes,
  // so the block ends at 104.
  BlockWriter w;
  for (u32 v : {LIGHT_BLOCK_MAGIC, LIGHT_BLOCK_VERSION, 2u}) w.u32be(v);
  for (u32 v : {36u, 0u, 64u, 0u, 0u, 64u}) w.u32be(v);
  for (u32 v : {1u, 0u, 0u}) w.u32be(v);
  for (f32 f : {0.2f, 0.3f, 0.4f, 1.0f}) w.f32be(f);
  for (u32 v : {3u, 0u, 4u}) w.u32be(v);
  for (f32 f : {0.5f, 0.5f, 0.5f, 1.0f, 0.1f, 0.2f, 0.3f}) w.f32be(f);
  return w.b;
}

TEST_F(LightTest, ABlockOfLightSetsLoadsOnceIntoNativeSets) {
  std::vector<u8> bytes = sample_block();
  // The block goes into memory from get_mem because the loader works on it in place, and the sets
  // it returns are reached through this block.
  u8* block = static_cast<u8*>(get_mem(u32(bytes.size())));
  std::memcpy(block, bytes.data(), bytes.size());
  u32 count = 0;
  const light_set* sets = light_block_load(block, u32(bytes.size()), "lights", &count);
  ASSERT_NE(sets, nullptr);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(sets[0].defs[0]->type, LIGHT_DEF_AMBIENT);
  EXPECT_FLOAT_EQ(sets[0].defs[0]->color.green, 0.3f);
  // An offset of 0 stands for an empty slot and must come out as null, not as the start of the
  // block.
  EXPECT_EQ(sets[0].defs[1].get(), nullptr);
  // Both sets give offset 64. Swapping the definition once for each reference would turn its bytes
  // back, so it has to be recognised as already done.
  EXPECT_EQ(sets[0].defs[2].get(), sets[1].defs[2].get()) << "one definition, swapped once";
  EXPECT_FLOAT_EQ(sets[1].defs[2]->directional.angles[2], 0.3f);
  EXPECT_EQ(sets[0].defs[2]->carrier_light_flags, 4u);
  // A second load finds the block loaded and gives the same sets.
  EXPECT_EQ(light_block_load(block, u32(bytes.size()), "lights", &count), sets);
  load_lights(&sets[0], &plyr_light_list);
  EXPECT_EQ(live_count(&plyr_light_list), 2);
  free_mem(block);
}

TEST_F(LightTest, DamagedBlocksAreRefusedAndLeftAsTheyWere) {
  // The numbers refer to the sample of 104 bytes. Twenty sets would need 12 + 20 * 12 = 252 bytes,
  // offset 38 is not a multiple of 4, offset 20 lies inside the set table that ends at 36, and
  // offset 40 falls within the ambient definition at 36 to 64. Cutting at 90 ends the block in the
  // middle of the directional definition.
  const struct Case {
    const char* what;
    size_t at;  // a big-endian word to overwrite (or the size to cut to with value ~0u)
    u32 value;
  } cases[] = {
      {"magic", 0, 0x4C444547},
      {"version", 4, 2},
      {"set count", 8, 65},
      {"sets past the end", 8, 20},
      {"offset past the end", 12, 200},
      {"unaligned offset", 12, 38},
      {"offset among the sets", 12, 20},
      {"overlapping definitions", 20, 40},
      {"unknown type", 36, 7},
      {"tracking word", 40, 0x1234},
      {"cut short", 90, ~0u},
  };
  for (const Case& c : cases) {
    std::vector<u8> bytes = sample_block();
    if (c.value == ~0u) {
      bytes.resize(c.at);
    } else {
      for (int i = 0; i < 4; ++i) bytes[c.at + size_t(i)] = u8(c.value >> (24 - 8 * i));
    }
    u8* block = static_cast<u8*>(get_mem(u32(bytes.size())));
    std::memcpy(block, bytes.data(), bytes.size());
    // Starts at a value other than 0, so the check below proves that a refusal writes the count.
    u32 count = 7;
    EXPECT_EQ(light_block_load(block, u32(bytes.size()), "damaged", &count), nullptr) << c.what;
    EXPECT_EQ(count, 0u);
    // Bytes that have not changed mean that a refused block is not left half swapped.
    EXPECT_EQ(std::memcmp(block, bytes.data(), bytes.size()), 0) << c.what;
    free_mem(block);
  }
}

// ---- Grounding ----------------------------------------------------------------------------------

class Grounding : public LightTest {
 protected:
  // Enough bones for index 22, which the arm row of the last test names.
  static constexpr s32 kBones = 23;
  void SetUp() override {
    // The base set-up comes first, since the object and the memory below depend on it.
    LightTest::SetUp();
    obj = get_rvobj_frame(0x100, nullptr);
    obj->bones = static_cast<addr32<rvbone>*>(get_mem(kBones * sizeof(addr32<rvbone>)));
    obj->bone_count = kBones;
    local = static_cast<RVMATRIX*>(get_mem(kBones * sizeof(RVMATRIX)));
    for (s32 i = 0; i < kBones; ++i) {
      rvbone* b = alloc_bone();
      b->index = i;
      RVMatrixSetIdentity(&local[i]);
      local[i].pos = {0, 0.2f, 0};  // 0.2 above the object's origin
      b->local = &local[i];
      obj->bones[i] = b;
    }
    obj->behaviour |= RVOBJ_GROUNDED;
    obj_set_ground_colls_y(obj, 0.0f);
  }
  void TearDown() override {
    // Freed before the base tears down what the memory came from.
    free_mem(local);
    LightTest::TearDown();
  }
  rvobj* obj = nullptr;
  RVMATRIX* local = nullptr;  // the bones' local matrices, in console memory
};

TEST_F(Grounding, ASinkingObjectIsLiftedAndStopsFalling) {
  // A row names a bone, an offset from it and a distance down to the point that touches the
  // ground; bone -1 ends the table. Here the point lies at 0.2 - 0.7 = -0.5, below the floor at 0,
  // so the object has to rise by 0.5.
  static const ground_coll_row rows[] = {{0, {0, 0, 0}, 0.7f}, {-1, {}, 0}};
  obj_set_ground_colls(obj, rows);
  obj_set_gravity(obj, -0.01f);
  const RVVECTOR down = {0, -0.2f, 0};
  obj_set_pos_vel(obj, &down);
  ground_me(obj);
  EXPECT_NEAR(obj->pos.y, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(obj->pos_vel.y, 0.0f);
  EXPECT_FALSE(obj->motion & RVOBJ_GRAVITY);
  // The matrix is brought up to date as well, not just the position.
  EXPECT_NEAR(obj->matrix->pos.y, 0.5f, 1e-5f);

  // Moving upward, it keeps its velocity.
  obj->pos.y = 0.0f;
  // The lift is the same for a rising object, but a velocity that already leads away from the
  // floor is kept.
  const RVVECTOR up = {0, 0.3f, 0};
  obj_set_pos_vel(obj, &up);
  ground_me(obj);
  EXPECT_NEAR(obj->pos.y, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(obj->pos_vel.y, 0.3f);
}

TEST_F(Grounding, AFloatingObjectIsPulledDownOnlyWhenAsked) {
  static const ground_coll_row rows[] = {{1, {0, 0, 0}, 0.1f}, {-1, {}, 0}};
  obj_set_ground_colls(obj, rows);
  // The point is now at 2 + 0.2 - 0.1 = 2.1, well above the floor, and grounding alone leaves it
  // there.
  obj->pos.y = 2.0f;
  ground_me(obj);
  EXPECT_FLOAT_EQ(obj->pos.y, 2.0f);
  obj->behaviour |= RVOBJ_PULL_DOWN;
  // Asks for the pull-down flag to be cleared after one pass, so the object is not drawn to the
  // floor again on later ones.
  obj->ground_pass |= RVOBJ_RELEASE_PULL_DOWN;
  ground_me(obj);
  EXPECT_NEAR(obj->pos.y, -0.1f, 1e-5f);  // the point (0.2 - 0.1 above) rests on the floor
  EXPECT_FALSE(obj->behaviour & RVOBJ_PULL_DOWN) << "released after the pass";
}

TEST_F(Grounding, RowsThatCannotBeTestedLeaveTheObject) {
  static const ground_coll_row none[] = {{-1, {}, 0}};
  static const ground_coll_row arm[] = {{22, {0, 0, 0}, 0.7f}, {-1, {}, 0}};
  obj_set_ground_colls(obj, none);
  ground_me(obj);
  EXPECT_FLOAT_EQ(obj->pos.y, 0.0f);
  mode = 6;  // the puzzle mode tests no arm or hand points
  obj_set_ground_colls(obj, arm);
  ground_me(obj);
  EXPECT_FLOAT_EQ(obj->pos.y, 0.0f);
  // The same row counts again in another mode, which shows that the mode held it back and not the
  // table.
  mode = 13;
  ground_me(obj);
  EXPECT_NEAR(obj->pos.y, 0.5f, 1e-5f);
}

}  // namespace
