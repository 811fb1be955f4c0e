// The heap region: slack, fill offset, compaction and reallocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/strings/string_store_fixture.h"

using StringHeapTest = string_store_test;

// Slot 0 of the temporary stack is taken by a null entry, so real temporaries start at index 1 and
// the count starts at 1.
TEST_F(StringHeapTest, StartUpState) {
  EXPECT_EQ(string_heap.capacity, STRING_HEAP_INITIAL);
  EXPECT_EQ(string_heap.fill_offset, 0u);
  EXPECT_EQ(string_heap_list.count, 0u);
  EXPECT_EQ(string_heap_list.capacity, STRING_LIST_INITIAL_CAPACITY);
  EXPECT_EQ(temp_string_stack.count, 1u);
  EXPECT_EQ(temp_string_stack.capacity, STRING_LIST_INITIAL_CAPACITY);
  EXPECT_EQ(temp_string_stack.slots[0], nullptr);
}

// The slack gives even empty strings an address of their own: two of them lie 32 bytes apart.
TEST_F(StringHeapTest, ZeroLengthStringStillTakesTheSlack) {
  string_descriptor* a = string_new(0, 0);
  string_descriptor* b = string_new(0, 0);
  EXPECT_EQ(a->length, 0);
  EXPECT_EQ(a->data, string_heap.base);
  EXPECT_EQ(b->data, string_heap.base + STRING_SLACK);
  EXPECT_EQ(string_heap.fill_offset, 2 * STRING_SLACK);
}

// With lengths 7 and 3 the second text starts at offset 39 and the fill offset ends at 74.
// Compaction relies on list order matching address order.
TEST_F(StringHeapTest, NewStringsAreListedInAddressOrder) {
  string_descriptor* a = string_new(7, 0);
  string_descriptor* b = string_new(3, 1);
  EXPECT_EQ(string_heap.fill_offset, 7 + 3 + 2 * STRING_SLACK);
  EXPECT_EQ(b->data, a->data + 7 + STRING_SLACK);
  ASSERT_EQ(string_heap_list.count, 2u);
  EXPECT_EQ(string_heap_list.slots[a->list_index], a);
  EXPECT_EQ(string_heap_list.slots[b->list_index], b);
  EXPECT_LT(a->list_index, b->list_index);
  EXPECT_EQ(a->temporary, 0);
  // Index 0 marks a string that is not on the temporary stack, as that slot is never given to one.
  EXPECT_EQ(a->temporary_index, 0u);
  EXPECT_EQ(b->temporary, 1);
  ASSERT_EQ(b->temporary_index, 1u);
  EXPECT_EQ(temp_string_stack.slots[1], b);
  EXPECT_EQ(temp_string_stack.count, 2u);
}

// The texts start at offsets 0, 35 and 72, so the fill offset is 106 at first. Freeing b leaves it
// there, freeing c brings it to 35, and freeing a to 0.
TEST_F(StringHeapTest, FreeingTheLastStringsPullsTheFillOffsetBack) {
  string_descriptor* a = permanent_heap_string("abc");
  string_descriptor* b = permanent_heap_string("defgh");
  string_descriptor* c = permanent_heap_string("ij");
  string_free(b);  // not the last: the last live string still decides
  EXPECT_EQ(string_heap_list.count, 3u);
  EXPECT_EQ(string_heap.fill_offset, static_cast<uint32_t>(c->data - string_heap.base) + 2 + STRING_SLACK);
  string_free(c);  // the dead slot of b goes with it
  EXPECT_EQ(string_heap_list.count, 1u);
  EXPECT_EQ(string_heap.fill_offset, 3 + STRING_SLACK);
  string_free(a);
  EXPECT_EQ(string_heap_list.count, 0u);
  EXPECT_EQ(string_heap.fill_offset, 0u);
}

// Compaction moves a string only when the gap before it is wider than the slack.
struct compaction_case {
  const char* first_text;  // the first string's text after shortening
  bool second_moves;
};

class StringHeapCompactionTest : public string_store_test, public ::testing::WithParamInterface<compaction_case> {};

// Gaps no wider than the slack are left alone, which spares moving texts for little gain in room.
TEST_P(StringHeapCompactionTest, GapWiderThanSlackMoves) {
  const compaction_case& c = GetParam();
  string_descriptor* first = permanent_heap_string("0123456789");
  string_descriptor* second = permanent_heap_string("second");
  uint8_t* second_before = second->data;
  // The shorter text is written over the old one, so second keeps its place while the end of first
  // draws back.
  string_assign(first, string_from_text(c.first_text));  // shorter: copied, gap widens
  const uint32_t first_length = static_cast<uint32_t>(std::strlen(c.first_text));
  string_heap_compact(0);
  if (c.second_moves) {
    EXPECT_EQ(second->data, first->data + first_length);
  } else {
    EXPECT_EQ(second->data, second_before);
  }
  EXPECT_EQ(text_of(second), "second");
  EXPECT_EQ(text_of(first), c.first_text);
  // The fill offset is set behind the 6 bytes of the last text, whether or not that text moved.
  EXPECT_EQ(string_heap.fill_offset, static_cast<uint32_t>(second->data - string_heap.base) + 6);
}

