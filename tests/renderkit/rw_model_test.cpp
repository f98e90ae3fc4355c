// rw_model_test.cpp -- the renderer kit's models through the writer and the readers: clumps,
// geometry, materials, textures, skin, animation hierarchy, material effects, plug-in data,
// refusal of damaged streams, and the world.

#include <cstring>

#include "tests/kernel/mem/hvmem_check.h"
#include "tests/renderkit/rk_fixture.h"
#include "tools/rwwriter.h"

namespace {

// Writes one model into a fresh writer stream and returns its bytes. Many tests use the same bytes
// twice, first as the reader's input and then as the exact result expected from the kit's own
// writer.
std::vector<u8> clump_bytes(const rww_clump& c) {
  rww_stream w;
  rww_clump_chunk(&w, c);
  return w.bytes;
}

// Builds an 8 by 4 texture whose image takes 8 * 4 * depth / 8 bytes: 16 at depth 4, 32 at depth 8
// and 128 at depth 32. A palette is added only when the flags passed in name a paletted format, so
// a caller that sets such a flag afterwards gets none.
rww_native_texture sample_texture(const char* name, u8 depth, u32 flags) {
  rww_native_texture t;
  t.name = name;
  t.mask = "";
  t.width = 8;
  t.height = 4;
  t.depth = depth;
  t.rasterFlags = flags | rwRASTERTYPETEXTURE;
  t.lod[0] = 1;
  t.lod[1] = 2;
  t.lod[2] = 3;
  t.lodBias = -0.5f;
  t.image.resize(size_t(8 * 4 * depth / 8));
  // The step of 7 makes neighbouring bytes differ, and the pattern repeats only after 256 bytes,
  // so an image that is shifted or cut short fails the memory comparison.
  for (size_t i = 0; i < t.image.size(); ++i) t.image[i] = u8(i * 7 + 1);
  if (flags & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8)) {
    // Two bytes for each of the 2^depth entries: 32 bytes at depth 4, 512 at depth 8.
    t.palette.resize(size_t(2) << depth);
    for (size_t i = 0; i < t.palette.size(); ++i) t.palette[i] = u8(255 - i);
  }
  return t;
}

// One direct and two paletted textures go into a single dictionary, so a wrong size or padding in
// one of them also displaces the textures after it.
TEST_F(RenderKit, TextureDictionariesRoundTripWithPalettesAndPadding) {
  std::vector<rww_native_texture> textures = {
      sample_texture("direct", 32, rwRASTERFORMAT8888),
      sample_texture("pal4", 4, rwRASTERFORMATPAL4 | rwRASTERFORMAT565),
      sample_texture("pal8", 8, rwRASTERFORMATPAL8 | rwRASTERFORMAT565)};
  rww_stream w;
  rww_texture_dictionary(&w, textures);
  RwTexDictionary* d = read_chunk(w.bytes, rwID_TEXDICTIONARY, RwTexDictionaryStreamRead);
  ASSERT_NE(d, nullptr) << RwErrorGetMessage();
  for (const rww_native_texture& src : textures) {
    RwTexture* t = RwTexDictionaryFindNamedTexture(d, src.name.c_str());
    ASSERT_NE(t, nullptr) << src.name;
    const RwRaster* r = t->raster;
    EXPECT_EQ(r->width, 8);
    EXPECT_EQ(r->height, 4);
    EXPECT_EQ(r->depth, src.depth);
    // This has to stop the test on a mismatch, because the comparison below reads src.image.size()
    // bytes from the raster.
    ASSERT_EQ(r->pixelBytes, src.image.size());
    EXPECT_EQ(std::memcmp(r->cpPixels, src.image.data(), src.image.size()), 0);
    if (src.palette.empty()) {
      EXPECT_EQ(r->palette, nullptr);
    } else {
      ASSERT_NE(r->palette, nullptr);
      EXPECT_EQ(std::memcmp(r->palette, src.palette.data(), src.palette.size()), 0);
    }
    // sample_texture sets neither filter nor addressing, so these two checks cover the values the
    // writer's structure starts with.
    EXPECT_EQ(RwTextureGetFilterMode(t), rwFILTERLINEAR);
    EXPECT_EQ(RwTextureGetAddressingU(t), rwTEXTUREADDRESSWRAP);
    EXPECT_EQ(t->lod[0], 1);
    EXPECT_EQ(t->lod[2], 3);
    EXPECT_EQ(t->lodBias, -0.5f);
  }
  // Written back by the kit, byte for byte; each image starts on a multiple of 32.
  EXPECT_EQ(write_chunk(d, RwTexDictionaryStreamWrite), w.bytes);
  RwTexDictionaryDestroy(d);
}

TEST_F(RenderKit, PalettedFormatsAtDepth16Or32AreRefused) {
  for (u8 depth : {u8(16), u8(32)}) {
    // The paletted flag is left out of this call and added on the next line. Otherwise
    // sample_texture would size a palette of 2 << depth bytes, which is 131072 at depth 16 and 8
    // GiB at depth 32.
    rww_native_texture t = sample_texture("deep", depth, rwRASTERFORMAT565);
    t.rasterFlags |= rwRASTERFORMATPAL8;  // no palette of 2 << depth bytes can follow
    rww_stream w;
    rww_texture_dictionary(&w, {t});
    EXPECT_EQ(read_chunk(w.bytes, rwID_TEXDICTIONARY, RwTexDictionaryStreamRead), nullptr);
    EXPECT_NE(std::strstr(RwErrorGetMessage(), "palette needs depth"), nullptr)
        << RwErrorGetMessage();
    // The same combination is refused when a raster is created directly, not only when it comes
    // from a stream.
    EXPECT_EQ(RwRasterCreate(8, 4, depth, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8), nullptr);
  }
}

TEST_F(RenderKit, NativeTextureImageOnA32ByteBoundaryHasNoPadding) {
  rww_native_texture t = sample_texture("aligned", 32, rwRASTERFORMAT8888);
  rww_stream w;
  w.base = 4;  // header (12) + 88 + 16 + 4 = 120 bytes: 124 from the file start, pad 4
  rww_native_texture_struct(&w, t);
  // The size word is the last of the 120 bytes before the padding, at 116 to 119, and is stored
  // high byte first. Its low byte is therefore at 119, and 4 + 128 = 132 still fits in it.
  EXPECT_EQ(w.bytes[120 - 4 + 3], 4 + 128);  // size word: padding then the image
  rww_stream w2;
  w2.base = 8;  // 128 from the file start: no padding
  rww_native_texture_struct(&w2, t);
  EXPECT_EQ(w2.bytes[119], 128);
  // Padding depends on the position in the whole file, so eight filler bytes put the texture at
  // the offset the writer was given as its base. The reader then skips them and must find the
  // image at 128 with no padding.
  std::vector<u8> file(8, 0);
  file.insert(file.end(), w2.bytes.begin(), w2.bytes.end());
  RwMemory mem = {file.data(), u32(file.size())};
  RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  RwStreamSkip(s, 8);
  RwTexture* tex = RwTextureNativeStreamRead(s);
  RwStreamClose(s, nullptr);
  ASSERT_NE(tex, nullptr) << RwErrorGetMessage();
  EXPECT_EQ(tex->raster->pixelBytes, 128u);
  EXPECT_STREQ(tex->name, "aligned");
  // The texture was read on its own and belongs to no dictionary, so the test has to release it.
  RwTextureDestroy(tex);
}

