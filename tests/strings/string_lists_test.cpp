// Growth of the region lists: dead slots are dropped first, and the array
// doubles only when that did not free half of it.
#include <gtest/gtest.h>

#include <vector>

#include "tests/strings/string_store_fixture.h"

namespace {
struct growth_case {
  bool low;            // low_string_list, else string_heap_list
  uint32_t keep_every; // keep one string in this many, free the rest
  bool doubles;
};

string_descriptor* make(bool low) { return low ? string_new_low(0, 1) : string_new(0, 0); }
}  // namespace

class RegionListGrowthTest : public string_store_test, public ::testing::WithParamInterface<growth_case> {};

TEST_P(RegionListGrowthTest, DropsDeadSlotsKeepingOrder) {
  const growth_case& c = GetParam();
  string_list& list = c.low ? low_string_list : string_heap_list;
  std::vector<string_descriptor*> made;
  while (list.count <= list.capacity) made.push_back(make(c.low));
  std::vector<string_descriptor*> kept;
  for (size_t i = 0; i < made.size(); ++i) {
    // The last one stays so that the count cannot fall back.
    if (i % c.keep_every == 0 || i + 1 == made.size()) {
      kept.push_back(made[i]);
    } else {
      string_free(made[i]);
    }
  }
  ASSERT_EQ(list.count, list.capacity + 1);
  string_descriptor* extra = make(c.low);
  EXPECT_EQ(list.capacity, c.doubles ? 2 * STRING_LIST_INITIAL_CAPACITY : STRING_LIST_INITIAL_CAPACITY);
  const uint32_t survivors = static_cast<uint32_t>(kept.size()) + (c.low ? 2 : 0);  // + the start-up strings
  EXPECT_EQ(list.count, survivors + 1);
  EXPECT_EQ(extra->list_index, survivors);
  EXPECT_EQ(list.slots[survivors], extra);
  const uint32_t first = c.low ? 2 : 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    ASSERT_EQ(kept[i]->list_index, first + i);
    ASSERT_EQ(list.slots[first + i], kept[i]);
  }
  if (!c.low) {
    for (uint32_t i = 1; i < list.count; ++i) ASSERT_LE(list.slots[i - 1]->data, list.slots[i]->data);  // address order
  }
  if (c.low) {
    EXPECT_EQ(list.slots[0], newline_string);
    EXPECT_EQ(list.slots[1], space_string);
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, RegionListGrowthTest,
                         ::testing::Values(growth_case{false, 3, false},   // a third survives
                                           growth_case{false, 2, true},    // half survives
                                           growth_case{false, 1, true},    // nothing to drop
                                           growth_case{true, 3, false}, growth_case{true, 1, true}));
