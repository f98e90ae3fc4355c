// hvfile_server.cpp -- the file servers (not queued and queued by priority), the server
// manager with its service thread body and completion queue, and hvFileInit.

#include "kernel/file/hvfile_local.h"

#include <atomic>

#include <new>

namespace {

constexpr u32 kMaxServers = 10;

hvFileServerManagerMultiThreaded* spServers = nullptr;
alignas(hvFileServerManagerMultiThreaded) unsigned char sServerMemory[sizeof(
    hvFileServerManagerMultiThreaded)];

// The queue's counter value for a new item; the counter then moves on, wrapping (never reset).
u32 next_sequence(s32& counter) {
  const u32 s = static_cast<u32>(counter);
  counter = static_cast<s32>(s + 1);
  return s;
}

hvFileServerNotQueued& generic_server() {
  alignas(hvFileServerNotQueued) static unsigned char storage[sizeof(hvFileServerNotQueued)];
  static hvFileServerNotQueued* s = ::new (storage) hvFileServerNotQueued;
  return *s;
}

}  // namespace

hvFileServerManagerMultiThreaded* hvFileGetServerManager() { return spServers; }
hvFileServer* hvFileGetGenericCommandServer() { return &generic_server(); }

namespace {
// Commands taken by a server and commands finished (queued for their completion on the main
// thread): equal while no command is in flight.
std::atomic<u64> g_commands_added{0};
std::atomic<u64> g_completions_queued{0};
u64 g_completions_handed_out = 0;  // main thread only
void (*g_settle)() = nullptr;
}  // namespace

// ---- Base server -----------------------------------------------------------------------------

void hvFileServer::notify(bool active) {
  if (active && manager) manager->notifyServerActivityChange(true);
}

void hvFileServer::queueCommandCallback(hvFileCommand* command) {
  if (manager) manager->queueCommandCallback(command);
}

// ---- Not-queued server -----------------------------------------------------------------------

s32 hvFileServerNotQueued::initialize(u16 capacity) {
  if (!incoming.resize(capacity) || !active.reserve(capacity)) return HVF_ERR_NO_MEMORY;
  initialized = 1;
  return 0;
}

s32 hvFileServerNotQueued::addCommand(hvFileCommand* command, u8) {
  {
    hvFileLock l(mutex);
    if (!initialized) return HVF_ERR_NOT_INITIALIZED;
    command->server = this;
    incoming.produce(command);
    g_commands_added.fetch_add(1, std::memory_order_release);
  }
  notifyCommandAdded();
  return 0;
}

bool hvFileServerNotQueued::queryActive() {
  {
    hvFileLock l(mutex);
    for (u32 i = 0; i < active.size(); i++)
      if (active[i]->activeCount > 0) return true;
  }
  return !incoming.empty();
}

s32 hvFileServerNotQueued::service() {
  hvFileLock l(mutex);
  if (servicing) return 0;
  servicing = 1;
  hvFileCommand* c;
  while (incoming.consumeNonBlocking(c))
    if (!active.push_back(c)) {
      // The list is reserved for the queue's capacity; a command that still finds no room
      // finishes at once rather than being lost.
      queueCommandCallback(c);
    }
  u32 i = 0;
  while (i < active.size()) {
    s32 r = active[i]->service();
    if (r == HVF_SERVICE_FINISHED) {
      hvFileCommand* done = active[i];
      active.erase(i);
      queueCommandCallback(done);
    } else if (r == HVF_SERVICE_INACTIVE || r == HVF_SERVICE_ACTIVE) {
      i++;
    }
  }
  servicing = 0;
  return 0;
}

// ---- Queued server ---------------------------------------------------------------------------

s32 hvFileServerQueued::initialize(u16 capacity) {
  if (incoming) return 0;
  incoming = new ("hvFile priority queue") Queue;
  if (!incoming || !incoming->items.reserve(capacity)) {
    _hvFileNoOp("hvFile: ERROR - could not allocate priority queue\n");
    delete incoming;
    incoming = nullptr;
    return HVF_ERR_NO_MEMORY;
  }
  pending = new ("hvFile internal priority queue") Queue;
  if (!pending || !pending->items.reserve(capacity)) {
    _hvFileNoOp("hvFile: ERROR - could not allocate internal priority queue\n");
    delete pending;
    pending = nullptr;
    delete incoming;
    incoming = nullptr;
    return HVF_ERR_NO_MEMORY;
  }
  return 0;
}