// Gives each model test a current texture dictionary holding one texture, "Brick". Material
// readers look names up there, so a model that names "Brick" shares brick_ and its reference count
// shows who holds it.
class RenderKitModels : public RenderKit {
 protected:
  // The base set-up runs first here and the base tear-down last below, so the dictionary and its
  // texture live entirely between the two.
  void SetUp() override {
    RenderKit::SetUp();
    dict_ = RwTexDictionaryCreate();
    RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    brick_ = RwTextureCreate(r);
    RwTextureSetName(brick_, "Brick");
    RwTextureSetFilterMode(brick_, rwFILTERLINEAR);
    // The dictionary takes over the creator's reference instead of adding one: the count is 1
    // while no material uses the texture.
    RwTexDictionaryAddTexture(dict_, brick_);
    RwTexDictionarySetCurrent(dict_);
  }
  void TearDown() override {
    // This drops the dictionary's reference on brick_. A test must have destroyed its clumps and
    // materials by then, or their references keep the texture alive.
    RwTexDictionaryDestroy(dict_);
    RenderKit::TearDown();
  }
  RwTexDictionary* dict_ = nullptr;
  RwTexture* brick_ = nullptr;
};

// Reads a quad with one material, checks each part of the geometry, then expects the kit's writer
// to give back the same bytes.
TEST_F(RenderKitModels, TexturedQuadRoundTrips) {
  rww_texture_ref ref;
  ref.name = "Brick";
  EXPECT_EQ(RwTexDictionaryFindNamedTexture(dict_, "bRICK"), brick_);  // case does not matter
  const std::vector<u8> bytes = clump_bytes(rww_sample_textured_quad(&ref));
  RpClump* c = read_chunk(bytes, rwID_CLUMP, RpClumpStreamRead);
  ASSERT_NE(c, nullptr) << RwErrorGetMessage();
  ASSERT_EQ(RpClumpGetNumAtomics(c), 1);
  // The list's first link is an atomic only because the count was checked just above; on an empty
  // list it would be the list's own terminator.
  RpAtomic* a = rwLLLinkGetData(c->atomicList.link.next, RpAtomic, inClumpLink);
  EXPECT_EQ(RpAtomicGetFrame(a), RpClumpGetFrame(c));
  EXPECT_EQ(RpAtomicGetFlags(a), rpATOMICCOLLISIONTEST | rpATOMICRENDER);
  RpGeometry* g = RpAtomicGetGeometry(a);
  EXPECT_EQ(g->numVertices, 4);
  EXPECT_EQ(g->numTriangles, 2);
  EXPECT_EQ(g->numTexCoordSets, 1);
  EXPECT_EQ(g->flags,
            u32(rpGEOMETRYPOSITIONS | rpGEOMETRYTEXTURED | rpGEOMETRYNORMALS | rpGEOMETRYLIGHT));
  EXPECT_EQ(g->texCoords[0][2].u, 1.0f);
  EXPECT_EQ(g->texCoords[0][2].v, 1.0f);
  EXPECT_EQ(g->triangles[1].vertIndex[2], 3);
  EXPECT_EQ(g->morphTarget[0].verts.get()[2].y, 1.0f);
  EXPECT_EQ(g->morphTarget[0].normals.get()[3].z, 1.0f);
  EXPECT_EQ(g->morphTarget[0].parentGeom.get(), g);
  // Half the diagonal of a unit square: the square root of 2, divided by 2, is about 0.7071.
  EXPECT_NEAR(g->morphTarget[0].boundingSphere.radius, 0.7071f, 1e-4f);
  ASSERT_EQ(RpGeometryGetNumMaterials(g), 1);
  EXPECT_EQ(RpMaterialGetTexture(RpGeometryGetMaterial(g, 0)), brick_);
  EXPECT_EQ(brick_->refCount, 2);  // the dictionary's and the material's
  ASSERT_NE(g->mesh, nullptr);
  EXPECT_EQ(g->mesh->numMeshes, 1);
  // One material gives one mesh, and its two triangles take 2 * 3 = 6 indices.
  EXPECT_EQ(g->mesh->meshes[0].numIndices, 6u);
  std::vector<u8> back = write_chunk(c, RpClumpStreamWrite);
  EXPECT_EQ(back, bytes);
  RpClumpDestroy(c);
  // Destroying the clump frees its geometry and material, which gives back the material's
  // reference and leaves the dictionary's.
  EXPECT_EQ(brick_->refCount, 1);
}

