// Filling runs of cells: exactly count cells get the character and the
// attribute, in either store width, and the bytes around stay untouched.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/text_screen/cell_fill.h"

class FillCellsTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FillCellsTest, FillsExactlyTheCountAtAnyOffset) {
  constexpr uint8_t UNTOUCHED = 0xA5;
  constexpr uint8_t CHARACTER = 'x';
  constexpr uint8_t ATTRIBUTE = 0x1E;
  const size_t count = GetParam();
  for (size_t offset = 0; offset < 4; ++offset) {  // odd offsets too: the stores need no alignment
    std::vector<uint8_t> bytes(offset + count * 2 + 8, UNTOUCHED);
    fill_cells(bytes.data() + offset, count, CHARACTER, ATTRIBUTE);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= offset && i < offset + count * 2;
      const uint8_t expected = !inside ? UNTOUCHED : (i - offset) % 2 == 0 ? CHARACTER : ATTRIBUTE;
      ASSERT_EQ(bytes[i], expected) << "count " << count << ", offset " << offset << ", byte " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, FillCellsTest, ::testing::Values(0, 1, 3, 7, 8, 9, 15, 16, 17, 80, 2000));
