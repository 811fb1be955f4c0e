// Start-up of the string store: descriptors, lists, heap, low area and the
// two permanent low-memory strings.
#include <cstdlib>
#include <cstring>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_store.h"

// Builds the string store in dependency order: descriptors, then the lists that index them, then
// the text regions, and last the two permanent strings, which need all of these. A list or the
// heap failing to allocate raises its critical error and ends start-up early, with both permanent
// pointers still null. Each old buffer is freed before its replacement is made, so a repeated call
// starts afresh.
string_descriptor* newline_string = nullptr;
string_descriptor* space_string = nullptr;

namespace {
bool make_list(string_list* list, int32_t critical_code) {
  std::free(list->slots);
  *list = {};
  // One slot more than the capacity: 65535 is the highest usable index, so the append helpers grow
  // only once count exceeds capacity.
  list->slots = static_cast<string_descriptor**>(
      std::calloc(size_t{STRING_LIST_INITIAL_CAPACITY} + 1, sizeof(string_descriptor*)));
  if (list->slots == nullptr) {
    raise_error(critical_code);
    return false;
  }
  list->capacity = STRING_LIST_INITIAL_CAPACITY;
  return true;
}
}  // namespace

void string_store_init() {
  if (emulated_low_memory == nullptr) low_memory_init();
  newline_string = nullptr;
  space_string = nullptr;
  descriptor_pool_init();
  if (!make_list(&temp_string_stack, CRITICAL_TEMP_STRING_STACK)) return;
  temp_string_stack.count = 1;  // slot 0 stays unused: temporary_index 0 means "not listed"
  if (!make_list(&string_heap_list, CRITICAL_STRING_HEAP_LIST)) return;
  if (!make_list(&low_string_list, CRITICAL_LOW_STRING_LIST)) return;

  std::free(string_heap.base);
  // Clears the freed pointer, fill offset and capacity before malloc can fail.
  string_heap = {};
  string_heap.base = static_cast<uint8_t*>(std::malloc(STRING_HEAP_INITIAL));
  if (string_heap.base == nullptr) {
    raise_error(CRITICAL_STRING_HEAP);
    return;
  }
  string_heap.capacity = STRING_HEAP_INITIAL;

  if (emulated_low_memory == nullptr) return;
  low_string_area.base = emulated_low_memory + LOW_STRING_AREA_OFFSET;
  low_string_area.fill_offset = LOW_STRING_TEXT_START;
  // Records grow down from here while texts grow up from 256; the first record starts 4 bytes
  // below this top.
  low_string_area.record_top = static_cast<uint32_t>(LOW_STRING_AREA_SIZE) - LOW_STRING_RESERVED_TOP;
  std::memset(low_string_area.base + low_string_area.record_top, 0, LOW_STRING_RESERVED_TOP);
  low_string_area.records_free = 0;
  std::memset(low_string_area.record_taken, 0, sizeof low_string_area.record_taken);

  newline_string = string_new_low(0, 0);
  space_string = string_new_low(1, 0);
  if (space_string != nullptr) {
    space_string->data[0] = ' ';
  }
}
