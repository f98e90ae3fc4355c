// object_cmds_test.cpp -- the thin commands over the vector and angle math and the object,
// sub-object and bone accessors, run from assembled scripts: each reads its words in order,
// writes its out-arguments, and leaves a result in R0 (floats as bits) or R0 as it was.

#include <functional>
#include <numbers>

#include "tests/scene/cmds/cmds_fixture.h"

namespace {

// Commands are run as small assembled scripts, and each one is judged by the word it leaves in R0
// and by the memory it wrote. The first two tests feed tables of cases to one runner, which
// refills the shared scratch vectors before each script, so a case can count on their starting
// values. The object, sub-object and bones of the second table are not refilled, so its getters
// read what earlier setters stored and the order of its rows matters. The last test runs several
// commands in one script to follow registers from one command to the next.
constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 tsqrt = 2e-2f;  // the fast square roots' tolerance

// A row that gives only a script and a check still demands that R0 kept its mark. With the default
// tolerance R0 must match bit for bit, which suits addresses and exact sums such as 1*10 + 2*20 +
// 3*30 = 140. A tolerance of zero or more makes both words be read as floats.
struct effect_case {
  std::string line;
  std::function<void()> check;  // the command's effect on memory
  u32 r0 = MARK;                // R0 afterwards (MARK: left as it was)
  f32 tol = -1;                 // when not negative, R0 is a float compared within tol
};

class ObjectCmds : public CmdsTest {
 protected:
  // The script's own storage (static: below 4 GB).
  struct scratch {
    RVVECTOR a, b, v, x, out;
    RVQUAT q;
    RVMATRIX m;
  };
  // Being static also lets the checks without captures in the tables below read it directly.
  static inline scratch s;
  std::string A = w(&s.a), B = w(&s.b), V = w(&s.v), X = w(&s.x), OUT = w(&s.out), Q = w(&s.q),
              M = w(&s.m);

  // The nines in the output vector and the quaternion are values the cases do not expect, so a
  // command that writes nothing fails its check.
  static void reset_scratch() {
    s.a = {1, 2, 3};
    s.b = {10, 20, 30};
    // A 3-4-5 triangle: the length is 5 and the normalized vector (0.6, 0, 0.8).
    s.v = {3, 0, 4};
    s.x = {1, 0, 0};
    s.out = {9, 9, 9};
    s.q = {9, 9, 9, 9};
    s.m = {};
    // The rows form a quarter turn about y. The vector (1, 2, 3) becomes 1*(0, 0, -1) + 2*(0, 1,
    // 0) + 3*(1, 0, 0) = (3, 2, -1), and the position of 100s would show at once if the product
    // added it.
    s.m.right = {0, 0, -1};
    s.m.up = {0, 1, 0};
    s.m.at = {1, 0, 0};
    s.m.pos = {100, 100, 100};
  }

