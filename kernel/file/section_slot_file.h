// section_slot_file.h -- the queued reader that fills section slots: a slot file per queued
// file, forty pooled read requests in one first-in first-out queue, one bundle member opened at
// a time, and whole-sector reads straight into the slot.
#pragma once

#include "platform/console_memory.h"
#include "platform/types.h"

class hvFileCommand;
struct rv_file_info;
struct rv_file_table;
struct ssf_req;

// One file queued into a slot (made and freed by the section system).
struct sec_slot_file {
  addr32<rv_file_info> record;
  addr32<ssf_req> request;            // its read request while one exists
  s32 processed;                      // 1 once a section reader has processed it
  addr32<u8> address;                 // where the file goes in the slot; 0 while not yet known
  u32 occupied;                       // bytes it takes in the slot: its length rounded up to 128
  s32 file_id;                        // set by the art-section reader
  s32 item_count;                     // set by the section reader
  addr32<void> item_table;            // set by the section reader
  addr32<addr32<void>> output_table;  // animation sections: filled with animation pointers
  addr32<sec_slot_file> next;         // the slot's next file
  u8 flags;                           // SEC_SLOT_FILE_CLEAR_ON_UNLOAD
  u8 pad;
  u16 output_count;  // entries of the output table: readers and unloading write no further
};
static_assert(sizeof(sec_slot_file) == 44);

// Bit 31 of a slot's size word: the slot is a separate block of the swappable heap.
constexpr u32 SEC_SLOT_SWAPPABLE = 0x80000000u;
constexpr u32 SEC_SLOT_SIZE_MASK = 0x7FFFFFFFu;

// A section slot: the memory the slot-file reader fills with the slot's files in queue order.
struct sec_slot {
  s32 slot_id;
  addr32<u8> memory;
  u32 size_word;  // bit 31 as in the scheme
  s32 file_count;
  addr32<sec_slot_file> first_file;  // the slot's files in queue order
};
static_assert(sizeof(sec_slot) == 20);
constexpr u8 SEC_SLOT_FILE_CLEAR_ON_UNLOAD = 0x80;

typedef void ssf_req_completion_fn(ssf_req* request);

// A read request: waits in the queue, opens its member, then holds the member's read.
struct ssf_req {
  addr32<ssf_req> next;  // free list or waiting queue
  addr32<hvFileCommand> read_command;
  addr32<rv_file_table> member;  // the opened bundle member, while open
  u8 opening;                    // 1 from queueing until the member's open was answered
  u8 queued;                     // 1 while in the waiting queue
  u8 cancelled;                  // 1 when cancelled while its member was being opened
  u8 pad;
  addr32<rv_file_table> bundle;     // the bundle current when the request was queued
  addr32<sec_slot_file> slot_file;  // the owner
  addr32<sec_slot> slot;
  s32 slot_handle;
  addr32<rv_file_info> record;                   // the member to open
  s32 kind;                                      // 1 art, 2 animations
  codeaddr32<ssf_req_completion_fn> completion;  // run once the member is open
};
static_assert(sizeof(ssf_req) == 44);

constexpr s32 SSF_REQ_POOL_SIZE = 40;

// Empty queue, no current request, every request free.
void init_sec_slot_files();
// Queues the read of record into the slot file's place in the slot; the member is opened when
// the request reaches the front of the queue. Returns the request, or null (with a message, the
// file left unread) when all forty requests are in use.
ssf_req* sec_slot_file_open_read_async(sec_slot_file* file, sec_slot* slot, s32 handle,
                                       rv_file_info* record, s32 kind);
ssf_req* sec_slot_file_open_read_async_queued(sec_slot_file* file, sec_slot* slot, s32 handle,
                                              rv_file_info* record, s32 kind);
// Waits until the file's read has finished (or it never started).
void sec_slot_file_wait_for_load(sec_slot_file* file);
// Stops the file's request wherever it is (queued, opening or reading) and places the next file.
void sec_slot_file_cancel_async(sec_slot_file* file);
// After processing: frees the read command and the request.
void sec_slot_file_free_async(sec_slot_file* file);
// Returns when no request queued under the bundle is current or waiting.
void sec_slot_file_wait_on_ssf(rv_file_table* bundle);

// Requests not in use (for tests and diagnostics).
s32 sec_slot_file_free_requests();
