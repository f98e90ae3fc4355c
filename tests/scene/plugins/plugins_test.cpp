// plugins_test.cpp -- the engine's plug-ins: versioned Rvsobj and Rvmaterial chunks, copies,
// the skipped Rvobj chunk, colour sets, the specular data with its chunk, the Phong textures and
// the specular matrix.

#include <cmath>
#include <cstring>

#include "tests/scene/plugins/engine_fixture.h"

namespace {

using Plugins = EngineTest;

// Reads body with reader into object; the stream's position afterwards, or -1 when refused.
s32 read_body(std::vector<u8> body, RwPluginDataChunkReadCallBack reader, void* object,
              s32 offset) {
  ByteStream in(body);
  if (!reader(in.s, s32(body.size()), object, offset, 0)) return -1;
  // The position counts the bytes consumed. For an accepted body it must equal the length, since
  // the kit looks for the next chunk header right there.
  return in.s->position;
}

// What writer writes for object.
std::vector<u8> write_body(RwPluginDataChunkWriteCallBack writer, const void* object, s32 offset) {
  RwMemory mem = {nullptr, 0};
  RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, &mem);
  const bool ok = writer(s, 0, object, offset, 0) != nullptr;
  RwStreamClose(s, &mem);
  EXPECT_TRUE(ok);
  std::vector<u8> out(mem.start, mem.start + mem.length);
  RwFree(mem.start);
  return out;
}

