// Image slots: taking, releasing, reuse, growth, and image creation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>

#include "runtime/display/fonts/fonts.h"
#include "tests/text_screen/text_screen_fixture.h"

namespace {

class ImageTableTest : public text_screen_test {
 protected:
  // Without a screen no image holds a slot yet, so the first one taken is 2. Tests that need pages
  // call select_screen themselves, which then takes that slot.
  ImageTableTest() { with_screen = false; }
};

bool record_is_zero(const image_record& r) {
  // memcmp also compares padding bytes; static storage makes those of ZERO zero as well.
  static const image_record ZERO{};
  return memcmp(&r, &ZERO, sizeof(image_record)) == 0;
}

TEST_F(ImageTableTest, FreshTableHasSlots0And1OutOfUse) {
  EXPECT_EQ(image_table_size, 4096);
  EXPECT_EQ(image_table[0].in_use, 0);
  EXPECT_EQ(image_table[1].in_use, 0);
  EXPECT_EQ(image_slot_release(0), 0);
  EXPECT_EQ(image_slot_release(1), 0);
  EXPECT_EQ(image_lookup(0), nullptr);
  EXPECT_EQ(page_table_count, 1);
  EXPECT_EQ(page_table[0], 0);
  // Looks at the whole table before any slot is taken, because taking one sets its in_use.
  for (int32_t i = 0; i < image_table_size; ++i) ASSERT_TRUE(record_is_zero(image_table[i])) << i;
  EXPECT_EQ(image_slot_take(), 2);
  EXPECT_EQ(image_slot_take(), 3);
}

TEST_F(ImageTableTest, ReleasedSlotsAreZeroedAndReusedLastFirst) {
  int32_t a = image_slot_take();
  int32_t b = image_slot_take();
  int32_t c = image_slot_take();
  // Dirties the record, so that the zero check after the release proves the slot was cleared.
  image_table[b].width = 99;
  image_table[b].cursor_row = 7;
  EXPECT_EQ(image_slot_release(b), 1);
  EXPECT_TRUE(record_is_zero(image_table[b]));
  EXPECT_EQ(image_slot_release(b), 0);  // no longer in use
  EXPECT_EQ(image_slot_release(a), 1);
  // b was released before a, so the stack gives back a first: slots 2, 3 and 4 were taken, 3 and 2
  // released, and now 2 and 3 return in that order.
  EXPECT_EQ(image_slot_take(), a);
  EXPECT_EQ(image_slot_take(), b);
  EXPECT_EQ(image_table[b].in_use, 1);
  EXPECT_EQ(image_table[b].width, 0);
  EXPECT_EQ(image_slot_take(), c + 1);  // the stack is empty again
}

TEST_F(ImageTableTest, ReleaseRefusesNumbersThatNameNoImage) {
  EXPECT_EQ(image_slot_release(-3), 0);
  // Slot 2 lies inside the table, so only its in_use state can refuse it; -3 and 100000 lie
  // outside the 4096 slots.
  EXPECT_EQ(image_slot_release(2), 0);  // never taken
  EXPECT_EQ(image_slot_release(100000), 0);
}

TEST_F(ImageTableTest, ImageCreateOwnsBlankCells) {
  int32_t image = image_create(40, 10, 0);
  ASSERT_NE(image, 0);
  const image_record& r = image_table[image];
  EXPECT_EQ(r.ownership_flags, OWNS_PALETTE | OWNS_CELLS);
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.height, 10);
  // View rows count from 0, so the last of 10 rows is 9.
  EXPECT_EQ(r.view_bottom, 9);
  EXPECT_EQ(r.fore_color, 7u);
  EXPECT_EQ(r.pen_color, 7u);
  ASSERT_NE(r.cells, nullptr);
  // Each cell is a character byte followed by an attribute byte: 400 cells, 800 bytes, all blanks
  // with attribute 7.
  for (int32_t i = 0; i < 40 * 10; ++i) {
    ASSERT_EQ(r.cells[2 * i], 0x20);
    ASSERT_EQ(r.cells[2 * i + 1], 7);
  }
  EXPECT_EQ(image_free(image), 1);
  EXPECT_EQ(image_lookup(image), nullptr);
  // The second free finds the slot out of use and must not push it on the free stack again.
  EXPECT_EQ(image_free(image), 0);
  EXPECT_EQ(image_slot_take(), image);
}

struct refused_case {
  int32_t width, height, mode;
};

void PrintTo(const refused_case& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " mode " << c.mode;
}

class RefusedImageTest : public ImageTableTest, public ::testing::WithParamInterface<refused_case> {};