// Turns the sample quad into a geometry with vertex colours, two coordinate sets and two morph
// targets, then uses the two targets to check how the atomic's bounding spheres are chosen and
// blended.
TEST_F(RenderKitModels, PrelitTwoSetMorphingGeometryRoundTrips) {
  rww_clump model = rww_sample_textured_quad(nullptr);
  rww_geometry& g = model.geometries[0];
  g.format = 0x02 | 0x08 | 0x80;  // positions, prelit, two coordinate sets
  // Four bytes for each of the four vertices, alpha last, so the alpha of vertex 3 is the
  // sixteenth byte, 16.
  g.prelit = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  g.texCoords.push_back({0.5f, 0.5f, 1, 0, 1, 1, 0, 1});
  rww_morph_target second;
  // The same kind of quad moved to z = 1, with its own sphere below. The radius 0.75 differs from
  // the first target's, so the checks can tell which target a sphere came from.
  second.verts = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  second.sphere[2] = 1;
  second.sphere[3] = 0.75f;
  // The format set above has no normals bit, so neither target may carry normals; leaving them in
  // would make the model disagree with its own format word.
  g.morphTargets[0].normals.clear();
  g.morphTargets.push_back(second);
  const std::vector<u8> bytes = clump_bytes(model);
  RpClump* c = read_chunk(bytes, rwID_CLUMP, RpClumpStreamRead);
  ASSERT_NE(c, nullptr) << RwErrorGetMessage();
  RpAtomic* a = rwLLLinkGetData(c->atomicList.link.next, RpAtomic, inClumpLink);
  RpGeometry* geo = RpAtomicGetGeometry(a);
  EXPECT_EQ(geo->numTexCoordSets, 2);
  EXPECT_EQ(geo->flags, u32(rpGEOMETRYPOSITIONS | rpGEOMETRYPRELIT | rpGEOMETRYTEXTURED2));
  EXPECT_EQ(geo->preLitLum[3].alpha, 16);
  EXPECT_EQ(geo->texCoords[1][0].u, 0.5f);
  ASSERT_EQ(geo->numMorphTargets, 2);
  EXPECT_EQ(geo->morphTarget[0].normals.get(), nullptr);
  EXPECT_EQ(geo->morphTarget[1].verts.get()[3].z, 1.0f);
  // The world bounding sphere follows the interpolator's start target.
  RpAtomicGetInterpolator(a)->startMorphTarget = 1;
  EXPECT_EQ(RpAtomicGetWorldBoundingSphere(a)->radius, 0.75f);
  // A dirty interpolated sphere is made again halfway between the two targets' spheres.
  RpInterpolator* in = RpAtomicGetInterpolator(a);
  *in = {rpINTERPOLATORDIRTYSPHERE, 0, 1, 1.0f, 1.0f, 0.5f};
  // Taken by value as the start of the blend. The result expected at 0.5 is the plain mean of the
  // two spheres, both for the radius and for the centre.
  const RwSphere first = geo->morphTarget[0].boundingSphere;
  _rpAtomicResyncInterpolatedSphere(a);
  // Making the sphere again clears the dirty flag, so it is not recomputed until something sets
  // the flag once more.
  EXPECT_EQ(in->flags, 0);
  EXPECT_FLOAT_EQ(a->boundingSphere.radius, (first.radius + 0.75f) * 0.5f);
  EXPECT_FLOAT_EQ(a->boundingSphere.center.z, (first.center.z + 1.0f) * 0.5f);
  // The interpolator and the blended sphere were changed after reading, yet the bytes still match:
  // neither is part of what the clump writer stores.
  EXPECT_EQ(write_chunk(c, RpClumpStreamWrite), bytes);
  RpClumpDestroy(c);
}

// Follows a two-bone model through reading, attaching the hierarchy to its frames, skinning data,
// writing and cloning.
TEST_F(RenderKitModels, SkinnedBoxCarriesSkinAndHierarchy) {
  const std::vector<u8> bytes = clump_bytes(rww_sample_skinned_box());
  RpClump* c = read_chunk(bytes, rwID_CLUMP, RpClumpStreamRead);
  ASSERT_NE(c, nullptr) << RwErrorGetMessage();
  RwFrame* root = RpClumpGetFrame(c);
  // The frames form a chain: the clump's root, then bone 0 below it, then bone 1 below bone 0.
  ASSERT_EQ(RwFrameCount(root), 3);
  RwFrame* bone0 = root->child;
  RwFrame* bone1 = bone0->child;
  EXPECT_EQ(RpHAnimFrameGetID(bone0), 1);
  EXPECT_EQ(RpHAnimFrameGetID(bone1), 2);
  EXPECT_EQ(RwFrameGetLTM(bone1)->pos.y, 1.0f);
  RpHAnimHierarchy* h = RpHAnimGetHierarchyBelow(root);
  ASSERT_NE(h, nullptr);
  // Searching downwards from the root finds the hierarchy stored on bone 0's frame, and both ways
  // must give the same object.
  EXPECT_EQ(h, RpHAnimFrameGetHierarchy(bone0));
  ASSERT_EQ(h->numNodes, 2);
  EXPECT_EQ(h->pNodeInfo[1].nodeID, 2);
  EXPECT_EQ(h->pNodeInfo[1].flags, rpHANIMPOPPARENTMATRIX);
  // Node ids and array positions differ: id 2 is at index 1.
  EXPECT_EQ(RpHAnimIDGetIndex(h, 2), 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h->pMatrixArray) % 16, 0u);
  EXPECT_EQ(h->pMatrixArray[1].flags, rwMATRIXTYPEORTHONORMAL | rwMATRIXINTERNALIDENTITY);
  // Attaching fills each node's pFrame with the frame that carries the same id, so pFrame is
  // checked only after this call.
  RpHAnimHierarchyAttach(h);
  EXPECT_EQ(h->pNodeInfo[0].pFrame, bone0);
  EXPECT_EQ(h->pNodeInfo[1].pFrame, bone1);

  RpAtomic* a = rwLLLinkGetData(c->atomicList.link.next, RpAtomic, inClumpLink);
  RpSkinAtomicSetHAnimHierarchy(a, h);
  EXPECT_EQ(RpSkinAtomicGetHAnimHierarchy(a), h);
  const RpSkin* skin = RpSkinGeometryGetSkin(RpAtomicGetGeometry(a));
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(RpSkinGetNumBones(skin), 2u);
  EXPECT_EQ(skin->numUsedBones, 2u);
  EXPECT_EQ(skin->maxNumWeights, 2u);
  // Each vertex has two slots here, so vertex 2 starts at 2 * 2 = 4.
  EXPECT_EQ(RpSkinGetVertexBoneIndices(skin)[2 * 2], 1);  // vertex 2 is on top: bone 1 first
  // Weights are bytes where 255 is full influence, so 191 is about three quarters. Vertex 0 below
  // depends on its first bone alone.
  EXPECT_EQ(RpSkinGetVertexBoneWeights(skin)[2 * 2], 191);
  EXPECT_EQ(RpSkinGetVertexBoneWeights(skin)[0], 255);
  // Bone 1 stands at y = 1 in the model, so the matrix that takes skin space to bone space moves
  // by -1 to bring it back to the origin.
  EXPECT_EQ(RpSkinGetSkinToBoneMatrices(skin)[1].pos.y, -1.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(RpSkinGetSkinToBoneMatrices(skin)) % 16, 0u);
  EXPECT_EQ(write_chunk(c, RpClumpStreamWrite), bytes);

  // A clone shares the geometry and copies the frames with their node ids.
  RpClump* copy = RpClumpClone(c);
  ASSERT_NE(copy, nullptr);
  RpAtomic* ca = rwLLLinkGetData(copy->atomicList.link.next, RpAtomic, inClumpLink);
  EXPECT_EQ(RpAtomicGetGeometry(ca), RpAtomicGetGeometry(a));
  EXPECT_EQ(RpAtomicGetFrame(ca), RpClumpGetFrame(copy));
  EXPECT_EQ(RpHAnimFrameGetID(RpClumpGetFrame(copy)->child->child), 2);
  RpHAnimHierarchy* ch = RpHAnimGetHierarchyBelow(RpClumpGetFrame(copy));
  ASSERT_NE(ch, nullptr);
  EXPECT_NE(ch, h);  // the copy poses its own matrices
  EXPECT_EQ(ch->pNodeInfo[1].nodeID, 2);
  RpHAnimHierarchyAttach(ch);
  EXPECT_EQ(ch->pNodeInfo[1].pFrame, RpClumpGetFrame(copy)->child->child);
  // The atomic's hierarchy pointer is carried over as it is, so the clone still names the first
  // clump's hierarchy and not ch. A caller who wants the copy to follow its own bones has to set
  // it.
  EXPECT_EQ(RpSkinAtomicGetHAnimHierarchy(ca), h);
  RpClumpDestroy(c);
  // The geometry was shared by two atomics. Destroying the first clump drops one reference and
  // must leave the geometry alive for the copy.
  EXPECT_EQ(RpAtomicGetGeometry(ca)->refCount, 1);
  RpClumpDestroy(copy);
}

