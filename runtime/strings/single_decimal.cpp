// A finite single is m × 2^q with m < 2^24. Scaling it by a power of ten is
// exact in 128-bit integers (m × 5^t × 2^(q + t)), so the decimal digits that
// printf would give can be had by integer arithmetic and one rounding step.
// Values that would need more than 128 bits (below about 1e-21) are left to
// the general formatter.
#include "runtime/strings/single_decimal.h"

#include <bit>

namespace {
using u128 = unsigned __int128;

constexpr int SCIENTIFIC_DIGITS = 7;
constexpr uint64_t SEVEN_DIGITS_LOW = 1000000;    // 10^6
constexpr uint64_t SEVEN_DIGITS_HIGH = 10000000;  // 10^7
constexpr int MAX_POWER_OF_FIVE = 27;             // 5^27 < 2^63: m × 5^t < 2^87
constexpr int MAX_SHIFT = 120;
constexpr int MAX_WHOLE_SHIFT = 40;               // m × 2^40 < 2^64
constexpr int MAX_FIXED_DECIMALS = 9;

constexpr uint64_t POWERS_OF_TEN[20] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull,
                                        100000000000000000ull,
                                        1000000000000000000ull,
                                        10000000000000000000ull};

constexpr uint64_t power_of_five(int t) {
  uint64_t p = 1;
  for (int i = 0; i < t; ++i) p *= 5;
  return p;
}

struct powers_of_five_table {
  uint64_t values[MAX_POWER_OF_FIVE + 1];
};

constexpr powers_of_five_table make_powers_of_five() {
  powers_of_five_table table{};
  for (int t = 0; t <= MAX_POWER_OF_FIVE; ++t) table.values[t] = power_of_five(t);
  return table;
}

constexpr powers_of_five_table POWERS_OF_FIVE = make_powers_of_five();

struct binary_value {
  uint32_t mantissa;  // 0 only for zero
  int exponent;       // value = mantissa × 2^exponent
};

// The trailing zero bits are moved into the exponent, so that a whole number
// always has an exponent of 0 or more.
binary_value split(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t biased = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  binary_value v = biased == 0 ? binary_value{fraction, -149}
                               : binary_value{fraction | 0x800000, static_cast<int>(biased) - 150};
  if (v.mantissa == 0) return {0, 0};
  const int zeros = std::countr_zero(v.mantissa);
  v.mantissa >>= zeros;
  v.exponent += zeros;
  return v;
}

// |value| × 10^t, both truncated and rounded to nearest with ties to even.
// False when the product does not fit the integer arithmetic.
bool scale(binary_value v, int t, u128* truncated, u128* rounded) {
  if (t < 0 || t > MAX_POWER_OF_FIVE) return false;
  const u128 a = static_cast<u128>(v.mantissa) * POWERS_OF_FIVE.values[t];
  const int shift = v.exponent + t;
  if (shift >= 0) {
    if (shift > MAX_WHOLE_SHIFT) return false;  // a < 2^87: the product stays below 2^127
    *truncated = *rounded = a << shift;
    return true;
  }
  const int right = -shift;
  if (right > MAX_SHIFT) return false;
  const u128 whole = a >> right;
  const u128 rest = a - (whole << right);
  const u128 half = static_cast<u128>(1) << (right - 1);
  *truncated = whole;
  *rounded = whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
  return true;
}

// "00" to "99", so that digits are written two at a time.
struct digit_pair_table {
  char pairs[200];
};

