// rw_core_test.cpp -- the renderer kit's memory routing, matrices, frames and streams.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/math/rv_math.h"
#include "tests/renderkit/rk_fixture.h"
#include "tools/rwwriter.h"

namespace {

// Compares each component with an absolute tolerance of 1e-5, so a cosine of 90 degrees that comes
// out as a tiny non-zero number still matches 0. The checks don't stop the test, so one call can
// report several wrong components.
void expect_v3(const RwV3d& v, f32 x, f32 y, f32 z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST_F(RenderKit, AllocationsComeFromThePermanentHeapAligned) {
  // Counted after the fixture has started the engine, so the engine's own blocks are part of the
  // base and only what this test takes shows up in the difference.
  const u32 before = permanent_blocks();
  RwFrame* f = RwFrameCreate();
  RpGeometry* g = RpGeometryCreate(100, 10, rpGEOMETRYTEXTURED | rpGEOMETRYNORMALS);
  RwRaster* r = RwRasterCreate(16, 16, 32, rwRASTERTYPETEXTURE);
  ASSERT_TRUE(f && g && r);
  EXPECT_GT(permanent_blocks(), before + 5);
  for (const void* p : {static_cast<const void*>(f), static_cast<const void*>(g),
                        static_cast<const void*>(g->triangles),
                        static_cast<const void*>(g->morphTarget[0].verts.get()),
                        static_cast<const void*>(r->cpPixels)})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  // A block of the kit and a block of the heap library are interchangeable.
  void* a = _rwConsoleHeapAlloc(40);
  void* b = _hvMemMalloc(permanent_heap, 40, 3, nullptr, nullptr, 0);
  // The frees are crossed on purpose: a goes from the kit to the heap library and b the other way.
  // The block count at the end of the test would show either one if it had not gone back.
  _hvMemFree(a);
  _rwConsoleHeapFree(b);
  void* c = _rwConsoleHeapCalloc(4, 8);
  ASSERT_NE(c, nullptr);
  // 4 elements of 8 bytes make 32, so index 31 is the last byte: the clearing has to cover the
  // product, not just one element.
  EXPECT_EQ(static_cast<u8*>(c)[31], 0);
  EXPECT_EQ(_rwConsoleHeapRealloc(c, 0), nullptr);  // size 0 frees
  RwRasterDestroy(r);
  RpGeometryDestroy(g);
  RwFrameDestroy(f);
  EXPECT_EQ(permanent_blocks(), before);
}

// A plain TEST instead of the fixture, whose SetUp would already have opened and started the
// engine. The heaps must therefore be set up by hand before the first kit call.
TEST(RenderKitEngine, RefusesWorkBeforeInitAndPluginsAfterObjectsExist) {
  hvMemUserConfigInitMemSystem();
  EXPECT_EQ(RwFrameCreate(), nullptr);
  ASSERT_TRUE(RwEngineInit(nullptr, 0, 0));
  RwFrame* f = RwFrameCreate();
  ASSERT_NE(f, nullptr);
  // Registering returns -1 when refused and an offset of 0 or more otherwise. The same call is
  // refused while f is alive and accepted once f is destroyed, so the live object is the only
  // difference.
  EXPECT_EQ(RwFrameRegisterPlugin(4, 0x7001, nullptr, nullptr, nullptr), -1);
  RwFrameDestroy(f);
  EXPECT_GE(RwFrameRegisterPlugin(4, 0x7001, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(RwFrameRegisterPlugin(4, 0x7001, nullptr, nullptr, nullptr), -1);  // twice
  EXPECT_TRUE(RwEngineOpen(nullptr));
  EXPECT_EQ(RwEngineRegisterPlugin(4, 0x7002, nullptr, nullptr), -1);  // engine already open
  EXPECT_TRUE(RwEngineTerm());
}

TEST_F(RenderKit, MatrixOperations) {
  RwMatrix m;
  RwMatrixSetIdentity(&m);
  const RwV3d y = {0, 1, 0};
  RwMatrixRotate(&m, &y, 90.0f, rwCOMBINEREPLACE);
  expect_v3(m.right, 0, 0, -1);  // a right-handed quarter turn about y takes x to -z
  const RwV3d t = {1, 2, 3}, sc = {2, 2, 2};
  // Post-concatenation applies each step after those already in the matrix: rotate, scale, then
  // translate. With the last two swapped the scale would also double the translation, and the
  // point checked below would land on (2, 4, 4) instead of (1, 2, 1).
  RwMatrixScale(&m, &sc, rwCOMBINEPOSTCONCAT);
  RwMatrixTranslate(&m, &t, rwCOMBINEPOSTCONCAT);
  RwMatrix inv, prod;
  ASSERT_NE(RwMatrixInvert(&inv, &m), nullptr);
  RwMatrixMultiply(&prod, &m, &inv);
  expect_v3(prod.right, 1, 0, 0);
  expect_v3(prod.up, 0, 1, 0);
  expect_v3(prod.at, 0, 0, 1);
  expect_v3(prod.pos, 0, 0, 0);
  RwV3d p = {1, 0, 0};
  // Source and destination are the same vector, so this also covers transforming in place.
  RwV3dTransformPoints(&p, &p, 1, &m);
  expect_v3(p, 1, 2, 1);  // (0, 0, -1) scaled by 2, moved by t

  RwMatrix singular = {};
  EXPECT_EQ(RwMatrixInvert(&inv, &singular), nullptr);

  // Quaternion and matrix conversions agree, for a rotation of more than a half turn too.
  const RwV3d axis = {1, 2, -1};
  // The trace of a rotation matrix is 1 + 2cos(angle): about 2.73, -0.97 and 0.32 for these
  // angles. Only 170 degrees makes it negative, where the real part is too small to divide by
  // accurately. Matrices are compared, not quaternions, because q and -q stand for the same
  // rotation.
  for (f32 angle : {30.0f, 170.0f, 250.0f}) {
    RwMatrix r, back;
    RwMatrixSetIdentity(&r);
    RwMatrixRotate(&r, &axis, angle, rwCOMBINEREPLACE);
    RtQuat q;
    RtQuatConvertFromMatrix(&q, &r);
    back = r;
    RtQuatConvertToMatrix(&q, &back);
    expect_v3(back.right, r.right.x, r.right.y, r.right.z);
    expect_v3(back.up, r.up.x, r.up.y, r.up.z);
    expect_v3(back.at, r.at.x, r.at.y, r.at.z);
  }
}

TEST_F(RenderKit, MatrixTransformsAgreeWithTheGameMathLibrary) {
  // The two share the 64-byte layout; the game's forwarders pass their arguments unchanged.
  static_assert(sizeof(RVMATRIX) == sizeof(RwMatrix));
  // The second axis is not of unit length, so both libraries must also treat an axis's length
  // alike.
  const RwV3d axes[] = {{0, 1, 0}, {1, 0.5f, -2}};
  for (const RwV3d& axis : axes)
    for (s32 op : {rwCOMBINEREPLACE, rwCOMBINEPRECONCAT, rwCOMBINEPOSTCONCAT}) {
      RwMatrix mine;
      RwMatrixSetIdentity(&mine);
      const RwV3d t = {1, 2, 3};
      // Starting from a translation makes the three combine modes differ: replace drops it,
      // pre-concatenation keeps it at (1, 2, 3), and post-concatenation turns it with the rest.
      RwMatrixTranslate(&mine, &t, rwCOMBINEREPLACE);
      RVMATRIX theirs;
      std::memcpy(&theirs, &mine, sizeof mine);
      RwMatrixRotate(&mine, &axis, 40.0f, RwOpCombineType(op));
      RVMatrixRotate(&theirs, reinterpret_cast<const RVVECTOR*>(&axis), 40.0f, op);
      const f32* a = &mine.right.x;
      const f32* b = &theirs.right.x;
      // Indices 3, 7, 11 and 15 are left out: they are the fourth words of the rows, which in
      // RwMatrix hold flags and padding, not matrix values.
      for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) EXPECT_NEAR(a[i], b[i], 1e-5f) << op;
      RtQuat q;
      RVQUAT rq;
      RtQuatConvertFromMatrix(&q, &mine);
      mat_to_quat(&rq, &theirs);
      const f32 dot = q.imag.x * rq.x + q.imag.y * rq.y + q.imag.z * rq.z + q.real * rq.w;
      EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);  // the same rotation (q and -q agree)
    }
}

TEST_F(RenderKit, FrameWorldMatricesFollowMovesAndReparenting) {
  RwFrame* a = RwFrameCreate();
  RwFrame* b = RwFrameCreate();
  RwFrame* child = RwFrameCreate();
  const RwV3d ta = {1, 0, 0}, tb = {0, 0, 5}, tc = {0, 2, 0};
  RwFrameTranslate(a, &ta, rwCOMBINEREPLACE);
  RwFrameTranslate(b, &tb, rwCOMBINEREPLACE);
  RwFrameTranslate(child, &tc, rwCOMBINEREPLACE);
  RwFrameAddChild(a, child);
  EXPECT_EQ(RwFrameGetRoot(child), a);
  // Asking for the child's world matrix brings the hierarchy up to date, which is why the flag on
  // the root a is clear just after. The position is ta + tc.
  expect_v3(RwFrameGetLTM(child)->pos, 1, 2, 0);
  EXPECT_EQ(a->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNCLTM, 0);

  // Moving the parent through its matrix marks the hierarchy; the child's world follows.
  const RwV3d y = {0, 1, 0};
  // Pre-concatenation turns a about its own origin, so its position stays (1, 0, 0). The child's
  // offset (0, 2, 0) lies on the rotation axis, so its world position doesn't move either, and
  // only its right vector shows the turn.
  RwMatrixRotate(RwFrameGetMatrix(a), &y, 90.0f, rwCOMBINEPRECONCAT);
  // Writing through the matrix pointer tells the kit nothing; this call is what marks the
  // hierarchy. Without it the child's world matrix would remain the old one.
  RwFrameUpdateObjects(a);
  EXPECT_NE(a->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNCLTM, 0);
  expect_v3(RwFrameGetLTM(child)->pos, 1, 2, 0);
  expect_v3(RwFrameGetLTM(child)->right, 0, 0, -1);

  // Re-parenting keeps the local matrix and takes on the new parent's world.
  RwFrameAddChild(b, child);
  // Adding the child to b also unlinks it from a; no separate removal is needed.
  EXPECT_EQ(a->child, nullptr);
  EXPECT_EQ(RwFrameGetRoot(child), b);
  expect_v3(RwFrameGetLTM(child)->pos, 0, 2, 5);
  expect_v3(RwFrameGetLTM(child)->right, 1, 0, 0);
  EXPECT_EQ(RwFrameAddChild(child, b), nullptr);  // no cycles

  // A frame whose parent dies becomes a root with its local matrix as its world.
  RwFrameDestroy(b);
  EXPECT_EQ(RwFrameGetRoot(child), child);
  expect_v3(RwFrameGetLTM(child)->pos, 0, 2, 0);

  // An atomic's world bounding sphere follows its frame.
  RpGeometry* g = RpGeometryCreate(2, 0, rpGEOMETRYPOSITIONS);
  g->morphTarget[0].verts.get()[0] = {-1, 0, 0};
  g->morphTarget[0].verts.get()[1] = {1, 0, 0};
  RpGeometryUnlock(g);
  RpAtomic* at = RpAtomicCreate();
  RpAtomicSetGeometry(at, g, 0);
  // The atomic holds its own reference, so this drops only the creator's, and the geometry lives
  // on until the atomic is destroyed.
  RpGeometryDestroy(g);
  RpAtomicSetFrame(at, child);
  EXPECT_NEAR(RpAtomicGetWorldBoundingSphere(at)->radius, 1.0f, 1e-5f);
  expect_v3(RpAtomicGetWorldBoundingSphere(at)->center, 0, 2, 0);
  RwFrameTranslate(child, &ta, rwCOMBINEPOSTCONCAT);
  // Passes the frame's change on to the objects attached to it. The flag has to be checked before
  // the next request for the sphere, which works out the new centre (0, 2, 0) + (1, 0, 0).
  _rwFrameSyncDirty();
  EXPECT_NE(at->object.object.privateFlags & rpATOMICWORLDBOUNDDIRTY, 0);
  expect_v3(RpAtomicGetWorldBoundingSphere(at)->center, 1, 2, 0);
  // Destroying the frame detaches the atomic but doesn't destroy it, so the atomic needs its own
  // call.
  RwFrameDestroy(child);
  EXPECT_EQ(RpAtomicGetFrame(at), nullptr);
  RpAtomicDestroy(at);
  RwFrameDestroy(a);
}

TEST_F(RenderKit, MemoryStreamsCheckEveryLength) {
  rww_stream w;
  rww_chunk(&w, 0x99, {1, 2, 3, 4});
  rww_begin(&w, 0x01);
  rww_u32(&w, 0x01020304);
  rww_f32(&w, 1.5f);
  rww_end(&w);
  RwMemory mem = {w.bytes.data(), u32(w.bytes.size())};
  RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  u32 length = 0, version = 0;
  ASSERT_TRUE(RwStreamFindChunk(s, rwID_STRUCT, &length, &version));  // skips chunk 0x99
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(version, rwLIBRARYCURRENTVERSION);
  // The first chunk takes a 12-byte header and 4 bytes of data, the second another 12-byte header,
  // so its data starts at 28.
  EXPECT_EQ(RwStreamGetCurrentAddress(s), w.bytes.data() + 28);
  s32 v = 0;
  f32 r = 0;
  ASSERT_TRUE(RwStreamReadInt32(s, &v, 4));
  ASSERT_TRUE(RwStreamReadReal(s, &r, 4));
  EXPECT_EQ(v, 0x01020304);
  EXPECT_EQ(r, 1.5f);
  EXPECT_EQ(RwStreamReadInt32(s, &v, 4), nullptr);  // past the end
  EXPECT_EQ(RwStreamSkip(s, 1), nullptr);
  EXPECT_FALSE(RwStreamFindChunk(s, rwID_STRUCT, nullptr, nullptr));
  RwStreamClose(s, nullptr);

  // A chunk that claims more bytes than the stream has is refused when found or skipped.
  for (u32 type : {0x01u, 0x02u}) {
    rww_stream bad;
    rww_chunk(&bad, 0x02, {0, 0, 0, 0});
    // Byte 7 belongs to the header's length word, so the chunk now claims at least 200 bytes where
    // four follow. Searching for 0x01 has to skip this chunk, and searching for 0x02 matches it,
    // so both paths meet the bad length.
    bad.bytes[7] = 200;
    mem = {bad.bytes.data(), u32(bad.bytes.size())};
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    EXPECT_FALSE(RwStreamFindChunk(s, type, nullptr, nullptr));
    RwStreamClose(s, nullptr);
  }

  // Versions outside the readable range are refused by the readers.
  rww_stream old;
  old.version = 0x33FFF;
  rww_begin(&old, 0x01);
  rww_u32(&old, 0);
  rww_end(&old);
  mem = {old.bytes.data(), u32(old.bytes.size())};
  s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  EXPECT_FALSE(_rwStreamFindStruct(s, &length, 4, "test"));
  RwError err;
  // The error code tells a refused version from a struct that simply wasn't found.
  EXPECT_EQ(RwErrorGet(&err)->errorCode, rwE_BADVERSION);
  RwStreamClose(s, nullptr);
}

TEST_F(RenderKit, WriteStreamsGrowOrStopAtTheirBlock) {
  RwMemory grown = {nullptr, 0};
  RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, &grown);
  std::vector<s32> words(1000);
  for (s32 i = 0; i < 1000; ++i) words[size_t(i)] = i;
  ASSERT_TRUE(RwStreamWriteInt32(s, words.data(), 4000));
  // With no block given, the kit allocates one and grows it; closing hands its address and length
  // to grown, and the caller must free it.
  RwStreamClose(s, &grown);
  ASSERT_EQ(grown.length, 4000u);
  // Words are stored high byte first: 999 is 0x03E7, so the last two bytes are 0x03 and 0xE7.
  EXPECT_EQ(grown.start[3999], 999 & 0xFF);
  EXPECT_EQ(grown.start[3998], 999 >> 8);
  RwFree(grown.start);

  u8 block[8];
  RwMemory fixed = {block, sizeof block};
  s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, &fixed);
  EXPECT_TRUE(RwStreamWrite(s, words.data(), 8));
  EXPECT_EQ(RwStreamWrite(s, words.data(), 1), nullptr);
  // The block is the caller's own, here on the stack, so nothing is collected on closing and
  // nothing may be freed.
  RwStreamClose(s, nullptr);
}

