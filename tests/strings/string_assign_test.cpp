// Assignment (fixed length, take-over, copy, growth, relocation) and concatenation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/strings/string_store_fixture.h"

using StringAssignTest = string_store_test;

// stored must spell out exactly 10 characters, padding included, because it is compared with the
// full width of the view.
struct fixed_case {
  const char* source;
  const char* stored;  // the 10 bytes of the fixed-length string afterwards
};

class FixedLengthAssignTest : public string_store_test, public ::testing::WithParamInterface<fixed_case> {};

// The view has a fixed length of 10, so the assignment writes into the caller's storage and
// changes neither the length nor the data pointer.
TEST_P(FixedLengthAssignTest, PadsWithSpacesOrTruncates) {
  char storage[16];
  // Only 10 of the 16 bytes belong to the view. The last 6 keep their '#' unless the padding or
  // copying runs too far.
  std::memset(storage, '#', sizeof storage);
  string_descriptor* fixed = string_fixed_view(storage, 10, 0);
  const uint32_t base = temp_string_stack.count;
  string_descriptor* result = string_assign(fixed, temporary_heap_string(GetParam().source));
  EXPECT_EQ(result, fixed);
  EXPECT_EQ(fixed->length, 10);
  EXPECT_EQ(fixed->data, reinterpret_cast<uint8_t*>(storage));
  EXPECT_EQ(std::string(storage, 10), GetParam().stored);
  EXPECT_EQ(std::string(storage + 10, 6), "######");  // nothing beyond the view
  EXPECT_EQ(temp_string_stack.count, base);          // the temporary was consumed
  // The source was the only heap string, and the view lives in the test's own array, so an empty
  // list shows that the source was freed.
  EXPECT_EQ(string_heap_list.count, 0u);
}

// The lengths are 5, 12, 10 and 0: padded, cut, exact and blank throughout.
INSTANTIATE_TEST_SUITE_P(Lengths, FixedLengthAssignTest,
                         ::testing::Values(fixed_case{"abcde", "abcde     "}, fixed_case{"abcdefghijkl", "abcdefghij"},
                                           fixed_case{"0123456789", "0123456789"}, fixed_case{"", "          "}));

// A heap temporary is about to vanish anyway, so the destination adopts its text and list slot
// instead of copying. The source descriptor is then released without freeing that text.
TEST_F(StringAssignTest, TemporaryHeapSourceIsTakenOver) {
  string_descriptor* dest = permanent_heap_string("old");
  const uint32_t dest_slot = dest->list_index;
  string_descriptor* src = temporary_heap_string("hello");
  // The source's fields are saved now because its descriptor goes back to the pool during the
  // assignment and must not be read afterwards.
  uint8_t* src_text = src->data;
  const uint32_t src_slot = src->list_index;
  const uint32_t temp_count = temp_string_stack.count;
  const uint32_t src_temp_slot = src->temporary_index;
  EXPECT_EQ(string_assign(dest, src), dest);
  EXPECT_EQ(dest->data, src_text);  // no bytes copied
  EXPECT_EQ(text_of(dest), "hello");
  EXPECT_EQ(dest->list_index, src_slot);
  // The list slot must point at the new owner; compaction finds texts through the slots and would
  // otherwise update the released descriptor.
  EXPECT_EQ(string_heap_list.slots[src_slot], dest);
  EXPECT_EQ(string_heap_list.slots[dest_slot], STRING_SLOT_DEAD);
  EXPECT_EQ(temp_string_stack.slots[src_temp_slot], STRING_SLOT_DEAD);
  EXPECT_EQ(temp_string_stack.count, temp_count - 1);  // it was the top slot
  // The pool is a stack, so the descriptor released last lies on top.
  EXPECT_EQ(descriptor_pool.free_stack[descriptor_pool.free_count - 1], src);
  EXPECT_EQ(dest->temporary, 0);
  string_free(dest);
  // Freeing the last live string also drops the dead slot that the old text left below it.
  EXPECT_EQ(string_heap_list.count, 0u);
}

// A second temporary above the source keeps the stack from shrinking, so the consumed slot can
// only be marked dead.
TEST_F(StringAssignTest, TakeOverBelowTheTopLeavesADeadSlot) {
  string_descriptor* dest = string_new(0, 0);
  const uint32_t base = temp_string_stack.count;
  string_descriptor* src = temporary_heap_string("abc");
  string_descriptor* later = string_from_text("later");
  string_assign(dest, src);
  EXPECT_EQ(temp_string_stack.slots[base], STRING_SLOT_DEAD);
  EXPECT_EQ(temp_string_stack.count, base + 2);
  // Cleanup has to step over the dead slot. If it released src again, the pool would hold that
  // descriptor twice and hand it to two strings.
  cleanup_temporaries(base, 0);
  EXPECT_TRUE(on_free_stack(later));
  // Exactly one entry: the assignment released src, and the cleanup did not do so again.
  EXPECT_EQ(free_stack_occurrences(src), 1u);
  EXPECT_EQ(text_of(dest), "abc");
}

