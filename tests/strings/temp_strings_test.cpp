// Temporaries: listing, early release, cleanup at the end of a statement, and
// the descriptor store behind them.
#include <gtest/gtest.h>

#include <vector>

#include "tests/strings/string_store_fixture.h"

using TempStringsTest = string_store_test;

// The text is not copied: data is the caller's own pointer, so the text has to outlive the string.
// A null text still gives a usable string, with length 0 and a data pointer that is not null.
TEST_F(TempStringsTest, ConstantsPointAtTheCallersText) {
  static const char TEXT[] = "how many to loop";
  string_descriptor* whole = string_from_text(TEXT);
  string_descriptor* part = string_from_text_length(TEXT, 3);
  string_descriptor* none = string_from_text(nullptr);
  EXPECT_EQ(whole->data, reinterpret_cast<const uint8_t*>(TEXT));
  EXPECT_EQ(whole->length, 16);
  EXPECT_EQ(part->length, 3);
  EXPECT_EQ(none->length, 0);
  EXPECT_NE(none->data, nullptr);
  for (const string_descriptor* s : {whole, part, none}) {
    EXPECT_EQ(s->constant, 1);
    EXPECT_EQ(s->temporary, 1);
    EXPECT_EQ(temp_string_stack.slots[s->temporary_index], s);
  }
  EXPECT_EQ(string_heap_list.count, 0u);  // constants own no heap text
  // Slot 0 is taken from the start, so three constants in slots 1 to 3 make a count of 4.
  EXPECT_EQ(temp_string_stack.count, 4u);
}

TEST_F(TempStringsTest, CleanupFreesEverythingAboveTheBaseAndReturnsKeep) {
  string_descriptor* outer = string_from_text("outer");  // made before the statement
  // outer sits in slot 1, so the base is 2 and a, b and c land in slots 2 to 4. Cleanup works from
  // the base upwards and must leave slot 1 alone.
  const uint32_t statement_base = temp_string_stack.count;
  string_descriptor* a = temporary_heap_string("a");
  string_descriptor* b = string_from_text("b");
  string_descriptor* c = string_new_low(2, 1);
  // The second argument comes back unchanged, which lets a statement's numeric result pass through
  // its cleanup.
  EXPECT_EQ(cleanup_temporaries(statement_base, 1234), 1234);
  EXPECT_EQ(temp_string_stack.count, statement_base);
  EXPECT_TRUE(on_free_stack(a));
  EXPECT_TRUE(on_free_stack(b));
  EXPECT_TRUE(on_free_stack(c));
  EXPECT_FALSE(on_free_stack(outer));
  EXPECT_EQ(temp_string_stack.slots[outer->temporary_index], outer);
  EXPECT_EQ(string_heap_list.count, 0u);
  EXPECT_EQ(string_heap.fill_offset, 0u);
}

// A base at or past the count leaves nothing to free. UINT32_MAX is among the bases because adding
// to it would wrap round to a small slot number.
TEST_F(TempStringsTest, CleanupAtOrAboveTheCountFreesNothing) {
  string_descriptor* t = string_from_text("t");
  const uint32_t count = temp_string_stack.count;
  const uint32_t free_before = descriptor_pool.free_count;
  for (uint32_t base : {count, count + 1, count + 100, UINT32_MAX}) {
    EXPECT_EQ(cleanup_temporaries(base, -7), -7);
    EXPECT_EQ(temp_string_stack.count, count);
    EXPECT_EQ(descriptor_pool.free_count, free_before);
    EXPECT_EQ(temp_string_stack.slots[t->temporary_index], t);
  }
}