TEST_F(Plugins, RvsobjChunksReadAsFarAsTheirVersionGoes) {
  const u32 id = 0x80000123;
  // Each word has four bytes, so an accepted body ends at four times its word count: version 3 has
  // four words and ends at 16, the newer one has six and ends at 24. Only the low part of the
  // first word is the version; 0xABCD0001 reads as version 1.
  struct Case {
    const char* what;
    std::vector<u8> body;
    s32 position;  // -1: refused
    f32 value;
    u32 pipeline;
  } cases[] = {
      {"version 1: the id word only", be_words({1, id}), 8, 0, 0},
      {"version 2: and the value", be_words({2, id, f32_bits(1.5f)}), 12, 1.5f, 0},
      {"version 3: and the pipeline word", be_words({3, id, f32_bits(2), 0x301}), 16, 2, 0x301},
      {"a newer version's tail is skipped", be_words({4, id, f32_bits(2), 0x302, 7, 8}), 24, 2,
       0x302},
      {"flag bits above the version", be_words({0xABCD0001, id}), 8, 0, 0},
      {"version 3 without its last word", be_words({3, id, f32_bits(2)}), -1, 0, 0},
      {"no id word", be_words({1}), -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RpAtomic* atomic = RpAtomicCreate();
    EXPECT_EQ(read_body(c.body, RvsobjDataReadStream, atomic, RvsobjLocalOffset), c.position);
    const RvsobjData* d = RpAtomicGetRvsobjData(atomic);
    if (c.position >= 0) {
      EXPECT_EQ(d->id, id);
    }
    // Checked for refused bodies too: the body without its last word holds the value 2, yet 0 is
    // expected, so a refused chunk must not leave half of its fields behind.
    EXPECT_EQ(d->value, c.value);
    EXPECT_EQ(d->pipeline, c.pipeline);
    RpAtomicDestroy(atomic);
  }
}

TEST_F(Plugins, RvsobjWritesVersion3AndClonesLeaveTheSubObjectBehind) {
  RpAtomic* atomic = RpAtomicCreate();
  RvsobjData* d = RpAtomicGetRvsobjData(atomic);
  EXPECT_EQ(d->id, 0u);
  *d = {0x20000007, 0.75f, reinterpret_cast<rvsobj*>(0x1000), 0x304};
  EXPECT_EQ(write_body(RvsobjDataWriteStream, atomic, RvsobjLocalOffset),
            be_words({3, 0x20000007, f32_bits(0.75f), 0x304}));
  EXPECT_EQ(RvsobjDataGetStreamSize(atomic, RvsobjLocalOffset, 16), 16);
  RpAtomic* clone = RpAtomicClone(atomic);
  const RvsobjData* c = RpAtomicGetRvsobjData(clone);
  EXPECT_EQ(c->id, 0x20000007u);
  EXPECT_EQ(c->value, 0.75f);
  EXPECT_EQ(c->pipeline, 0x304u);
  EXPECT_EQ(c->sobj.get(), nullptr);
  d->sobj = nullptr;
  RpAtomicDestroy(clone);
  RpAtomicDestroy(atomic);
}

TEST_F(Plugins, RvobjChunksOfAnySizeAreSkipped) {
  RpClump* clump = RpClumpCreate();
  EXPECT_EQ(RpClumpGetRvobjData(clump)->object.get(), nullptr);
  EXPECT_EQ(read_body({}, RvobjDataReadStream, clump, RvobjLocalOffset), 0);
  EXPECT_EQ(read_body(be_words({1, 2, 3}), RvobjDataReadStream, clump, RvobjLocalOffset), 12);
  EXPECT_EQ(RpClumpGetRvobjData(clump)->object.get(), nullptr);
  // A size of 0 tells the kit that there is nothing to write, so no chunk is produced.
  EXPECT_EQ(RvobjDataGetStreamSize(clump, RvobjLocalOffset, 4), 0);
  RpClumpDestroy(clump);
}

TEST_F(Plugins, RvmaterialChunksReadAsFarAsTheirVersionGoes) {
  const u32 LIST = RVMATERIAL_HAS_ID_LIST, FLOATS = RVMATERIAL_HAS_FLOATS;
  const u32 F3 = f32_bits(3), F6 = f32_bits(6), QUARTER = f32_bits(0.25f);
  // The words come in this order: version with flag bits, id, first, then the list's count and
  // entries if flagged, the four bytes from version 3, second and the depth bias from version 4,
  // four floats if flagged, and last, which version 5 carries. Version 5 with the floats thus has
  // 4 + 2 + 4 + 1 = 11 words and ends at 44. The expected 255, 5, 0 and 0 are the defaults of
  // fields that a body lacks, and a refused body must leave them in place.
  struct Case {
    const char* what;
    std::vector<u8> body;
    s32 position;   // -1: refused
    s32 listCount;  // -1: no list
    u8 byte0;
    f32 second, zbias;
    bool floats;
    u32 last;
  } cases[] = {
      {"version 2 without a list", be_words({2, 0x123, F3}), 12, -1, 255, 5, 0, false, 0},
      {"version 2 with a list", be_words({2 | LIST | RVMATERIAL_LIST_FLAG, 0x123, F3, 2, 7, 9}), 24,
       2, 255, 5, 0, false, 0},
      {"version 1 ignores the list bit", be_words({1 | LIST, 0x123, F3}), 12, -1, 255, 5, 0, false,
       0},
      {"version 3: the four bytes", be_words({3, 0x123, F3, 0x0A0B0C0D}), 16, -1, 10, 5, 0, false,
       0},
      {"version 5 with an empty list",
       be_words({5 | LIST, 0x123, F3, 0, 0x0A0B0C0D, F6, QUARTER, 0x55}), 32, 0, 10, 6, 0.25f,
       false, 0x55},
      {"version 5 with the floats",
       be_words({5 | FLOATS, 0x123, F3, 0x0A0B0C0D, F6, QUARTER, f32_bits(1), f32_bits(2),
                 f32_bits(3), f32_bits(4), 0x55}),
       44, -1, 10, 6, 0.25f, true, 0x55},
      {"version 3 ignores the floats bit", be_words({3 | FLOATS, 0x123, F3, 0x0A0B0C0D}), 16, -1,
       10, 5, 0, false, 0},
      {"a newer version's tail is skipped",
       be_words({6, 0x123, F3, 0x0A0B0C0D, F6, QUARTER, 0x55, 0xEE}), 32, -1, 10, 6, 0.25f, false,
       0x55},
      {"a list longer than the body", be_words({5 | LIST, 0x123, F3, 1000, 1}), -1, -1, 255, 5, 0,
       false, 0},
      {"version 4 without its depth bias", be_words({4, 0x123, F3, 0x0A0B0C0D, F6}), -1, -1, 255, 5,
       0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RpMaterial* m = RpMaterialCreate();
    EXPECT_EQ(read_body(c.body, RvmaterialDataReadStream, m, RvmaterialLocalOffset), c.position);
    const RvmaterialData* d = RpMaterialGetRvmaterialData(m);
    if (c.position >= 0) {
      EXPECT_EQ(d->id, 0x123u);
      EXPECT_EQ(d->first, 3.0f);
    }
    EXPECT_EQ(d->bytes[0], c.byte0);
    // 0x0A0B0C0D is stored most significant byte first, so byte 0 is 10 and byte 3 is 13; without
    // the word both keep 255.
    EXPECT_EQ(d->bytes[3], c.byte0 == 255 ? 255 : 13);
    EXPECT_EQ(d->second, c.second);
    EXPECT_EQ(d->zbias, c.zbias);
    EXPECT_EQ(d->last, c.last);
    EXPECT_EQ(d->floats.get() != nullptr, c.floats);
    if (c.floats) {
      EXPECT_EQ(d->floats.get()[3], 4.0f);
    }
    if (c.listCount < 0 && c.position >= 0) {
      EXPECT_EQ(d->idList.get(), nullptr);
    } else if (c.listCount >= 0) {
      ASSERT_NE(d->idList.get(), nullptr);
      EXPECT_EQ(d->idList->count, u32(c.listCount));
      // The entries lie directly behind the list's header in one block, so a single free releases
      // both and entries needs no release of its own.
      EXPECT_EQ(d->idList->entries.get(), reinterpret_cast<u32*>(d->idList.get() + 1));
      if (c.listCount == 2) {
        EXPECT_EQ(d->idList->flag, 1u);
        EXPECT_EQ(d->idList->entries.get()[1], 9u);
      }
    }
    RpMaterialDestroy(m);  // frees the blocks; the fixture checks that nothing is left
  }
}

TEST_F(Plugins, RvmaterialWritesVersion5AndReadsItBack) {
  RpMaterial* m = RpMaterialCreate();
  // Seven words of four bytes: version, id, first, the four bytes, second, depth bias and last.
  // The 36 passed in does not enter the result.
  EXPECT_EQ(RvmaterialDataGetStreamSize(m, RvmaterialLocalOffset, 36), 28);
  std::vector<u8> body = be_words({5 | RVMATERIAL_HAS_ID_LIST | RVMATERIAL_HAS_FLOATS, 0x456,
                                   f32_bits(20), 2, 11, 12, 0x01020304, f32_bits(4), f32_bits(-1),
                                   f32_bits(1), f32_bits(2), f32_bits(3), f32_bits(4), 0x99});
  ASSERT_EQ(read_body(body, RvmaterialDataReadStream, m, RvmaterialLocalOffset), 56);
  EXPECT_EQ(RvmaterialDataGetStreamSize(m, RvmaterialLocalOffset, 36), 28 + 12 + 16);
  EXPECT_EQ(write_body(RvmaterialDataWriteStream, m, RvmaterialLocalOffset), body);
  // A second chunk replaces the first one's blocks.
  ASSERT_EQ(read_body(body, RvmaterialDataReadStream, m, RvmaterialLocalOffset), 56);
  // Both reads made a list and floats. Had the second one dropped the first blocks without freeing
  // them, the fixture's count of permanent blocks would come out too high after the test.
  RpMaterialDestroy(m);
}

TEST_F(Plugins, ClonedMaterialsGetTheirOwnIdList) {
  RpMaterial* m = RpMaterialCreate();
  ASSERT_EQ(read_body(be_words({5 | RVMATERIAL_HAS_ID_LIST, 0x7, f32_bits(1), 2, 21, 22, 0x01020304,
                                f32_bits(4), f32_bits(0.5f), 0x33}),
                      RvmaterialDataReadStream, m, RvmaterialLocalOffset),
            40);
  RpMaterial* clone = RpMaterialClone(m);
  const RvmaterialData* a = RpMaterialGetRvmaterialData(m);
  const RvmaterialData* b = RpMaterialGetRvmaterialData(clone);
  EXPECT_EQ(b->id, 7u);
  EXPECT_EQ(b->zbias, 0.5f);
  EXPECT_EQ(b->last, 0x33u);
  ASSERT_NE(b->idList.get(), nullptr);
  EXPECT_NE(b->idList.get(), a->idList.get());
  EXPECT_EQ(b->idList->count, 2u);
  EXPECT_EQ(b->idList->entries.get()[0], 21u);
  // A plain copy of the header would leave this pointer inside the original's block, so the copy
  // step must aim it at the clone's own entries.
  EXPECT_EQ(b->idList->entries.get(), reinterpret_cast<u32*>(b->idList.get() + 1));
  RpMaterialDestroy(m);
  EXPECT_EQ(b->idList->entries.get()[1], 22u);  // still there after the original went
  RpMaterialDestroy(clone);
}

TEST_F(Plugins, ColorSetsCountOpenEnginesAndFreeWhatTheyFind) {
  EXPECT_EQ(ColorSetInstances, 1);
  RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYPOSITIONS);
  ColorSetData* d = RpGeometryGetColorSetData(g);
  EXPECT_EQ(d->numSets, 0u);
  EXPECT_EQ(d->sets.get(), nullptr);
  EXPECT_EQ(d->meshes.get(), nullptr);
  auto* sets = static_cast<addr32<void>*>(RwMalloc(2 * 4));
  sets[0] = RwMalloc(16);
  sets[1] = RwMalloc(16);
  d->numSets = 2;
  d->sets = sets;
  RpGeometryDestroy(g);  // the fixture checks that the arrays went with it
}

TEST_F(Plugins, AttachingAgainAfterTheEngineOpenedFails) {
  // Plug-ins add room to the kit's objects, whose sizes are fixed once the engine is open, so
  // attaching is only possible between RwEngineInit and RwEngineOpen.
  EXPECT_FALSE(RpClumpRvobjPluginAttach());
  EXPECT_FALSE(RpSpecularPluginAttach());
}

TEST_F(Plugins, SpecularDataDefaultsAndCopies) {
  RpMaterial* m = RpMaterialCreate();
  SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  EXPECT_EQ(d->value, 0.0f);
  EXPECT_EQ(d->color.red, 255);
  EXPECT_EQ(d->color.alpha, 255);
  EXPECT_EQ(d->zbias, 0.0f);
  EXPECT_EQ(d->flags, 0);
  d->value = 20;
  d->flags = SPECULAR_DOUBLE_SIDED | SPECULAR_DRAW_LAST;
  d->zbias = 3;
  d->forcedClipping = 1;
  d->reflection = PhongTextures[1];
  d->cachedReflection = PhongTextures[2];
  RpMaterial* clone = RpMaterialClone(m);
  const SpecularMaterialData* c = RpMaterialGetSpecularData(clone);
  EXPECT_EQ(c->value, 20.0f);
  EXPECT_EQ(c->flags, SPECULAR_DOUBLE_SIDED | SPECULAR_DRAW_LAST);
  EXPECT_EQ(c->reflection.get(), PhongTextures[1]);
  // Value, flags and reflection are copied, while depth bias, forced clipping and the cached
  // reflection go back to their defaults in the clone. The original was given other values for
  // them above so that the difference shows.
  EXPECT_EQ(c->zbias, 0.0f);
  EXPECT_EQ(c->forcedClipping, 0u);
  EXPECT_EQ(c->cachedReflection.get(), nullptr);
  RpMaterialDestroy(clone);
  RpMaterialDestroy(m);

  RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYPOSITIONS);
  EXPECT_EQ(RpGeometryGetSpecularData(g)->specularMaterial, -1);
  RpGeometryGetSpecularData(g)->reserved = RwMalloc(8);
  RpGeometryDestroy(g);  // releases the reserved block
}

