// Temporary strings: constants over caller text, listing, and the cleanup at
// the end of every statement.

#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_lists.h"
#include "runtime/strings/string_store.h"

string_list temp_string_stack = {};

namespace {
// Where an empty constant points when the caller gave no text.
uint8_t empty_text[1] = {0};
}  // namespace

string_descriptor* string_from_text_length(const char* text, int32_t length) {
  string_descriptor* d = descriptor_take();
  if (d == nullptr) return nullptr;
  // The text is never written through a constant descriptor.
  d->data = text != nullptr ? reinterpret_cast<uint8_t*>(const_cast<char*>(text)) : empty_text;
  d->length = text != nullptr && length > 0 ? length : 0;
  d->constant = 1;
  temp_list_append(d);
  return d;
}

string_descriptor* string_make_temporary(string_descriptor* s) {
  if (s->temporary_index != 0) return s;  // listed already: a second slot would free it twice
  temp_list_append(s);
  return s;
}

void cleanup_temporaries_above(uint32_t base) {
  // Slot 0 is never used: going below 1 would hand it to a temporary whose
  // temporary_index 0 then reads as "not listed".
  if (base < 1) base = 1;
  while (temp_string_stack.count > base) {
    string_descriptor* d = temp_string_stack.slots[--temp_string_stack.count];
    if (d != STRING_SLOT_DEAD && d != nullptr) string_free(d);
  }
}
