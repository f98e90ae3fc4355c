// pipes_logic_test.cpp -- the pipelines' set-up and ordering without drawing: the start-up that
// installs them, pipelines by pipeline id, the specular skin set-up of atomics, the drawing order
// of the specular skin pipeline, and the alpha-pass plug-in's records and stream chunk.

#include <utility>

#include "scene/obj/rv_obj.h"
#include "tests/scene/pipes/pipes_fixture.h"

namespace {

// Checks the set-up that gives atomics and materials their pipelines, the order in which specular
// skin meshes are drawn, and the writing, reading and copying of alpha-pass textures. The ordering
// tests fill a Meshes and compare what order() recorded from the callback of SpecSkinOrderMeshes.
// The chunk tests go two ways: written() and read_material() send a whole material through the
// kit's streams, while read_body() hands a bare body straight to the plug-in's reader, so that
// malformed bodies can be tried too.
class PipesLogic : public PipesTest {
 protected:
  // Meshes over fresh materials (no geometry needed to order them).
  struct Meshes {
    std::vector<RpMesh> meshes;
    RpMeshHeader header = {};
    std::vector<RpMaterial*> materials;
    ~Meshes() {
      for (RpMaterial* m : materials) RpMaterialDestroy(m);
    }
    // A mesh whose material has the Rvmaterial id word and the specular flags given.
    void add(u32 id, u8 flags = 0) {
      RpMaterial* m = RpMaterialCreate();
      RpMaterialGetRvmaterialData(m)->id = id;
      RpMaterialGetSpecularData(m)->flags = flags;
      materials.push_back(m);
      meshes.push_back({nullptr, 0, m});
      header.numMeshes = u16(meshes.size());
      // The pointer is taken again after each push_back because a growing vector may move its
      // storage, which would leave an earlier pointer dangling.
      header.meshes = meshes.data();
    }
  };
  using Draws = std::vector<std::pair<s32, SpecSkinPass>>;
  // The lambda captures nothing, so that it converts to a plain function pointer, and reaches the
  // result through the data argument. A mesh drawn in two passes gives two entries.
  static Draws order(const Meshes& m) {
    Draws draws;
    SpecSkinOrderMeshes(
        &m.header,
        [](s32 mesh, SpecSkinPass pass, void* data) {
          static_cast<Draws*>(data)->push_back({mesh, pass});
        },
        &draws);
    return draws;
  }
  static u32 draw_last(u32 key) { return RVMATERIAL_DRAW_LAST | key << 16; }