TEST_F(Plugins, SpecularChunkCarriesTheReflectionTextureByName) {
  RpMaterial* m = RpMaterialCreate();
  // Without a reflection the chunk is one word, 0, which says that no texture follows.
  EXPECT_EQ(SpecularMaterialStreamGetSize(m, SpecularMaterialOffset, 48), 4);
  EXPECT_EQ(write_body(SpecularMaterialStreamWrite, m, SpecularMaterialOffset), be_words({0}));

  RwTexDictionary* dict = RwTexDictionaryCreate();
  RwTexture* shine = RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE));
  RwTextureSetName(shine, "shine");
  RwTexDictionaryAddTexture(dict, shine);
  // The reader looks the texture up by name in the current dictionary, so this has to be in place
  // before the read.
  RwTexDictionarySetCurrent(dict);
  RpMaterialGetSpecularData(m)->reflection = shine;
  const std::vector<u8> body = write_body(SpecularMaterialStreamWrite, m, SpecularMaterialOffset);
  EXPECT_EQ(s32(body.size()), SpecularMaterialStreamGetSize(m, SpecularMaterialOffset, 48));

  RpMaterial* read = RpMaterialCreate();
  EXPECT_EQ(read_body(body, SpecularMaterialStreamRead, read, SpecularMaterialOffset),
            s32(body.size()));
  EXPECT_EQ(RpMaterialGetSpecularData(read)->reflection.get(), shine);
  EXPECT_EQ(shine->refCount, 1);  // the data does not own it
  // With no current dictionary the name leads to no texture, and the reader refuses the body
  // instead of accepting it without a reflection.
  RwTexDictionarySetCurrent(nullptr);
  RpMaterial* orphan = RpMaterialCreate();
  EXPECT_EQ(read_body(body, SpecularMaterialStreamRead, orphan, SpecularMaterialOffset), -1);
  EXPECT_EQ(read_body(be_words({1}), SpecularMaterialStreamRead, orphan, SpecularMaterialOffset),
            -1);
  RpMaterialDestroy(orphan);
  RpMaterialDestroy(read);
  RpMaterialDestroy(m);
  RwTexDictionaryDestroy(dict);
}

