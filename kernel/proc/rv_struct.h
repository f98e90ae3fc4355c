// rv_struct.h -- managed objects: the managed header and its operation table, instance stamps,
// the pooled weak-list nodes and their lists, item handles and the master clean-up list.
#pragma once

#include "platform/console_memory.h"
#include "platform/types.h"

struct rvhdr;

// A type's static table of operations. Queries answer the object itself or null, so callers
// use them as typed downcasts. An object is destroyed only through `destroy`, which zeroes the
// stamp first, releases what the object owns and frees its memory. Tables of types that add
// operations (processes, sub-objects) begin with this one.
struct rv_vtbl {
  rvhdr* (*rvproc_query)(rvhdr* object);      // slot 0: is_rvproc or not_rvproc
  rvhdr* (*rvpdata_query)(rvhdr* object);     // slot 1: is_rvpdata or not_rvpdata
  rvhdr* (*rvsobj_query)(rvhdr* object);      // slot 2: is_rvsobj or not_rvsobj
  rvhdr* (*rvmaterial_query)(rvhdr* object);  // slot 3: not_rvmaterial everywhere
  void (*destroy)(rvhdr* object);             // slot 4
};

// The first two words of every managed object.
struct rvhdr {
  addr32<const rv_vtbl> vtbl;
  u32 instance;  // non-zero while the object lives; 0 from the start of its destructor
};
static_assert(sizeof(rvhdr) == 8);

// Any record that begins with an rvhdr, seen as its header.
template <class T>
inline rvhdr* as_rvhdr(T* p) {
  return reinterpret_cast<rvhdr*>(p);
}

// ---- Instance stamps --------------------------------------------------------------------
// Down-counter of stamps: a new object takes the counter's value minus one.
extern u32 global_instance_ctr;
// Writes a new stamp into a header's stamp word.
void rv_set_instance(u32* word);
// Kernel reset: when the counter has fallen below 2^31 it restarts at 0xF0000000, so stamps
// stay between 2^31 and 0xEFFFFFFF and are never 0.
void rv_rearm_instance_ctr();

// ---- Objects ----------------------------------------------------------------------------
// Allocates `size` bytes (header included) from the fixed-block heap of its size class (the
// wave heap above 4 KB), writes the table and a new stamp; the rest is not cleared. Null when
// no memory can be had (no stamp is taken then) or when size is below the header's.
rvhdr* get_rvhdr(const rv_vtbl* table, u32 size);
// Frees an object's memory to whichever heap holds it; destructors call it last.
void rvhdr_memfree(rvhdr* object);
// Calls the object's destructor through its table.
inline void rvhdr_destroy(rvhdr* object) { object->vtbl->destroy(object); }

// The generic managed block: answers no query; its destructor zeroes the stamp and frees it.
extern const rv_vtbl vtbl_rvhdr_generic;
rvhdr* get_rvhdr_generic(u32 size);
void vdestroy_rvhdr_generic(rvhdr* object);

rvhdr* is_rvproc(rvhdr* object);
rvhdr* not_rvproc(rvhdr* object);
rvhdr* is_rvpdata(rvhdr* object);
rvhdr* not_rvpdata(rvhdr* object);
rvhdr* is_rvsobj(rvhdr* object);
rvhdr* not_rvsobj(rvhdr* object);
rvhdr* not_rvmaterial(rvhdr* object);

// ---- Weak-list nodes and lists ----------------------------------------------------------
struct rvptr;
// A list is one word: its first node, null when empty.
typedef addr32<rvptr> rvlist;

constexpr u32 RVPTR_NOT_OWNS = 0x80000000u;  // flags: the node does not own its target

// A pooled 24-byte list node. Live while its target is non-null and still carries the stamp
// the node remembered; otherwise stale, and the walks that meet it drop it.
struct rvptr {
  addr32<rvhdr> target;  // the object (a raw block on the delayed-free list)
  rvlist next;           // null at the end
  rvlist prev;           // null at the head
  addr32<rvlist> list;   // the list word it is linked into; null while unlinked
  u32 stamp;             // the target's stamp when the node was made (a frame count on the
                         // delayed-free list)
  u32 flags;             // RVPTR_NOT_OWNS
};
static_assert(sizeof(rvptr) == 24);

