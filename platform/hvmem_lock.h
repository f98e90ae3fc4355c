// hvmem_lock.h -- the heap library's one recursive lock. The game's main thread takes it
// without atomic read-modify-write operations; other threads pay for that with a process-wide
// memory barrier each time they take it.
#pragma once

#include "platform/types.h"

// Makes the calling thread the favoured thread (the heap system's creator: the game's main
// thread). Call it while the calling thread does not hold the lock. Without the host's
// process-wide barrier every thread takes the lock the ordinary way.
void hvmem_lock_favour_current_thread();

// Recursive: a thread may take the lock again while it holds it; each take is undone by one
// release.
void hvmem_lock();
void hvmem_unlock();