TEST_F(RenderKitModels, DamagedStreamsAreRefusedWithoutLeaks) {
  const std::vector<u8> bytes = clump_bytes(rww_sample_skinned_box());
  // The baseline for the leak check at the end. It is taken after the input bytes are built, and
  // every read in between must give back all it allocated.
  const u32 blocks = permanent_blocks();
  // Every truncation, on the exact-size buffer so that any over-read shows.
  for (size_t n = 0; n < bytes.size(); n += (n < 200 ? 1 : 7)) {
    std::vector<u8> cut(bytes.begin(), bytes.begin() + long(n));
    EXPECT_EQ(read_chunk(cut, rwID_CLUMP, RpClumpStreamRead), nullptr) << n;
  }
  // Every byte replaced by 0xFF and by 0x7F: refused, or read into a clump that can be freed.
  for (size_t i = 0; i < bytes.size(); ++i)
    for (u8 v : {u8(0xFF), u8(0x7F)}) {
      // Each damaged stream starts from the intact bytes, so exactly one byte is altered at a
      // time.
      std::vector<u8> bad = bytes;
      bad[i] = v;
      if (RpClump* c = read_chunk(bad, rwID_CLUMP, RpClumpStreamRead)) RpClumpDestroy(c);
    }
  RwFreeListPurgeAllFreeLists();  // skin records come from a free list that keeps its blocks
  EXPECT_EQ(permanent_blocks(), blocks);
}

// Repeats the truncation and byte damage on a material with two effect textures and on a paletted
// dictionary, where a refusal can come after textures have already been referenced or created.
TEST_F(RenderKitModels, DamagedTexturesAndEffectsAreRefusedWithoutLeaks) {
  rww_texture_ref ref;
  ref.name = "Brick";
  rww_matfx fx;
  fx.effects = rpMATFXEFFECTBUMPENVMAP;
  // Both effect slots name the same texture, so a read that fails between them must give back the
  // reference already taken. The final count of brick_ shows whether it did.
  fx.bumpTexture = &ref;
  fx.envTexture = &ref;
  rww_clump model = rww_sample_textured_quad(&ref);
  model.geometries[0].materials[0].plugins = {
      {rwID_MATERIALEFFECTSPLUGIN, rww_matfx_material_body(fx)}};
  rww_stream dict;
  dict.base = 0;
  rww_texture_dictionary(&dict,
                         {sample_texture("pal4", 4, rwRASTERFORMATPAL4 | rwRASTERFORMAT565)});
  const std::vector<u8> streams[] = {clump_bytes(model), dict.bytes};
  const u32 blocks = permanent_blocks();
  const s32 refs = brick_->refCount;
  for (const std::vector<u8>& bytes : streams) {
    // The loop variable is a reference into the array, so comparing addresses tells which reader
    // the bytes belong to.
    const bool isClump = &bytes == &streams[0];
    // Accepts either outcome: a refused read returns null, and an accepted one is destroyed at
    // once so that it cannot show up as a leak.
    auto read = [&](const std::vector<u8>& b) {
      if (isClump) {
        if (RpClump* c = read_chunk(b, rwID_CLUMP, RpClumpStreamRead)) RpClumpDestroy(c);
      } else if (RwTexDictionary* d =
                     read_chunk(b, rwID_TEXDICTIONARY, RwTexDictionaryStreamRead)) {
        RwTexDictionaryDestroy(d);
      }
    };
    for (size_t n = 0; n < bytes.size(); ++n)
      read(std::vector<u8>(bytes.begin(), bytes.begin() + long(n)));
    for (size_t i = 0; i < bytes.size(); ++i)
      for (u8 v : {u8(0xFF), u8(0x80), u8(0x01)}) {
        std::vector<u8> bad = bytes;
        bad[i] = v;
        read(bad);
      }
  }
  EXPECT_EQ(brick_->refCount, refs);  // every reference taken by a refused read was dropped
  EXPECT_EQ(permanent_blocks(), blocks);
}

// Each case breaks one rule in an otherwise valid skinned box, and the read must return null and
// leave an error message.
TEST_F(RenderKitModels, InconsistentModelsAreRefusedWithAMessage) {
  struct Case {
    const char* what;
    void (*damage)(rww_clump*);
  };
  // The values sit just past the limits of the sample: it has 8 vertices, so index 8 is the first
  // bad one, and 3 frames, so frame 3 is. The lambdas capture nothing, which lets them convert to
  // plain function pointers.
  const Case cases[] = {
      {"triangle vertex out of range", [](rww_clump* c) { c->geometries[0].triangles[1] = 8; }},
      {"triangle material out of range",
       [](rww_clump* c) {
         // Triangles are stored as four numbers each, three vertices and then a material, so
         // element 3 is the material of the first triangle.
         c->geometries[0].triangles[3] = 1;
         c->geometries[0].plugins.erase(c->geometries[0].plugins.begin());
       }},
      {"skin bone index out of range",
       [](rww_clump* c) {
         // Sixteen entries are 8 vertices with 2 weights each. With a single bone only index 0 is
         // valid, and all of these say 1.
         rww_skin k;
         k.numBones = 1;
         k.maxWeights = 2;
         k.indices.assign(16, 1);
         k.weights.assign(16, 128);
         k.inverseBind.push_back(rww_identity());
         c->geometries[0].plugins[1].body = rww_skin_body(k, 8);
       }},
      {"parent after child", [](rww_clump* c) { c->frames[1].parent = 2; }},
      {"atomic frame out of range", [](rww_clump* c) { c->atomics[0].frame = 3; }},
      {"65536 vertices", [](rww_clump* c) { c->geometries[0].numVertices = 65536; }},
      {"second root frame", [](rww_clump* c) { c->frames[2].parent = -1; }},
      // The refusal frees the second root with its child, once (parents -1, -1, 1).
      {"second root frame with a child", [](rww_clump* c) { c->frames[1].parent = -1; }},
      {"hierarchy node index", [](rww_clump* c) {
         // The body has 20 bytes of head and then 12 for each node, so the second node starts at
         // 32. Its index is the word at 36 to 39, high byte first, and byte 39 turns it into 9 in
         // a hierarchy of two nodes.
         std::vector<u8>& b = c->frames[1].plugins[0].body;
         b[20 + 12 + 7] = 9;  // second node's index
       }}};
  for (const Case& k : cases) {
    // Built anew for each case, so that one kind of damage does not carry over to the next.
    rww_clump model = rww_sample_skinned_box();
    k.damage(&model);
    // Clears the last error first; otherwise a message left by the previous case would satisfy the
    // check below.
    RwError none = {0, rwE_NONE};
    RwErrorSet(&none);
    EXPECT_EQ(read_chunk(clump_bytes(model), rwID_CLUMP, RpClumpStreamRead), nullptr) << k.what;
    EXPECT_STRNE(RwErrorGetMessage(), "") << k.what;
  }
}

