// listpool.cpp -- list pools with generation-checked ids and checked intrusive lists.

#include "audio/hsl/listpool_local.h"

#include <cstdint>

#include "audio/hsl/debug_local.h"

namespace {

constexpr u32 kStateShift = 30;
// State 1 in the top two bits marks an allocated node; freeing sets them back to 0.
constexpr u32 kStateAllocated = 1u << kStateShift;
// Ids leave the pool without the state bits, so node 3 in generation 2 has the id 0x00030002.
constexpr u32 kIdMask = (1u << kStateShift) - 1;

u16 generation(u32 id) { return static_cast<u16>(id & 0xFFFF); }
bool allocated(const ListNode* n) { return (n->id >> kStateShift) == 1; }

bool pool_ready(const ListPool* pool) { return pool && pool->nodes && pool->elementCount; }

// The address must lie in the node array and fall on a node boundary, so a pointer into the middle
// of a node is refused.
bool owns(const ListPool* pool, const ListNode* node) {
  return node >= pool->nodes && node < pool->nodes + pool->elementCount &&
         (reinterpret_cast<const u8*>(node) - reinterpret_cast<const u8*>(pool->nodes)) %
                 sizeof(ListNode) ==
             0;
}

// Writing through the back link updates either a list head or a neighbour's next field, without
// knowing which list it is. The node must be in a list, because prevNext is not tested here.
void unlink(ListNode* node) {
  *node->prevNext = node->next;
  if (node->next) node->next->prevNext = node->prevNext;
  node->next = nullptr;
  node->prevNext = nullptr;
}

// A node still in a list moves: it is taken out of that list first.
void take_out_for_insert(ListNode* node, const char* what) {
  if (node->prevNext) {
    hslDebugPrintf("%s: was in another list, performing REMOVE first\n", what);
    unlink(node);
  }
}

}  // namespace

u32 ListPoolMemorySize(u32 count, u32 elementSize) {
  return count * elementSize + count * static_cast<u32>(sizeof(ListNode));
}

void ListPoolAttach(ListPool* pool, void* memory, u32 count, u32 elementSize) {
  hslDebugPrintf("ListPoolAttach: %d elts of size %d at 0x%08x\n", static_cast<int>(count),
                 static_cast<int>(elementSize),
                 static_cast<u32>(reinterpret_cast<std::uintptr_t>(memory)));
  if (!pool) return;
  *pool = {};
  if (!memory || count == 0 || count > LIST_POOL_MAX_ELEMENTS) return;
  pool->elementSize = elementSize;
  pool->elementCount = count;
  pool->elements = static_cast<u8*>(memory);
  // The nodes start at count * elementSize, so that product has to leave them aligned for
  // pointers.
  pool->nodes = reinterpret_cast<ListNode*>(pool->elements + count * elementSize);
  // Nodes are pushed from the last index down, so the free list starts with index 0.
  for (u32 i = count; i-- > 0;) {
    ListNode* n = &pool->nodes[i];
    n->element = elementSize ? pool->elements + i * elementSize : nullptr;
    n->id = (i << 16) | 1;
    n->prevNext = nullptr;
    n->next = pool->freeList;
    pool->freeList = n;
  }
}

ListNode* ListNodeAlloc(ListPool* pool) {
  if (!pool_ready(pool) || !pool->freeList) {
    hslDebugPrintf("ListNodeAlloc no more nodes\n");
    return nullptr;
  }
  ListNode* n = pool->freeList;
  pool->freeList = n->next;
  n->next = nullptr;
  n->prevNext = nullptr;
  u32 id = n->id & kIdMask;
  // Generation 0 is kept out of use; otherwise the id of node 0 could be 0, which stands for no
  // node.
  if (generation(id) == 0) id |= 1;
  n->id = kStateAllocated | id;
  if (++pool->usedCount > pool->peakUsedCount) pool->peakUsedCount = pool->usedCount;
  return n;
}

