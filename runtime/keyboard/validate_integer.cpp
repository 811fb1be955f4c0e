// INPUT fields of integer variables: widths up to 32 bits, and 64 bits.
#include <cstring>

#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/input_validation.h"

namespace {
constexpr uint32_t BITS_PER_BYTE = 8;
constexpr uint32_t INTEGER64_BYTES = 8;

// The largest 64-bit magnitudes, compared digit by digit when a field has
// as many digits as they do.
constexpr const char* SIGNED64_POSITIVE_CEILING = "9223372036854775807";
constexpr const char* SIGNED64_NEGATIVE_CEILING = "9223372036854775808";
constexpr const char* UNSIGNED64_CEILING = "18446744073709551615";

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Writes the low count bytes of value, least significant first.
void store_low_bytes(void* address, uint64_t value, uint32_t count) {
  auto* bytes = static_cast<uint8_t*>(address);
  for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (BITS_PER_BYTE * i));
}

// Digits of value written in base (0 has one).
int32_t digit_count(uint64_t value, uint64_t base) {
  int32_t count = 0;
  do {
    ++count;
    value /= base;
  } while (value != 0);
  return count;
}

// A decimal field after its sign: "0" alone or digits without a leading zero.
bool decimal_digits_valid(const uint8_t* text, int32_t start, int32_t length) {
  if (start >= length) return false;
  if (text[start] == '0' && length - start > 1) return false;
  for (int32_t i = start; i < length; ++i) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}
}  // namespace

int32_t store_small_integer_field(const uint8_t* text, int32_t length, uint32_t type, void* address) {
  const uint32_t width = type & TYPE_WIDTH;
  const uint32_t store_bytes = (type & TYPE_NO_STORE) != 0 ? 0 : width / BITS_PER_BYTE;
  const uint64_t limit = (uint64_t{1} << width) - 1;
  if (length <= 0) {
    store_low_bytes(address, 0, store_bytes);
    return 1;
  }

  const hex_octal_result literal = hex_octal_parse(text, length);
  if (literal.kind != HEX_OCTAL_NONE) {
    const uint64_t base = literal.kind == HEX_OCTAL_HEX ? 16 : 8;
    // Leading zeros count: a 16-bit variable takes at most "&H" and 4 digits.
    if (literal.value > limit || length > 2 + digit_count(limit, base)) return 0;
    store_low_bytes(address, literal.value, store_bytes);
    return 1;
  }

  const bool is_signed = (type & TYPE_UNSIGNED) == 0;
  const bool negative = is_signed && text[0] == '-';
  const int32_t start = negative ? 1 : 0;
  if (negative && length == 1) {
    store_low_bytes(address, 0, store_bytes);
    return 1;
  }
  if (!decimal_digits_valid(text, start, length)) return 0;
  const uint64_t positive_limit = limit >> 1;
  const uint64_t bound = !is_signed ? limit : negative ? positive_limit + 1 : positive_limit;
  uint64_t value = 0;
  for (int32_t i = start; i < length; ++i) {
    // bound < 2^32: the product cannot wrap before the test stops it.
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > bound) return 0;
  }
  store_low_bytes(address, negative ? 0 - value : value, store_bytes);
  return 1;
}

int32_t store_integer64_field(const uint8_t* text, int32_t length, uint32_t type, void* address) {
  const uint32_t store_bytes = (type & TYPE_NO_STORE) != 0 ? 0 : INTEGER64_BYTES;
  const bool is_signed = (type & TYPE_UNSIGNED) == 0;
  if (length <= 0 || (is_signed && length == 1 && text[0] == '-')) {
    store_low_bytes(address, 0, store_bytes);
    return 1;
  }

  const hex_octal_result literal = hex_octal_parse(text, length);
  if (literal.kind != HEX_OCTAL_NONE) {
    store_low_bytes(address, literal.value, store_bytes);
    return 1;
  }

  const bool negative = is_signed && text[0] == '-';
  const int32_t start = negative ? 1 : 0;
  if (!decimal_digits_valid(text, start, length)) return 0;
  const char* ceiling = !is_signed ? UNSIGNED64_CEILING : negative ? SIGNED64_NEGATIVE_CEILING : SIGNED64_POSITIVE_CEILING;
  const int32_t ceiling_digits = static_cast<int32_t>(std::strlen(ceiling));
  const int32_t digits = length - start;
  if (digits > ceiling_digits) return 0;
  if (digits == ceiling_digits) {
    // The first digit that differs from the ceiling decides.
    for (int32_t i = 0; i < digits; ++i) {
      const char c = static_cast<char>(text[start + i]);
      if (c > ceiling[i]) return 0;
      if (c < ceiling[i]) break;
    }
  }
  // In range now, so the sum cannot wrap (2^63 after "-" negates to itself).
  uint64_t value = 0;
  for (int32_t i = start; i < length; ++i) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  store_low_bytes(address, negative ? 0 - value : value, store_bytes);
  return 1;
}
