// art_model_test.cpp -- models read in place from art sections: arrays taken in place (and read
// again unchanged), the model's own texture dictionary, the model loaders and their object set-up,
// native geometry and skins, versions and vertex counts refused, an atomic's own geometry, and
// native textures with palettes, mip levels and no padding.

#include "renderkit/rpskin.h"
#include "renderkit/rwdraw.h"
#include "tests/scene/art/art_fixture.h"

namespace {

using ArtModels = ArtTest;

// The quad's material finds its texture by this name, so it has to match the "skin" items and the
// dictionary texture made in the tests below.
const rww_texture_ref SKIN = {"skin", "", 0x1102};

// Returns the first atomic's geometry, or null for a clump without atomics. The callback returns
// null because that ends RenderWare's walk; returning the atomic would go on and leave the last
// geometry in g.
RpGeometry* first_geometry(RpClump* clump) {
  RpGeometry* g = nullptr;
  RpClumpForAllAtomics(
      clump,
      [](RpAtomic* a, void* out) {
        *static_cast<RpGeometry**>(out) = RpAtomicGetGeometry(a);
        return static_cast<RpAtomic*>(nullptr);
      },
      &g);
  return g;
}

// Tells data used in place from data copied out: true for addresses from the section's first byte
// up to, but not including, the byte after its last occupied one.
bool inside(const void* p, const sec_slot_file* f) {
  const u8* b = static_cast<const u8*>(p);
  return b >= f->address.get() && b < f->address.get() + f->occupied;
}

// The service lambdas capture nothing, so they leave what they saw in this namespace-scope record
// for the test body to check.
struct Counts {
  int pipelines = 0, world = 0;
  RpClump* last = nullptr;
};
Counts counts;

TEST_F(ArtModels, ModelsAreReadInPlaceWithTheirOwnTextures) {
  art_services.setup_pipeline = [](RpClump* c, rvobj* o) {
    ++counts.pipelines;
    // Checked inside the callback because the clump must already be linked to its object when the
    // pipeline is set up, not merely once the load has returned.
    EXPECT_EQ(RpClumpGetRvobjData(c)->object.get(), o);
  };
  art_services.add_clump_to_world = [](RpClump* c) {
    ++counts.world;
    counts.last = c;
    return s32(1);
  };
  counts = {};
  sec_file file;
  // The two numbers are the first and last texture ordinals the model uses: 0 to 0 is one texture,
  // the "skin" item that follows.
  file.items = {sec_model_item("quad", 0, 0, rww_sample_textured_quad(&SKIN)),
                sec_texture_item("skin", true, test_texture("skin"))};
  sec_slot_file* f = load(FIGHTINGART, file);
  RwTexture* skin = word_to_addr<RwTexture>(items(f)[1].data);
  // An empty dictionary is made current so the test can tell that the loader puts back whatever
  // was current before it.
  RwTexDictionary* current = RwTexDictionaryCreate();
  RwTexDictionarySetCurrent(current);

  rvobj* obj = load_named_model_from_slot(FIGHTINGART, "quad", 0x77, 0);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->id, 0x77);
  RpClump* clump = obj->clump[0];
  EXPECT_EQ(RpClumpGetRvobjData(clump)->object.get(), obj);
  EXPECT_EQ(counts.pipelines, 1);
  EXPECT_EQ(counts.world, 1);
  EXPECT_EQ(counts.last, clump);
  EXPECT_EQ(RwTexDictionaryGetCurrent(), current);  // the model's own dictionary is gone
  // The model's temporary dictionary has to release the texture without destroying it, because the
  // section still refers to it.
  EXPECT_EQ(skin->dict, nullptr);

