// The handle list: records carved from zero-filled blocks that never move,
// a handle -> record table, and a stack of released handles.
//
// Publication order for lock-free readers (list_get): a new record's
// in_use_word and table entry are written, and a grown table is installed,
// before last_handle is raised with a release store. A reader that sees a
// handle at or below last_handle therefore sees a table that holds it.
// Replaced record tables are kept until list_free, so a reader holding any
// older table pointer still reads valid memory however many growths pass.
#include "runtime/display/handle_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/core/runtime_errors.h"

list_allocate_function list_allocate_hook = std::calloc;

namespace {

constexpr int32_t IN_USE_WORD_BYTES = 4;
// Records may hold pointers and doubles: every record starts on a multiple
// of this (blocks come from calloc, which aligns them further).
constexpr int32_t RECORD_ALIGNMENT = 8;
constexpr int32_t PLACEHOLDER_BLOCK_BYTES = 4;
// Largest record size whose padded size plus in_use_word still fits a stride.
constexpr int32_t MAX_ITEM_SIZE = INT32_MAX - 2 * RECORD_ALIGNMENT;
constexpr const char* ALLOCATION_FAILED_TEXT =
    "list_add: failed to allocate new buffer, structure size:";

void lock(pthread_mutex_t* mutex) {
  if (mutex != nullptr) pthread_mutex_lock(mutex);
}

void unlock(pthread_mutex_t* mutex) {
  if (mutex != nullptr) pthread_mutex_unlock(mutex);
}

// The word after a record: its handle while in use, 0 while free. Accessed
// atomically because list_get reads it without a lock.
std::atomic_ref<int32_t> in_use_word(const handle_list* list, const void* record) {
  auto* bytes = static_cast<uint8_t*>(const_cast<void*>(record));
  return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(bytes + list->stride - IN_USE_WORD_BYTES));
}

void alert_allocation_failed(const handle_list* list) {
  alert_text(ALLOCATION_FAILED_TEXT);
  alert_number(list->stride);
}

// A new current block handing out twice the old capacity + 1 entries (entry 0
// unused). False, with the list unchanged, when no block can be had.
bool grow_blocks(handle_list* list) {
  const int64_t entries = int64_t{list->block_capacity} * 2 + 2;
  if (list->block_count >= LIST_BLOCK_SLOTS || entries - 1 > INT32_MAX) return false;
  auto* block = static_cast<uint8_t*>(list_allocate_hook(static_cast<size_t>(entries),
                                                         static_cast<size_t>(list->stride)));
  if (block == nullptr) return false;
  list->current_block = block;
  list->block_capacity = static_cast<int32_t>(entries - 1);
  list->used_in_block = 0;
  list->blocks[list->block_count++] = block;
  return true;
}

// A record table holding twice the old capacity + 1 handles. The table it
// replaces stays readable until list_free. False, unchanged, when out of memory.
bool grow_table(handle_list* list) {
  const int64_t capacity = int64_t{list->table_capacity} * 2 + 1;
  if (capacity > INT32_MAX || list->retired_table_count >= LIST_RETIRED_TABLE_SLOTS) return false;
  auto* fresh = static_cast<void**>(list_allocate_hook(static_cast<size_t>(capacity) + 1, sizeof(void*)));
  if (fresh == nullptr) return false;
  void** current = list->record_table.load(std::memory_order_relaxed);
  std::memcpy(fresh, current, (static_cast<size_t>(list->table_capacity) + 1) * sizeof(void*));
  if (list->old_record_table != nullptr) {
    list->retired_record_tables[list->retired_table_count++] = list->old_record_table;
  }
  list->old_record_table = current;
  list->record_table.store(fresh, std::memory_order_release);
  list->table_capacity = static_cast<int32_t>(capacity);
  return true;
}

// A free stack holding twice the old capacity + 1 handles; the stack replaced
// at the previous growth is released now. Free mutex held by the caller.
bool grow_free_stack(handle_list* list) {
  const int64_t capacity = int64_t{list->free_capacity} * 2 + 1;
  if (capacity > INT32_MAX) return false;
  auto* fresh = static_cast<int32_t*>(list_allocate_hook(static_cast<size_t>(capacity) + 1, sizeof(int32_t)));
  if (fresh == nullptr) return false;
  std::memcpy(fresh, list->free_handles, (static_cast<size_t>(list->free_count) + 1) * sizeof(int32_t));
  std::free(list->old_free_handles);
  list->old_free_handles = list->free_handles;
  list->free_handles = fresh;
  list->free_capacity = static_cast<int32_t>(capacity);
  return true;
}

// Carves the next record from the current block. Add mutex held by the caller.
int32_t add_new_record(handle_list* list) {
  const int32_t last = list->last_handle.load(std::memory_order_relaxed);
  if (last == INT32_MAX) {
    alert_allocation_failed(list);
    return 0;
  }
  const int32_t handle = last + 1;
  // Both buffers are secured before anything is handed out, so a failure
  // leaves the list as it was (a new empty block simply stays current).
  if (list->block_capacity < list->used_in_block + 1 && !grow_blocks(list)) {
    alert_allocation_failed(list);
    return 0;
  }
  if (list->table_capacity < handle && !grow_table(list)) {
    alert_allocation_failed(list);
    return 0;
  }
  list->used_in_block += 1;
  uint8_t* record = list->current_block + static_cast<size_t>(list->used_in_block) * list->stride;
  in_use_word(list, record).store(handle, std::memory_order_relaxed);
  list->record_table.load(std::memory_order_relaxed)[handle] = record;
  list->last_handle.store(handle, std::memory_order_release);
  return handle;
}

