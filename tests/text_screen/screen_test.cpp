// The default screen, select_screen, set_page_font and clear_page.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

#include "runtime/display/fonts/fonts.h"
#include "tests/text_screen/text_screen_fixture.h"

namespace {

using ScreenTest = text_screen_test;

// The expected values describe the state right after the fixture's set-up. All three page
// selectors share one image record, number 2, so printing, reading and display start on the same
// page.
TEST_F(ScreenTest, StartUpPageIsABlank80x25TextPage) {
  const image_record* p = visible_page.record;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(visible_page.image, 2);
  EXPECT_EQ(visible_page.page, 0);
  EXPECT_EQ(p, &image_table[2]);
  EXPECT_EQ(destination_page.record, p);
  EXPECT_EQ(source_page.record, p);
  EXPECT_EQ(p->in_use, 1);
  EXPECT_EQ(p->is_text, 1);
  EXPECT_EQ(p->is_console, 0);
  EXPECT_EQ(p->width, 80);
  EXPECT_EQ(p->height, 25);
  EXPECT_EQ(p->font_id, 16u);
  EXPECT_EQ(p->cell_bytes, 2);
  EXPECT_EQ(p->bit_depth, 16);
  EXPECT_EQ(p->color_limit, 65535u);
  EXPECT_EQ(p->screen_mode, 0);
  EXPECT_EQ(p->fore_color, 7u);
  EXPECT_EQ(p->back_color, 0u);
  EXPECT_EQ(p->pen_color, 7u);
  EXPECT_EQ(p->cursor_column, 1);
  EXPECT_EQ(p->cursor_row, 1);
  EXPECT_EQ(p->cursor_visible, 0);
  EXPECT_EQ(p->cursor_start_line, 4);
  EXPECT_EQ(p->cursor_end_line, 4);
  EXPECT_EQ(p->view_top, 1);
  // The view ends one row above the bottom of the page, so row 25 lies outside it from the start.
  EXPECT_EQ(p->view_bottom, 24);
  EXPECT_EQ(p->transparent_index, -1);
  EXPECT_EQ(p->pending_newline, 0);
  EXPECT_EQ(p->text_draw_mode, 3);
  EXPECT_EQ(p->pen_angle, 0.0);
  EXPECT_EQ(p->pen_scale, 1.0);
  // The exact match also proves OWNS_CELLS is clear: the page has a palette of its own, but its
  // cells are part of text memory.
  EXPECT_EQ(p->ownership_flags, OWNS_PALETTE | SCREEN_PAGE);
  // A cell is two bytes, character first and attribute second, so cell i starts at byte 2 * i.
  for (int32_t i = 0; i < 80 * 25; ++i) {
    ASSERT_EQ(p->cells[2 * i], 0x20) << "cell " << i;
    ASSERT_EQ(p->cells[2 * i + 1], 7) << "cell " << i;
  }
  ASSERT_NE(p->palette, nullptr);
  for (int32_t i = 0; i < PALETTE_ENTRIES; ++i) {
    // Only the first 16 entries come from palette_256; the rest must be zero.
    EXPECT_EQ(p->palette[i], i < 16 ? palette_256[i] : 0u) << "entry " << i;
  }
}

TEST_F(ScreenTest, EightPagesLieOverTextMemory) {
  ASSERT_EQ(text_memory, emulated_low_memory + 0xB8000);
  EXPECT_EQ(page_table_count, 8);
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(page_table[i], 2 + i);
    const image_record* p = &image_table[page_table[i]];
    // Pages start 4096 bytes apart although 80 * 25 * 2 is only 4000, so 96 bytes lie between one
    // page's cells and the next. Page 3, for example, starts 12288 bytes into text memory.
    EXPECT_EQ(p->cells, emulated_low_memory + 0xB8000 + 4096 * i);
    EXPECT_EQ(p->width, 80);
    EXPECT_EQ(p->height, 25);
    EXPECT_EQ(p->font_id, 16u);
    EXPECT_TRUE(p->ownership_flags & SCREEN_PAGE);
    EXPECT_FALSE(p->ownership_flags & OWNS_CELLS);
  }
  // Room for 16 pages, yet exactly 8 are made.
  EXPECT_EQ(image_lookup(10), nullptr);
  // All 64 KiB are blank cells, not only the pages' 4000 bytes.
  for (int32_t i = 0; i < 65536 / 2; ++i) {
    ASSERT_EQ(text_memory[2 * i], 0x20) << i;
    ASSERT_EQ(text_memory[2 * i + 1], 7) << i;
  }
}