// The grey level of the Phong image computed apart from the engine, in double precision.
s32 phong_reference(s32 x, s32 y, double c) {
  const double u = 2.0 * x / 127.0 - 1.0, v = 2.0 * y / 127.0 - 1.0;
  // On a unit sphere seen from the front, 1 - u * u - v * v is the square of the height z. Outside
  // the disc it would be negative, so it is held at 0.
  const double q = std::max(0.0, 1.0 - u * u - v * v);
  // Since q is z squared, the power c / 2 gives z to the power c. Its range 0 to 1 becomes 0 to
  // 254 after the floor, and adding one gives 1 to 255.
  return std::min(255, s32(std::floor(254.99 * std::pow(q, c / 2))) + 1);
}

// A texel of a raster in the console's 32-bit layout: 4 x 4 tiles of alpha-red pairs, then
// green-blue pairs.
const u8* rgba8_texel(const RwRaster* r, s32 x, s32 y, u8 out[4]) {
  // A tile holds 16 texels in 64 bytes, the first 32 for alpha and red, the rest for green and
  // blue. At width 128 there are 32 tiles in a row, so texel (40, 70) lies in tile 17 * 32 + 10 =
  // 554 with i = 2 * 4 + 0 = 8: alpha at byte 16, red at 17, green at 48, blue at 49.
  const u8* tile = r->cpPixels + ((y / 4) * (r->width / 4) + x / 4) * 64;
  const s32 i = (y % 4) * 4 + x % 4;
  out[3] = tile[2 * i];
  out[0] = tile[2 * i + 1];
  out[1] = tile[32 + 2 * i];
  out[2] = tile[32 + 2 * i + 1];
  return out;
}

