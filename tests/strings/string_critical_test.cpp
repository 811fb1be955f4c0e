// Exhausted string stores are critical errors: a "Critical Error #N" box,
// then the process ends with exit code 0.
#include <gtest/gtest.h>

#include "runtime/core/runtime_errors.h"
#include "tests/strings/string_store_fixture.h"
#include "tests/support/message_box_recorder.h"

class StringCriticalDeathTest : public string_store_test {
 protected:
  void SetUp() override {
    // In this style the child process runs the test binary afresh and goes through SetUp itself,
    // so it builds its own store. The flag has to be set before the death test statement runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    string_store_test::SetUp();
  }
};

TEST_F(StringCriticalDeathTest, NoRoomForARecordOfAPermanentLowString) {
  // At 4 bytes a record, 20000 permanent strings would need 80000 bytes. The pattern checks both
  // number and text, since the cases here differ by their number.
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        for (int i = 0; i < 20000; ++i) string_new_low(0, 0);
      },
      ::testing::ExitedWithCode(0), "Critical Error #14 \\| Out of memory");
}

TEST_F(StringCriticalDeathTest, LowTextLargerThanTheAreaAfterCompaction) {
  // The requested text is as long as the whole offset of the record top, so compaction cannot gain
  // enough room.
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        string_new_low(static_cast<uint32_t>(low_string_area.record_top), 1);
      },
      ::testing::ExitedWithCode(0), "Critical Error #13 \\| Out of memory");
}

TEST_F(StringCriticalDeathTest, LowGrowthThatCannotFitAfterCompaction) {
  // The 70000-byte source is a heap temporary and cannot be adopted by a low string, so it has to
  // be copied into the low area, where it does not fit.
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        string_descriptor* dest = string_new_low(1, 0);
        string_assign(dest, string_new(70000, 1));
      },
      ::testing::ExitedWithCode(0), "Critical Error #13 \\| Out of memory");
}

TEST_F(StringCriticalDeathTest, NoRoomForTheRecordOfAFixedView) {
  // Only 3 bytes remain between texts and records, one fewer than a record takes.
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        low_string_area.record_top = low_string_area.fill_offset + 3;
        string_fixed_view(low_string_area.base + 100, 4, 0);
      },
      ::testing::ExitedWithCode(0), "Critical Error #15 \\| Out of memory");
}

TEST_F(StringCriticalDeathTest, HeapTextBeyondAnyLength) {
  // Adding the slack of 32 to this length would wrap around in 32 bits to 21, which looks like a
  // tiny request.
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        string_new(UINT32_MAX - 10, 0);
      },
      ::testing::ExitedWithCode(0), "Critical Error #12 \\| Out of memory");
}

TEST_F(StringCriticalDeathTest, RoomForTheLastRecordIsNotCritical) {
  // Every record that fits is handed out; only the next one is fatal.
  const uint32_t records = (low_string_area.record_top - low_string_area.fill_offset) / 4;
  for (uint32_t i = 0; i < records; ++i) ASSERT_NE(string_new_low(0, 0), nullptr);
  EXPECT_LT(low_string_area.record_top - low_string_area.fill_offset, LOW_STRING_RECORD_SIZE);
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        string_new_low(0, 0);
      },
      ::testing::ExitedWithCode(0), "Critical Error #14");
}
