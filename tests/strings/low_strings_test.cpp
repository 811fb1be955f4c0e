// The low-memory string area: start-up strings, 4-byte records, compaction
// and fixed views.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/platform/platform.h"
#include "tests/strings/string_store_fixture.h"
#include "tests/support/message_box_recorder.h"

using LowStringsTest = string_store_test;

namespace {
// Records are taken downward from just under the reserved top bytes, so the first one taken has
// the highest offset and the next lies 4 bytes lower. Texts grow upward from the other end, and
// the area is full when the two meet.
constexpr uint32_t FIRST_RECORD = static_cast<uint32_t>(LOW_STRING_AREA_SIZE) - LOW_STRING_RESERVED_TOP - LOW_STRING_RECORD_SIZE;

// Offsets count from the area's base. A record is two such words, the text's length first and its
// offset 2 bytes later. The copy reads a word without needing the byte pointer to be aligned.
uint16_t word_at(uint32_t offset) {
  uint16_t w;
  std::memcpy(&w, low_string_area.base + offset, sizeof w);
  return w;
}
}  // namespace

TEST_F(LowStringsTest, StartUpMakesTheTwoPermanentStrings) {
  EXPECT_EQ(low_string_area.base, emulated_low_memory + LOW_STRING_AREA_OFFSET);
  ASSERT_NE(newline_string, nullptr);
  ASSERT_NE(space_string, nullptr);
  EXPECT_EQ(newline_string->length, 0);
  EXPECT_EQ(newline_string->in_low_memory, 1);
  EXPECT_EQ(newline_string->temporary, 0);
  EXPECT_EQ(newline_string->data, low_string_area.base + LOW_STRING_TEXT_START);
  EXPECT_EQ(newline_string->low_memory_record_offset, FIRST_RECORD);
  EXPECT_EQ(word_at(FIRST_RECORD), 0);
  EXPECT_EQ(word_at(FIRST_RECORD + 2), LOW_STRING_TEXT_START);
  EXPECT_EQ(text_of(space_string), " ");
  // The newline string has length 0 and takes no bytes, so both start-up texts begin at the same
  // offset, and only the space moves the fill offset, by 1.
  EXPECT_EQ(space_string->data, low_string_area.base + LOW_STRING_TEXT_START);
  EXPECT_EQ(space_string->low_memory_record_offset, FIRST_RECORD - 4);
  EXPECT_EQ(word_at(FIRST_RECORD - 4), 1);
  EXPECT_EQ(word_at(FIRST_RECORD - 2), LOW_STRING_TEXT_START);
  EXPECT_EQ(low_string_area.fill_offset, LOW_STRING_TEXT_START + 1);
  EXPECT_EQ(low_string_area.record_top, FIRST_RECORD - 4);
  for (uint32_t i = 0; i < LOW_STRING_RESERVED_TOP; ++i) {
    EXPECT_EQ(low_string_area.base[LOW_STRING_AREA_SIZE - LOW_STRING_RESERVED_TOP + i], 0);
  }
  EXPECT_EQ(low_string_list.count, 2u);
  EXPECT_EQ(temp_string_stack.count, 1u);
}

TEST_F(LowStringsTest, PermanentStringsTakeARecordTemporariesDoNot) {
  const uint32_t top = low_string_area.record_top;
  const uint32_t fill = low_string_area.fill_offset;
  string_descriptor* permanent = string_new_low(5, 0);
  EXPECT_EQ(permanent->data, low_string_area.base + fill);
  EXPECT_EQ(low_string_area.record_top, top - 4);
  EXPECT_EQ(permanent->low_memory_record_offset, top - 4);
  // The descriptor keeps its record both as an offset and as a pointer, and the two must name the
  // same place.
  EXPECT_EQ(permanent->low_memory_record, reinterpret_cast<uint16_t*>(low_string_area.base + top - 4));
  EXPECT_EQ(word_at(top - 4), 5);
  EXPECT_EQ(word_at(top - 2), fill);
  string_descriptor* temporary = string_new_low(3, 1);
  EXPECT_EQ(temporary->data, permanent->data + 5);  // no slack in the low area
  EXPECT_EQ(temporary->low_memory_record, nullptr);
  EXPECT_EQ(low_string_area.record_top, top - 4);
  // A temporary is found through its index in the temporary stack instead of through a record, so
  // the index and the slot must agree.
  EXPECT_EQ(temp_string_stack.slots[temporary->temporary_index], temporary);
  EXPECT_EQ(low_string_area.fill_offset, fill + 8);
}

// The start-up strings hold slots 0 and 1, so a gets slot 2 and b slot 3. Freeing a leaves a hole
// below b and the count stays 4. Freeing b, the last entry, lowers the count to 3 without going on
// past the hole, so code that walks the list must skip dead slots.
TEST_F(LowStringsTest, FreeLowersTheListCountByOneStepOnly) {
  string_descriptor* a = string_new_low(1, 0);
  string_descriptor* b = string_new_low(1, 0);
  string_free(a);
  EXPECT_EQ(low_string_list.count, 4u);
  string_free(b);
  EXPECT_EQ(low_string_list.count, 3u);  // a's dead slot stays
  EXPECT_EQ(low_string_list.slots[2], STRING_SLOT_DEAD);
}