// The second text starts at offset 42. Ten characters leave a gap of 32, which is not wider than
// the slack; nine leave 33 and cause a move.
INSTANTIATE_TEST_SUITE_P(Gaps, StringHeapCompactionTest,
                         ::testing::Values(compaction_case{"0123456789", false},  // gap 32
                                           compaction_case{"012345678", true},    // gap 33
                                           compaction_case{"", true}));

// The texts end up end to end at offsets 0, 4 and 10, so the room of the freed string and the
// slacks are both reclaimed.
TEST_F(StringHeapTest, CompactionSkipsDeadSlotsAndPacksTheRest) {
  string_descriptor* a = permanent_heap_string("aaaa");
  string_descriptor* dead = permanent_heap_string(std::string(100, 'x'));
  string_descriptor* b = permanent_heap_string("bbbbbb");
  string_descriptor* c = permanent_heap_string("cc");
  string_free(dead);
  string_heap_compact(0);
  EXPECT_EQ(a->data, string_heap.base);
  EXPECT_EQ(b->data, string_heap.base + 4);  // 136 bytes beyond the cursor: moved
  EXPECT_EQ(c->data, b->data + 6);  // b moved, so c's gap grew past the slack too
  EXPECT_EQ(text_of(b), "bbbbbb");
  EXPECT_EQ(text_of(c), "cc");
  EXPECT_EQ(string_heap.capacity, STRING_HEAP_INITIAL);
  EXPECT_EQ(string_heap.fill_offset, 12u);  // no slack behind the last text
}

TEST_F(StringHeapTest, CompactionRoomWithoutGrowth) {
  // A string that fits once the dead space is reclaimed does not grow the heap.
  string_descriptor* big = string_new(STRING_HEAP_INITIAL / 2, 0);
  string_descriptor* keep = permanent_heap_string("keep");
  // big is not the last string, so freeing it leaves a hole but does not pull the fill offset
  // back.
  string_free(big);
  // Behind keep there are 68 bytes fewer than half the heap, too few for this text. Once keep has
  // moved to the start, there is enough room without growing.
  string_descriptor* next = string_new(STRING_HEAP_INITIAL / 2, 0);
  EXPECT_EQ(string_heap.capacity, STRING_HEAP_INITIAL);
  EXPECT_EQ(keep->data, string_heap.base);
  EXPECT_EQ(text_of(keep), "keep");
  EXPECT_EQ(next->data, string_heap.base + 4);
}

TEST_F(StringHeapTest, ReallocationRepointsEveryLiveText) {
  constexpr int COUNT = 900;
  constexpr uint32_t SIZE = 1000;
  std::vector<string_descriptor*> strings;
  for (int i = 0; i < COUNT; ++i) {
    // A third of the strings are temporaries, so both kinds must be repointed.
    string_descriptor* s = string_new(SIZE, i % 3 == 0 ? 1 : 0);
    std::memset(s->data, 'A' + i % 26, SIZE);
    strings.push_back(s);
  }
  uint8_t* old_base = string_heap.base;
  const uint32_t old_capacity = string_heap.capacity;
  const uint32_t wanted = 200000;
  // The 900 strings with their slack use 928800 bytes. Another 200032 exceed the capacity even
  // after compaction, so a new block is needed.
  string_descriptor* large = string_new(wanted, 0);
  ASSERT_NE(large, nullptr);
  // The new capacity is the request with its slack plus twice the old capacity.
  EXPECT_EQ(string_heap.capacity, wanted + STRING_SLACK + 2 * old_capacity);
  EXPECT_NE(string_heap.base, old_base);
  for (int i = 0; i < COUNT; ++i) {
    const string_descriptor* s = strings[static_cast<size_t>(i)];
    ASSERT_GE(s->data, string_heap.base);
    ASSERT_LE(s->data + SIZE, string_heap.base + string_heap.capacity);
    // The fill letter changes from one string to the next, so a pointer that is off by one string
    // shows up as wrong text.
    ASSERT_EQ(text_of(s), std::string(SIZE, static_cast<char>('A' + i % 26))) << i;
  }
  EXPECT_GE(large->data, strings.back()->data + SIZE);
  EXPECT_LE(large->data + wanted, string_heap.base + string_heap.capacity);
}

// An empty string has no bytes to copy, yet its pointer must still be moved, or it would point
// into the released block.
TEST_F(StringHeapTest, ZeroLengthStringsPointIntoTheHeapAfterAMove) {
  string_descriptor* empty = string_new(0, 0);
  string_new(STRING_HEAP_INITIAL, 0);  // forces a reallocation
  EXPECT_EQ(empty->data, string_heap.base);
}