void hvFileServerQueued::shutdown() {
  hvFileLock l(mutex);
  delete incoming;
  delete pending;
  incoming = pending = nullptr;
}

s32 hvFileServerQueued::addCommand(hvFileCommand* command, u8 priority) {
  {
    hvFileLock l(mutex);
    if (!incoming) return HVF_ERR_NOT_INITIALIZED;
    // Three slots: a priority beyond the last one is served as the last.
    if ((priority & 3) == 3) priority = 2;
    if (!incoming->items.push({command, priority, next_sequence(incoming->counter)}))
      return HVF_ERR_NO_MEMORY;
    command->server = this;
    g_commands_added.fetch_add(1, std::memory_order_release);
  }
  notifyCommandAdded();
  return 0;
}

bool hvFileServerQueued::queryActive() {
  hvFileLock l(mutex);
  if (incoming && !incoming->items.empty()) return true;
  for (hvFileCommand* c : slots)
    if (c) return c->activeCount > 0;
  return false;
}

s32 hvFileServerQueued::service() {
  if (servicing || !incoming) return 0;
  servicing = 1;
  for (;;) {
    // Move the new requests into pending, renumbered in incoming order.
    mutex.lock();
    while (!incoming->items.empty()) {
      QueueItem item = incoming->items.top();
      item.sequence = next_sequence(pending->counter);
      if (!pending->items.push(item)) break;  // pending is full: leave the rest for later
      incoming->items.pop();
    }
    mutex.unlock();

    if (pending->items.empty()) {
      if (inFlight == 0) break;
    } else if (inFlight < 3) {
      // Promote the top request when its slot is free; it blocks the ones behind it if not.
      hvFileLock l(mutex);
      const QueueItem& top = pending->items.top();
      hvFileCommand*& slot = slots[top.priority & 3];
      if (!slot) {
        slot = top.command;
        inFlight++;
        pending->items.pop();
      }
    }

    // Service only the most urgent occupied slot.
    s32 index = -1;
    for (s32 i = 0; i < 3; i++)
      if (slots[i]) {
        index = i;
        break;
      }
    if (index < 0 || slots[index]->activeCount <= 0) break;
    hvFileCommand* c = slots[index];
    s32 r = c->service();
    if (r == HVF_SERVICE_ACTIVE) break;
    if (r == HVF_SERVICE_FINISHED) {
      mutex.lock();
      slots[index] = nullptr;
      mutex.unlock();
      queueCommandCallback(c);
      inFlight--;
    }
  }
  servicing = 0;
  return 0;
}

// ---- Manager ---------------------------------------------------------------------------------

s32 hvFileServerManagerMultiThreaded::initialize(u16 capacity) {
  quit = 0;
  exitEvent.reset();
  if (!servers.reserve(kMaxServers)) return HVF_ERR_NO_MEMORY;
  return completed.resize(capacity) ? 0 : HVF_ERR_NO_MEMORY;
}

void hvFileServerManagerMultiThreaded::addServer(hvFileServer* server) {
  hvFileLock l(mutex);
  for (u32 i = 0; i < servers.size(); i++)
    if (servers[i] == server) return;
  if (servers.size() >= kMaxServers || !servers.push_back(server)) {
    _hvFileNoOp("hvFile: ERROR - too many file servers\n");
    return;
  }
  server->manager = this;
}

void hvFileServerManagerMultiThreaded::removeServer(hvFileServer* server) {
  hvFileLock l(mutex);
  server->manager = nullptr;
  for (u32 i = servers.size(); i-- > 0;)
    if (servers[i] == server) servers.erase(i);
}

bool hvFileServerManagerMultiThreaded::isActive() {
  hvFileLock l(mutex);
  for (u32 i = 0; i < servers.size(); i++)
    if (servers[i]->isActive()) return true;
  return false;
}

void hvFileServerManagerMultiThreaded::notifyServerActivityChange(bool active) {
  hvFileLock l(mutex);
  if (active) {
    activitySignals.fetch_add(1, std::memory_order_release);
    activity.signal();
    return;
  }
  for (u32 i = 0; i < servers.size(); i++)
    if (servers[i]->queryActive()) {
      activitySignals.fetch_add(1, std::memory_order_release);
      activity.signal();
      return;
    }
}

