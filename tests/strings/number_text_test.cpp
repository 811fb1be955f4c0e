// Worked results of the number-to-text conversions and their edge cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "runtime/strings/number_text.h"
#include "runtime/strings/single_decimal.h"
#include "tests/strings/number_text_reference.h"
#include "tests/strings/string_store_fixture.h"

namespace {
// One row for the single conversion. The text includes the leading sign position, a blank for
// values that are not negative.
struct single_case {
  float value;
  const char* text;
};

// The rows sit on both sides of the switch between plain and exponent form: 1e-7 is plain with 7
// decimals, while 1.5e-7 would need 8 and gets an exponent. At the upper end 9999999 is plain and
// 1e7 is not.
const single_case SINGLE_CASES[] = {
    {1.0f, " 1"},
    {-1.0f, "-1"},
    {10.0f, " 10"},
    {100.0f, " 100"},
    {0.0f, " 0"},
    {-0.0f, " 0"},
    {0.5f, " .5"},
    {-0.5f, "-.5"},
    {0.1f, " .1"},
    {0.001f, " .001"},
    {1.0f / 3.0f, " .3333333"},
    {2.0f / 3.0f, " .6666667"},
    {3.14159265f, " 3.141593"},
    {1234567.0f, " 1234567"},
    {12345678.0f, " 1.234568E+07"},
    {1e7f, " 1E+07"},
    {1e30f, " 1E+30"},
    {1e-7f, " .0000001"},
    {1e-8f, " 1E-08"},
    {1.5e-7f, " 1.5E-07"},
    {0.00012345f, " 1.2345E-04"},
    {16777216.0f, " 1.677722E+07"},
    // The seventh digit rounds up and carries through.
    {1.99999988f, " 2"},
    {-1.99999988f, "-2"},
    {0.99999994f, " .9999999"},
    {9999999.0f, " 9999999"},
    {9999999.5f, " 1E+07"},
    {-12345678.0f, "-1.234568E+07"},
    {123.456f, " 123.456"},
    {-0.0001f, "-.0001"},
    {1.5f, " 1.5"},
    {100000.0f, " 100000"},
    {FLT_MAX, " 3.402823E+38"},
    {FLT_MIN, " 1.175494E-38"},
    {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
    {-1e-8f, "-1E-08"},
    {0.1234567f, " .1234567"},
    {1.2e-7f, " 1.2E-07"},
    {2e-7f, " .0000002"},
};
}  // namespace

class SingleToTextTest : public string_store_test, public ::testing::WithParamInterface<single_case> {};

// Each value is checked twice, against the hand-written text and against the snprintf reference,
// so an error shared by table and conversion would still have to match the reference to pass.
TEST_P(SingleToTextTest, WorkedResult) {
  string_descriptor* s = single_to_text(GetParam().value);
  EXPECT_EQ(text_of(s), GetParam().text);
  EXPECT_EQ(text_of(s), reference_single_to_text(GetParam().value));
  const std::string text = text_of(s);
  EXPECT_TRUE(text[0] == ' ' || text[0] == '-');
  EXPECT_NE(text.back(), '.');
  // Trailing zeros are forbidden only behind a decimal point. " 100" has no point, and an exponent
  // such as E+30 may end in 0, so both kinds are left out.
  if (text.find('.') != std::string::npos && text.find('E') == std::string::npos) {
    EXPECT_NE(text.back(), '0');
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SingleToTextTest, ::testing::ValuesIn(SINGLE_CASES));

namespace {
// One row for the double conversion, whose exponent letter is D instead of E.
struct double_case {
  double value;
  const char* text;
};

// Up to 16 digits are kept, and plain form reaches 16 decimals: 1e-16 is plain and 1e-17 is not.
// 0.1 + 0.2 shows " .3" because its stray digit lies beyond the sixteenth.
const double_case DOUBLE_CASES[] = {
    {1.0, " 1"},
    {-1.0, "-1"},
    {0.0, " 0"},
    {-0.0, " 0"},
    {0.1, " .1"},
    {1.0 / 3.0, " .3333333333333333"},
    {2.0 / 3.0, " .6666666666666666"},
    {0.1 + 0.2, " .3"},
    {1e15, " 1000000000000000"},
    {1e16, " 1D+16"},
    {1e-17, " 1D-17"},
    {1e100, " 1D+100"},
    {-1e-100, "-1D-100"},
    {0.15, " .15"},
    {0.3 + 0.6, " .9"},                         // .8999999999999999: its sixteenth digit is 9, so 15 digits
    {0.9999999999999999, " 1"},                 // 15 digits round it up to 1
    {123456789012345678.0, " 1.234567890123457D+17"},
    {1.5e-300, " 1.5D-300"},
    {3.14159265358979, " 3.14159265358979"},
    {DBL_MAX, " 1.797693134862316D+308"},
    {1e-16, " .0000000000000001"},
};

}  // namespace

class DoubleToTextTest : public string_store_test, public ::testing::WithParamInterface<double_case> {};

TEST_P(DoubleToTextTest, WorkedResult) {
  EXPECT_EQ(text_of(double_to_text(GetParam().value)), GetParam().text);
  EXPECT_EQ(text_of(double_to_text(GetParam().value)), reference_double_to_text(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(Table, DoubleToTextTest, ::testing::ValuesIn(DOUBLE_CASES));

using NumberTextTest = string_store_test;

// One third in long double may carry more digits than a double, yet the text must be the one the
// double 1.0 / 3.0 gives, and large values use the same D exponent.
TEST_F(NumberTextTest, ExtendedIsRoundedToADoubleFirst) {
  EXPECT_EQ(text_of(extended_to_text(1.0L / 3.0L)), " .3333333333333333");
  EXPECT_EQ(text_of(extended_to_text(1e16L)), " 1D+16");
  EXPECT_EQ(text_of(extended_to_text(-2.5L)), "-2.5");
}

// The extremes of each width are included because the negative minimum has no positive counterpart
// in its own type: negating -128 gives 128, which int8_t cannot hold. The cast of 0x1234 to
// uint8_t keeps the low byte 0x34, which is 52. Unsigned results carry the leading blank too.
TEST_F(NumberTextTest, IntegerForms) {
  const struct {
    std::function<string_descriptor*()> convert;
    const char* text;
  } cases[] = {
      {[] { return int32_to_text(5); }, " 5"},
      {[] { return int32_to_text(-5); }, "-5"},
      {[] { return int32_to_text(0); }, " 0"},
      {[] { return int32_to_text(INT32_MIN); }, "-2147483648"},
      {[] { return int32_to_text(INT32_MAX); }, " 2147483647"},
      {[] { return int64_to_text(INT64_MIN); }, "-9223372036854775808"},
      {[] { return int64_to_text(INT64_MAX); }, " 9223372036854775807"},
      {[] { return int16_to_text(-32768); }, "-32768"},
      {[] { return int16_to_text(32767); }, " 32767"},
      {[] { return int8_to_text(-128); }, "-128"},
      {[] { return int8_to_text(127); }, " 127"},
      {[] { return uint32_to_text(5); }, " 5"},
      {[] { return uint32_to_text(UINT32_MAX); }, " 4294967295"},
      {[] { return uint64_to_text(UINT64_MAX); }, " 18446744073709551615"},
      {[] { return uint64_to_text(0); }, " 0"},
      {[] { return uint16_to_text(65535); }, " 65535"},
      {[] { return uint8_to_text(255); }, " 255"},
      {[] { return uint8_to_text(static_cast<uint8_t>(0x1234)); }, " 52"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.convert()), c.text);
}

// For the integer forms the room is the longest digit count plus the sign position: 20 digits and
// a blank make 21 for uint64, 19 digits and a sign make 20 for int64. A shorter text still
// reserves the full room.
TEST_F(NumberTextTest, EachResultIsATemporaryWithItsRoom) {
  const struct {
    std::function<string_descriptor*()> convert;
    uint32_t room;
  } cases[] = {
      {[] { return single_to_text(1.5f); }, 16},      {[] { return double_to_text(1.5); }, 32},
      {[] { return extended_to_text(1.5L); }, 32},    {[] { return int64_to_text(1); }, 20},
      {[] { return int32_to_text(1); }, 11},          {[] { return int16_to_text(1); }, 6},
      {[] { return int8_to_text(1); }, 4},            {[] { return uint64_to_text(1); }, 21},
      {[] { return uint32_to_text(1); }, 11},         {[] { return uint16_to_text(1); }, 6},
      {[] { return uint8_to_text(1); }, 4},
  };
  for (const auto& c : cases) {
    // Both marks must be read before the conversion runs, since it pushes a temporary and advances
    // the fill offset. The lambdas delay the call until this point.
    const uint32_t base = temp_string_stack.count;
    const uint32_t fill = string_heap.fill_offset;
    string_descriptor* s = c.convert();
    EXPECT_EQ(s->data, string_heap.base + fill);
    EXPECT_EQ(string_heap.fill_offset, fill + c.room + STRING_SLACK) << c.room;
    EXPECT_EQ(s->temporary, 1);
    // The new temporary takes the slot at the old count, so the old count is its index.
    EXPECT_EQ(s->temporary_index, base);
    // Cleaning down to base releases the one string made in this round, and the heap falls back to
    // offset 0 before the next row.
    cleanup_temporaries(base, 0);
    EXPECT_EQ(string_heap.fill_offset, 0u);
  }
}

// Infinity and NaN have no digits or exponent to pick apart, so they get a short word behind the
// usual sign position.
TEST_F(NumberTextTest, NonFiniteValuesGiveAShortTextAndDoNotOverrun) {
  EXPECT_EQ(text_of(single_to_text(std::numeric_limits<float>::infinity())), " INF");
  EXPECT_EQ(text_of(single_to_text(-std::numeric_limits<float>::infinity())), "-INF");
  EXPECT_EQ(text_of(double_to_text(std::numeric_limits<double>::quiet_NaN())), " NAN");
}

// Seven significant digits decide the text: 10000001 rounds to 1.000000E+07 and loses its last 1,
// while 10000010 still shows it as the seventh digit.
TEST_F(NumberTextTest, CountingFromOneGivesThePlainWholeNumbersUntilTenMillion) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{2.0f, " 2"}, {99.0f, " 99"}, {9999999.0f, " 9999999"}, {10000000.0f, " 1E+07"},
               {10000001.0f, " 1E+07"}, {10000010.0f, " 1.000001E+07"}, {16777215.0f, " 1.677722E+07"}};
  for (const auto& c : cases) EXPECT_EQ(text_of(single_to_text(c.value)), c.text) << c.value;
}

TEST(SingleDecimalTest, FastPathCoversTheCountingRangeAndOrdinaryFractions) {
  char text[64];
  // Whole numbers up to 2^24 are exact in a float, so the cast loses nothing. The step of 997
  // samples 16828 values, starting with 0, and varies the last digits.
  for (uint32_t n = 0; n <= (1u << 24); n += 997) {
    ASSERT_NE(single_scientific_magnitude(text, static_cast<float>(n)), 0) << n;
    ASSERT_NE(single_fixed_magnitude(text, static_cast<float>(n), 0), 0) << n;
  }
  // 1.8e19 lies just under 2^64, which is about 1.845e19, so it marks the upper end of the fast
  // range.
  for (float f : {0.5f, 1e-9f, 3.14159f, 1e-20f, 123456.789f, 1.8e19f}) {
    EXPECT_NE(single_scientific_magnitude(text, f), 0) << f;
  }
  // The third argument is the number of decimals; 0.001 is asked for with 7, the most the plain
  // single form uses.
  EXPECT_NE(single_fixed_magnitude(text, 0.001f, 7), 0);
  // Tiny values and values from 2^64 up are left to the general formatter.
  EXPECT_EQ(single_scientific_magnitude(text, 1e-30f), 0);
  EXPECT_EQ(single_scientific_magnitude(text, 3e38f), 0);
}