  // Scratch is reset before the run, not after, so the check still sees what the script wrote. The
  // expectations do not abort, so one failing row leaves the rest to run, and the trace names the
  // script at fault.
  void expect(const std::vector<effect_case>& cases) {
    for (const effect_case& c : cases) {
      SCOPED_TRACE(c.line);
      reset_scratch();
      const u32 r0 = run(c.line);
      if (c.tol < 0)
        EXPECT_EQ(r0, c.r0);
      else
        EXPECT_NEAR(w2f(r0), w2f(c.r0), c.tol);
      if (c.check) c.check();
    }
  }
};

void expect_v3_is(const RVVECTOR& v, const RVVECTOR& want, f32 tol = 1e-4f) {
  expect_v3(v, want.x, want.y, want.z, tol);
}

TEST_F(ObjectCmds, VectorAndAngleMath) {
  const std::string half_pi = "1.5707964";
  // The xz commands leave y out: the dot product of a and b is 1*10 + 3*30 = 100, and their
  // distance is the root of 9*9 + 27*27 = 810.
  expect({
      {"_v3_add_v3 " + OUT + ", " + A + ", " + B, [] { expect_v3(s.out, 11, 22, 33); }},
      {"_v3_sub_v3 " + OUT + ", " + A + ", " + B, [] { expect_v3(s.out, -9, -18, -27); }},
      {"_v3_add_v3_scaled " + OUT + ", " + A + ", " + B + ", 0.5",
       [] { expect_v3(s.out, 6, 12, 18); }},
      // scale_v3 returns its output vector; the command has no result.
      {"_scale_v3 " + OUT + ", " + A + ", 2.0", [] { expect_v3(s.out, 2, 4, 6); }},
      {"_normalize_v3 " + V, [&] { expect_v3(s.v, 0.6f, 0, 0.8f, tsqrt); }},
      {"_zero_v3 " + A, [] { expect_v3(s.a, 0, 0, 0); }},
      {"_v3_dot_v3 " + A + ", " + B, nullptr, f2w(140)},
      {"_xz_dot_xz " + A + ", " + B, nullptr, f2w(100)},
      {"_dist_xz_to_xz " + A + ", " + B, nullptr, f2w(std::sqrt(810.0f)), tsqrt},
      {"_length_v3 " + V, nullptr, f2w(5), tsqrt},
      {"_xz_to_y_ang " + X, nullptr, f2w(kPi / 2), 1e-3f},
      {"_uv_v3_to_v3_dist " + OUT + ", " + A + ", " + B,
       [&] {
         // The difference b - a is (9, 18, 27), whose squares add up to 81 + 324 + 729 = 1134. The
         // command writes the unit vector and also returns this distance in R0.
         const f32 d = std::sqrt(1134.0f);
         expect_v3(s.out, 9 / d, 18 / d, 27 / d, 1e-3f);
       },
       f2w(std::sqrt(1134.0f)), tsqrt},
      {"_gxMathSin 0.5", nullptr, f2w(std::sin(0.5f)), 1e-3f},
      {"_gxMathCos 0.5", nullptr, f2w(std::cos(0.5f)), 1e-3f},
      {"_gxMathArcCos 0.0", nullptr, f2w(kPi / 2), 1e-3f},
      {"_v3_to_xy_ang " + OUT + ", " + X, [] { expect_v3(s.out, 0, kPi / 2, 0, 1e-3f); }},
      {"_v3_to_xz_ang " + OUT + ", " + V,
       [] { expect_v3(s.out, std::atan2(4.0f, 3.0f), 0, 0, 1e-3f); }},
      {"_YXZ_angles_to_quat " + A + ", " + Q,  // the angles first, then the quaternion
       [] {
         // The expected value comes from calling the function directly with the angles that
         // scratch vector a holds. Swapped arguments would leave the nines in the quaternion.
         RVQUAT want;
         const RVVECTOR angles = {1, 2, 3};
         YXZ_angles_to_quat(&angles, &want);
         expect_quat(s.q, want, 1e-6f);
       }},
      {"_rotate_xz " + OUT + ", " + X + ", " + half_pi,
       [] {
         EXPECT_NEAR(s.out.x, 0, 1e-3f);
         EXPECT_NEAR(s.out.z, -1, 1e-3f);
       }},
      {"_uv_from_angle_y " + OUT + ", " + half_pi, [] { expect_v3(s.out, 1, 0, 0, 1e-3f); }},
      {"_xz_unit_vector " + OUT + ", " + A + ", " + V,  // from (1, 2, 3) to (3, 0, 4)
       [] {
         // Only the x and z differences count, 2 and 1, so the length is the root of 5 and y comes
         // out as 0.
         const f32 d = std::sqrt(5.0f);
         expect_v3(s.out, 2 / d, 0, 1 / d, tsqrt);
       }},
      {"_v3_x_mat " + OUT + ", " + A + ", " + M, [] { expect_v3(s.out, 3, 2, -1); }},
  });
}

TEST_F(ObjectCmds, ObjectsSubObjectsAndBones) {
  rvobj* obj = skeleton(3);
  obj_create_sobjs(obj);
  rvsobj* sobj = obj_find_sobj_by_id(obj, 1);
  ASSERT_NE(sobj, nullptr);
  // Offsets on different axes keep the two bones apart from each other and from the object's
  // origin, so a query that answers for the wrong bone gives another position.
  obj_bone(obj, 1)->offset = {1, 0, 0};
  obj_bone(obj, 2)->offset = {0, 2, 0};
  obj->pos = {5, 6, 7};
  // The position was written straight into the field, so the change mark is set by hand before the
  // object is updated, and the bones follow after the object.
  obj->motion |= RVOBJ_POS_CHANGED;
  update_rvobj(obj);
  update_bone_hierarchy(obj);
  const std::string O = w(obj), S = w(sobj);
  // Static, because its address travels as a script word and the object keeps pointing at it after
  // the command.
  static const ground_coll_row ground[] = {{0, {0, 0, 0}, 0.5f}, {-1, {}, 0}};

  // A query of the bone code, called directly with the same arguments.
  auto bone_query = [&](std::function<void(RVVECTOR*)> query) {
    // The query runs when the check does, after the script. Everything is captured by value
    // because the parameter is gone by then. The expected vector starts with the same nines as the
    // output, so both sides begin alike.
    return [=] {
      RVVECTOR want = {9, 9, 9};
      query(&want);
      expect_v3_is(s.out, want);
    };
  };
  // Expected words such as the matrix handle and the bone addresses are taken while the list is
  // built, before its first script runs, so they hold only as long as no row moves those objects.
  expect({
      {"_obj_set_pos " + O + ", " + A,
       [&] {
         expect_v3_is(obj->pos, s.a);
         EXPECT_TRUE(obj->motion & RVOBJ_POS_SET);
       }},
      {"_obj_get_pos " + O + ", " + OUT, [&] { expect_v3_is(s.out, obj->pos); }},
      {"_obj_set_pos " + O + ", " + B + "\n _update_rvobj " + O,
       [&] { expect_v3_is(obj->matrix->pos, s.b); }},
      {"_obj_set_ang " + O + ", " + A, [&] { expect_v3_is(obj->ang, s.a); }},
      {"_obj_get_ang " + O + ", " + OUT, [&] { expect_v3_is(s.out, obj->ang); }},
      {"_obj_set_pos_vel " + O + ", " + B,
       [&] {
         expect_v3_is(obj->pos_vel, s.b);
         EXPECT_TRUE(obj->motion & RVOBJ_POS_VEL);
       }},
      {"_obj_get_pos_vel " + O + ", " + OUT, [&] { expect_v3_is(s.out, obj->pos_vel); }},
      {"_obj_set_ang_vel " + O + ", " + V,
       [&] {
         expect_v3_is(obj->ang_vel, s.v);
         EXPECT_TRUE(obj->motion & RVOBJ_ANG_VEL);
       }},
      {"_obj_get_ang_vel " + O + ", " + OUT, [&] { expect_v3_is(s.out, obj->ang_vel); }},
      {"_sobj_set_pos " + S + ", " + A, [&] { expect_v3_is(sobj->pos, s.a); }},
      {"_sobj_get_pos " + S + ", " + OUT, [&] { expect_v3_is(s.out, sobj->pos); }},
      {"_sobj_set_pos_vel " + S + ", " + B, [&] { expect_v3_is(sobj->pos_vel, s.b); }},
      {"_sobj_get_pos_vel " + S + ", " + OUT, [&] { expect_v3_is(s.out, sobj->pos_vel); }},
      {"_sobj_set_ang " + S + ", " + V, [&] { expect_v3_is(sobj->ang, s.v); }},
      {"_sobj_get_ang " + S + ", " + OUT, [&] { expect_v3_is(s.out, sobj->ang); }},
      {"_sobj_set_ang_vel " + S + ", " + X, [&] { expect_v3_is(sobj->ang_vel, s.x); }},
      {"_sobj_get_ang_vel " + S + ", " + OUT, [&] { expect_v3_is(s.out, sobj->ang_vel); }},
      {"_obj_set_sobj_pos " + O + ", 1, " + B, [&] { expect_v3_is(sobj->pos, s.b); }},
      {"_obj_find_sobj_by_id " + O + ", 1", nullptr, addr_to_word(sobj)},
      {"_obj_find_sobj_by_id " + O + ", 0x99", nullptr, 0},  // no such sub-object: 0
      {"_obj_set_ground_colls " + O + ", " + w(ground),
       [&] { EXPECT_EQ(obj->ground_colls.get(), ground); }},
      {"_obj_set_ground_colls_y " + O + ", 2.5", [&] { EXPECT_EQ(obj->ground_y, 2.5f); }},
      {"_obj_set_light_flag " + O + ", 0x30", [&] { EXPECT_EQ(obj->light_flags, 0x30u); }},
      {"_rvobj_get_matrix " + O, nullptr, obj->matrix.raw},
      {"_rvobj_get_matrix_pos " + O + ", " + OUT, [&] { expect_v3_is(s.out, obj->matrix->pos); }},
      {"_rvobj_get_matrix_right " + O + ", " + OUT,
       [&] { expect_v3_is(s.out, obj->matrix->right); }},
      {"_rvobj_get_matrix_at " + O + ", " + OUT, [&] { expect_v3_is(s.out, obj->matrix->at); }},
      {"_obj_get_bone_rot_quat " + O + ", 1", nullptr, addr_to_word(&obj_bone(obj, 1)->local_rot)},
      {"_force_calc_bone_world_mat " + O + ", 2", nullptr, addr_to_word(obj_bone(obj, 2))},
      {"_get_bone_world_pos " + O + ", 2, " + OUT,
       bone_query([=](RVVECTOR* o) { get_bone_world_pos(obj, 2, o); })},
      {"_get_bone_relative_pos " + O + ", 2, " + OUT,
       bone_query([=](RVVECTOR* o) { get_bone_relative_pos(obj, 2, o); })},
      {"_get_bone_offset_world_pos " + O + ", 2, " + B + ", " + OUT,
       bone_query([=](RVVECTOR* o) { get_bone_offset_world_pos(obj, 2, &s.b, o); })},
  });
}

TEST_F(ObjectCmds, RegistersCarryObjectsAndResultsFromCommandToCommand) {
  // The runner that normally refills scratch is not used here, so it is done by hand.
  reset_scratch();
  // An object made by one command is fed into the next ones' first argument.
  const u32 r0 =
      run("_get_new_rvobj 0x77\n mov r5, r0\n feed r5, 1\n _obj_set_pos 0, " + A +
          "\n feed r5, 1\n _obj_get_pos 0, " + OUT + "\n feed r5, 1\n _rvobj_get_matrix 0");
  // The script copied the new object into r5, and each feed puts r5 in place of the 0 written as
  // the next command's first argument.
  rvobj* obj = word_to_addr<rvobj>(g.reg[5]);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->id, 0x77);
  expect_v3(s.out, 1, 2, 3);
  EXPECT_EQ(r0, obj->matrix.raw);

  // Commands without a result leave the previous command's in R0.
  EXPECT_EQ(run("_v3_dot_v3 " + A + ", " + B + "\n _normalize_v3 " + V + "\n _zero_v3 " + OUT +
                "\n _scale_v3 " + OUT + ", " + A + ", 3.0"),
            f2w(140));
}

}  // namespace
