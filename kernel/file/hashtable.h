// hashtable.h -- the string-keyed hash table (keys compared without case, copied into a key pool
// sized at initialisation) and the pak-file member table, which nothing else uses.
#pragma once

#include "platform/console_memory.h"
#include "platform/types.h"

struct _hvMemHeap;

struct hashtable_entry {
  addr32<char> key;
  addr32<void> value;
  addr32<void> instance;
  addr32<hashtable_entry> next;  // next entry of the same bucket
};
static_assert(sizeof(hashtable_entry) == 16);

struct hashtable {
  u32 valid;                                // 1 after initialisation
  addr32<addr32<hashtable_entry>> buckets;  // bucket_count first-entry words
  u32 bucket_count;
  addr32<hashtable_entry> entries;  // the entry pool
  u32 entries_used;
  u32 entry_capacity;
  addr32<_hvMemHeap> heap;
  u32 copy_keys;  // 1: keys live in the key pool
  addr32<char> key_pool;
  u32 key_pool_size;
  u32 key_pool_used;
};
static_assert(sizeof(hashtable) == 44);

// n buckets, room for n entries and n * 64 bytes of keys, all from heap. Returns 1, or 0 (the
// table left invalid, nothing kept) when n is 0 or an allocation failed.
s32 hashtable_dynamic_init(hashtable* table, s32 n, _hvMemHeap* heap);
// Stores value under key (compared without case): an existing key takes the new value and
// instance; a new key takes an entry and a copy of the key. Returns 1, or 0 with a message and
// nothing changed for a null key, an invalid table, or a full entry pool or key pool.
s32 hashtable_store(hashtable* table, const char* key, void* value);
s32 hashtable_store_with_instance(hashtable* table, const char* key, void* value, void* instance);
// The value stored under key (any case), or null (also for a null key or an invalid table).
void* hashtable_get(hashtable* table, const char* key);
// fn(value) for every entry, bucket by bucket in index order, each from its newest entry.
void hashtable_foreach(hashtable* table, void (*fn)(void* value));
// Frees the pools and the buckets and marks the table invalid; an invalid table is left alone.
void hashtable_destroy(hashtable* table);

// Bucket-independent hash of a key, letters lowered (what the bucket is taken modulo).
u32 hashtable_hash(const char* key);

// The pak-file member table; init_pakfile_system marks it invalid and returns 1.
extern hashtable member_hashtable;
s32 init_pakfile_system();