// The kit's free through the game's hook, clearing the block first: a frame read after its
// destruction then has no parent and would be destroyed again, which the heap reports.
void scrubbing_free(void* block) {
  // The size comes from the heap's own header for the block, so the clearing must happen before
  // the block is handed back. A null block is passed on untouched.
  if (block) std::memset(block, 0, header_of(block)->size);
  _rwConsoleHeapFree(block);
}

// A second root with a child (parents -1, -1, 1) is refused, and the refusal destroys that
// root's hierarchy once, reading no frame it has freed.
TEST_F(RenderKitModels, RefusedSecondRootFreesItsHierarchyOnce) {
  rww_clump model = rww_sample_skinned_box();
  model.frames[1].parent = -1;
  const std::vector<u8> bytes = clump_bytes(model);
  // The interface is returned as const, but this is the table the kit calls through, so changing
  // its rwfree redirects the kit's own frees.
  auto* kit = const_cast<RwMemoryFunctions*>(RwOsGetMemoryInterface());
  const u32 blocks = permanent_blocks();
  kit->rwfree = scrubbing_free;
  // The heap reports a second free as text on stderr, so the output is captured around this single
  // read and searched afterwards.
  testing::internal::CaptureStderr();
  RpClump* c = read_chunk(bytes, rwID_CLUMP, RpClumpStreamRead);
  const std::string reports = testing::internal::GetCapturedStderr();
  // Restored before any check runs. The table is shared, and leaving the scrubbing version in
  // place would affect every later free.
  kit->rwfree = _rwConsoleHeapFree;
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(reports.find("already freed"), std::string::npos) << reports;
  // Blocks kept by the free lists would count as leaked, so they are purged before the comparison.
  RwFreeListPurgeAllFreeLists();
  EXPECT_EQ(permanent_blocks(), blocks);
}

// Assembles a clump by hand because its geometry list is empty and the geometry sits inside the
// atomic chunk. Each rww_begin needs its rww_end, which closes the innermost open chunk.
TEST_F(RenderKitModels, AtomicWithoutGeometryListReadsItsOwnGeometry) {
  rww_clump model = rww_sample_skinned_box();
  rww_stream w;
  rww_begin(&w, rwID_CLUMP);
  rww_begin(&w, rwID_STRUCT);
  // The clump's counts: one atomic, then zero lights and zero cameras.
  rww_u32(&w, 1);
  rww_u32(&w, 0);
  rww_u32(&w, 0);
  rww_end(&w);
  rww_begin(&w, rwID_FRAMELIST);
  rww_begin(&w, rwID_STRUCT);
  rww_u32(&w, 1);
  // Three rows of an identity rotation followed by a zero position.
  for (f32 v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) rww_f32(&w, v);
  // All bits set is -1 as a signed number: no parent, so this frame is the root.
  rww_u32(&w, 0xFFFFFFFFu);
  rww_u32(&w, 0);
  rww_end(&w);
  rww_extension(&w, {});
  rww_end(&w);
  rww_begin(&w, rwID_GEOMETRYLIST);
  rww_begin(&w, rwID_STRUCT);
  // No geometries in the list, so the atomic's own chunk is the only place left to take one from.
  rww_u32(&w, 0);
  rww_end(&w);
  rww_end(&w);
  // Remembers where the atomic's header starts, so its size word can be altered afterwards.
  const size_t atomicAt = w.bytes.size();
  rww_begin(&w, rwID_ATOMIC);
  rww_begin(&w, rwID_STRUCT);
  rww_u32(&w, 0);
  rww_u32(&w, 0);
  // The flags word: 4 is what the test later reads back as rpATOMICRENDER.
  rww_u32(&w, 4);
  rww_end(&w);
  rww_geometry_chunk(&w, model.geometries[0]);
  rww_extension(&w, {});
  rww_chunk(&w, 0x777, {1, 2, 3, 4});  // unknown trailing contents: skipped with the chunk
  rww_end(&w);
  rww_extension(&w, {});
  rww_end(&w);

  // An atomic chunk that claims fewer bytes than its contents take is refused.
  std::vector<u8> shortened = w.bytes;
  // A chunk's size is the second word of its header, at offsets 4 to 7, high byte first. It is put
  // together here, lowered and written back in the same order.
  u32 size = (u32(shortened[atomicAt + 4]) << 24) | (u32(shortened[atomicAt + 5]) << 16) |
             (u32(shortened[atomicAt + 6]) << 8) | shortened[atomicAt + 7];
  size -= 20;  // cuts the 16-byte trailing chunk and the end of the extension
  for (int i = 0; i < 4; ++i) shortened[atomicAt + 4 + size_t(i)] = u8(size >> (24 - 8 * i));
  EXPECT_EQ(read_chunk(shortened, rwID_CLUMP, RpClumpStreamRead), nullptr);
  EXPECT_NE(std::strstr(RwErrorGetMessage(), "past the chunk's end"), nullptr)
      << RwErrorGetMessage();

  RpClump* c = read_chunk(w.bytes, rwID_CLUMP, RpClumpStreamRead);
  ASSERT_NE(c, nullptr) << RwErrorGetMessage();
  RpAtomic* a = rwLLLinkGetData(c->atomicList.link.next, RpAtomic, inClumpLink);
  // Only the render flag was written, unlike the sample models, which also have the collision
  // flag.
  EXPECT_EQ(RpAtomicGetFlags(a), rpATOMICRENDER);
  ASSERT_NE(RpAtomicGetGeometry(a), nullptr);
  EXPECT_EQ(RpAtomicGetGeometry(a)->numVertices, 8);
  // Only the atomic holds the geometry; the reader must not keep a reference of its own.
  EXPECT_EQ(RpAtomicGetGeometry(a)->refCount, 1);
  RpClumpDestroy(c);
}

