// rv_struct.cpp -- managed objects, instance stamps, the weak-list node pool and its lists,
// and the master clean-up list.

#include "kernel/proc/rv_struct.h"

#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"

// Creates stamped objects and the pooled list nodes that refer to them, so that a node can tell
// whether its target still exists. get_rvhdr picks a heap by size and stamps the block; take_node
// copies that stamp into a free node, which the insert and append calls link into a list. The
// generic destructor zeroes the stamp and leaves nodes elsewhere untouched; walks through
// first_rvptr and next_rvptr later return those stale nodes to the pool. init_free_rvptrs has to
// run first, since an empty pool yields no nodes.
u32 global_instance_ctr = 0;

rvptr* rvptr_list = nullptr;
u32 rvptr_count = 0;
rvlist free_rvptrs = nullptr;
rvlist master_clean_up_list = nullptr;

// ---- Stamps -----------------------------------------------------------------------------

void rv_set_instance(u32* word) { *word = --global_instance_ctr; }

void rv_rearm_instance_ctr() {
  // The initial 0 also counts as below the limit, so a first call here makes the next stamp
  // 0xEFFFFFFF.
  if (global_instance_ctr < 0x80000000u) global_instance_ctr = 0xF0000000u;
}

// A stale node's target may lie in a freed block; reading its stamp is the point of the test,
// so the read is kept out of the address sanitizer's view.
__attribute__((no_sanitize_address)) u32 rv_read_instance(const rvhdr* object) {
  return object->instance;
}

// ---- Objects ----------------------------------------------------------------------------

namespace {

constexpr hvMemFlags RVHDR_ALIGN = 4;  // 16-byte alignment

// Sizes round up to the next class: 65 bytes goes to fixed_block_32_heap, and 600 bytes to
// fixed_block_512_heap because no class ends between 512 and 2048.
_hvMemHeap* heap_for_size(u32 size) {
  if (size <= 64) return fixed_block_16_heap;
  if (size <= 128) return fixed_block_32_heap;
  if (size <= 256) return fixed_block_64_heap;
  if (size <= 512) return fixed_block_128_heap;
  if (size <= 2048) return fixed_block_512_heap;
  if (size <= 4096) return fixed_block_1024_heap;
  return wave_heap;
}

}  // namespace

rvhdr* get_rvhdr(const rv_vtbl* table, u32 size) {
  if (size < sizeof(rvhdr)) return nullptr;
  _hvMemHeap* heap = heap_for_size(size);
  // The fallback covers only a heap that does not exist; when an existing heap cannot supply the
  // block, the call returns null without trying wave_heap.
  if (!heap) heap = wave_heap;  // a mode without that fixed-block heap
  if (!heap) return nullptr;
  auto* object =
      static_cast<rvhdr*>(_hvMemMalloc(heap, size, RVHDR_ALIGN, "get_rvhdr", __FILE__, __LINE__));
  if (!object) return nullptr;
  object->vtbl = table;
  rv_set_instance(&object->instance);
  return object;
}

void rvhdr_memfree(rvhdr* object) { _hvMemFree(object); }

const rv_vtbl vtbl_rvhdr_generic = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                    vdestroy_rvhdr_generic};

rvhdr* get_rvhdr_generic(u32 size) { return get_rvhdr(&vtbl_rvhdr_generic, size); }

void vdestroy_rvhdr_generic(rvhdr* object) {
  // Zeroed before the free, so a node that still points at this block no longer matches whatever
  // the heap does with the memory.
  object->instance = 0;
  rvhdr_memfree(object);
}

rvhdr* is_rvproc(rvhdr* object) { return object; }
rvhdr* not_rvproc(rvhdr*) { return nullptr; }
rvhdr* is_rvpdata(rvhdr* object) { return object; }
rvhdr* not_rvpdata(rvhdr*) { return nullptr; }
rvhdr* is_rvsobj(rvhdr* object) { return object; }
rvhdr* not_rvsobj(rvhdr*) { return nullptr; }
rvhdr* not_rvmaterial(rvhdr*) { return nullptr; }

// ---- The node pool ----------------------------------------------------------------------