TEST_F(Plugins, PhongTexturesFollowTheirFormula) {
  EXPECT_EQ(SpecularInstances, 1);
  const s32 samples[][2] = {{0, 0}, {127, 127}, {63, 64}, {64, 64}, {40, 70}, {20, 63}, {90, 30}};
  for (s32 i = 0; i < PHONG_TEXTURE_COUNT; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(PhongTextures[i], nullptr);
    const RwRaster* r = RwTextureGetRaster(PhongTextures[i]);
    EXPECT_EQ(r->width, 128);
    EXPECT_EQ(r->depth, 32);
    EXPECT_EQ(RwTextureGetFilterMode(PhongTextures[i]), rwFILTERLINEAR);
    EXPECT_EQ(RwTextureGetAddressingU(PhongTextures[i]), rwTEXTUREADDRESSWRAP);
    for (const auto& xy : samples) {
      const s32 want = phong_reference(xy[0], xy[1], PhongCoefficients[i]);
      // One grey level of difference is allowed, because rounding close to a whole number can tip
      // the floor either way.
      EXPECT_NEAR(phong_texel(xy[0], xy[1], PhongCoefficients[i]), want, 1)
          << xy[0] << "," << xy[1];
      u8 rgba[4];
      rgba8_texel(r, xy[0], xy[1], rgba);
      EXPECT_EQ(rgba[0], phong_texel(xy[0], xy[1], PhongCoefficients[i]));
      EXPECT_EQ(rgba[2], rgba[0]);
      EXPECT_EQ(rgba[3], 255);
    }
  }
  EXPECT_EQ(phong_texel(0, 0, 10), 1);  // outside the disc: 1, not 0
  // Texel 64 lies 1/127 off the centre on both axes, so q is about 0.99988 and its 20th power
  // 0.9975; 254.99 times that is 254.4, which the floor and the added one turn into 255.
  EXPECT_EQ(phong_texel(64, 64, 40), 255);
  // A larger coefficient gives a harder highlight.
  EXPECT_GT(phong_texel(40, 64, 10), phong_texel(40, 64, 40));
}

