// aramblock_local.h -- auxiliary-memory block objects (reference-counted owners of heap space,
// or borrowers of a parent's space) and the pool of transfer requests to auxiliary memory.
#pragma once

#include "platform/aram.h"
#include "platform/types.h"

class HSLGCN_ARamBlock {
 public:
  static constexpr u8 STATE_EMPTY = 2;
  static constexpr u8 STATE_READY = 1;

  // A new empty block with one reference, or null when memory runs out.
  static HSLGCN_ARamBlock* GetObject();
  // A block owning one buffer of size bytes of the sound heap in auxiliary memory, or null.
  static HSLGCN_ARamBlock* CreateBankBlock(u32 size);
  static void FreeObject(HSLGCN_ARamBlock* block);

  // Uses the given addresses without owning them.
  void SetARamBuffers(u32 address1, u32 address2, u32 size);
  void SetNumChannels(int n);  // below 2: one buffer, else two
  // Holds a reference on the new parent and gives the old one's back.
  void SetParent(HSLGCN_ARamBlock* parent);
  void AddRef();
  // Gives a reference back; the last frees owned memory, releases the parent and deletes the
  // object. Releasing a locked block is a broken invariant.
  void Release();
  // Frees owned memory and empties the block.
  void FreeResources();

  u32 Address(int channel) const { return channel ? address2 : address1; }
  u32 SizePerBuffer() const { return sizePerBuffer; }
  bool IsEmpty() const { return state == STATE_EMPTY; }
  void SetLocked(bool lock) { locked = lock; }

 private:
  s32 refCount;
  HSLGCN_ARamBlock* parent;
  u8 channelKind;  // 1 or 2 buffers
  u8 locked;
  u8 state;
  u8 ownsAram;
  u32 sizePerBuffer;
  u32 address1, address2;
};

// ---- Transfer requests --------------------------------------------------------------------
constexpr int HSL_ARQ_REQUESTS = 24;

struct hslArqRequest {
  ARQRequest arq;
  void* user;  // the stream buffer a transfer carries
  void* owner;
  hslArqRequest* nextFree;
};

void hslArqRequest_Init();
// A zeroed request, or null when all 24 are out.
hslArqRequest* hslGetArqRequest();
void hslReturnArqRequest(hslArqRequest* request);
// Transfer completions: return the request, or the request and the stream buffer it carried.
void i_ARQCALLBACK_ReturnArq(ARQRequest* request);
void i_ARQCALLBACK_ReturnArqAndUserStreamBuffer(ARQRequest* request);
// Requests out now, for tests.
int hslArqRequestsInUse();