// A low string also has a record holding its length and a 16-bit offset from the area base. Taking
// over the text must update both, or the record would still describe "old text".
TEST_F(StringAssignTest, LowTemporaryIntoLowStringIsTakenOverAndTheRecordFollows) {
  string_descriptor* dest = low_string("old text", 0);
  string_descriptor* src = low_string("new", 1);
  uint8_t* src_text = src->data;
  string_assign(dest, src);
  EXPECT_EQ(dest->data, src_text);
  EXPECT_EQ(record_length(dest), 3);
  EXPECT_EQ(record_offset(dest), static_cast<uint16_t>(src_text - low_string_area.base));
  EXPECT_EQ(low_string_list.slots[dest->list_index], dest);
}

// A text can be adopted only within its own region, as the heap and the low area have separate
// lists. Here the 3 bytes are copied over the 10-byte heap text in place.
TEST_F(StringAssignTest, TemporaryOfTheOtherRegionIsCopied) {
  string_descriptor* dest = permanent_heap_string("0123456789");
  uint8_t* dest_text = dest->data;
  const uint32_t base = temp_string_stack.count;
  string_assign(dest, low_string("low", 1));
  EXPECT_EQ(dest->data, dest_text);
  EXPECT_EQ(text_of(dest), "low");
  // Copying consumes the temporary just as taking over does, so the stack returns to its earlier
  // count.
  EXPECT_EQ(temp_string_stack.count, base);
  EXPECT_EQ(low_string_list.count, 2u);  // the low temporary is gone
}

TEST_F(StringAssignTest, ConstantSourceIsCopiedNeverWritten) {
  // A string literal sits in read-only memory: any write would fault.
  const char* literal = "constant text";
  string_descriptor* dest = string_new(0, 0);
  const uint32_t base = temp_string_stack.count;
  string_assign(dest, string_from_text(literal));
  // Adopting the pointer would leave dest aimed at the literal, and a later write through dest
  // would hit it.
  EXPECT_NE(dest->data, reinterpret_cast<const uint8_t*>(literal));
  EXPECT_EQ(text_of(dest), "constant text");
  EXPECT_STREQ(literal, "constant text");
  EXPECT_EQ(temp_string_stack.count, base);
  EXPECT_EQ(dest->constant, 0);
}

// Only temporaries may be adopted or released. A permanent source must come out with its own text,
// so the two strings may not share bytes.
TEST_F(StringAssignTest, PermanentSourceIsCopiedAndKept) {
  string_descriptor* src = permanent_heap_string("keep me");
  string_descriptor* dest = permanent_heap_string("0123456789");
  string_assign(dest, src);
  EXPECT_EQ(text_of(dest), "keep me");
  EXPECT_EQ(text_of(src), "keep me");
  EXPECT_NE(dest->data, src->data);
  EXPECT_FALSE(on_free_stack(src));
}

class LastSlotGrowthTest : public string_store_test, public ::testing::WithParamInterface<int> {};

// dest is created after src and is therefore the last heap string, with nothing behind it to
// overwrite. Growing then means advancing the fill offset, without a new slot or a move.
TEST_P(LastSlotGrowthTest, GrowsInPlaceWhileTheHeapHasRoom) {
  const std::string longer(static_cast<size_t>(GetParam()), 'g');
  string_descriptor* src = permanent_heap_string(longer);
  string_descriptor* dest = permanent_heap_string("abcd");
  uint8_t* where = dest->data;
  string_assign(dest, src);
  EXPECT_EQ(dest->data, where);
  EXPECT_EQ(text_of(dest), longer);
  // The fill offset ends right at the grown text, with no slack added behind it.
  EXPECT_EQ(string_heap.fill_offset, static_cast<uint32_t>(where - string_heap.base) + longer.size());
  EXPECT_EQ(text_of(src), longer);
  // The next string starts right behind the grown text.
  string_descriptor* next = string_new(1, 0);
  EXPECT_EQ(next->data, where + longer.size());
}

// dest owns 4 text bytes and 32 bytes of slack, so 20 and 36 stay inside its room while 100 and
// 500000 go beyond it. In the last case source, slack and grown text together need 1000032 bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, LastSlotGrowthTest, ::testing::Values(20, 36, 100, 500000));