struct geometry_case {
  int32_t old_columns, old_rows;
  int32_t columns, rows, font, page_bytes;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case by its old
// size instead of dumping its bytes.
void PrintTo(const geometry_case& c, std::ostream* os) { *os << c.old_columns << "x" << c.old_rows; }

class GeometryTest : public ::testing::TestWithParam<geometry_case> {};

TEST_P(GeometryTest, OldSizeChoosesTheLayout) {
  const geometry_case& c = GetParam();
  text_geometry g = choose_text_geometry(c.old_columns, c.old_rows);
  EXPECT_EQ(g.columns, c.columns);
  EXPECT_EQ(g.rows, c.rows);
  EXPECT_EQ(g.font, c.font);
  EXPECT_EQ(g.page_bytes, c.page_bytes);
  EXPECT_EQ(g.pages_in_text_memory, 8);
}

// Page sizes are columns * rows * 2, and the 25-row layouts are rounded up: 40x25 needs 2000 bytes
// and gets 2048, 80x25 needs 4000 and gets 4096. The 50 and 43 row sizes stay exact, such as 80 *
// 43 * 2 = 6880. Unlisted sizes like 0x0 and 132x60 fall back to 80x25.
INSTANTIATE_TEST_SUITE_P(
    layouts, GeometryTest,
    ::testing::Values(geometry_case{80, 50, 80, 50, 8, 8000}, geometry_case{40, 50, 40, 50, 9, 4000},
                      geometry_case{80, 43, 80, 43, 8, 6880}, geometry_case{40, 43, 40, 43, 9, 3440},
                      geometry_case{40, 25, 40, 25, 17, 2048}, geometry_case{0, 0, 80, 25, 16, 4096},
                      geometry_case{80, 25, 80, 25, 16, 4096}, geometry_case{132, 60, 80, 25, 16, 4096}));

// The fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class BadModeTest : public text_screen_test, public ::testing::WithParamInterface<int32_t> {};

// Printing "keep" first gives the refused call something to destroy: the four characters and the
// cursor left in column 5 must both survive.
TEST_P(BadModeTest, RaisesError5AndLeavesTheScreen) {
  print("keep", 0);
  select_screen(GetParam(), 0, 0, 0, 0, SCREEN_PASSED_MODE);
  EXPECT_EQ(pending_error.load(), 5u);
  EXPECT_EQ(page_table[0], 2);
  EXPECT_EQ(destination_page.record, &image_table[2]);
  EXPECT_EQ(row_text(1).substr(0, 4), "keep");
  EXPECT_EQ(page()->cursor_column, 5);
}

// 3 to 6 and above 13 are never modes; 1, 2 and 7 to 13 are graphics modes,
// which this runtime does not build.
INSTANTIATE_TEST_SUITE_P(modes, BadModeTest, ::testing::Values(3, 4, 5, 6, 14, 256, -1, 1, 2, 7, 13));

// A rebuild would blank the cells, so the surviving text shows that the existing pages were kept.
TEST_F(ScreenTest, SameModeAgainKeepsThePages) {
  print("keep", 0);
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  EXPECT_EQ(pending_error.load(), 0u);
  EXPECT_EQ(page_table[0], 2);
  EXPECT_EQ(image_lookup(10), nullptr);
  EXPECT_EQ(row_text(1).substr(0, 4), "keep");
}

TEST_F(ScreenTest, PendingErrorStopsSelectScreen) {
  // With the table emptied, a select_screen that ran would have to build pages, so the zero page
  // number and null record below show that it returned early.
  image_table_init();
  pending_error.store(7);
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  EXPECT_EQ(page_table[0], 0);
  EXPECT_EQ(visible_page.record, nullptr);
  EXPECT_EQ(pending_error.load(), 7u);
}

TEST_F(ScreenTest, ActiveAndVisualPagesSelectOtherPages) {
  // The active page becomes both destination and source, while the visual page alone decides what
  // is visible. Pages 3 and 5 differ so that a mix-up would show.
  select_screen(0, 0, 3, 5, 0, SCREEN_PASSED_MODE | SCREEN_PASSED_ACTIVE_PAGE | SCREEN_PASSED_VISUAL_PAGE);
  EXPECT_EQ(pending_error.load(), 0u);
  EXPECT_EQ(destination_page.page, 3);
  EXPECT_EQ(destination_page.record, &image_table[page_table[3]]);
  EXPECT_EQ(source_page.record, &image_table[page_table[3]]);
  EXPECT_EQ(visible_page.page, 5);
  EXPECT_EQ(visible_page.record, &image_table[page_table[5]]);

  // Pages run from 0 to 7, so 8 is the first bad number. The refused call must leave page 3
  // active.
  select_screen(0, 0, 8, 0, 0, SCREEN_PASSED_ACTIVE_PAGE);
  EXPECT_EQ(pending_error.load(), 5u);
  EXPECT_EQ(destination_page.page, 3);
}

// A stand-in for the frame builder's side of the display lock.
struct fake_builder {
  std::atomic<bool> running{true};
  // Counts the moves from 1 (requested) to 2 (granted), so a test can tell how often the lock was
  // taken.
  std::atomic<int32_t> grants{0};
  std::thread thread;
  void start() {
    thread = std::thread([this] {
      while (running.load()) {
        // Must be set afresh on each pass: a failed exchange writes the current state into it, and
        // with 0 left there the next pass would grant a lock nobody requested.
        int32_t requested = 1;
        if (display_lock_state.compare_exchange_strong(requested, 2)) grants.fetch_add(1);
        std::this_thread::yield();
      }
    });
  }
  // Call this before the object goes out of scope, since destroying a std::thread that is still
  // joinable ends the program. After the join, grants can no longer change.
  void stop() {
    running.store(false);
    thread.join();
  }
};

// The empty table forces a rebuild while the main loop counts as running. One grant means that a
// single lock covers the whole rebuild, and state 0 that it was released. previous_cells_valid
// starts at 1 so that its clearing can be seen.
TEST_F(ScreenTest, RebuildWaitsForTheFrameBuilder) {
  image_table_init();
  previous_cells_valid.store(1);
  main_loop_started.store(1);
  autodisplay.store(1);
  fake_builder builder;
  // The builder must be running before select_screen, because nothing else here answers the lock
  // request.
  builder.start();
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  builder.stop();
  EXPECT_EQ(builder.grants.load(), 1);
  EXPECT_EQ(display_lock_state.load(), 0);
  EXPECT_EQ(previous_cells_valid.load(), 0);
  EXPECT_NE(visible_page.record, nullptr);
}

// The builder runs here too, ready to count a request. The old cells must be invalidated even when
// no lock is needed.
TEST_F(ScreenTest, RebuildWithoutMainLoopTakesNoLock) {
  image_table_init();
  previous_cells_valid.store(1);
  main_loop_started.store(0);
  fake_builder builder;
  builder.start();
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  builder.stop();
  EXPECT_EQ(builder.grants.load(), 0);
  EXPECT_EQ(display_lock_state.load(), 0);
  EXPECT_EQ(previous_cells_valid.load(), 0);
}

// The cursor and view are moved off their defaults first, so the reset is visible.
TEST_F(ScreenTest, SetPageFontHomesTheCursor) {
  place_cursor(40, 12);
  page()->view_top = 5;
  page()->view_bottom = 10;
  EXPECT_EQ(set_page_font(8, destination_page.image), 1);
  EXPECT_EQ(page()->font_id, 8u);
  EXPECT_EQ(page()->cursor_column, 1);
  EXPECT_EQ(page()->cursor_row, 1);
  EXPECT_EQ(page()->view_top, 1);
  EXPECT_EQ(page()->view_bottom, 24);
  EXPECT_EQ(set_page_font(16, 4000), 1);  // no such image: nothing to change
}

// The usual bottom of the view, one row less than the page, would be 0 here; it has to stay at 1,
// both on creation and after a font change.
TEST_F(ScreenTest, OneRowPageKeepsAOneRowView) {
  int32_t image = image_create(10, 1, 0);
  ASSERT_NE(image, 0);
  EXPECT_EQ(image_table[image].view_bottom, 1);
  set_page_font(16, image);
  EXPECT_EQ(image_table[image].view_bottom, 1);
}

// With no arguments passed, the view and the last row are cleared: rows 3 to 20 and 25 turn blank,
// while 1, 2 and 21 to 24 keep their X. The cursor goes to the top of the view, not of the page.
TEST_F(ScreenTest, ClearPageBlanksTheViewAndTheLastRow) {
  page()->view_top = 3;
  page()->view_bottom = 20;
  for (int32_t row = 1; row <= 25; ++row) fill_row(row, 'X', 0x1E);
  place_cursor(10, 12);
  clear_page(0, 0, 0);
  for (int32_t row = 1; row <= 25; ++row) {
    bool blanked = (row >= 3 && row <= 20) || row == 25;
    EXPECT_TRUE(blanked ? row_is(row, ' ', 7) : row_is(row, 'X', 0x1E)) << "row " << row;
  }
  EXPECT_EQ(page()->cursor_row, 3);
  EXPECT_EQ(page()->cursor_column, 1);
}

// Foreground 20 is 16 + 4: the 4 fills the low bits and the 16 becomes the top bit, 0x80.
// Background 1 adds 0x10, giving 0x94.
TEST_F(ScreenTest, ClearPageUsesTheCurrentColours) {
  page()->fore_color = 20;
  page()->back_color = 1;
  fill_row(25, 'X', 7);
  clear_page(0, 0, 0);
  EXPECT_TRUE(row_is(1, ' ', 0x94));
  EXPECT_TRUE(row_is(25, ' ', 0x94));
}

// Exactly 80 characters fill the row and leave its line end owed. Had the clear kept that debt,
// the x would land on row 2.
TEST_F(ScreenTest, ClearPageDropsAnOwedLineEnd) {
  print(std::string(80, 'a'), 0);
  ASSERT_EQ(page()->pending_newline, 1);
  clear_page(0, 0, 0);
  print("x", 0);
  EXPECT_EQ(char_at(1, 1), 'x');
  EXPECT_EQ(page()->cursor_row, 1);
  EXPECT_EQ(page()->cursor_column, 2);
}

struct bad_clear_case {
  int32_t method;
  uint32_t color;
  int32_t passed;
};

void PrintTo(const bad_clear_case& c, std::ostream* os) {
  *os << "method " << c.method << " colour " << c.color << " passed " << c.passed;
}

class BadClearTest : public text_screen_test, public ::testing::WithParamInterface<bad_clear_case> {};

// An argument counts only when its bit is in passed, so each case sets the bit of its bad value.
// Colour 65536 is one above the page's limit of 65535. The check has to come before any cell or
// cursor change.
TEST_P(BadClearTest, RaisesError5AndChangesNothing) {
  fill_row(1, 'X', 7);
  place_cursor(10, 5);
  clear_page(GetParam().method, GetParam().color, GetParam().passed);
  EXPECT_EQ(pending_error.load(), 5u);
  EXPECT_TRUE(row_is(1, 'X', 7));
  EXPECT_EQ(page()->cursor_column, 10);
  EXPECT_EQ(page()->cursor_row, 5);
}

INSTANTIATE_TEST_SUITE_P(arguments, BadClearTest,
                         ::testing::Values(bad_clear_case{3, 0, CLEAR_PASSED_METHOD},
                                           bad_clear_case{-1, 0, CLEAR_PASSED_METHOD},
                                           bad_clear_case{0, 65536, CLEAR_PASSED_COLOR}));

// Passing method 0 explicitly differs from leaving it out: rows outside the view are cleared as
// well. Colour 2 becomes the background and foreground 7 stays, hence 0x27. The cursor still goes
// to the view's top row.
TEST_F(ScreenTest, ClearPageWholePageWithAColour) {
  page()->view_top = 3;
  page()->view_bottom = 20;
  fill_row(1, 'X', 7);
  clear_page(0, 2, CLEAR_PASSED_METHOD | CLEAR_PASSED_COLOR);
  EXPECT_EQ(pending_error.load(), 0u);
  for (int32_t row = 1; row <= 25; ++row) EXPECT_TRUE(row_is(row, ' ', 0x27)) << "row " << row;
  EXPECT_EQ(page()->cursor_row, 3);
}

// The error is stored after the row is filled, so the intact X cells show that clear_page stopped
// before writing.
TEST_F(ScreenTest, ClearPageDoesNothingWhileAnErrorIsPending) {
  fill_row(1, 'X', 7);
  pending_error.store(5);
  clear_page(0, 0, 0);
  EXPECT_TRUE(row_is(1, 'X', 7));
}

}  // namespace