// The node pool: rvptr_count nodes from the wave heap (reset_wave_mem), and the free list.
extern rvptr* rvptr_list;
extern u32 rvptr_count;
extern rvlist free_rvptrs;
// Clears every node and pushes them, in array order, onto the free list (the last node of the
// array is taken first).
void init_free_rvptrs(rvptr* pool, u32 count);
// Number of nodes on the free list (walks it).
u32 rvptr_free_count();

// True when the node's target is non-null and still carries the node's (non-zero) stamp.
bool rvptr_is_live(const rvptr* node);

// A free node for the object with its current stamp, unlinked, owning or not. Null when the
// pool is empty or the object is null.
rvptr* get_rvptr_owns_rvhdr(rvhdr* object);
rvptr* get_rvptr_not_owns_rvhdr(rvhdr* object);

// Link an unlinked node at the front of a list, before a linked node, or after one.
void insert_rvptr(rvptr* node, rvlist* list);
void insert_rvptr_before(rvptr* node, rvptr* other);
void append_rvptr_after(rvptr* node, rvptr* other);

// Unlink (when linked) and return to the pool. destroy_* first destroys an owned live target.
// The chain and list forms read each node's next before handling it; a list is left empty.
void discard_rvptr(rvptr* node);
void destroy_rvptr(rvptr* node);
void discard_rvptrs(rvptr* first);
void destroy_rvptrs(rvptr* first);
void discard_list(rvlist* list);
void destroy_list(rvlist* list);

// Put an object on a list: owning at the front, not owning at the front, owning at the end,
// owning after a node. Each returns the new node, or null (nothing changed) when the pool is
// empty.
rvptr* rv_insert(rvhdr* object, rvlist* list);
rvptr* rv_insert_no_own(rvhdr* object, rvlist* list);
rvptr* rv_append(rvhdr* object, rvlist* list);
rvptr* rv_append_after_rvptr(rvhdr* object, rvptr* node);

// The object's live node, unlinked but not freed, or null; _discard frees that node, _destroy
// destroys it (an owning node destroys the object).
rvptr* rv_pull(rvhdr* object, rvlist* list);
void rv_pull_discard(rvhdr* object, rvlist* list);
void rv_pull_destroy(rvhdr* object, rvlist* list);

// Walking: stale nodes met on the way are discarded.
rvptr* first_rvptr(rvlist* list);  // first live node or null
rvptr* next_rvptr(rvptr* node);    // next live node after `node`, or null
rvhdr* first_rvhdr(rvlist* list);  // first live object or null
rvptr* find_in_rvlist(rvhdr* object, rvlist* list);
// Calls fn with each live object. fn may destroy objects (their nodes go stale) but must not
// unlink or free the node it was called for.
void apply_to_rvlist(void (*fn)(rvhdr* object), rvlist* list);

// ---- Item handles -----------------------------------------------------------------------
// A weak handle {object, stamp}; empty is {null, 0}.
struct item {
  addr32<rvhdr> object;
  u32 stamp;
};
static_assert(sizeof(item) == 8);

// The object's stamp, read without assuming the object still lives (its block may be free).
u32 rv_read_instance(const rvhdr* object);

inline void item_set(item* it, rvhdr* object) {
  it->object = object;
  it->stamp = object ? object->instance : 0;
}
// The object while it still carries the item's stamp, else null.
inline rvhdr* item_check(const item* it) {
  rvhdr* o = it->object;
  return (o && it->stamp != 0 && rv_read_instance(o) == it->stamp) ? o : nullptr;
}
inline void item_clear(item* it) {
  it->object = nullptr;
  it->stamp = 0;
}
// Destroys a live object and clears the item; a stale item is left unchanged.
inline void item_destroy(item* it) {
  if (rvhdr* o = item_check(it)) {
    rvhdr_destroy(o);
    item_clear(it);
  }
}

// ---- The master clean-up list -----------------------------------------------------------
// Owning list on which new game objects, strings, pictures and lights are parked.
extern rvlist master_clean_up_list;
// One walk of the list, dropping the nodes of objects destroyed meanwhile; live objects stay.
void purge_master_clean_up_list();