// Being last in the list is not enough when the heap ends too soon. src, filler and the grown text
// together come to 1.5 times the initial capacity less 200 bytes, so compaction alone cannot make
// room either.
TEST_F(StringAssignTest, LastSlotGrowthPastTheCapacityRelocates) {
  string_descriptor* src = string_new(STRING_HEAP_INITIAL / 2, 0);
  std::memset(src->data, 's', STRING_HEAP_INITIAL / 2);
  // With two slacks of 32, dest starts 136 bytes before the end of the initial heap, far too close
  // to grow to half its size.
  string_new(STRING_HEAP_INITIAL / 2 - 200, 0);  // filler before dest
  string_descriptor* dest = permanent_heap_string("abcd");
  string_assign(dest, src);
  EXPECT_EQ(text_of(dest), std::string(STRING_HEAP_INITIAL / 2, 's'));
  // The source moves with the heap in the middle of the assignment, so its text must be read
  // through the descriptor after the move, not through an earlier pointer.
  EXPECT_EQ(text_of(src), std::string(STRING_HEAP_INITIAL / 2, 's'));
  EXPECT_EQ(string_heap_list.slots[dest->list_index], dest);
  // A relocated string is listed last again, because the list has to stay in address order.
  EXPECT_EQ(dest->list_index, string_heap_list.count - 1);
  EXPECT_LE(dest->data + dest->length, string_heap.base + string_heap.capacity);
}

// The limit is the start of the next live text: 4 bytes plus 32 of slack put it 36 bytes behind
// dest.
struct blocked_case {
  int source_length;  // dest holds 4 bytes, the next string starts 36 bytes on
  bool relocates;
};

class BlockedGrowthTest : public string_store_test, public ::testing::WithParamInterface<blocked_case> {};

// Unlike the last-slot case, a live string follows dest, so growth in place is allowed only up to
// that string's first byte.
TEST_P(BlockedGrowthTest, NextLiveStringDecides) {
  const std::string longer(static_cast<size_t>(GetParam().source_length), 'L');
  // src must come first. Created after dest, it would itself be the follower that limits the
  // growth.
  string_descriptor* src = permanent_heap_string(longer);
  string_descriptor* dest = permanent_heap_string("abcd");
  string_descriptor* next = permanent_heap_string("next");
  uint8_t* where = dest->data;
  const uint32_t old_slot = dest->list_index;
  string_assign(dest, src);
  EXPECT_EQ(text_of(dest), longer);
  EXPECT_EQ(text_of(next), "next");  // never overwritten
  if (GetParam().relocates) {
    EXPECT_NE(dest->data, where);
    // The new place lies behind next, at the end of the used heap, and the old slot stays in the
    // list as a dead entry.
    EXPECT_GT(dest->data, next->data);
    EXPECT_EQ(string_heap_list.slots[old_slot], STRING_SLOT_DEAD);
    EXPECT_EQ(dest->list_index, string_heap_list.count - 1);
  } else {
    EXPECT_EQ(dest->data, where);
    EXPECT_EQ(dest->list_index, old_slot);
  }
}

// 36 bytes end exactly where the next text begins, and 37 would overwrite its first byte. 300 is
// well past the limit.
INSTANTIATE_TEST_SUITE_P(Lengths, BlockedGrowthTest,
                         ::testing::Values(blocked_case{36, false}, blocked_case{37, true}, blocked_case{300, true}));

// Dead slots behind dest do not block it. When no live string follows, dest counts as the last
// one, grows in place, and the dead slots are cut from the list.
TEST_F(StringAssignTest, GrowthOverDeadFollowersCutsTheList) {
  // t is created first so that its slot lies below dest; x then moves there and leaves nothing
  // live above dest.
  string_descriptor* t = temporary_heap_string("t");
  string_descriptor* src = permanent_heap_string(std::string(80, 'q'));
  string_descriptor* dest = permanent_heap_string("abcd");
  string_descriptor* x = permanent_heap_string("x");
  string_assign(x, t);  // x moves to t's slot; its own (last) slot is left dead
  ASSERT_EQ(string_heap_list.count, dest->list_index + 2);
  ASSERT_EQ(string_heap_list.slots[dest->list_index + 1], STRING_SLOT_DEAD);
  uint8_t* where = dest->data;
  string_assign(dest, src);
  // 80 bytes run over the place where x used to be, 36 bytes on. That is allowed because x now
  // lives in t's old text.
  EXPECT_EQ(dest->data, where);
  EXPECT_EQ(text_of(dest), std::string(80, 'q'));
  EXPECT_EQ(string_heap_list.count, dest->list_index + 1);
  EXPECT_EQ(string_heap.fill_offset, static_cast<uint32_t>(where - string_heap.base) + 80);
  EXPECT_EQ(text_of(x), "t");
}

