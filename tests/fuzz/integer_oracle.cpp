// The judge of integer INPUT fields used by the editor fuzz target. See the
// header for how it is built; the rules it encodes are these:
//
// - the empty text stores 0, and so does "-" alone for a signed variable;
// - "&" alone and "&H"/"&O" alone store 0; "&H"/"&h" takes hexadecimal
//   digits, "&O"/"&o" octal ones; leading zeros count, so a variable takes
//   no more digits than its largest value has (for 64 bits 16 hexadecimal
//   and 22 octal), and the value must fit in the width; the bits are stored
//   as they are ("&HFFFF" is -1 in a signed 16-bit variable);
// - otherwise an optional "-" (signed variables only), then "0" alone or
//   digits without a leading zero, within the range of the width and the
//   signedness; a negative value is stored in two's complement.
// Nothing else is accepted: no "+", no spaces, no fraction or exponent.
#include "tests/fuzz/integer_oracle.h"

#include <cerrno>
#include <cstdlib>

namespace {

constexpr uint32_t FULL_WIDTH = 64;
constexpr uint32_t HEX_BITS_PER_DIGIT = 4;
constexpr uint32_t OCTAL_BITS_PER_DIGIT = 3;
constexpr size_t PREFIX_LENGTH = 2;  // "&H" or "&O"
constexpr int HEX_BASE = 16;
constexpr int OCTAL_BASE = 8;
constexpr int DECIMAL_BASE = 10;

uint64_t all_ones(uint32_t width) { return width >= FULL_WIDTH ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// Digits of the largest value of the width in a base of bits_per_digit bits.
size_t digits_for(uint32_t width, uint32_t bits_per_digit) {
  return (width + bits_per_digit - 1) / bits_per_digit;
}

bool only_of(std::string_view s, std::string_view allowed) {
  return s.find_first_not_of(allowed) == std::string_view::npos;
}

// The digits read in base; false when the value does not fit in 64 bits.
bool read_unsigned(std::string_view digits, int base, uint64_t* value) {
  const std::string copy(digits);
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(copy.c_str(), &end, base);
  return errno != ERANGE && end == copy.c_str() + copy.size();
}

integer_verdict refused(const char* reason) {
  integer_verdict v;
  v.reason = reason;
  return v;
}

integer_verdict accepted(uint64_t bits, uint32_t width) {
  integer_verdict v;
  v.accepted = true;
  v.bits = bits & all_ones(width);
  return v;
}

integer_verdict judge_literal(std::string_view text, uint32_t width) {
  if (text.size() == 1) return accepted(0, width);  // "&"
  int base = 0;
  std::string_view allowed;
  size_t most_digits = 0;
  if (text[1] == 'H' || text[1] == 'h') {
    base = HEX_BASE;
    allowed = "0123456789abcdefABCDEF";
    most_digits = digits_for(width, HEX_BITS_PER_DIGIT);
  } else if (text[1] == 'O' || text[1] == 'o') {
    base = OCTAL_BASE;
    allowed = "01234567";
    most_digits = digits_for(width, OCTAL_BITS_PER_DIGIT);
  } else {
    return refused("\"&\" without H or O");
  }
  const std::string_view digits = text.substr(PREFIX_LENGTH);
  if (!only_of(digits, allowed)) return refused("not a digit of the literal's base");
  if (digits.size() > most_digits) return refused("more literal digits than the width has");
  if (digits.empty()) return accepted(0, width);
  uint64_t value = 0;
  if (!read_unsigned(digits, base, &value)) return refused("literal beyond 64 bits");
  if (value > all_ones(width)) return refused("literal beyond the width");
  return accepted(value, width);
}

}  // namespace

integer_verdict judge_integer_field(std::string_view text, uint32_t width, bool is_unsigned) {
  if (text.empty()) return accepted(0, width);
  if (text.front() == '&') return judge_literal(text, width);

  std::string_view digits = text;
  const bool negative = !is_unsigned && text.front() == '-';
  if (negative) {
    digits.remove_prefix(1);
    if (digits.empty()) return accepted(0, width);  // "-" alone
  }
  if (!only_of(digits, "0123456789")) return refused("not a decimal integer");
  if (digits.size() > 1 && digits.front() == '0') return refused("leading zero");
  uint64_t magnitude = 0;
  if (!read_unsigned(digits, DECIMAL_BASE, &magnitude)) return refused("beyond 64 bits");
  const uint64_t largest_positive = is_unsigned ? all_ones(width) : all_ones(width - 1);
  const uint64_t limit = negative ? largest_positive + 1 : largest_positive;
  if (magnitude > limit) return refused("out of the variable's range");
  return accepted(negative ? 0 - magnitude : magnitude, width);
}
