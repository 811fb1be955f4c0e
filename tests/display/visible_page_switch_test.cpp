// The frame builder running on its own thread while the program thread
// switches the shown page and frees images (which refreshes the page
// references): the builder reads visible_page.record as it is published, and
// the last frame shows the page selected last, in every pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/wait_until.h"

namespace {

constexpr int32_t SWITCHES = 400;
constexpr uint8_t BLUE_ON_BLUE = 0x11;  // every pixel of the cell is colour 1
constexpr uint8_t RED_ON_RED = 0x44;    // every pixel of the cell is colour 4
constexpr int32_t BLUE = 1;
constexpr int32_t RED = 4;
constexpr int32_t SCRATCH_COLUMNS = 80;
constexpr int32_t SCRATCH_ROWS = 25;

void fill_page(image_record* page, uint8_t attribute) {
  const int32_t cells = page->width * page->height;
  for (int32_t i = 0; i < cells; ++i) {
    page->cells[2 * i] = 'X';
    page->cells[2 * i + 1] = attribute;
  }
}

// Pixels of the newest finished frame that are not colour; -1 without a frame.
int64_t pixels_not(uint32_t colour) {
  const int32_t slot = newest_finished_slot();
  if (slot < 0) return -1;
  const frame_slot& frame = frame_pool[slot];
  int64_t wrong = 0;
  for (int64_t i = 0; i < int64_t{frame.width} * frame.height; ++i) wrong += frame.pixels[i] != colour ? 1 : 0;
  return wrong;
}

class VisiblePageSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_screen();
    record_message_boxes(IDOK);
  }
  void TearDown() override {
    stop_builder();
    EXPECT_TRUE(recorded_boxes().empty()) << "unexpected alert boxes";
    reset_runtime();
  }

  void start_builder() {
    builder = std::thread([this] {
      while (!stop.load()) {
        build_software_frame();
        passes.fetch_add(1);
        sleep_ms(0);
      }
    });
  }
  void stop_builder() {
    stop = true;
    if (builder.joinable()) builder.join();
  }

  std::atomic<bool> stop{false};
  std::atomic<int64_t> passes{0};
  std::thread builder;
};

TEST_F(VisiblePageSwitchTest, BuilderFollowsPageSwitchesAndImageFrees) {
  image_record* page_0 = image_lookup(page_table[0]);
  image_record* page_1 = image_lookup(page_table[1]);
  ASSERT_NE(page_0, nullptr);
  ASSERT_NE(page_1, nullptr);
  fill_page(page_0, BLUE_ON_BLUE);
  fill_page(page_1, RED_ON_RED);
  const uint32_t blue = page_0->palette[BLUE];
  const uint32_t red = page_1->palette[RED];
  ASSERT_NE(blue, red);

  start_builder();
  for (int32_t i = 0; i < SWITCHES; ++i) {
    select_screen(0, 0, 0, i % 2, 0, SCREEN_PASSED_VISUAL_PAGE);
    // INPUT's page copies come and go like this: each free refreshes the
    // page references, the visible one included.
    const int32_t scratch = image_create(SCRATCH_COLUMNS, SCRATCH_ROWS, 0);
    ASSERT_NE(scratch, 0);
    EXPECT_EQ(image_free(scratch), 1);
  }
  // Page 1 (i = SWITCHES - 1 is odd) stays selected; a few more passes show it.
  const int64_t after_switches = passes.load();
  const bool passed = wait_until([&] { return passes.load() >= after_switches + 3; });
  stop_builder();
  ASSERT_TRUE(passed) << "the builder stopped passing";

  EXPECT_EQ(visible_page.image, page_table[1]);
  EXPECT_EQ(pixels_not(red), 0);
  EXPECT_EQ(pending_error.load(), 0u);
}

}  // namespace
