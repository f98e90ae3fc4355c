// obj_test.cpp -- game objects: creation over a frame, the per-tick update (angles, gravity,
// speed, pivot, bare frames, the second clump), the scale process, and destruction.

#include <numbers>

#include "tests/scene/obj/obj_fixture.h"

namespace {

// Exercises game objects from creation to destruction. Each test makes an object over a caller's
// frame, a null frame or a clump, writes its fields or calls setters, then either updates that one
// object directly or runs whole frames, where the kernel's processes do the updating. The results
// are read from the object's fields, its matrix and its motion flags. An object left alive at the
// end of a test is still in the master clean-up list, which the fixture destroys on teardown.
constexpr f32 kPi = std::numbers::pi_v<f32>;

TEST_F(ObjTest, NewObjectTakesItsFramePositionAndItsFirstUpdateWritesPositionAndRotation) {
  RwFrame* frame = RwFrameCreate();
  const RwV3d axis = {0, 1, 0};
  // The turn goes in first and the offset is concatenated after it, so the frame ends at exactly
  // 1, 2, 3; concatenated before it, the offset would itself be turned by the 90 degrees.
  RwFrameRotate(frame, &axis, 90.0f, rwCOMBINEREPLACE);
  const RwV3d where = {1, 2, 3};
  RwFrameTranslate(frame, &where, rwCOMBINEPOSTCONCAT);
  rvobj* obj = get_rvobj_frame(0x42, frame);
  ASSERT_NE(obj, nullptr);
  expect_v3(obj->pos, 1, 2, 3);
  // Creation marks both position and angles as changed. That is what makes the first update write
  // the whole matrix, and the update clears both marks again.
  EXPECT_EQ(obj->motion, RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED);
  EXPECT_EQ(obj->frame_flags & RVOBJ_OWNS_FRAME, 0);
  EXPECT_NE(find_in_rvlist(as_rvhdr(obj), &master_clean_up_list), nullptr);

  update_rvobj(obj);
  // The angles are zero, so the frame's turn is replaced by the identity rotation.
  const RVMATRIX* m = rvobj_get_matrix(obj);
  expect_v3(m->right, 1, 0, 0);
  expect_v3(m->at, 0, 0, 1);
  expect_v3(m->pos, 1, 2, 3);
  EXPECT_EQ(obj->motion, 0);
  // The matrix now holds a translation, so an identity mark left on it would let matrix code treat
  // it as no transform at all.
  EXPECT_EQ(m->flags & RV_MATRIX_IDENTITY, 0u);

  // The object's frame is the caller's: it outlives the object.
  destroy_rvobj(obj);
  EXPECT_EQ(RwFrameGetMatrix(frame)->pos.x, 1.0f);
  RwFrameDestroy(frame);
}

TEST_F(ObjTest, AnglesDriveTheMatrixOnlyWithARotationFlagAndWrapAsTwentyBitAngles) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  // Uses up the changed marks left by creation; otherwise the next update would write the new
  // angles even without a rotation flag.
  update_rvobj(obj);
  const RVVECTOR ang = {0.0f, -kPi / 2, 0.0f};
  obj_set_ang(obj, &ang);
  update_rvobj(obj);
  expect_v3(obj->matrix->right, 1, 0, 0);  // unchanged: no rotation flag
  obj->motion |= RVOBJ_ANG_SET;
  update_rvobj(obj);
  // The update writes the wrapped angle back: -pi/2 plus a full turn is 3pi/2. One step of a
  // twenty-bit angle is 2pi / 1048576, about 0.000006, which fits in the tolerance.
  EXPECT_NEAR(obj->ang.y, 3 * kPi / 2, 1e-5f);
  // Heading 3pi/2 faces -x.
  expect_v3(obj->matrix->at, -1, 0, 0);
}

