// The judge of floating-point INPUT fields used by the fuzz targets. See the
// header for how it is built; the rules it encodes are these:
//
// - an empty text, "&", "&H"/"&O" alone and an "&H"/"&O" literal of at most
//   16 hexadecimal or 22 octal digits (22 only when the first is 0 or 1) are
//   accepted as the literal's unsigned 64-bit value;
// - otherwise the text must have the decimal shape (optional "-"; a first
//   digit 0 only alone or before "."; integer digits; a "." and fraction
//   digits; an exponent letter only after an integer digit or after fraction
//   digits that include a nonzero digit somewhere in the number, never right
//   after "."; then an optional exponent sign and exponent digits without a
//   leading zero unless the zero is the only digit); "D"/"d" only for double
//   and extended precision;
// - single and double precision then apply the zero, magnitude, boundary
//   digit and significant digit limits.
#include "tests/fuzz/validator_oracle.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

// ------------------------------------------------------------- literals

constexpr uint64_t LITERAL_STEP = 0x7FFFFFFFFFFFFFFFull;  // 2^63 - 1
constexpr size_t HEX_DIGITS_MAX = 16;
constexpr size_t OCTAL_DIGITS_MAX = 22;

bool all_of_set(std::string_view s, std::string_view allowed) {
  return s.find_first_not_of(allowed) == std::string_view::npos;
}

// The literal's digits read in the given base; false when the text is no
// literal at all.
bool read_literal(std::string_view text, uint64_t* value) {
  *value = 0;
  if (text.empty() || text == "&") return true;
  if (text.front() != '&') return false;
  const char base_letter = text[1];
  const std::string_view digits = text.substr(2);
  int base = 0;
  if (base_letter == 'H' || base_letter == 'h') {
    if (digits.size() > HEX_DIGITS_MAX || !all_of_set(digits, "0123456789abcdefABCDEF")) return false;
    base = 16;
  } else if (base_letter == 'O' || base_letter == 'o') {
    if (digits.size() > OCTAL_DIGITS_MAX || !all_of_set(digits, "01234567")) return false;
    if (digits.size() == OCTAL_DIGITS_MAX && digits.front() > '1') return false;  // over 64 bits
    base = 8;
  } else {
    return false;
  }
  if (digits.empty()) return true;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), *value, base);
  return parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
}

// A literal's value in the variable's type: the value is cut into at most
// two steps of 2^63 - 1 and a rest, added up in that type.
template <typename T>
T literal_in(uint64_t value) {
  int steps = 0;
  if (value > LITERAL_STEP) steps = (value - LITERAL_STEP > LITERAL_STEP) ? 2 : 1;
  const uint64_t rest = value - static_cast<uint64_t>(steps) * LITERAL_STEP;
  T sum = T(0);
  for (int i = 0; i < steps; ++i) sum = static_cast<T>(sum + static_cast<T>(LITERAL_STEP));
  return static_cast<T>(sum + static_cast<T>(rest));
}

// ------------------------------------------------------------- shape

enum char_class { CC_ZERO, CC_DIGIT, CC_POINT, CC_MINUS, CC_PLUS, CC_EXPONENT, CC_OTHER, CC_COUNT };

enum shape_state {
  SS_START,
  SS_SIGN,                  // "-"
  SS_LEAD_ZERO,             // "0" or "-0"
  SS_INTEGER,               // integer digits
  SS_POINT_AFTER_DIGITS,    // "12."
  SS_POINT_ALONE,           // ".", "-.", "0."
  SS_FRACTION_ZEROS,        // ".00": no nonzero digit yet
  SS_FRACTION,              // fraction with a significant digit somewhere
  SS_EXPONENT_LETTER,
  SS_EXPONENT_SIGN,
  SS_EXPONENT_ZERO,         // a single 0 exponent digit: nothing may follow
  SS_EXPONENT,
  SS_DEAD,
  SS_COUNT
};

using transition_row = std::array<uint8_t, CC_COUNT>;

