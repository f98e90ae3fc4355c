// trickle.cpp -- bleeding along the blood paths: the built-in bleed scripts, the four starts
// (mouth, large, medium, small), the job process that plays the scripts, and the trickles: one
// blood effect per bone and texture whose particles run over the path's triangles in the bone's
// space, cross into the next bone's effect and drip off at the end.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "finishers/blood/blood_local.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "particles/render/pfx_render.h"
#include "scene/art/art.h"

// Plays bleed scripts along a fighter's blood paths and moves the resulting particles. The large,
// medium and small starts queue jobs that p_bleed counts down, while the mouth start spawns
// directly; both reach obj_spawn_bld, which finds or makes the effect for a bone and texture.
// p_pfx_bleed then moves each effect's particles through do_pfx_bleed, and p_bloodfx_draw copies
// them to the render streams. Jobs and effects hang on two separate processes, held in
// bleed_proc_item and bleed_pfx_proc_item, and nothing starts without them.
const bld_parms bleed_parms = {96, 2.0f, 0.058f, -0.05f, 255.0f, 255.0f, 255.0f, 255.0f, 0};

// Next row of kMedium, 0 to 2. It is shared by all fighters and moves on only when a bleed really
// starts.
s32 bleed_medium_pattern = 0;
s32 bleed_small_pattern = 0;