  RpGeometry* g = first_geometry(clump);
  ASSERT_NE(g, nullptr);
  // Geometry over section memory must not own its arrays, or destroying it would free bytes in the
  // middle of the section.
  EXPECT_FALSE(g->ownsArrays);
  EXPECT_TRUE(inside(g->triangles, f));
  EXPECT_TRUE(inside(g->texCoords[0], f));
  EXPECT_TRUE(inside(g->morphTarget[0].verts.get(), f));
  // Comparing pointers shows that the material refers to the section's own texture object, not to
  // a second one of the same name.
  EXPECT_EQ(RpGeometryGetMaterial(g, 0)->texture, skin);
  // The arrays are in native order: the quad's second vertex is (1, 0, 0).
  EXPECT_EQ(g->morphTarget[0].verts.get()[1].x, 1.0f);
  EXPECT_EQ(g->texCoords[0][2].u, 1.0f);
  EXPECT_EQ(g->triangles[1].vertIndex[2], 3);
  EXPECT_NE(g->mesh, nullptr);

  // A second model over the same bytes reads the same values.
  rvobj* again = load_model_from_slot_transl(FIGHTINGART, 0, 0x78);
  ASSERT_NE(again, nullptr);
  RpGeometry* g2 = first_geometry(again->clump[0]);
  EXPECT_EQ(g2->triangles, g->triangles);
  // The first load already left these bytes in native order. On a host where that means a swap,
  // swapping again would turn 1.0f, 0x3F800000, into 0x0000803F.
  EXPECT_EQ(g2->morphTarget[0].verts.get()[1].x, 1.0f);
  EXPECT_EQ(g2->triangles[1].vertIndex[2], 3);
  // The translucent form of the loader has to mark every atomic, so the callback returns the
  // atomic to keep the walk going.
  RpClumpForAllAtomics(
      again->clump[0],
      [](RpAtomic* a, void*) {
        EXPECT_NE(RpAtomicGetRvsobjData(a)->id & RVSOBJ_TRANSLUCENT, 0u);
        return a;
      },
      nullptr);

  destroy_rvobj(obj);
  destroy_rvobj(again);
  // No dictionary may stay current once it is destroyed, so the current one is cleared first.
  RwTexDictionarySetCurrent(nullptr);
  RwTexDictionaryDestroy(current);
}

TEST_F(ArtModels, ModelsWithoutTexturesOfTheirOwnUseTheCurrentDictionary) {
  sec_file file;
  // A last ordinal of -1 after a first of 0 gives 0 textures, a valid empty range. The next item's
  // 2 to 0 gives 0 - 2 + 1 = -1, which is refused.
  file.items = {sec_model_item("plain", 0, -1, rww_sample_textured_quad(&SKIN)),
                sec_model_item("backwards", 2, 0, rww_sample_textured_quad(&SKIN)),
                sec_data_item(SEC_KIND_BINARY, "blob", {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                sec_texture_item("skin", true, test_texture("skin"))};
  sec_slot_file* f = load(FIGHTINGART, file);
  RwTexDictionary* dict = RwTexDictionaryCreate();
  RwTexture* shared = RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE));
  // This texture has the same name as the section's own "skin", so the pointer check below shows
  // which of the two the material found.
  RwTextureSetName(shared, "skin");
  RwTexDictionaryAddTexture(dict, shared);
  RwTexDictionarySetCurrent(dict);
  RpClump* clump = LoadDffFromSecInMemory(f, 0);
  ASSERT_NE(clump, nullptr);
  EXPECT_EQ(RpGeometryGetMaterial(first_geometry(clump), 0)->texture, shared);
  EXPECT_EQ(RwTexDictionaryGetCurrent(), dict);
  RpClumpDestroy(clump);
  // The refused loads may report to stderr; their text is captured and dropped, as only the null
  // results matter here.
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadDffFromSecInMemory(f, 1), nullptr);  // last ordinal below first - 1
  EXPECT_EQ(LoadDffFromSecInMemory(f, 2), nullptr);  // no clump in a data block
  EXPECT_EQ(LoadDffFromSecInMemory(f, 3), nullptr);  // a texture
  EXPECT_EQ(load_named_model_from_slot(FIGHTINGART, "none", 1, 0), nullptr);
  EXPECT_EQ(load_named_model_from_slot(-1, "plain", 1, 0), nullptr);
  testing::internal::GetCapturedStderr();
  RwTexDictionarySetCurrent(nullptr);
  // Destroying a RenderWare dictionary also destroys the textures in it, so shared needs no call
  // of its own.
  RwTexDictionaryDestroy(dict);
}