// A plug-in of the test's own on atomics and materials: 8 bytes, streamed as a version word
// and a value; reading stops at what the chunk holds.
struct TestData {
  // 7 after construction, so a test can tell a value read from a stream from one left at its
  // default.
  u32 value;
  // How many times test_copy has run on the way to this object: 0 for a constructed one, 1 for its
  // clone.
  u32 copies;
};
constexpr u32 TEST_PLUGIN = 0x0F00F1;
// Global because the rights callback is a plain function and the test has no other way to get the
// number out of it. A test must reset it before reading.
u32 rights_seen = 0;

void* test_ctor(void* o, s32 off, s32) {
  *reinterpret_cast<TestData*>(static_cast<u8*>(o) + off) = {7, 0};
  return o;
}
// Raises the count instead of copying it, which proves that the copier ran and the bytes were not
// merely duplicated.
void* test_copy(void* d, const void* s, s32 off, s32) {
  auto* src = reinterpret_cast<const TestData*>(static_cast<const u8*>(s) + off);
  *reinterpret_cast<TestData*>(static_cast<u8*>(d) + off) = {src->value, src->copies + 1};
  return d;
}
// Reads as much as the chunk's length allows: 4 bytes give only the version and leave the value as
// constructed, 8 or more also give the value. Bytes beyond the eighth are left for the caller to
// skip.
RwStream* test_read(RwStream* s, s32 len, void* o, s32 off, s32) {
  auto* d = reinterpret_cast<TestData*>(static_cast<u8*>(o) + off);
  u32 version = 0;
  if (!RwStreamReadInt32(s, reinterpret_cast<s32*>(&version), 4)) return nullptr;
  if (version == 0xBAD) {  // a reader that overruns its chunk
    u8 extra[64];
    // Four bytes are already consumed, so asking for len + 4 more ends 8 bytes past the chunk.
    // With the 4-byte body used in the test that is a read of 8 bytes, well within the buffer.
    RwStreamRead(s, extra, u32(len) + 4);
    // Reports success on purpose, so the caller has to notice the overrun from the stream position
    // itself.
    return s;
  }
  if (len >= 8) RwStreamReadInt32(s, reinterpret_cast<s32*>(&d->value), 4);
  return s;
}
RwStream* test_write(RwStream* s, s32, const void* o, s32 off, s32) {
  auto* d = reinterpret_cast<const TestData*>(static_cast<const u8*>(o) + off);
  s32 w[2] = {1, s32(d->value)};
  return RwStreamWriteInt32(s, w, 8);
}
// Must agree with test_write, which puts out two words. A value of 0 reports that there is nothing
// to store.
s32 test_size(const void* o, s32 off, s32) {
  return reinterpret_cast<const TestData*>(static_cast<const u8*>(o) + off)->value ? 8 : 0;
}
RwBool test_rights(void*, s32, s32, u32 extra) {
  rights_seen = extra;
  return TRUE;
}

// Adds the test's own plug-in to the engine, to atomics and to materials, on top of the "Brick"
// dictionary. Each of the three registrations has its own offset, so data must be looked up with
// the one that fits the object.
class RenderKitPlugins : public RenderKitModels {
 protected:
  void AttachPlugins() override {
    // An engine-level registration with the same id comes first, as the engine's plug-ins do.
    engine_offset_ = RwEngineRegisterPlugin(sizeof(TestData), TEST_PLUGIN, test_ctor, nullptr);
    ASSERT_GE(engine_offset_, 0);
    // The data space is registered before the stream functions and the rights callback, which
    // attach to an id that is already known.
    offset_ = RpAtomicRegisterPlugin(sizeof(TestData), TEST_PLUGIN, test_ctor, nullptr, test_copy);
    ASSERT_GE(offset_, 0);
    ASSERT_GE(RpAtomicRegisterPluginStream(TEST_PLUGIN, test_read, test_write, test_size), 0);
    ASSERT_GE(RpAtomicSetStreamRightsCallBack(TEST_PLUGIN, test_rights), 0);
    ASSERT_GE(
        RpMaterialRegisterPlugin(sizeof(TestData), TEST_PLUGIN, test_ctor, nullptr, test_copy), 0);
    ASSERT_GE(RpMaterialRegisterPluginStream(TEST_PLUGIN, test_read, test_write, test_size), 0);
  }
  // Plug-in data lies inside the object itself, at the offset that registration returned.
  static TestData* data(void* object, s32 offset) {
    return reinterpret_cast<TestData*>(static_cast<u8*>(object) + offset);
  }
  RpAtomic* first_atomic(RpClump* c) {
    return rwLLLinkGetData(c->atomicList.link.next, RpAtomic, inClumpLink);
  }
  // Negative means not registered; the checks above accept 0 and up as valid offsets.
  s32 offset_ = -1;
  s32 engine_offset_ = -1;
};

// Takes plug-in data through every path: unknown, longer and shorter bodies on reading, writing
// back, cloning, and a reader that overruns its chunk.
TEST_F(RenderKitPlugins, PluginDataIsAttachedStreamedAndRead) {
  rww_clump model = rww_sample_textured_quad(nullptr);
  model.atomics[0].plugins = {{0x0ABCDE, {1, 2, 3}},                           // unknown: skipped
                              {TEST_PLUGIN, {0, 0, 0, 1, 0, 0, 0, 42, 9, 9}},  // longer body
                              {rwID_RIGHTTORENDER, {0, 0x0F, 0, 0xF1, 0, 0, 0, 5}}};
  model.geometries[0].materials[0].plugins = {{TEST_PLUGIN, {0, 0, 0, 1}}};  // older: no value
  EXPECT_EQ(data(RwEngineInstance, engine_offset_)->value, 7u);              // constructed at open
  rights_seen = 0;
  RpClump* c = read_chunk(clump_bytes(model), rwID_CLUMP, RpClumpStreamRead);
  ASSERT_NE(c, nullptr) << RwErrorGetMessage();
  RpAtomic* a = first_atomic(c);
  EXPECT_EQ(data(a, offset_)->value, 42u);
  // The rights chunk holds a plug-in id and a number. The id selects test_rights, and the number 5
  // reaches it as its last argument.
  EXPECT_EQ(rights_seen, 5u);
  RpMaterial* m = RpGeometryGetMaterial(RpAtomicGetGeometry(a), 0);
  const s32 moff = RpMaterialGetPluginOffset(TEST_PLUGIN);
  EXPECT_EQ(data(m, moff)->value, 7u);  // the default stays

  // The kit writes the data back as its plug-in writes it, and reads it again.
  data(a, offset_)->value = 1234;
  std::vector<u8> again = write_chunk(c, RpClumpStreamWrite);
  RpClump* c2 = read_chunk(again, rwID_CLUMP, RpClumpStreamRead);
  ASSERT_NE(c2, nullptr) << RwErrorGetMessage();
  EXPECT_EQ(data(first_atomic(c2), offset_)->value, 1234u);

  // Clones run the copier.
  RpMaterial* mc = RpMaterialClone(m);
  EXPECT_EQ(data(mc, moff)->copies, 1u);
  RpAtomic* ac = RpAtomicClone(a);
  EXPECT_EQ(data(ac, offset_)->value, 1234u);
  RpAtomicDestroy(ac);
  RpMaterialDestroy(mc);
  RpClumpDestroy(c2);
  RpClumpDestroy(c);

  // A plug-in reader that reads past its chunk makes the whole read fail.
  model.atomics[0].plugins = {{TEST_PLUGIN, {0, 0, 0x0B, 0xAD}}, {0x0ABCDE, std::vector<u8>(40)}};
  // The reader runs 8 bytes past its 4-byte chunk. The 40-byte chunk behind it means those bytes
  // exist, so the read fails for crossing the boundary and not because the stream ran out.
  EXPECT_EQ(read_chunk(clump_bytes(model), rwID_CLUMP, RpClumpStreamRead), nullptr);
}

