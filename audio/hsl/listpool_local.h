// listpool_local.h -- list pools: fixed pools of records, each with a node that links it into
// intrusive doubly linked lists and carries an id, (index << 16) | generation, whose generation
// moves on at every free so that a stale id finds nothing.
#pragma once

#include "platform/types.h"

struct ListNode {
  void* element;  // the record; null in pools of element size 0
  ListNode* next;
  ListNode** prevNext;  // the link that points at this node; null while in no list
  u32 id;               // state (top two bits), index (14 bits), generation (low 16 bits)
};

struct ListPool {
  u32 elementSize;
  u32 elementCount;
  u8* elements;
  ListNode* nodes;  // right after the elements
  ListNode* freeList;
  u32 usedCount;
  u32 peakUsedCount;
};

// A list is a pointer to its first node; a cursor points at a link (the list head or a node's
// next field).
typedef ListNode* List;

constexpr u32 LIST_POOL_MAX_ELEMENTS = 1u << 14;

// Bytes of memory a pool of count elements of elementSize needs (elements, then nodes).
u32 ListPoolMemorySize(u32 count, u32 elementSize);
// Lays the pool over memory (ListPoolMemorySize bytes): every node free, generation 1, in index
// order. At most LIST_POOL_MAX_ELEMENTS elements.
void ListPoolAttach(ListPool* pool, void* memory, u32 count, u32 elementSize);
// The first free node, allocated; null when none is left.
ListNode* ListNodeAlloc(ListPool* pool);
// Frees an allocated node of the pool (unlinking it, with a report, if still in a list); its
// generation moves on. Anything else is reported and ignored.
void ListNodeFree(ListPool* pool, ListNode* node);
// The allocated node with this id, or null.
ListNode* ListNodeFind(ListPool* pool, u32 id);
u32 ListNodeID(ListPool* pool, ListNode* node);
// True while the node is allocated.
bool ListNodeAllocated(const ListNode* node);
void* ListNodeData(ListPool* pool, ListNode* node);

void ListInsert(List* list, ListNode* node);  // at the head
void ListInsertAtTail(List* list, ListNode* node);
// Unlinks the node the cursor points at and returns it (null for an empty cursor).
ListNode* ListRemove(ListNode** cursor);
// The cursor after the node the cursor points at.
ListNode** ListNext(ListNode** cursor);