TEST_F(ObjTest, GravityTurnsVelocityOnAndTheObjectFallsAtItsNextTick) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  obj_set_gravity(obj, -0.5f);
  // Setting gravity leaves the velocity flag alone; it is the update that raises it.
  EXPECT_EQ(obj->motion & RVOBJ_POS_VEL, 0);
  update_rvobj(obj);
  EXPECT_NE(obj->motion & RVOBJ_POS_VEL, 0);
  // Gravity is added before the move, so a single tick already gives velocity -0.5 and height
  // -0.5.
  EXPECT_FLOAT_EQ(obj->pos_vel.y, -0.5f);
  EXPECT_FLOAT_EQ(obj->pos.y, -0.5f);
  EXPECT_FLOAT_EQ(obj->matrix->pos.y, -0.5f);
  obj_turn_gravity_off(obj);
  update_rvobj(obj);
  // Height goes from -0.5 to -1.0 on the kept velocity. With gravity still on, the velocity would
  // have been -1.0 and the height -1.5.
  EXPECT_FLOAT_EQ(obj->pos.y, -1.0f);  // the velocity stays
}

TEST_F(ObjTest, OnlyAFixedSpeedObjectIgnoresTheGameSpeed) {
  const RVVECTOR vel = {2, 0, 0};
  rvobj* fixed = get_rvobj_frame(1, nullptr);
  rvobj* scaled = get_rvobj_frame(1, nullptr);
  fixed->extra |= RVOBJ_FIXED_SPEED;
  obj_set_pos_vel(fixed, &vel);
  obj_set_pos_vel(scaled, &vel);
  for (f32 s : {0.25f, 1.2f}) {
    speed = s;
    // Positions add up over the two rounds, so each round measures its own step from here.
    const f32 fixed_x = fixed->pos.x, scaled_x = scaled->pos.x;
    update_rvobj(fixed);
    // obj_game_speed is shared and each update sets it anew, so it has to be read before the other
    // object is updated.
    EXPECT_FLOAT_EQ(obj_game_speed, 1.0f);
    update_rvobj(scaled);
    EXPECT_FLOAT_EQ(obj_game_speed, s);
    EXPECT_FLOAT_EQ(fixed->pos.x - fixed_x, 2.0f);
    // At speed 0.25 the step is 0.5 and at 1.2 it is 2.4, against 2.0 each time for the fixed
    // object.
    EXPECT_FLOAT_EQ(scaled->pos.x - scaled_x, 2.0f * s);
  }
}

TEST_F(ObjTest, InPivotModeTurningKeepsThePivotPointWhereItIs) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  obj->extra |= RVOBJ_PIVOT;
  // In pivot mode pos is where the pivot point lies in the world, and the matrix origin is worked
  // out from it.
  obj->pivot = {0, 0, 2};
  obj->pos = {5, 0, 5};
  obj->motion |= RVOBJ_ANG_SET;
  for (f32 heading : {0.0f, 1.0f, 2.5f}) {
    obj->ang = {0.3f, heading, 0.0f};
    update_rvobj(obj);
    // Takes the local pivot through the finished matrix; it has to land on pos for each heading.
    RVVECTOR pivot_world;
    p3_x_mat(&pivot_world, &obj->pivot, obj->matrix);
    expect_v3(pivot_world, 5, 0, 5);
  }
  // At the last heading, 2.5, the origin would be 2 * sin(2.5), about 1.2, off in x without the
  // pitch, and the small pitch leaves it well above 0.5.
  EXPECT_GT(std::abs(obj->matrix->pos.x - 5.0f), 0.5f);  // the origin moved around it
}

TEST_F(ObjTest, ABareFrameGetsItsMatrixButNoFrameUpdate) {
  rvobj* bare = get_rvobj_frame(1, nullptr);
  // With no frame given, the object makes one, owns it and treats it as bare.
  EXPECT_EQ(bare->frame_flags, RVOBJ_OWNS_FRAME | RVOBJ_BARE_FRAME);
  RpClump* clump = make_clump({1});
  rvobj* framed = get_rvobj(1, clump);
  const RVVECTOR pos = {4, 5, 6};
  for (rvobj* obj : {bare, framed}) {
    // Brings the world matrix up to date first, so that a later difference can only come from the
    // update below.
    RwFrameGetLTM(obj->frame);  // in step
    obj_set_pos(obj, &pos);
    update_rvobj(obj);
    EXPECT_FLOAT_EQ(obj->matrix->pos.y, 5.0f);
  }
  // The local matrix already has y at 5, but the frame was not marked for an update, so its world
  // matrix keeps the old 0. Code that needs a bare object's position must read obj->matrix.
  EXPECT_FLOAT_EQ(RwFrameGetLTM(bare->frame)->pos.y, 0.0f);
  EXPECT_FLOAT_EQ(RwFrameGetLTM(framed->frame)->pos.y, 5.0f);
}

