// modelwriter_test.cpp -- the sample models' writer: limb numbers in the skeleton's node ids,
// boxes of their own materials, the pipeline id and the materials' looks, models of several
// atomics, and the text form's refusals.

#include "scene/plugins/rv_plugins.h"
#include "tools/modelwriter.h"

#include <gtest/gtest.h>

namespace {

u32 be32(const std::vector<u8>& v, size_t at) {
  return u32(v[at]) << 24 | u32(v[at + 1]) << 16 | u32(v[at + 2]) << 8 | v[at + 3];
}

const char* const kLimbModel = R"(
model body
texture 16 16
paint skin plain 200 150 120
paint meat plain 150 20 20
bone 3 -1 0 1 0 limb 14
bone 16 3 0 1.5 0 limb 0
box 3 0 0.2 0 0.3 0.4 0.2 skin material 150
box 16 0 0.1 0 0.2 0.2 0.2 skin front meat material 10
box 16 0 0 0 0.1 0.02 0.1 meat material 19
box 3 0 0 0 0.05 0.05 0.05 skin
)";

TEST(ModelWriter, BonesCarryTheirLimbsAndBoxesTheirMaterials) {
  ModelDesc d;
  std::string errors;
  ASSERT_TRUE(model_parse(kLimbModel, "body.model", &d, &errors)) << errors;
  rww_clump clump;
  std::vector<u8> rgba;
  ASSERT_TRUE(model_build(d, &clump, &rgba, &errors)) << errors;

  // The root frame's hierarchy lists the nodes with the limb in bits 16 to 19.
  const std::vector<u8>& h = clump.frames[1].plugins[0].body;
  EXPECT_EQ(be32(h, 4), u32(model_node_id(3, 14)));
  EXPECT_EQ(be32(h, 4), 0xE0004u);
  EXPECT_EQ(be32(h, 20), 0xE0004u);  // node 0
  EXPECT_EQ(be32(h, 32), 0x00011u);  // node 1: bone 16 of limb 0
  EXPECT_EQ(be32(clump.frames[2].plugins[0].body, 4), 0x11u);

  // The plain material first, then one per material id in order of use, over the one texture.
  const rww_geometry& g = clump.geometries[0];
  ASSERT_EQ(g.materials.size(), 4u);
  EXPECT_TRUE(g.materials[0].plugins.empty());
  const u32 ids[] = {0, 150, 10, 19};
  for (size_t m = 1; m < 4; ++m) {
    ASSERT_EQ(g.materials[m].plugins.size(), 1u);
    EXPECT_EQ(g.materials[m].plugins[0].id, rwID_RVMATERIALPLUGIN);
    EXPECT_EQ(be32(g.materials[m].plugins[0].body, 0), 5u);  // the chunk's version
    EXPECT_EQ(be32(g.materials[m].plugins[0].body, 4), ids[m]);
    EXPECT_EQ(g.materials[m].texture, g.materials[0].texture);
  }
  // Twelve triangles a box, each with its box's material.
  ASSERT_EQ(g.triangles.size(), 4u * 12 * 4);
  const u16 want[] = {1, 2, 3, 0};
  for (size_t t = 0; t < 48; ++t) EXPECT_EQ(g.triangles[t * 4 + 3], want[t / 12]) << t;
}

TEST(ModelWriter, AtomicsCarryTheirPipelineAndMaterialsTheirLooks) {
  const char* const text = R"(
model m
pipeline 0x300
paint p plain 1 2 3
box -1 0 0 0 1 1 1 p material 7
material 7 specular 20 alphamap m_mask
material 0 dual marks
)";
  ModelDesc d;
  std::string errors;
  ASSERT_TRUE(model_parse(text, "m.model", &d, &errors)) << errors;
  rww_clump clump;
  std::vector<u8> rgba;
  ASSERT_TRUE(model_build(d, &clump, &rgba, &errors)) << errors;
  // The Rvsobj chunk's last word, and the material-effects switch that a second texture needs.
  const rww_atomic& a = clump.atomics[0];
  ASSERT_EQ(a.plugins.size(), 2u);
  EXPECT_EQ(a.plugins[0].id, 0x120u);
  EXPECT_EQ(be32(a.plugins[1].body, 12), 0x300u);
  const rww_geometry& g = clump.geometries[0];
  ASSERT_EQ(g.materials.size(), 2u);
  // Material 0: the second texture; no Rvmaterial chunk.
  ASSERT_EQ(g.materials[0].plugins.size(), 1u);
  EXPECT_EQ(g.materials[0].plugins[0].id, 0x120u);
  EXPECT_EQ(be32(g.materials[0].plugins[0].body, 0), 4u);  // dual
  // Material 7: the alpha map (present, a texture chunk, no dual map), then its id and value.
  ASSERT_EQ(g.materials[1].plugins.size(), 2u);
  const std::vector<u8>& alpha = g.materials[1].plugins[0].body;
  EXPECT_EQ(g.materials[1].plugins[0].id, 0xE3u);
  EXPECT_EQ(be32(alpha, 0), 1u);
  EXPECT_EQ(be32(alpha, 4), 6u);  // a texture chunk
  EXPECT_EQ(be32(alpha, alpha.size() - 4), 0u);
  EXPECT_EQ(be32(g.materials[1].plugins[1].body, 4), 7u);
  EXPECT_EQ(be32(g.materials[1].plugins[1].body, 8), 0x41A00000u);  // 20.0
  // A look for a material no box has is refused.
  d.materials[0].id = 8;
  EXPECT_FALSE(model_build(d, &clump, &rgba, &errors));
}

