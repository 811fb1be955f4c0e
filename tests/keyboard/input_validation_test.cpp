// INPUT field validation: the text left after typing a field one key at a
// time (a refused key is dropped and typing goes on), and the stored value.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/input_validation.h"
#include "tests/strings/string_store_fixture.h"

namespace {
// Exercises store_input_field from two sides: the 1 or 0 it answers for a text, and the bytes it
// leaves at the target address. Tables of key sequences go through type_keys or type_string_keys,
// which submit the growing line after every key, while other tests submit a finished text once.
// Numeric targets are pattern-filled buffers, so a write beyond the variable's width shows up;
// string targets are descriptors from the string store. One call both judges and stores, so after
// a refusal the shorter text has to be submitted again before the value is read. The last tests
// compare random texts with strtof and strtod.
constexpr uint32_t TYPE_DOUBLE = TYPE_FLOAT | 64;
constexpr uint32_t TYPE_EXTENDED = TYPE_FLOAT | 256;
constexpr uint32_t TYPE_INT8 = 8;
// The number is a width in bits and the flags are combined with it, so the integer tests can
// recover the stored size as (type & TYPE_WIDTH) / 8.
constexpr uint32_t TYPE_UINT8 = TYPE_UNSIGNED | 8;
constexpr uint32_t TYPE_INT16 = 16;
constexpr uint32_t TYPE_UINT16 = TYPE_UNSIGNED | 16;
constexpr uint32_t TYPE_INT24 = 24;
constexpr uint32_t TYPE_UINT12 = TYPE_UNSIGNED | 12;
constexpr uint32_t TYPE_INT32 = 32;
constexpr uint32_t TYPE_UINT32 = TYPE_UNSIGNED | 32;
constexpr uint32_t TYPE_INT64 = 64;
constexpr uint32_t TYPE_UINT64 = TYPE_UNSIGNED | 64;

constexpr size_t VARIABLE_BYTES = 32;  // room for the widest variable
// Nonzero on purpose: clearing a variable writes zeros, and a buffer that started at zero could
// not show that such a write happened. A stored byte that happens to equal the pattern would go
// unnoticed.
constexpr uint8_t UNTOUCHED = 0xA5;

// Stands in for a BASIC variable of any numeric type. The value is read from the front of the
// buffer, and the rest acts as a guard area that must keep its pattern.
struct variable_bytes {
  // The buffer is handed over as a bare address and may be written as a float, a double or a long
  // double, so it takes the strictest alignment these need.
  alignas(16) uint8_t bytes[VARIABLE_BYTES];
  variable_bytes() { std::memset(bytes, UNTOUCHED, sizeof bytes); }
  // Pass the variable's size to check the guard area behind it, or 0 to check that nothing was
  // written at all.
  bool untouched_from(size_t first) const {
    for (size_t i = first; i < VARIABLE_BYTES; ++i) {
      if (bytes[i] != UNTOUCHED) return false;
    }
    return true;
  }
  // Assembles the value with the lowest address as the lowest byte, so bytes 00 80 read as 0x8000.
  // Count must be at most 8, because a shift by 64 or more is undefined. A count of 0 gives 0,
  // which the one-bit integer cases rely on.
  uint64_t low_bytes(size_t count) const {
    uint64_t v = 0;
    // The byte is widened before the shift; as a plain int it would lose the upper half of a
    // 64-bit value.
    for (size_t i = 0; i < count; ++i) v |= uint64_t{bytes[i]} << (8 * i);
    return v;
  }
  // bit_cast needs source and target of equal size, hence the narrowing to 32 bits first. The bits
  // are taken as they are, so the sign of a zero survives for the tests that compare bit patterns.
  float as_single() const { return std::bit_cast<float>(static_cast<uint32_t>(low_bytes(4))); }
  double as_double() const { return std::bit_cast<double>(low_bytes(8)); }
  long double as_extended() const {
    // Ten bytes hold the 80-bit value, while a long double usually occupies more. Starting from 0
    // and copying ten keeps the guard pattern out of the result.
    long double v = 0;
    std::memcpy(&v, bytes, 10);
    return v;
  }
};

// Validates text as a field. The bytes after the text are not part of it:
// a validator that reads past the length sees digits that change results.
int32_t store_text(const std::string& text, uint32_t type, void* address) {
  // For example, "25" for an unsigned 8-bit variable has to store 25; a validator that ran on
  // would see 2597, which is out of range, and refuse it. With an empty text the buffer is just
  // "97" and the length 0.
  std::string buffer = text + "97";
  // The descriptor and its buffer live only until this function returns, so a string variable has
  // to receive its own copy of the characters. The remaining members start at zero.
  string_descriptor field{};
  field.data = reinterpret_cast<uint8_t*>(buffer.data());
  field.length = static_cast<int32_t>(text.size());
  return store_input_field(&field, type, address);
}

// Types keys one at a time as INPUT does: a refused key is taken back and
// the shorter text validated again. Returns the text that stays.
std::string type_keys(const std::string& keys, uint32_t type, void* address) {
  // Holds the text accepted so far. On return the variable holds the value of exactly this text,
  // because the last successful call was made with it.
  std::string line;
  // Submitting the empty line first gives the variable a defined value even when there are no keys
  // or all of them are refused. EXPECT is used because the ASSERT macros return without a value
  // and cannot stand in a function that returns a string.
  EXPECT_EQ(store_text(line, type, address), 1) << "empty field";
  for (char key : keys) {
    const std::string next = line + key;
    if (store_text(next, type, address) == 1) {
      line = next;
    } else {
      // This second call is needed for its effect as well as its answer. Typing "1e05" stores 1
      // for "1e0"; the last key is refused, which clears a floating-point variable to 0, and
      // submitting "1e0" again brings the 1 back.
      EXPECT_EQ(store_text(line, type, address), 1) << "kept text \"" << line << "\" no longer valid";
    }
  }
  return line;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

// ---------------------------------------------------------------- single

struct single_case {
  std::string keys;
  std::string kept;
  // The value of the kept text, not of the keys as typed: "1e39" keeps "1e3" and so expects 1000.
  float value;
};

// googletest finds this overload by argument-dependent lookup and uses it to name the parameter in
// its output. Without it the struct would be shown as raw bytes.
void PrintTo(const single_case& c, std::ostream* os) { *os << '"' << c.keys << '"'; }

class SingleTypingTest : public ::testing::TestWithParam<single_case> {};

TEST_P(SingleTypingTest, KeptTextAndStoredValue) {
  const single_case& c = GetParam();
  variable_bytes v;
  EXPECT_EQ(type_keys(c.keys, TYPE_SINGLE, v.bytes), c.kept);
  // Compares bits because == treats 0 and -0 as equal. The keys "-007" leave "-0", and the stored
  // value must be the positive zero.
  EXPECT_EQ(std::bit_cast<uint32_t>(v.as_single()), std::bit_cast<uint32_t>(c.value))
      << "stored " << v.as_single() << ", wanted " << c.value;
  EXPECT_TRUE(v.untouched_from(4));
}

const float SINGLE_DENORM_MIN = std::numeric_limits<float>::denorm_min();

// Read each row as a replay of keys. In "1.e5" the 'e' is refused straight after the point, but
// the '5' is then taken, leaving "1.5". In "3.402824e38" the final '8' would exceed the limit, so
// "3.402824e3" stays and stores 3402.824. "0x10" stops at "0" because neither a letter nor a
// further digit may follow a lone zero. The limits follow the magnitude and not the spelling:
// "34.02823e37" and "0.3402823e39" pass just as "3.402823e38" does. Zeros before the first nonzero
// digit do not count towards the 8 significant ones.
INSTANTIATE_TEST_SUITE_P(
    Fields, SingleTypingTest,
    ::testing::Values(
        single_case{"", "", 0.0f}, single_case{"-", "-", 0.0f}, single_case{"+5", "5", 5.0f},
        single_case{"--", "-", 0.0f}, single_case{"-5", "-5", -5.0f}, single_case{"007", "0", 0.0f},
        single_case{"-007", "-0", 0.0f}, single_case{"0.5", "0.5", 0.5f}, single_case{".5", ".5", 0.5f},
        single_case{"-.5", "-.5", -0.5f}, single_case{"5.", "5.", 5.0f}, single_case{".", ".", 0.0f},
        single_case{"-.", "-.", 0.0f}, single_case{"0.0", "0.0", 0.0f},
        // Exponents.
        single_case{"1.e5", "1.5", 1.5f}, single_case{"1.5e3", "1.5e3", 1500.0f},
        single_case{"1.5E+3", "1.5E+3", 1500.0f}, single_case{"15e-1", "15e-1", 1.5f},
        single_case{"1e05", "1e0", 1.0f}, single_case{"1e-05", "1e-0", 1.0f}, single_case{"1e", "1e", 1.0f},
        single_case{"1e-", "1e-", 1.0f}, single_case{"1e+", "1e+", 1.0f}, single_case{"1d5", "15", 15.0f},
        single_case{"1D5", "15", 15.0f}, single_case{"0.0e5", "0.05", 0.05f}, single_case{".e5", ".5", 0.5f},
        single_case{"e5", "5", 5.0f}, single_case{"-e", "-", 0.0f}, single_case{"0e5", "0", 0.0f},
        single_case{"5ee", "5e", 5.0f}, single_case{"5e+-2", "5e+2", 500.0f}, single_case{"5e2.", "5e2", 500.0f},
        single_case{"1.2.3", "1.23", 1.23f}, single_case{"5-", "5", 5.0f},
        // Significant digits: a fraction allows 8 of them.
        single_case{"123456789", "123456789", 123456792.0f},
        single_case{"1234567.89", "1234567.8", 1234567.8f}, single_case{"12345678.0", "12345678.0", 12345678.0f},
        single_case{"12345678.9", "12345678.", 12345678.0f}, single_case{"1234567.80", "1234567.8", 1234567.8f},
        single_case{"12345678.00", "12345678.0", 12345678.0f}, single_case{"0.123456789", "0.12345678", 0.12345678f},
        single_case{"0.0000000123456789", "0.000000012345678", 0.000000012345678f},
        // The largest magnitude: compared on seven significant digits.
        single_case{"3.402823e38", "3.402823e38", 3.402823e38f},
        single_case{"3.402824e38", "3.402824e3", 3402.824f}, single_case{"3.4028229e38", "3.4028229e38", 3.4028229e38f},
        // Digits after the seventh are not compared: the first is still below
        // the largest single, the second converts to infinity.
        single_case{"3.4028231e38", "3.4028231e38", 3.4028231e38f},
        single_case{"3.4028239e38", "3.4028239e38", std::numeric_limits<float>::infinity()},
        single_case{"3.4e38", "3.4e38", 3.4e38f}, single_case{"3.5e38", "3.5e3", 3500.0f},
        single_case{"4e38", "4e3", 4000.0f}, single_case{"1e39", "1e3", 1000.0f}, single_case{"1e38", "1e38", 1e38f},
        single_case{"-3.402823e38", "-3.402823e38", -3.402823e38f},
        single_case{"34.02823e37", "34.02823e37", 3.402823e38f}, single_case{"0.3402823e39", "0.3402823e39", 3.402823e38f},
        single_case{"0.3402824e39", "0.3402824e3", 340.2824f},
        single_case{"3402823" + repeat('0', 32), "3402823" + repeat('0', 32), 3.402823e38f},
        single_case{"3402823" + repeat('0', 33), "3402823" + repeat('0', 32), 3.402823e38f},
        single_case{"3402824" + repeat('0', 32), "3402824" + repeat('0', 31), 3.402824e37f},
        // The smallest magnitude.
        single_case{"1.401298e-45", "1.401298e-45", SINGLE_DENORM_MIN},
        single_case{"1.401297e-45", "1.401297e-4", 1.401297e-4f}, single_case{"1e-46", "1e-4", 1e-4f},
        single_case{"1e-45", "1e-45", SINGLE_DENORM_MIN}, single_case{"1.5e-45", "1.5e-45", SINGLE_DENORM_MIN},
        single_case{"9e-46", "9e-4", 9e-4f}, single_case{"14.01298e-46", "14.01298e-46", SINGLE_DENORM_MIN},
        single_case{".1401298e-44", ".1401298e-44", SINGLE_DENORM_MIN},
        single_case{".1401297e-44", ".1401297e-4", .1401297e-4f},
        // Leading fraction zeros: at most 43.
        single_case{"0." + repeat('0', 43) + "1", "0." + repeat('0', 43) + "1", 1e-44f},
        single_case{"0." + repeat('0', 44) + "1", "0." + repeat('0', 43) + "1", 1e-44f},
        single_case{"0." + repeat('0', 45), "0." + repeat('0', 43), 0.0f},
        // Literals.
        single_case{"&H10", "&H10", 16.0f}, single_case{"&h1f", "&h1f", 31.0f}, single_case{"&O17", "&O17", 15.0f},
        single_case{"&HFFFFFFFFFFFFFFFF", "&HFFFFFFFFFFFFFFFF", 18446744073709551616.0f},
        single_case{"&HFFFFFFFFFFFFFFFF0", "&HFFFFFFFFFFFFFFFF", 18446744073709551616.0f},
        single_case{"&H", "&H", 0.0f}, single_case{"&", "&", 0.0f}, single_case{"&G", "&", 0.0f},
        single_case{"&H1G", "&H1", 1.0f}, single_case{"-&H1", "-1", -1.0f},
        // Keys that never belong in a number.
        single_case{" ", "", 0.0f}, single_case{" 5", "5", 5.0f}, single_case{"5 ", "5", 5.0f},
        single_case{"\x1b", "", 0.0f}, single_case{"5\x1b", "5", 5.0f}, single_case{"D", "", 0.0f},
        single_case{"d", "", 0.0f}, single_case{"E", "", 0.0f}, single_case{"e", "", 0.0f},
        single_case{"abcfxyzABCXYZ", "", 0.0f}, single_case{"1,5", "15", 15.0f}, single_case{"\"5\"", "5", 5.0f},
        single_case{"inf", "", 0.0f}, single_case{"nan", "", 0.0f}, single_case{"0x10", "0", 0.0f}));

// An invalid field leaves the variable at 0 (its first step clears it); the
// next valid field stores again.
struct invalid_case {
  const char* text;
};

// Submits whole texts, so no key can be dropped along the way: "+5" is refused here, although
// typing it leaves a valid "5".
class SingleInvalidFieldTest : public ::testing::TestWithParam<invalid_case> {};

TEST_P(SingleInvalidFieldTest, RefusedAndVariableCleared) {
  variable_bytes v;
  // Puts a real value in the variable first. The 0 found after the refusal then proves that an
  // earlier result was wiped, not merely left alone.
  ASSERT_EQ(store_text("7", TYPE_SINGLE, v.bytes), 1);
  EXPECT_EQ(store_text(GetParam().text, TYPE_SINGLE, v.bytes), 0);
  EXPECT_EQ(v.as_single(), 0.0f);
  EXPECT_TRUE(v.untouched_from(4));
}

INSTANTIATE_TEST_SUITE_P(Fields, SingleInvalidFieldTest,
                         ::testing::Values(invalid_case{"1.e5"}, invalid_case{"3.402824e38"}, invalid_case{"1e39"},
                                           invalid_case{"1.401297e-45"}, invalid_case{"1e-46"},
                                           invalid_case{"1234567.89"}, invalid_case{"+5"}, invalid_case{"1d5"},
                                           invalid_case{"007"}, invalid_case{"&G"}, invalid_case{"1e05"},
                                           invalid_case{"0.0e5"}, invalid_case{"5 "}, invalid_case{"--"}));

TEST(FloatField, LongestLineIsConvertedAndLongerIsRefused) {
  // Extended precision has no limits, so only the length can refuse these.
  variable_bytes v;
  // Two characters, 252 zeros and a final digit make 255. The last digit adds 1e-253, far below
  // the precision of the format, so the stored value is exactly 1.
  const std::string longest = "1." + repeat('0', 252) + "1";
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(store_text(longest, TYPE_EXTENDED, v.bytes), 1);
  EXPECT_EQ(v.as_extended(), 1.0L);
  // The same text with one digit more, 256 characters, still has a valid shape, which leaves the
  // length as the reason for the refusal.
  EXPECT_EQ(store_text(longest + "1", TYPE_EXTENDED, v.bytes), 0);
}

TEST(FloatField, TheFieldTextIsNeverWritten) {
  variable_bytes v;
  // The descriptor points straight into this string instead of into a copy as in store_text, so a
  // write to the field would show in the final comparison. The 'd' makes the case worthwhile:
  // strtod does not know it as an exponent letter, which makes replacing it in place tempting.
  std::string text = "1d5";
  string_descriptor field{};
  field.data = reinterpret_cast<uint8_t*>(text.data());
  field.length = 3;
  field.constant = 1;
  EXPECT_EQ(store_input_field(&field, TYPE_DOUBLE, v.bytes), 1);
  EXPECT_EQ(v.as_double(), 100000.0);
  EXPECT_EQ(text, "1d5");
}

// ---------------------------------------------------------------- double, extended

struct double_case {
  std::string keys;
  std::string kept;
  double value;
};

void PrintTo(const double_case& c, std::ostream* os) { *os << '"' << c.keys << '"'; }

class DoubleTypingTest : public ::testing::TestWithParam<double_case> {};

TEST_P(DoubleTypingTest, KeptTextAndStoredValue) {
  const double_case& c = GetParam();
  variable_bytes v;
  EXPECT_EQ(type_keys(c.keys, TYPE_DOUBLE, v.bytes), c.kept);
  // Bits again, so that a zero of the wrong sign or a value off by one unit in the last place is
  // caught.
  EXPECT_EQ(std::bit_cast<uint64_t>(v.as_double()), std::bit_cast<uint64_t>(c.value))
      << "stored " << v.as_double() << ", wanted " << c.value;
  EXPECT_TRUE(v.untouched_from(8));
}

const double DOUBLE_DENORM_MIN = std::numeric_limits<double>::denorm_min();

// The letters d and D are exponents here, so "1d5" is 100000, where the single table gets "15".
// The comparison with the largest value looks at leading digits: "1.79769309e308" passes and
// "1.7976932e308" loses its last key, leaving "1.7976932e30". For the literal &H8000000000000400,
// doubles above 2^63 are 2048 apart, so 2^63 + 1024 is a tie that a direct conversion would round
// to even, down to 2^63. The extra 1 from the two-step conversion tips it up to 2^63 + 2048, the
// value expected here.
INSTANTIATE_TEST_SUITE_P(
    Fields, DoubleTypingTest,
    ::testing::Values(
        double_case{"1.7976931e308", "1.7976931e308", 1.7976931e308},
        double_case{"1.7976932e308", "1.7976932e30", 1.7976932e30},
        double_case{"1.79769309e308", "1.79769309e308", 1.79769309e308}, double_case{"2e308", "2e30", 2e30},
        double_case{"1e309", "1e30", 1e30}, double_case{"1d5", "1d5", 100000.0}, double_case{"1.5D3", "1.5D3", 1500.0},
        double_case{"1d-2", "1d-2", 0.01}, double_case{"1.d5", "1.5", 1.5}, double_case{"1e05", "1e0", 1.0},
        double_case{"4.940656e-324", "4.940656e-324", DOUBLE_DENORM_MIN},
        double_case{"4.940655e-324", "4.940655e-32", 4.940655e-32}, double_case{"1e-324", "1e-32", 1e-32},
        double_case{"5e-324", "5e-324", DOUBLE_DENORM_MIN}, double_case{"1e-323", "1e-323", 1e-323},
        double_case{"0.1", "0.1", 0.1}, double_case{"-2.5", "-2.5", -2.5}, double_case{"007", "0", 0.0},
        // 16 significant digits with a fraction; more without one.
        double_case{"1234567890123456.7", "1234567890123456.", 1234567890123456.0},
        double_case{"123456789012345.67", "123456789012345.6", 123456789012345.6},
        double_case{"12345678901234567", "12345678901234567", 12345678901234568.0},
        // 252 leading fraction zeros, far beyond the 43 of single precision
        // (322 would not fit in a line).
        double_case{"0." + repeat('0', 252) + "5", "0." + repeat('0', 252) + "5", 5e-253},
        // Literals: 2^63 - 1 is taken away and added in double precision, so
        // 2^63 + 1024 becomes 2^63 + 1025 before its last rounding.
        double_case{"&H8000000000000400", "&H8000000000000400", 9223372036854777856.0},
        double_case{"&H7FFFFFFFFFFFFFFF", "&H7FFFFFFFFFFFFFFF", 9223372036854775808.0},
        double_case{"&HFFFFFFFFFFFFFFFF", "&HFFFFFFFFFFFFFFFF", 18446744073709551616.0},
        double_case{"&O1777777777777777777777", "&O1777777777777777777777", 18446744073709551616.0},
        double_case{"&H", "&H", 0.0}, double_case{"x", "", 0.0}));

struct extended_case {
  std::string keys;
  std::string kept;
  long double value;
};

void PrintTo(const extended_case& c, std::ostream* os) { *os << '"' << c.keys << '"'; }

class ExtendedTypingTest : public ::testing::TestWithParam<extended_case> {};

TEST_P(ExtendedTypingTest, KeptTextAndStoredValue) {
  const extended_case& c = GetParam();
  variable_bytes v;
  EXPECT_EQ(type_keys(c.keys, TYPE_EXTENDED, v.bytes), c.kept);
  // Compared by value, unlike the narrower types: a long double has padding bytes with no defined
  // content, so its full storage cannot be compared bit for bit. The sign of a zero is therefore
  // not checked.
  EXPECT_EQ(v.as_extended(), c.value);
  EXPECT_TRUE(v.untouched_from(10));  // the 80-bit value only
}

const long double LONG_INFINITY = std::numeric_limits<long double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Fields, ExtendedTypingTest,
    ::testing::Values(
        // No limits: anything of the floating-point shape is taken.
        extended_case{"1e999", "1e999", LONG_INFINITY}, extended_case{"-1d400", "-1d400", -LONG_INFINITY},
        extended_case{"1.5d3", "1.5d3", 1500.0L}, extended_case{"4e38", "4e38", static_cast<long double>(4e38)},
        extended_case{"12345678901234567890.5", "12345678901234567890.5",
                      static_cast<long double>(12345678901234567890.5)},
        // Converted through double precision.
        extended_case{"0.1", "0.1", static_cast<long double>(0.1)},
        extended_case{"0.0001e-400", "0.0001e-400", 0.0L},
        extended_case{"0." + repeat('0', 50) + "1", "0." + repeat('0', 50) + "1", static_cast<long double>(1e-51)},
        // The shape still holds.
        extended_case{"1.e5", "1.5", 1.5L}, extended_case{"007", "0", 0.0L}, extended_case{"+1", "1", 1.0L},
        extended_case{"1e05", "1e0", 1.0L}, extended_case{"1x", "1", 1.0L},
        // Literals keep all 64 bits.
        extended_case{"&HFFFFFFFFFFFFFFFF", "&HFFFFFFFFFFFFFFFF", 18446744073709551615.0L},
        extended_case{"&H8000000000000001", "&H8000000000000001", 9223372036854775809.0L},
        extended_case{"&", "&", 0.0L}));

TEST(FloatField, EmptyFieldClearsTheValueBytesOnly) {
  const struct {
    uint32_t type;
    size_t bytes;
  } widths[] = {{TYPE_SINGLE, 4}, {TYPE_DOUBLE, 8}, {TYPE_EXTENDED, 10}};
  for (const auto& w : widths) {
    variable_bytes v;
    EXPECT_EQ(store_text("", w.type, v.bytes), 1);
    // low_bytes can combine at most 8 bytes, so the width is capped here and the last two bytes of
    // the extended value are examined separately below.
    EXPECT_EQ(v.low_bytes(std::min<size_t>(w.bytes, 8)), 0u) << w.type;
    if (w.bytes > 8) {
      // The OR of the two bytes is 0 exactly when both are 0.
      EXPECT_EQ(v.bytes[8] | v.bytes[9], 0) << w.type;
    }
    EXPECT_TRUE(v.untouched_from(w.bytes)) << w.type;
  }
}

// Floating-point widths other than 32, 64 and 256: the shape is checked, no
// limits apply and nothing is written.
struct other_float_case {
  const char* text;
  int32_t result;
};

class OtherFloatWidthTest : public ::testing::TestWithParam<other_float_case> {};

TEST_P(OtherFloatWidthTest, ValidatedNeverWritten) {
  // The widths include 0 and values on both sides of 32 and 64, so a range check in place of an
  // exact match on the width would be noticed.
  for (const uint32_t type : {TYPE_FLOAT | 16u, TYPE_FLOAT | 48u, TYPE_FLOAT | 0u, TYPE_FLOAT | 128u}) {
    variable_bytes v;
    EXPECT_EQ(store_text(GetParam().text, type, v.bytes), GetParam().result) << GetParam().text << " type " << type;
    // Checked for accepted and refused texts alike. A refused single is cleared to 0, but at these
    // widths even that write must not happen.
    EXPECT_TRUE(v.untouched_from(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, OtherFloatWidthTest,
                         ::testing::Values(other_float_case{"", 1}, other_float_case{"1.5", 1},
                                           other_float_case{"1d5", 1}, other_float_case{"1e999", 1},
                                           other_float_case{"&H10", 1}, other_float_case{"-", 1},
                                           other_float_case{"1.e5", 0}, other_float_case{"+1", 0},
                                           other_float_case{"00", 0}, other_float_case{"a", 0}));

// ---------------------------------------------------------------- integers

struct integer_case {
  uint32_t type;
  std::string keys;
  std::string kept;
  // Negative values are written as their two's complement pattern: -3276 in 16 bits is 0x10000 -
  // 3276.
  uint64_t stored;  // the low width/8 bytes
};

void PrintTo(const integer_case& c, std::ostream* os) { *os << "type " << c.type << " \"" << c.keys << '"'; }

class IntegerTypingTest : public ::testing::TestWithParam<integer_case> {};

TEST_P(IntegerTypingTest, KeptTextAndStoredBytes) {
  const integer_case& c = GetParam();
  // Integer division drops the odd bits: width 24 gives 3 bytes, width 12 gives 1, and width 1
  // gives 0. In the last case the two checks below demand that nothing was written.
  const size_t bytes = (c.type & TYPE_WIDTH) / 8;
  variable_bytes v;
  EXPECT_EQ(type_keys(c.keys, c.type, v.bytes), c.kept);
  EXPECT_EQ(v.low_bytes(bytes), c.stored);
  EXPECT_TRUE(v.untouched_from(bytes));
}

// Decimal input is limited by value, literals by digit count as well. "&H0FFFF" loses its last key
// for 16 bits although its value would fit, because the leading zero uses up one of the four
// digits. "&O200000" has the permitted six digits but is above 0xFFFF, so it is cut to "&O20000".
// A signed type takes the full bit pattern, so &HFFFF is stored as -1. An unsigned type refuses
// the minus sign itself, and "-1" becomes "1". For 12 bits, "4096" keeps "409", which is 0x199,
// and the one stored byte is 0x99.
INSTANTIATE_TEST_SUITE_P(
    SmallIntegers, IntegerTypingTest,
    ::testing::Values(
        integer_case{TYPE_INT16, "", "", 0}, integer_case{TYPE_INT16, "-32768", "-32768", 0x8000},
        integer_case{TYPE_INT16, "32767", "32767", 0x7FFF}, integer_case{TYPE_INT16, "32768", "3276", 3276},
        integer_case{TYPE_INT16, "-32769", "-3276", 0x10000 - 3276}, integer_case{TYPE_INT16, "65535", "6553", 6553},
        integer_case{TYPE_INT16, "&HFFFF", "&HFFFF", 0xFFFF}, integer_case{TYPE_INT16, "&H0FFFF", "&H0FFF", 0x0FFF},
        integer_case{TYPE_INT16, "&H10000", "&H1000", 0x1000}, integer_case{TYPE_INT16, "&h7fff", "&h7fff", 0x7FFF},
        integer_case{TYPE_INT16, "&O177777", "&O177777", 0xFFFF},
        integer_case{TYPE_INT16, "&O200000", "&O20000", 020000}, integer_case{TYPE_INT16, "&O0177777", "&O017777", 017777},
        integer_case{TYPE_INT16, "&H", "&H", 0}, integer_case{TYPE_INT16, "&", "&", 0},
        integer_case{TYPE_INT16, "&G1", "&", 0}, integer_case{TYPE_INT16, "-", "-", 0},
        integer_case{TYPE_INT16, "--", "-", 0}, integer_case{TYPE_INT16, "007", "0", 0},
        integer_case{TYPE_INT16, "-01", "-0", 0}, integer_case{TYPE_INT16, "-5", "-5", 0xFFFB},
        integer_case{TYPE_INT16, "+5", "5", 5}, integer_case{TYPE_INT16, " 5 ", "5", 5},
        integer_case{TYPE_INT16, "1.5", "15", 15}, integer_case{TYPE_INT16, "1e3", "13", 13},
        integer_case{TYPE_INT16, "-&H1", "-1", 0xFFFF}, integer_case{TYPE_INT16, "\x1b" "ab", "", 0},
        integer_case{TYPE_UINT16, "65535", "65535", 0xFFFF}, integer_case{TYPE_UINT16, "65536", "6553", 6553},
        integer_case{TYPE_UINT16, "-1", "1", 1},
        integer_case{TYPE_UINT8, "-", "", 0}, integer_case{TYPE_UINT8, "255", "255", 255},
        integer_case{TYPE_UINT8, "256", "25", 25}, integer_case{TYPE_UINT8, "&HFF", "&HFF", 0xFF},
        integer_case{TYPE_UINT8, "&H100", "&H10", 0x10}, integer_case{TYPE_UINT8, "&O377", "&O377", 0377},
        integer_case{TYPE_UINT8, "&O400", "&O40", 040}, integer_case{TYPE_UINT8, "&O0377", "&O037", 037},
        integer_case{TYPE_INT8, "-128", "-128", 0x80}, integer_case{TYPE_INT8, "128", "12", 12},
        integer_case{TYPE_INT8, "-129", "-12", 0xF4}, integer_case{TYPE_INT8, "&HFF", "&HFF", 0xFF},
        integer_case{TYPE_INT32, "-2147483648", "-2147483648", 0x80000000u},
        integer_case{TYPE_INT32, "2147483647", "2147483647", 0x7FFFFFFFu},
        integer_case{TYPE_INT32, "2147483648", "214748364", 214748364},
        integer_case{TYPE_INT32, "&HFFFFFFFF", "&HFFFFFFFF", 0xFFFFFFFFu},
        integer_case{TYPE_INT32, "&H100000000", "&H10000000", 0x10000000},
        integer_case{TYPE_UINT32, "4294967295", "4294967295", 0xFFFFFFFFu},
        integer_case{TYPE_UINT32, "4294967296", "429496729", 429496729},
        integer_case{TYPE_UINT32, "&O37777777777", "&O37777777777", 0xFFFFFFFFu},
        integer_case{TYPE_UINT32, "&O40000000000", "&O4000000000", 04000000000u},
        integer_case{TYPE_UINT32, "99999999999", "999999999", 999999999},
        // Widths that are not whole bytes store width/8 bytes.
        integer_case{TYPE_INT24, "-8388608", "-8388608", 0x800000}, integer_case{TYPE_INT24, "8388608", "838860", 838860},
        integer_case{TYPE_INT24, "&HFFFFFF", "&HFFFFFF", 0xFFFFFF},
        integer_case{TYPE_UINT12, "4095", "4095", 0xFF}, integer_case{TYPE_UINT12, "4096", "409", 409 & 0xFF},
        integer_case{TYPE_UINT12, "&HFFF", "&HFFF", 0xFF}, integer_case{TYPE_UINT12, "&H0FFF", "&H0FF", 0xFF},
        integer_case{TYPE_UNSIGNED | 1u, "12", "1", 0}, integer_case{1u, "1-1", "-1", 0}));

// Serves both as the largest unsigned value and as the bit pattern of a signed -1.
constexpr uint64_t ALL_ONES = ~uint64_t{0};

// These values sit where a 64-bit accumulator could wrap, so the limit has to be checked without
// overflowing. Twenty nines keep 18 of them for the signed type, since 19 nines exceed 2^63 - 1,
// but 19 for the unsigned one, whose limit is about 1.8e19. In "9223372036854775799" the third
// digit from the end is 7 against 8 in the limit, so the final 99 may exceed the limit's 07. The
// octal row ending in "&O200000000000000000000" stores 2 * 8^20, which is 2^61.
INSTANTIATE_TEST_SUITE_P(
    Integers64, IntegerTypingTest,
    ::testing::Values(
        integer_case{TYPE_INT64, "", "", 0}, integer_case{TYPE_INT64, "-", "-", 0},
        integer_case{TYPE_INT64, "-9223372036854775808", "-9223372036854775808", 0x8000000000000000ull},
        integer_case{TYPE_INT64, "9223372036854775808", "922337203685477580", 922337203685477580ull},
        integer_case{TYPE_INT64, "9223372036854775807", "9223372036854775807", 0x7FFFFFFFFFFFFFFFull},
        // The first digit below the limit ends the comparison.
        integer_case{TYPE_INT64, "9223372036854775799", "9223372036854775799", 9223372036854775799ull},
        integer_case{TYPE_INT64, "-9223372036854775809", "-922337203685477580", 0 - 922337203685477580ull},
        integer_case{TYPE_INT64, "99999999999999999999", "999999999999999999", 999999999999999999ull},
        integer_case{TYPE_INT64, "10000000000000000000", "1000000000000000000", 1000000000000000000ull},
        integer_case{TYPE_INT64, "-12", "-12", 0 - 12ull}, integer_case{TYPE_INT64, "00", "0", 0},
        integer_case{TYPE_INT64, "-01", "-0", 0}, integer_case{TYPE_INT64, "12a", "12", 12},
        integer_case{TYPE_INT64, "+1", "1", 1}, integer_case{TYPE_INT64, "1.5", "15", 15},
        integer_case{TYPE_INT64, "--1", "-1", ALL_ONES},
        integer_case{TYPE_INT64, "&HFFFFFFFFFFFFFFFF", "&HFFFFFFFFFFFFFFFF", ALL_ONES},
        integer_case{TYPE_INT64, "&H10000000000000000", "&H1000000000000000", 0x1000000000000000ull},
        integer_case{TYPE_INT64, "&O1777777777777777777777", "&O1777777777777777777777", ALL_ONES},
        integer_case{TYPE_INT64, "&O2000000000000000000000", "&O200000000000000000000", uint64_t{1} << 61},
        integer_case{TYPE_INT64, "&G", "&", 0}, integer_case{TYPE_INT64, "&h1F", "&h1F", 31},
        integer_case{TYPE_UINT64, "18446744073709551615", "18446744073709551615", ALL_ONES},
        integer_case{TYPE_UINT64, "18446744073709551616", "1844674407370955161", 1844674407370955161ull},
        integer_case{TYPE_UINT64, "18446744073709551609", "18446744073709551609", 18446744073709551609ull},
        integer_case{TYPE_UINT64, "-1", "1", 1}, integer_case{TYPE_UINT64, "", "", 0},
        integer_case{TYPE_UINT64, "99999999999999999999", "9999999999999999999", 9999999999999999999ull},
        integer_case{TYPE_UINT64, "999999999999999999999", "9999999999999999999", 9999999999999999999ull},
        integer_case{TYPE_UINT64, "&HFFFFFFFFFFFFFFFF", "&HFFFFFFFFFFFFFFFF", ALL_ONES}));

// Integers of other widths beyond 32 bits: anything is accepted, nothing written.
TEST(IntegerField, OtherWidthsAcceptEverythingAndStoreNothing) {
  // The values 63 and 65 enclose the supported 64, and 33 lies just above the checked small
  // widths. Texts such as "abc" would be refused at a supported width, so an answer of 1 shows
  // that no validation took place.
  for (const uint32_t type : {33u, 40u, 63u, 65u, 128u, 511u, TYPE_UNSIGNED | 40u}) {
    for (const char* text : {"", "abc", "-", "1.e5", "99999999999999999999999", "&G"}) {
      variable_bytes v;
      EXPECT_EQ(store_text(text, type, v.bytes), 1) << type << " \"" << text << '"';
      EXPECT_TRUE(v.untouched_from(0)) << type << " \"" << text << '"';
    }
  }
}

// The type word's class decides; the other bits do not change the rules.
TEST(TypeClasses, FlagsOutsideTheClassAreIgnored) {
  variable_bytes a;
  // The unsigned flag makes integer fields refuse a minus sign; for a float it must have no such
  // effect, so -1.5 has to be stored.
  EXPECT_EQ(store_text("-1.5", TYPE_SINGLE | TYPE_UNSIGNED, a.bytes), 1);
  EXPECT_EQ(a.as_single(), -1.5f);
  variable_bytes b;
  EXPECT_EQ(store_text("12", TYPE_INT16 | TYPE_LINE_INPUT, b.bytes), 1);
  EXPECT_EQ(b.low_bytes(2), 12u);
  EXPECT_TRUE(b.untouched_from(2));
  variable_bytes c;
  EXPECT_EQ(store_text("1.5", TYPE_SINGLE | TYPE_LINE_INPUT, c.bytes), 1);
  EXPECT_EQ(c.as_single(), 1.5f);
  // A "width" of 64 with the float flag is double precision, not an integer.
  variable_bytes d;
  EXPECT_EQ(store_text("1.5", TYPE_DOUBLE, d.bytes), 1);
  EXPECT_EQ(d.as_double(), 1.5);
}

// TYPE_NO_STORE: the same answer as without it, and not a byte written, not
// even the clearing of floating-point variables.
TEST(NoStore, SameValidationNoWrite) {
  const uint32_t types[] = {TYPE_INT8,  TYPE_UINT8,  TYPE_INT16,  TYPE_INT32,    TYPE_UINT32,
                            TYPE_INT64, TYPE_UINT64, TYPE_SINGLE, TYPE_DOUBLE, TYPE_EXTENDED};
  const char* texts[] = {"",      "-",     "0",           "12",          "&H10", "&HFFFFFFFFFFFFFFFF",
                         "1.5",   "1.e5",  "1d5",         "+1",          "32768", "-9223372036854775808",
                         "3.402823e38", "1e39", "abc", "007", "-128"};
  int32_t accepted = 0;
  int32_t refused = 0;
  for (const uint32_t type : types) {
    for (const char* text : texts) {
      variable_bytes stored;
      // The expected answer comes from the same function without the flag. This test therefore
      // proves that the two modes agree, and leaves the correctness of the answer to the tables
      // above.
      const int32_t expected = store_text(text, type, stored.bytes);
      variable_bytes untouched;
      EXPECT_EQ(store_text(text, type | TYPE_NO_STORE, untouched.bytes), expected) << type << " \"" << text << '"';
      EXPECT_TRUE(untouched.untouched_from(0)) << type << " \"" << text << '"';
      (expected != 0 ? accepted : refused) += 1;
    }
  }
  // Both counters must move, since two modes that gave one constant answer would agree without
  // showing anything.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

// ---------------------------------------------------------------- strings

using StringFieldTest = string_store_test;

// Types keys into a string variable; the field is a permanent heap string
// rebuilt from the line, as INPUT keeps it.
std::string type_string_keys(const std::string& keys, uint32_t type, string_descriptor* variable) {
  string_descriptor* field = string_new(0, 0);
  std::string line;
  // Rebuilds the field from the full line before each call, so a change to the field in one step
  // could not carry over into the next. The length is passed explicitly and does not depend on a
  // terminator.
  auto validate = [&](const std::string& text) {
    string_assign(field, string_from_text_length(text.data(), static_cast<int32_t>(text.size())));
    return store_input_field(field, type, variable);
  };
  EXPECT_EQ(validate(line), 1);
  for (char key : keys) {
    // The candidate is a temporary and the line grows only after acceptance, so a refused key
    // needs no undo.
    if (validate(line + key) == 1) {
      line += key;
    } else {
      // Submits the kept text again, so that the variable matches the returned line whatever the
      // refused attempt did to it.
      EXPECT_EQ(validate(line), 1);
    }
  }
  // The field belongs to this helper, and the variable is read after this point, so the variable
  // must not share the field's characters.
  string_free(field);
  return line;
}

TEST_F(StringFieldTest, SpacesCommasAndQuotesAreKept) {
  string_descriptor* variable = string_new(0, 0);
  // The escape character is dropped from number fields but is ordinary text here. The space after
  // \x1b also ends the hex escape, which would otherwise swallow following hex digits; the integer
  // table splits its literal for that reason.
  const std::string keys = "  a, \"b\" \x1b ";
  EXPECT_EQ(type_string_keys(keys, TYPE_STRING, variable), keys);
  EXPECT_EQ(text_of(variable), keys);
}

TEST_F(StringFieldTest, EmptyFieldEmptiesTheVariable) {
  string_descriptor* variable = string_new(0, 0);
  // Fills the variable first, so that a length of 0 afterwards means its content was replaced and
  // not that it had been empty from the start.
  type_string_keys("abc", TYPE_STRING, variable);
  EXPECT_EQ(store_text("", TYPE_STRING, variable), 1);
  EXPECT_EQ(variable->length, 0);
}

TEST_F(StringFieldTest, FixedLengthTakesItsLengthAndRefusesMore) {
  char storage[8];
  std::memset(storage, '#', sizeof storage);
  // The view covers 3 of the 8 bytes. The five '#' behind it reveal a write past the fixed length,
  // whether of text or of padding.
  string_descriptor* variable = string_fixed_view(storage, 3, 0);
  // The fourth key would make the text longer than the variable, so it is refused instead of being
  // cut off silently. "abc" is then stored again.
  EXPECT_EQ(type_string_keys("abcd", TYPE_STRING, variable), "abc");
  EXPECT_EQ(std::string(storage, 8), "abc#####");
  EXPECT_EQ(store_text("x", TYPE_STRING, variable), 1);
  EXPECT_EQ(std::string(storage, 8), "x  #####");  // padded with spaces
  EXPECT_EQ(store_text("", TYPE_STRING, variable), 1);
  EXPECT_EQ(std::string(storage, 8), "   #####");
  // A fixed-length variable keeps its length of 3 even for an empty field and is filled with
  // spaces, whereas an ordinary string drops to length 0.
  EXPECT_EQ(variable->length, 3);
}

TEST_F(StringFieldTest, NoStoreValidatesTheFixedLengthButWritesNothing) {
  char storage[4] = {'#', '#', '#', '#'};
  string_descriptor* fixed = string_fixed_view(storage, 3, 0);
  // The length limit still has to be read from the variable, so the flag suppresses the write but
  // not the look at its descriptor.
  EXPECT_EQ(type_string_keys("abcd", TYPE_STRING | TYPE_NO_STORE, fixed), "abc");
  EXPECT_EQ(std::string(storage, 4), "####");
  string_descriptor* plain = string_new(0, 0);
  EXPECT_EQ(store_text("abc", TYPE_STRING | TYPE_NO_STORE, plain), 1);
  EXPECT_EQ(plain->length, 0);
}

TEST_F(StringFieldTest, LineInputAndFloatFlagsStillMeanAString) {
  string_descriptor* variable = string_new(0, 0);
  EXPECT_EQ(store_text("a,\"b\"", TYPE_STRING | TYPE_LINE_INPUT, variable), 1);
  EXPECT_EQ(text_of(variable), "a,\"b\"");
  // As a floating-point field this text would be refused at the 'e' after the point. Its
  // acceptance shows that the string class is tested before the float flag.
  EXPECT_EQ(store_text("1.e5x", TYPE_STRING | TYPE_FLOAT | 32, variable), 1);
  EXPECT_EQ(text_of(variable), "1.e5x");
}

TEST_F(StringFieldTest, TheFieldIsNotConsumedAndNoTemporaryIsLeft) {
  string_descriptor* variable = string_new(0, 0);
  string_descriptor* constant_field = string_from_text_length("hello", 5);
  string_descriptor* heap_field = string_new(5, 1);
  std::memcpy(heap_field->data, "world", 5);
  // Taken after both fields exist. An equal count later means that neither field was released and
  // that no further temporary stayed behind.
  const uint32_t count = temp_string_stack.count;

  // Calls the function directly, because store_text would wrap the characters in a descriptor of
  // its own and these two would never be used as fields.
  EXPECT_EQ(store_input_field(constant_field, TYPE_STRING, variable), 1);
  EXPECT_EQ(text_of(variable), "hello");
  EXPECT_EQ(store_input_field(heap_field, TYPE_STRING, variable), 1);
  EXPECT_EQ(text_of(variable), "world");

  EXPECT_EQ(temp_string_stack.count, count);
  // The count alone could hide one entry being swapped for another, so the slots are checked to
  // still refer to the same descriptors.
  EXPECT_EQ(temp_string_stack.slots[constant_field->temporary_index], constant_field);
  EXPECT_EQ(temp_string_stack.slots[heap_field->temporary_index], heap_field);
  EXPECT_EQ(text_of(heap_field), "world");
  EXPECT_NE(variable->data, heap_field->data);  // a copy, not a take-over of the field
}

TEST_F(StringFieldTest, LongFieldsAndLowMemoryVariables) {
  string_descriptor* heap_variable = string_new(0, 0);
  // At 301 characters this is longer than the 255 a floating-point field may have, which shows
  // that the limit does not apply to strings. The closing space checks that nothing is trimmed.
  const std::string long_text = repeat('x', 300) + " ";
  EXPECT_EQ(store_text(long_text, TYPE_STRING, heap_variable), 1);
  EXPECT_EQ(text_of(heap_variable), long_text);

  string_descriptor* low_variable = low_string("", 0);
  EXPECT_EQ(store_text(" low ", TYPE_STRING, low_variable), 1);
  EXPECT_EQ(text_of(low_variable), " low ");
  // Storing must keep the variable in low memory and update its recorded length to the 5
  // characters of " low ", both spaces included.
  EXPECT_EQ(low_variable->in_low_memory, 1);
  EXPECT_EQ(record_length(low_variable), 5);
}

// ---------------------------------------------------------------- random fields

// Random texts of the floating-point shape, often near the limits.
std::string random_float_text(std::mt19937& rng, const char* exponent_letters) {
  // True about once in n calls. Plain remainders of the mt19937 output are used because that
  // sequence is fixed by the C++ standard, while the results of the library's distributions may
  // differ between implementations.
  auto chance = [&](uint32_t n) { return rng() % n == 0; };
  auto digit = [&]() { return static_cast<char>('0' + rng() % 10); };
  std::string s;
  if (chance(3)) s += '-';
  if (chance(6)) {
    s += '0';
  } else if (chance(8)) {
    // These are the first six digits of the largest and smallest single. A random seventh digit
    // then falls on either side of the limit, which purely random digits would rarely do.
    s += chance(2) ? "340282" : "140129";
  }
  const uint32_t integer_digits = rng() % 11;
  for (uint32_t i = 0; i < integer_digits; ++i) s += digit();
  if (chance(2)) {
    s += '.';
    // Up to 47 zeros, so that runs both within and beyond the 43 permitted for a single occur.
    if (chance(4)) s += std::string(rng() % 48, '0');
    const uint32_t fraction_digits = rng() % 11;
    for (uint32_t i = 0; i < fraction_digits; ++i) s += digit();
  }
  if (chance(2)) {
    // The letter list must not be empty, or the remainder would divide by zero. Callers choose it
    // to match the letters their type accepts.
    s += exponent_letters[rng() % std::strlen(exponent_letters)];
    if (chance(2)) s += chance(2) ? '-' : '+';
    // One exponent in eight is left without digits, such as "1e-", which is valid while typing.
    // Exponents reach 59, well past the 38 of a single but far from the limits of a double.
    // to_string adds no leading zero, so forms like "1e05" do not arise here.
    if (!chance(8)) s += std::to_string(rng() % 60);
  }
  return s;
}

// Digits of the number part, without sign, point and leading zeros.
std::string significant_digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') break;
    // A zero counts once a nonzero digit has been seen: "-0.0340e5" gives "340", and a text with
    // the value zero gives an empty string.
    if (c >= '0' && c <= '9' && (c != '0' || !digits.empty())) digits += c;
  }
  return digits;
}

TEST(RandomFields, SingleValueIsTheNearestSingleOfTheText) {
  // The fixed seed makes every run produce the same texts, so a failure can be repeated.
  std::mt19937 rng(20240611);
  int32_t accepted = 0;
  for (int32_t n = 0; n < 300000; ++n) {
    const std::string text = random_float_text(rng, "eE");
    variable_bytes v;
    // Refused texts are skipped because this test judges stored values; whether the refusal was
    // right is covered by the tables.
    if (store_text(text, TYPE_SINGLE, v.bytes) == 0) continue;
    ++accepted;
    const float stored = v.as_single();
    // "-0" and "0" store 0 itself.
    const float expected = text == "-0" ? 0.0f : std::strtof(text.c_str(), nullptr);
    // ASSERT ends the test at the first mismatch, which keeps one faulty rule from printing a
    // message for thousands of texts.
    ASSERT_EQ(std::bit_cast<uint32_t>(stored), std::bit_cast<uint32_t>(expected)) << '"' << text << '"';
    // The limits keep the value in range: a nonzero number never becomes 0,
    // and only a text that starts with the largest value's digits overflows.
    const std::string digits = significant_digits(text);
    if (!digits.empty()) {
      ASSERT_NE(stored, 0.0f) << '"' << text << '"';
    }
    if (std::isinf(stored)) {
      // The comparison with the limit uses seven digits, so "3.4028239e38" is accepted and then
      // rounds to infinity. An accepted text with different leading digits must stay finite.
      ASSERT_EQ(digits.substr(0, 7), "3402823") << '"' << text << '"';
    }
  }
  // Requires more than a tenth of the texts to be accepted, since a validator that refused nearly
  // everything would pass the loop without being tested.
  EXPECT_GT(accepted, 30000);
}

TEST(RandomFields, DoubleValueIsTheNearestDoubleWithDReadAsE) {
  std::mt19937 rng(7);
  int32_t accepted = 0;
  for (int32_t n = 0; n < 300000; ++n) {
    const std::string text = random_float_text(rng, "eEdD");
    variable_bytes v;
    if (store_text(text, TYPE_DOUBLE, v.bytes) == 0) continue;
    ++accepted;
    std::string reference = text;
    // strtod does not read 'd' as an exponent letter and would stop before it, taking "1d5" as 1.
    // The replacement is made in a copy, so failure messages still show the text that was
    // submitted.
    for (char& c : reference) {
      if (c == 'd' || c == 'D') c = 'E';
    }
    const double expected = text == "-0" ? 0.0 : std::strtod(reference.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<uint64_t>(v.as_double()), std::bit_cast<uint64_t>(expected)) << '"' << text << '"';
    EXPECT_TRUE(v.untouched_from(8));
  }
  EXPECT_GT(accepted, 30000);
}
}  // namespace
