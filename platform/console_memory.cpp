// console_memory.cpp -- reserves console main memory below 4 GB and runs threads on low stacks.

#include "platform/console_memory.h"
#include "platform/console_words.h"

#include "platform/os.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/sanitizer.h"

#if DF_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>

// The game's main thread is one of ours (console_run_on_low_stack), and SDL frees the error
// buffer it keeps for each thread only for the threads it made itself: the leak checker ignores
// that buffer in every program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }
#endif

#include <cstdio>
#include <cstdlib>

void os_adopt_main_thread();  // os.cpp

namespace {
u8* g_lo;
u8* g_hi;

constexpr std::uintptr_t kFourGB = std::uintptr_t(1) << 32;

[[noreturn]] void refuse(const char* what, const void* where) {
  std::fprintf(stderr,
               "duelforge: %s lies at %p, above 4 GB; the game keeps addresses in 32-bit words "
               "and cannot run like this.\n",
               what, where);
  os_host_exit_now(1);
}

// Maps size bytes of zeroed memory below 2 GB (MAP_32BIT), or null.
void* map_low(std::size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_32BIT, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

int g_static_probe;
// The stack of the thread running on a low stack, while it runs.
u8* g_stack_lo;
u8* g_stack_hi;
// The window of virtual memory the auxiliary memory's pages are mapped into.
u8* g_window_lo;
u8* g_window_hi;
}  // namespace

// The linker's marks around the program image (non-PIE: below 4 GB).
extern "C" char __executable_start[];

void console_address_too_high(const void* p) {
  std::fprintf(stderr, "duelforge: address %p does not fit in a 32-bit word\n", p);
  os_host_abort();
}

void console_memory_init() {
  if (g_lo) return;
  // The program image (code and static data) must lie low: the build links it non-PIE.
  if (reinterpret_cast<std::uintptr_t>(&console_memory_init) >= kFourGB)
    refuse("the program's code", reinterpret_cast<const void*>(&console_memory_init));
  if (reinterpret_cast<std::uintptr_t>(&g_static_probe) >= kFourGB)
    refuse("the program's static data", &g_static_probe);
  void* p = map_low(CONSOLE_MAIN_MEMORY_SIZE);
  if (!p) {
    std::fprintf(stderr, "duelforge: could not reserve %u MB of console memory below 4 GB\n",
                 CONSOLE_MAIN_MEMORY_SIZE >> 20);
    os_host_exit_now(1);
  }
  if (reinterpret_cast<std::uintptr_t>(p) + CONSOLE_MAIN_MEMORY_SIZE > kFourGB)
    refuse("console memory", p);
  g_lo = static_cast<u8*>(p);
  g_hi = g_lo + CONSOLE_MAIN_MEMORY_SIZE;
#if DF_ADDRESS_SANITIZER
  // Records in console memory hold host allocations (thread records, say): the leak checker
  // must see them as references.
  __lsan_register_root_region(p, CONSOLE_MAIN_MEMORY_SIZE);
#endif
}

void console_memory_add_window(void* lo, u32 size) {
  g_window_lo = static_cast<u8*>(lo);
  g_window_hi = lo ? g_window_lo + size : nullptr;
}

u8* console_arena_lo() { return g_lo; }
u8* console_arena_hi() { return g_hi; }

bool console_memory_holds(u32 word, u32 size) {
  if (word == 0) return false;
  const std::uintptr_t lo = word;
  const std::uintptr_t hi = lo + size;
  const auto inside = [&](const void* a, const void* b) {
    return a && lo >= reinterpret_cast<std::uintptr_t>(a) &&
           hi <= reinterpret_cast<std::uintptr_t>(b);
  };
  return inside(g_lo, g_hi) || inside(g_stack_lo, g_stack_hi) || inside(g_window_lo, g_window_hi) ||
         inside(__executable_start, sbrk(0));
}

namespace {
struct LowStackCall {
  int (*fn)(void*);
  void* arg;
  int result;
};

void* low_stack_entry(void* p) {
  LowStackCall* call = static_cast<LowStackCall*>(p);
  os_adopt_main_thread();
  call->result = call->fn(call->arg);
  return nullptr;
}
}  // namespace

int console_run_on_low_stack(int (*fn)(void*), void* arg) {
  void* stack = map_low(CONSOLE_MAIN_STACK_SIZE);
  if (!stack) {
    std::fprintf(stderr, "duelforge: could not reserve the main thread's stack below 4 GB\n");
    os_host_exit_now(1);
  }
  if (reinterpret_cast<std::uintptr_t>(stack) + CONSOLE_MAIN_STACK_SIZE > kFourGB)
    refuse("the main thread's stack", stack);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, CONSOLE_MAIN_STACK_SIZE);
  LowStackCall call{fn, arg, 0};
  u8* const outer_lo = g_stack_lo;
  u8* const outer_hi = g_stack_hi;
  g_stack_lo = static_cast<u8*>(stack);
  g_stack_hi = g_stack_lo + CONSOLE_MAIN_STACK_SIZE;
  pthread_t thread;
  if (pthread_create(&thread, &attr, low_stack_entry, &call) != 0) {
    std::fprintf(stderr, "duelforge: could not start the main thread\n");
    os_host_exit_now(1);
  }
  pthread_join(thread, nullptr);
  g_stack_lo = outer_lo;
  g_stack_hi = outer_hi;
  pthread_attr_destroy(&attr);
  munmap(stack, CONSOLE_MAIN_STACK_SIZE);
  return call.result;
}