namespace {

// ---- Bleed scripts -----------------------------------------------------------------------------
// Script 2p is path p's short script (two steps), 2p + 1 its long one (four steps), 20 ticks
// apart; every step one stream of 16 particles with bleed_parms.
constexpr s32 kScriptStreams = 1, kScriptParticles = 16, kScriptDelay = 20;
s32 script_steps(s32 script) { return script % 2 == 0 ? 2 : 4; }
s32 script_path(s32 script) { return script / 2; }
// A delay of -1 means the script is over. Script 4 has two steps: step 0 gives 20, step 1 gives
// -1.
s32 step_delay(s32 script, s32 step) { return step + 1 < script_steps(script) ? kScriptDelay : -1; }
constexpr s32 script1(s32 path) { return path * 2; }
constexpr s32 script2(s32 path) { return path * 2 + 1; }

// The values are path indexes, so they must match the order of block->paths. A right-hand path is
// its left one plus 5: FRONT_L is 1 and FRONT_R is 6, whose long script is 13.
enum : s32 {
  ARMFRONT_L,
  FRONT_L,
  SIDE_L,
  BACK_L,
  ARMBACK_L,
  ARMFRONT_R,
  FRONT_R,
  SIDE_R,
  BACK_R,
  ARMBACK_R
};

// Each row has one long script and six short ones. The order within a row also sets the start
// times, see start_jobs.
constexpr s32 kMedium[3][7] = {
    {script1(ARMFRONT_L), script2(FRONT_L), script1(SIDE_L), script1(ARMBACK_L),
     script1(ARMFRONT_R), script1(SIDE_R), script1(BACK_R)},
    {script1(ARMFRONT_L), script1(SIDE_L), script1(BACK_L), script1(ARMFRONT_R), script2(FRONT_R),
     script1(BACK_R), script1(ARMBACK_R)},
    {script2(ARMFRONT_L), script1(FRONT_L), script1(BACK_L), script1(ARMBACK_L), script1(FRONT_R),
     script1(SIDE_R), script1(ARMBACK_R)},
};
constexpr s32 kSmall[3][4] = {
    {script1(ARMFRONT_L), script1(BACK_L), script1(FRONT_R), script1(ARMBACK_R)},
    {script1(FRONT_L), script1(FRONT_R), script1(ARMBACK_L), script1(SIDE_R)},
    {script1(ARMFRONT_L), script1(SIDE_L), script1(ARMFRONT_R), script1(BACK_R)},
};

// ---- Location groups ---------------------------------------------------------------------------
bool location_accepts(s32 location, s32 bone) {
  // The location itself always counts, so the sets needn't list it: location 13 accepts bone 13
  // although kTorso lacks it. The groups are not symmetric: location 0 accepts bone 1, but
  // location 1 accepts only itself.
  if (bone == location) return true;
  static constexpr s32 kTorso[] = {3, 6, 12, 14, 15, 17, 18, 19};
  auto in = [bone](std::initializer_list<s32> set) {
    return std::find(set.begin(), set.end(), bone) != set.end();
  };
  switch (location) {
    case 0:
    case 3: return in({0, 1, 2});
    case 6:
    case 9:
    case 13: return std::find(std::begin(kTorso), std::end(kTorso), bone) != std::end(kTorso);
    case 16: return in({9, 13});
    case 15:
    case 18: return in({18, 20});
    case 17:
    case 19: return in({19, 21});
    case 20:
    case 22:
    case 24: return in({22, 24});
    case 21:
    case 23:
    case 25: return in({23, 25});
    default: return false;
  }
}

// ---- Jobs --------------------------------------------------------------------------------------
struct bleed_job {
  // Must stay first: the list hands out rvhdr pointers that are cast to bleed_job.
  rvhdr hdr;
  // Held as an item so that p_bleed can tell when the fighter's object has gone.
  item obj;
  s32 script;
  s32 step;
  addr32<rvpdata_plyr> bleeder;  // whose blood paths
  s32 location;
  u32 art;
  addr32<rvpdata_plyr> owner;
  s32 countdown;
};

// The address of this array is the mark of a trickle. is_bld_effect compares pointers, not text,
// so another effect that happens to be named "blood" is not taken for one.
const char kBloodName[] = "blood";

rvobj* fighter_obj(rvpdata_plyr* record) {
  return record ? reinterpret_cast<rvobj*>(item_check(&record->obj)) : nullptr;
}

u32 blood_art(rvpdata_plyr* owner) {
  if (!owner) return 0;
  return get_artid_of_named_item_in_slot(PLAYER_SHARED_SLOT[owner->plyr_num == 1 ? 1 : 0],
                                         "BLOOD5");
}

// What every start asks: blood on, polygons, a live object.
bool can_bleed(rvpdata_plyr* record) {
  // The record is tested first because the later tests read through it.
  return record && blood_level_reaches(BLOOD_ROW_PATHS) &&
         bld_polys(static_cast<plyr_bld_data*>(record->blood_block)) && fighter_obj(record);
}

// The 45-tick gate of the large, medium and small bleeds.
bool take_bleed_gate(rvpdata_plyr* record) {
  // Call only after can_bleed: the block is used here without a null test.
  plyr_bld_data* block = plyr_bld_block(record);
  const u32 now = u32(exec_tick_ctr);
  // After a bleed at tick 100 the gate holds 145; tick 145 is still refused and 146 passes.
  if (now <= block->next_bleed_tick) return false;
  block->next_bleed_tick = now + BLEED_GAP_TICKS;
  return true;
}

void add_job(rvpdata_plyr* record, s32 script, s32 location, u32 art, rvpdata_plyr* owner,
             s32 countdown) {
  auto* process = reinterpret_cast<rvproc*>(item_check(&bleed_proc_item));
  if (!process) return;
  rvhdr* data = get_rvpdata_generic(sizeof(bleed_job));
  if (!data) return;
  // The zeroed payload is what makes a job begin at step 0, since step is not set below.
  zero_pdata_payload(sizeof(bleed_job), data);
  auto* job = reinterpret_cast<bleed_job*>(data);
  item_set(&job->obj, &fighter_obj(record)->hdr);
  job->script = script;
  job->bleeder = record;
  job->location = location;
  job->art = art;
  job->owner = owner;
  job->countdown = countdown;
  // Once appended, the job belongs to the process's list; if that fails, nothing else would free
  // it.
  if (!rv_append(data, &process->data_list)) rvhdr_destroy(data);
}

void start_jobs(rvpdata_plyr* record, s32 location, rvpdata_plyr* owner, const s32* scripts,
                s32 count) {
  const u32 art = blood_art(owner);
  // Countdowns run 1, 3, 5 and so on, so the paths open one after another: seven scripts start
  // over 13 ticks.
  for (s32 i = 0; i < count; ++i) add_job(record, scripts[i], location, art, owner, 1 + 2 * i);
}

// ---- Effects -----------------------------------------------------------------------------------

bool is_bld_effect(rvhdr* h) { return is_pfx(h) && as_pfx(h)->effect.name.get() == kBloodName; }

plyr_bld_data* block_of(rvpdata_plyr* record) {
  return record ? static_cast<plyr_bld_data*>(record->blood_block) : nullptr;
}

// Copies the trickles into the effect's streams so they are drawn: the position and the texture
// cell, which picks one of the 16 frames.
f32 p_bloodfx_draw() {
  pfx* p = apfx;
  if (!p) return 1.0f;
  bld_effect* fx = bld_effect_of(p);
  auto* position = static_cast<f32*>(pfx_get_field(&p->effect, -2, PFX_POSITION));
  auto* frame = static_cast<f32*>(pfx_get_field(&p->effect, -2, PFX_AGE));
  if (!position || !frame) return 1.0f;
  // Strides are in floats, not bytes: a 16-byte record gives 4. The fields of a stream may be
  // interleaved, so stepping by 3 or 1 would be wrong.
  const s32 pos_stride = pfx_get_struct_size(&p->effect, PFX_POSITION) / s32(sizeof(f32));
  const s32 age_stride = pfx_get_struct_size(&p->effect, PFX_AGE) / s32(sizeof(f32));
  const s32 n = std::min(fx->count, p->effect.max_particles);
  for (s32 i = 0; i < n; ++i) {
    position[i * pos_stride + 0] = fx->pos[i].x;
    position[i * pos_stride + 1] = fx->pos[i].y;
    position[i * pos_stride + 2] = fx->pos[i].z;
    frame[i * age_stride] = fx->cell[i];
  }
  // The trickle keeps its own particles, so both live counts have to be set from them at every
  // draw.
  p->effect.live_particles = n;
  p->effect.frame_slots[p->effect.slot].live = n;
  return 1.0f;
}

pfx* make_bld_effect(rvobj* obj, s32 bone_index, rvbone* bone, u32 art, rvpdata_plyr* owner,
                     const bld_parms* parms) {
  auto* pfx_proc = reinterpret_cast<rvproc*>(item_check(&bleed_pfx_proc_item));
  if (!pfx_proc) return nullptr;
  pfx* p = nullptr;
  rvproc* process = pfx_create_raw_userdata(sizeof(bld_effect), 0, parms->capacity,
                                            PFX_RF_POSITION | PFX_RF_SHADER, PFX_PF_AGE, nullptr,
                                            PID_BLOODFX, p_bloodfx_draw, &p);
  if (!p || !process) {
    if (p) rvhdr_destroy(&p->hdr);
    return nullptr;
  }
  // One effect sits in two lists: the process's, through which p_pfx_bleed reaches it, and the
  // bone's, where find_bld_effect looks. Failure of either destroys it, as a half-listed effect
  // would be missed by one of them.
  if (!rv_insert_no_own(&p->hdr, &pfx_proc->data_list) ||
      !rv_insert_no_own(&p->hdr, &bone->bone_list)) {
    rvhdr_destroy(&p->hdr);
    return nullptr;
  }
  bld_effect* fx = bld_effect_of(p);
  std::memset(fx, 0, sizeof *fx);
  item_set(&fx->obj, &obj->hdr);
  fx->bone = bone_index;
  fx->art = art;
  fx->owner = owner;
  fx->parms = parms;
  pfx_effect& e = p->effect;
  e.name = const_cast<char*>(kBloodName);
  if (art != 0 && owner) set_pfx_texture(&e, PLAYER_SHARED_SLOT[owner->plyr_num == 1 ? 1 : 0], art);
  const s32 width = e.texture && e.texture->raster ? e.texture->raster->width : 64;
  // Cells are a quarter of the texture's width: 64 gives 16 by 16. The 16 frames match the cell
  // values 0 to 15 set at spawn.
  pfx_texture_animate(&e, width, f32(width) * 0.25f, f32(width) * 0.25f, 16, 1.0f);
  e.render_options |= PFX_RO_TEXTURE | PFX_RO_GLOBAL_SIZE | PFX_RO_GLOBAL_COLOR;
  e.global_size = parms->size;
  e.global_color = {u8(parms->red), u8(parms->green), u8(parms->blue), u8(parms->alpha)};
  e.depth_bias = parms->render_value;
  p->flags |= PFX_OBJ_ACTIVE;
  // Particle positions are in the bone's space, so the effect has to be drawn through that bone.
  pfx_bind_render_to_obj_bone(p, obj, bone_index);
  return p;
}

// Removes particle i; particles made during the pass (from made_this_pass on) keep their places
// at the end and are not visited again.
void remove_particle(bld_effect* fx, s32 i) {
  // Needs i below made_this_pass. With 5 particles, 3 of them old, removing 1 moves slot 2 into 1
  // and slot 4 into 2, leaving 4 and 2. Slot i then holds another particle, so the caller must
  // visit i again.
  const s32 last_old = fx->made_this_pass - 1;
  fx->pos[i] = fx->pos[last_old];
  fx->cell[i] = fx->cell[last_old];
  fx->part[i] = fx->part[last_old];
  const s32 last = fx->count - 1;
  if (last != last_old) {
    fx->pos[last_old] = fx->pos[last];
    fx->cell[last_old] = fx->cell[last];
    fx->part[last_old] = fx->part[last];
  }
  --fx->count;
  --fx->made_this_pass;
}

// The drip at the end of a path: the drop falls from the head, and the owner's footprints wake.
void drip(bld_effect* fx, rvbone* bone, const RVVECTOR& pos, const bld_particle& part) {
  // The bone's world matrix is refreshed first, since both the fall's velocity and its start are
  // taken through it.
  calc_bone_world_mat(bld_live_obj(fx->obj), fx->bone);
  RVVECTOR vel = part.vel;
  scale_v3(&vel, &vel, 0.5f);
  RVVECTOR world;
  v3_x_mat(&world, &vel, &bone->world);
  world.y -= 0.002f;
  rvpdata_plyr* owner = fx->owner;
  spawn_bld_fall("bleedfall", &bone->world, &pos, &world, owner);
  if (plyr_bld_data* block = block_of(owner)) {
    auto* feet = reinterpret_cast<rvproc*>(item_check(&block->footprint_proc));
    // Only a process still waiting is switched, so footprints already being made are not
    // restarted.
    if (feet && feet->entry.get() == p_foot_print_wait) xfer_proc(feet, p_foot_print);
  }
}

}  // namespace

