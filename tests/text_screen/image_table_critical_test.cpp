// The image table and its free-slot stack out of memory: critical errors 502
// and 503, a "Critical Error #2" or "#3" box, then the process ends with
// exit code 0. One allocation is made to fail; nothing else runs short.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "runtime/core/runtime_errors.h"
#include "runtime/display/software_frame.h"
#include "runtime/platform/platform.h"
#include "tests/support/failing_image_allocator.h"
#include "tests/support/message_box_recorder.h"
#include "tests/text_screen/text_screen_fixture.h"

namespace {

const std::string BOX_STYLE = std::to_string(MB_SYSTEMMODAL | MB_OK);

// The recorder's line for an "Out of memory" box with this title.
std::string out_of_memory_box(const char* title) {
  return std::string("\\[box\\] ") + title + " \\| Out of memory \\| " + BOX_STYLE + "\n";
}

// Takes slots until the next one needs the table to grow.
void fill_table() {
  while (image_table_next_unused < image_table_size) ASSERT_NE(image_slot_take(), 0);
}

// Takes one slot more than the free stack holds and releases them all: the
// last release needs the stack to grow.
void overfill_free_stack() {
  const int32_t first = image_table_next_unused;
  for (int32_t i = 0; i <= IMAGE_FREE_STACK_GROWTH; ++i) ASSERT_NE(image_slot_take(), 0);
  fail_image_allocation(1);
  for (int32_t i = 0; i <= IMAGE_FREE_STACK_GROWTH; ++i) image_slot_release(first + i);
}

void fail_first_and_init_again() {
  fail_image_allocation(1);
  image_table_init();
}

void fail_second_and_init_again() {
  fail_image_allocation(2);
  image_table_init();
}

void fail_growth() {
  fill_table();
  fail_image_allocation(1);
  image_slot_take();
}

// The pages of a new screen are built over text memory: the first allocation
// is the first page's palette.
void fail_screen_page() {
  image_table_init();
  fail_image_allocation(1);
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
}

struct critical_case {
  const char* name;
  void (*run)();
  const char* title;
};

void PrintTo(const critical_case& c, std::ostream* os) { *os << c.name; }

const critical_case CASES[] = {
    {"making_the_table", fail_first_and_init_again, "Critical Error #2"},
    {"making_the_free_stack", fail_second_and_init_again, "Critical Error #3"},
    {"growing_the_table", fail_growth, "Critical Error #2"},
    {"growing_the_free_stack", overfill_free_stack, "Critical Error #3"},
    {"screen_page_palette", fail_screen_page, "Critical Error #2"},
};

// Death tests over the screen stores; the real allocators come back after each.
class image_critical_death_test : public text_screen_test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    text_screen_test::SetUp();
  }
  void TearDown() override {
    text_screen_test::TearDown();
  }
};

class ImageTableCriticalDeathTest : public image_critical_death_test,
                                       public ::testing::WithParamInterface<critical_case> {};

TEST_P(ImageTableCriticalDeathTest, ShowsOneOutOfMemoryBoxAndEndsWithCode0) {
  // Anchored: the box is the only output, so nothing crashed or printed
  // before it and no second box followed.
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        GetParam().run();
      },
      ::testing::ExitedWithCode(0), "^" + out_of_memory_box(GetParam().title) + "$");
}

INSTANTIATE_TEST_SUITE_P(allocations, ImageTableCriticalDeathTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<critical_case>& info) {
                           return std::string(info.param.name);
                         });

// What the frame builder would find while the box of a failed growth is up.
std::atomic<int32_t> lock_grants{0};
message_box_function recorder = nullptr;

int box_with_frame_state(const char* text, const char* caption, uint32_t style) {
  const image_record* page = visible_page.record;
  if (page == nullptr || page->cells == nullptr) {
    std::fprintf(stderr, "[frame] lock %d, grants %d, no page\n", display_lock_state.load(), lock_grants.load());
  } else {
    std::fprintf(stderr, "[frame] lock %d, grants %d, page %dx%d \"%c%c%c%c\"\n", display_lock_state.load(),
                 lock_grants.load(), page->width, page->height, page->cells[0], page->cells[2], page->cells[4],
                 page->cells[6]);
  }
  return recorder(text, caption, style);
}

// Answers the display lock as the frame builder does, until the process ends.
void grant_display_lock_forever() {
  for (;;) {
    int32_t requested = DISPLAY_LOCK_REQUESTED;
    if (display_lock_state.compare_exchange_strong(requested, DISPLAY_LOCK_GRANTED)) lock_grants.fetch_add(1);
    std::this_thread::yield();
  }
}

class ImageGrowthCriticalDeathTest : public image_critical_death_test {};

// The growth holds the display lock while the table may move; a failed one
// gives it back before its box, so frames are built from the old table,
// which still holds the screen, while the box waits.
TEST_F(ImageGrowthCriticalDeathTest, BoxWaitsWithTheLockGivenBackAndThePageIntact) {
  EXPECT_EXIT(
      {
        print("kept", 0);
        fill_table();
        main_loop_started.store(1);
        std::thread(grant_display_lock_forever).detach();
        record_message_boxes(IDOK);
        recorder = message_box_hook;
        message_box_hook = box_with_frame_state;
        fail_image_allocation(1);
        image_slot_take();
      },
      ::testing::ExitedWithCode(0),
      "^\\[frame\\] lock 0, grants 1, page 80x25 \"kept\"\n" + out_of_memory_box("Critical Error #2") + "$");
}

}  // namespace
