// sever.cpp -- severing a limb: the limb object over the body's limb matrix, the transfer of the
// limb's bone trees from the body, re-rooting at the limb's root, pivots, and the character
// extras (eye effects, arm chains with cloth).

#include "scene/limbs/limbs_local.h"

#include "kernel/proc/rv_mem.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/art/art.h"
#include "scene/cloth/cloth.h"
#include "scene/pipes/pipes.h"

// clang-format off
const s32 limb_root_bids[LIMB_COUNT] = {16, 25, 21, 17, 24, 20, 15, 8, 5, 2, 7, 4, 1, 0, 3};

namespace {
constexpr s32 E = LIMB_LIST_END;
const s32 kNone[] = {E};
const s32 kBelow2[] = {1, E}, kBelow3[] = {2, E}, kBelow5[] = {4, E}, kBelow6[] = {5, E};
const s32 kBelow8[] = {7, E}, kBelow9[] = {8, E}, kBelow11[] = {10, E}, kBelow12[] = {11, E};
const s32 kBelow13[] = {9, 12, E}, kBelow14[] = {0, 3, 6, E};

const s32 kMeat0[] = {19, 156, E};
const s32 kMeat1[] = {29, 39, E};
const s32 kMeat2[] = {38, 49, 29, 39, E};
const s32 kMeat3[] = {48, 158, 68, 49, E};
const s32 kMeat4[] = {59, 69, E};
const s32 kMeat5[] = {68, 79, 59, 69, E};
const s32 kMeat6[] = {78, 157, 68, 79, E};
const s32 kMeat7[] = {89, 99, E};
const s32 kMeat8[] = {98, 109, 89, 99, E};
const s32 kMeat9[] = {108, 149, 98, 109, E};
const s32 kMeat10[] = {119, 129, E};
const s32 kMeat11[] = {128, 139, 119, 129, E};
const s32 kMeat12[] = {138, 148, 128, 139, E};
const s32 kMeat13[] = {147, 159, 108, 149, 138, 148, E};
const s32 kMeat14[] = {159, 147, 19, 156, 48, 158, 78, 157, E};
}  // namespace

const s32* const limb_children_table[LIMB_COUNT] = {
    kNone, kNone, kBelow2, kBelow3, kNone, kBelow5, kBelow6, kNone,
    kBelow8, kBelow9, kNone, kBelow11, kBelow12, kBelow13, kBelow14};
const s32* const limb_meats_mat_id_tbl[LIMB_COUNT] = {
    kMeat0, kMeat1, kMeat2, kMeat3, kMeat4, kMeat5, kMeat6, kMeat7,
    kMeat8, kMeat9, kMeat10, kMeat11, kMeat12, kMeat13, kMeat14};
const s32 limb_meat_chunk_list[] = {19, 29, 38, 39, 48, 49, 59, 68, 69, 78, 79, 89, 98, 99,
                                    108, 109, 119, 128, 129, 138, 139, 147, 148, 149, 156, 157,
                                    158, 159, E};
// clang-format on

const char* const limb_eye_effects[2] = {"eyelt", "eyert"};