// ---- Starts ------------------------------------------------------------------------------------

void plyr_bleed_mouth(rvpdata_plyr* record) {
  // The mouth bleed has no time gate and no jobs: two streams start at once at target 9 of each
  // front path.
  if (!can_bleed(record)) return;
  const u32 art = blood_art(record);
  obj_spawn_bld(record, nullptr, 2, script2(FRONT_L), 0, FRONT_L, 9, nullptr, art, record);
  obj_spawn_bld(record, nullptr, 2, script2(FRONT_R), 0, FRONT_R, 9, nullptr, art, record);
}

void plyr_bleed_large_ext(rvpdata_plyr* record, s32 location, rvpdata_plyr* owner) {
  // can_bleed comes first, so a bleed that can't happen doesn't use up the gate.
  if (!can_bleed(record) || !take_bleed_gate(record)) return;
  s32 scripts[BLD_PATHS];
  for (s32 p = 0; p < BLD_PATHS; ++p) scripts[p] = script2(p);
  start_jobs(record, location, owner, scripts, BLD_PATHS);
}

void plyr_bleed_medium_cycle(rvpdata_plyr* record, s32 location) {
  if (!can_bleed(record) || !take_bleed_gate(record)) return;
  const s32 pattern = bleed_medium_pattern;
  bleed_medium_pattern = (bleed_medium_pattern + 1) % 3;
  start_jobs(record, location, record, kMedium[pattern], 7);
}