TEST_F(RenderKit, FileStreamsRoundTripAString) {
  std::string path = testing::TempDir() + "rk_stream_test.bin";
  RwStream* s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, path.c_str());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(_rwStringStreamWrite("hello", s));
  RwStreamClose(s, nullptr);
  s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str());
  ASSERT_NE(s, nullptr);
  char buf[4];
  ASSERT_NE(_rwStringStreamFindAndRead(buf, sizeof buf, s), nullptr);
  EXPECT_STREQ(buf, "hel");  // truncated to the buffer
  // The part of the string that didn't fit is consumed too, so a following chunk would be read
  // from its proper start.
  EXPECT_EQ(RwStreamBytesLeft(s), 0u);
  RwStreamClose(s, nullptr);
  std::remove(path.c_str());
  EXPECT_EQ(RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str()), nullptr);
}

TEST_F(RenderKit, ClumpsReadFromFileStreams) {
  rww_stream w;
  rww_clump_chunk(&w, rww_sample_skinned_box());
  std::string path = testing::TempDir() + "rk_clump_test.dff";
  // The shorter file keeps the headers of the full one, so the reader finds the clump and runs out
  // of data part way. The fixture's block count at teardown then checks that the half-built clump
  // was released.
  for (size_t size : {w.bytes.size(), w.bytes.size() - 5}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(w.bytes.data(), 1, size, f);
    std::fclose(f);
    RwStream* s = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str());
    ASSERT_NE(s, nullptr);
    RpClump* c =
        RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr) ? RpClumpStreamRead(s) : nullptr;
    RwStreamClose(s, nullptr);
    if (size == w.bytes.size()) {
      ASSERT_NE(c, nullptr) << RwErrorGetMessage();
      EXPECT_EQ(RpClumpGetNumAtomics(c), 1);
      RpClumpDestroy(c);
    } else {
      EXPECT_EQ(c, nullptr);  // the last five bytes are missing
    }
  }
  std::remove(path.c_str());
}

TEST_F(RenderKit, FreeListsReuseAndPurge) {
  // Entries of 24 bytes, four to a block, aligned to 16. Five allocations therefore need a second
  // block, which holds only e[4].
  RwFreeList* fl = RwFreeListCreate(24, 4, 16);
  ASSERT_NE(fl, nullptr);
  void* e[5];
  for (void*& p : e) {
    p = RwFreeListAlloc(fl);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  }
  const u32 blocks = permanent_blocks();
  RwFreeListFree(fl, e[4]);
  EXPECT_GT(RwFreeListPurgeAllFreeLists(), 0);  // the second block is empty again
  // The first block still has four entries in use, so the purge can return just the second.
  EXPECT_EQ(permanent_blocks(), blocks - 1);
  u32 stranger = 0;
  EXPECT_EQ(RwFreeListFree(fl, &stranger), nullptr);  // not an entry of the list
  // e[0] to e[3] are never freed singly; their block goes with the list, as the fixture's count
  // confirms.
  RwFreeListDestroy(fl);
}

}  // namespace