// Covers the dual-texture effect: its values after reading, the references it holds, switching
// between effects, and a body whose slot does not fit its effect.
TEST_F(RenderKitModels, MaterialEffectsRoundTrip) {
  rww_texture_ref dual;
  dual.name = "Brick";
  rww_matfx fx;
  fx.effects = rpMATFXEFFECTDUALUVTRANSFORM;
  fx.dualSrc = 2;
  fx.dualDst = 2;
  fx.dualTexture = &dual;
  rww_clump model = rww_sample_textured_quad(nullptr);
  model.geometries[0].materials[0].plugins = {
      {rwID_MATERIALEFFECTSPLUGIN, rww_matfx_material_body(fx)}};
  model.atomics[0].plugins = {{rwID_MATERIALEFFECTSPLUGIN, rww_matfx_atomic_body(true)}};
  const std::vector<u8> bytes = clump_bytes(model);
  RpClump* c = read_chunk(bytes, rwID_CLUMP, RpClumpStreamRead);
  ASSERT_NE(c, nullptr) << RwErrorGetMessage();
  RpAtomic* a = rwLLLinkGetData(c->atomicList.link.next, RpAtomic, inClumpLink);
  EXPECT_TRUE(RpMatFXAtomicQueryEffects(a));
  RpMaterial* m = RpGeometryGetMaterial(RpAtomicGetGeometry(a), 0);
  EXPECT_EQ(RpMatFXMaterialGetEffects(m), rpMATFXEFFECTDUALUVTRANSFORM);
  EXPECT_EQ(RpMatFXMaterialGetDualTexture(m), brick_);
  s32 src = 0, dst = 0;
  ASSERT_NE(RpMatFXMaterialGetDualBlendModes(m, &src, &dst), nullptr);
  EXPECT_EQ(src, 2);
  EXPECT_EQ(dst, 2);
  RwMatrix base, *pb = nullptr, *pd = nullptr;
  RwMatrixSetIdentity(&base);
  ASSERT_NE(RpMatFXMaterialSetUVTransformMatrices(m, &base, nullptr), nullptr);
  RpMatFXMaterialGetUVTransformMatrices(m, &pb, &pd);
  // The material keeps the caller's pointer and does not copy the matrix, so the matrix must live
  // as long as the material uses it.
  EXPECT_EQ(pb, &base);
  EXPECT_EQ(RpMatFXMaterialSetupBumpMap(m, brick_, nullptr, 1.0f), nullptr);  // no bump slot
  // Setting the matrices and the refused bump map call change nothing in the written form.
  EXPECT_EQ(write_chunk(c, RpClumpStreamWrite), bytes);

  // A cloned material holds its own reference on the dual texture.
  const s32 refs = brick_->refCount;
  RpMaterial* copy = RpMaterialClone(m);
  EXPECT_EQ(brick_->refCount, refs + 1);
  EXPECT_EQ(RpMatFXMaterialGetDualTexture(copy), brick_);
  RpMaterialDestroy(copy);
  // Switching to the dual effect keeps the dual parameters; the null effect drops them.
  RpMatFXMaterialSetEffects(m, rpMATFXEFFECTDUAL);
  EXPECT_EQ(RpMatFXMaterialGetDualTexture(m), brick_);
  RpMatFXMaterialSetEffects(m, rpMATFXEFFECTNULL);
  // With the null effect the material has no effect data left, so its reference on the dual
  // texture must go too, as the count below shows.
  EXPECT_EQ(RpMatFXMaterialGetData(m), nullptr);
  EXPECT_EQ(brick_->refCount, refs - 1);
  RpClumpDestroy(c);

  // A slot that does not belong to the effect is refused.
  fx.effects = rpMATFXEFFECTDUAL;
  std::vector<u8> body = rww_matfx_material_body(fx);
  // Byte 7 is the low byte of the second word, which names the type of the first slot.
  body[7] = 1;  // first slot claims a bump map
  model.geometries[0].materials[0].plugins[0].body = body;
  EXPECT_EQ(read_chunk(clump_bytes(model), rwID_CLUMP, RpClumpStreamRead), nullptr);
}

// An unknown texture name is not an error: the clump still loads, and the material simply has no
// texture.
TEST_F(RenderKit, AMissingTextureLeavesTheMaterialWithoutOne) {
  rww_texture_ref ref;
  ref.name = "nowhere";
  RpClump* c =
      read_chunk(clump_bytes(rww_sample_textured_quad(&ref)), rwID_CLUMP, RpClumpStreamRead);
  ASSERT_NE(c, nullptr) << RwErrorGetMessage();
  RpAtomic* a = rwLLLinkGetData(c->atomicList.link.next, RpAtomic, inClumpLink);
  EXPECT_EQ(RpMaterialGetTexture(RpGeometryGetMaterial(RpAtomicGetGeometry(a), 0)), nullptr);
  RpClumpDestroy(c);
}