void plyr_bleed_small_cycle_ext(rvpdata_plyr* record, s32 location, rvpdata_plyr* owner) {
  if (!can_bleed(record) || !take_bleed_gate(record)) return;
  const s32 pattern = bleed_small_pattern;
  // Small bleeds cycle on their own counter but share the time gate with large and medium ones.
  bleed_small_pattern = (bleed_small_pattern + 1) % 3;
  start_jobs(record, location, owner, kSmall[pattern], 4);
}

f32 p_bleed() {
  rvproc* self = aproc;
  if (!self) return 1.0f;
  for (rvptr* n = first_rvptr(&self->data_list); n;) {
    // Taken before the job is handled, because the job may be destroyed below. The same holds for
    // the other list walks here.
    rvptr* next = next_rvptr(n);
    rvhdr* data = n->target;
    auto* job = reinterpret_cast<bleed_job*>(data);
    if (--job->countdown > 0) {
      n = next;
      continue;
    }
    rvobj* obj = bld_live_obj(job->obj);
    plyr_bld_data* block = block_of(job->bleeder);
    bld_poly* polys = bld_polys(block);
    // A hidden fighter loses the job for good; it is not paused.
    if (!obj || (obj->frame_flags & RVOBJ_HIDDEN) || !polys) {
      rvhdr_destroy(data);
      n = next;
      continue;
    }
    const s32 path = script_path(job->script);
    s32 found = -1;
    for (s32 u = 0; u < block->paths[path].target_count; ++u) {
      // Takes the first target along the path that lies on an accepted bone.
      if (location_accepts(job->location, polys[bld_path_target(block, path, u)].bone)) {
        found = u;
        break;
      }
    }
    // This is how the location limits a bleed: a start may queue every path, and those that don't
    // touch the location end here without blood.
    if (found < 0) {
      rvhdr_destroy(data);
      n = next;
      continue;
    }
    obj_spawn_bld(job->bleeder, nullptr, kScriptStreams, job->script, job->step, path, found,
                  nullptr, job->art, job->owner);
    const s32 delay = step_delay(job->script, job->step);
    if (delay < 0) {
      rvhdr_destroy(data);
    } else {
      job->countdown = delay;
      ++job->step;
    }
    n = next;
  }
  return 1.0f;
}

