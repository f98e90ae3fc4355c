// anim_block_fuzz.cpp -- an animation block read from outside bytes: whatever its header,
// channels, keys and tags, the load step either refuses it or leaves a block that posing reads
// only inside itself, played forwards and backwards, looping, bouncing, mirrored and blended,
// on an object and the objects of a fighter, and every block is given back.
//
// Input: the block itself, exactly as a section item holds it.

#include "fuzz/fuzz_support.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "scene/anim/rv_anim.h"
#include "scene/gcinit/rwmem.h"
#include "scene/obj/rv_obj.h"

#include <cstring>

namespace {

constexpr s32 kBones = 24;
s32 ticks = 1;
rvobj* weapon = nullptr;

// An object of kBones bones, each with a local matrix of its own (freed by the caller), and a
// flip table that swaps neighbouring bones.
rvobj* make_object(RVMATRIX** locals) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  if (!obj) return nullptr;
  auto* table = static_cast<addr32<rvbone>*>(get_mem(kBones * sizeof(addr32<rvbone>)));
  *locals = static_cast<RVMATRIX*>(get_mem(kBones * sizeof(RVMATRIX)));
  fuzz_require(table && *locals, "out of memory for %d bones", kBones);
  for (s32 i = 0; i < kBones; ++i) {
    rvbone* b = alloc_bone();
    fuzz_require(b, "out of memory for bone %d", i);
    RVMatrixSetIdentity(&(*locals)[i]);
    b->local = &(*locals)[i];
    b->index = i;
    table[i] = b;
  }
  obj->bones = table;
  obj->bone_count = kBones;
  return obj;
}

const s32 flip_table[1 + kBones] = {kBones, 1,  0,  3,  2,  5,  4,  7,  6,  9,  8,  11, 10,
                                    13,     12, 15, 14, 17, 16, 19, 18, 21, 20, 23, 22};

void play(rvpdata_anim* s, anim_script* a, u32 flags, f32 speed, u32 ticks_to_run) {
  set_anim_script(s, a, flags);
  s->cur.speed = speed;
  for (u32 i = 0; i < ticks_to_run; ++i) {
    ++ticks;
    advance_anim(s);
    pose_anim(s, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_heaps();
  static bool kernel_ready = false;
  if (!kernel_ready) {
    rv_system_reset();  // the fixed-block heaps and the list nodes, once
    rv_services.exec_tick_ctr = &ticks;
    rv_anim_services.fighter_object = [](rvhdr*, s32) { return weapon; };
    rv_anim_services.set_fighter_shape = [](rvhdr*, s32, const anim_shape_ends*) {};
    rv_anim_services.set_camera_focal_length = [](f32) {};
    kernel_ready = true;
  }
  FuzzHeapGuard guard;
  if (size > (1u << 20)) return 0;
  // Exactly the input's size, so that a read past the block trips the sanitizer.
  auto* block = static_cast<u8*>(get_mem(u32(size)));
  if (!block) return 0;
  std::memcpy(block, data, size);
  if (anim_block_load(block, u32(size), "fuzz")) {
    auto* a = reinterpret_cast<anim_script*>(block);
    fuzz_require(RwEngineInit(setup_memory_functions(), 0, 0x48000) && RwEngineOpen(nullptr) &&
                     RwEngineStart(),
                 "the renderer kit did not start");
    RVMATRIX *locals = nullptr, *weapon_locals = nullptr;
    rvobj* obj = make_object(&locals);
    weapon = make_object(&weapon_locals);
    fuzz_require(obj && weapon, "no objects");
    obj->flip_bones = reinterpret_cast<const flip_bone_table*>(flip_table);
    rvhdr* fighter = get_rvhdr_generic(16);
    rvpdata_anim* s = get_rvpdata_anim();
    fuzz_require(fighter && s, "no state");
    item_set(&s->obj, as_rvhdr(obj));
    item_set(&s->fighter, fighter);
    const u32 frames = a->frame_count < 200 ? a->frame_count : 200;
    play(s, a, ANIM_MODE_LOOP, 0.7f, 2 * frames);
    play(s, a, ANIM_MODE_LOOP | ANIM_MIRROR | ANIM_PIN_CHANNELS, -1.3f, frames);
    play(s, a, ANIM_MODE_PING_PONG | ANIM_MAIN_ONLY_BLENDING, 2.5f, frames);
    transition_to_anim_script(s, a, ANIM_MODE_HOLD | ANIM_PHASE, 0.25f);
    for (u32 i = 0; i < 6; ++i) {
      ++ticks;
      advance_anim(s);
      pose_anim(s, 1);
    }
    rvhdr_destroy(as_rvhdr(s));
    rvhdr_destroy(fighter);
    destroy_rvobj(obj);
    destroy_rvobj(weapon);
    weapon = nullptr;
    free_mem(locals);
    free_mem(weapon_locals);
    purge_master_clean_up_list();
    RwEngineTerm();
  }
  free_mem(block);
  return 0;
}
