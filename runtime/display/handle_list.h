// Fixed-size records reached by small integer handles (1 upwards, 0 = none).
// Records never move once made; freed handles are reused last-freed-first.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int32_t LIST_BLOCK_SLOTS = 63;
// Record tables replaced by growth and kept for lock-free readers until
// list_free; capacities double, so 32-bit handles need fewer than this.
constexpr int32_t LIST_RETIRED_TABLE_SLOTS = 32;

struct handle_list {
  int32_t item_size;          // record size in bytes
  int32_t stride;             // record (padded to 4 bytes) + its in_use_word
  uint8_t* current_block;     // block new records are carved from
  int32_t used_in_block;      // entries of the current block handed out
  int32_t block_capacity;     // entries the current block can hand out
  int32_t* free_handles;      // stack of released handles, from index 1
  int32_t* old_free_handles;  // stack replaced at the last growth
  int32_t free_count;
  int32_t free_capacity;
  uint8_t* blocks[LIST_BLOCK_SLOTS];  // block 0 is a 4-byte placeholder
  int32_t block_count;
  std::atomic<void**> record_table;   // handle -> record; entry 0 unused
  void** old_record_table;            // table replaced at the last growth
  int32_t table_capacity;             // highest handle the table can hold
  std::atomic<int32_t> last_handle;   // highest handle issued
  pthread_mutex_t* add_mutex;         // locked variant only, else null
  pthread_mutex_t* free_mutex;        // locked variant only, else null
  void** retired_record_tables[LIST_RETIRED_TABLE_SLOTS];  // older replaced tables
  int32_t retired_table_count;
};

// Zero-filling allocator behind every buffer of a list (calloc); tests
// replace it to make allocations fail.
using list_allocate_function = void* (*)(size_t count, size_t size);
extern list_allocate_function list_allocate_hook;

// A new empty list for records of item_size bytes; null if item_size is
// negative or too large, or memory is short. The plain variant is for one
// thread only; the locked variant serialises list_add and list_remove (see
// runtime/core/shared_state.h).
handle_list* list_new(int32_t item_size);
handle_list* list_new_locked(int32_t item_size);

// A zero-filled record's handle; 0 (after two alerts) when no memory is left.
int32_t list_add(handle_list* list);
// -1 when the handle was in use and is now free, else 0.
int32_t list_remove(handle_list* list, int32_t handle);
// The record of a handle in use, else null. Takes no lock.
void* list_get(handle_list* list, int32_t handle);
// Handle of a record from this list while in use, 0 while free.
int32_t list_handle_of(handle_list* list, const void* record);

// Releases the list and all its records; no other thread may still use it.
void list_free(handle_list* list);
