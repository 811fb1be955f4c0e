// string_heap: texts are bump-allocated with STRING_SLACK spare bytes behind
// each; compaction closes gaps wider than the slack and grows the buffer.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"
#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_lists.h"
#include "runtime/strings/string_store.h"

string_heap_region string_heap = {};
string_list string_heap_list = {};

namespace {
// Sizes that need no overflow care on the fast path of string_new.
constexpr uint32_t SMALL_STRING_LIMIT = 1u << 30;

// Moves the heap to a buffer of new_capacity bytes and repoints every live
// text. False (heap unchanged) when the buffer cannot be had.
bool reallocate_heap(uint64_t new_capacity) {
  if (new_capacity > UINT32_MAX) return false;
  auto* fresh = static_cast<uint8_t*>(std::malloc(new_capacity));
  if (fresh == nullptr) return false;
  uint8_t* old = string_heap.base;
  // Every live text lies below fill_offset: compaction has just set it.
  if (string_heap.fill_offset != 0) std::memcpy(fresh, old, string_heap.fill_offset);
  for (uint32_t i = 0; i < string_heap_list.count; ++i) {
    string_descriptor* d = string_heap_list.slots[i];
    if (d == STRING_SLOT_DEAD) continue;
    d->data = fresh + (d->data - old);
  }
  std::free(old);
  string_heap.base = fresh;
  string_heap.capacity = static_cast<uint32_t>(new_capacity);
  return true;
}
}  // namespace

void string_heap_compact(uint32_t required) {
  if (string_heap_list.count != 0) {
    uint8_t* cursor = string_heap.base;
    string_heap.fill_offset = 0;
    for (uint32_t i = 0; i < string_heap_list.count; ++i) {
      string_descriptor* d = string_heap_list.slots[i];
      if (d == STRING_SLOT_DEAD) continue;
      if (d->data - cursor > static_cast<std::ptrdiff_t>(STRING_SLACK)) {
        std::memmove(cursor, d->data, static_cast<size_t>(d->length));
        d->data = cursor;
      }
      cursor = d->data + d->length;
      string_heap.fill_offset = static_cast<uint32_t>(cursor - string_heap.base);
    }
  }
  const uint64_t wanted = uint64_t{required} + 2 * uint64_t{string_heap.fill_offset} + STRING_SLACK;
  if (wanted < string_heap.capacity) return;
  if (!reallocate_heap(uint64_t{required} + 2 * uint64_t{string_heap.capacity})) {
    raise_error(CRITICAL_STRING_HEAP);
  }
}

namespace {
[[gnu::noinline]] string_descriptor* string_new_general(uint32_t size, int32_t temporary) {
  // A length is a signed 32-bit number: larger texts cannot be described.
  if (size > static_cast<uint32_t>(INT32_MAX) - STRING_SLACK) {
    raise_error(CRITICAL_STRING_HEAP);
    return nullptr;
  }
  const uint32_t reserved = size + STRING_SLACK;
  if (uint64_t{string_heap.fill_offset} + reserved > string_heap.capacity) {
    string_heap_compact(reserved);
    if (uint64_t{string_heap.fill_offset} + reserved > string_heap.capacity) return nullptr;
  }
  string_descriptor* d = descriptor_take();
  if (d == nullptr) return nullptr;
  d->length = static_cast<int32_t>(size);
  d->data = string_heap.base + string_heap.fill_offset;
  string_heap.fill_offset += reserved;
  if (!region_list_append(&string_heap_list, d, CRITICAL_STRING_HEAP_LIST)) {
    descriptor_release(d);
    return nullptr;
  }
  if (temporary != 0) temp_list_append(d);
  return d;
}
}  // namespace

string_descriptor* string_new(uint32_t size, int32_t temporary) {
  // The common case in one straight line: room in the heap, a recycled
  // descriptor and room in the lists. Anything else takes the general path.
  const uint32_t fill = string_heap.fill_offset;
  const uint32_t count = string_heap_list.count;
  const uint32_t temp_count = temp_string_stack.count;
  const bool fits = size <= SMALL_STRING_LIMIT && uint64_t{fill} + size + STRING_SLACK <= string_heap.capacity;
  if (!fits || descriptor_pool.free_count == 0 || count > string_heap_list.capacity ||
      (temporary != 0 && temp_count > temp_string_stack.capacity)) {
    return string_new_general(size, temporary);
  }
  string_descriptor* d = descriptor_pool.free_stack[--descriptor_pool.free_count];
  *d = string_descriptor{};
  d->data = string_heap.base + fill;
  d->length = static_cast<int32_t>(size);
  d->list_index = count;
  string_heap.fill_offset = fill + size + STRING_SLACK;
  string_heap_list.slots[count] = d;
  string_heap_list.count = count + 1;
  if (temporary != 0) {
    d->temporary = 1;
    d->temporary_index = temp_count;
    temp_string_stack.slots[temp_count] = d;
    temp_string_stack.count = temp_count + 1;
  }
  return d;
}
