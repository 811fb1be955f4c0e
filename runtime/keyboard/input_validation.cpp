// store_input_field: the class of the variable's type word picks the rules;
// a valid field is stored at once, so a variable always holds the value of
// the text typed so far.
#include <cstring>

#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/input_validation.h"

namespace {
constexpr uint32_t SMALL_INTEGER_MAX_WIDTH = 32;
constexpr uint32_t INTEGER64_WIDTH = 64;
}  // namespace

int32_t store_string_field(const string_descriptor* field, uint32_t type, void* address) {
  auto* variable = static_cast<string_descriptor*>(address);
  const int32_t length = field != nullptr && field->length > 0 ? field->length : 0;
  if (variable != nullptr && variable->fixed_length != 0 && length > variable->length) return 0;
  if ((type & TYPE_NO_STORE) != 0 || variable == nullptr) return 1;
  // The field belongs to the caller: a temporary copy is what the assignment
  // consumes. Made first, so that a compaction it causes cannot leave a
  // stale pointer to the field's text.
  string_descriptor* copy = string_new(static_cast<uint32_t>(length), 1);
  if (copy == nullptr) return 0;  // out of memory: the critical error ends the program
  if (length > 0) std::memcpy(copy->data, field->data, static_cast<size_t>(length));
  string_assign(variable, copy);  // pads a fixed-length variable with spaces
  return 1;
}

int32_t store_input_field(const string_descriptor* field, uint32_t type, void* address) {
  const uint8_t* text = field != nullptr ? field->data : nullptr;
  const int32_t length = field != nullptr && field->length > 0 ? field->length : 0;
  const uint32_t width = type & TYPE_WIDTH;
  const bool is_string = (type & TYPE_STRING) != 0;
  const bool is_float = (type & TYPE_FLOAT) != 0;

  if (!is_string && !is_float && width <= SMALL_INTEGER_MAX_WIDTH) {
    return store_small_integer_field(text, length, type, address);
  }
  if (is_string) return store_string_field(field, type, address);
  if (!is_float && width == INTEGER64_WIDTH) return store_integer64_field(text, length, type, address);
  if (is_float) return store_float_field(text, length, type, address);
  return 1;  // an integer of another width: accepted as typed, never stored
}
