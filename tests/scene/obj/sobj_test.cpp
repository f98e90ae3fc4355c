// sobj_test.cpp -- sub-objects: creation by id, draw order and the translucent mark, visibility,
// depth offsets, their motion, the back-link of a destroyed sub-object, material lookups and
// the material fade process.

#include <cstring>

#include "tests/scene/obj/obj_fixture.h"

namespace {

// Exercises sub-objects, the records an object makes for the atomics of its clump. A test builds a
// clump from id words, wraps it in an object, creates the records and then checks record and
// atomic against each other; each atomic keeps a link to its record, and atomic_get_sobj reads it.
// Creation comes first, because the lookups by id go through existing records and find nothing
// without them. An id word carries flags above a small id, as in the two constants here.
constexpr u32 kTranslucent6 = RVSOBJ_TRANSLUCENT | 6;
constexpr u32 kDoubleSided5 = RVSOBJ_DOUBLE_SIDED | 5;

TEST_F(ObjTest, SubObjectsAreMadeOncePerAtomicAndFoundById) {
  RpClump* clump = make_clump({0, 5, kTranslucent6, kDoubleSided5});
  const std::vector<RpAtomic*> atomics = atomics_of(clump);
  rvobj* obj = get_rvobj(1, clump);

  // Id 0 asks for every atomic with a non-zero id.
  rvsobj* last = obj_create_sobjs_by_id(obj, 0);
  std::vector<rvsobj*> made = sobjs_of(obj);
  ASSERT_EQ(made.size(), 3u);
  // The call returns the last record it made, which belongs to the last atomic in clump order.
  EXPECT_EQ(last, atomic_get_sobj(atomics[3]));
  EXPECT_EQ(atomic_get_sobj(atomics[0]), nullptr);
  // Starts at 1 because the atomic with id 0 was passed over and has no record.
  for (size_t i = 1; i < atomics.size(); ++i) {
    rvsobj* s = atomic_get_sobj(atomics[i]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->atomic.get(), atomics[i]);
    EXPECT_EQ(s->obj.get(), obj);
    EXPECT_EQ(s->frame.get(), RpAtomicGetFrame(atomics[i]));
    // The record keeps the whole id word, flags included, not just the low id.
    EXPECT_EQ(s->id, RpAtomicGetRvsobjData(atomics[i])->id);
    EXPECT_EQ(s->motion, RVOBJ_POS_CHANGED | RVSOBJ_CREATED);
  }
  EXPECT_EQ(atomic_get_sobj(atomics[1])->priority, RVSOBJ_PRIORITY_NORMAL);
  // The priority comes from the translucent flag in the atomic's id word.
  EXPECT_EQ(atomic_get_sobj(atomics[2])->priority, RVSOBJ_PRIORITY_TRANSLUCENT);

  // Asking again hands out the same records; the rest are made only once.
  EXPECT_EQ(obj_create_sobjs_by_id(obj, 5), atomic_get_sobj(atomics[3]));
  EXPECT_EQ(sobjs_of(obj).size(), 3u);
  obj_create_sobjs(obj);
  obj_create_sobjs(obj);
  // Unlike the request for id 0, this call also makes a record for the atomic whose id is 0, and
  // its second run adds nothing.
  EXPECT_EQ(sobjs_of(obj).size(), 4u);

  EXPECT_EQ(obj_find_sobj_by_id(obj, 6), atomic_get_sobj(atomics[2]));
  // 0x1006 masked to twelve bits is 6, so the upper bits of a requested id do not matter.
  EXPECT_EQ(obj_find_sobj_by_id(obj, 0x1006), atomic_get_sobj(atomics[2]));  // low 12 bits
  EXPECT_EQ(obj_find_sobj_by_id(obj, 9), nullptr);
  EXPECT_EQ(obj_first_sobj(obj), sobjs_of(obj)[0]);
  // Static, since the callbacks capture nothing and could not reach an ordinary local; it is reset
  // before each use.
  static int calls;
  calls = 0;
  obj_apply_to_sobj_with_id(obj, 5, [](rvsobj*) { ++calls; });
  // Two records match, the plain 5 and the double-sided 5, because flags are ignored in the
  // comparison.
  EXPECT_EQ(calls, 2);
  calls = 0;
  obj_apply_to_sobj_with_id(obj, 0, [](rvsobj*) { ++calls; });
  // Id 0 here means every record, the one whose own id is 0 included.
  EXPECT_EQ(calls, 4);
}

TEST_F(ObjTest, PriorityEighteenIsTheTranslucentMarkOfTheAtomic) {
  RpClump* clump = make_clump({kTranslucent6, 5});
  const std::vector<RpAtomic*> atomics = atomics_of(clump);
  rvobj* obj = get_rvobj(1, clump);
  obj_create_sobjs(obj);
  rvsobj* transl = atomic_get_sobj(atomics[0]);
  rvsobj* normal = atomic_get_sobj(atomics[1]);

  sobj_set_priority(transl, RVSOBJ_PRIORITY_NORMAL);
  // Leaving the translucent class clears the flag in the atomic's word and in the record's copy,
  // so just 6 remains in both.
  EXPECT_EQ(RpAtomicGetRvsobjData(atomics[0])->id, 6u);
  EXPECT_EQ(transl->id, 6u);
  EXPECT_EQ(transl->priority, RVSOBJ_PRIORITY_NORMAL);

  sobj_set_priority(normal, 6);  // any other class orders the same way
  EXPECT_EQ(normal->priority, 6);
  sobj_set_transl_flag(normal);
  EXPECT_EQ(RpAtomicGetRvsobjData(atomics[1])->id, 5 | RVSOBJ_TRANSLUCENT);
  EXPECT_EQ(normal->priority, RVSOBJ_PRIORITY_TRANSLUCENT);

  obj_set_all_sobjs_priority(obj, RVSOBJ_PRIORITY_TRANSLUCENT);
  EXPECT_EQ(transl->priority, RVSOBJ_PRIORITY_TRANSLUCENT);
  EXPECT_NE(RpAtomicGetRvsobjData(atomics[0])->id & RVSOBJ_TRANSLUCENT, 0u);
  obj_set_sobj_priority(obj, 5, 20);
  // 20 is an ordering class of its own, not the translucent one, so the mark set just before is
  // taken off again.
  EXPECT_EQ(normal->priority, 20);
  EXPECT_EQ(normal->id & RVSOBJ_TRANSLUCENT, 0u);
}

TEST_F(ObjTest, VisibilityIsTheAtomicsRenderFlagAndReachesTheAtomicsBelow) {
  RpClump* clump = make_clump({1, 3});
  const std::vector<RpAtomic*> top = atomics_of(clump);
  // Added after top was collected, so top still holds two atomics. The frames now form a chain,
  // top[0] to below to deeper, with top[1] outside it.
  RpAtomic* below = add_atomic(clump, RpAtomicGetFrame(top[0]), 2);
  RpAtomic* deeper = add_atomic(clump, RpAtomicGetFrame(below), 4);
  rvobj* obj = get_rvobj(1, clump);
  obj_create_sobjs(obj);
  rvsobj* s = atomic_get_sobj(top[0]);

  EXPECT_EQ(RpAtomicGetFlags(top[0]), rpATOMICCOLLISIONTEST | rpATOMICRENDER);
  hide_sobj(s);
  EXPECT_TRUE(is_sobj_hidden(s));
  EXPECT_EQ(RpAtomicGetFlags(top[0]), rpATOMICCOLLISIONTEST);
  unhide_sobj(s);
  // Unhiding writes the render flag alone instead of adding it, so a hide and unhide pair does not
  // restore the earlier flags.
  EXPECT_EQ(RpAtomicGetFlags(top[0]), rpATOMICRENDER);  // the collision flag goes

  EXPECT_TRUE(sobj_does_atomic_have_children(s));
  EXPECT_FALSE(sobj_does_atomic_have_children(atomic_get_sobj(top[1])));
  hide_sobj_and_children(s);
  // Hiding goes down the whole chain, not just one level; top[1] has its own branch and stays
  // visible.
  for (RpAtomic* a : {top[0], below, deeper}) EXPECT_FALSE(RpAtomicGetFlags(a) & rpATOMICRENDER);
  EXPECT_TRUE(RpAtomicGetFlags(top[1]) & rpATOMICRENDER);
  unhide_sobj_and_children(s);
  // The comparison is exact, so the lower atomics have lost their collision flag as well.
  for (RpAtomic* a : {top[0], below, deeper}) EXPECT_EQ(RpAtomicGetFlags(a), rpATOMICRENDER);

  EXPECT_EQ(hide_sobj_by_sobj_id(obj, 3), atomic_get_sobj(top[1]));
  EXPECT_TRUE(is_sobj_hidden(atomic_get_sobj(top[1])));
  EXPECT_EQ(unhide_sobj_by_sobj_id(obj, 3), atomic_get_sobj(top[1]));

  set_true_clip_flag_on_sobj_and_children(s, true);
  for (RpAtomic* a : {top[0], below, deeper})
    EXPECT_TRUE(atomic_get_sobj(a)->render & RVSOBJ_TRUE_CLIP);
  EXPECT_FALSE(atomic_get_sobj(top[1])->render & RVSOBJ_TRUE_CLIP);
  set_true_clip_flag_on_sobj_and_children(s, false);
  EXPECT_FALSE(atomic_get_sobj(deeper)->render & RVSOBJ_TRUE_CLIP);

  // Below the object's frame, depth levels deep.
  EXPECT_EQ(obj_find_child_sobj_by_id(obj, 2, 1), nullptr);
  // Level 1 is the frame of top[0], level 2 that of below and level 3 that of deeper, so each
  // search succeeds just when its depth reaches the atomic's level.
  EXPECT_EQ(obj_find_child_sobj_by_id(obj, 2, 2), atomic_get_sobj(below));
  EXPECT_EQ(obj_find_child_sobj_by_id(obj, 4, 2), nullptr);
  EXPECT_EQ(obj_find_child_sobj_by_id(obj, 4, 3), atomic_get_sobj(deeper));
}

TEST_F(ObjTest, DepthOffsetsMakeSubObjectsOnlyForAnObjectWithoutAny) {
  rvobj* some = get_rvobj(1, make_clump({1, 2, 3}));
  // Gives the object one record out of a possible three.
  obj_create_sobjs_by_id(some, 2);
  obj_set_z_offsets(some, 0.5f);
  // One record is enough for the offset call to make no more; atomics 1 and 3 stay without one.
  ASSERT_EQ(sobjs_of(some).size(), 1u);
  EXPECT_EQ(sobjs_of(some)[0]->z_offset, 0.5f);

  rvobj* none = get_rvobj(1, make_clump({1, 2, 3}));
  obj_set_z_offsets(none, -1.0f);
  // With no records to begin with, the same call first makes one for each of the three atomics.
  EXPECT_EQ(sobjs_of(none).size(), 3u);
  for (rvsobj* s : sobjs_of(none)) EXPECT_EQ(s->z_offset, -1.0f);

  obj_force_culling_off(some);
  for (rvsobj* s : sobjs_of(some)) EXPECT_TRUE(s->render & RVSOBJ_NO_CULL);
  // Turning culling off does fill in the missing records, from one to three, even though the
  // object already had some.
  EXPECT_EQ(sobjs_of(some).size(), 3u);
}

TEST_F(ObjTest, SubObjectsMoveTheirAtomicsFramesWithTheirObjectsSpeed) {
  RpClump* clump = make_clump({1});
  RpAtomic* atomic = atomics_of(clump)[0];
  const RwV3d up = {0, 1, 0};
  RwFrameTranslate(RpAtomicGetFrame(atomic), &up, rwCOMBINEREPLACE);
  rvobj* obj = get_rvobj(1, clump);
  rvsobj* s = obj_create_sobjs_by_id(obj, 1);
  // A new record takes its position from the atomic's frame, so that the first update does not
  // move the atomic.
  expect_v3(s->pos, 0, 1, 0);
  const RVVECTOR vel = {1, 0, 0}, ang = {0, 1.5f, 0};
  sobj_set_pos_vel(s, &vel);
  sobj_set_ang(s, &ang);
  speed = 0.5f;
  update_rvobj(obj);
  const RwMatrix* m = RwFrameGetMatrix(RpAtomicGetFrame(atomic));
  // Velocity 1 at game speed 0.5 moves it half a unit.
  EXPECT_FLOAT_EQ(m->pos.x, 0.5f);
  EXPECT_NEAR(m->at.x, std::sin(1.5f), 1e-4f);
  EXPECT_EQ(s->motion & RVOBJ_ANG_CHANGED, 0);
  EXPECT_FLOAT_EQ(sobj_get_world_pos(s)->x, 0.5f);

  obj->extra |= RVOBJ_FIXED_SPEED;  // its sub-objects move at the object's own speed
  update_rvobj(obj);
  // Now it moves a full unit, from 0.5 to 1.5; at the game speed it would have reached 1.0.
  EXPECT_FLOAT_EQ(m->pos.x, 1.5f);

  // A unit vector, 0.36 + 0.64 = 1, chosen away from the record's own heading, whose at.x is about
  // 0.997, so the two sources can be told apart.
  camera_facing_matrix_ay.at = {0.6f, 0, 0.8f};
  s->render |= RVSOBJ_FACE_CAMERA;
  update_rvobj(obj);
  EXPECT_FLOAT_EQ(m->at.x, 0.6f);
  EXPECT_NE(RpAtomicGetFrame(atomic)->object.privateFlags & 0x20, 0);
  // This matrix is shared by the whole program, so it is put back for the tests that follow.
  camera_facing_matrix_ay.at = {0, 0, 1};
}

TEST_F(ObjTest, ADestroyedSubObjectLeavesNoAddressInItsAtomic) {
  RpClump* clump = make_clump({1});
  RpAtomic* atomic = atomics_of(clump)[0];
  rvobj* obj = get_rvobj(1, clump);
  rvsobj* s = obj_create_sobjs_by_id(obj, 1);
  // Takes the record off the object's list and destroys it while the atomic lives on.
  rv_pull_destroy(as_rvhdr(s), &obj->sobjs);
  // Looks at the stored link itself: it must be zeroed, not merely fail to resolve in the lookup
  // below.
  EXPECT_EQ(RpAtomicGetRvsobjData(atomic)->sobj.raw, 0u);
  EXPECT_EQ(atomic_get_sobj(atomic), nullptr);
  // The atomic can be given a new one, found through the same link.
  rvsobj* again = obj_create_sobjs_by_id(obj, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(atomic_get_sobj(atomic), again);
}

TEST_F(ObjTest, MaterialsAreFoundByIdAndByTextureName) {
  RpClump* clump = make_clump({1, 2});
  const std::vector<RpAtomic*> atomics = atomics_of(clump);
  rvobj* obj = get_rvobj(1, clump);
  RwTexture* tex = section_texture("Skin_Face");
  RwTexture* other = section_texture("other");
  RpMaterial* second = material_of(atomics[1]);
  // Written straight in, so the material holds no reference and the count stays at the test's one.
  second->texture = tex;

  EXPECT_EQ(obj_find_material_by_id(obj, 2), nullptr);  // no sub-objects yet
  obj_create_sobjs(obj);
  EXPECT_EQ(obj_find_material_by_id(obj, 2), second);
  EXPECT_EQ(sobj_find_material_by_id(atomic_get_sobj(atomics[0]), 2), nullptr);
  // Texture names are compared without regard to case, but whole: "skin" alone does not match.
  EXPECT_EQ(obj_find_material_with_texture(obj, "SKIN_face"), second);
  EXPECT_EQ(sobj_find_material_with_texture(atomic_get_sobj(atomics[1]), "skin_face"), second);
  EXPECT_EQ(obj_find_material_with_texture(obj, "skin"), nullptr);

  sobj_swap_material_texture(atomic_get_sobj(atomics[1]), 2, nullptr);
  EXPECT_EQ(second->texture, nullptr);
  EXPECT_EQ(tex->refCount, 1);

  obj_set_material_fade(obj, 2, 40);
  // 0x28 is 40: the fade value goes into all four colour bytes, alpha included.
  EXPECT_EQ(std::memcmp(&second->color, "\x28\x28\x28\x28", 4), 0);

  material_set_zbias(second, 0.25f);
  EXPECT_EQ(RpMaterialGetRvmaterialData(second)->zbias, 0.25f);
  // The bias is kept in two places, the material's own data and its specular data, and one call
  // has to set both.
  EXPECT_EQ(RpMaterialGetSpecularData(second)->zbias, 0.25f);

  SpecularMaterialData* specular = RpMaterialGetSpecularData(second);
  material_set_reflection_texture(second, tex);
  // Parks the reflection texture: it moves to the cached slot and the active slot becomes empty.
  material_cache_reflection_texture(second);
  EXPECT_EQ(specular->reflection.get(), nullptr);
  EXPECT_EQ(specular->cachedReflection.get(), tex);
  material_set_reflection_texture(second, other);
  material_cache_reflection_texture(second);  // one is parked already: nothing
  // If a second call could overwrite the parked texture, the original would be lost and the
  // restore below could not bring it back.
  EXPECT_EQ(specular->cachedReflection.get(), tex);
  material_restore_reflection_texture(second);
  // The restore replaces the texture set in the meantime and empties the cached slot, so another
  // one can be parked.
  EXPECT_EQ(specular->reflection.get(), tex);
  EXPECT_EQ(specular->cachedReflection.get(), nullptr);
  // The material lives until teardown, so its link is dropped before the texture it names is
  // destroyed.
  specular->reflection = nullptr;
  RwTextureDestroy(tex);
  RwTextureDestroy(other);
}

TEST_F(ObjTest, MaterialAlphaModulatesEveryMaterialOfTheAtomics) {
  RpClump* clump = make_clump({1, 2});
  rvobj* obj = get_rvobj(1, clump);
  // Works on the atomics directly, so it needs no sub-objects, unlike the call by id further down.
  obj_for_all_atomics_set_material_alpha(obj, 77);
  for (RpAtomic* a : atomics_of(clump)) {
    // Without this geometry flag the renderer ignores the material's colour, and the new alpha
    // would have no effect.
    EXPECT_TRUE(RpAtomicGetGeometry(a)->flags & rpGEOMETRYMODULATEMATERIALCOLOR);
    EXPECT_EQ(material_of(a)->color.alpha, 77);
    EXPECT_EQ(material_of(a)->color.red, 255);
  }
  obj_set_sobj_alpha(obj, 2, 9);  // no sub-object yet: nothing
  EXPECT_EQ(material_of(atomics_of(clump)[1])->color.alpha, 77);
  obj_create_sobjs(obj);
  obj_set_sobj_alpha(obj, 2, 9);
  EXPECT_EQ(material_of(atomics_of(clump)[1])->color.alpha, 9);
}

TEST_F(ObjTest, AMaterialFadeToBlackHidesItsObjectOnItsLastTick) {
  rvobj* obj = get_rvobj(1, make_clump({3}));
  obj_create_sobjs(obj);
  RpMaterial* m = obj_find_material_by_id(obj, 3);
  // The clump's one material has id 3, so asking for 4 starts no process and returns null.
  EXPECT_EQ(fade_material(obj, 3, 4, -25.5f, 10), nullptr);  // no such material
  // Ten ticks of -25.5 take exactly 255, the full range of a channel.
  ASSERT_NE(fade_material(obj, 3, 3, -25.5f, 10), nullptr);
  run_frames(9);
  // The fraction is carried from tick to tick instead of being dropped each time: 255 - 229 is 26,
  // while dropping the half every tick would take only 225 and leave 30.
  EXPECT_EQ(m->color.red, 26);  // 229.5 taken so far, 229 of it applied
  EXPECT_EQ(m->color.alpha, 26);
  EXPECT_FALSE(obj->frame_flags & RVOBJ_HIDDEN);
  // The tenth tick brings the total to 255; in that same tick the colour reaches 0, the object is
  // hidden and the process ends.
  frame();
  EXPECT_EQ(m->color.red, 0);
  EXPECT_TRUE(obj->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(find_rvproc_pid(PID_FADE_MATERIAL), nullptr);

  // Half a unit a tick changes the colour every second tick, and the fade ends on its count.
  m->color = {100, 100, 100, 100};
  fade_material(obj, 3, 3, 0.5f, 4);
  std::vector<u8> reds;
  for (int i = 0; i < 4; ++i) {
    frame();
    reds.push_back(m->color.red);
  }
  // The running sums are 0.5, 1.0, 1.5 and 2.0, of which the whole parts 0, 1, 1 and 2 are added
  // to 100.
  EXPECT_EQ(reds, (std::vector<u8>{100, 101, 101, 102}));
  EXPECT_EQ(find_rvproc_pid(PID_FADE_MATERIAL), nullptr);
}

}  // namespace
