// section_slot_file.cpp -- the slot-file reader: pooled requests in one queue, one member open at
// a time, and each member read whole into its slot as soon as it is open.

#include "kernel/file/section_slot_file.h"

#include <cstring>

#include "kernel/file/hvfile.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"

namespace {

constexpr u32 SECTOR = 0x800;
constexpr u32 PLACE_ALIGN = 128;

ssf_req ssf_req_Pool[SSF_REQ_POOL_SIZE];
ssf_req* ssf_req_FreeList;
struct {
  addr32<ssf_req> head;
  addr32<ssf_req>* tail;  // the last element's link; the head word when empty
} ssf_req_Queue;
ssf_req* ssf_req_CurrentItem;
// Set while a request's bundle is being made current: requests waiting behind it can only start
// after it, so the wait for the old bundle must not wait for them.
bool starting_request;

u32 round_up(u32 v, u32 to) { return (v + to - 1) & ~(to - 1); }

void free_request(ssf_req* r) {
  r->next = ssf_req_FreeList;
  ssf_req_FreeList = r;
}

void unlink(ssf_req* r) {
  if (r->slot_file && r->slot_file->request.get() == r) r->slot_file->request = nullptr;
  r->slot_file = nullptr;
}

void remove_from_queue(ssf_req* r) {
  for (addr32<ssf_req>* link = &ssf_req_Queue.head; *link; link = &(*link)->next) {
    if (link->get() != r) continue;
    *link = r->next;
    if (ssf_req_Queue.tail == &r->next) ssf_req_Queue.tail = link;
    r->next = nullptr;
    r->queued = 0;
    return;
  }
}

// Gives the file after `file` its place when it is not known yet.
void place_next(sec_slot_file* file) {
  if (file->address && file->next && !file->next->address)
    file->next->address = file->address.get() + file->occupied;
}

void sec_slot_file_queue_open_callback(void* user, rv_member_handle member, s32 status);

void start_next_request() {
  if (ssf_req_CurrentItem || !ssf_req_Queue.head) return;
  ssf_req* r = ssf_req_Queue.head;
  ssf_req_Queue.head = r->next;
  if (!ssf_req_Queue.head) ssf_req_Queue.tail = &ssf_req_Queue.head;
  r->next = nullptr;
  r->queued = 0;
  ssf_req_CurrentItem = r;

  rv_file_table* previous = get_current_ssf_file();
  bool switched = r->bundle && r->bundle.get() != previous;
  if (switched) {
    starting_request = true;
    load_ssf(r->bundle);
    starting_request = false;
  }
  rv_file_open_async_withcallback(r->record, "rb", nullptr, sec_slot_file_queue_open_callback, r);
  if (switched && previous) {
    // This can run inside the file library's tick: spin rather than sleep the process.
    rvproc* saved = aproc;
    aproc = nullptr;
    load_ssf(previous);
    aproc = saved;
  }
}

void sec_slot_file_close_file(sec_slot_file* file) {
  ssf_req* r = file->request;
  if (!r) return;
  if (r->member) {
    rv_file_close(r->member);
    r->member = nullptr;
  }
  if (r == ssf_req_CurrentItem) {
    ssf_req_CurrentItem = nullptr;
    start_next_request();
  }
  // A request with a read stays until the section reader frees it.
  if (file->request.get() == r && !r->read_command) {
    unlink(r);
    free_request(r);
  }
}

void sec_slot_file_queue_open_callback(void* user, rv_member_handle member, s32 status) {
  auto* r = static_cast<ssf_req*>(user);
  r->opening = 0;
  if (r->cancelled) {
    if (member) rv_file_close(member);
    r->member = nullptr;
    r->completion(r);
    if (r == ssf_req_CurrentItem) {
      ssf_req_CurrentItem = nullptr;
      start_next_request();
    }
    free_request(r);
    return;
  }
  if (status == 0 && member) {
    rv_file_close(member);
    member = nullptr;
  }
  r->member = status ? member : nullptr;
  r->completion(r);
  sec_slot_file* file = r->slot_file;
  if (status == 0 && file) {
    place_next(file);
    file->occupied = 0;
    sec_slot_file_close_file(file);
  }
}

// Reads the whole member into the file's place in the slot, as whole sectors; the next file is
// placed right after the member rounded up to 128 bytes, so the end of this read overlaps the
// start of the next file, whose own read is served later.
void priv_sec_slot_file_read_all(ssf_req* r) {
  sec_slot_file* file = r->slot_file;
  if (!file || !r->member) return;
  u32 length = rv_file_length(r->member);
  u32 read_size = round_up(length, SECTOR);
  sec_slot* slot = r->slot;
  u8* start = slot->memory;
  u8* end = start + (slot->size_word & SEC_SLOT_SIZE_MASK);
  u8* at = file->address;
  // A file whose place is unknown or outside the slot has no room at all.
  u64 room = at && at >= start && at <= end ? u64(end - at) : 0;
  if (length > 0xFFFFFFFFu - SECTOR) room = 0;
  if (read_size <= room && at) {
    r->read_command = rv_file_read_async(at, 1, read_size, r->member);
    file->occupied = round_up(length, PLACE_ALIGN);
  } else {
    OSReport("section %s (%u bytes) does not fit its slot (%llu bytes left); it is not read\n",
             r->record && r->record->name ? r->record->name.get() : "(no record)", length,
             static_cast<unsigned long long>(room));
  }
  place_next(file);
  sec_slot_file_close_file(file);
}

// Queues the request of a slot file; `completion` runs once its member is open.
ssf_req* sec_slot_file_open_file_async_withcallback(sec_slot_file* file, sec_slot* slot, s32 handle,
                                                    rv_file_info* record, s32 kind,
                                                    ssf_req_completion_fn* completion) {
  if (!ssf_req_Queue.tail) init_sec_slot_files();
  file->record = record;
  ssf_req* r = ssf_req_FreeList;
  if (!r) {
    OSReport("section slots: all %d read requests are in use; %s is not read\n", SSF_REQ_POOL_SIZE,
             record && record->name ? record->name.get() : "(no record)");
    return nullptr;
  }
  ssf_req_FreeList = r->next;
  std::memset(r, 0, sizeof *r);
  r->slot_file = file;
  file->request = r;
  r->slot = slot;
  r->slot_handle = handle;
  r->bundle = get_current_ssf_file();
  r->opening = 1;
  r->kind = kind;
  r->completion = completion;
  r->record = record;
  *ssf_req_Queue.tail = r;
  ssf_req_Queue.tail = &r->next;
  r->queued = 1;
  if (!ssf_req_CurrentItem) start_next_request();
  return r;
}

// Polls by the waiting rule until done() holds.
template <class Done>
void wait_until(Done done) {
  while (!done()) rv_hwfile_wait_one_poll();
}

}  // namespace