namespace {

void unlink(rvptr* node) {
  rvlist* list = node->list;
  // A null list word marks a node that is already unlinked, which lets callers unlink
  // unconditionally.
  if (!list) return;
  rvptr* prev = node->prev;
  rvptr* next = node->next;
  if (prev)
    prev->next = next;
  else
    *list = next;
  // Removing the head A of A, B sets the list word to B and B's prev to null, keeping the rule
  // that the head has no prev.
  if (next) next->prev = prev;
  node->prev = nullptr;
  node->next = nullptr;
  node->list = nullptr;
}

// Expects an unlinked node, because its links are overwritten here without repairing any
// neighbours.
void return_to_pool(rvptr* node) {
  node->target = nullptr;
  node->stamp = 0;
  node->list = &free_rvptrs;
  node->next = free_rvptrs;
  node->prev = nullptr;
  if (free_rvptrs) free_rvptrs->prev = node;
  free_rvptrs = node;
}

rvptr* take_node(rvhdr* object, u32 flags) {
  rvptr* node = free_rvptrs;
  if (!node || !object) return nullptr;
  free_rvptrs = node->next;
  if (free_rvptrs) free_rvptrs->prev = nullptr;
  node->target = object;
  node->next = nullptr;
  node->prev = nullptr;
  // The node still names free_rvptrs as its list. Left so, the unlink in insert_rvptr would see no
  // prev and no next and set free_rvptrs to null, losing the rest of the pool.
  node->list = nullptr;
  node->stamp = object->instance;
  node->flags = flags;
  return node;
}

}  // namespace

void init_free_rvptrs(rvptr* pool, u32 count) {
  rvptr_list = pool;
  rvptr_count = count;
  // Emptied before the loop, as return_to_pool writes to the old head's prev and would otherwise
  // touch a node of the previous pool.
  free_rvptrs = nullptr;
  for (u32 i = 0; i < count; ++i) {
    pool[i] = rvptr{};
    return_to_pool(&pool[i]);
  }
}

u32 rvptr_free_count() {
  u32 n = 0;
  for (rvptr* p = free_rvptrs; p; p = p->next) ++n;
  return n;
}

bool rvptr_is_live(const rvptr* node) {
  rvhdr* target = node->target;
  // The non-zero test matters because a destroyed object has stamp 0, which a node with stamp 0
  // would otherwise match.
  return target && node->stamp != 0 && rv_read_instance(target) == node->stamp;
}

rvptr* get_rvptr_owns_rvhdr(rvhdr* object) { return take_node(object, 0); }
rvptr* get_rvptr_not_owns_rvhdr(rvhdr* object) { return take_node(object, RVPTR_NOT_OWNS); }

// ---- Linking ----------------------------------------------------------------------------

void insert_rvptr(rvptr* node, rvlist* list) {
  unlink(node);
  node->list = list;
  node->prev = nullptr;
  node->next = *list;
  if (rvptr* head = *list) head->prev = node;
  *list = node;
}

void insert_rvptr_before(rvptr* node, rvptr* other) {
  // Unlinking comes before reading other->prev: if node already stood just before other, that prev
  // would be node itself and the list would loop.
  unlink(node);
  rvptr* prev = other->prev;
  node->list = other->list;
  node->prev = prev;
  node->next = other;
  if (prev)
    prev->next = node;
  else if (rvlist* list = other->list)
    *list = node;
  other->prev = node;
}

void append_rvptr_after(rvptr* node, rvptr* other) {
  unlink(node);
  rvptr* next = other->next;
  node->list = other->list;
  node->prev = other;
  node->next = next;
  // The list word needs no update, since a node placed after another can never become the head.
  if (next) next->prev = node;
  other->next = node;
}

// ---- Releasing --------------------------------------------------------------------------

void discard_rvptr(rvptr* node) {
  node->target = nullptr;
  unlink(node);
  return_to_pool(node);
}

void destroy_rvptr(rvptr* node) {
  // Unlinked before the destructor runs, so the target's clean-up no longer meets this node on the
  // list. It returns to the pool only afterwards, so the destructor cannot be handed the same node
  // for something else.
  unlink(node);
  rvhdr* target = node->target;
  if (target && !(node->flags & RVPTR_NOT_OWNS) && node->stamp != 0 &&
      rv_read_instance(target) == node->stamp)
    rvhdr_destroy(target);
  return_to_pool(node);
}