// The live texts slide down in address order over the hole: 3 bytes of a, 5 of c and 2 of t end at
// start + 10. The temporary t moves too although it has no record, so its descriptor has to be
// updated as well.
TEST_F(LowStringsTest, CompactionPacksLiveTextsAndRewritesTheirRecords) {
  string_descriptor* a = low_string("aaa", 0);
  string_descriptor* gone = low_string("gone", 1);
  string_descriptor* c = low_string("ccccc", 0);
  string_descriptor* t = low_string("tt", 1);
  string_free(gone);
  low_string_compact(0);
  const uint32_t start = LOW_STRING_TEXT_START + 1;  // after the space string
  EXPECT_EQ(a->data, low_string_area.base + start);
  EXPECT_EQ(c->data, low_string_area.base + start + 3);
  EXPECT_EQ(t->data, low_string_area.base + start + 8);
  EXPECT_EQ(text_of(c), "ccccc");
  EXPECT_EQ(text_of(t), "tt");
  EXPECT_EQ(record_length(c), 5);
  EXPECT_EQ(record_offset(c), start + 3);
  EXPECT_EQ(record_offset(a), start);
  EXPECT_EQ(low_string_area.fill_offset, start + 10);
  EXPECT_EQ(text_of(space_string), " ");
}

// Freeing the 60000 bytes leaves a hole below the kept text. Packing moves that text to the front,
// so a data pointer read before a new low string is made may be stale afterwards, while the
// descriptor stays valid.
TEST_F(LowStringsTest, NewTextCompactsWhenTheAreaIsFull) {
  string_descriptor* big = string_new_low(60000, 1);
  string_descriptor* kept = low_string("kept", 0);
  string_free(big);
  string_descriptor* next = string_new_low(5300, 1);  // passes the record top unless packed
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(kept->data, low_string_area.base + LOW_STRING_TEXT_START + 1);
  EXPECT_EQ(text_of(kept), "kept");
  EXPECT_EQ(record_offset(kept), LOW_STRING_TEXT_START + 1);
  EXPECT_EQ(next->data, kept->data + 4);
}

TEST_F(LowStringsTest, PermanentStringCompactsToMakeRoomForItsRecord) {
  // The text alone would fit; text and record fit only once the dead text goes.
  const uint32_t room = low_string_area.record_top - low_string_area.fill_offset;
  // This leaves 10 bytes free: the 8 of the next text would fit, but with a 4-byte record it needs
  // 12.
  string_descriptor* dead = string_new_low(room - 10, 1);
  string_free(dead);
  string_descriptor* s = string_new_low(8, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->data, low_string_area.base + LOW_STRING_TEXT_START + 1);
  EXPECT_LE(s->data + 8, low_string_area.base + low_string_area.record_top);
}

TEST_F(LowStringsTest, FixedViewInsideTheLowBlockGetsARecord) {
  uint8_t* inside = low_string_area.base + 100;
  std::memcpy(inside, "VIEW", 4);
  const uint32_t top = low_string_area.record_top;
  string_descriptor* view = string_fixed_view(inside, 4, 0);
  EXPECT_EQ(view->fixed_length, 1);
  // The flag stays 0 although the bytes lie inside the area, so it can't be used to tell whether a
  // string has a record.
  EXPECT_EQ(view->in_low_memory, 0);
  EXPECT_EQ(low_string_area.record_top, top - 4);
  EXPECT_EQ(record_length(view), 4);
  EXPECT_EQ(record_offset(view), 100);
  // Assigning to a fixed view writes into its bytes and pads with spaces up to the fixed length,
  // so the length in the record stays right.
  string_assign(view, string_from_text("ab"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inside), 4), "ab  ");
  EXPECT_EQ(record_length(view), 4);
}

// Running out of room for a record ends the process, so these run in a child.
class FixedViewRecordDeathTest : public string_store_test {
 protected:
  // In this style the child starts the test program anew and runs the test from its beginning, so
  // the set-up and the statements before the death check are repeated there.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    string_store_test::SetUp();
  }
};

TEST_F(FixedViewRecordDeathTest, CompactsTheAreaToMakeRoomForTheRecord) {
  // A critical error also ends the process with code 0, so the printed line, not the exit code,
  // tells success from failure.
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        string_descriptor* kept = low_string("kept", 0);
        // A dead text ends 2 bytes below the records: the record fits only
        // once the dead text is gone.
        string_free(string_new_low(low_string_area.record_top - low_string_area.fill_offset - 2, 1));
        const uint32_t top = low_string_area.record_top;
        string_descriptor* view = string_fixed_view(low_string_area.base + 100, 4, 0);
        std::fprintf(stderr, "record %u at %u, top down by %u, kept '%s' at %u, fill %u\n", record_length(view),
                     record_offset(view), top - low_string_area.record_top, text_of(kept).c_str(),
                     record_offset(kept), low_string_area.fill_offset);
        end_process(0);
      },
      ::testing::ExitedWithCode(0),
      "^record 4 at 100, top down by 4, kept 'kept' at " + std::to_string(LOW_STRING_TEXT_START + 1) + ", fill " +
          std::to_string(LOW_STRING_TEXT_START + 5) + "\n$");
}