void ListNodeFree(ListPool* pool, ListNode* node) {
  if (!pool_ready(pool) || !node || !owns(pool, node) || !allocated(node)) {
    hslDebugPrintf("ListNodeFree invalid Node 0x%08x\n",
                   static_cast<u32>(reinterpret_cast<std::uintptr_t>(node)));
    return;
  }
  // The free list reuses the next field, so a node left linked would lead a walk of its old list
  // into the free nodes.
  if (node->prevNext) {
    hslDebugPrintf("ListNodeFree: node 0x%08x still in a list, removing it\n",
                   static_cast<u32>(reinterpret_cast<std::uintptr_t>(node)));
    unlink(node);
  }
  // The generation runs from 1 to 0xFFFF and then returns to 1, so a stale id can match again only
  // after 65535 frees of the same node.
  u16 gen = static_cast<u16>(generation(node->id) + 1);
  if (gen == 0) gen = 1;
  // The mask keeps the index and clears the state: 0x40030002 becomes 0x00030003.
  node->id = (node->id & 0x3FFF0000u) | gen;
  node->next = pool->freeList;
  pool->freeList = node;
  pool->usedCount--;
}

ListNode* ListNodeFind(ListPool* pool, u32 id) {
  if (!pool_ready(pool)) return nullptr;
  // An id that still carries state bits gives an index of 0x4000 or more, which is past the
  // largest pool and so is refused.
  const u32 index = id >> 16;
  if (index >= pool->elementCount) {
    hslDebugPrintf("ListNodeFind: id %08x index %d exceeds pool size (%x)\n", id,
                   static_cast<int>(index), pool->elementCount);
    return nullptr;
  }
  ListNode* n = &pool->nodes[index];
  if (!allocated(n) || generation(n->id) != generation(id) || id == 0) return nullptr;
  return n;
}

// The state bits are stripped so that the result can be given to ListNodeFind.
u32 ListNodeID(ListPool* pool, ListNode* node) {
  if (!pool_ready(pool) || !node || !owns(pool, node)) return 0;
  return node->id & kIdMask;
}

bool ListNodeAllocated(const ListNode* node) { return node && allocated(node); }

void* ListNodeData(ListPool* pool, ListNode* node) {
  if (!pool_ready(pool) || !node || !owns(pool, node)) return nullptr;
  return node->element;
}

void ListInsert(List* list, ListNode* node) {
  if (!list || !node) return;
  if (*list == node) {
    hslDebugPrintf("ListInsert: node 0x%08x is already the head of the list\n",
                   static_cast<u32>(reinterpret_cast<std::uintptr_t>(node)));
    return;
  }
  take_out_for_insert(node, "ListInsert");
  node->next = *list;
  node->prevNext = list;
  // The old head is now reached through the new node's next field, so its back link has to move
  // there from the list head.
  if (*list) (*list)->prevNext = &node->next;
  *list = node;
}

void ListInsertAtTail(List* list, ListNode* node) {
  if (!list || !node) return;
  // The cursor stops at the link to the last node, or at the empty head, which lets a node that is
  // already the tail be recognised.
  ListNode** cursor = list;
  while (*cursor && (*cursor)->next) cursor = &(*cursor)->next;
  if (*cursor == node) {
    hslDebugPrintf("ListInsertAtTail: node 0x%08x is already the tail of the list\n",
                   static_cast<u32>(reinterpret_cast<std::uintptr_t>(node)));
    return;
  }
  take_out_for_insert(node, "ListInsertAtTail");
  // The node may have been the tail's neighbour: find the tail again.
  cursor = list;
  while (*cursor) cursor = &(*cursor)->next;
  node->next = nullptr;
  node->prevNext = cursor;
  *cursor = node;
}

ListNode* ListRemove(ListNode** cursor) {
  if (!cursor || !*cursor) return nullptr;
  ListNode* n = *cursor;
  // unlink writes through prevNext, so it must name the caller's link for that link to change.
  if (n->prevNext != cursor) {
    hslDebugPrintf("ListRemove: node 0x%08x has a broken back link, relinking\n",
                   static_cast<u32>(reinterpret_cast<std::uintptr_t>(n)));
    n->prevNext = cursor;
  }
  // The cursor's link now holds the following node, so repeated calls with the same cursor empty a
  // list.
  unlink(n);
  return n;
}

ListNode** ListNext(ListNode** cursor) { return cursor && *cursor ? &(*cursor)->next : nullptr; }