TEST_F(ObjTest, TheSecondClumpFollowsTheMainMatrix) {
  RpClump* main = make_clump({1});
  RpClump* second = make_clump({2});
  rvobj* obj = get_rvobj(1, main);
  obj->clump[1] = second;
  // The second clump is attached by hand; the pointer and the count are set together.
  obj->clump_count = 2;
  const RVVECTOR ang = {0, 1, 0}, pos = {1, 2, 3};
  obj_set_ang(obj, &ang);
  // obj_set_ang does not mark the change itself, and without this mark or a rotation flag the
  // update would leave the rotation as it was.
  obj->motion |= RVOBJ_ANG_CHANGED;
  obj_set_pos(obj, &pos);
  update_rvobj(obj);
  const RwMatrix* copy = RwFrameGetMatrix(RpClumpGetFrame(second));
  EXPECT_FLOAT_EQ(copy->at.x, obj->matrix->at.x);
  EXPECT_FLOAT_EQ(copy->pos.z, 3.0f);
  obj->pos.z = 7.0f;
  // Carries a position written straight into the field to the second clump too, with no full
  // update.
  update_obj_pos(obj);
  EXPECT_FLOAT_EQ(RwFrameGetMatrix(RpClumpGetFrame(second))->pos.z, 7.0f);
}

TEST_F(ObjTest, MatchingASourceCopiesItsStateButKeepsTheObjectsOwnFrame) {
  rvobj* src = get_rvobj_frame(1, nullptr);
  RpClump* clump = make_clump({1});
  rvobj* obj = get_rvobj(2, clump);
  const RVVECTOR vel = {1, 0, 0}, ang = {0, 0.5f, 0};
  obj_set_pos_vel(src, &vel);
  obj_set_ang(src, &ang);
  src->light_flags = 0x44;
  src->frame_flags |= RVOBJ_HIDDEN;
  src->pos = {3, 0, 0};
  obj_match_pos_ang_to_src_obj(obj, src);
  // The source moves by 1 a tick, so x would be 4 if the match had also run a tick of motion.
  expect_v3(obj->pos, 3, 0, 0);  // not moved on by the copied velocity
  EXPECT_NEAR(obj->matrix->at.x, std::sin(0.5f), 1e-4f);
  EXPECT_EQ(obj->motion, src->motion);
  EXPECT_EQ(obj->light_flags, 0x44u);
  // The comparison is exact: the hidden flag comes over, but the owned and bare flags describe the
  // source's frame, and this object stands on its clump's frame.
  EXPECT_EQ(obj->frame_flags, RVOBJ_HIDDEN);  // not the source's bare frame of its own
}

