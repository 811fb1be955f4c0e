// INPUT without memory for its two page copies: critical error 516 for the
// snapshot, 517 for the working copy. Each shows its "Out of memory" box and
// ends the process with exit code 0 before a key is read.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/text_screen/image_record.h"
#include "tests/support/failing_image_allocator.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/runtime_setup.h"

namespace {

constexpr uint8_t ENTER_CHARACTER = 13;
constexpr uint8_t ENTER_SCAN = 28;
// Each copy asks for its cells, then its palette.
constexpr int32_t ALLOCATIONS_OF_THE_COPIES = 4;

const std::string BOX_STYLE = std::to_string(MB_SYSTEMMODAL | MB_OK);

class InputCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_input_runtime();
    ASSERT_NE(destination_page.record, nullptr);
    input_variable_types[1] = TYPE_SINGLE;
    input_variable_addresses[1] = &value;
    // Typed ahead, so an INPUT that goes on after a failed copy ends at once
    // instead of waiting for keys.
    keyboard_buffer_push(ENTER_CHARACTER, ENTER_SCAN);
  }

  void TearDown() override {
    reset_runtime();  // no flag or store of this test is left for the next
  }

  float value = 0.0f;
};

TEST_F(InputCopiesTest, TheCopiesAreAllTheAllocationsAnInputAsksFor) {
  // The failure cases below fail each of these in turn.
  record_message_boxes(IDOK);
  count_image_allocations();
  input_statement(1, 0);
  EXPECT_EQ(image_allocations_asked(), ALLOCATIONS_OF_THE_COPIES);
  EXPECT_TRUE(recorded_boxes().empty());
}

struct copy_failure {
  const char* name;
  bool table_full;  // every slot taken: the snapshot's slot needs the table to grow
  int32_t failing_allocation;
  const char* title;
};

void PrintTo(const copy_failure& c, std::ostream* os) { *os << c.name; }

const copy_failure FAILURES[] = {
    {"snapshot_cells", false, 1, "Critical Error #16"},
    {"snapshot_palette", false, 2, "Critical Error #16"},
    {"working_copy_cells", false, 3, "Critical Error #17"},
    {"working_copy_palette", false, ALLOCATIONS_OF_THE_COPIES, "Critical Error #17"},
    // The table's own error, not INPUT's.
    {"table_growth_for_the_snapshot", true, 1, "Critical Error #2"},
};

class InputCopiesCriticalDeathTest : public InputCopiesTest,
                                        public ::testing::WithParamInterface<copy_failure> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InputCopiesTest::SetUp();
  }
};

TEST_P(InputCopiesCriticalDeathTest, ShowsOneOutOfMemoryBoxAndEndsWithCode0) {
  const copy_failure& c = GetParam();
  // Anchored: the box is the only output, so nothing crashed or printed
  // before it and no second box followed.
  EXPECT_EXIT(
      {
        if (c.table_full) {
          while (image_table_next_unused < image_table_size) image_slot_take();
        }
        record_message_boxes(IDOK);
        fail_image_allocation(c.failing_allocation);
        input_statement(1, 0);
      },
      ::testing::ExitedWithCode(0),
      std::string("^\\[box\\] ") + c.title + " \\| Out of memory \\| " + BOX_STYLE + "\n$");
}

INSTANTIATE_TEST_SUITE_P(allocations, InputCopiesCriticalDeathTest, ::testing::ValuesIn(FAILURES),
                         [](const ::testing::TestParamInfo<copy_failure>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