TEST_F(ArtModels, PlayerAndArenaModelsComeFromTheirSlots) {
  sec_file fighter, arena, anims;
  fighter.items = {sec_model_item("body", 0, -1, rww_sample_textured_quad(nullptr))};
  arena.items = {sec_model_item("floor", 0, -1, rww_sample_textured_quad(nullptr))};
  anims.art = false;
  // This item shares the fighter model's name, so a search that wrongly looked into animation
  // sections would have something to stumble over.
  anims.items = {sec_data_item(SEC_KIND_ANIMATION, "body", {})};
  load(0x4000b, fighter);
  load(0x2001e, arena);
  load(0x3000a, anims, RV_FILE_ANIM);  // its names are offsets: not searched
  EXPECT_EQ(load_named_model_for_player("body", 0, 0x1001, 0), nullptr);  // player 0: 0x3000a/b
  // The same name succeeds for player 1, whose model was loaded into slot 0x4000b, so the player
  // number decides which slots are searched.
  rvobj* body = load_named_model_for_player("body", 1, 0x1002, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->id, 0x1002);
  rvobj* floor = load_named_model_for_bgnd("floor", 0x3000, 0);
  ASSERT_NE(floor, nullptr);
  destroy_rvobj(body);
  destroy_rvobj(floor);
}

TEST_F(ArtModels, NativeGeometryAndSkinsAreReadInPlace) {
  rww_clump box = rww_sample_skinned_box();
  sec_file file;
  file.items = {sec_model_item("box", 0, -1, box, true)};
  sec_slot_file* f = load(FIGHTINGART, file);
  RpClump* clump = LoadDffFromSecInMemory(f, 0);
  ASSERT_NE(clump, nullptr) << RwErrorGetMessage();
  RpGeometry* g = first_geometry(clump);
  // Native geometry carries its display data in a resource entry, so the test looks there and not
  // at the triangle and vertex arrays.
  ASSERT_NE(g->repEntry, nullptr);
  auto* entry = static_cast<RwResEntry*>(g->repEntry);
  EXPECT_EQ(RxGCResEntryHeader(entry)->numVertices, 8);
  EXPECT_TRUE(inside(RxGCResEntryArrays(entry)[0].data.get(), f));  // display data in place
  // Data used in place cannot be moved to a better address, so the alignment has to come from
  // where the section was written and loaded.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(RxGCResEntryArrays(entry)[0].data.get()) % 32, 0u);
  EXPECT_FALSE(inside(entry, f));  // only the header is copied
  RpSkin* skin = RpSkinGeometryGetSkin(g);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(RpSkinGetNumBones(skin), 2u);
  EXPECT_EQ(RpSkinGetVertexBoneIndices(skin)[2 * 2], 1);  // the skin is copied out
  EXPECT_FALSE(inside(RpSkinGetVertexBoneIndices(skin), f));
  RpClumpDestroy(clump);
}

