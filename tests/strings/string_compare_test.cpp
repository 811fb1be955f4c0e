// The six comparisons: -1 true, 0 false; bytes compare unsigned.
#include <gtest/gtest.h>

#include <string>

#include "tests/strings/string_store_fixture.h"

namespace {
// The operands are std::string so that a zero byte inside them survives.
struct compare_case {
  std::string a;
  std::string b;
  // The expected results stand in the order in which the test calls the comparisons.
  int32_t equal, not_equal, less, greater, less_equal, greater_equal;
};

// The byte 0x80 counts as 128 and is greater than 'z', 122; as a signed char it would be less. The
// rows built with a length of 3 differ only behind a zero byte, so comparing must not stop there.
const compare_case COMPARE_CASES[] = {
    {"a", "a", -1, 0, 0, 0, -1, -1},
    {"a", "a ", 0, -1, -1, 0, -1, 0},
    {"", "a", 0, -1, -1, 0, -1, 0},
    {"a", "", 0, -1, 0, -1, 0, -1},
    {"", "", -1, 0, 0, 0, -1, -1},
    {"ab", "b", 0, -1, -1, 0, -1, 0},
    {"a", "ab", 0, -1, -1, 0, -1, 0},
    {"\x80", "z", 0, -1, 0, -1, 0, -1},
    {"abd", "abc", 0, -1, 0, -1, 0, -1},
    {std::string("a\0b", 3), std::string("a\0c", 3), 0, -1, -1, 0, -1, 0},
    {"B", "a", 0, -1, -1, 0, -1, 0},
};
}  // namespace

class StringCompareTest : public string_store_test, public ::testing::WithParamInterface<compare_case> {};

TEST_P(StringCompareTest, TruthValues) {
  const compare_case& c = GetParam();
  string_descriptor* a = temporary_heap_string(c.a);
  // The length is passed explicitly because an embedded zero would end the text early.
  string_descriptor* b = string_from_text_length(c.b.data(), static_cast<int32_t>(c.b.size()));
  EXPECT_EQ(string_equal(a, b), c.equal);
  EXPECT_EQ(string_not_equal(a, b), c.not_equal);
  EXPECT_EQ(string_less(a, b), c.less);
  EXPECT_EQ(string_greater(a, b), c.greater);
  EXPECT_EQ(string_less_equal(a, b), c.less_equal);
  EXPECT_EQ(string_greater_equal(a, b), c.greater_equal);
  // Operands are not consumed.
  EXPECT_EQ(temp_string_stack.slots[a->temporary_index], a);
  // Since neither operand is released, the same pair can serve six calls in a row.
  EXPECT_EQ(temp_string_stack.slots[b->temporary_index], b);
  EXPECT_EQ(text_of(a), c.a);
}

INSTANTIATE_TEST_SUITE_P(Table, StringCompareTest, ::testing::ValuesIn(COMPARE_CASES));
