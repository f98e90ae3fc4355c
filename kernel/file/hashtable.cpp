// hashtable.cpp -- the string-keyed hash table with pooled entries and copied keys.

#include "kernel/file/hashtable.h"

#include <cctype>
#include <cstring>

#include "kernel/mem/hvmem.h"
#include "platform/os.h"

hashtable member_hashtable;

namespace {

constexpr u32 KEY_BYTES_PER_ENTRY = 64;
constexpr hvMemFlags TABLE_ALIGN = 3;

int lower(char c) { return std::isupper(u8(c)) ? std::tolower(u8(c)) : u8(c); }

bool same_key(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = lower(*a), cb = lower(*b);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

hashtable_entry* find(hashtable* table, const char* key, u32 bucket) {
  for (hashtable_entry* e = table->buckets.get()[bucket]; e; e = e->next)
    if (same_key(e->key, key)) return e;
  return nullptr;
}

}  // namespace

u32 hashtable_hash(const char* key) {
  u32 h = 0;
  for (; *key; ++key) {
    s8 c = s8(lower(*key));
    h = (h << 4) + u32(s32(c));
    u32 g = h & 0xF0000000u;
    if (g != 0) {
      h ^= u32(s32(g) >> 24);
      h ^= g;
    }
  }
  return h;
}

s32 hashtable_dynamic_init(hashtable* table, s32 n, _hvMemHeap* heap) {
  std::memset(table, 0, sizeof *table);
  if (n <= 0 || u64(n) * KEY_BYTES_PER_ENTRY > 0xFFFFFFFFull) {
    OSReport("hashtable: cannot make a table of %d entries\n", n);
    return 0;
  }
  auto* buckets = static_cast<addr32<hashtable_entry>*>(_hvMemMalloc(
      heap, u32(n) * sizeof(addr32<hashtable_entry>), TABLE_ALIGN, nullptr, nullptr, 0));
  auto* entries = static_cast<hashtable_entry*>(
      _hvMemMalloc(heap, u32(n) * sizeof(hashtable_entry), TABLE_ALIGN, nullptr, nullptr, 0));
  auto* keys = static_cast<char*>(
      _hvMemMalloc(heap, u32(n) * KEY_BYTES_PER_ENTRY, TABLE_ALIGN, nullptr, nullptr, 0));
  if (!buckets || !entries || !keys) {
    _hvMemFree(buckets);
    _hvMemFree(entries);
    _hvMemFree(keys);
    return 0;
  }
  std::memset(static_cast<void*>(buckets), 0, u32(n) * sizeof(addr32<hashtable_entry>));
  table->buckets = buckets;
  table->bucket_count = u32(n);
  table->entries = entries;
  table->entry_capacity = u32(n);
  table->heap = heap;
  table->copy_keys = 1;
  table->key_pool = keys;
  table->key_pool_size = u32(n) * KEY_BYTES_PER_ENTRY;
  table->valid = 1;
  return 1;
}

s32 hashtable_store(hashtable* table, const char* key, void* value) {
  return hashtable_store_with_instance(table, key, value, nullptr);
}

s32 hashtable_store_with_instance(hashtable* table, const char* key, void* value, void* instance) {
  if (!key) return 0;
  if (table->valid != 1) {
    OSReport("hashtable: store of \"%s\" into a table that is not initialised\n", key);
    return 0;
  }
  u32 bucket = hashtable_hash(key) % table->bucket_count;
  hashtable_entry* e = find(table, key, bucket);
  if (!e) {
    u32 length = u32(std::strlen(key)) + 1;
    if (table->entries_used >= table->entry_capacity) {
      OSReport("hashtable: no room for \"%s\": all %u entries are used\n", key,
               table->entry_capacity);
      return 0;
    }
    if (length > table->key_pool_size - table->key_pool_used) {
      OSReport("hashtable: no room for \"%s\": %u of %u key bytes are used\n", key,
               table->key_pool_used, table->key_pool_size);
      return 0;
    }
    char* copy = table->key_pool.get() + table->key_pool_used;
    std::memcpy(copy, key, length);
    table->key_pool_used += length;
    e = table->entries.get() + table->entries_used++;
    e->key = copy;
    e->next = table->buckets.get()[bucket];
    table->buckets.get()[bucket] = e;
  }
  e->value = value;
  e->instance = instance;
  return 1;
}

void* hashtable_get(hashtable* table, const char* key) {
  if (!key || table->valid != 1) return nullptr;
  hashtable_entry* e = find(table, key, hashtable_hash(key) % table->bucket_count);
  return e ? e->value.get() : nullptr;
}

void hashtable_foreach(hashtable* table, void (*fn)(void* value)) {
  if (table->valid != 1) return;
  for (u32 b = 0; b < table->bucket_count; ++b)
    for (hashtable_entry* e = table->buckets.get()[b]; e; e = e->next) fn(e->value);
}

void hashtable_destroy(hashtable* table) {
  if (table->valid != 1) return;
  _hvMemFree(table->entries);
  _hvMemFree(table->buckets);
  if (table->copy_keys) _hvMemFree(table->key_pool);
  table->entries = nullptr;
  table->buckets = nullptr;
  table->key_pool = nullptr;
  table->valid = 0;
}

s32 init_pakfile_system() {
  member_hashtable.valid = 0;
  return 1;
}
