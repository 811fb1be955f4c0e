/*
 * Keeps the parallel type and address tables of the INPUT variables, and blanks the listed
 * variables in place according to their type words.
 */
#include <cstring>

#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/input_types.h"
#include "runtime/strings/string_store.h"

uint32_t input_variable_types[INPUT_MAX_VARIABLES + 1];
void* input_variable_addresses[INPUT_MAX_VARIABLES + 1];

namespace {
constexpr int32_t BITS_PER_BYTE = 8;
}

void input_clear_variables(int32_t count) {
  for (int32_t i = 1; i <= count; ++i) {
    const uint32_t type = input_variable_types[i];
    void* address = input_variable_addresses[i];
    if ((type & TYPE_STRING) != 0) {
      string_descriptor* s = static_cast<string_descriptor*>(address);
      if (s->fixed_length != 0) {
        std::memset(s->data, ' ', static_cast<size_t>(s->length));
      } else {
        s->length = 0;
      }
    }
    // The width counts bits: 64 clears 8 bytes, and a width below 8 clears none.
    if ((type & TYPE_NO_STORE) == 0) std::memset(address, 0, (type & TYPE_WIDTH) / BITS_PER_BYTE);
  }
}