f32 p_pfx_bleed() {
  rvproc* self = aproc;
  if (!self) return 1.0f;
  for (rvptr* n = first_rvptr(&self->data_list); n;) {
    rvptr* next = next_rvptr(n);
    if (is_bld_effect(n->target)) do_pfx_bleed(as_pfx(n->target));
    n = next;
  }
  return 1.0f;
}

// Only the effects go. Queued jobs are on the other process and can still start new trickles, so a
// full stop must end them too.
void bld_destroy_trickles() {
  auto* process = reinterpret_cast<rvproc*>(item_check(&bleed_pfx_proc_item));
  if (!process) return;
  for (rvptr* n = first_rvptr(&process->data_list); n;) {
    rvptr* next = next_rvptr(n);
    if (is_bld_effect(n->target)) rvhdr_destroy(n->target);
    n = next;
  }
}

// ---- Effects and particles ---------------------------------------------------------------------

bld_effect* bld_effect_of(pfx* p) { return static_cast<bld_effect*>(pfx_user_data(p)); }

// The texture is part of the key, so one bone can carry several trickles with different art.
pfx* find_bld_effect(rvobj* obj, s32 bone, u32 art) {
  rvbone* b = obj ? obj_bone(obj, bone) : nullptr;
  if (!b) return nullptr;
  for (rvptr* n = first_rvptr(&b->bone_list); n; n = next_rvptr(n))
    if (is_bld_effect(n->target) && bld_effect_of(as_pfx(n->target))->art == art)
      return as_pfx(n->target);
  return nullptr;
}

