// Number-to-text conversion. The scientific text of the value (sign, digit,
// '.', digits, exponent letter, exponent sign, three exponent digits) decides
// the significant digits and the exponent; the result is then either cut from
// that text (exponent form) or formatted again with just enough decimals
// (plain form, with the "0" before the point removed).
//
// The printf conversions "% .6E", "% .15E", "% .14E" and "% .Nf" are produced
// without printf, with the same exactly rounded digits: the sign (space or
// '-') is written first, then the magnitude by std::to_chars or, for singles,
// by the integer fast path of single_decimal.
#include "runtime/strings/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/strings/single_decimal.h"

namespace {
constexpr int SINGLE_DIGITS = 7;
constexpr int SINGLE_EXPONENT_LIMIT = 7;         // exponent form from e >= 7
constexpr int SINGLE_SMALL_LIMIT = -8;           // or when e - digits < -8
constexpr int DOUBLE_DIGITS = 16;
constexpr int DOUBLE_EXPONENT_LIMIT = 16;
constexpr int DOUBLE_SMALL_LIMIT = -17;
constexpr int DOUBLE_MAX_DECIMALS = 16;

// Positions in the scientific text of a single (14 characters).
constexpr int S_LAST_DIGIT = 8;
constexpr int S_LETTER = 9;
constexpr int S_EXPONENT_SIGN = 10;
constexpr int S_LENGTH = 14;
// Positions in the scientific text of a double (23 characters).
constexpr int D_LAST_DIGIT = 17;
constexpr int D_LETTER = 18;
constexpr int D_EXPONENT_SIGN = 19;
constexpr int D_LENGTH = 23;

constexpr int SCIENTIFIC_BUFFER = 40;
char scientific_text[SCIENTIFIC_BUFFER];

char sign_of(double x) { return std::signbit(x) ? '-' : ' '; }

// printf's "% .*E" of x: the sign (space or '-'), then |x| in scientific
// form with an exponent of at least two digits. Returns the length.
int printf_scientific(char* text, double x, int decimals) {
  text[0] = sign_of(x);
  const std::to_chars_result r =
      std::to_chars(text + 1, text + SCIENTIFIC_BUFFER - 1, std::fabs(x), std::chars_format::scientific, decimals);
  text[decimals + 3] = 'E';
  return static_cast<int>(r.ptr - text);
}

// A text one character short of full_length has a two-digit exponent: a "0"
// goes in before those two digits.
int widen_exponent(char* text, int length, int full_length) {
  if (length + 1 != full_length) return length;
  text[length] = text[length - 1];
  text[length - 1] = text[length - 2];
  text[length - 2] = '0';
  return full_length;
}

// printf's "% .6E" of a single widened to a double.
int single_printf_scientific(char* text, float value) {
  text[0] = sign_of(value);
  const int length = single_scientific_magnitude(text + 1, value);
  if (length == 0) return printf_scientific(text, value, SINGLE_DIGITS - 1);
  return length + 1;
}

// Significant digits: the mantissa digits less its trailing zeros.
int significant_digits(const char* text, int digits, int last_digit) {
  for (int p = last_digit; p >= 1; --p) {
    if (text[p] == '0') {
      --digits;
    } else if (text[p] != '.') {
      break;
    }
  }
  return digits;
}

int exponent_value(const char* text, int sign_position) {
  const char* d = text + sign_position + 1;
  const int e = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
  return text[sign_position] == '-' ? -e : e;
}

// Exponent form: sign, the significant digits (no lone '.'), letter, sign and
// two exponent digits, or three when |e| > 99.
int exponent_form(char* out, const char* text, int digits, int e, int letter, char letter_text) {
  int n = digits == 1 ? 2 : digits + 2;
  std::memcpy(out, text, static_cast<size_t>(n));
  out[n++] = letter_text;
  out[n++] = text[letter + 1];
  const char* exponent = text + letter + 2;
  if (e > 99 || e < -99) {
    out[n++] = exponent[0];
  }
  out[n++] = exponent[1];
  out[n++] = exponent[2];
  return n;
}

// printf's "% .*f" of x. Returns the length.
int printf_fixed(char* out, uint32_t room, double x, int decimals) {
  out[0] = sign_of(x);
  const std::to_chars_result r = std::to_chars(out + 1, out + room, std::fabs(x), std::chars_format::fixed, decimals);
  return static_cast<int>(r.ptr - out);
}

int single_printf_fixed(char* out, uint32_t room, float value, int decimals) {
  out[0] = sign_of(value);
  const int length = single_fixed_magnitude(out + 1, value, decimals);
  if (length == 0) return printf_fixed(out, room, value, decimals);
  return length + 1;
}

// Plain form: drop the "0" before the point ("0.5" becomes ".5").
int drop_leading_zero(char* out, int n) {
  if (out[1] == '0') {
    std::memmove(out + 1, out + 2, static_cast<size_t>(n - 2));
    --n;
  }
  return n;
}

int zero_text(char* out) {
  out[0] = ' ';
  out[1] = '0';
  return 2;
}

// Infinities and NaNs have no classic text; they read as printf writes them.
int non_finite_text(char* out, double x) {
  out[0] = sign_of(x);
  std::memcpy(out + 1, std::isnan(x) ? "NAN" : "INF", 3);
  return 4;
}

template <typename T>
string_descriptor* signed_text(T x, uint32_t room) {
  string_descriptor* s = string_new(room, 1);
  if (s == nullptr) return nullptr;
  char* out = reinterpret_cast<char*>(s->data);
  char* start = out;
  if (x >= 0) *start++ = ' ';
  const std::to_chars_result r = std::to_chars(start, out + room, static_cast<int64_t>(x));
  s->length = static_cast<int32_t>(r.ptr - out);
  return s;
}

template <typename T>
string_descriptor* unsigned_text(T x, uint32_t room) {
  string_descriptor* s = string_new(room, 1);
  if (s == nullptr) return nullptr;
  char* out = reinterpret_cast<char*>(s->data);
  out[0] = ' ';
  const std::to_chars_result r = std::to_chars(out + 1, out + room, static_cast<uint64_t>(x));
  s->length = static_cast<int32_t>(r.ptr - out);
  return s;
}
}  // namespace

