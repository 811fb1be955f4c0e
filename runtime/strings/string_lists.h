// Appending to the region lists and the temporary list, and their growth.
#pragma once
#include <cstdint>

#include "runtime/strings/string_store.h"

// Drops the dead slots (renumbering the survivors) and doubles the capacity
// unless that freed at least half of it. False when the array cannot grow.
bool region_list_grow(string_list* list, int32_t critical_code);

// Doubles temp_string_stack (dead slots stay). False when it cannot grow.
bool temp_list_grow();

// Appends d to a region list (string_heap_list or low_string_list), growing
// it first when full; sets d->list_index. False when the list cannot grow.
inline bool region_list_append(string_list* list, string_descriptor* d, int32_t critical_code) {
  if (list->count > list->capacity && !region_list_grow(list, critical_code)) return false;
  d->list_index = list->count;
  list->slots[list->count++] = d;
  return true;
}

// Lists d in temp_string_stack and marks it temporary. False when the list
// cannot grow.
inline bool temp_list_append(string_descriptor* d) {
  if (temp_string_stack.count > temp_string_stack.capacity && !temp_list_grow()) return false;
  d->temporary = 1;
  d->temporary_index = temp_string_stack.count;
  temp_string_stack.slots[temp_string_stack.count++] = d;
  return true;
}

// Writes the 4-byte low-memory record of d (length, text offset in the low area).
void write_low_memory_record(string_descriptor* d);

// Takes a 4-byte record for d: the highest freed one when there is one,
// else a new one below low_string_area.record_top; raises critical_code and
// returns false when a new one would pass the text fill offset.
bool take_low_memory_record(string_descriptor* d, int32_t critical_code);

// Gives the record of d back: zeroes it and marks it free; when it lies at
// the record top, the top rises over it and over the freed records above it,
// so the records below the top are never all free.
void give_back_low_memory_record(string_descriptor* d);