TEST_P(RefusedImageTest, Returns0AndTakesNoSlot) {
  static uint8_t memory[16];
  EXPECT_EQ(image_create_over(memory, GetParam().width, GetParam().height, GetParam().mode), 0);
  EXPECT_EQ(image_create(GetParam().width, GetParam().height, GetParam().mode), 0);
  // Slot 2 is the first of a fresh table, so getting it shows that neither refused call used up a
  // slot.
  EXPECT_EQ(image_slot_take(), 2);
}

// Covers zero and negative sizes, unsupported modes at the usable size 80 x 25, and single
// dimensions that are too large although the cell count stays modest, as with 32768 x 1.
INSTANTIATE_TEST_SUITE_P(arguments, RefusedImageTest,
                         ::testing::Values(refused_case{0, 25, 0}, refused_case{80, 0, 0},
                                           refused_case{-1, 25, 0}, refused_case{80, 25, 3},
                                           refused_case{80, 25, 13}, refused_case{32768, 1, 0},
                                           refused_case{1, 40000, 0}));

TEST_F(ImageTableTest, GrowthAddsZeroSlotsAndKeepsPageReferences) {
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  print("before", 0);
  // Kept for comparing addresses only: growth may move the table, after which this pointer must
  // not be read through.
  const image_record* old_table = image_table;
  int32_t last = 0;
  while (image_table_size == 4096) last = image_slot_take();
  // The first table ends at slot 4095, so taking 4096 is what doubles it to 8192.
  EXPECT_EQ(last, 4096);
  EXPECT_EQ(image_table_size, 8192);
  // Starts at 4097 because slot 4096 has just been taken and is marked in use.
  for (int32_t i = 4097; i < 8192; ++i) ASSERT_TRUE(record_is_zero(image_table[i])) << i;
  // The references follow the records wherever the table now lies.
  EXPECT_EQ(destination_page.record, &image_table[2]);
  EXPECT_EQ(source_page.record, &image_table[2]);
  EXPECT_EQ(visible_page.record, &image_table[2]);
  EXPECT_EQ(destination_page.record->width, 80);
  print(" after", 0);
  EXPECT_EQ(row_text(1).substr(0, 12), "before after");
  // "before after" fills columns 1 to 12. Continuing in the same row shows that the cursor
  // survived the growth.
  EXPECT_EQ(page()->cursor_column, 13);
  if (old_table == image_table) GTEST_LOG_(INFO) << "the table grew in place";
}

TEST_F(ImageTableTest, GrowthTakesTheDisplayLockWhileFramesAreBuilt) {
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  // Uses up the remaining slots without growing, so the single take below is the one that needs a
  // larger table.
  for (int32_t i = image_table_next_unused; i < image_table_size; ++i) image_slot_take();
  main_loop_started.store(1);
  autodisplay.store(1);
  std::atomic<bool> running{true};
  std::atomic<int32_t> grants{0};
  std::thread builder([&] {
    while (running.load()) {
      // A failed exchange overwrites requested with the current state, so it must be set to 1
      // again on each round.
      int32_t requested = 1;
      if (display_lock_state.compare_exchange_strong(requested, 2)) grants.fetch_add(1);
      std::this_thread::yield();
    }
  });
  int32_t image = image_slot_take();
  // The builder loops until this is cleared, so joining first would hang.
  running.store(false);
  builder.join();
  EXPECT_EQ(image, 4096);
  // One growth asks for the lock once, and the state must be back at 0 afterwards.
  EXPECT_EQ(grants.load(), 1);
  EXPECT_EQ(display_lock_state.load(), 0);
  EXPECT_EQ(visible_page.record, &image_table[2]);
}

TEST_F(ImageTableTest, InitAgainFreesEverything) {
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  // The number is dropped on purpose: the second init has to release this image along with the
  // screen's.
  image_create(10, 10, 0);
  image_table_init();
  EXPECT_EQ(page_table[0], 0);
  EXPECT_EQ(visible_page.record, nullptr);
  EXPECT_EQ(destination_page.record, nullptr);
  // Slot 2 held the screen page before, so getting it again shows that numbering starts afresh.
  EXPECT_EQ(image_slot_take(), 2);
}

TEST_F(ImageTableTest, FreeingARoleImageClearsTheRole) {
  int32_t image = image_create(20, 5, 0);
  page_reference_set(&destination_page, -1, image);
  ASSERT_EQ(destination_page.record, &image_table[image]);
  image_free(image);
  // The reference must be cleared along with the image, or printing would go through a record
  // whose cells are freed.
  EXPECT_EQ(destination_page.record, nullptr);
  print("nothing to print on", 1);  // must not touch freed cells
}

}  // namespace