// Aims a particle at a point on its triangle's exit edge and sets its velocity and travel time.
// Returns 0 when it must stop: off the path, too steep a climb, or too near the ground. Each
// successful aim also changes the particle's weights.
s32 obj_set_bld_vel(rvobj* obj, const RVVECTOR* pos, bld_particle* part, plyr_bld_data* block) {
  bld_poly* polys = bld_polys(block);
  const s32 target = bld_path_target(block, part->path, part->target);
  const s32 k = bld_path_edge(block, part->path, part->target);
  if (!polys || target < 0 || k < 0) {
    part->vel = {};
    part->time_to_edge = 0.0f;
    return 0;
  }
  const bld_poly& poly = polys[target];
  const bld_path_slot& slot = block->paths[part->path];
  // The bias pulls the aim towards the middle of the edge. Weights 0.2 and 0.8 put 20% on the
  // first corner; with a bias of 1 they become 1.2 and 1.8, which is 40%.
  const f32 a = part->w[0] + slot.edge_weight_bias, c = part->w[1] + slot.edge_weight_bias;
  RVVECTOR aim;
  const RVVECTOR& v0 = poly.v[k];
  const RVVECTOR& v1 = poly.v[(k + 1) % 3];
  aim.x = (v0.x * a + v1.x * c) / (a + c);
  aim.y = (v0.y * a + v1.y * c) / (a + c);
  aim.z = (v0.z * a + v1.z * c) / (a + c);
  RVVECTOR d;
  v3_sub_v3(&d, &aim, pos);
  const f32 len = std::sqrt(v3_dot_v3(&d, &d));
  f32 speed = slot.random_speed * part->w[2] + slot.base_speed;
  s32 result = 1;
  rvbone* bone = obj_bone(obj, poly.bone);
  f32 s = 0.0f;
  if (bone && len > 0.0f) {
    calc_bone_world_mat(obj, poly.bone);
    const RVMATRIX& m = bone->world;
    // The world y part of the unit direction: 1 is straight up, -1 straight down. It uses only the
    // y parts of the bone's axes, so no full transform is needed.
    s = (d.x * m.right.y + d.y * m.up.y + d.z * m.at.y) / len;
  }
  // Downhill runs faster, uphill slower. A speed of 0.02 becomes 0.04 straight down, and at s =
  // 0.5 it is 0.01, then 0.0035 after the uphill factor. The floor keeps the division by speed
  // below from hitting zero.
  speed = std::max(speed * (1.0f - s), 0.001f);
  if (s > 0.0f) {
    speed *= 0.35f;
    // Low first weights give up early: at 0.1 any s above 0.2 stops the particle.
    if (s > 2.0f * part->w[0]) result = 0;
  }
  if (bone) {
    RVVECTOR world;
    p3_x_mat(&world, pos, &bone->world);
    if (world.y < obj->ground_y + 0.2f) result = 0;
  }
  if (len > 0.0f) {
    scale_v3(&part->vel, &d, speed / len);
    // The cap makes a slow particle aim again after 30 ticks even if it hasn't reached the edge.
    part->time_to_edge = std::min(len / speed, 30.0f);
  } else {
    part->vel = {};
    part->time_to_edge = 0.0f;
  }
  // A particle that must stop does so at its next turn.
  if (result == 0) part->time_to_edge = 0.0f;
  // Mixes the three weights into new ones, keeping them below 1: 0.5, 0.7, 0.4 become 0.2, 0.1,
  // 0.6. No random call is made, so a follower that copied its leader's weights makes the same
  // choices and keeps to its track.
  part->w[0] += part->w[1];
  if (part->w[0] >= 1.0f) part->w[0] -= 1.0f;
  part->w[1] += part->w[2];
  if (part->w[1] >= 1.0f) part->w[1] -= 1.0f;
  part->w[2] += part->w[0];
  if (part->w[2] >= 1.0f) part->w[2] -= 1.0f;
  return result;
}

