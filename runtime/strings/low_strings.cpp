// low_string_area: 65,536 bytes inside emulated_low_memory. Texts grow
// upwards from LOW_STRING_TEXT_START without slack; the 4-byte records of
// permanent strings are taken downwards from record_top, given back when
// their descriptors are released and taken again by later strings. The area
// never grows.
#include <cstring>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_lists.h"
#include "runtime/strings/string_store.h"

low_string_region low_string_area = {};
string_list low_string_list = {};

void low_string_compact(uint32_t required) {
  uint32_t offset = LOW_STRING_TEXT_START;
  for (uint32_t i = 0; i < low_string_list.count; ++i) {
    string_descriptor* d = low_string_list.slots[i];
    if (d == STRING_SLOT_DEAD) continue;
    uint8_t* target = low_string_area.base + offset;
    if (d->data != target) {
      std::memmove(target, d->data, static_cast<size_t>(d->length));
      d->data = target;
      if (d->low_memory_record != nullptr) write_low_memory_record(d);
    }
    offset += static_cast<uint32_t>(d->length);
  }
  low_string_area.fill_offset = offset;
  if (uint64_t{offset} + required > low_string_area.record_top) raise_error(CRITICAL_LOW_STRING_AREA);
}

string_descriptor* string_new_low(uint32_t size, int32_t temporary) {
  const uint64_t text_end = uint64_t{low_string_area.fill_offset} + size;
  // A permanent string also needs its record below record_top: compact for
  // that too, rather than fail while dead texts could make room.
  const uint64_t record_room = temporary != 0 ? 0 : LOW_STRING_RECORD_SIZE;
  if (text_end + record_room > low_string_area.record_top) {
    low_string_compact(size);
    if (uint64_t{low_string_area.fill_offset} + size > low_string_area.record_top) return nullptr;
  }
  string_descriptor* d = descriptor_take();
  if (d == nullptr) return nullptr;
  d->length = static_cast<int32_t>(size);
  d->data = low_string_area.base + low_string_area.fill_offset;
  d->in_low_memory = 1;
  low_string_area.fill_offset += size;
  if (!region_list_append(&low_string_list, d, CRITICAL_LOW_STRING_LIST)) {
    descriptor_release(d);
    return nullptr;
  }
  if (temporary != 0) {
    temp_list_append(d);
  } else {
    take_low_memory_record(d, CRITICAL_LOW_STRING_RECORD);
  }
  return d;
}

string_descriptor* string_fixed_view(void* address, int32_t length, int32_t temporary) {
  string_descriptor* d = descriptor_take();
  if (d == nullptr) return nullptr;
  d->data = static_cast<uint8_t*>(address);
  d->length = length < 0 ? 0 : length;
  d->fixed_length = 1;
  if (temporary != 0) {
    temp_list_append(d);
    return d;
  }
  const uint8_t* at = d->data;
  if (low_string_area.base != nullptr && at >= low_string_area.base && at < low_string_area.base + LOW_STRING_AREA_SIZE) {
    // As for a permanent low string: dead texts make room before the record
    // is given up for lost. Nothing is asked of the compaction itself, so
    // only a record that still does not fit is an error, 515.
    if (uint64_t{low_string_area.fill_offset} + LOW_STRING_RECORD_SIZE > low_string_area.record_top) {
      low_string_compact(0);
    }
    take_low_memory_record(d, CRITICAL_FIXED_VIEW_RECORD);
  }
  return d;
}
