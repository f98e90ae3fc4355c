// col_shape_test.cpp -- the shape builders, overlap, point and ray tests, and the repulsion of a
// moving cylinder, with expected values worked out by hand.

#include <gtest/gtest.h>

#include <cmath>

#include "fight/collision/collision.h"

namespace {

constexpr f32 kTol = 1e-4f;

col_shape sphere(f32 x, f32 y, f32 z, f32 r) {
  col_shape s{};
  s.kind = COL_SPHERE;
  s.sphere = {{x, y, z}, r};
  return s;
}

col_shape cylinder(f32 x, f32 y, f32 z, f32 r, f32 h) {
  col_shape s{};
  const RVVECTOR base = {x, y, z};
  build_col_shape_vertical_cylinder(&s, &base, r, h);
  return s;
}

// The box x 0..2, y 0..3, z 0..4 (u = +z over 0..4, v = -x over -2..0).
col_shape test_box() {
  col_shape s{};
  const RVVECTOR at = {1, 0, 2};
  build_col_shape_vertical_box(&s, &at, 2, 3, 4, 0);
  return s;
}

// The unit square in the plane z = 0 (x 0..1, y 0..1), facing +z.
col_shape test_quad(f32 x0 = 0, f32 x1 = 1, f32 y0 = 0, f32 y1 = 1) {
  col_shape s{};
  s.kind = COL_QUAD;
  s.quad.corner[0].p = {x0, y0, 0};
  s.quad.corner[1].p = {x1, y0, 0};
  s.quad.corner[2].p = {x1, y1, 0};
  s.quad.corner[3].p = {x0, y1, 0};
  return s;
}

void expect_near(const RVVECTOR& v, f32 x, f32 y, f32 z, f32 tol = kTol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(ColShape, BoxBuilders) {
  const col_shape b = test_box();
  EXPECT_EQ(b.kind, COL_BOX);
  expect_near(b.box.u, 0, 0, 1);
  expect_near(b.box.v, -1, 0, 0);
  EXPECT_NEAR(b.box.u_min, 0, kTol);
  EXPECT_NEAR(b.box.u_max, 4, kTol);
  EXPECT_NEAR(b.box.v_min, -2, kTol);
  EXPECT_NEAR(b.box.v_max, 0, kTol);
  EXPECT_EQ(b.box.up_min, 0);
  EXPECT_EQ(b.box.up_max, 3);
  expect_near(b.box.corner[0].p, 0, 3, 4);
  expect_near(b.box.corner[1].p, 2, 3, 4);
  expect_near(b.box.corner[2].p, 2, 3, 0);
  expect_near(b.box.corner[3].p, 0, 3, 0);
  EXPECT_EQ(b.box.radius, 0);
  EXPECT_EQ(build_col_shape_vertical_box(nullptr, nullptr, 1, 1, 1, 0), 0.0f);

  // The same box from its top corners and a bottom point.
  col_shape c{};
  const RVVECTOR p1 = {2, 0, 0}, p2 = {2, 3, 4}, p3 = {0, 3, 4}, p4 = {0, 3, 0};
  build_col_shape_vertical_box_from_corners(&c, &p1, &p2, &p3, &p4);
  EXPECT_EQ(c.kind, COL_BOX);
  expect_near(c.box.u, 0, 0, 1);
  expect_near(c.box.v, -1, 0, 0);
  EXPECT_NEAR(c.box.u_min, 0, kTol);
  EXPECT_NEAR(c.box.u_max, 4, kTol);
  EXPECT_NEAR(c.box.v_min, -2, kTol);
  EXPECT_NEAR(c.box.v_max, 0, kTol);
  EXPECT_EQ(c.box.up_min, 0);
  EXPECT_EQ(c.box.up_max, 3);
  expect_near(c.box.corner[2].p, 2, 3, 0);
  // A null point leaves the shape alone.
  col_shape untouched = sphere(1, 2, 3, 4);
  build_col_shape_vertical_box_from_corners(&untouched, &p1, nullptr, &p3, &p4);
  EXPECT_EQ(untouched.kind, COL_SPHERE);
  EXPECT_EQ(untouched.sphere.radius, 4);
}

TEST(ColShape, OverlapTests) {
  const col_shape cyl = cylinder(0, 0, 0, 1, 2), box = test_box(), quad = test_quad();
  struct Case {
    const char* what;
    col_shape a;
    const col_shape* b;
    s32 expected;
  };
  const col_shape other_sphere = sphere(3, 0, 0, 2);
  const Case cases[] = {
      {"spheres touching exactly", sphere(0, 0, 0, 1), &other_sphere, 1},
      {"spheres just apart", sphere(-0.001f, 0, 0, 1), &other_sphere, 0},
      {"sphere below the cylinder by its radius", sphere(0, -0.5f, 0, 0.5f), &cyl, 1},
      {"sphere below the cylinder beyond its radius", sphere(0, -0.51f, 0, 0.5f), &cyl, 0},
      {"sphere above the cylinder by its radius", sphere(0, 2.5f, 0, 0.5f), &cyl, 1},
      {"sphere beside the cylinder, within reach", sphere(1.4f, 1, 0, 0.5f), &cyl, 1},
      {"sphere beside the cylinder, out of reach", sphere(1.6f, 1, 0, 0.5f), &cyl, 0},
      {"sphere overlapping the box with its rim only", sphere(-0.5f, 1, 2, 1), &box, 0},
      {"sphere centred in the box", sphere(1, 1, 2, 0.1f), &box, 1},
      {"sphere centred on the box's face", sphere(0, 1, 2, 1), &box, 0},
      {"sphere touching the quad's plane", sphere(0.5f, 0.5f, 0.25f, 0.25f), &quad, 1},
      {"sphere touching it from behind", sphere(0.5f, 0.5f, -0.25f, 0.25f), &quad, 1},
      {"sphere just off the plane", sphere(0.5f, 0.5f, 0.26f, 0.25f), &quad, 0},
      {"sphere beside the quad's edge", sphere(1.2f, 0.5f, 0, 0.5f), &quad, 0},
      {"cylinder and cylinder", cyl, &cyl, 0},
      {"box and box", box, &box, 0},
      {"quad and quad", quad, &quad, 0},
      {"cylinder and box", cyl, &box, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test_collision(&c.a, c.b), c.expected) << c.what;
    EXPECT_EQ(test_collision(c.b, &c.a), c.expected) << c.what << ", the other way round";
  }
}

TEST(ColShape, PointsCentresAndDirections) {
  const col_shape cyl = cylinder(1, 2, 3, 1, 4), box = test_box(), quad = test_quad();
  const RVVECTOR high_in_cylinder = {1.5f, 100, 3}, on_box_face = {0, 1, 2}, in_box = {1, 1, 2},
                 on_quad_edge = {1, 0.5f, 5}, in_sphere = {0, 0, 0};
  EXPECT_EQ(is_point_inside_shape(&cyl, &high_in_cylinder), 1);  // height ignored
  EXPECT_EQ(is_point_inside_shape(&box, &on_box_face), 0);       // strict
  EXPECT_EQ(is_point_inside_shape(&box, &in_box), 1);
  const col_shape s = sphere(0, 0, 0, 1);
  EXPECT_EQ(is_point_inside_shape(&s, &in_sphere), 0);
  EXPECT_EQ(is_point_inside_quad(&quad, &on_quad_edge), 1);  // edges inside, plane not tested

  RVVECTOR c;
  get_center_for_shape(&cyl, &c);
  expect_near(c, 1, 4, 3);
  get_center_for_shape(&box, &c);
  expect_near(c, 1, 1.5f, 2);
  get_center_for_shape(&quad, &c);
  expect_near(c, 0.5f, 0.5f, 0);

  RVVECTOR d;
  const RVVECTOR origin = {0, 7, 0}, front = {0.5f, 0.5f, 2}, back = {0.5f, 0.5f, -2};
  const col_shape far_cylinder = cylinder(3, 0, 4, 1, 1);
  xz_unit_vector_to_shape(&d, &far_cylinder, &origin);
  expect_near(d, 0.6f, 0, 0.8f, 1e-3f);
  xz_unit_vector_to_shape(&d, &quad, &back);
  expect_near(d, 0, 0, 1, 1e-3f);
  xz_unit_vector_to_shape(&d, &quad, &front);
  expect_near(d, 0, 0, -1, 1e-3f);
  d = {9, 9, 9};
  xz_unit_vector_to_shape(&d, &s, &origin);
  expect_near(d, 9, 9, 9);
}

TEST(ColShape, Rays) {
  const col_shape box = test_box(), cyl = cylinder(0, 0, 0, 1, 1), quad = test_quad(),
                  ball = sphere(0, 0, 0, 5);
  struct Case {
    const char* what;
    const col_shape* shape;
    RVVECTOR origin, dir;
    f32 expected;
  };
  const Case cases[] = {
      {"box from inside: the exit face", &box, {1, 1, 2}, {1, 0, 0}, 1},
      {"box from outside: the entry face", &box, {-3, 1, 2}, {1, 0, 0}, 3},
      {"box passed above", &box, {-3, 5, 2}, {1, 0, 0}, COL_NO_HIT},
      {"box behind the ray", &box, {-3, 1, 2}, {-1, 0, 0}, COL_NO_HIT},
      {"cylinder off its axis", &cyl, {-3, 0, 0.6f}, {1, 0, 0}, 2.2f},
      {"cylinder: the distance is horizontal", &cyl, {-3, 0, 0}, {2, 5, 0}, 2},
      {"cylinder from inside", &cyl, {0, 0, 0}, {1, 0, 0}, COL_NO_HIT},
      {"cylinder behind the ray", &cyl, {-3, 0, 0}, {-1, 0, 0}, COL_NO_HIT},
      {"cylinder passed beside", &cyl, {-3, 0, 1.01f}, {1, 0, 0}, COL_NO_HIT},
      {"quad ahead", &quad, {0.5f, 0.5f, -2}, {0, 0, 1}, 2},
      {"quad's plane met outside its edges", &quad, {1.5f, 0.5f, -2}, {0, 0, 1}, COL_NO_HIT},
      {"ray along the quad", &quad, {0.5f, 0.5f, -2}, {1, 0, 0}, COL_NO_HIT},
      {"sphere", &ball, {-9, 0, 0}, {1, 0, 0}, COL_NO_HIT},
  };
  for (const Case& c : cases) {
    const f32 t = ray_intersection_with_shape(c.shape, &c.origin, &c.dir);
    if (c.expected == COL_NO_HIT)
      EXPECT_EQ(t, COL_NO_HIT) << c.what;
    else
      EXPECT_NEAR(t, c.expected, 1e-3f) << c.what;
  }
  const RVVECTOR o = {0.5f, 0.5f, 2}, toward = {0, 0, -0.5f};
  EXPECT_NEAR(ray_intersection_with_quad(&o, &toward, &quad), 4, 1e-3f);
}

TEST(ColShape, CylinderOutOfCylinder) {
  col_shape fixed = cylinder(0, 0, 0, 1, 2);
  const RVVECTOR still = {0, 0, 0};
  // No motion: straight out to exactly ra + rb; coincident bases go to +z.
  col_shape a = cylinder(0.5f, 0, 0, 0.5f, 2);
  EXPECT_EQ(repel_a_from_b(&a, &fixed, &still), 1);
  expect_near(a.cyl.base.p, 1.5f, 0, 0);
  a = cylinder(0, 0, 0, 0.5f, 2);
  EXPECT_EQ(repel_a_from_b(&a, &fixed, &still), 1);
  expect_near(a.cyl.base.p, 0, 0, 1.5f);
  // Apart, or above the other's top: nothing.
  a = cylinder(1.5f, 0, 0, 0.5f, 2);
  EXPECT_EQ(repel_a_from_b(&a, &fixed, &still), 0);
  a = cylinder(0.5f, 2, 0, 0.5f, 2);
  EXPECT_EQ(repel_a_from_b(&a, &fixed, &still), 0);

  // Brought in along +x: it enters the circle of radius 1 at (-0.8, 0.6) after 0.01 of its
  // motion and spends the other 0.99 sliding round: the tangential part 0.594 of the rest turns
  // it by atan(0.594 / 1) about the static base, forward and over the top.
  col_shape small = cylinder(0, 0, 0, 0.5f, 2);
  a = cylinder(0.2f, 0, 0.6f, 0.5f, 2);
  const RVVECTOR motion = {1, 0, 0};
  EXPECT_EQ(repel_a_from_b(&a, &small, &motion), 1);
  const f32 turn = std::atan(0.594f);
  const f32 wx = 0.8f * std::cos(turn) - 0.6f * std::sin(turn);
  const f32 wz = -0.6f * std::cos(turn) - 0.8f * std::sin(turn);
  expect_near(a.cyl.base.p, -wx, 0, -wz, 0.02f);
  EXPECT_NEAR(std::hypot(a.cyl.base.p.x, a.cyl.base.p.z), 1, 1e-3f);
}

TEST(ColShape, CylinderAgainstQuad) {
  // A wall 2 wide and 2 high in the plane z = 0, facing +z.
  col_shape wall = test_quad(-1, 1, 0, 2);
  struct Case {
    const char* what;
    RVVECTOR base, motion;
    s32 pushed;
    f32 z;  // the base's z afterwards
  };
  const Case cases[] = {
      {"moved into the front face: held r + 0.001 in front",
       {0, 0, 0.2f},
       {0, 0, -0.4f},
       1,
       0.501f},
      {"wholly behind, moving along the normal: passes", {0, 0, 0.1f}, {0, 0, 0.8f}, 0, 0.1f},
      {"beyond the end, within reach of the edge",
       {1.3f, 0, 0.2f},
       {0, 0, 0},
       1,
       0.2f + 0.5f - std::sqrt(0.2f * 0.2f + 0.3f * 0.3f) + 0.001f},
      {"beyond the end, out of reach", {1.5f, 0, 0.2f}, {0, 0, 0}, 0, 0.2f},
      {"standing on the wall's top", {0, 2, 0.2f}, {0, 0, -0.4f}, 0, 0.2f},
      {"too far in front", {0, 0, 0.6f}, {0, 0, -0.1f}, 0, 0.6f},
  };
  for (const Case& c : cases) {
    col_shape cyl = cylinder(c.base.x, c.base.y, c.base.z, 0.5f, 1);
    EXPECT_EQ(repel_a_from_b(&cyl, &wall, &c.motion), c.pushed) << c.what;
    EXPECT_NEAR(cyl.cyl.base.p.z, c.z, 1e-4f) << c.what;
    EXPECT_EQ(cyl.cyl.base.p.x, c.base.x) << c.what;
  }
  // The side flag tells whether the push followed the motion.
  col_shape cyl = cylinder(0, 0, 0.2f, 0.5f, 1);
  const RVVECTOR away = {0, 0, 0.05f};
  repel_record r = {2, &away, nullptr, 7};
  EXPECT_EQ(repel_cylinder_and_quad(&cyl, &wall, &r), 1);
  EXPECT_EQ(r.side_flag, 1u);
}

TEST(ColShape, CylinderOutOfBox) {
  col_shape box = test_box();
  const RVVECTOR still = {0, 0, 0};
  // Near the face x = 0: its wall pushes the cylinder out to r + 0.001 beyond it.
  col_shape a = cylinder(0.3f, 0, 2, 0.5f, 2);
  EXPECT_EQ(repel_a_from_b(&a, &box, &still), 1);
  expect_near(a.cyl.base.p, -0.501f, 0, 2);
  // Deep inside, out of reach of every wall: out through the nearest side face, 0.01 beyond.
  a = cylinder(1.2f, 0, 2, 0.5f, 2);
  EXPECT_EQ(repel_a_from_b(&a, &box, &still), 1);
  expect_near(a.cyl.base.p, 2.01f, 0, 2);
  // Its middle above the box: no inside fix, no wall in reach.
  a = cylinder(1.2f, 2.5f, 2, 0.5f, 2);
  EXPECT_EQ(repel_a_from_b(&a, &box, &still), 0);
  // A bounding radius keeps far cylinders out before any wall is tried.
  col_shape bounded = box;
  bounded.box.radius = std::sqrt(5.0f);
  a = cylinder(1, 0, 2 + std::sqrt(5.0f) + 0.52f, 0.5f, 2);
  repel_record r = {1, nullptr, nullptr, 0};  // a moving side other than 2 answers 1 when near
  EXPECT_EQ(repel_cylinder_and_box(&a, &bounded, &r), 0);
  a = cylinder(1, 0, 2, 0.5f, 2);
  EXPECT_EQ(repel_cylinder_and_box(&a, &bounded, &r), 1);
  expect_near(a.cyl.base.p, 1, 0, 2);
}

TEST(ColShape, RepelPairs) {
  col_shape ball = sphere(0, 0, 0, 1), cyl = cylinder(0, 0, 0, 1, 2);
  const RVVECTOR still = {0, 0, 0};
  col_shape moving = cylinder(0, 0, 0, 1, 2);
  EXPECT_EQ(repel_a_from_b(&moving, &ball, &still), 0);  // a static sphere never pushes
  col_shape moving_ball = sphere(0, 0, 0, 1);
  EXPECT_EQ(repel_a_from_b(&moving_ball, &cyl, &still), 0);
  // A moving quad against a static cylinder: the cylinder is pushed away from the quad instead.
  col_shape moving_quad = test_quad(-1, 1, 0, 2);
  col_shape fixed = cylinder(0, 0, 0.2f, 0.5f, 1);
  EXPECT_EQ(repel_a_from_b(&moving_quad, &fixed, &still), 1);
  expect_near(fixed.cyl.base.p, 0, 0, 0.501f);
  expect_near(moving_quad.quad.corner[0].p, -1, 0, 0);
}

}  // namespace
