// The fast conversions against the snprintf yardstick, over every whole
// number a single counts exactly and many millions of other values.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "runtime/strings/number_text.h"
#include "runtime/strings/single_decimal.h"
#include "tests/strings/number_text_reference.h"
#include "tests/strings/string_store_fixture.h"

namespace {
// Singles hold every whole number up to 2^24 = 16777216; beyond that they are 2 apart. The limit
// is 16777218, the next one that exists, while 16777217 has to round to a neighbour.
constexpr uint32_t WHOLE_LIMIT = (1u << 24) + 2;
constexpr uint32_t WHOLE_CHUNKS = 8;
constexpr uint32_t RANDOM_CHUNKS = 8;
constexpr uint32_t RANDOM_VALUES_PER_CHUNK = 1500000;  // 12 million in all
constexpr uint32_t DOUBLE_VALUES = 1000000;
constexpr int REPORTED_MISMATCHES = 5;

// Compares one value; records the first few mismatches.
struct mismatch_log {
  // Counts every mismatch, whereas first keeps the text of only the first REPORTED_MISMATCHES, so
  // a broken conversion does not flood the report.
  uint64_t count = 0;
  std::string first;

  // The conversion leaves its result on the temporary stack. The text is copied out first and the
  // stack then taken back to its earlier count; without that, millions of temporaries would pile
  // up over a run.
  void check(float value) {
    const uint32_t base = temp_string_stack.count;
    const std::string fast = text_of(single_to_text(value));
    cleanup_temporaries(base, 0);
    const std::string expected = reference_single_to_text(value);
    if (fast == expected) return;
    if (count++ < REPORTED_MISMATCHES) {
      first += "bits " + std::to_string(std::bit_cast<uint32_t>(value)) + ": '" + fast + "' != '" + expected + "'\n";
    }
  }

  // The argument's type picks the overload and so the conversion under test: a single passed as a
  // double would be checked against the double's reference instead.
  void check(double value) {
    const uint32_t base = temp_string_stack.count;
    const std::string fast = text_of(double_to_text(value));
    cleanup_temporaries(base, 0);
    const std::string expected = reference_double_to_text(value);
    if (fast == expected) return;
    if (count++ < REPORTED_MISMATCHES) {
      first += "bits " + std::to_string(std::bit_cast<uint64_t>(value)) + ": '" + fast + "' != '" + expected + "'\n";
    }
  }
};

// Uses the low 32 bits of each draw as a bit pattern, so subnormals, both zeros and both signs
// turn up. Infinities and NaNs are drawn again.
float random_finite_single(std::mt19937_64& rng) {
  for (;;) {
    const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    if (std::isfinite(f)) return f;
  }
}

// Values where decimal rounding is close: just around halfway points of the
// seventh significant digit and around powers of ten.
float near_decimal_boundary(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> exponent(-45, 38);
  std::uniform_int_distribution<int> mantissa(1000000, 9999999);
  std::uniform_int_distribution<int> steps(-3, 3);
  const int e = exponent(rng);
  // The added 0.5 puts a 5 in the eighth significant digit: mantissa 1234567 with e = 3 gives
  // 1234.5675, midway between two seven-digit texts.
  const double halfway = (mantissa(rng) + 0.5) * std::pow(10.0, e - 6);
  float f = static_cast<float>(rng() & 1 ? halfway : std::pow(10.0, e));
  const int n = steps(rng);
  // Moves up to three neighbouring singles up or down, so values on both sides of the boundary are
  // tried; with n = 0 the nearest single is kept.
  for (int i = 0; i < std::abs(n); ++i) f = std::nextafter(f, n > 0 ? INFINITY : -INFINITY);
  // At e = 38 a mantissa above about 3.4 million exceeds the single range, and FLT_MAX stands in
  // for a result that is still infinite.
  return std::isfinite(f) ? f : FLT_MAX;
}

// The index picks the kind of value, so the mix is fixed: of every five, two are random bit
// patterns and each other kind supplies one.
float random_single(std::mt19937_64& rng, uint32_t i) {
  switch (i % 5) {
    case 0:
    case 1:
      return random_finite_single(rng);
    case 2: {  // log-uniform over the range the program prints
      std::uniform_real_distribution<double> exponent(-9.0, 8.0);
      return static_cast<float>(std::pow(10.0, exponent(rng)));
    }
    case 3: {  // fractions and small whole-plus-fraction values
      std::uniform_real_distribution<double> value(-1000.0, 1000.0);
      return static_cast<float>(value(rng));
    }
    default:
      return near_decimal_boundary(rng);
  }
}
}  // namespace