constexpr digit_pair_table make_digit_pairs() {
  digit_pair_table table{};
  for (int i = 0; i < 100; ++i) {
    table.pairs[2 * i] = static_cast<char>('0' + i / 10);
    table.pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}

constexpr digit_pair_table DIGIT_PAIRS = make_digit_pairs();

// Writes n as exactly `width` digits, with leading zeros. 32-bit division
// is the cheaper one, and nearly every number fits it.
template <typename T>
void write_padded_as(char* text, T n, int width) {
  int i = width;
  while (i >= 2) {
    const T pair = n % 100;
    n /= 100;
    i -= 2;
    text[i] = DIGIT_PAIRS.pairs[2 * pair];
    text[i + 1] = DIGIT_PAIRS.pairs[2 * pair + 1];
  }
  if (i == 1) text[0] = static_cast<char>('0' + n % 10);
}

void write_padded(char* text, uint64_t n, int width) {
  if (n <= UINT32_MAX) {
    write_padded_as<uint32_t>(text, static_cast<uint32_t>(n), width);
  } else {
    write_padded_as<uint64_t>(text, n, width);
  }
}

int decimal_digit_count(uint64_t n) {
  // floor(log10(n)) is floor(bits × log10(2)) or one more.
  const int bits = 63 - std::countl_zero(n | 1);
  const int estimate = (bits * 1233) >> 12;
  return estimate + 1 + (estimate + 1 < 20 && n >= POWERS_OF_TEN[estimate + 1] ? 1 : 0);
}

// Writes n and returns the number of characters.
int write_digits(char* text, uint64_t n) {
  const int count = decimal_digit_count(n);
  write_padded(text, n, count);
  return count;
}

// Seven significant digits of a whole number below 2^64, and its exponent.
void whole_digits(uint64_t n, uint64_t* digits, int* e) {
  const int count = decimal_digit_count(n);
  if (count <= SCIENTIFIC_DIGITS) {
    *digits = n * POWERS_OF_TEN[SCIENTIFIC_DIGITS - count];
    *e = count - 1;
    return;
  }
  // Eight digits (the counting program's 10,000,000 to 16,777,216) divide
  // by a constant.
  const uint64_t divisor = count == SCIENTIFIC_DIGITS + 1 ? 10 : POWERS_OF_TEN[count - SCIENTIFIC_DIGITS];
  uint64_t q = count == SCIENTIFIC_DIGITS + 1 ? n / 10 : n / divisor;
  const uint64_t rest = n - q * divisor;
  const uint64_t half = divisor / 2;
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  *e = count - 1;
  if (q == SEVEN_DIGITS_HIGH) {
    q = SEVEN_DIGITS_LOW;
    ++*e;
  }
  *digits = q;
}

// Seven significant digits of a value below 2^24 with a binary fraction.
bool fraction_digits(binary_value v, uint64_t* digits, int* e) {
  const int binary_exponent = 31 - std::countl_zero(v.mantissa) + v.exponent;  // floor(log2)
  // floor(binary_exponent × log10(2)): the decimal exponent or one below it.
  int estimate = (binary_exponent * 78913) >> 18;
  u128 truncated = 0;
  u128 rounded = 0;
  if (!scale(v, SCIENTIFIC_DIGITS - 1 - estimate, &truncated, &rounded)) return false;
  if (truncated >= SEVEN_DIGITS_HIGH) {
    ++estimate;
    if (!scale(v, SCIENTIFIC_DIGITS - 1 - estimate, &truncated, &rounded)) return false;
  }
  if (truncated < SEVEN_DIGITS_LOW || truncated >= SEVEN_DIGITS_HIGH) return false;
  uint64_t q = static_cast<uint64_t>(rounded);
  if (q == SEVEN_DIGITS_HIGH) {
    q = SEVEN_DIGITS_LOW;
    ++estimate;
  }
  *digits = q;
  *e = estimate;
  return true;
}
}  // namespace

int single_scientific_magnitude(char* text, float value) {
  const binary_value v = split(value);
  uint64_t digits = 0;
  int e = 0;
  if (v.mantissa == 0) {
    // digits 0, exponent 0: "0.000000E+00"
  } else if (v.exponent >= 0) {
    if (v.exponent > MAX_WHOLE_SHIFT) return 0;  // 2^64 and beyond: the general formatter
    whole_digits(static_cast<uint64_t>(v.mantissa) << v.exponent, &digits, &e);
  } else if (!fraction_digits(v, &digits, &e)) {
    return 0;
  }
  write_padded(text + 2, digits % SEVEN_DIGITS_LOW, SCIENTIFIC_DIGITS - 1);
  text[0] = static_cast<char>('0' + digits / SEVEN_DIGITS_LOW);
  text[1] = '.';
  text[8] = 'E';
  text[9] = e < 0 ? '-' : '+';
  const int magnitude = e < 0 ? -e : e;
  text[10] = static_cast<char>('0' + magnitude / 10);
  text[11] = static_cast<char>('0' + magnitude % 10);
  return 12;
}

int single_fixed_magnitude(char* text, float value, int decimals) {
  if (decimals < 0 || decimals > MAX_FIXED_DECIMALS) return 0;
  const binary_value v = split(value);
  uint64_t whole = 0;
  uint64_t fraction = 0;
  if (v.exponent >= 0) {
    if (v.exponent > MAX_WHOLE_SHIFT) return 0;
    whole = static_cast<uint64_t>(v.mantissa) << v.exponent;
  } else {
    u128 truncated = 0;
    u128 rounded = 0;
    if (!scale(v, decimals, &truncated, &rounded)) return 0;
    if (rounded >> 63 != 0) return 0;
    const uint64_t scaled = static_cast<uint64_t>(rounded);
    if (decimals == 0) {
      whole = scaled;
    } else {
      whole = scaled / POWERS_OF_TEN[decimals];
      fraction = scaled - whole * POWERS_OF_TEN[decimals];
    }
  }
  int n = write_digits(text, whole);
  if (decimals > 0) {
    text[n++] = '.';
    write_padded(text + n, fraction, decimals);
    n += decimals;
  }
  return n;
}