// Adds particles on one path triangle and returns how many were made. Without a leader each stream
// begins at seq 0 with random weights; with one, the new particles continue its sequence. A given
// start must be in the space of the triangle's bone; otherwise a random point on the triangle is
// used.
s32 obj_spawn_bld(rvpdata_plyr* bleeder, const bld_particle* leader, s32 streams, s32 script,
                  s32 step, s32 path, s32 target, const RVVECTOR* start, u32 art,
                  rvpdata_plyr* owner) {
  rvobj* obj = fighter_obj(bleeder);
  plyr_bld_data* block = block_of(bleeder);
  bld_poly* polys = bld_polys(block);
  const s32 t = bld_path_target(block, path, target);
  if (!obj || !polys || t < 0) return 0;
  const bld_poly& poly = polys[t];
  rvbone* bone = obj_bone(obj, poly.bone);
  if (!bone || !bone->local) return 0;
  const bld_parms* parms = &bleed_parms;
  // An effect found here keeps the owner it was made with, even if this call names another.
  pfx* p = find_bld_effect(obj, poly.bone, art);
  if (!p) p = make_bld_effect(obj, poly.bone, bone, art, owner, parms);
  if (!p) return 0;
  bld_effect* fx = bld_effect_of(p);
  const s32 capacity = std::min(fx->parms->capacity, BLD_EFFECT_CAPACITY);
  const s32 n = kScriptParticles;
  // The tick in which a particle is made counts towards its interval: interval 3 at game speed 1
  // leaves a wait of 2.
  const f32 wait = std::max(fx->parms->interval - game_speed, 0.0f);
  const f32 bias = block->paths[path].edge_weight_bias;
  s32 made = 0;
  for (s32 stream = 0; stream < streams; ++stream) {
    s32 seq = leader ? leader->seq : -1;
    s32 previous = -1;
    // Makes as many particles as intervals begin within this tick: at game speed 1, interval 2
    // gives one and interval 0.5 gives two.
    for (f32 running = 0.0f; fx->count < capacity && running < game_speed;
         running += fx->parms->interval) {
      if (++seq >= n) break;
      const s32 i = fx->count++;
      bld_particle& part = fx->part[i];
      part = {};
      part.seq = seq;
      part.wait = wait;
      part.target = target;
      part.script = script;
      part.step = step;
      part.path = path;
      for (s32 k = 0; k < 3; ++k) part.w[k] = leader ? leader->w[k] : frand(1.0f);
      if (start) {
        fx->pos[i] = *start;
      } else {
        const f32 a = part.w[0] + bias, b = part.w[1] + bias, c = part.w[2] + bias;
        const f32 sum = a + b + c;
        fx->pos[i].x = (poly.v[0].x * a + poly.v[1].x * b + poly.v[2].x * c) / sum;
        fx->pos[i].y = (poly.v[0].y * a + poly.v[1].y * b + poly.v[2].y * c) / sum;
        fx->pos[i].z = (poly.v[0].z * a + poly.v[1].z * b + poly.v[2].z * c) / sum;
      }
      fx->cell[i] = f32((16 * seq) / n);
      if (leader) {
        part.vel = leader->vel;
        // A follower takes over the leader's motion as it is; aiming afresh would change its
        // weights and part it from the track.
        part.time_to_edge = leader->time_to_edge;
      } else {
        obj_set_bld_vel(obj, &fx->pos[i], &part, block);
      }
      if (previous >= 0) fx->part[previous].flags |= BLD_PARTICLE_HAS_FOLLOWER;
      // The flag really means that no follower is still to be made, so setting it on the last
      // particle ends the chain at 16.
      if (seq == n - 1) part.flags |= BLD_PARTICLE_HAS_FOLLOWER;
      previous = i;
      ++made;
    }
  }
  return made;
}

