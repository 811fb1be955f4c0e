// "&H" and "&O" literals: kinds, values and the length rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/keyboard/input_validation.h"

namespace {
// Feeds a table of texts to hex_octal_parse and compares the kind and the 64-bit value it returns
// with the expected pair. Each text is copied into a longer buffer before the call, so the length
// argument alone marks its end. A refused text must give HEX_OCTAL_NONE together with value 0, not
// a partly read number. One separate test covers a negative length, which a text's own size can't
// produce.
struct literal_case {
  const char* text;
  int32_t kind;
  uint64_t value;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its text; without
// it the report would show the raw bytes of the struct.
void PrintTo(const literal_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexOctalParseTest : public ::testing::TestWithParam<literal_case> {};

TEST_P(HexOctalParseTest, KindAndValue) {
  const literal_case& c = GetParam();
  // The text is followed by bytes that are not part of it: only length counts.
  std::string buffer = std::string(c.text) + "7F";
  // Measured on c.text, not on buffer: read to the end of the buffer, "&H" would give 0x7F, which
  // is 127, instead of 0.
  const auto length = static_cast<int32_t>(std::string(c.text).size());
  const hex_octal_result r = hex_octal_parse(reinterpret_cast<const uint8_t*>(buffer.data()), length);
  EXPECT_EQ(r.kind, c.kind);
  EXPECT_EQ(r.value, c.value);
}

// The largest value: sixteen F digits make 64 bits, and so does an octal 1 followed by twenty-one
// 7s, 1 + 21 * 3.
constexpr uint64_t ALL_ONES = ~uint64_t{0};

// The limits count characters, not magnitude, so seventeen hexadecimal zeros are refused though
// their value would fit. Twenty-two octal digits could hold 66 bits: a first digit of 2 would
// already stand for 2 to the power 64, one more than fits. With twenty-one digits the same 2 is
// only 2 to the power 61 and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Literals, HexOctalParseTest,
    ::testing::Values(
        // Prefixes that can still become literals read as 0.
        literal_case{"", HEX_OCTAL_HEX, 0}, literal_case{"&", HEX_OCTAL_HEX, 0},
        literal_case{"&H", HEX_OCTAL_HEX, 0}, literal_case{"&h", HEX_OCTAL_HEX, 0},
        literal_case{"&O", HEX_OCTAL_OCTAL, 0}, literal_case{"&o", HEX_OCTAL_OCTAL, 0},
        // Not literals.
        literal_case{"12", HEX_OCTAL_NONE, 0}, literal_case{" &H1", HEX_OCTAL_NONE, 0},
        literal_case{"H1", HEX_OCTAL_NONE, 0}, literal_case{"&G", HEX_OCTAL_NONE, 0},
        literal_case{"&1", HEX_OCTAL_NONE, 0}, literal_case{"&&", HEX_OCTAL_NONE, 0},
        // Digits.
        literal_case{"&H1f", HEX_OCTAL_HEX, 31}, literal_case{"&hAbC", HEX_OCTAL_HEX, 0xABC},
        literal_case{"&H0009", HEX_OCTAL_HEX, 9}, literal_case{"&o17", HEX_OCTAL_OCTAL, 15},
        literal_case{"&O777", HEX_OCTAL_OCTAL, 511},
        // Bad digits anywhere after the prefix.
        literal_case{"&H1G", HEX_OCTAL_NONE, 0}, literal_case{"&HG1", HEX_OCTAL_NONE, 0},
        literal_case{"&H-1", HEX_OCTAL_NONE, 0}, literal_case{"&H1 ", HEX_OCTAL_NONE, 0},
        literal_case{"&O8", HEX_OCTAL_NONE, 0}, literal_case{"&O19", HEX_OCTAL_NONE, 0},
        literal_case{"&OA", HEX_OCTAL_NONE, 0}, literal_case{"&HH", HEX_OCTAL_NONE, 0},
        // Hexadecimal: 18 characters at most, leading zeros included.
        literal_case{"&HFFFFFFFFFFFFFFFF", HEX_OCTAL_HEX, ALL_ONES},
        literal_case{"&H8000000000000001", HEX_OCTAL_HEX, 0x8000000000000001ull},
        literal_case{"&H0FFFFFFFFFFFFFFF", HEX_OCTAL_HEX, 0x0FFFFFFFFFFFFFFFull},
        literal_case{"&H0FFFFFFFFFFFFFFFF", HEX_OCTAL_NONE, 0},
        literal_case{"&H00000000000000000", HEX_OCTAL_NONE, 0},
        // Octal: 24 characters at most, and at 24 the first digit is 0 or 1.
        literal_case{"&O1777777777777777777777", HEX_OCTAL_OCTAL, ALL_ONES},
        literal_case{"&O0777777777777777777777", HEX_OCTAL_OCTAL, 0x7FFFFFFFFFFFFFFFull},
        literal_case{"&O1000000000000000000000", HEX_OCTAL_OCTAL, 0x8000000000000000ull},
        literal_case{"&O2000000000000000000000", HEX_OCTAL_NONE, 0},
        literal_case{"&O7000000000000000000000", HEX_OCTAL_NONE, 0},
        literal_case{"&O777777777777777777777", HEX_OCTAL_OCTAL, 0x7FFFFFFFFFFFFFFFull},
        literal_case{"&O200000000000000000000", HEX_OCTAL_OCTAL, uint64_t{1} << 61},
        literal_case{"&O01777777777777777777777", HEX_OCTAL_NONE, 0},
        literal_case{"&O0000000000000000000000", HEX_OCTAL_OCTAL, 0}));

// The 'x' would give HEX_OCTAL_NONE if it were looked at, so the expected kind also shows that no
// byte was read.
TEST(HexOctalParseLimits, NegativeLengthReadsAsEmpty) {
  const uint8_t text[] = {'x'};
  const hex_octal_result r = hex_octal_parse(text, -1);
  EXPECT_EQ(r.kind, HEX_OCTAL_HEX);
  EXPECT_EQ(r.value, 0u);
}
}  // namespace