void release_buffers(handle_list* list) {
  for (int32_t i = 0; i < list->block_count; ++i) std::free(list->blocks[i]);
  std::free(list->free_handles);
  std::free(list->old_free_handles);
  std::free(list->record_table.load(std::memory_order_relaxed));
  std::free(list->old_record_table);
  for (int32_t i = 0; i < list->retired_table_count; ++i) std::free(list->retired_record_tables[i]);
  if (list->add_mutex != nullptr) pthread_mutex_destroy(list->add_mutex);
  if (list->free_mutex != nullptr) pthread_mutex_destroy(list->free_mutex);
  std::free(list->add_mutex);
  std::free(list->free_mutex);
  std::free(list);
}

pthread_mutex_t* make_mutex() {
  auto* mutex = static_cast<pthread_mutex_t*>(list_allocate_hook(1, sizeof(pthread_mutex_t)));
  if (mutex != nullptr && pthread_mutex_init(mutex, nullptr) != 0) {
    std::free(mutex);
    return nullptr;
  }
  return mutex;
}

handle_list* make_list(int32_t item_size, bool locked) {
  if (item_size < 0 || item_size > MAX_ITEM_SIZE) return nullptr;
  void* memory = list_allocate_hook(1, sizeof(handle_list));
  if (memory == nullptr) return nullptr;
  auto* list = new (memory) handle_list{};
  list->item_size = item_size;
  // The in_use_word ends the stride on a 4-byte boundary, so it can be
  // accessed atomically, and the stride keeps every record aligned.
  const int32_t padded = (item_size + IN_USE_WORD_BYTES - 1) / IN_USE_WORD_BYTES * IN_USE_WORD_BYTES;
  list->stride = (padded + IN_USE_WORD_BYTES + RECORD_ALIGNMENT - 1) / RECORD_ALIGNMENT * RECORD_ALIGNMENT;
  auto* placeholder = static_cast<uint8_t*>(list_allocate_hook(1, PLACEHOLDER_BLOCK_BYTES));
  list->blocks[0] = placeholder;
  list->block_count = placeholder != nullptr ? 1 : 0;
  list->current_block = placeholder;
  list->free_handles = static_cast<int32_t*>(list_allocate_hook(1, sizeof(int32_t)));
  list->record_table.store(static_cast<void**>(list_allocate_hook(1, sizeof(void*))),
                           std::memory_order_relaxed);
  bool complete = placeholder != nullptr && list->free_handles != nullptr &&
                  list->record_table.load(std::memory_order_relaxed) != nullptr;
  if (complete && locked) {
    list->add_mutex = make_mutex();
    list->free_mutex = make_mutex();
    complete = list->add_mutex != nullptr && list->free_mutex != nullptr;
  }
  if (!complete) {
    release_buffers(list);
    return nullptr;
  }
  return list;
}

}  // namespace

handle_list* list_new(int32_t item_size) { return make_list(item_size, false); }

handle_list* list_new_locked(int32_t item_size) { return make_list(item_size, true); }

int32_t list_add(handle_list* list) {
  if (list == nullptr) return 0;
  lock(list->add_mutex);
  // The free count is read under the free mutex: list_remove changes it
  // without the add mutex.
  lock(list->free_mutex);
  if (list->free_count > 0) {
    const int32_t handle = list->free_handles[list->free_count];
    list->free_count -= 1;
    void* record = list->record_table.load(std::memory_order_relaxed)[handle];
    std::memset(record, 0, static_cast<size_t>(list->item_size));
    in_use_word(list, record).store(handle, std::memory_order_release);
    unlock(list->free_mutex);
    unlock(list->add_mutex);
    return handle;
  }
  unlock(list->free_mutex);
  const int32_t handle = add_new_record(list);
  unlock(list->add_mutex);
  return handle;
}

int32_t list_remove(handle_list* list, int32_t handle) {
  if (list == nullptr) return 0;
  int32_t result = 0;
  lock(list->free_mutex);
  if (handle >= 1 && handle <= list->last_handle.load(std::memory_order_acquire)) {
    void* record = list->record_table.load(std::memory_order_acquire)[handle];
    std::atomic_ref<int32_t> word = in_use_word(list, record);
    if (word.load(std::memory_order_relaxed) != 0) {
      // Without room on the stack the record is still freed; its handle is
      // then never handed out again.
      if (list->free_capacity >= list->free_count + 1 || grow_free_stack(list)) {
        list->free_count += 1;
        list->free_handles[list->free_count] = handle;
      }
      word.store(0, std::memory_order_release);
      result = -1;
    }
  }
  unlock(list->free_mutex);
  return result;
}

void* list_get(handle_list* list, int32_t handle) {
  if (list == nullptr || handle <= 0) return nullptr;
  if (handle > list->last_handle.load(std::memory_order_acquire)) return nullptr;
  void* record = list->record_table.load(std::memory_order_acquire)[handle];
  if (in_use_word(list, record).load(std::memory_order_acquire) == 0) return nullptr;
  return record;
}

int32_t list_handle_of(handle_list* list, const void* record) {
  if (list == nullptr || record == nullptr) return 0;
  return in_use_word(list, record).load(std::memory_order_acquire);
}

void list_free(handle_list* list) {
  if (list != nullptr) release_buffers(list);
}