TEST_F(ObjTest, ScaleTablesEaseAndClearTheScaleFlagBackAtOne) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  // Each row holds flags, a target scale and a length in ticks; a step eases from the scale the
  // previous one ended on.
  const scale_step table[] = {
      {SCALE_STEP_DRIVES, {2, 2, 1}, 0.0f},                        // at once
      {SCALE_STEP_DRIVES | SCALE_STEP_EASE_OUT, {4, 4, 1}, 4.0f},  // sine ease
      {SCALE_STEP_DRIVES | SCALE_STEP_EASE_IN, {1, 1, 1}, 2.0f},   // back to one
      {SCALE_STEP_END, {}, 0.0f}};
  ASSERT_NE(start_scale_proc(obj, table), nullptr);
  frame();
  // A zero-length step is done in its first tick, and that tick counts for the next step.
  expect_v3(obj->scale, 2, 2, 1);
  EXPECT_NE(obj->motion & RVOBJ_SCALE, 0);
  frame();
  // This is tick 2 of 4 in the second step, the first having been counted by the frame before. The
  // scale is 4 * 0.707 + 2 * 0.293, about 3.41.
  const f32 out = std::sin(kPi / 4);  // half way
  EXPECT_NEAR(obj->scale.x, 4 * out + 2 * (1 - out), 1e-5f);
  EXPECT_FLOAT_EQ(obj->scale.z, 1.0f);
  run_frames(2);
  expect_v3(obj->scale, 4, 4, 1);
  frame();
  // Tick 1 of 2 in the third step: 1 * 0.293 + 4 * 0.707, about 3.12.
  const f32 in = 1 - std::cos(kPi / 4);
  EXPECT_NEAR(obj->scale.x, 1 * in + 4 * (1 - in), 1e-5f);
  EXPECT_NE(obj->motion & RVOBJ_SCALE, 0);
  frame();
  // With a tolerance of zero the last step has to land on exactly one, not on what rounding in the
  // cosine would leave near it.
  expect_v3(obj->scale, 1, 1, 1, 0.0f);
  EXPECT_EQ(obj->motion & RVOBJ_SCALE, 0);
  frame();
  EXPECT_EQ(find_rvproc_pid(PID_SCALE), nullptr);  // the end row ends it
}

TEST_F(ObjTest, TheScaleProcessDiesWithItsObject) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  // A hundred ticks is far more than the test runs, so the process can only have ended because its
  // object went.
  const scale_step table[] = {{SCALE_STEP_DRIVES, {2, 2, 2}, 100.0f}, {SCALE_STEP_END, {}, 0}};
  start_scale_proc(obj, table);
  frame();
  destroy_rvobj(obj);
  frame();
  EXPECT_EQ(find_rvproc_pid(PID_SCALE), nullptr);
}

// A game object serves as a process's data: the process-data query answers it while it lives.
TEST_F(ObjTest, AProcessWhoseDataIsAGameObjectAnswersIt) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  rvproc* p = create_rvproc(20, get_rvproc_nostack(nullptr), 0x4444, p_idle, nullptr);
  ASSERT_NE(p, nullptr);
  // The link does not own the object, so the process merely refers to it, and the object can be
  // destroyed on its own below.
  ASSERT_NE(rv_insert_no_own(as_rvhdr(obj), &p->data_list), nullptr);
  EXPECT_EQ(as_rvhdr(obj)->vtbl->rvpdata_query(as_rvhdr(obj)), as_rvhdr(obj));
  EXPECT_EQ(pdata_of_proc(p), as_rvhdr(obj));
  destroy_rvobj(obj);
  // The link reads as empty once its target is gone, so the process is not left with a stale
  // address.
  EXPECT_EQ(pdata_of_proc(p), nullptr);
}

TEST_F(ObjTest, TheObjectProcessUpdatesItsListsAndDestroyByIdReachesOnlyThem) {
  EXPECT_NE(find_rvproc_pid(PID_OBJ), nullptr);
  const RVVECTOR vel = {1, 0, 0};
  rvobj* fgnd = get_rvobj_frame(7, nullptr);
  rvobj* particle = get_rvobj_frame(7, nullptr);
  rvobj* other_id = get_rvobj_frame(8, nullptr);
  // Shares id 7 with two listed objects but is in neither list, so both the update and the destroy
  // by id have to pass it by.
  rvobj* unlisted = get_rvobj_frame(7, nullptr);
  insert_fgnd_rvobj(fgnd);
  insert_fgnd_rvobj(other_id);
  insert_particle_rvobj(particle);
  for (rvobj* o : {fgnd, particle, unlisted}) obj_set_pos_vel(o, &vel);
  frame();
  EXPECT_FLOAT_EQ(fgnd->pos.x, 1.0f);
  EXPECT_FLOAT_EQ(particle->pos.x, 1.0f);
  EXPECT_FLOAT_EQ(unlisted->pos.x, 0.0f);

  // The stamps are noted before the destroy call and compared afterwards, to show that these two
  // records were left alone.
  const u32 unlisted_stamp = unlisted->hdr.instance, other_stamp = other_id->hdr.instance;
  destroy_rvobjs_oid(7);
  EXPECT_EQ(first_rvhdr(&particle_rvobj_list), nullptr);
  EXPECT_EQ(first_rvhdr(&fgnd_rvobj_list), as_rvhdr(other_id));
  EXPECT_EQ(other_id->hdr.instance, other_stamp);
  EXPECT_EQ(unlisted->hdr.instance, unlisted_stamp);

  // Removal only takes the object off the list; its stamp below is unchanged, so it is still
  // alive.
  remove_fgnd_rvobj(other_id);
  EXPECT_EQ(first_rvhdr(&fgnd_rvobj_list), nullptr);
  EXPECT_EQ(other_id->hdr.instance, other_stamp);
}