// A clump whose geometry list is empty: its one atomic carries its own geometry chunk.
std::vector<u8> clump_with_atomic_geometry(const rww_geometry& g) {
  // The clump is written with empty lists, then patched in three steps: the atomic count, the
  // spliced atomic chunk and the outer length. The count's position holds only while nothing has
  // been inserted before it.
  rww_clump c = rww_sample_textured_quad(nullptr);
  c.geometries.clear();
  c.atomics.clear();
  rww_stream s;
  rww_clump_chunk(&s, c);
  // The clump header and its struct's header take 12 bytes each, so the count is the word at 24.
  // It is big-endian, which puts its low byte at 27.
  s.bytes[24 + 3] = 1;  // the struct's atomic count
  rww_stream atomic;
  rww_begin(&atomic, 0x14);
  rww_begin(&atomic, 0x01);
  for (u32 w : {0u, 0u, 5u, 0u}) rww_u32(&atomic, w);
  rww_end(&atomic);
  rww_geometry_chunk(&atomic, g);
  rww_extension(&atomic, {});
  rww_end(&atomic);
  // Before the clump's extension, its last 12 bytes.
  s.bytes.insert(s.bytes.end() - 12, atomic.bytes.begin(), atomic.bytes.end());
  // The clump's length is a big-endian word at byte 4 that leaves out the 12-byte header, and it
  // must cover the inserted atomic. With 524 bytes in total it is 512, written 0, 0, 2, 0.
  for (int i = 0; i < 4; ++i) s.bytes[4 + i] = u8((s.bytes.size() - 12) >> (24 - 8 * i));
  return s.bytes;
}

TEST_F(ArtModels, AnAtomicReadsItsOwnGeometryWhenTheListIsEmpty) {
  rww_geometry g = rww_sample_textured_quad(nullptr).geometries[0];
  sec_file file;
  file.items = {sec_model_item("own", 0, -1, clump_with_atomic_geometry(g))};
  sec_slot_file* f = load(FIGHTINGART, file);
  RpClump* clump = LoadDffFromSecInMemory(f, 0);
  ASSERT_NE(clump, nullptr) << RwErrorGetMessage();
  RpGeometry* own = first_geometry(clump);
  // Unlike the geometries of a clump's list, this one owns its arrays and frees them when the
  // clump is destroyed.
  EXPECT_TRUE(own->ownsArrays);  // read by copying
  EXPECT_FALSE(inside(own->triangles, f));
  EXPECT_EQ(own->numVertices, 4);
  RpClumpDestroy(clump);
}