void discard_rvptrs(rvptr* first) {
  for (rvptr* node = first; node;) {
    // Read first because return_to_pool reuses next as the free-list link; following it afterwards
    // would walk into the pool.
    rvptr* next = node->next;
    discard_rvptr(node);
    node = next;
  }
}

void destroy_rvptrs(rvptr* first) {
  for (rvptr* node = first; node;) {
    rvptr* next = node->next;
    destroy_rvptr(node);
    node = next;
  }
}

void discard_list(rvlist* list) {
  discard_rvptrs(*list);
  *list = nullptr;
}

void destroy_list(rvlist* list) {
  destroy_rvptrs(*list);
  *list = nullptr;
}

// ---- Objects on lists -------------------------------------------------------------------

rvptr* rv_insert(rvhdr* object, rvlist* list) {
  rvptr* node = get_rvptr_owns_rvhdr(object);
  if (node) insert_rvptr(node, list);
  return node;
}

rvptr* rv_insert_no_own(rvhdr* object, rvlist* list) {
  rvptr* node = get_rvptr_not_owns_rvhdr(object);
  if (node) insert_rvptr(node, list);
  return node;
}

rvptr* rv_append(rvhdr* object, rvlist* list) {
  rvptr* node = get_rvptr_owns_rvhdr(object);
  if (!node) return nullptr;
  rvptr* last = *list;
  // An empty list has no node to append after, so the new node goes in as head.
  if (!last) {
    insert_rvptr(node, list);
    return node;
  }
  while (rvptr* next = last->next) last = next;
  // The search for the end follows raw links, so it may stop at a stale node; that is still a
  // valid neighbour to link to.
  append_rvptr_after(node, last);
  return node;
}

rvptr* rv_append_after_rvptr(rvhdr* object, rvptr* after) {
  rvptr* node = get_rvptr_owns_rvhdr(object);
  if (node) append_rvptr_after(node, after);
  return node;
}

// The node keeps its target, stamp and flags, so the caller can relink it or must hand it back
// through discard_rvptr or destroy_rvptr.
rvptr* rv_pull(rvhdr* object, rvlist* list) {
  rvptr* node = find_in_rvlist(object, list);
  if (node) unlink(node);
  return node;
}

void rv_pull_discard(rvhdr* object, rvlist* list) {
  if (rvptr* node = rv_pull(object, list)) discard_rvptr(node);
}

void rv_pull_destroy(rvhdr* object, rvlist* list) {
  if (rvptr* node = rv_pull(object, list)) destroy_rvptr(node);
}

// ---- Walking ----------------------------------------------------------------------------

rvptr* first_rvptr(rvlist* list) {
  rvptr* node = *list;
  while (node && !rvptr_is_live(node)) {
    discard_rvptr(node);
    // Discarding the head moved the list word on, so it is read again; each round removes one node
    // and the loop ends.
    node = *list;
  }
  return node;
}

rvptr* next_rvptr(rvptr* node) {
  rvptr* next = node->next;
  while (next && !rvptr_is_live(next)) {
    // Saved before the discard, which overwrites next's own link.
    rvptr* after = next->next;
    discard_rvptr(next);
    next = after;
  }
  return next;
}

rvhdr* first_rvhdr(rvlist* list) {
  rvptr* node = first_rvptr(list);
  return node ? node->target.get() : nullptr;
}

// Comparing only live nodes keeps a stale node from matching a new object that was allocated at
// the same address.
rvptr* find_in_rvlist(rvhdr* object, rvlist* list) {
  for (rvptr* node = first_rvptr(list); node; node = next_rvptr(node))
    if (node->target.get() == object) return node;
  return nullptr;
}

void apply_to_rvlist(void (*fn)(rvhdr* object), rvlist* list) {
  // The following node is looked up after fn returns, so objects fn destroys further along are
  // skipped and their nodes dropped.
  for (rvptr* node = first_rvptr(list); node; node = next_rvptr(node)) fn(node->target);
}

void purge_master_clean_up_list() {
  // The body is empty because the walk itself does the work: first_rvptr and next_rvptr discard
  // the stale nodes they pass.
  for (rvptr* node = first_rvptr(&master_clean_up_list); node; node = next_rvptr(node)) {
  }
}