// Columns: zero, digit 1-9, ".", "-", "+", exponent letter, other.
constexpr std::array<transition_row, SS_COUNT> TRANSITIONS = {{
    /* START */ {SS_LEAD_ZERO, SS_INTEGER, SS_POINT_ALONE, SS_SIGN, SS_DEAD, SS_DEAD, SS_DEAD},
    /* SIGN */ {SS_LEAD_ZERO, SS_INTEGER, SS_POINT_ALONE, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
    /* LEAD_ZERO */ {SS_DEAD, SS_DEAD, SS_POINT_ALONE, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
    /* INTEGER */ {SS_INTEGER, SS_INTEGER, SS_POINT_AFTER_DIGITS, SS_DEAD, SS_DEAD, SS_EXPONENT_LETTER, SS_DEAD},
    /* POINT_AFTER_DIGITS */ {SS_FRACTION, SS_FRACTION, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
    /* POINT_ALONE */ {SS_FRACTION_ZEROS, SS_FRACTION, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
    /* FRACTION_ZEROS */ {SS_FRACTION_ZEROS, SS_FRACTION, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
    /* FRACTION */ {SS_FRACTION, SS_FRACTION, SS_DEAD, SS_DEAD, SS_DEAD, SS_EXPONENT_LETTER, SS_DEAD},
    /* EXPONENT_LETTER */ {SS_EXPONENT_ZERO, SS_EXPONENT, SS_DEAD, SS_EXPONENT_SIGN, SS_EXPONENT_SIGN, SS_DEAD, SS_DEAD},
    /* EXPONENT_SIGN */ {SS_EXPONENT_ZERO, SS_EXPONENT, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
    /* EXPONENT_ZERO */ {SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
    /* EXPONENT */ {SS_EXPONENT, SS_EXPONENT, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
    /* DEAD */ {SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD, SS_DEAD},
}};

char_class classify(unsigned char c, oracle_precision precision) {
  if (c == '0') return CC_ZERO;
  if (c >= '1' && c <= '9') return CC_DIGIT;
  switch (c) {
    case '.': return CC_POINT;
    case '-': return CC_MINUS;
    case '+': return CC_PLUS;
    case 'E':
    case 'e': return CC_EXPONENT;
    case 'D':
    case 'd': return precision == oracle_precision::SINGLE ? CC_OTHER : CC_EXPONENT;
    default: return CC_OTHER;
  }
}

// The state after the whole text, or SS_DEAD with the offending position.
shape_state run_shape(std::string_view text, oracle_precision precision, size_t* dead_at) {
  uint8_t state = SS_START;
  for (size_t i = 0; i < text.size(); ++i) {
    state = TRANSITIONS[state][classify(static_cast<unsigned char>(text[i]), precision)];
    if (state == SS_DEAD) {
      *dead_at = i;
      return SS_DEAD;
    }
  }
  return static_cast<shape_state>(state);
}

// ------------------------------------------------------------- limits

struct precision_limits {
  int zero_limit;
  int upper_magnitude;
  std::string_view upper_digits;
  int digit_limit;
  int lower_magnitude;
  std::string_view lower_digits;
};

constexpr precision_limits SINGLE_BOUNDS = {43, 39, "3402823", 8, -44, "1401298"};
constexpr precision_limits DOUBLE_BOUNDS = {322, 309, "17976931", 16, -323, "4940656"};

// Any exponent with more digits than this decides the magnitude check by
// itself (fields hold at most 255 digits).
constexpr size_t EXPONENT_DIGITS_DECISIVE = 6;
constexpr long EXPONENT_DECISIVE_VALUE = 1000000;

// The pieces of a text of the decimal shape.
struct number_pieces {
  long integer_count = 0;     // I
  long fraction_count = 0;    // F
  long fraction_zeros = 0;    // Z
  std::string significant;    // R, in order
  long exponent = 0;          // X
};

number_pieces cut_into_pieces(std::string_view text) {
  number_pieces p;
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const size_t letter = text.find_first_of("EeDd");
  const std::string_view mantissa = text.substr(0, letter);
  const size_t point = mantissa.find('.');
  std::string_view integer = mantissa.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  if (integer == "0") integer = std::string_view();  // "0." counts no integer digit
  p.integer_count = static_cast<long>(integer.size());
  p.fraction_count = static_cast<long>(fraction.size());
  const size_t first_nonzero = fraction.find_first_not_of('0');
  p.fraction_zeros = first_nonzero == std::string_view::npos ? p.fraction_count : static_cast<long>(first_nonzero);
  if (p.integer_count > 0) {
    p.significant = std::string(integer) + std::string(fraction);
  } else if (first_nonzero != std::string_view::npos) {
    p.significant = std::string(fraction.substr(first_nonzero));
  }
  if (letter != std::string_view::npos) {
    std::string_view exponent = text.substr(letter + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) {
      negative = exponent.front() == '-';
      exponent.remove_prefix(1);
    }
    long magnitude = 0;
    if (exponent.size() > EXPONENT_DIGITS_DECISIVE) {
      magnitude = EXPONENT_DECISIVE_VALUE;
    } else if (!exponent.empty()) {
      std::from_chars(exponent.data(), exponent.data() + exponent.size(), magnitude);
    }
    p.exponent = negative ? -magnitude : magnitude;
  }
  return p;
}

// Orders the leading significant digits against a bound string, looking at
// no more digits than either has: <0, 0 or >0 like a string comparison.
int leading_order(const std::string& significant, std::string_view bound) {
  const size_t n = significant.size() < bound.size() ? significant.size() : bound.size();
  return std::string_view(significant).substr(0, n).compare(bound.substr(0, n));
}

// Empty when the pieces are within the limits, else the reason.
std::string limit_violation(const number_pieces& p, const precision_limits& limits) {
  long f = p.fraction_count;
  long z = p.fraction_zeros;
  if (f == 1 && z == 1) f = z = 0;  // "5.0"
  if (z > limits.zero_limit) return "too many leading fraction zeros";
  const bool is_zero = p.integer_count == 0 && f == z;
  if (is_zero) return std::string();
  const long magnitude = (p.integer_count > 0 ? p.integer_count : -z) + p.exponent;
  if (magnitude > limits.upper_magnitude) return "magnitude above the upper limit";
  if (magnitude == limits.upper_magnitude && leading_order(p.significant, limits.upper_digits) > 0) {
    return "leading digits above the upper bound";
  }
  if (f > 0) {
    const long digits = p.integer_count > 0 ? p.integer_count + f : f - z;
    if (digits > limits.digit_limit) return "too many significant digits with a fraction";
  }
  if (magnitude < limits.lower_magnitude) return "magnitude below the lower limit";
  if (magnitude == limits.lower_magnitude && leading_order(p.significant, limits.lower_digits) < 0) {
    return "leading digits below the lower bound";
  }
  return std::string();
}

}  // namespace

oracle_verdict judge_float_field(std::string_view text, oracle_precision precision) {
  oracle_verdict v;
  uint64_t literal = 0;
  if (read_literal(text, &literal)) {
    v.accepted = true;
    v.literal = true;
    v.single_value = literal_in<float>(literal);
    v.double_value = literal_in<double>(literal);
    v.extended_value = literal_in<long double>(literal);
    return v;
  }
  if (text.size() > ORACLE_MAX_FIELD) {
    v.reason = "longer than a line";
    return v;
  }

  size_t dead_at = 0;
  const shape_state end = run_shape(text, precision, &dead_at);
  if (end == SS_DEAD) {
    v.reason = "not a number's shape at position " + std::to_string(dead_at);
    return v;
  }
  if (precision != oracle_precision::EXTENDED) {
    const std::string why = limit_violation(cut_into_pieces(text),
                                            precision == oracle_precision::SINGLE ? SINGLE_BOUNDS : DOUBLE_BOUNDS);
    if (!why.empty()) {
      v.reason = why;
      return v;
    }
  }
  v.accepted = true;
  // "-", "0" and "-0" store the zero the variable was cleared to.
  if (end == SS_SIGN || end == SS_LEAD_ZERO) return v;
  std::string converted(text);
  for (char& c : converted) {
    if (c == 'D' || c == 'd') c = 'E';  // never present for single precision
  }
  switch (precision) {
    case oracle_precision::SINGLE:
      v.single_value = std::strtof(converted.c_str(), nullptr);
      break;
    case oracle_precision::DOUBLE:
      v.double_value = std::strtod(converted.c_str(), nullptr);
      break;
    case oracle_precision::EXTENDED:
      v.extended_value = static_cast<long double>(std::strtod(converted.c_str(), nullptr));
      break;
  }
  return v;
}

std::string printable_text(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 32 && c < 127) {
      out += ch;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}