// A scrolling material's Rvmaterial chunk: the floats flag in its version word, the scroll bit in
// its id word, and the four speeds between the depth bias and the last word.
TEST(ModelWriter, AScrollingMaterialCarriesItsSpeeds) {
  const char* const text = R"(
model m
paint p checker 1 2 3 4 5 6
box -1 0 0 0 1 1 1 p material 9
material 9 scroll 0.25 0 0 -0.5
material 0 scroll 0 0.125 0 0
)";
  ModelDesc d;
  std::string errors;
  ASSERT_TRUE(model_parse(text, "m.model", &d, &errors)) << errors;
  rww_clump clump;
  std::vector<u8> rgba;
  ASSERT_TRUE(model_build(d, &clump, &rgba, &errors)) << errors;
  const rww_geometry& g = clump.geometries[0];
  ASSERT_EQ(g.materials.size(), 2u);
  const struct {
    u32 id;
    u32 speeds[4];
  } want[] = {{0x10000000u, {0, 0x3E000000u, 0, 0}},             // 0.125 in v
              {0x10000009u, {0x3E800000u, 0, 0, 0xBF000000u}}};  // 0.25, -0.5
  for (size_t m = 0; m < 2; ++m) {
    ASSERT_EQ(g.materials[m].plugins.size(), 1u) << m;
    const std::vector<u8>& body = g.materials[m].plugins[0].body;
    ASSERT_EQ(body.size(), 44u) << m;
    EXPECT_EQ(be32(body, 0), 0x80000005u) << m;
    EXPECT_EQ(be32(body, 4), want[m].id) << m;
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(be32(body, 24 + 4 * k), want[m].speeds[k]) << m;
    EXPECT_EQ(be32(body, 40), 0u) << m;
  }
  EXPECT_FALSE(
      model_parse("model m\npaint p plain 1 2 3\nmaterial 0 scroll 1 2\n", "m.model", &d, &errors))
      << "four speeds";
}

TEST(ModelWriter, APlaneSpansAnAtlasOfOnePaintExactly) {
  const struct {
    const char* text;
    f32 u0, u1;
  } cases[] = {
      {"model m\ntexture 4 4\npaint p plain 1 2 3\nplane 1 2 tiles 1 p\n", 0.0f, 1.0f},
      {"model m\ntexture 4 4\npaint p plain 1 2 3\nplane 1 2 tiles 3 p\n", 0.0f, 3.0f},
      // Two paints: the plane keeps to its cell (the left half), half a texel inside.
      {"model m\ntexture 4 4\npaint p plain 1 2 3\npaint q plain 4 5 6\nplane 1 2 tiles 1 p\n",
       0.125f, 0.375f},
  };
  for (const auto& c : cases) {
    ModelDesc d;
    std::string errors;
    ASSERT_TRUE(model_parse(c.text, "m.model", &d, &errors)) << errors;
    rww_clump clump;
    std::vector<u8> rgba;
    ASSERT_TRUE(model_build(d, &clump, &rgba, &errors)) << errors;
    // The corners from (-x, -z) round to (+x, -z): u runs with x, v with z, over the same span.
    const std::vector<f32>& uv = clump.geometries[0].texCoords[0];
    ASSERT_EQ(uv.size(), 8u);
    EXPECT_FLOAT_EQ(uv[0], c.u0) << c.text;
    EXPECT_FLOAT_EQ(uv[1], c.u0) << c.text;
    EXPECT_FLOAT_EQ(uv[4], c.u1) << c.text;
    EXPECT_FLOAT_EQ(uv[5], c.u1) << c.text;
  }
}