TEST_F(TempStringsTest, EarlyFreeLeavesADeadSlotThatCleanupSkips) {
  const uint32_t base = temp_string_stack.count;
  string_descriptor* a = string_from_text("a");
  string_descriptor* b = string_from_text("b");
  string_descriptor* c = string_from_text("c");
  const uint32_t b_slot = b->temporary_index;
  string_free(b);
  // The slot is marked, not removed: closing the gap would move c down and make its
  // temporary_index wrong.
  EXPECT_EQ(temp_string_stack.slots[b_slot], STRING_SLOT_DEAD);
  EXPECT_EQ(temp_string_stack.count, base + 3);  // c still listed above it
  const uint32_t free_before = descriptor_pool.free_count;
  cleanup_temporaries(base, 0);
  // Three slots are above the base, but only two descriptors come back. Releasing b again would
  // put it on the free stack twice and hand one record to two strings.
  EXPECT_EQ(descriptor_pool.free_count, free_before + 2);  // a and c, b not again
  EXPECT_EQ(free_stack_occurrences(b), 1u);
  EXPECT_TRUE(on_free_stack(a));
  EXPECT_TRUE(on_free_stack(c));
  EXPECT_EQ(temp_string_stack.count, base);
}

TEST_F(TempStringsTest, FreeingTheTopTemporaryTrimsDeadSlotsBelowIt) {
  const uint32_t base = temp_string_stack.count;
  string_descriptor* a = string_from_text("a");
  string_descriptor* b = string_from_text("b");
  string_descriptor* c = string_from_text("c");
  string_free(b);
  string_free(c);
  // Freeing b only marked its slot. Freeing c, the top, drops c's slot and then the dead one under
  // it, so the count goes from base + 3 to base + 1 and a remains.
  EXPECT_EQ(temp_string_stack.count, base + 1);
  string_free(a);
  EXPECT_EQ(temp_string_stack.count, base);
}

// Even a base of 0 keeps slot 0 occupied, so a listed temporary has an index of at least 1, while
// a descriptor that is not listed has 0.
TEST_F(TempStringsTest, CleanupNeverHandsOutSlotZero) {
  string_from_text("x");
  cleanup_temporaries(0, 0);
  EXPECT_EQ(temp_string_stack.count, 1u);
  string_descriptor* next = string_from_text("y");
  EXPECT_EQ(next->temporary_index, 1u);
  string_free(next);
  EXPECT_EQ(temp_string_stack.count, 1u);
}

// The second call must find the string already listed; a second slot would make cleanup free it
// twice.
TEST_F(TempStringsTest, MakeTemporaryListsOnce) {
  string_descriptor* s = permanent_heap_string("abc");
  string_make_temporary(s);
  string_make_temporary(s);
  EXPECT_EQ(s->temporary, 1);
  EXPECT_EQ(temp_string_stack.count, 2u);
  EXPECT_EQ(temp_string_stack.slots[1], s);
  cleanup_temporaries(1, 0);
  EXPECT_EQ(free_stack_occurrences(s), 1u);
  EXPECT_EQ(string_heap_list.count, 0u);
}

// Unlike the region lists, this stack must not close gaps when it grows: a statement's base is a
// plain slot number and would point at the wrong entry if slots moved.
TEST_F(TempStringsTest, TempStackDoublesWithoutDroppingDeadSlots) {
  std::vector<string_descriptor*> made;
  while (temp_string_stack.count <= temp_string_stack.capacity) made.push_back(string_from_text("t"));
  // made[10] is in slot 11, because slot 0 is taken before the first string is made.
  string_free(made[10]);  // a dead slot that growth must keep
  string_descriptor* extra = string_from_text("extra");
  EXPECT_EQ(temp_string_stack.capacity, 2 * STRING_LIST_INITIAL_CAPACITY);
  // The loop filled slots 1 to the initial capacity, so extra gets the next one. Had the dead slot
  // been dropped, this index would be one lower.
  EXPECT_EQ(extra->temporary_index, STRING_LIST_INITIAL_CAPACITY + 1);
  EXPECT_EQ(temp_string_stack.slots[11], STRING_SLOT_DEAD);
  for (size_t i = 0; i < made.size(); ++i) {
    if (i == 10) continue;
    ASSERT_EQ(temp_string_stack.slots[made[i]->temporary_index], made[i]);
    ASSERT_EQ(made[i]->temporary_index, i + 1);
  }
}