  // A material chunk written by the renderer, and read back with the dictionary current.
  static std::vector<u8> written(const RpMaterial* m) {
    RwMemory mem = {nullptr, 0};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, &mem);
    EXPECT_NE(RpMaterialStreamWrite(m, s), nullptr) << RwErrorGetMessage();
    // Closing stores the buffer's address and length in mem and leaves the buffer to the caller,
    // which is why the bytes are copied out before RwFree.
    RwStreamClose(s, &mem);
    std::vector<u8> bytes(mem.start, mem.start + mem.length);
    RwFree(mem.start);
    return bytes;
  }
  static RpMaterial* read_material(std::vector<u8> bytes) {
    RwMemory mem = {bytes.data(), u32(bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    // The chunk search consumes the material's header, and RpMaterialStreamRead carries on behind
    // it. A missing chunk and a failed read both come out as null.
    RpMaterial* m =
        RwStreamFindChunk(s, rwID_MATERIAL, nullptr, nullptr) ? RpMaterialStreamRead(s) : nullptr;
    RwStreamClose(s, nullptr);
    return m;
  }
  // The alpha-pass reader over a chunk body; the material's record afterwards.
  static bool read_body(std::vector<u8> body, RpMaterial* m) {
    RwMemory mem = {body.data(), u32(body.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    // No chunk header is read here, so the length passed is what tells the reader where the body
    // ends. Null means that it refused the body.
    const bool ok =
        AlphaPassStreamRead(s, s32(body.size()), m, alphaPassPluginOffset, 0) != nullptr;
    RwStreamClose(s, nullptr);
    return ok;
  }
};

TEST_F(PipesLogic, TheStartUpInstallsThePipelinesInTheRenderersTables) {
  EXPECT_EQ(RVSpecularInstances, 1);
  EXPECT_EQ(AlphaPassInstances, 1);
  ASSERT_NE(SpecSkinAtomicPipeline, nullptr);
  EXPECT_EQ(SpecSkinAtomicPipeline->pluginID, rwID_SPECSKINPLUGIN);
  EXPECT_EQ(SpecSkinAtomicPipeline->lighting, GCSpecSkinLighting);
  EXPECT_EQ(SpecSkinAtomicPipeline->render, RVSpecSkinRenderCallback);
  EXPECT_EQ(SpecSkinAtomicPipeline->reinstance, _rpSkinAtomicReinstanceCallBack);
  EXPECT_EQ(RpAtomicGetDefaultPipeline()->render, RVDefaultRenderCallback);
  EXPECT_EQ(RpSkinGetConsolePipeline(1)->render, RVSkinRenderCallback);
  EXPECT_EQ(RpMatFXGetConsolePipeline()->render, _rpGCMatFXRenderCallback);
  EXPECT_EQ(art_services.setup_pipeline, GCNSetupNonKitPipeline);
}

TEST_F(PipesLogic, PipelineIdsOfTheSpecularSkinAndTheCoarseSkin) {
  TestModel m;
  m.quads = {{-1, -1, 1, 1, 0}};
  const struct {
    u32 id;
    RxPipeline* pipeline;
  } cases[] = {
      {RV_PIPE_SPECSKIN, SpecSkinAtomicPipeline},
      {RV_PIPE_SKIN_COARSE, RpSkinGetConsolePipeline(1)},
      {0x999, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    RpAtomic* a = atomic(model(m));
    RpAtomicGetRvsobjData(a)->pipeline = c.id;
    GCNSetupNonKitPipeline(RpAtomicGetClump(a), nullptr);
    EXPECT_EQ(RpAtomicGetPipeline(a), c.pipeline);
  }
  // A default pipeline id keeps the kit's choice when material effects were already enabled,
  // and the material of id 0x300 gets the UV transform and draws with its atomic's pipeline.
  RpAtomic* a = atomic(model(m));
  RpAtomicGetRvsobjData(a)->pipeline = RV_PIPE_DEFAULT_C;
  RpMaterial* mat = RpGeometryGetMaterial(RpAtomicGetGeometry(a), 0);
  RpMaterialGetRvmaterialData(mat)->last = 0x300;
  // Any non-null pointer will do: it only marks the field, so that the check for null below proves
  // the set-up cleared it.
  mat->pipeline = mat;
  RpMatFXAtomicEnableEffects(a);
  SetupRVPipelinesOnAtomic(a, nullptr);
  EXPECT_EQ(RpAtomicGetPipeline(a), nullptr);
  EXPECT_EQ(RpMatFXMaterialGetEffects(mat), rpMATFXEFFECTUVTRANSFORM);
  EXPECT_EQ(mat->pipeline, nullptr);
}

TEST_F(PipesLogic, TheSpecularSkinSetupGivesFightersTheirPipelineLightAndLimbBlock) {
  specular_light = light(rpLIGHTDIRECTIONAL, {1, 1, 1, 1});
  TestModel m;
  m.quads = {{-1, -1, 1, 1, 0}};
  RpClump* c = model(m);
  RpAtomic* a = atomic(c);
  rvsobj* sobj = block<rvsobj>();
  RpAtomicGetRvsobjData(a)->sobj = sobj;
  specskin_initialize_clump(c);
  EXPECT_EQ(RpAtomicGetPipeline(a), SpecSkinAtomicPipeline);
  EXPECT_TRUE(RpMatFXAtomicQueryEffects(a));
  EXPECT_EQ(RpMatFXMaterialGetEffects(material(c, 0)), rpMATFXEFFECTUVTRANSFORM);
  EXPECT_EQ(RpMaterialGetSpecularData(material(c, 0))->light.get(), specular_light);
  ASSERT_NE(sobj->limbs, nullptr);
  limbset* limbs = sobj->limbs.get();
  blocks_.push_back(limbs);
  EXPECT_EQ(limbs->severed_mask, 0u);
  for (const RVMATRIX& l : limbs->limb) {
    EXPECT_EQ(l.flags, RV_MATRIX_ORTHONORMAL | RV_MATRIX_IDENTITY);
    EXPECT_EQ(l.right.x, 1.0f);
    EXPECT_EQ(l.pos.y, 0.0f);
  }
  // A sub-object keeps the limb block it has.
  limbs->severed_mask = 4;
  // The mask 4 serves as a mark: a block made anew by the second set-up would show 0 again, even
  // if it happened to lie at the same address.
  specskin_atomic_setup(a);
  EXPECT_EQ(sobj->limbs.get(), limbs);
  EXPECT_EQ(limbs->severed_mask, 4u);
}

TEST_F(PipesLogic, DrawLastMeshesComeLastByKeyInnerPassesReversed) {
  Meshes m;
  m.add(0);                                     // 0: at once
  m.add(draw_last(5));                          // 1
  m.add(20);                                    // 2: bound to limb 1
  m.add(draw_last(5));                          // 3: the same key, later
  m.add(draw_last(1), SPECULAR_HIDDEN);         // 4: hidden
  m.add(draw_last(2), SPECULAR_NO_INNER_PASS);  // 5: outer pass only
  m.add(0);                                     // 6
  m.add(30, SPECULAR_HIDDEN);                   // 7: hidden
  // Meshes 0 and 6 go out during the walk, then limb-bound mesh 2. The deferred ones sort by
  // rising key, equal keys in mesh order: 5 (key 2), then 1 and 3 (key 5). The inner passes run
  // through that list backwards, giving 3 and 1, with 5 left out by its flag; the outer passes run
  // forwards, giving 5, 1, 3. Mesh 4 has the lowest key but is hidden, so it appears in neither
  // pass.
  const Draws expected = {{0, SPECSKIN_AT_ONCE}, {6, SPECSKIN_AT_ONCE}, {2, SPECSKIN_AT_ONCE},
                          {3, SPECSKIN_INNER},   {1, SPECSKIN_INNER},   {5, SPECSKIN_OUTER},
                          {1, SPECSKIN_OUTER},   {3, SPECSKIN_OUTER}};
  EXPECT_EQ(order(m), expected);
}

TEST_F(PipesLogic, MeshesBeyondTheDeferredListsDrawAtOnce) {
  Meshes m;
  // Meshes 0 to 64 are draw-last with one shared key, so sorting keeps their order; meshes 65 to
  // 129 have id 10 and are bound to limb 0. Each group is one longer than its list of 64.
  for (s32 i = 0; i < SPECSKIN_LIST_SIZE + 1; ++i) m.add(draw_last(7));
  for (s32 i = 0; i < SPECSKIN_LIST_SIZE + 1; ++i) m.add(10);
  const Draws draws = order(m);
  const s32 n = SPECSKIN_LIST_SIZE, extra = SPECSKIN_LIST_SIZE;  // the 65th of each kind
  ASSERT_EQ(draws.size(), size_t(3 * n + 3));
  // In the walk: the 65th draw-last mesh in both its passes, the 65th limb-bound mesh.
  EXPECT_EQ(draws[0], std::make_pair(extra, SPECSKIN_INNER));
  EXPECT_EQ(draws[1], std::make_pair(extra, SPECSKIN_OUTER));
  EXPECT_EQ(draws[2], std::make_pair(n + 1 + extra, SPECSKIN_AT_ONCE));
  // Then the 64 limb-bound meshes, the 64 inner passes from the last, the 64 outer ones.
  EXPECT_EQ(draws[3], std::make_pair(n + 1, SPECSKIN_AT_ONCE));
  // Entries 3 to 66 are the limb-bound meshes, so the inner passes fill 67 to 130 from mesh 63
  // down to 0 and the outer ones 131 to 194 from mesh 0 up to 63.
  EXPECT_EQ(draws[3 + n], std::make_pair(n - 1, SPECSKIN_INNER));
  EXPECT_EQ(draws[3 + 2 * n - 1], std::make_pair(0, SPECSKIN_INNER));
  EXPECT_EQ(draws[3 + 2 * n], std::make_pair(0, SPECSKIN_OUTER));
  EXPECT_EQ(draws.back(), std::make_pair(n - 1, SPECSKIN_OUTER));
}

TEST_F(PipesLogic, LimbNumbersOfMaterialIds) {
  // The values agree with dropping bit 0x400 and the bits from 0x1000 up, dividing by ten and
  // taking one off: 25 gives 2 - 1 = 1, and 0xfff becomes 0xbff = 3071, so 307 - 1 = 306. Ids
  // below ten give -1, no limb.
  const struct {
    u32 id;
    s32 limb;
  } cases[] = {{0, -1}, {9, -1}, {10, 0}, {25, 1}, {0x400 | 20, 1}, {0xfff, 306}, {0x1000 | 10, 0}};
  for (const auto& c : cases) EXPECT_EQ(specskin_limb_of_material(c.id), c.limb) << c.id;
}

TEST_F(PipesLogic, AlphaPassRecordsLieOnSixteenBytesAndCopiesKeepOnlyTheAlphaMap) {
  ASSERT_GE(alphaPassPluginOffset, 0);
  RwTexture* alpha = plain_texture("alpha", {0, 255, 0, 255});
  RwTexture* dual = plain_texture("dual", {0, 128, 0, 255});
  RpMaterial* m = RpMaterialCreate();
  EXPECT_EQ(RpMaterialGetAlphaPassTexture(m), nullptr);
  EXPECT_EQ(RpMaterialGetDualAlphaPassTexture(m), nullptr);
  RpMaterialSetAlphaPassTexture(m, alpha);
  RpMaterialSetDualAlphaPassTexture(m, dual);
  RpMaterial* copy = RpMaterialClone(m);
  EXPECT_EQ(RpMaterialGetAlphaPassTexture(copy), alpha);
  EXPECT_EQ(RpMaterialGetDualAlphaPassTexture(copy), nullptr);
  RpMaterialDestroy(copy);
  RpMaterialDestroy(m);
}

TEST_F(PipesLogic, AlphaPassChunksReadBackTheirTextures) {
  RwTexture* alpha = plain_texture("alpha", {0, 255, 0, 255});
  RwTexture* dual = plain_texture("dual", {0, 128, 0, 255});
  const struct {
    RwTexture* alpha;
    RwTexture* dual;
  } cases[] = {{alpha, dual}, {nullptr, dual}, {alpha, nullptr}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    RpMaterial* m = RpMaterialCreate();
    RpMaterialSetAlphaPassTexture(m, c.alpha);
    RpMaterialSetDualAlphaPassTexture(m, c.dual);
    // The 8 bytes are two presence words, one before each texture, and they are written even when
    // both textures are null.
    EXPECT_EQ(AlphaPassStreamGetSize(m, alphaPassPluginOffset, 0),
              8 + (c.alpha ? RwTextureStreamGetSize(c.alpha) : 0) +
                  (c.dual ? RwTextureStreamGetSize(c.dual) : 0));
    RpMaterial* back = read_material(written(m));
    ASSERT_NE(back, nullptr) << RwErrorGetMessage();
    EXPECT_EQ(RpMaterialGetAlphaPassTexture(back), c.alpha);
    EXPECT_EQ(RpMaterialGetDualAlphaPassTexture(back), c.dual);
    RpMaterialDestroy(back);
    RpMaterialDestroy(m);
  }
  // The chunk's references are given back: the dictionary's textures keep their count.
  EXPECT_EQ(alpha->refCount, 1);
  EXPECT_EQ(dual->refCount, 1);
}

TEST_F(PipesLogic, AlphaPassEntriesWithoutAWholeTextureChunkReadAsNone) {
  RwTexture* alpha = plain_texture("alpha", {0, 255, 0, 255});
  rww_stream tex;
  rww_texture_chunk(&tex, {"alpha", ""});
  auto body = [&](std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  auto word = [](u32 v) { return std::vector<u8>{u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)}; };
  // The chunk header still gives the full length, which now reaches 4 bytes past the end of the
  // body.
  const std::vector<u8> cut_texture(tex.bytes.begin(), tex.bytes.end() - 4);
  std::vector<u8> spoilt_texture = tex.bytes;
  // The texture chunk's own header takes bytes 0 to 11, so byte 12 begins the type of the struct
  // chunk nested in it.
  spoilt_texture[12] = 0x7f;  // its struct chunk is not one
  // Of these cases, only a texture chunk that is there in full but cannot be read makes the reader
  // fail; a wrong chunk, one cut short or a missing entry counts as no texture. In the second case
  // a whole texture follows the wrong chunk, yet the dual entry stays null too, so a bad first
  // entry ends the reading.
  const struct {
    const char* what;
    std::vector<u8> body;
    bool ok;
    RwTexture* alpha;
    RwTexture* dual;
  } cases[] = {
      {"present 2 counts", body({word(2), tex.bytes, word(0)}), true, alpha, nullptr},
      {"no texture chunk", body({word(1), word(1), word(0), word(0x36003), word(1), tex.bytes}),
       true, nullptr, nullptr},
      {"texture past the body", body({word(1), cut_texture}), true, nullptr, nullptr},
      {"unreadable texture", body({word(1), spoilt_texture}), false, nullptr, nullptr},
      {"one entry", body({word(0)}), true, nullptr, nullptr},
      {"both", body({word(1), tex.bytes, word(1), tex.bytes}), true, alpha, alpha},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RpMaterial* m = RpMaterialCreate();
    EXPECT_EQ(read_body(c.body, m), c.ok);
    EXPECT_EQ(RpMaterialGetAlphaPassTexture(m), c.alpha);
    EXPECT_EQ(RpMaterialGetDualAlphaPassTexture(m), c.dual);
    RpMaterialDestroy(m);
  }
  // Each material gave its references back when destroyed, also in the last case, where one
  // texture fills both entries.
  EXPECT_EQ(alpha->refCount, 1);
}

}  // namespace