TEST_F(ArtModels, StreamVersionsAndVertexCountsOutOfRangeAreRefused) {
  // The version cases sit on both ends of the accepted range, 0x34000 to 0x36003, and one step
  // outside each end.
  struct Case {
    const char* what;
    u32 version;
    s32 vertices;  // patched into the geometry struct; 0: as written
    bool read;
  } cases[] = {
      {"oldest version", 0x34000, 0, true},
      {"newest version", 0x36003, 0, true},
      {"too old", 0x33FFF, 0, false},
      {"too new", 0x36004, 0, false},
      {"65,535 vertices", 0x36003, 65535, false},  // refused as too large for its struct
      {"65,536 vertices", 0x36003, 65536, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rww_stream s;
    // The version must be set before the clump is written, because it goes into the bytes that the
    // writer produces.
    s.version = c.version;
    rww_clump_chunk(&s, rww_sample_textured_quad(nullptr));
    if (c.vertices) {
      // The geometry struct's vertex count: clump header, struct, frame list, list, its struct.
      size_t at = 12;
      // Steps over the clump's struct and frame list by reading their big-endian lengths. A child
      // with a 12-byte body moves at by 24, its header included.
      for (int child = 0; child < 2; ++child)
        at += 12 + (u32(s.bytes[at + 4]) << 24 | u32(s.bytes[at + 5]) << 16 |
                    u32(s.bytes[at + 6]) << 8 | s.bytes[at + 7]);
      // That is the list's header, its struct with a one-word body, the geometry's header, its
      // struct's header, and the two words before the vertex count: 60 bytes.
      at += 12 + 16 + 12 + 12 + 8;
      for (int i = 0; i < 4; ++i) s.bytes[at + i] = u8(u32(c.vertices) >> (24 - 8 * i));
    }
    sec_file file;
    file.items = {sec_model_item("m", 0, -1, s.bytes)};
    sec_slot_file* f = load(FIGHTINGART, file);
    testing::internal::CaptureStderr();
    RpClump* clump = LoadDffFromSecInMemory(f, 0);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(clump != nullptr, c.read) << report;
    // Only this count breaks the 65535 limit itself. The case of exactly 65535 fails for another
    // reason, so its message is not checked.
    if (c.vertices == 65536) {
      EXPECT_NE(report.find("65535"), std::string::npos) << report;
    }
    // The clump goes before the section, because its geometry uses arrays in the section's memory.
    if (clump) RpClumpDestroy(clump);
    unload_section_slot(FIGHTINGART);
  }
}

TEST_F(ArtModels, NativeTexturesKeepPixelsAndPalettesInPlace) {
  rww_native_texture pal8 = test_texture("pal8");
  pal8.rasterFlags = 0x2000 | 0x0200 | 0x04;  // 8-bit palette of 565 entries
  pal8.depth = 8;
  // One byte per texel makes 64 bytes, and the palette is 256 entries of 2 bytes, 512.
  pal8.image.assign(8 * 8, 3);
  pal8.palette.assign(512, 0x77);
  rww_native_texture pal4 = pal8;
  pal4.name = "pal4";
  pal4.rasterFlags = 0x4000 | 0x0200 | 0x04;
  pal4.depth = 4;
  // Two texels share a byte, so 64 texels take 32 bytes; the palette is 16 entries of 2 bytes,
  // also 32.
  pal4.image.assign(8 * 8 / 2, 3);
  pal4.palette.assign(32, 0x66);
  rww_native_texture mips = test_texture("mips");
  mips.rasterFlags |= 0x8000;
  mips.levels = 2;
  // The second level is 4 x 4 texels of 4 bytes, 64 bytes placed straight after the first level's
  // 256.
  mips.image.resize(mips.image.size() + 4 * 4 * 4, 0x40);
  sec_file file;
  file.items = {sec_texture_item("pal8", true, pal8), sec_texture_item("pal4", true, pal4),
                sec_texture_item("mips", true, mips)};
  sec_slot_file* f = load(FIGHTINGART, file);
  for (s32 i : {0, 1}) {
    const RwRaster* r = word_to_addr<RwTexture>(items(f)[i].data)->raster;
    ASSERT_NE(r->palette, nullptr);
    EXPECT_EQ(r->palette, r->cpPixels + r->pixelBytes);  // right after the image
    EXPECT_EQ(r->palette[0], i == 0 ? 0x77 : 0x66);
    EXPECT_TRUE(inside(r->palette, f));
    // Both pixels and palette belong to the section, so destroying the raster must free neither.
    EXPECT_FALSE(r->ownsPixels || r->ownsPalette);
  }
  RwTexture* mipped = word_to_addr<RwTexture>(items(f)[2].data);
  EXPECT_EQ(RwRasterGetNumLevels(mipped->raster), 2);
  EXPECT_EQ(RwTextureGetFilterMode(mipped), rwFILTERMIPLINEAR);

  // An image that starts on a multiple of 32 has no padding: its size is the image's.
  rww_stream s;
  // The writer pads the image according to this starting offset. It has to agree with the copy to
  // bytes + 8 and with the skip of 8 below.
  s.base = 8;
  rww_native_texture_struct(&s, test_texture("aligned"));
  // With the buffer itself on a multiple of 32, an offset in it and the resulting address have the
  // same alignment.
  alignas(32) static u8 bytes[1024];
  std::memcpy(bytes + 8, s.bytes.data(), s.bytes.size());
  RwMemory mem = {bytes, u32(8 + s.bytes.size())};
  RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  RwStreamSkip(stream, 8);
  RwTexture* t = nullptr;
  ASSERT_EQ(inplaceNativeTextureRead(stream, &t), 1) << RwErrorGetMessage();
  // 128 is 4 x 32, so the image begins 120 bytes after the start of the struct at 8.
  EXPECT_EQ(t->raster->cpPixels, bytes + 128);
  EXPECT_EQ(t->raster->pixelBytes, 8u * 8 * 4);
  RwStreamClose(stream, nullptr);
  RwTextureDestroy(t);
}

}  // namespace