// In the low area texts grow upwards while records sit at the top, so the lowest record limits
// growth. The record of newest is the one that an overlong copy would damage first.
TEST_F(StringAssignTest, LowGrowthStaysBelowTheRecords) {
  // Many permanent strings push the records down; dest is the last low text.
  for (int i = 0; i < 1000; ++i) string_new_low(0, 0);
  // Freeing this text later leaves a 50000-byte hole below dest, which compaction can use to make
  // the growth possible.
  string_descriptor* filler = string_new_low(50000, 1);
  string_descriptor* dest = low_string("abcd", 0);
  string_descriptor* newest = string_new_low(0, 0);  // its record is the lowest
  string_free(filler);
  const uint32_t top = low_string_area.record_top;
  // One byte more than the distance from dest to the lowest record, so growth at the present place
  // would overwrite that record by a single byte.
  const uint32_t length = top - static_cast<uint32_t>(dest->data - low_string_area.base) + 1;
  // The source is put on the heap so that it takes neither text nor record space from the low area
  // under test.
  string_descriptor* src = permanent_heap_string(std::string(length, 'r'));
  string_assign(dest, src);
  EXPECT_EQ(text_of(dest), std::string(length, 'r'));
  EXPECT_LE(dest->data + dest->length, low_string_area.base + low_string_area.record_top);
  // Growth reuses dest's existing record, so the top of the records must not move.
  EXPECT_EQ(low_string_area.record_top, top);
  EXPECT_EQ(record_length(newest), 0);
  // Compaction shifts the empty string as well, and its record has to follow the new data pointer.
  EXPECT_EQ(record_offset(newest), static_cast<uint16_t>(newest->data - low_string_area.base));
  EXPECT_EQ(record_length(dest), length);
  EXPECT_EQ(record_offset(dest), static_cast<uint16_t>(dest->data - low_string_area.base));
}

// As a heap temporary, t would qualify for take-over. Without a check for equal operands its own
// text would be released and its descriptor returned to the pool while still in use.
TEST_F(StringAssignTest, AssigningAStringToItselfKeepsIt) {
  string_descriptor* t = temporary_heap_string("self");
  EXPECT_EQ(string_assign(t, t), t);
  EXPECT_FALSE(on_free_stack(t));
  EXPECT_EQ(text_of(t), "self");
  EXPECT_EQ(temp_string_stack.slots[t->temporary_index], t);
}

// A constant owns no heap text, so it must be given room first. The literal stays as it was, and
// the string becomes an ordinary listed one.
TEST_F(StringAssignTest, ConstantDestinationGetsItsOwnText) {
  const char* literal = "abc";
  string_descriptor* dest = string_from_text(literal);
  string_assign(dest, string_from_text("a longer text"));
  EXPECT_EQ(text_of(dest), "a longer text");
  EXPECT_STREQ(literal, "abc");
  EXPECT_EQ(dest->constant, 0);
  ASSERT_LT(dest->list_index, string_heap_list.count);
  EXPECT_EQ(string_heap_list.slots[dest->list_index], dest);
  string_descriptor* other = permanent_heap_string("other");
  string_descriptor* constant_dest = string_from_text("xyz");
  // Take-over normally marks the destination's old slot dead. For a constant that index belongs to
  // nobody, and using it would strike out another string's entry.
  string_assign(constant_dest, temporary_heap_string("taken"));
  EXPECT_EQ(text_of(constant_dest), "taken");
  EXPECT_EQ(text_of(other), "other");
  EXPECT_EQ(string_heap_list.slots[other->list_index], other);
  EXPECT_EQ(string_heap_list.slots[dest->list_index], dest);  // a constant has no slot to give up
}

// Concatenation makes a new temporary and releases temporary operands, while a permanent operand
// such as keep stays untouched.
TEST_F(StringAssignTest, ConcatJoinsAndConsumesTemporaries) {
  string_descriptor* keep = permanent_heap_string("ab");
  const uint32_t base = temp_string_stack.count;
  string_descriptor* t = string_from_text("cd");
  string_descriptor* joined = string_concat(keep, t);
  EXPECT_EQ(text_of(joined), "abcd");
  EXPECT_EQ(joined->temporary, 1);
  EXPECT_TRUE(on_free_stack(t));
  EXPECT_FALSE(on_free_stack(keep));
  EXPECT_EQ(text_of(keep), "ab");
  // The result is pushed while t still has its slot, so the count is two above base and t's slot
  // can only be marked dead.
  EXPECT_EQ(temp_string_stack.count, base + 2);  // t's slot is dead below joined
  EXPECT_EQ(temp_string_stack.slots[base], STRING_SLOT_DEAD);
}

