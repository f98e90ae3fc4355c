// aram.cpp -- auxiliary memory as a host buffer with the console's stack allocator, and the
// virtual-memory range backed directly by low main memory.

#include "platform/aram.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdint>

#include "platform/os.h"

namespace {
// Auxiliary memory: static storage of the program image, touched only where it is used.
alignas(32) u8 g_aram[AR_SIZE];

u32* g_stack;       // lengths of the blocks handed out, most recent last
u32 g_stack_size;   // entries available
u32 g_stack_used;   // blocks handed out
u32 g_top;          // first free auxiliary address
bool g_initialised;

u32 g_vm_start, g_vm_size;
bool g_vm_ready;
void* g_vm_base;
u32 g_vm_mapped;
}  // namespace

u32 ARInit(u32* stack, u32 numEntries) {
  if (g_initialised) return AR_RESERVED;
  g_stack = stack;
  g_stack_size = stack ? numEntries : 0;
  g_stack_used = 0;
  g_top = AR_RESERVED;
  g_initialised = true;
  return AR_RESERVED;
}

u32 ARAlloc(u32 length) {
  BOOL level = OSDisableInterrupts();
  u32 addr = 0;
  u64 rounded = (u64(length) + 31) & ~u64(31);
  if (g_initialised && g_stack_used < g_stack_size && rounded <= AR_SIZE - g_top) {
    addr = g_top;
    g_top += static_cast<u32>(rounded);
    g_stack[g_stack_used++] = static_cast<u32>(rounded);
  }
  OSRestoreInterrupts(level);
  return addr;
}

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
  if (windowSize == 0 || aramStart < AR_RESERVED || u64(aramStart) + size > AR_SIZE) {
    OSReport("VMInit: auxiliary range 0x%x + 0x%x does not lie in auxiliary memory\n",
             aramStart, size);
    return FALSE;
  }
  g_vm_start = aramStart;
  g_vm_size = size;
  g_vm_ready = true;
  return TRUE;
}

void* VMAlloc(u32 virtualAddr, u32 size) {
  if (!g_vm_ready || size == 0 || size > g_vm_size) return nullptr;
  if (g_vm_base) return g_vm_mapped >= size ? g_vm_base : nullptr;
  // Prefer the console's own virtual addresses; any range below 2 GB serves as well.
  void* p = mmap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(virtualAddr)), size,
                 PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED || reinterpret_cast<std::uintptr_t>(p) != virtualAddr) {
    if (p != MAP_FAILED) munmap(p, size);
    p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) {
      OSReport("VMAlloc: no 0x%x bytes of low memory for virtual memory\n", size);
      return nullptr;
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  __lsan_register_root_region(p, size);
#endif
  g_vm_base = p;
  g_vm_mapped = size;
  return p;
}