class WholeNumberEquivalenceTest : public string_store_test, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(WholeNumberEquivalenceTest, SingleMatchesTheReference) {
  const uint32_t chunk = GetParam();
  // Each chunk spans 16777218 / 8 = 2097152 steps with both ends included, so the next starts at
  // 2097153. The last one starts at 14680071 and would run to 16777223; the min cuts it at the
  // limit.
  const uint32_t first = chunk * (WHOLE_LIMIT / WHOLE_CHUNKS + 1);
  const uint32_t last = std::min(WHOLE_LIMIT, first + WHOLE_LIMIT / WHOLE_CHUNKS);
  mismatch_log log;
  for (uint32_t n = first; n <= last; ++n) {
    log.check(static_cast<float>(n));
    // For n = 0 this is negative zero, so its text is compared too.
    log.check(-static_cast<float>(n));
  }
  EXPECT_EQ(log.count, 0u) << log.first;
}

// Range leaves out its end, giving chunks 0 to 7. It must use the same constant as the division
// into chunks, or some numbers would go untested.
INSTANTIATE_TEST_SUITE_P(Chunks, WholeNumberEquivalenceTest, ::testing::Range(0u, WHOLE_CHUNKS));

class RandomSingleEquivalenceTest : public string_store_test, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RandomSingleEquivalenceTest, SingleMatchesTheReference) {
  // A fixed seed per chunk makes a failure repeatable, and adding the parameter gives each chunk
  // its own sequence.
  std::mt19937_64 rng(0x5EED0000u + GetParam());
  mismatch_log log;
  for (uint32_t i = 0; i < RANDOM_VALUES_PER_CHUNK; ++i) log.check(random_single(rng, i));
  EXPECT_EQ(log.count, 0u) << log.first;
}

INSTANTIATE_TEST_SUITE_P(Chunks, RandomSingleEquivalenceTest, ::testing::Range(0u, RANDOM_CHUNKS));

using DoubleEquivalenceTest = string_store_test;

TEST_F(DoubleEquivalenceTest, DoubleMatchesTheReference) {
  std::mt19937_64 rng(0xD0B1E);
  std::uniform_real_distribution<double> exponent(-20.0, 20.0);
  mismatch_log log;
  for (uint32_t i = 0; i < DOUBLE_VALUES; ++i) {
    double d;
    switch (i % 4) {
      case 0:
      case 1:
        // Random bits cover the whole double range; the loop redraws infinities and NaNs.
        do d = std::bit_cast<double>(rng()); while (!std::isfinite(d));
        break;
      case 2:
        // Evenly spread exponents give each size from 1e-20 to 1e20 a similar share, with either
        // sign.
        d = std::pow(10.0, exponent(rng)) * (rng() & 1 ? 1 : -1);
        break;
      default:  // whole numbers and simple fractions
        d = static_cast<double>(static_cast<int64_t>(rng() % 100000000000ull)) / static_cast<double>(1 + rng() % 1000);
        break;
    }
    log.check(d);
  }
  EXPECT_EQ(log.count, 0u) << log.first;
}

namespace {
constexpr uint32_t INTEGER_VALUES = 1000000;  // random values per width, besides the small widths in full

// printf's "% lld" (signed: space or '-') and " %llu" (unsigned: always a space).
std::string printf_signed(int64_t x) {
  // The longest result, the lowest int64, has 20 characters, so 32 leave room for the terminator.
  // 5 gives " 5" and -5 gives "-5".
  char text[32];
  std::snprintf(text, sizeof text, "% lld", static_cast<long long>(x));
  return text;
}
std::string printf_unsigned(uint64_t x) {
  char text[32];
  std::snprintf(text, sizeof text, " %llu", static_cast<unsigned long long>(x));
  return text;
}

struct integer_form {
  const char* name;
  // Both functions get the same 64 bits and narrow them the same way. The low byte 255 is "-1" as
  // int8 and " 255" as uint8.
  string_descriptor* (*convert)(uint64_t bits);  // the value's low bits, as the width takes them
  std::string (*expected)(uint64_t bits);
  uint64_t exhaustive;  // 0: random values only
};

const integer_form INTEGER_FORMS[] = {
    {"int64", [](uint64_t b) { return int64_to_text(static_cast<int64_t>(b)); },
     [](uint64_t b) { return printf_signed(static_cast<int64_t>(b)); }, 0},
    {"int32", [](uint64_t b) { return int32_to_text(static_cast<int32_t>(b)); },
     [](uint64_t b) { return printf_signed(static_cast<int32_t>(b)); }, 0},
    {"int16", [](uint64_t b) { return int16_to_text(static_cast<int16_t>(b)); },
     [](uint64_t b) { return printf_signed(static_cast<int16_t>(b)); }, 1u << 16},
    {"int8", [](uint64_t b) { return int8_to_text(static_cast<int8_t>(b)); },
     [](uint64_t b) { return printf_signed(static_cast<int8_t>(b)); }, 1u << 8},
    {"uint64", [](uint64_t b) { return uint64_to_text(b); }, [](uint64_t b) { return printf_unsigned(b); }, 0},
    {"uint32", [](uint64_t b) { return uint32_to_text(static_cast<uint32_t>(b)); },
     [](uint64_t b) { return printf_unsigned(static_cast<uint32_t>(b)); }, 0},
    {"uint16", [](uint64_t b) { return uint16_to_text(static_cast<uint16_t>(b)); },
     [](uint64_t b) { return printf_unsigned(static_cast<uint16_t>(b)); }, 1u << 16},
    {"uint8", [](uint64_t b) { return uint8_to_text(static_cast<uint8_t>(b)); },
     [](uint64_t b) { return printf_unsigned(static_cast<uint8_t>(b)); }, 1u << 8},
};
}  // namespace