namespace {
constexpr float WHOLE_FAST_LIMIT = 1e7f;  // whole numbers below this print as their digits
}  // namespace

string_descriptor* single_to_text(float value) {
  string_descriptor* s = string_new(SINGLE_TEXT_ROOM, 1);
  if (s == nullptr) return nullptr;
  char* out = reinterpret_cast<char*>(s->data);
  // A whole number of at most seven digits has its seven significant digits
  // exactly and an exponent below 7: the plain form with no decimals, which
  // is the sign and the digits. (Zero and non-finite values fail the test.)
  const float magnitude = std::fabs(value);
  if (magnitude >= 1.0f && magnitude < WHOLE_FAST_LIMIT) {
    const auto whole = static_cast<uint32_t>(magnitude);
    if (static_cast<float>(whole) == magnitude) {
      out[0] = std::signbit(value) ? '-' : ' ';
      s->length = static_cast<int32_t>(1 + (std::to_chars(out + 1, out + SINGLE_TEXT_ROOM, whole).ptr - (out + 1)));
      return s;
    }
  }
  const double x = value;
  if (!std::isfinite(x)) {
    s->length = non_finite_text(out, x);
    return s;
  }
  char* text = scientific_text;
  widen_exponent(text, single_printf_scientific(text, value), S_LENGTH);
  const int digits = significant_digits(text, SINGLE_DIGITS, S_LAST_DIGIT);
  if (digits == 0) {
    s->length = zero_text(out);
    return s;
  }
  const int e = exponent_value(text, S_EXPONENT_SIGN);
  if (e >= SINGLE_EXPONENT_LIMIT || e - digits < SINGLE_SMALL_LIMIT) {
    s->length = exponent_form(out, text, digits, e, S_LETTER, 'E');
    return s;
  }
  const int decimals = digits - e - 1 < 0 ? 0 : digits - e - 1;
  s->length = drop_leading_zero(out, single_printf_fixed(out, SINGLE_TEXT_ROOM, value, decimals));
  return s;
}

string_descriptor* double_to_text(double x) {
  string_descriptor* s = string_new(DOUBLE_TEXT_ROOM, 1);
  if (s == nullptr) return nullptr;
  char* out = reinterpret_cast<char*>(s->data);
  if (!std::isfinite(x)) {
    s->length = non_finite_text(out, x);
    return s;
  }
  char* text = scientific_text;
  widen_exponent(text, printf_scientific(text, x, DOUBLE_DIGITS - 1), D_LENGTH);
  if (text[D_LAST_DIGIT] == '9') {
    // A sixteenth digit of 9 rounds the value to 15 significant digits; the
    // 15-digit text gets a "0" as its sixteenth digit.
    widen_exponent(text, printf_scientific(text, x, DOUBLE_DIGITS - 2), D_LENGTH - 1);
    std::memmove(text + D_LAST_DIGIT + 1, text + D_LAST_DIGIT, D_LENGTH - D_LAST_DIGIT - 1);
    text[D_LAST_DIGIT] = '0';
  }
  text[D_LETTER] = 'D';
  const int digits = significant_digits(text, DOUBLE_DIGITS, D_LAST_DIGIT);
  if (digits == 0) {
    s->length = zero_text(out);
    return s;
  }
  const int e = exponent_value(text, D_EXPONENT_SIGN);
  if (e >= DOUBLE_EXPONENT_LIMIT || e - digits < DOUBLE_SMALL_LIMIT) {
    s->length = exponent_form(out, text, digits, e, D_LETTER, 'D');
    return s;
  }
  int decimals = digits - e - 1;
  if (decimals < 0) decimals = 0;
  if (decimals > DOUBLE_MAX_DECIMALS) decimals = DOUBLE_MAX_DECIMALS;
  s->length = drop_leading_zero(out, printf_fixed(out, DOUBLE_TEXT_ROOM, x, decimals));
  return s;
}

string_descriptor* extended_to_text(long double x) { return double_to_text(static_cast<double>(x)); }

string_descriptor* int64_to_text(int64_t x) { return signed_text(x, INT64_TEXT_ROOM); }
string_descriptor* int32_to_text(int32_t x) { return signed_text(x, INT32_TEXT_ROOM); }
string_descriptor* int16_to_text(int16_t x) { return signed_text(x, INT16_TEXT_ROOM); }
string_descriptor* int8_to_text(int8_t x) { return signed_text(x, INT8_TEXT_ROOM); }
string_descriptor* uint64_to_text(uint64_t x) { return unsigned_text(x, UINT64_TEXT_ROOM); }
string_descriptor* uint32_to_text(uint32_t x) { return unsigned_text(x, UINT32_TEXT_ROOM); }
string_descriptor* uint16_to_text(uint16_t x) { return unsigned_text(x, UINT16_TEXT_ROOM); }
string_descriptor* uint8_to_text(uint8_t x) { return unsigned_text(x, UINT8_TEXT_ROOM); }