TEST_F(RenderKit, BareGeometryRecordsLeaveLoadedArraysAlone) {
  // Static storage, not heap blocks: if destroying the geometry tried to free these arrays, the
  // heap would be handed memory it never gave out.
  static RpTriangle loaded_triangles[2];
  static RwV3d loaded_verts[4];
  // Bits 16 and up carry the number of coordinate sets, so 0x20000 asks for 2. The stored flags
  // drop that number and have rpGEOMETRYTEXTURED2 instead.
  RpGeometry* g = _rpGeometryCreateRecord(4, 2, rpGEOMETRYPOSITIONS | 0x20000);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numTexCoordSets, 2);
  EXPECT_EQ(g->flags, u32(rpGEOMETRYPOSITIONS | rpGEOMETRYTEXTURED2));
  EXPECT_EQ(g->morphTarget, nullptr);
  // Returns the index of the first target added, which is 0 on a record that had none.
  EXPECT_EQ(RpGeometryAddMorphTargets(g, 2), 0);
  EXPECT_EQ(g->morphTarget[1].verts.get(), nullptr);
  EXPECT_EQ(g->morphTarget[1].parentGeom.get(), g);
  g->triangles = loaded_triangles;
  g->morphTarget[0].verts = loaded_verts;
  // Vertex indices have 16 bits, so 65536 vertices is the first count refused; the stream reader
  // has the same limit.
  EXPECT_EQ(_rpGeometryCreateRecord(65536, 0, 0), nullptr);
  RpGeometryDestroy(g);  // frees the record and its morph targets only
}

TEST_F(RenderKit, TexturesAndMaterialsCountReferences) {
  RwTexDictionary* d = RwTexDictionaryCreate();
  // Depth 0 lets the raster take its depth from the format: 16 bits for 565.
  RwTexture* t = RwTextureCreate(RwRasterCreate(2, 2, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT565));
  ASSERT_EQ(t->raster->depth, 16);
  RwTextureSetName(t, "a_very_long_texture_name_that_is_truncated");
  // The name field has room for 31 characters and the terminating zero.
  EXPECT_EQ(std::strlen(t->name), 31u);
  RwTexDictionaryAddTexture(d, t);
  RpMaterial* m = RpMaterialCreate();
  RpMaterialSetTexture(m, t);
  EXPECT_EQ(t->refCount, 2);
  RwTexDictionaryDestroy(d);  // drops the dictionary's reference only
  EXPECT_EQ(t->refCount, 1);
  // The back pointer must be cleared, because the texture outlives the dictionary here.
  EXPECT_EQ(t->dict, nullptr);
  RpMaterialDestroy(m);  // the last reference: texture and raster go
}

RwBool failing_device_attach() { return FALSE; }

// Starts the engine by hand, without the fixture, because the attach has to fail during start-up.
TEST(RenderKitEngine, WorldAttachRunsTheDeviceHook) {
  hvMemUserConfigInitMemSystem();
  ASSERT_TRUE(RwEngineInit(setup_memory_functions(), 0, 0));
  // Set before the attach, which calls the hook and passes its failure on as its own result.
  RpWorldSetDeviceAttachHook(failing_device_attach);
  EXPECT_FALSE(RpWorldPluginAttach());
  // The hook is global, so leaving it set would make the attach fail in every test that runs
  // afterwards.
  RpWorldSetDeviceAttachHook(nullptr);
  EXPECT_TRUE(RwEngineTerm());  // a failed attach ends the start-up; the engine still ends
}

// Checks that clumps, lights and cameras know their world while they belong to it, and that either
// side can be destroyed without leaving the other pointing at it.
TEST_F(RenderKit, WorldHoldsClumpsLightsAndCameras) {
  RpWorld* w = RpWorldCreate(nullptr);
  ASSERT_NE(w, nullptr) << RwErrorGetMessage();
  RpClump* c = RpClumpCreate();
  RpClumpSetFrame(c, RwFrameCreate());
  RpWorldAddClump(w, c);
  EXPECT_EQ(RpClumpGetWorld(c), w);
  EXPECT_EQ(RpWorldGetNumClumps(w), 1);
  RpLight* l = RpLightCreate(rpLIGHTPOINT);
  RwFrame* lf = RwFrameCreate();
  RpLightSetFrame(l, lf);
  RpLightSetRadius(l, 2.5f);
  RpLightSetConeAngle(l, 0.5f);
  EXPECT_NEAR(RpLightGetConeAngle(l), 0.5f, 1e-5f);
  EXPECT_EQ(RpLightGetType(l), rpLIGHTPOINT);
  RpWorldAddLight(w, l);
  EXPECT_EQ(RpLightGetWorld(l), w);
  EXPECT_EQ(RpLightCreate(7), nullptr);
  RpLightDestroy(l);  // leaves the world
  s32 lights = 0;
  // The callback returns the light to keep the iteration going; a null return would end it early
  // and spoil the count.
  RpWorldForAllLights(
      w,
      [](RpLight* x, void* n) {
        ++*static_cast<s32*>(n);
        return x;
      },
      &lights);
  EXPECT_EQ(lights, 0);
  // Destroying the light left its frame alone, so the frame is released separately.
  RwFrameDestroy(lf);

  // The camera looks along its frame's at row.
  RwCamera* cam = RwCameraCreate();
  RwFrame* cf = RwFrameCreate();
  RwCameraSetFrame(cam, cf);
  RwCameraSetFarClipPlane(cam, 100);
  RpWorldAddCamera(w, cam);
  // With sides at 45 degrees, x = z is the side plane. The edge sphere's centre lies exactly on
  // it, while the side sphere is (30 - 10) / 1.414, about 14, beyond it with a radius of only 1.
  // The far sphere is centred on the far plane at 100, so half of it sticks out.
  RwSphere ahead = {{0, 0, 10}, 1}, behind = {{0, 0, -10}, 1}, edge = {{10, 0, 10}, 1},
           far = {{0, 0, 100}, 1}, side = {{30, 0, 10}, 1};
  EXPECT_EQ(RwCameraFrustumTestSphere(cam, &ahead), rwSPHEREINSIDE);
  EXPECT_EQ(RwCameraFrustumTestSphere(cam, &behind), rwSPHEREOUTSIDE);
  EXPECT_EQ(RwCameraFrustumTestSphere(cam, &edge), rwSPHEREBOUNDARY);
  EXPECT_EQ(RwCameraFrustumTestSphere(cam, &far), rwSPHEREBOUNDARY);
  EXPECT_EQ(RwCameraFrustumTestSphere(cam, &side), rwSPHEREOUTSIDE);
  const RwV3d turn = {0, 1, 0};
  // Half a turn about y points the at row along -z, so the sphere that was behind is now ahead.
  // The frustum must follow the frame without the camera being set up again.
  RwFrameRotate(cf, &turn, 180.0f, rwCOMBINEREPLACE);
  EXPECT_EQ(RwCameraFrustumTestSphere(cam, &behind), rwSPHEREINSIDE);

  RpWorldDestroy(w);  // members leave, they are not destroyed
  EXPECT_EQ(RpClumpGetWorld(c), nullptr);
  EXPECT_EQ(RwCameraGetWorld(cam), nullptr);
  RwCameraDestroy(cam);
  RwFrameDestroy(cf);
  // The clump takes its frame with it, so unlike the camera's and the light's, that frame has no
  // separate destroy call.
  RpClumpDestroy(c);
}

}  // namespace