using IntegerEquivalenceTest = string_store_test;

TEST_F(IntegerEquivalenceTest, EveryIntegerFormMatchesPrintf) {
  std::mt19937_64 rng(0x1A7E6E5);
  for (const integer_form& form : INTEGER_FORMS) {
    SCOPED_TRACE(form.name);
    uint64_t mismatches = 0;
    std::string first;
    // Takes the temporary stack back after every value, as mismatch_log does, and keeps its own
    // count for each form.
    auto check = [&](uint64_t bits) {
      const uint32_t base = temp_string_stack.count;
      const std::string fast = text_of(form.convert(bits));
      cleanup_temporaries(base, 0);
      const std::string expected = form.expected(bits);
      if (fast != expected && mismatches++ < REPORTED_MISMATCHES) first += "'" + fast + "' != '" + expected + "'\n";
    };
    // Runs through every bit pattern of the 8-bit and 16-bit forms; where exhaustive is 0 the loop
    // does nothing.
    for (uint64_t bits = 0; bits < form.exhaustive; ++bits) check(bits);
    // Random bits, then random magnitudes, so that short numbers are common too.
    for (uint32_t i = 0; i < INTEGER_VALUES; ++i) {
      const uint64_t bits = rng();
      // The shift is 0 to 63, within what a 64-bit value allows. A shift of 60 leaves only 0 to
      // 15, which random bits would hardly ever give.
      check(i % 2 == 0 ? bits : bits >> (rng() % 64));
    }
    EXPECT_EQ(mismatches, 0u) << first;
  }
}

namespace {
constexpr uint32_t PRIMITIVE_VALUES = 1000000;
constexpr int MAX_FIXED_DECIMALS = 9;
}  // namespace

// The exact single-precision digits against printf's, conversion by conversion,
// wherever the fast path takes a value.
TEST(SingleDecimalTest, FastConversionsMatchPrintf) {
  std::mt19937_64 rng(0xFA57);
  uint64_t mismatches = 0;
  std::string first;
  for (uint32_t i = 0; i < PRIMITIVE_VALUES; ++i) {
    const float value = random_single(rng, i);
    // The fast functions write no sign, so printf gets the absolute value. Widening to double is
    // exact and changes no digit.
    const double magnitude = std::fabs(static_cast<double>(value));
    char fast[64];
    char expected[400];
    // A length of 0 means that the fast path declines the value, which is then skipped. Otherwise
    // the length alone marks the end of the text in the buffer.
    int length = single_scientific_magnitude(fast, value);
    if (length != 0) {
      std::snprintf(expected, sizeof expected, "%.6E", magnitude);
      if (std::string(fast, static_cast<size_t>(length)) != expected && mismatches++ < 5) {
        first += std::string(fast, static_cast<size_t>(length)) + " != " + expected + "\n";
      }
    }
    // Each value is tried with every count of decimals from 0 to 9, since the fast path may take
    // it for some and decline it for others.
    for (int decimals = 0; decimals <= MAX_FIXED_DECIMALS; ++decimals) {
      length = single_fixed_magnitude(fast, value, decimals);
      if (length == 0) continue;
      std::snprintf(expected, sizeof expected, "%.*f", decimals, magnitude);
      if (std::string(fast, static_cast<size_t>(length)) != expected && mismatches++ < 5) {
        first += std::string(fast, static_cast<size_t>(length)) + " != " + expected + "\n";
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << first;
}