namespace {

// ---- Moving bones into the limb object --------------------------------------------------------

// A bone of the body (with its next siblings when it gets a parent) and everything below it move
// into the limb object: the limb object gets a copy of each bone over the same local matrix, in
// the same slot, and the body's bone drops out of the body's animation and hierarchy update.
void xfer_bone_tree_from_obj_to_limb_obj(rvbone* first, rvbone* parent, rvobj* limb) {
  for (rvbone* bone = first; bone; bone = parent ? bone->next_sibling.get() : nullptr) {
    if (!bone->local) continue;
    // A copying bone follows its source's counterpart. One whose source did not come along first
    // (fighter skeletons list sources before their copies) stays an ordinary bone.
    rvbone* source = bone->copy_source;
    rvbone* counterpart = source ? obj_bone(limb, source->index) : nullptr;
    const s32 i = bone->index;
    if (i < 0 || i >= limb->bone_count || limb->bones.get()[i]) continue;
    rvbone* copy = alloc_bone();
    if (!copy) continue;
    const s32 tick = copy->last_pose_tick;
    *copy = *bone;
    copy->index = i;
    copy->rot_weight = copy->pos_weight = 0.0f;
    copy->last_pose_tick = tick;
    copy->parent = copy->next_sibling = copy->first_child = nullptr;
    copy->next_copy = copy->copy_source = nullptr;
    copy->flags &= u8(~(RVBONE_LOCAL_ELSEWHERE | RVBONE_SKIP));
    copy->bone_list = nullptr;
    limb->bones.get()[i] = copy;
    if (counterpart) rvbone_insert_child_of_clone_parent(copy, counterpart);
    if (parent)
      rvbone_insert_child_of_parent(copy, parent);
    else
      limb->root_bone = i;
    rvbone_remove(bone);
    xfer_bone_tree_from_obj_to_limb_obj(bone->first_child, copy, limb);
  }
}

// Steps 1 and 2 for one limb: it joins the limb object's slots and the severed mask, and the first
// posed bone of the limb found breadth first from the body's root moves with its tree.
void scan_tree_to_xfer_bone_tree_from_obj_to_limb_obj(rvobj* body, rvobj* limb, limbset* limbs,
                                                      s32 n) {
  if (limb->limb_slot_count < RVOBJ_MAX_LIMB_SLOTS)
    limb->limb_slots.get()[limb->limb_slot_count++] = n;
  limbs->severed_mask |= 1u << n;

  rvbone* queue[RVBONE_MAX_BONES];
  s32 queued = 0;
  for (rvbone* b = obj_bone(body, body->root_bone); b && queued < RVBONE_MAX_BONES;
       b = b->next_copy)
    queue[queued++] = b;
  for (s32 q = 0; q < queued; ++q) {
    rvbone* bone = queue[q];
    if (!bone->local) continue;
    if (bone->limb == n) {
      xfer_bone_tree_from_obj_to_limb_obj(bone, nullptr, limb);
      return;
    }
    for (rvbone* c = bone->first_child; c && queued < RVBONE_MAX_BONES; c = c->next_sibling)
      queue[queued++] = c;
  }
}

template <class F>
void for_each_limb_below(s32 n, F fn) {
  for (const s32* c = limb_children_table[n]; *c != LIMB_LIST_END; ++c) fn(*c);
}

// Limb n moves into the limb object; with children, the limbs below it follow: the limbs
// directly below, then theirs, then all of each one's below that.
void move_bones_from_obj_to_limbobj(rvobj* body, rvobj* limb, limbset* limbs, s32 n,
                                    bool with_children) {
  scan_tree_to_xfer_bone_tree_from_obj_to_limb_obj(body, limb, limbs, n);
  if (!with_children) return;
  for_each_limb_below(
      n, [&](s32 c) { scan_tree_to_xfer_bone_tree_from_obj_to_limb_obj(body, limb, limbs, c); });
  for_each_limb_below(n, [&](s32 c) {
    for_each_limb_below(
        c, [&](s32 g) { scan_tree_to_xfer_bone_tree_from_obj_to_limb_obj(body, limb, limbs, g); });
  });
  for_each_limb_below(n, [&](s32 c) {
    for_each_limb_below(c, [&](s32 g) {
      for_each_limb_below(
          g, [&](s32 h) { move_bones_from_obj_to_limbobj(body, limb, limbs, h, true); });
    });
  });
}

// ---- Character extras -------------------------------------------------------------------------

void reset_eye_effects(s32 player_index) {
  for (const char* name : limb_eye_effects)
    reset_effect_ppfx(find_pfx_by_name_by_bankowner(name, 1 << player_index));
}

// An arm chain of the chain character: a cloth model hung from the limb object's arm bone in
// place of the limb's own chain bones, starting where those bones were.
struct arm_chain {
  s32 first_bone;  // the limb's chain bones: six from here
  s32 hang_bone;   // the arm bone the chain hangs from
};
constexpr arm_chain kArmChains[] = {{113, 22}, {96, 23}};
constexpr s32 kChainLinks = 6;
const s32 kChainTags[] = {22, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0};
const cloth_param_row kChainCloth[kChainLinks] = {
    {12, 0.25f, 0.5f, 0.7f, 0, 0, 0, 0, 0, 0}, {13, 0.22f, 0.5f, 0.7f, 0, 0, 0, 0, 0, 0},
    {14, 0.19f, 0.5f, 0.7f, 0, 0, 0, 0, 0, 0}, {15, 0.16f, 0.5f, 0.7f, 0, 0, 0, 0, 0, 0},
    {16, 0.13f, 0.5f, 0.7f, 0, 0, 0, 0, 0, 0}, {17, 0.1f, 0.5f, 0.7f, 0, 0, 0, 0, 0, 0}};

void hang_arm_chain(rvobj* body, rvobj* limb, s32 player, const arm_chain& c) {
  rvobj* chain = load_named_model_for_player("ARMCHAIN", player, limb->id, 0);
  if (!chain) return;
  insert_fgnd_rvobj(chain);
  specskin_initialize_clump(chain->clump[0]);
  chain->light_flags = body->light_flags;
  rv_insert(as_rvhdr(chain), &body->attachments);
  update_rvobj(chain);
  build_bones_tbl(chain, kChainTags);
  start_cloth_bones(chain);
  cloth_bones_init_by_tbl(chain, kChainCloth, kChainLinks);

  const rvbone* hang = obj_bone(body, c.hang_bone);
  *chain->matrix = hang ? hang->world : *body->matrix;
  RwMatrixUpdate(reinterpret_cast<RwMatrix*>(chain->matrix.get()));
  RwFrameUpdateObjects(chain->frame);
  auto glue = SERVICE(limbs_services, es_fake_bone_matcher);
  glue(chain, limb, c.hang_bone, nullptr, nullptr, nullptr, 1, 0.0f);
  for (s32 i = 0; i < kChainLinks; ++i) {
    rvbone* link = obj_bone(chain, 1 + i);
    const rvbone* was = obj_bone(body, c.first_bone + i);
    if (!link || !was) continue;
    link->world = was->world;
    if (link->local && was->built_local) *link->local = *was->built_local;
    const rvbone* limb_bone = obj_bone(limb, c.first_bone + i);
    cloth_bone* to = link->cloth;
    const cloth_bone* from = limb_bone ? limb_bone->cloth.get() : nullptr;
    if (to && from) {
      to->rest_target = from->rest_target;
      to->pos = from->pos;
      to->vel = from->vel;
    }
  }
}

void start_extras(rvobj* body, rvobj* limb, s32 n, const limb_player& p) {
  if (p.character == CHARACTER_EYE_EFFECTS && n == 0) reset_eye_effects(p.index);
  if (p.character != CHARACTER_ARM_CHAINS || p.alt_costume) return;
  if (limb->limb_slot_count <= 1 && n != 5 && n != 2) return;
  for (const arm_chain& c : kArmChains) {
    if (!obj_bone(limb, c.first_bone)) continue;
    obj_set_bone_collapse_flag(limb, c.first_bone);
    hang_arm_chain(body, limb, p.index, c);
  }
}

// Keeps the frame's origin where it is while the position comes to refer to the pivot.
void set_pivot(rvobj* limb, const RVVECTOR& pivot) {
  RVVECTOR turned, origin = limb->pos;
  if (limb->extra & RVOBJ_PIVOT) {
    v3_x_mat(&turned, &limb->pivot, limb->matrix);
    v3_sub_v3(&origin, &limb->pos, &turned);
  }
  limb->pivot = pivot;
  limb->extra |= RVOBJ_PIVOT;
  v3_x_mat(&turned, &pivot, limb->matrix);
  v3_add_v3(&limb->pos, &origin, &turned);
}

}  // namespace