TEST_F(TempStringsTest, ReleasedDescriptorComesBackZeroed) {
  string_descriptor* low = string_new_low(3, 0);  // flags, record and list slot set
  string_free(low);
  // Descriptors are reused last in, first out, so the view gets the record that low has just given
  // back, and anything left over from low would show in the fields below.
  string_descriptor* again = string_fixed_view(nullptr, 0, 0);
  EXPECT_EQ(again, low);
  EXPECT_EQ(again->in_low_memory, 0);
  EXPECT_EQ(again->low_memory_record, nullptr);
  EXPECT_EQ(again->low_memory_record_offset, 0);
  EXPECT_EQ(again->list_index, 0u);
  EXPECT_EQ(again->temporary, 0);
  EXPECT_EQ(again->temporary_index, 0u);
  EXPECT_EQ(again->constant, 0);
  EXPECT_EQ(again->record_binding, nullptr);
}

TEST_F(TempStringsTest, NewBlockWhenTheBlockIsUsedUpOldDescriptorsStayValid) {
  static uint8_t bytes[4] = {'v', 'i', 'e', 'w'};
  descriptor_block* first_block = descriptor_pool.current_block;
  std::vector<string_descriptor*> views;
  // Relies on the free stack being empty after a reset: a reused descriptor would not use up a
  // record of the block.
  const uint32_t left = DESCRIPTOR_BLOCK_RECORDS - descriptor_pool.block_used;
  for (uint32_t i = 0; i < left; ++i) views.push_back(string_fixed_view(bytes, 4, 0));
  ASSERT_EQ(descriptor_pool.current_block, first_block);
  EXPECT_EQ(views.back(), &first_block->records[DESCRIPTOR_BLOCK_RECORDS - 1]);
  // One view more than the block holds. The new block is linked in front of the old one, which
  // stays where it is, so earlier descriptor pointers remain good.
  views.push_back(string_fixed_view(bytes, 4, 0));
  ASSERT_NE(descriptor_pool.current_block, first_block);
  EXPECT_EQ(descriptor_pool.current_block->previous, first_block);
  EXPECT_EQ(views.back(), &descriptor_pool.current_block->records[0]);
  EXPECT_EQ(text_of(views.front()), "view");
  EXPECT_EQ(views.front()->fixed_length, 1);
}

TEST_F(TempStringsTest, FreeStackDoublesWhenFull) {
  static uint8_t bytes[1] = {'x'};
  std::vector<string_descriptor*> views;
  const uint32_t total = DESCRIPTOR_FREE_STACK_INITIAL + 1;
  // All views are made before the first is freed; freeing each at once would reuse a single
  // descriptor and never fill the stack.
  for (uint32_t i = 0; i < total; ++i) views.push_back(string_fixed_view(bytes, 1, 0));
  const uint32_t free_before = descriptor_pool.free_count;
  for (string_descriptor* v : views) string_free(v);
  EXPECT_EQ(descriptor_pool.free_capacity, 2 * DESCRIPTOR_FREE_STACK_INITIAL);
  EXPECT_EQ(descriptor_pool.free_count, free_before + total);
  EXPECT_EQ(descriptor_pool.free_stack[descriptor_pool.free_count - 1], views.back());
}

// Both strings are still live when the store is started again. Afterwards only the reserved
// temporary slot and the two start-up strings in low memory are counted.
TEST_F(TempStringsTest, StoreCanBeStartedAgain) {
  permanent_heap_string("left over");
  string_from_text("left over");
  string_store_init();
  EXPECT_EQ(string_heap_list.count, 0u);
  EXPECT_EQ(string_heap.fill_offset, 0u);
  EXPECT_EQ(temp_string_stack.count, 1u);
  EXPECT_EQ(descriptor_pool.free_count, 0u);
  EXPECT_EQ(low_string_list.count, 2u);
  ASSERT_NE(space_string, nullptr);
  EXPECT_EQ(text_of(space_string), " ");
}