void init_sec_slot_files() {
  std::memset(ssf_req_Pool, 0, sizeof ssf_req_Pool);
  ssf_req_FreeList = nullptr;
  for (s32 i = SSF_REQ_POOL_SIZE - 1; i >= 0; --i) free_request(&ssf_req_Pool[i]);
  ssf_req_Queue.head = nullptr;
  ssf_req_Queue.tail = &ssf_req_Queue.head;
  ssf_req_CurrentItem = nullptr;
  starting_request = false;
}

ssf_req* sec_slot_file_open_read_async(sec_slot_file* file, sec_slot* slot, s32 handle,
                                       rv_file_info* record, s32 kind) {
  return sec_slot_file_open_read_async_queued(file, slot, handle, record, kind);
}

ssf_req* sec_slot_file_open_read_async_queued(sec_slot_file* file, sec_slot* slot, s32 handle,
                                              rv_file_info* record, s32 kind) {
  return sec_slot_file_open_file_async_withcallback(file, slot, handle, record, kind,
                                                    priv_sec_slot_file_read_all);
}

void sec_slot_file_wait_for_load(sec_slot_file* file) {
  ssf_req* r = file->request;
  if (!r) return;
  auto still_mine = [&] { return file->request.get() == r && r->slot_file.get() == file; };
  wait_until([&] { return !still_mine() || !r->opening || r->read_command; });
  if (!still_mine()) return;
  _hvFileAsyncResult result;
  wait_until([&] {
    return !still_mine() || !r->read_command || hvFileIsCommandCompleted(r->read_command, &result);
  });
}

void sec_slot_file_cancel_async(sec_slot_file* file) {
  place_next(file);
  ssf_req* r = file->request;
  if (!r) return;
  if (r->queued) {
    remove_from_queue(r);
    unlink(r);
    free_request(r);
  } else if (r == ssf_req_CurrentItem) {
    // Its open finishes in sec_slot_file_queue_open_callback, which closes the member and frees it.
    r->cancelled = 1;
    unlink(r);
  } else {
    if (r->read_command) {
      hvFileCommand* command = r->read_command;
      rvproc* saved = aproc;
      aproc = nullptr;
      rv_hwfile_cancel(&command, 0);
      aproc = saved;
      hvFileFreeCommand(r->read_command);
      r->read_command = nullptr;
    }
    if (r->member) {
      rv_file_close(r->member);
      r->member = nullptr;
    }
    unlink(r);
    free_request(r);
  }
}

void sec_slot_file_free_async(sec_slot_file* file) {
  ssf_req* r = file->request;
  if (!r) return;
  if (r->queued || r == ssf_req_CurrentItem) {
    // Not read yet: nothing to free but the request's place in the queue.
    sec_slot_file_cancel_async(file);
    return;
  }
  if (r->read_command) {
    hvFileFreeCommand(r->read_command);
    r->read_command = nullptr;
  }
  unlink(r);
  free_request(r);
}

void sec_slot_file_wait_on_ssf(rv_file_table* bundle) {
  if (!bundle) return;
  auto pending = [bundle] {
    if (ssf_req_CurrentItem && ssf_req_CurrentItem->bundle.get() == bundle) return true;
    if (starting_request) return false;
    for (ssf_req* r = ssf_req_Queue.head; r; r = r->next)
      if (r->bundle.get() == bundle) return true;
    return false;
  };
  wait_until([&] { return !pending(); });
}

s32 sec_slot_file_free_requests() {
  s32 n = 0;
  for (ssf_req* r = ssf_req_FreeList; r; r = r->next) ++n;
  return n;
}
