// aram.cpp -- auxiliary memory as a host buffer with the console's stack allocator, and the
// virtual-memory range backed directly by low main memory.

#include "platform/aram.h"

#include <sys/mman.h>

#include "platform/sanitizer.h"

#if DF_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdint>
#include <cstring>

#include "platform/console_memory.h"
#include "platform/os.h"

namespace {
// Auxiliary memory: static storage of the program image, touched only where it is used.
alignas(32) u8 g_aram[AR_SIZE];

// The caller's array is kept by pointer, not copied, so it must stay alive as long as blocks are
// taken and freed.
u32* g_stack;      // lengths of the blocks handed out, most recent last
u32 g_stack_size;  // entries available
u32 g_stack_used;  // blocks handed out
u32 g_top;         // first free auxiliary address
bool g_initialised;

u32 g_vm_start, g_vm_size;
bool g_vm_ready;
// Set together with g_vm_mapped by the first successful VMAlloc; null means nothing is mapped yet.
void* g_vm_base;
u32 g_vm_mapped;
}  // namespace

u32 ARInit(u32* stack, u32 numEntries) {
  if (g_initialised) return AR_RESERVED;
  g_stack = stack;
  // A null stack counts as zero entries, so a later ARAlloc returns 0 instead of writing through
  // the null pointer.
  g_stack_size = stack ? numEntries : 0;
  g_stack_used = 0;
  g_top = AR_RESERVED;
  g_initialised = true;
  return AR_RESERVED;
}

u32 ARAlloc(u32 length) {
  BOOL level = OSDisableInterrupts();
  u32 addr = 0;
  // Rounding in 64 bits keeps a length near 4 GB from wrapping to a small one: 33 becomes 64,
  // while 0xFFFFFFFF becomes 0x100000000 and fails the size test below.
  u64 rounded = (u64(length) + 31) & ~u64(31);
  if (g_initialised && g_stack_used < g_stack_size && rounded <= AR_SIZE - g_top) {
    addr = g_top;
    g_top += static_cast<u32>(rounded);
    g_stack[g_stack_used++] = static_cast<u32>(rounded);
  }
  OSRestoreInterrupts(level);
  return addr;
}

// Blocks go back strictly last in, first out. With 64 and then 32 bytes taken from 0x4000 the top
// is 0x4060; the first call returns 0x4040, the second 0x4000. The length handed back is the
// rounded one.
u32 ARFree(u32* length) {
  BOOL level = OSDisableInterrupts();
  u32 addr = 0;
  if (g_initialised && g_stack_used > 0) {
    u32 len = g_stack[--g_stack_used];
    g_top -= len;
    addr = g_top;
    if (length) *length = len;
  }
  OSRestoreInterrupts(level);
  return addr;
}

BOOL ARCheckInit() { return g_initialised ? TRUE : FALSE; }
u32 ARGetSize() { return AR_SIZE; }
u32 ARGetBaseAddress() { return AR_RESERVED; }
u8* ARHostAddress(u32 addr) { return addr < AR_SIZE ? g_aram + addr : nullptr; }

BOOL VMInit(u32 windowSize, u32 aramStart, u32 size) {
  if (g_vm_ready) return TRUE;
  // The sum is made in 64 bits, so a start and size that together pass 4 GB are refused rather
  // than wrapping into range.
  if (windowSize == 0 || aramStart < AR_RESERVED || u64(aramStart) + size > AR_SIZE) {
    OSReport("VMInit: auxiliary range 0x%x + 0x%x does not lie in auxiliary memory\n", aramStart,
             size);
    return FALSE;
  }
  g_vm_start = aramStart;
  g_vm_size = size;
  g_vm_ready = true;
  return TRUE;
}

void* VMAlloc(u32 virtualAddr, u32 size) {
  if (!g_vm_ready || size == 0 || size > g_vm_size) return nullptr;
  // One mapping serves all calls: a later one gets the same base whatever address it names,
  // provided its size fits what the first call mapped.
  if (g_vm_base) return g_vm_mapped >= size ? g_vm_base : nullptr;
  // Prefer the console's own virtual addresses; any range below 2 GB serves as well.
  void* p = mmap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(virtualAddr)), size,
                 PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  // A kernel that does not know MAP_FIXED_NOREPLACE takes the address as a mere hint and may map
  // elsewhere; that mapping is given back before the second try.
  if (p == MAP_FAILED || reinterpret_cast<std::uintptr_t>(p) != virtualAddr) {
    if (p != MAP_FAILED) munmap(p, size);
    // The address has to be low because transfer requests carry main-memory addresses as u32,
    // which arq_transfer widens back into pointers.
    p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) {
      OSReport("VMAlloc: no 0x%x bytes of low memory for virtual memory\n", size);
      return nullptr;
    }
  }