rvobj* obj_sever_limb(rvobj* body, s32 n, const RVVECTOR* pivots, s32 with_children) {
  if (n < 0 || n >= LIMB_COUNT) return nullptr;
  const s32 player = get_player_number(body);
  const s32 id = player == 0   ? RVOBJ_ID_LIMB_1
                 : player == 1 ? RVOBJ_ID_LIMB_2
                               : RVOBJ_ID_LIMB_OTHER;
  rvsobj* skin = obj_first_sobj(body);
  if (!skin) return nullptr;
  skin->render |= RVSOBJ_NO_CULL;  // the limb's vertices may leave the body's bound
  limbset* limbs = skin->limbs;
  if (!limbs) return nullptr;

  rvobj* limb = get_rvobj_frame(id, nullptr);
  if (!limb) return nullptr;
  item_set(&limb->source, as_rvhdr(body));
  limb->ground_pass |= RVOBJ_SEVERED_LIMB;
  limb->frame_flags =
      u8((limb->frame_flags & ~RVOBJ_FLIPPED) | (body->frame_flags & RVOBJ_FLIPPED) | RVOBJ_HIDDEN);
  auto* slots = static_cast<s32*>(get_mem(RVOBJ_MAX_LIMB_SLOTS * sizeof(s32)));
  auto* table =
      static_cast<addr32<rvbone>*>(get_mem(u32(body->bone_count) * sizeof(addr32<rvbone>)));
  limb->limb_slots = slots;
  limb->bones = table;
  if (!slots || (!table && body->bone_count > 0) ||
      !rv_insert_no_own(as_rvhdr(skin), &limb->sobjs)) {
    destroy_rvobj(limb);
    return nullptr;
  }
  for (s32 i = 0; i < body->bone_count; ++i) table[i] = nullptr;
  limb->bone_count = body->bone_count;
  limb->flip_bones = body->flip_bones;
  limb->matrix = &limbs->limb[n];

  move_bones_from_obj_to_limbobj(body, limb, limbs, n, with_children != 0);

  limb->pos = body->pos;
  limb->pos_vel = body->pos_vel;
  limb->ang = body->ang;
  limb->ang_vel = body->ang_vel;
  limb->scale = body->scale;
  limbs->limb[n] = *body->matrix;

  limb->root_bone = limb_root_bids[n];
  if (rvbone* root = obj_bone(limb, limb->root_bone); root && root->local) {
    bone_make_parents_my_children(root);
    RVVECTOR joint;
    v3_x_mat(&joint, &root->local->pos, &limbs->limb[n]);
    v3_add_v3(&limb->pos, &limb->pos, &joint);
    root->offset = {0.0f, 0.0f, 0.0f};
    mat_to_quat(&root->local_rot, root->local);
    update_rvobj(limb);
    limb->root_bone = root->index;
    update_bone_hierarchy(limb);
  }
  if (pivots) set_pivot(limb, pivots[n]);

  insert_fgnd_rvobj(limb);
  limb->motion |= RVOBJ_POS_SET;
  insert_bone_hierarchy_rvobj(limb);

  if (player >= 0) start_extras(body, limb, n, player_view(player));
  return limb;
}
