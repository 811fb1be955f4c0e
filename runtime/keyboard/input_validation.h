// Validation of one INPUT field against its variable's type, storing the
// value when the text is acceptable.
#pragma once
#include <cstdint>

#include "runtime/strings/string_store.h"

constexpr int32_t HEX_OCTAL_NONE = 0;
constexpr int32_t HEX_OCTAL_HEX = 1;
constexpr int32_t HEX_OCTAL_OCTAL = 2;

struct hex_octal_result {
  int32_t kind;    // HEX_OCTAL_NONE, _HEX or _OCTAL
  uint64_t value;  // 0 unless set
};

// 1 when the field text is valid for the type (the value is stored at
// address unless TYPE_NO_STORE), 0 when it is not.
int32_t store_input_field(const string_descriptor* field, uint32_t type, void* address);

hex_octal_result hex_octal_parse(const uint8_t* text, int32_t length);

// The type classes behind store_input_field. text is the field's bytes (no
// terminating zero), length its count; each routine validates and, unless
// the type word has TYPE_NO_STORE, stores into address.

// Integers of width 0 to 32 bits; only the low width/8 bytes are written.
int32_t store_small_integer_field(const uint8_t* text, int32_t length, uint32_t type, void* address);

// 64-bit integers, signed or unsigned.
int32_t store_integer64_field(const uint8_t* text, int32_t length, uint32_t type, void* address);

// Floating point: single (width 32, 4 bytes), double (64, 8 bytes) and
// extended (256, an 80-bit value in the first 10 bytes). Other widths are
// validated and never written.
int32_t store_float_field(const uint8_t* text, int32_t length, uint32_t type, void* address);

// Strings: address is the variable's string_descriptor.
int32_t store_string_field(const string_descriptor* field, uint32_t type, void* address);

// The longest floating-point field that is converted (the longest line).
constexpr int32_t FLOAT_FIELD_MAX_LENGTH = 255;