#if DF_ADDRESS_SANITIZER
  // The leak checker does not scan mmap'd memory by itself, and would report blocks referenced
  // only from this range.
  __lsan_register_root_region(p, size);
#endif
  g_vm_base = p;
  g_vm_mapped = size;
  // Scripts loaded into the swappable heap hand their tables' addresses to commands.
  console_memory_add_window(p, size);
  return p;
}

// ---- Transfer queue ------------------------------------------------------------------------

namespace {
// One linked list per priority; an empty list has both head and tail null.
struct TransferQueue {
  ARQRequest* head[2];  // by priority: low, high
  ARQRequest* tail[2];
  bool serving;  // a post is serving the queue (its callbacks may post more)
  u64 done;
};
TransferQueue g_arq;

void arq_transfer(const ARQRequest* r) {
  const u32 aram_addr = r->type == ARQ_TYPE_MRAM_TO_ARAM ? r->dest : r->source;
  const u32 main_addr = r->type == ARQ_TYPE_MRAM_TO_ARAM ? r->source : r->dest;
  // The address is checked first, so the subtraction cannot wrap: at 0xFFFFE0 exactly 0x20 bytes
  // are left.
  if (aram_addr >= AR_SIZE || r->length > AR_SIZE - aram_addr || main_addr == 0) {
    OSReport(
        "ARQ: transfer of 0x%x bytes between 0x%08x and auxiliary 0x%08x refused: it leaves "
        "auxiliary memory\n",
        r->length, main_addr, aram_addr);
    return;
  }
  u8* main_mem = reinterpret_cast<u8*>(static_cast<std::uintptr_t>(main_addr));
  if (r->type == ARQ_TYPE_MRAM_TO_ARAM)
    std::memcpy(g_aram + aram_addr, main_mem, r->length);
  else
    std::memcpy(main_mem, g_aram + aram_addr, r->length);
}
}  // namespace

void ARQInit() {}

void ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, u32 source, u32 dest,
                    u32 length, ARQCallback callback) {
  BOOL level = OSDisableInterrupts();
  request->next = nullptr;
  request->owner = owner;
  request->type = type == ARQ_TYPE_ARAM_TO_MRAM ? ARQ_TYPE_ARAM_TO_MRAM : ARQ_TYPE_MRAM_TO_ARAM;
  // Anything but the high constant becomes low, so the priority is always a valid index into head
  // and tail.
  request->priority = priority == ARQ_PRIORITY_HIGH ? ARQ_PRIORITY_HIGH : ARQ_PRIORITY_LOW;
  request->source = source;
  request->dest = dest;
  request->length = static_cast<u32>((u64(length) + 31) & ~u64(31));
  request->callback = callback;
  const u32 p = request->priority;
  if (g_arq.tail[p])
    g_arq.tail[p]->next = request;
  else
    g_arq.head[p] = request;
  g_arq.tail[p] = request;
  // A post made inside a callback finds serving set, links its request and returns; the loop
  // already running further up the call stack picks it up.
  if (!g_arq.serving) {
    g_arq.serving = true;
    for (;;) {
      // The choice is made afresh each round, so a high request posted by a callback overtakes low
      // ones already waiting. With both lists empty the low head is null and ends the loop.
      const u32 q = g_arq.head[ARQ_PRIORITY_HIGH] ? ARQ_PRIORITY_HIGH : ARQ_PRIORITY_LOW;
      ARQRequest* r = g_arq.head[q];
      if (!r) break;
      // The request is unlinked before its callback runs and not touched afterwards, so the
      // callback may post the same record again.
      g_arq.head[q] = r->next;
      if (!r->next) g_arq.tail[q] = nullptr;
      arq_transfer(r);
      g_arq.done++;
      if (r->callback) r->callback(r);
    }
    g_arq.serving = false;
  }
  OSRestoreInterrupts(level);
}

u64 arq_host_transfers_done() {
  BOOL level = OSDisableInterrupts();
  const u64 n = g_arq.done;
  OSRestoreInterrupts(level);
  return n;
}