TEST_F(ObjTest, DestroyingAnObjectClearsEveryTexturePointerAndNeverDestroysATexture) {
  RwTexture* base = section_texture("base");
  RwTexture* bump = section_texture("bump");
  RwTexture* dual = section_texture("dual");
  RpClump* clump = make_clump({1, 2, 3});
  const std::vector<RpAtomic*> atomics = atomics_of(clump);
  RpMaterial* plain = material_of(atomics[0]);
  RpMaterial* bumped = material_of(atomics[1]);
  RpMaterial* dualled = material_of(atomics[2]);
  // Pointers written straight in, as models read in place from a section hold them.
  for (RpMaterial* m : {plain, bumped, dualled}) m->texture = base;
  // The effect has to be set before its slot can be filled, since the slot is part of the data
  // read on the next line.
  RpMatFXMaterialSetEffects(bumped, rpMATFXEFFECTBUMPMAP);
  RpMatFXEffectSlot& b = RpMatFXMaterialGetData(bumped)->slot[0];
  b.data.bump.bumpedTexture = base;
  b.data.bump.texture = bump;
  b.data.bump.invBumpWidth = 3.0f;
  RpMatFXMaterialSetEffects(dualled, rpMATFXEFFECTDUAL);
  RpMatFXMaterialGetData(dualled)->slot[0].data.dual.texture = dual;

  EXPECT_EQ(material_get_texture_pointer(bumped, 0), base);
  EXPECT_EQ(material_get_texture_pointer(bumped, 1), base);
  EXPECT_EQ(material_get_texture_pointer(dualled, 1), dual);
  EXPECT_EQ(material_get_texture_pointer(plain, 1), nullptr);
  material_null_texture_pointer(bumped);
  EXPECT_EQ(b.data.bump.texture, nullptr);
  EXPECT_EQ(b.data.bump.bumpedTexture, nullptr);
  EXPECT_EQ(b.data.bump.invBumpWidth, 0.0f);
  // Puts texture pointers back after the clearing above, so the destruction below meets them in
  // both places; index 0 is the base texture and index 1 the bumped one.
  material_set_texture_pointer(bumped, base, 0);
  material_set_texture_pointer(bumped, base, 1);
  EXPECT_EQ(b.data.bump.bumpedTexture, base);

  destroy_rvobj(get_rvobj(1, clump));
  // The pointers written straight in took no reference of their own. Had a material been destroyed
  // with one still in place, it would have given up the test's single reference.
  for (RwTexture* t : {base, bump, dual}) {
    EXPECT_EQ(t->refCount, 1) << t->name;
    RwTextureDestroy(t);
  }
}

TEST_F(ObjTest, DestroyingAnObjectDestroysWhatItOwns) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  rvobj* attached = get_rvobj_frame(2, nullptr);
  rv_insert(as_rvhdr(attached), &obj->attachments);
  // The handle refers to the attached object without keeping it alive, so it can be asked
  // afterwards whether the object is gone.
  item held;
  item_set(&held, as_rvhdr(attached));
  obj->limb_slots = static_cast<s32*>(get_mem(4 * RVOBJ_MAX_LIMB_SLOTS));
  destroy_rvobj(obj);
  EXPECT_EQ(item_check(&held), nullptr);
  // Both objects were entered in this list at creation, so an empty list means the attachment left
  // it along with its owner.
  EXPECT_EQ(first_rvhdr(&master_clean_up_list), nullptr);
}

}  // namespace