TEST_F(StringAssignTest, ConcatCopiesEveryByteOfEitherOperandAtEveryLength) {
  // Short texts are copied in words: every length up to past two words, on
  // both sides, with distinct bytes so that a shifted or missed byte shows.
  constexpr size_t LONGEST = 24;
  std::string letters;
  // The 48 characters run from 'A' to 'p' without a repeat. The left operand comes from the first
  // half and the right from the second, so a byte taken from the wrong side is noticed.
  for (size_t i = 0; i < 2 * LONGEST; ++i) letters.push_back(static_cast<char>('A' + i));
  for (size_t left = 1; left <= LONGEST; ++left) {
    for (size_t right = 1; right <= LONGEST; ++right) {
      const std::string a = letters.substr(0, left);
      const std::string b = letters.substr(LONGEST, right);
      const uint32_t base = temp_string_stack.count;
      string_descriptor* joined = string_concat(temporary_heap_string(a), temporary_heap_string(b));
      ASSERT_EQ(text_of(joined), a + b) << left << " + " << right;
      // This drops the joined text, so the 576 pairs do not pile up on the stack.
      cleanup_temporaries(base, 0);
    }
  }
}

// No new string is made when one side is empty, so the result is an operand itself. Nothing is
// consumed either, which is why abc and empty can be used again in the second call.
TEST_F(StringAssignTest, ConcatWithAnEmptyOperandReturnsTheOtherItself) {
  string_descriptor* abc = string_from_text("abc");
  string_descriptor* empty = string_from_text("");
  EXPECT_EQ(string_concat(abc, empty), abc);
  EXPECT_EQ(string_concat(empty, abc), abc);
  EXPECT_EQ(temp_string_stack.slots[empty->temporary_index], empty);  // listed until cleanup
  EXPECT_FALSE(on_free_stack(empty));
  EXPECT_FALSE(on_free_stack(abc));
}

// Both operands are the same descriptor, so releasing each in turn would put it on the free stack
// twice.
TEST_F(StringAssignTest, ConcatOfATemporaryWithItselfFreesItOnce) {
  string_descriptor* t = temporary_heap_string("ha");
  string_descriptor* joined = string_concat(t, t);
  EXPECT_EQ(text_of(joined), "haha");
  EXPECT_EQ(free_stack_occurrences(t), 1u);
}

TEST_F(StringAssignTest, ConcatReadsTextsMovedByItsOwnAllocation) {
  // The operands fill three quarters of the initial heap and the result needs another three
  // quarters, so the heap is replaced while the concatenation runs. Pointers taken before the
  // allocation would then be stale.
  string_descriptor* a = temporary_heap_string(std::string(STRING_HEAP_INITIAL / 2, 'a'));
  string_descriptor* b = temporary_heap_string(std::string(STRING_HEAP_INITIAL / 4, 'b'));
  string_descriptor* joined = string_concat(a, b);  // needs a bigger heap
  EXPECT_GT(string_heap.capacity, STRING_HEAP_INITIAL);
  EXPECT_EQ(text_of(joined), std::string(STRING_HEAP_INITIAL / 2, 'a') + std::string(STRING_HEAP_INITIAL / 4, 'b'));
}

// Repeating the same steps must not leak slots or heap bytes, so the store is checked after each
// of the three rounds.
TEST_F(StringAssignTest, ThePrintNumberStatementLeavesTheStoreEmpty) {
  const uint32_t base = temp_string_stack.count;
  for (int i = 0; i < 3; ++i) {
    string_descriptor* s = string_new(0, 0);
    string_descriptor* t = string_from_text(" ");
    string_descriptor* u = temporary_heap_string(std::to_string(i));
    // The concatenation consumes u and t, and s takes over the joined temporary. After string_free
    // and the cleanup nothing of the round is left.
    string_assign(s, string_concat(u, t));
    EXPECT_EQ(text_of(s), std::to_string(i) + " ");
    string_free(s);
    cleanup_temporaries(base, 0);
    EXPECT_EQ(string_heap_list.count, 0u);
    EXPECT_EQ(string_heap.fill_offset, 0u);
    EXPECT_EQ(temp_string_stack.count, base);
  }
}
