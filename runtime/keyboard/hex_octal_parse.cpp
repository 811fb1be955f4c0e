// "&H" and "&O" literals of INPUT fields. An empty text, "&" and a bare
// "&H" or "&O" read as 0, so that a literal can be typed one key at a time.
#include "runtime/keyboard/input_validation.h"

namespace {
constexpr int32_t HEX_MAX_LENGTH = 18;    // "&H" and 16 digits: 64 bits
constexpr int32_t OCTAL_MAX_LENGTH = 24;  // "&O" and 22 digits, the first one 0 or 1
constexpr int32_t PREFIX_LENGTH = 2;

constexpr hex_octal_result NOT_A_LITERAL = {HEX_OCTAL_NONE, 0};

// Value of a hexadecimal digit, -1 for any other byte.
int32_t hex_digit_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

hex_octal_result parse_hex_digits(const uint8_t* text, int32_t length) {
  if (length > HEX_MAX_LENGTH) return NOT_A_LITERAL;
  uint64_t value = 0;
  for (int32_t i = PREFIX_LENGTH; i < length; ++i) {
    const int32_t digit = hex_digit_value(text[i]);
    if (digit < 0) return NOT_A_LITERAL;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return {HEX_OCTAL_HEX, value};
}

hex_octal_result parse_octal_digits(const uint8_t* text, int32_t length) {
  if (length > OCTAL_MAX_LENGTH) return NOT_A_LITERAL;
  // 22 digits hold 66 bits: the first may only carry one.
  if (length == OCTAL_MAX_LENGTH && text[PREFIX_LENGTH] != '0' && text[PREFIX_LENGTH] != '1') return NOT_A_LITERAL;
  uint64_t value = 0;
  for (int32_t i = PREFIX_LENGTH; i < length; ++i) {
    if (text[i] < '0' || text[i] > '7') return NOT_A_LITERAL;
    value = value * 8 + static_cast<uint64_t>(text[i] - '0');
  }
  return {HEX_OCTAL_OCTAL, value};
}
}  // namespace

hex_octal_result hex_octal_parse(const uint8_t* text, int32_t length) {
  if (length <= 0) return {HEX_OCTAL_HEX, 0};
  if (text[0] != '&') return NOT_A_LITERAL;
  if (length == 1) return {HEX_OCTAL_HEX, 0};
  switch (text[1]) {
    case 'H':
    case 'h':
      return parse_hex_digits(text, length);
    case 'O':
    case 'o':
      return parse_octal_digits(text, length);
    default:
      return NOT_A_LITERAL;
  }
}
