// aramblock.cpp -- auxiliary-memory blocks and the transfer-request pool.

#include "audio/hsl/aramblock_local.h"

#include <cstring>
#include <new>

#include "audio/hsl/extheap_local.h"
#include "audio/hsl/hsl_local.h"
#include "platform/os.h"

// Hands out reference-counted blocks of auxiliary memory and, apart from them, a fixed pool of
// transfer requests. A block starts empty with one reference and becomes ready by owning heap
// space or by borrowing addresses; the last Release runs FreeObject, which frees owned space
// before letting the parent go. The requests form a linked free list that hslArqRequest_Init has
// to build first. AddRef, Release and the pool functions work with interrupts off, so code running
// in an interrupt cannot find a count or the list half changed.
HSLGCN_ARamBlock* HSLGCN_ARamBlock::GetObject() {
  void* memory = hslAlloc(sizeof(HSLGCN_ARamBlock), "ARAM block");
  if (!memory) return nullptr;
  HSLGCN_ARamBlock* b = new (memory) HSLGCN_ARamBlock;
  b->refCount = 1;
  b->parent = nullptr;
  b->channelKind = 1;
  b->locked = 0;
  b->state = STATE_EMPTY;
  b->ownsAram = 0;
  b->sizePerBuffer = 0;
  b->address1 = b->address2 = 0;
  return b;
}

HSLGCN_ARamBlock* HSLGCN_ARamBlock::CreateBankBlock(u32 size) {
  HSLGCN_ARamBlock* b = GetObject();
  if (!b) return nullptr;
  const u32 address = ExternalHeap_Alloc(g_HSL_GCN_ARAM_Heap, size);
  if (!address) {
    // ownsAram is still 0 here, so this deletes the object without handing address 0 to the heap.
    b->Release();
    return nullptr;
  }
  b->address1 = address;
  b->sizePerBuffer = size;
  b->ownsAram = 1;
  b->state = STATE_READY;
  return b;
}

void HSLGCN_ARamBlock::FreeObject(HSLGCN_ARamBlock* block) {
  if (!block) return;
  block->FreeResources();
  if (block->parent) block->parent->Release();
  block->~HSLGCN_ARamBlock();
  hslFree(block);
}

void HSLGCN_ARamBlock::SetARamBuffers(u32 a1, u32 a2, u32 size) {
  // Frees space the block owned before; its address would be lost once the borrowed ones are
  // stored.
  FreeResources();
  address1 = a1;
  address2 = a2;
  sizePerBuffer = size;
  ownsAram = 0;
  state = STATE_READY;
}

void HSLGCN_ARamBlock::SetNumChannels(int n) { channelKind = n < 2 ? 1 : 2; }

void HSLGCN_ARamBlock::SetParent(HSLGCN_ARamBlock* p) {
  // The new reference is taken first, so setting the same parent again cannot drop its last
  // reference in between.
  if (p) p->AddRef();
  if (parent) parent->Release();
  parent = p;
}

void HSLGCN_ARamBlock::AddRef() {
  BOOL level = OSDisableInterrupts();
  refCount++;
  OSRestoreInterrupts(level);
}

void HSLGCN_ARamBlock::Release() {
  BOOL level = OSDisableInterrupts();
  const bool last = --refCount == 0;
  if (last && locked) {
    refCount = 1;  // keep it: its memory may still be in use
    OSRestoreInterrupts(level);
    HSL_INVARIANT_BROKEN("release of a locked auxiliary-memory block");
    return;
  }
  OSRestoreInterrupts(level);
  if (last) FreeObject(this);
}

void HSLGCN_ARamBlock::FreeResources() {
  if (ownsAram) {
    ExternalHeap_Free(g_HSL_GCN_ARAM_Heap, address1);
    if (channelKind == 2 && address2) ExternalHeap_Free(g_HSL_GCN_ARAM_Heap, address2);
  }
  ownsAram = 0;
  address1 = address2 = 0;
  sizePerBuffer = 0;
  state = STATE_EMPTY;
}

// ---- Transfer requests --------------------------------------------------------------------

namespace {
hslArqRequest g_requests[HSL_ARQ_REQUESTS];
hslArqRequest* g_free_requests;
int g_requests_out;
}  // namespace

void hslArqRequest_Init() {
  BOOL level = OSDisableInterrupts();
  g_free_requests = nullptr;
  // Counts down so that the list ends up in array order, with g_requests[0] handed out first.
  for (int i = HSL_ARQ_REQUESTS; i-- > 0;) {
    g_requests[i].nextFree = g_free_requests;
    g_free_requests = &g_requests[i];
  }
  g_requests_out = 0;
  OSRestoreInterrupts(level);
}

hslArqRequest* hslGetArqRequest() {
  BOOL level = OSDisableInterrupts();
  hslArqRequest* r = g_free_requests;
  if (r) {
    g_free_requests = r->nextFree;
    // nextFree must be read before this wipes it.
    std::memset(r, 0, sizeof *r);
    g_requests_out++;
  }
  OSRestoreInterrupts(level);
  return r;
}

void hslReturnArqRequest(hslArqRequest* r) {
  if (!r) return;
  BOOL level = OSDisableInterrupts();
  r->nextFree = g_free_requests;
  g_free_requests = r;
  g_requests_out--;
  OSRestoreInterrupts(level);
}

int hslArqRequestsInUse() {
  BOOL level = OSDisableInterrupts();
  const int n = g_requests_out;
  OSRestoreInterrupts(level);
  return n;
}

void i_ARQCALLBACK_ReturnArq(ARQRequest* request) {
  // The cast holds because arq is the first member of hslArqRequest.
  hslReturnArqRequest(reinterpret_cast<hslArqRequest*>(request));
}