void hvFileServerManagerMultiThreaded::serviceCommands() {
  static hvFileServer* copy[kMaxServers];
  u32 n;
  {
    hvFileLock l(mutex);
    n = servers.size();
    for (u32 i = 0; i < n; i++) copy[i] = servers[i];
  }
  for (u32 i = 0; i < n; i++)
    if (copy[i]->queryActive()) copy[i]->service();
}

void hvFileServerManagerMultiThreaded::serviceThread() {
  running = 1;
  while (!quit) {
    mutex.lock();
    while (!quit && !isActive()) activity.wait(mutex);
    mutex.unlock();
    const u32 seen = activitySignals.load(std::memory_order_acquire);
    serviceCommands();
    notifyServerActivityChange(false);
    OSYieldThread();
    // A chunk's completion usually wakes the command within microseconds: wait for a signal
    // briefly before taking the mutex and sleeping on the condition.
    hvFileSpinBriefly([&] { return activitySignals.load(std::memory_order_acquire) != seen; });
  }
  running = 0;
  exitEvent.set();
}

void hvFileServerManagerMultiThreaded::service() {
  if (_hvFilePlatformIsInServiceThread()) return;
  // Settled, a pass hands out what was finished when it began, and all of it: a callback's own
  // new command waits for the next pass however soon the host's threads finish it. The bound is
  // a count, not a number left, so a pass nested in a callback leaves the outer one its share.
  u64 last = ~u64(0);
  if (g_settle) {
    g_settle();
    last = g_completions_queued.load(std::memory_order_acquire);
  }
  hvFileDevice::serviceCallbacks();
  hvFileCommand* c;
  while (g_completions_handed_out < last && completed.consumeNonBlocking(c)) {
    ++g_completions_handed_out;
    // The service thread may have finished the command, leaving its error reports for this
    // thread, after the tick made the waiting ones: they go out before the completion.
    _hvFilePlatformMakeDeferredReports();
    hvFileDevice::serviceCallbacks();
    c->serviceCallbackAndPendingDelete();
  }
}

void hvFileServerManagerMultiThreaded::queueCommandCallback(hvFileCommand* command) {
  completed.produce(command);
  g_completions_queued.fetch_add(1, std::memory_order_release);
}

u64 hvfile_host_completions_queued() {
  return g_completions_queued.load(std::memory_order_acquire);
}

void hvfile_host_set_settle(void (*settle)()) { g_settle = settle; }

bool hvfile_host_busy() {
  return g_completions_queued.load(std::memory_order_acquire) !=
         g_commands_added.load(std::memory_order_acquire);
}

void _hvFileServiceThread() {
  if (spServers) spServers->serviceThread();
}

s32 hvFileRegisterFileServer(hvFileServer& server) {
  if (spServers) spServers->addServer(&server);
  return 0;
}

s32 hvFileUnregisterFileServer(hvFileServer& server) {
  if (spServers) spServers->removeServer(&server);
  return 0;
}

// ---- Start-up --------------------------------------------------------------------------------

s32 hvFileInit(const _hvFileInitParam* param) {
  static bool sStarted = false;
  _hvFileInitParam defaults;
  hvFileGetDefaultInitParam(&defaults);
  if (!param) param = &defaults;
  hvFileCommand::sRetryCount = param->retries;
  // Once running, the queues may hold work: a second start leaves them as they are.
  if (sStarted) return 0;
  if (!hvFileDevice::initializeCallbacks(param->queueCapacity)) return HVF_ERR_NO_MEMORY;
  if (!spServers) spServers = ::new (sServerMemory) hvFileServerManagerMultiThreaded;
  hvFileServerNotQueued& generic = generic_server();
  if (!generic.isInitialized()) {
    s32 err = generic.initialize(param->queueCapacity);
    if (err != 0) return err;
  }
  s32 err = spServers->initialize(param->queueCapacity);
  if (err != 0) return err;
  spServers->addServer(&generic);
  err = _hvFileMountInit();
  if (err != 0) {
    _hvFileNoOp("hvFile: ERROR - initializing mounting system: %d\n", err);
    return err;
  }
  err = _hvFilePlatformInit(param);
  if (err != 0) {
    _hvFileNoOp("hvFile: ERROR - initializing platform-specific hvFile: %d\n", err);
    return err;
  }
  sStarted = true;
  return 0;
}
