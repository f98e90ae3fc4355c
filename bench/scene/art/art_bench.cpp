// art_bench.cpp -- loading a fighter's art section in place: the section processed (four 256 x
// 256 textures made over its pixels) and its model read (about 5,000 triangles of native
// geometry skinned to 60 bones), against copying the section's bytes once (memcpy), timed side by
// side in one run. A console disc delivers about 3 MB/s; loading must stay far quicker.

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/file/rv_fileinfo.h"
#include "kernel/mem/game_heaps.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/art/art.h"
#include "scene/gcinit/rwmem.h"
#include "scene/plugins/rv_plugins.h"
#include "tools/secwriter.h"

namespace {

// Builds one section image, then on every iteration restores it into a fixed slot, processes it
// there, reads the model out of it and tears both down. fighter() describes the model,
// fighter_section() packs it with its textures, and the benchmark keeps those bytes as the master
// copy. Only processing and reading count as iteration time; a memcpy of the same bytes is timed
// right after them as the yardstick.
constexpr int kGrid = 50;  // (kGrid + 1)^2 vertices, 2 * kGrid^2 = 5,000 triangles
constexpr int kBones = 60;
constexpr int kTextures = 4;
constexpr u16 kTextureSide = 256;
constexpr double kDiscBytesPerSecond = 3.0e6;

// A body-like surface: a cylinder of rings, each ring skinned to the two bones nearest it.
rww_clump fighter() {
  rww_clump c;
  rww_frame root;
  c.frames.push_back(root);
  rww_hierarchy h;
  for (int b = 0; b < kBones; ++b) {
    rww_frame bone;
    // Frame 0 is the root and bone b sits at frame b + 1, so index b names the previous bone, or
    // the root for bone 0.
    bone.parent = b;  // a chain below the root
    bone.pos[1] = 0.05f;
    c.frames.push_back(bone);
    h.ids.push_back(b + 1);
    h.nodeFlags.push_back(b + 1 == kBones ? 1 : 0);
  }
  // The first bone's frame carries the whole hierarchy, so h must be filled by now; the other
  // bones carry just their own id.
  c.frames[1].plugins.push_back({0x11E, rww_hanim_body(1, &h)});
  for (int b = 1; b < kBones; ++b)
    c.frames[size_t(b + 1)].plugins.push_back({0x11E, rww_hanim_body(b + 1, nullptr)});

  rww_geometry g;
  g.format = 0x02 | 0x04 | 0x10 | 0x20;
  const int side = kGrid + 1;
  g.numVertices = side * side;
  rww_morph_target mt;
  std::vector<f32> uv;
  rww_skin skin;
  skin.numBones = kBones;
  skin.maxWeights = 2;
  for (int b = 0; b < kBones; ++b) skin.usedBones.push_back(u8(b));
  for (int r = 0; r < side; ++r)
    for (int k = 0; k < side; ++k) {
      // k runs up to kGrid inclusive, so the last column repeats the first one's position but has
      // u = 1 instead of 0, closing the texture seam.
      const f32 a = 6.2831853f * f32(k) / f32(kGrid), y = 3.0f * f32(r) / f32(kGrid);
      mt.verts.insert(mt.verts.end(), {0.3f * std::cos(a), y, 0.3f * std::sin(a)});
      mt.normals.insert(mt.normals.end(), {std::cos(a), 0.0f, std::sin(a)});
      uv.insert(uv.end(), {f32(k) / f32(kGrid), f32(r) / f32(kGrid)});
      // Spreads 60 bones over 51 rings: ring 0 gives bone 0, ring 25 gives 29, ring 50 gives 58,
      // whose partner is 59.
      const int bone = std::min(kBones - 1, r * kBones / side);
      skin.indices.insert(skin.indices.end(), {u8(bone), u8(std::min(kBones - 1, bone + 1))});
      // The pair adds up to 255, a full weight in a byte.
      skin.weights.insert(skin.weights.end(), {191, 64});
    }
  mt.sphere[1] = 1.5f;
  mt.sphere[3] = 1.6f;
  g.morphTargets.push_back(mt);
  g.texCoords.push_back(uv);
  for (int r = 0; r < kGrid; ++r)
    for (int k = 0; k < kGrid; ++k) {
      // Splits the rings into four material bands: r = 12 gives 48 / 50 = 0, r = 13 gives 52 / 50
      // = 1, r = 49 gives 3.
      const u16 v = u16(r * side + k), m = u16((r * kTextures) / kGrid);
      g.triangles.insert(g.triangles.end(), {v, u16(v + 1), u16(v + side + 1), m, v,
                                             u16(v + side + 1), u16(v + side), m});
    }
  // Static because the materials keep pointers to these entries and the returned clump outlives
  // this call.
  static rww_texture_ref refs[kTextures];
  for (int t = 0; t < kTextures; ++t) {
    refs[t] = {"tex" + std::to_string(t), "", 0x1102};
    rww_material m;
    m.texture = &refs[t];
    g.materials.push_back(m);
  }
  for (int b = 0; b < kBones; ++b) {
    rww_matrix inverse = rww_identity();
    // Bone b rests at height 0.05 * (b + 1), so its inverse shifts down by as much: 3.0 for the
    // last bone.
    inverse.m[13] = -0.05f * f32(b + 1);
    skin.inverseBind.push_back(inverse);
  }
  // Both bodies are computed from finished data, so they follow the triangles, materials and
  // inverse matrices, and precede the copy of g into the clump.
  g.plugins.push_back({0x50E, rww_mesh_body(g)});
  g.plugins.push_back({0x116, rww_skin_body(skin, g.numVertices)});
  c.geometries.push_back(g);
  rww_atomic a;
  c.atomics.push_back(a);
  return c;
}

std::vector<u8> fighter_section() {
  sec_file f;
  f.file_id = 1;
  f.items.push_back(sec_model_item("fighter", 0, kTextures - 1, fighter(), true));
  for (int t = 0; t < kTextures; ++t) {
    rww_native_texture tex;
    tex.name = "tex" + std::to_string(t);
    tex.width = tex.height = kTextureSide;
    tex.image.resize(size_t(kTextureSide) * kTextureSide * 4);
    for (size_t i = 0; i < tex.image.size(); ++i) tex.image[i] = u8(i * 7 + t);
    f.items.push_back(sec_texture_item(tex.name, true, tex));
  }
  std::vector<u8> bytes;
  sec_write(f, bytes, nullptr);
  return bytes;
}

char section_name[] = "fighter.sec";
rv_file_info section_record = {section_name, nullptr, RV_FILE_ART};
alignas(128) u8 slot[0x200000];
// As large as slot, so the one size check below covers both copies.
u8 copy_target[0x200000];

void BM_FighterSectionInPlace(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  hvMemUserConfigInitMemSystem();
  // Plugins extend the engine's objects, so they must attach after init and before open.
  if (!RwEngineInit(setup_memory_functions(), 0, 0x48000) || !RpWorldPluginAttach() ||
      !RpSkinPluginAttach() || !RpHAnimPluginAttach() || !RpSpecularPluginAttach() ||
      !RpMatFXPluginAttach() || !RpClumpRvobjPluginAttach() || !RpAtomicRvsobjPluginAttach() ||
      !RpMaterialRvmaterialPluginAttach() || !RpColorSetPluginAttach() || !RwEngineOpen(nullptr) ||
      !RwEngineStart()) {
    state.SkipWithError("the renderer did not start");
    return;
  }
  const std::vector<u8> bytes = fighter_section();
  if (bytes.size() > sizeof slot) {
    state.SkipWithError("the section does not fit its slot");
    return;
  }
  sec_slot_file queued = {};
  queued.record = &section_record;
  queued.address = slot;
  // Rounds up to a multiple of 128: 1000 bytes become 1024.
  queued.occupied = (u32(bytes.size()) + 127) & ~127u;
  sec_slot_file file;

  double load_s = 0.0, copy_s = 0.0;
  bool ok = true;
  for (auto _ : state) {
    // The disc's read lands in the slot (not timed): a fresh, unprocessed section in a slot file
    // as the slot code queues it.
    std::memcpy(slot, bytes.data(), bytes.size());
    file = queued;
    const auto t0 = clock::now();
    process_art_section_data(&file);
    RpClump* clump = LoadDffFromSecInMemory(&file, 0);
    const auto t1 = clock::now();
    std::memcpy(copy_target, bytes.data(), bytes.size());
    // Makes the copy count as observed, so the compiler can't drop it.
    benchmark::ClobberMemory();
    const auto t2 = clock::now();
    ok = ok && file.processed && clump;
    // The clump goes first, while the section it was read from is still in place.
    if (clump) RpClumpDestroy(clump);
    annihilate_art_section_data(&file);
    const double load = std::chrono::duration<double>(t1 - t0).count();
    load_s += load;
    copy_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(load);
  }
  if (!ok) state.SkipWithError("the section or its model was not read");
  const double n = double(state.iterations()), mb = double(bytes.size()) / 1e6;
  state.counters["section_MB"] = mb;
  // Mean load time over the disc's time for the same bytes: 5 ms against 0.5 s for 1.5 MB would
  // give 0.01.
  state.counters["load_share_of_disc_read"] =
      (load_s / n) / (double(bytes.size()) / kDiscBytesPerSecond);
  state.SetLabel("fighter section: 5,000 triangles, 60 bones, four 256x256 textures");
  bench_report(state, "MB/s", mb * n / load_s, "MB/s", load_s / copy_s,
               "a memcpy of the section's bytes");
  RwEngineTerm();
}
BENCHMARK(BM_FighterSectionInPlace)->UseManualTime();

}  // namespace
