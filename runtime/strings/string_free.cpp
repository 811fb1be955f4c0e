// Releasing a string: its temporary slot, its region slot and its descriptor.
#include <algorithm>

#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_store.h"

void string_free(string_descriptor* s) {
  if (s == nullptr) return;
  // File record bindings belong to file support, which this runtime lacks.
  s->record_binding = nullptr;
  if (s->temporary_index != 0) {
    temp_string_stack.slots[s->temporary_index] = STRING_SLOT_DEAD;
    // Slot 0 is never dead, so this stops at 1.
    while (temp_string_stack.count > 1 && temp_string_stack.slots[temp_string_stack.count - 1] == STRING_SLOT_DEAD) {
      --temp_string_stack.count;
    }
  }
  if (s->fixed_length != 0 || s->constant != 0) {
    descriptor_release(s);
    return;
  }
  if (s->in_low_memory != 0) {
    low_string_list.slots[s->list_index] = STRING_SLOT_DEAD;
    if (s->list_index + 1 == low_string_list.count) --low_string_list.count;
  } else {
    string_list& list = string_heap_list;
    list.slots[s->list_index] = STRING_SLOT_DEAD;
    while (list.count > 0 && list.slots[list.count - 1] == STRING_SLOT_DEAD) --list.count;
    if (list.count != 0) {
      const string_descriptor* last = list.slots[list.count - 1];
      const uint64_t end = static_cast<uint64_t>(last->data - string_heap.base) + static_cast<uint64_t>(last->length) + STRING_SLACK;
      string_heap.fill_offset = static_cast<uint32_t>(std::min<uint64_t>(end, string_heap.capacity));
    } else {
      string_heap.fill_offset = 0;
    }
  }
  descriptor_release(s);
}
