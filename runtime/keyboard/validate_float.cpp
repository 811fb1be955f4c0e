// INPUT fields of floating-point variables: the shape of a decimal number,
// scanned from the left, the magnitude and digit limits of single and double
// precision, and the conversion by the C library.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/input_validation.h"

namespace {
constexpr uint32_t WIDTH_SINGLE = 32;
constexpr uint32_t WIDTH_DOUBLE = 64;
constexpr uint32_t WIDTH_EXTENDED = 256;
constexpr size_t EXTENDED_BYTES = 10;  // the 80-bit value of an extended variable
constexpr int32_t FIELD_BUFFER_SIZE = FLOAT_FIELD_MAX_LENGTH + 1;
// Any exponent beyond this fails the limits already; larger ones are held here.
constexpr int64_t EXPONENT_CEILING = 1000000000;
constexpr uint64_t INT64_CEILING = 0x7FFFFFFFFFFFFFFFull;  // 2^63 - 1

static_assert(std::numeric_limits<long double>::digits == 64, "extended variables hold the x87 80-bit format");

struct float_limits {
  int32_t zero_limit;          // leading fraction zeros allowed
  int32_t upper_magnitude;     // largest decimal magnitude
  const char* upper_digits;    // leading digits at that magnitude
  int32_t digit_limit;         // significant digits once there is a fraction
  int32_t lower_magnitude;     // smallest decimal magnitude
  const char* lower_digits;    // leading digits at that magnitude
};

constexpr float_limits SINGLE_LIMITS = {43, 39, "3402823", 8, -44, "1401298"};
constexpr float_limits DOUBLE_LIMITS = {322, 309, "17976931", 16, -323, "4940656"};

// What the left-to-right scan found.
struct float_shape {
  int32_t integer_digits;             // I
  int32_t fraction_digits;            // F
  int32_t leading_fraction_zeros;     // Z
  int32_t recorded_count;             // R
  int64_t exponent;                   // X, held within EXPONENT_CEILING
  uint8_t recorded[FIELD_BUFFER_SIZE];  // the significant digits, in order
};

enum shape_outcome { SHAPE_INVALID, SHAPE_ZERO, SHAPE_NUMBER };

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(uint8_t c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

void record_digit(float_shape* shape, uint8_t c) { shape->recorded[shape->recorded_count++] = c; }

// The digits after the "." at *pos, up to an exponent letter or the end;
// *pos is left at the letter. False when a character does not belong.
bool scan_fraction(const uint8_t* text, int32_t length, int32_t* pos, float_shape* shape) {
  bool nonzero_seen = false;
  for (++*pos; *pos < length; ++*pos) {
    const uint8_t c = text[*pos];
    if (is_digit(c)) {
      ++shape->fraction_digits;
      if (c != '0') nonzero_seen = true;
      if (!nonzero_seen) ++shape->leading_fraction_zeros;
      if (shape->recorded_count > 0 || c != '0') record_digit(shape, c);
    } else if (is_exponent_letter(c) && shape->recorded_count > 0 && shape->fraction_digits > 0) {
      return true;  // so "1.e5" and "0.0e5" are refused at the letter
    } else {
      return false;  // a second "." too
    }
  }
  return true;
}

// The exponent from its letter at pos to the end: the letter D becomes E
// (refused for a single), then a sign and digits without a leading zero.
// False when the exponent is not well formed.
bool scan_exponent(uint8_t* text, int32_t length, uint32_t width, int32_t pos, float_shape* shape) {
  if (text[pos] == 'D' || text[pos] == 'd') {
    if (width == WIDTH_SINGLE) return false;
    text[pos] = 'E';
  }
  ++pos;
  bool negative = false;
  if (pos < length && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos < length && text[pos] == '0' && pos + 1 < length) return false;
  int64_t exponent = 0;
  for (; pos < length; ++pos) {
    if (!is_digit(text[pos])) return false;
    exponent = exponent * 10 + (text[pos] - '0');
    if (exponent > EXPONENT_CEILING) exponent = EXPONENT_CEILING;
  }
  shape->exponent = negative ? -exponent : exponent;
  return true;
}

// Scans text (a writable copy: a "D" exponent letter becomes "E" for every
// width but single). SHAPE_ZERO: "-" alone or a lone "0", which store 0.
shape_outcome scan_float_shape(uint8_t* text, int32_t length, uint32_t width, float_shape* shape) {
  shape->integer_digits = 0;
  shape->fraction_digits = 0;
  shape->leading_fraction_zeros = 0;
  shape->recorded_count = 0;
  shape->exponent = 0;
  int32_t pos = 0;

  if (text[pos] == '-') {
    ++pos;
    if (pos == length) return SHAPE_ZERO;
  }
  // A first digit 0 is either all there is or the start of "0.": not counted.
  if (text[pos] == '0') {
    if (pos + 1 == length) return SHAPE_ZERO;
    if (text[pos + 1] != '.') return SHAPE_INVALID;
    ++pos;
  }

  for (; pos < length; ++pos) {
    const uint8_t c = text[pos];
    if (is_digit(c)) {
      ++shape->integer_digits;
      record_digit(shape, c);
    } else if (c == '.' || (is_exponent_letter(c) && shape->integer_digits > 0)) {
      break;
    } else {
      return SHAPE_INVALID;
    }
  }

  if (pos < length && text[pos] == '.' && !scan_fraction(text, length, &pos, shape)) return SHAPE_INVALID;
  if (pos < length && !scan_exponent(text, length, width, pos, shape)) return SHAPE_INVALID;
  return SHAPE_NUMBER;
}

// Compares the leading recorded digits with a limit string, at most as many
// as it has: +1 at the first greater digit, -1 at the first smaller, else 0.
int32_t compare_leading_digits(const float_shape& shape, const char* limit) {
  for (int32_t i = 0; i < shape.recorded_count && limit[i] != '\0'; ++i) {
    if (shape.recorded[i] > static_cast<uint8_t>(limit[i])) return 1;
    if (shape.recorded[i] < static_cast<uint8_t>(limit[i])) return -1;
  }
  return 0;
}

bool within_limits(const float_shape& shape, const float_limits& limits) {
  const int64_t integer_digits = shape.integer_digits;
  int64_t fraction_digits = shape.fraction_digits;
  int64_t zeros = shape.leading_fraction_zeros;
  if (zeros == 1 && fraction_digits == 1) {  // "5.0"
    zeros = 0;
    fraction_digits = 0;
  }
  if (zeros > limits.zero_limit) return false;
  if (integer_digits == 0 && fraction_digits == zeros) return true;  // the number is zero

  // The value is 0.ddd x 10^magnitude.
  const int64_t magnitude = (integer_digits != 0 ? integer_digits : -zeros) + shape.exponent;
  if (magnitude > limits.upper_magnitude) return false;
  if (magnitude == limits.upper_magnitude && compare_leading_digits(shape, limits.upper_digits) > 0) return false;
  if (fraction_digits != 0) {
    const int64_t significant = integer_digits != 0 ? integer_digits + fraction_digits : fraction_digits - zeros;
    if (significant > limits.digit_limit) return false;
  }
  if (magnitude < limits.lower_magnitude) return false;
  if (magnitude == limits.lower_magnitude && compare_leading_digits(shape, limits.lower_digits) < 0) return false;
  return true;
}

// A literal's unsigned 64-bit value in the variable's precision: 2^63 - 1
// is taken away and added while the value exceeds it, then the rest is added.
template <typename T>
T literal_value(uint64_t value) {
  T sum = 0;
  while (value > INT64_CEILING) {
    value -= INT64_CEILING;
    sum += static_cast<T>(INT64_CEILING);
  }
  sum += static_cast<T>(value);
  return sum;
}

void store_single(void* address, float value) { std::memcpy(address, &value, sizeof value); }
void store_double(void* address, double value) { std::memcpy(address, &value, sizeof value); }
void store_extended(void* address, long double value) { std::memcpy(address, &value, EXTENDED_BYTES); }
}  // namespace

int32_t store_float_field(const uint8_t* text, int32_t length, uint32_t type, void* address) {
  const uint32_t width = type & TYPE_WIDTH;
  const bool store = (type & TYPE_NO_STORE) == 0 &&
                     (width == WIDTH_SINGLE || width == WIDTH_DOUBLE || width == WIDTH_EXTENDED);
  if (store) {
    if (width == WIDTH_SINGLE) store_single(address, 0.0f);
    if (width == WIDTH_DOUBLE) store_double(address, 0.0);
    if (width == WIDTH_EXTENDED) store_extended(address, 0.0L);
  }
  if (length <= 0) return 1;

  const hex_octal_result literal = hex_octal_parse(text, length);
  if (literal.kind != HEX_OCTAL_NONE) {
    if (store) {
      if (width == WIDTH_SINGLE) store_single(address, literal_value<float>(literal.value));
      if (width == WIDTH_DOUBLE) store_double(address, literal_value<double>(literal.value));
      if (width == WIDTH_EXTENDED) store_extended(address, literal_value<long double>(literal.value));
    }
    return 1;
  }

  // The conversion needs a terminated copy; no line is longer.
  if (length > FLOAT_FIELD_MAX_LENGTH) return 0;
  char buffer[FIELD_BUFFER_SIZE];
  std::memcpy(buffer, text, static_cast<size_t>(length));
  buffer[length] = '\0';

  float_shape shape;
  const shape_outcome outcome = scan_float_shape(reinterpret_cast<uint8_t*>(buffer), length, width, &shape);
  if (outcome == SHAPE_INVALID) return 0;
  if (outcome == SHAPE_ZERO) return 1;  // already 0
  if (width == WIDTH_SINGLE && !within_limits(shape, SINGLE_LIMITS)) return 0;
  if (width == WIDTH_DOUBLE && !within_limits(shape, DOUBLE_LIMITS)) return 0;

  // strtof and strtod read "1e", "1e-" and "1e+" as 1 and "." as 0.
  if (store) {
    if (width == WIDTH_SINGLE) store_single(address, std::strtof(buffer, nullptr));
    if (width == WIDTH_DOUBLE) store_double(address, std::strtod(buffer, nullptr));
    if (width == WIDTH_EXTENDED) store_extended(address, static_cast<long double>(std::strtod(buffer, nullptr)));
  }
  return 1;
}
