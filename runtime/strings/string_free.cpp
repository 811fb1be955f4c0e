// Releasing a string: its temporary slot, its region slot and its descriptor.
#include <algorithm>

#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_lists.h"
#include "runtime/strings/string_store.h"

namespace {
// The count of a list after its dead top slots are dropped, stopping at floor.
inline uint32_t count_without_dead_top(string_descriptor* const* slots, uint32_t count, uint32_t floor) {
  while (count > floor && slots[count - 1] == STRING_SLOT_DEAD) --count;
  return count;
}
}  // namespace

void string_free(string_descriptor* s) {
  if (s == nullptr) return;
  // File record bindings belong to file support, which this runtime lacks.
  s->record_binding = nullptr;
  if (s->temporary_index != 0) {
    string_descriptor** slots = temp_string_stack.slots;
    slots[s->temporary_index] = STRING_SLOT_DEAD;
    // Slot 0 is never dead, so this stops at 1.
    temp_string_stack.count = count_without_dead_top(slots, temp_string_stack.count, 1);
  }
  if (s->fixed_length != 0 || s->constant != 0) {
    descriptor_release(s);
    return;
  }
  if (s->in_low_memory != 0) {
    low_string_list.slots[s->list_index] = STRING_SLOT_DEAD;
    if (s->list_index + 1 == low_string_list.count) --low_string_list.count;
  } else {
    string_descriptor** slots = string_heap_list.slots;
    slots[s->list_index] = STRING_SLOT_DEAD;
    const uint32_t count = count_without_dead_top(slots, string_heap_list.count, 0);
    string_heap_list.count = count;
    if (count != 0) {
      const string_descriptor* last = slots[count - 1];
      const uint64_t end = static_cast<uint64_t>(last->data - string_heap.base) + static_cast<uint64_t>(last->length) + STRING_SLACK;
      string_heap.fill_offset = static_cast<uint32_t>(std::min<uint64_t>(end, string_heap.capacity));
    } else {
      string_heap.fill_offset = 0;
    }
  }
  descriptor_release(s);
}