void do_pfx_bleed(pfx* p) {
  bld_effect* fx = bld_effect_of(p);
  rvobj* obj = bld_live_obj(fx->obj);
  // An empty effect is destroyed here; a later spawn on the bone makes a new one.
  if (!obj || (obj->frame_flags & RVOBJ_HIDDEN) || fx->count == 0) {
    rvhdr_destroy(&p->hdr);
    return;
  }
  rvpdata_plyr* bleeder = nullptr;
  // The bleeder is found through the object, because fx->owner may be the other fighter.
  for (plyr_info_struct& info : g_game_info.players)
    if (info.obj.get() == obj) bleeder = info.pdata;
  if (!bleeder) {
    for (s32 n = 0; n < 2; ++n)
      if (rvpdata_plyr* r = get_plyr_pdata_plyr_num(n); r && fighter_obj(r) == obj) bleeder = r;
  }
  plyr_bld_data* block = block_of(bleeder);
  bld_poly* polys = bld_polys(block);
  rvbone* bone = obj_bone(obj, fx->bone);
  if (!polys || !bone) {
    rvhdr_destroy(&p->hdr);
    return;
  }
  // Particles appended during the loop lie beyond this mark and first move in the next pass.
  fx->made_this_pass = fx->count;
  for (s32 i = 0; i < fx->made_this_pass;) {
    bld_particle& part = fx->part[i];
    if (part.wait > 0.0f) {
      part.wait -= game_speed;
      ++i;
      continue;
    }
    if (!(part.flags & BLD_PARTICLE_HAS_FOLLOWER)) {
      part.flags |= BLD_PARTICLE_HAS_FOLLOWER;
      // Copied before the move, so the follower starts where its leader did, an interval later.
      const RVVECTOR at = fx->pos[i];
      const bld_particle copy = part;
      obj_spawn_bld(bleeder, &copy, 1, copy.script, copy.step, copy.path, copy.target, &at, fx->art,
                    fx->owner);
    }
    v3_add_v3_scaled(&fx->pos[i], &fx->pos[i], &part.vel, game_speed);
    part.time_to_edge -= game_speed;
    if (part.time_to_edge >= 0.0f) {
      ++i;
      continue;
    }
    bool end = false;
    const s32 t = bld_path_target(block, part.path, part.target);
    const s32 k = bld_path_edge(block, part.path, part.target);
    const bld_poly& poly = polys[t];
    // The 0.0005 is tolerance: with dist 0.1, a projection of 0.0996 already counts as crossed.
    // Otherwise a particle aimed exactly at the edge could stop just short of it.
    const bool crossed =
        k >= 0 && v3_dot_v3(&poly.edge[k].normal, &fx->pos[i]) + 0.0005f >= poly.edge[k].dist;
    if (!crossed) {
      end = obj_set_bld_vel(obj, &fx->pos[i], &part, block) == 0;
    } else {
      ++part.target;
      const s32 next_t = bld_path_target(block, part.path, part.target);
      if (next_t < 0 || bld_path_edge(block, part.path, part.target) < 0) {
        end = true;
      } else if (polys[next_t].bone == poly.bone) {
        // Triangles on the same bone share one space, so the position stays valid and only the aim
        // changes.
        end = obj_set_bld_vel(obj, &fx->pos[i], &part, block) == 0;
      } else {
        rvbone* to = obj_bone(obj, polys[next_t].bone);
        if (!to || !to->local) {
          end = true;
        } else {
          // Only the head carries the stream over. It starts a full new sequence there, which
          // grows its own followers; the others just vanish at the border, or each would start a
          // stream of its own.
          if (part.seq == 0 && bone->local) {
            calc_bone_world_mat(obj, fx->bone);
            calc_bone_world_mat(obj, polys[next_t].bone);
            RVVECTOR world, rel, local;
            p3_x_mat(&world, &fx->pos[i], &bone->world);
            v3_sub_v3(&rel, &world, &to->world.pos);
            // The inverse of the new bone's rotation: the transposed axes.
            local.x = v3_dot_v3(&rel, &to->world.right);
            local.y = v3_dot_v3(&rel, &to->world.up);
            local.z = v3_dot_v3(&rel, &to->world.at);
            const bld_particle copy = part;
            obj_spawn_bld(bleeder, nullptr, 1, copy.script, copy.step, copy.path, copy.target,
                          &local, fx->art, fx->owner);
          }
          remove_particle(fx, i);
          continue;
        }
      }
    }
    if (!end) {
      ++i;
      continue;
    }
    // One drip per stream, from the head. It must come before the removal, after which part refers
    // to a different particle.
    if (part.seq == 0 && !fx->parms->no_drip) drip(fx, bone, fx->pos[i], part);
    remove_particle(fx, i);
  }
  fx->made_this_pass = fx->count;
}