TEST_F(FixedViewRecordDeathTest, NoRoomAfterCompactionIsCriticalError15Alone) {
  // Compaction wins back a 2-byte dead text, but the live ones leave 3 bytes.
  string_descriptor* dead = string_new_low(2, 1);
  // Leaves one byte between text and records once the filler has its own record: with the top at
  // 1000 and the fill at 500, the filler is 495 bytes, the fill becomes 995 and the top 996.
  const uint32_t filler = low_string_area.record_top - LOW_STRING_RECORD_SIZE - low_string_area.fill_offset - 1;
  ASSERT_NE(string_new_low(filler, 0), nullptr);
  string_free(dead);
  // Freeing the dead text did not widen the gap. Packing adds its 2 bytes to this one, and 3 are
  // still too few for a 4-byte record.
  ASSERT_EQ(low_string_area.record_top - low_string_area.fill_offset, 1u);
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        string_fixed_view(low_string_area.base + 100, 4, 0);
      },
      ::testing::ExitedWithCode(0),
      "^\\[box\\] Critical Error #15 \\| Out of memory \\| " + std::to_string(MB_SYSTEMMODAL | MB_OK) + "\n$");
}

TEST_F(LowStringsTest, OtherFixedViewsTakeNoRecord) {
  // Static, so the bytes outlive the test body: the permanent view on them is not freed here.
  static uint8_t outside[4];
  const uint32_t top = low_string_area.record_top;
  string_descriptor* permanent_outside = string_fixed_view(outside, 4, 0);
  string_descriptor* temporary_inside = string_fixed_view(low_string_area.base + 100, 4, 1);
  // The block's end is exclusive: a view that starts right at base plus size is already outside.
  string_descriptor* past_the_block = string_fixed_view(low_string_area.base + LOW_STRING_AREA_SIZE, 4, 0);
  EXPECT_EQ(low_string_area.record_top, top);
  EXPECT_EQ(permanent_outside->low_memory_record, nullptr);
  EXPECT_EQ(temporary_inside->low_memory_record, nullptr);
  EXPECT_EQ(past_the_block->low_memory_record, nullptr);
  EXPECT_EQ(temp_string_stack.slots[temporary_inside->temporary_index], temporary_inside);
}

TEST_F(LowStringsTest, LastLowStringGrowsInPlaceUpToTheRecords) {
  string_descriptor* src = permanent_heap_string(std::string(1000, 'm'));
  string_descriptor* dest = low_string("ab", 0);
  uint8_t* where = dest->data;
  string_assign(dest, src);
  EXPECT_EQ(dest->data, where);
  EXPECT_EQ(text_of(dest), std::string(1000, 'm'));
  // The grown text starts where the old one did, so its first 2 bytes are reused and the fill ends
  // exactly 1000 past the start. This works because no other text follows it.
  EXPECT_EQ(low_string_area.fill_offset, static_cast<uint32_t>(where - low_string_area.base) + 1000);
  EXPECT_EQ(record_length(dest), 1000);
}

TEST_F(LowStringsTest, FreedFixedViewGivesItsRecordBack) {
  const uint32_t top = low_string_area.record_top;
  // This record is four zero bytes, just like a freed one, so its content can't show whether it is
  // live. Freeing the view below it must raise the top by 4, not 8.
  string_descriptor* at_base = string_fixed_view(low_string_area.base, 0, 0);  // record (0, 0)
  string_descriptor* view = string_fixed_view(low_string_area.base + 100, 4, 0);
  ASSERT_EQ(low_string_area.record_top, top - 8);
  string_free(view);
  EXPECT_EQ(low_string_area.record_top, top - 4);  // the record of the view at the base is live
  string_free(at_base);
  EXPECT_EQ(low_string_area.record_top, top);
}

class LowRecordLoopDeathTest : public string_store_test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    string_store_test::SetUp();
  }
};

// Three times as many pairs as the area holds records: a record that is
// never given back ends the process with "Out of memory".
TEST_F(LowRecordLoopDeathTest, PermanentStringMadeAndFreedInALoopNeverRunsOut) {
  // Each pair also writes 4 bytes of text, three times the area in all, so the loop ends only if
  // the room of freed texts is won back too.
  constexpr uint32_t PAIRS = 3 * LOW_STRING_AREA_SIZE / LOW_STRING_RECORD_SIZE;
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        const uint32_t top = low_string_area.record_top;
        uint32_t pairs = 0;
        while (pairs < PAIRS) {
          string_descriptor* s = low_string("loop", 0);
          // Stopping early leaves the printed count short of the expected one, which fails the
          // match.
          if (s == nullptr) break;
          string_free(s);
          ++pairs;
        }
        std::fprintf(stderr, "pairs %u, top down by %u\n", pairs, top - low_string_area.record_top);
        end_process(0);
      },
      ::testing::ExitedWithCode(0), "^pairs " + std::to_string(PAIRS) + ", top down by 0\n$");
}
