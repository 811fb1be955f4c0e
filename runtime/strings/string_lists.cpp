// The three descriptor lists: the two region lists, kept in address order of
// their texts, and temp_string_stack. A dead slot holds STRING_SLOT_DEAD.
#include "runtime/strings/string_lists.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"

namespace {
// Resizes slots to capacity + 1 entries; false (and the list unchanged) on failure.
bool resize_slots(string_list* list, uint64_t capacity) {
  // The bound keeps capacity + 1, the highest count a full list reaches, within 32 bits.
  if (capacity >= UINT32_MAX) return false;
  void* grown = std::realloc(list->slots, (capacity + 1) * sizeof(string_descriptor*));
  if (grown == nullptr) return false;
  list->slots = static_cast<string_descriptor**>(grown);
  // Needs the old capacity, so the field is updated last. Growing 65535 to 131070 keeps slots 0 to
  // 65535 and zeroes 65536 to 131070.
  std::memset(list->slots + list->capacity + 1, 0, (capacity - list->capacity) * sizeof(string_descriptor*));
  list->capacity = static_cast<uint32_t>(capacity);
  return true;
}
}  // namespace

bool region_list_grow(string_list* list, int32_t critical_code) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    string_descriptor* d = list->slots[i];
    if (d == STRING_SLOT_DEAD) continue;
    // kept never passes i, so survivors slide down in place and stay in address order. Each needs
    // its new index, since freeing or moving a text writes to slots[list_index].
    d->list_index = kept;
    list->slots[kept++] = d;
  }
  list->count = kept;
  // With capacity 65535, 32767 survivors return here (65534 < 65535), while 32768 make the array
  // double.
  if (uint64_t{kept} * 2 < list->capacity) return true;
  if (!resize_slots(list, uint64_t{list->capacity} * 2)) {
    raise_error(critical_code);
    return false;
  }
  return true;
}

bool temp_list_grow() {
  // Dead slots are not squeezed out here, so each temporary_index, and any base given to
  // cleanup_temporaries, still names the same slot.
  if (!resize_slots(&temp_string_stack, uint64_t{temp_string_stack.capacity} * 2)) {
    raise_error(CRITICAL_TEMP_STRING_STACK);
    return false;
  }
  return true;
}

void write_low_memory_record(string_descriptor* d) {
  d->low_memory_record[0] = static_cast<uint16_t>(d->length);
  d->low_memory_record[1] = static_cast<uint16_t>(d->data - low_string_area.base);
}

namespace {
// The first record below the reserved top bytes.
constexpr uint32_t FIRST_RECORD_TOP = static_cast<uint32_t>(LOW_STRING_AREA_SIZE) - LOW_STRING_RESERVED_TOP;

// The highest freed record between the record top and the reserved bytes
// (there is one: records_free is not 0).
uint32_t highest_free_record() {
  uint32_t offset = FIRST_RECORD_TOP;
  do {
    offset -= LOW_STRING_RECORD_SIZE;
  } while (offset > low_string_area.record_top && low_string_area.record_taken[offset / LOW_STRING_RECORD_SIZE] != 0);
  return offset;
}
}  // namespace

bool take_low_memory_record(string_descriptor* d, int32_t critical_code) {
  uint32_t offset;
  if (low_string_area.records_free != 0) {
    offset = highest_free_record();
    --low_string_area.records_free;
  } else {
    if (low_string_area.record_top < low_string_area.fill_offset + LOW_STRING_RECORD_SIZE) {
      raise_error(critical_code);
      return false;
    }
    low_string_area.record_top -= LOW_STRING_RECORD_SIZE;
    offset = low_string_area.record_top;
  }
  low_string_area.record_taken[offset / LOW_STRING_RECORD_SIZE] = 1;
  d->low_memory_record_offset = static_cast<uint16_t>(offset);
  d->low_memory_record = reinterpret_cast<uint16_t*>(low_string_area.base + offset);
  write_low_memory_record(d);
  return true;
}

void give_back_low_memory_record(string_descriptor* d) {
  d->low_memory_record[0] = 0;
  d->low_memory_record[1] = 0;
  d->low_memory_record = nullptr;
  low_string_area.record_taken[d->low_memory_record_offset / LOW_STRING_RECORD_SIZE] = 0;
  ++low_string_area.records_free;
  // The reserved top bytes end the climb.
  uint32_t top = low_string_area.record_top;
  while (top < FIRST_RECORD_TOP && low_string_area.record_taken[top / LOW_STRING_RECORD_SIZE] == 0) {
    top += LOW_STRING_RECORD_SIZE;
    --low_string_area.records_free;
  }
  low_string_area.record_top = top;
}