// Gives the light a frame whose at axis is the direction. Destroying the light does not destroy
// the frame, so the caller gets it through the frame argument and has to release it.
RpLight* light_facing(RwV3d at, RwFrame** frame) {
  RpLight* light = RpLightCreate(rpLIGHTDIRECTIONAL);
  *frame = RwFrameCreate();
  RwFrameGetMatrix(*frame)->at = at;
  RwFrameUpdateObjects(*frame);
  RpLightSetFrame(light, *frame);
  return light;
}

TEST_F(Plugins, SpecularMatrixIsTheHalfVectorFrame) {
  RpMaterial* m = RpMaterialCreate();
  RwFrame* lightFrame = nullptr;
  RpLight* light = light_facing({0, 0, 1}, &lightFrame);
  RwFrame* camera = RwFrameCreate();
  SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  d->cameraFrame = camera;
  SpecularMatrix.at = {9, 9, 9};
  SpecularMaterialCalcMatrix(m);  // no light: nothing changes
  EXPECT_EQ(SpecularMatrix.at.x, 9.0f);
  d->light = light;

  // H is the normalised sum of the light's direction L = (0, 0, 1) and the camera's. A camera
  // direction pointing against L is first mirrored, with its part along L turned round. In the
  // third case (0, -0.6, 0.8) + (0, 0, 1) = (0, -0.6, 1.8) has length 1.897, which gives (0,
  // -0.316, 0.949).
  struct Case {
    RwV3d camera, at;
  } cases[] = {
      {{1, 0, 0}, {0.70710678f, 0, 0.70710678f}},
      {{0, 0, -1}, {0, 0, 1}},  // facing apart: the camera reflects onto the light, H = L
      {{0, -0.6f, -0.8f}, {0, -0.31622777f, 0.9486833f}},  // reflected to (0, -0.6, 0.8)
  };
  for (const Case& c : cases) {
    RwFrameGetMatrix(camera)->at = c.camera;
    RwFrameUpdateObjects(camera);
    SpecularMaterialCalcMatrix(m);
    const RwMatrix& s = SpecularMatrix;
    EXPECT_NEAR(s.at.x, c.at.x, 1e-4);
    EXPECT_NEAR(s.at.y, c.at.y, 1e-4);
    EXPECT_NEAR(s.at.z, c.at.z, 1e-4);
    EXPECT_NEAR(RwV3dDotProduct(&s.right, &s.at), 0, 1e-4);
    EXPECT_NEAR(RwV3dDotProduct(&s.up, &s.at), 0, 1e-4);
    EXPECT_NEAR(RwV3dLength(&s.right), 1, 1e-4);
    EXPECT_NEAR(s.right.y, 0, 1e-6);  // right = Y x H lies in the ground plane
  }
  RpMaterialDestroy(m);
  RpLightDestroy(light);
  RwFrameDestroy(lightFrame);
  RwFrameDestroy(camera);
}

TEST_F(Plugins, ForcedClippingReachesEveryMaterialOfTheClump) {
  RpClump* clump = RpClumpCreate();
  RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYPOSITIONS);
  RpMaterial* a = RpMaterialCreate();
  RpMaterial* b = RpMaterialCreate();
  _rpMaterialListAppendMaterial(&g->matList, a);
  _rpMaterialListAppendMaterial(&g->matList, b);
  // Both atomics share one geometry, so its two materials belong to each of them, and the value
  // must still come out as 7, not added up.
  for (int i = 0; i < 2; ++i) {
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpClumpAddAtomic(clump, atomic);
  }
  specskin_force_clipping_clump(clump, 7);
  EXPECT_EQ(RpMaterialGetSpecularData(a)->forcedClipping, 7u);
  EXPECT_EQ(RpMaterialGetSpecularData(b)->forcedClipping, 7u);
  // These calls give up only the references of the test; geometry and atomics hold their own, and
  // the last objects go with the clump.
  RpMaterialDestroy(a);
  RpMaterialDestroy(b);
  RpGeometryDestroy(g);
  RpClumpDestroy(clump);
}

}  // namespace