// Each atomic after the first starts a geometry of its own with the parts that follow it, on a
// frame of its own under the clump's frame; the pipeline line is its atomic's.
TEST(ModelWriter, SeveralAtomicsEachHaveTheirFrameIdAndGeometry) {
  const char* const text = R"(
model scene
texture 16 16
paint p plain 1 2 3
paint q plain 4 5 6
atomic 7
box -1 0 0.5 0 1 1 1 p
atomic 9 at 0 -2 0.5
pipeline 0x300
plane 4 4 tiles 1 q
box -1 0 0 0 1 1 1 q material 3
)";
  ModelDesc d;
  std::string errors;
  ASSERT_TRUE(model_parse(text, "scene.model", &d, &errors)) << errors;
  rww_clump clump;
  std::vector<u8> rgba;
  ASSERT_TRUE(model_build(d, &clump, &rgba, &errors)) << errors;
  ASSERT_EQ(clump.frames.size(), 3u);
  ASSERT_EQ(clump.atomics.size(), 2u);
  ASSERT_EQ(clump.geometries.size(), 2u);
  struct want_atomic {
    s32 frame;
    u32 id, pipeline;
    f32 at[3];
    s32 vertices;  // a box 24, a plane 4
    size_t materials;
  };
  const want_atomic want[] = {{1, 7, 0, {0, 0, 0}, 24, 1}, {2, 9, 0x300, {0, -2, 0.5f}, 28, 2}};
  for (size_t i = 0; i < 2; ++i) {
    const rww_atomic& a = clump.atomics[i];
    EXPECT_EQ(a.frame, want[i].frame);
    EXPECT_EQ(a.geometry, s32(i));
    const std::vector<u8>& sobj = a.plugins.back().body;
    EXPECT_EQ(be32(sobj, 4), want[i].id);
    EXPECT_EQ(be32(sobj, 12), want[i].pipeline);
    const rww_frame& f = clump.frames[size_t(want[i].frame)];
    EXPECT_EQ(f.parent, 0);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(f.pos[k], want[i].at[k]) << i << " " << k;
    EXPECT_EQ(clump.geometries[i].numVertices, want[i].vertices);
    EXPECT_EQ(clump.geometries[i].materials.size(), want[i].materials);
  }
  // A model of one atomic keeps it on the clump's frame.
  ASSERT_TRUE(model_parse("model m\natomic 4\npaint p plain 1 2 3\nbox -1 0 0 0 1 1 1 p\n",
                          "m.model", &d, &errors));
  ASSERT_TRUE(model_build(d, &clump, &rgba, &errors)) << errors;
  ASSERT_EQ(clump.frames.size(), 1u);
  EXPECT_EQ(clump.atomics[0].frame, 0);
}

TEST(ModelWriter, AtomicsWithoutPartsOrBesideASkeletonAreRefused) {
  const char* const faults[] = {
      "model m\npaint p plain 1 2 3\natomic 1\nbox -1 0 0 0 1 1 1 p\natomic 2\n",
      "model m\npaint p plain 1 2 3\nbone 0 -1 0 0 0\nbox 0 0 0 0 1 1 1 p\natomic 1\natomic 2\n"
      "box 0 0 0 0 1 1 1 p\n",
  };
  for (const char* text : faults) {
    ModelDesc d;
    std::string errors;
    ASSERT_TRUE(model_parse(text, "m.model", &d, &errors)) << errors;
    rww_clump clump;
    std::vector<u8> rgba;
    EXPECT_FALSE(model_build(d, &clump, &rgba, &errors)) << text;
  }
}

TEST(ModelWriter, LimbsAndMaterialIdsOutOfRangeAreRefused) {
  const char* const faults[] = {
      "model m\npaint p plain 1 2 3\nbone 0 -1 0 0 0 limb 16\n",
      "model m\npaint p plain 1 2 3\nbone 0 -1 0 0 0 limb\n",
      "model m\npaint p plain 1 2 3\nbone 0 -1 0 0 0 elbow 2\n",
      "model m\npaint p plain 1 2 3\nbox -1 0 0 0 1 1 1 p material 0\n",
      "model m\npaint p plain 1 2 3\nbox -1 0 0 0 1 1 1 p material 4096\n",
      "model m\npaint p plain 1 2 3\nbox -1 0 0 0 1 1 1 p material 5 material 6\n",
      "model m\npaint p plain 1 2 3\nbox -1 0 0 0 1 1 1 p front p front p\n",
      "model m\npaint p plain 1 2 3\nmaterial 3\n",
      "model m\npaint p plain 1 2 3\nmaterial 3 specular -1\n",
      "model m\npaint p plain 1 2 3\nmaterial 3 shiny 2\n",
      "model m\npaint p plain 1 2 3\npipeline big\n",
      "model m\npaint p plain 1 2 3\natomic 2 at 0 1\n",
      "model m\npaint p plain 1 2 3\natomic 2 by 0 1 2\n",
  };
  for (const char* text : faults) {
    ModelDesc d;
    std::string errors;
    EXPECT_FALSE(model_parse(text, "m.model", &d, &errors)) << text;
    EXPECT_NE(errors.find("m.model:3: "), std::string::npos) << errors;
  }
}

}  // namespace
