// The frame builder against an independent rendering of the visible page:
// whole frames, incremental passes, blinking, the cursor, the display lock,
// one-frame requests, alerts, and the builder racing the presenter.
#include <gtest/gtest.h>

#include "tests/support/runtime_setup.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/display/software_frame.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/print_engine.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/wait_until.h"

namespace {

constexpr uint32_t SENTINEL = 0x01020304;  // no palette colour has alpha 0x01
// The phase is bit 3 of the counter: 8 >> 3 is 1, while 16 >> 3 is 2 and has a clear low bit.
constexpr uint32_t PHASE_ONE = 8;          // blink_counter values with bit 3 set / clear
constexpr uint32_t PHASE_ZERO = 16;
constexpr const char* NO_SLOT_ALERT = "Software frame buffer: Failed to find available frame";
constexpr const char* NO_SOURCE_ALERT =
    "Text Screen Update: Failed to locate previous frame's data for comparison";

// The built-in fonts, described independently of the runtime's tables.
struct font_shape {
  int32_t font;
  int32_t cell_width;
  int32_t cell_height;
  bool tall;          // 8 x 16 table (else 8 x 8)
  int32_t first_row;  // of the 16-row glyph
  bool double_width;
};
// The 14-line fonts show rows 1 to 14 of a 16-row glyph, leaving out its first and last row. Fonts
// 9, 15 and 17 are the double-width forms of 8, 14 and 16.
constexpr font_shape FONT_SHAPES[] = {
    {8, 8, 8, false, 0, false},  {9, 16, 8, false, 0, true},  {14, 8, 14, true, 1, false},
    {15, 16, 14, true, 1, true}, {16, 8, 16, true, 0, false}, {17, 16, 16, true, 0, true},
};

const font_shape& shape_of(int32_t font) {
  for (const font_shape& f : FONT_SHAPES) {
    if (f.font == font) return f;
  }
  ADD_FAILURE() << "no such font " << font;
  // Font 16 is returned after the failure is noted, so callers always get a usable reference and
  // the test can run on.
  return FONT_SHAPES[4];
}

// Bit y stands for pixel row y of a cell: rows 14 to 14 give 0x4000, rows 8 to 15 give 0xFF00. If
// last is below first the mask is empty. Rows must stay below 32.
uint32_t rows_between(int32_t first, int32_t last) {
  uint32_t mask = 0;
  for (int32_t row = first; row <= last; ++row) mask |= 1u << row;
  return mask;
}

// The page as it should look: cursor cell 0-based, cursor rows as a mask.
struct expected_view {
  // Tests fill this by position, as in {1, 5, 3, mask}, so the order of the fields matters. With
  // the defaults the cursor sits at -1, which matches no cell, so nothing of it is drawn.
  int32_t blink_phase = 0;
  int32_t cursor_column = -1;
  int32_t cursor_row = -1;
  uint32_t cursor_rows = 0;
  const uint32_t* palette = palette_256;
};

// Draws the whole page pixel by pixel, with no memory of earlier frames, so that it cannot share a
// mistake with the builder's incremental passes. A cell is two bytes, character then attribute.
// The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blinking in
// bit 7: 0x9E is colour 14 on colour 1, blinking.
std::vector<uint32_t> reference_frame(const uint8_t* cells, int32_t columns, int32_t rows, int32_t font,
                                      const expected_view& view) {
  const font_shape& f = shape_of(font);
  const int32_t width = columns * f.cell_width;
  std::vector<uint32_t> frame(static_cast<size_t>(width) * rows * f.cell_height);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const uint8_t ch = cells[(r * columns + c) * 2];
      const uint8_t a = cells[(r * columns + c) * 2 + 1];
      int32_t fg = a & 15;
      const int32_t bg = (a >> 4) & 7;
      // Taken before blinking replaces fg, because the cursor keeps the character's colour even
      // while the character itself is hidden.
      const uint32_t cursor_color = view.palette[fg];
      if ((a & 0x80) && view.blink_phase == 1) fg = bg;
      const bool cursor_here = c == view.cursor_column && r == view.cursor_row;
      for (int32_t y = 0; y < f.cell_height; ++y) {
        for (int32_t x = 0; x < f.cell_width; ++x) {
          // Each glyph column covers two pixels in a double-width font: x 0 and 1 read column 0, x
          // 14 and 15 read column 7.
          const int32_t gx = f.double_width ? x / 2 : x;
          // The tables hold one byte per pixel, so a glyph takes 16 * 8 = 128 or 8 * 8 = 64 bytes.
          // For character 65 in font 14, the cell's top-left pixel is byte 65 * 128 + 1 * 8 =
          // 8328.
          const uint8_t bit = f.tall ? glyphs_8x16[ch * 128 + (y + f.first_row) * 8 + gx]
                                     : glyphs_8x8[ch * 64 + y * 8 + gx];
          uint32_t color = bit != 0 ? view.palette[fg] : view.palette[bg];
          // The cursor goes on last and covers glyph and background alike across the full cell
          // width.
          if (cursor_here && ((view.cursor_rows >> y) & 1u)) color = cursor_color;
          frame[static_cast<size_t>(r * f.cell_height + y) * width + c * f.cell_width + x] = color;
        }
      }
    }
  }
  return frame;
}

// Looked up anew on each call, so the helpers follow a test that switches the visible page.
image_record* page() { return visible_page.record; }

// Size, cells and font come from the page, but the palette comes from the view. A test that
// changes page()->palette has to pass that palette in, or the reference keeps the built-in
// colours.
std::vector<uint32_t> reference_of_page(const expected_view& view) {
  return reference_frame(page()->cells, page()->width, page()->height, static_cast<int32_t>(page()->font_id), view);
}

// Writes straight to the page's memory and leaves the cursor alone, so the builder can learn of
// the edit only by comparing cells. Column and row are 0-based and must lie on the page.
void set_cell(int32_t column, int32_t row, uint8_t ch, uint8_t attribute) {
  uint8_t* cell = page()->cells + (row * page()->width + column) * 2;
  cell[0] = ch;
  cell[1] = attribute;
}

// Every character and every attribute without the blink bit.
void fill_pattern() {
  const int32_t count = page()->width * page()->height;
  for (int32_t i = 0; i < count; ++i) {
    // 7 has no factor in common with 256, so any 256 cells in a row hold each character once.
    page()->cells[i * 2] = static_cast<uint8_t>(i * 7 + 3);
    page()->cells[i * 2 + 1] = static_cast<uint8_t>(i % 128);
  }
}

// Ready and shown slots both hold a finished frame; the highest frame_order among them is the
// latest. Slots being built are passed over, and the result is null before the first frame.
const frame_slot* newest_frame() {
  const frame_slot* newest = nullptr;
  for (const frame_slot& slot : frame_pool) {
    const int32_t state = slot.state.load();
    if ((state == FRAME_READY || state == FRAME_SHOWN) && (newest == nullptr || slot.frame_order > newest->frame_order))
      newest = &slot;
  }
  return newest;
}

int32_t finished_count() {
  int32_t n = 0;
  for (const frame_slot& slot : frame_pool) {
    const int32_t state = slot.state.load();
    if (state == FRAME_READY || state == FRAME_SHOWN) ++n;
  }
  return n;
}

// Returns a copy, because mark_cells and later passes write into the slots.
std::vector<uint32_t> pixels_of(const frame_slot* slot) {
  return std::vector<uint32_t>(slot->pixels, slot->pixels + static_cast<size_t>(slot->width) * slot->height);
}

// Number of pixels that differ, with the first one described.
::testing::AssertionResult frame_matches(const frame_slot* slot, const std::vector<uint32_t>& expected) {
  if (slot == nullptr) return ::testing::AssertionFailure() << "no finished frame";
  // Equal sizes keep the comparison below inside both buffers.
  if (static_cast<size_t>(slot->width) * slot->height != expected.size())
    return ::testing::AssertionFailure() << "frame is " << slot->width << "x" << slot->height;
  size_t wrong = 0;
  size_t first = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    // The count goes up only on a mismatch, since && stops before it otherwise; the first mismatch
    // finds it at 0 and notes its position.
    if (slot->pixels[i] != expected[i] && wrong++ == 0) first = i;
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  // One stream: AssertionResult's << would drop std::hex between values.
  std::ostringstream what;
  what << wrong << " pixels differ, first at x=" << first % slot->width << " y=" << first / slot->width << ": 0x"
       << std::hex << slot->pixels[first] << " instead of 0x" << expected[first];
  return ::testing::AssertionFailure() << what.str();
}

using cell_set = std::set<std::pair<int32_t, int32_t>>;  // (column, row), 0-based

class FrameBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_screen();
    record_message_boxes(IDOK);
    // The helpers use page() without checking it, so a missing page has to stop the test here.
    ASSERT_NE(page(), nullptr);
  }

  void TearDown() override {
    // Each test is held to its number of boxes, so an alert that nobody expected fails a test
    // whose pixels are right.
    EXPECT_EQ(recorded_boxes().size(), expected_boxes) << "unexpected alert boxes";
    reset_runtime();
  }

  // Marks the top-left pixel of every cell in every slot, so that a later
  // pass shows which cells it redrew: those lose the mark.
  static void mark_cells() {
    const font_shape& f = shape_of(static_cast<int32_t>(page()->font_id));
    for (frame_slot& slot : frame_pool) {
      // Slots that have not been used yet have no pixels to mark.
      if (slot.pixels == nullptr || slot.width == 0) continue;
      for (int32_t y = 0; y < slot.height; y += f.cell_height) {
        // The marks go into all slots, not just the newest, so they are present whichever finished
        // frame the builder takes its kept cells from.
        for (int32_t x = 0; x < slot.width; x += f.cell_width) slot.pixels[y * slot.width + x] = SENTINEL;
      }
    }
  }

  // Checks that exactly the cells listed were redrawn, that they match the
  // expected frame, and that every other pixel kept its value from before.
  static void expect_redrawn_exactly(const std::vector<uint32_t>& before, const cell_set& redrawn,
                                     const std::vector<uint32_t>& expected) {
    const frame_slot* slot = newest_frame();
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(before.size(), static_cast<size_t>(slot->width) * slot->height);
    const font_shape& f = shape_of(static_cast<int32_t>(page()->font_id));
    cell_set seen;
    for (int32_t r = 0; r < slot->height / f.cell_height; ++r) {
      for (int32_t c = 0; c < slot->width / f.cell_width; ++c) {
        const bool listed = redrawn.count({c, r}) != 0;
        int32_t wrong = 0;
        for (int32_t y = r * f.cell_height; y < (r + 1) * f.cell_height; ++y) {
          for (int32_t x = c * f.cell_width; x < (c + 1) * f.cell_width; ++x) {
            const size_t i = static_cast<size_t>(y) * slot->width + x;
            // The marks were set after the copy in before was made, so a kept cell must show the
            // mark in its corner and the older value everywhere else.
            const bool corner = y == r * f.cell_height && x == c * f.cell_width;
            const uint32_t want = listed ? expected[i] : (corner ? SENTINEL : before[i]);
            if (slot->pixels[i] != want) ++wrong;
          }
        }
        // A lost mark counts as a redraw even if the cell came out in the same colours, so
        // needless drawing is caught as well.
        if (slot->pixels[static_cast<size_t>(r * f.cell_height) * slot->width + c * f.cell_width] != SENTINEL)
          seen.insert({c, r});
        EXPECT_EQ(wrong, 0) << "cell " << c << "," << r << (listed ? " (redrawn)" : " (kept)");
      }
    }
    EXPECT_EQ(seen, redrawn);
  }

  // A test that provokes an alert sets this to the number of boxes it causes; TearDown compares.
  size_t expected_boxes = 0;

 private:
};

TEST_F(FrameBuilderTest, FreshPageIsTheFontAndPaletteExactly) {
  build_software_frame();
  const frame_slot* slot = newest_frame();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->state.load(), FRAME_READY);
  EXPECT_EQ(slot->width, 640);
  EXPECT_EQ(slot->height, 400);
  // Capacity counts bytes, four for each pixel, while width and height count pixels.
  EXPECT_GE(slot->capacity, 640 * 400 * 4);
  EXPECT_EQ(frame_pixel_width.load(), 640);
  EXPECT_EQ(frame_pixel_height.load(), 400);
  // Orders start at 1, so a last_finished_order of 0 means that no pass has finished yet.
  EXPECT_EQ(slot->frame_order, 1);
  EXPECT_EQ(last_finished_order.load(), 1);
  EXPECT_EQ(next_frame_order.load(), 2);
  EXPECT_EQ(previous_cells_valid.load(), 1);
  EXPECT_EQ(finished_count(), 1);
  EXPECT_TRUE(frame_matches(slot, reference_of_page({})));
  // Blanks in colour 7 on 0: every pixel is the palette's opaque black.
  EXPECT_EQ(slot->pixels[0], 0xFF000000u);
  EXPECT_EQ(slot->pixels[640 * 400 - 1], 0xFF000000u);
}

TEST_F(FrameBuilderTest, EveryCharacterAndAttributeIsDrawnExactly) {
  fill_pattern();
  build_software_frame();
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));
  // Attribute 0x1F: white on blue, as bytes B, G, R, A in memory.
  set_cell(0, 0, 0xDB, 0x1F);
  set_cell(1, 0, ' ', 0x1F);
  build_software_frame();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(newest_frame()->pixels);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  // Byte 32 is pixel 8, the first of the second cell. A blank shows only its background, colour 1,
  // which is 0xFF0000AA and lies in memory as AA, 00, 00, FF.
  EXPECT_EQ(std::vector<uint8_t>(bytes + 32, bytes + 36), (std::vector<uint8_t>{0xAA, 0x00, 0x00, 0xFF}));
}

struct font_case {
  int32_t font;
  int32_t frame_width;
  int32_t frame_height;
};

TEST_F(FrameBuilderTest, BuiltInFontsSetTheFrameSizeAndGlyphs) {
  const font_case cases[] = {
      {8, 640, 200}, {9, 1280, 200}, {14, 640, 350}, {15, 1280, 350}, {16, 640, 400}, {17, 1280, 400},
  };
  fill_pattern();
  for (const font_case& c : cases) {
    page()->font_id = static_cast<uint32_t>(c.font);
    previous_cells_valid = 0;  // as a font statement does
    build_software_frame();
    const frame_slot* slot = newest_frame();
    ASSERT_NE(slot, nullptr);
    // The frame is the page's 80 x 25 cells times the cell size: font 15 gives 80 * 16 = 1280 by
    // 25 * 14 = 350.
    EXPECT_EQ(slot->width, c.frame_width) << "font " << c.font;
    EXPECT_EQ(slot->height, c.frame_height) << "font " << c.font;
    EXPECT_EQ(frame_pixel_width.load(), c.frame_width);
    EXPECT_EQ(frame_pixel_height.load(), c.frame_height);
    EXPECT_TRUE(frame_matches(slot, reference_of_page({}))) << "font " << c.font;
  }
}

TEST_F(FrameBuilderTest, PrintingOneCharacterRedrawsItsCellAndTheCursorCells) {
  page()->cursor_visible = 1;
  // The cursor is drawn only in phase 1, so the phase is set before the first frame and then left
  // alone; a flip would redraw cells for another reason.
  blink_counter = PHASE_ONE;
  build_software_frame();
  const expected_view first{1, 0, 0, rows_between(14, 14)};
  ASSERT_TRUE(frame_matches(newest_frame(), reference_of_page(first)));
  const std::vector<uint32_t> before = pixels_of(newest_frame());
  mark_cells();

  // The descriptor points at a literal and is marked constant, and it only has to live until
  // print_string returns.
  string_descriptor text{};
  text.data = reinterpret_cast<uint8_t*>(const_cast<char*>("A"));
  text.length = 1;
  text.constant = 1;
  print_string(&text, 0);
  ASSERT_EQ(page()->cursor_column, 2);
  build_software_frame();

  EXPECT_EQ(finished_count(), 2);
  const expected_view second{1, 1, 0, rows_between(14, 14)};
  // Cell (0, 0) has a new character and has lost the cursor, and (1, 0) has gained it. The other
  // 1998 cells must come over from the earlier frame with their marks.
  expect_redrawn_exactly(before, {{0, 0}, {1, 0}}, reference_of_page(second));
}

TEST_F(FrameBuilderTest, ChangedCellAndBothCursorCellsAreRedrawnWhereverTheyAre) {
  page()->cursor_visible = 1;
  blink_counter = PHASE_ONE;
  // The page counts the cursor from 1 and the cell sets count from 0: column 6, row 4 is cell (5,
  // 3), and column 11, row 8 below is cell (10, 7).
  page()->cursor_column = 6;
  page()->cursor_row = 4;
  build_software_frame();
  const std::vector<uint32_t> before = pixels_of(newest_frame());
  mark_cells();
  page()->cursor_column = 11;
  page()->cursor_row = 8;
  // Far from both cursor places, so the pass has to treat three separate cells, not one stretch.
  set_cell(20, 10, 'Q', 0x2E);
  build_software_frame();
  expect_redrawn_exactly(before, {{5, 3}, {10, 7}, {20, 10}}, reference_of_page({1, 10, 7, rows_between(14, 14)}));
}

// The redraw follows the cursor's position and not its visibility. The pixels come out the same as
// before, so only the lost marks in the old and the new cell show that it happened.
TEST_F(FrameBuilderTest, HiddenCursorCellsAreStillRedrawnWhenTheCursorMoves) {
  build_software_frame();
  const std::vector<uint32_t> before = pixels_of(newest_frame());
  mark_cells();
  page()->cursor_column = 40;
  page()->cursor_row = 13;
  build_software_frame();
  expect_redrawn_exactly(before, {{0, 0}, {39, 12}}, reference_of_page({}));
}

TEST_F(FrameBuilderTest, UnchangedPageGivesNoFrameButAdvancesTheFinishedOrder) {
  fill_pattern();
  build_software_frame();
  const frame_slot* first = newest_frame();
  ASSERT_NE(first, nullptr);
  const std::vector<uint32_t> pixels = pixels_of(first);
  // Set to see when it is cleared: passes that produce no frame must leave the request standing
  // for the next one that does.
  full_redraw_request = 1;
  // Counter values 1 to 7 keep phase 0.
  for (uint32_t counter = 1; counter < 8; ++counter) {
    blink_counter = counter;
    build_software_frame();
    // A pass uses up an order number even if it finds nothing to draw. After counter 7 the last
    // finished order is 8 and the next is 9, while the only frame in the pool still has order 1.
    EXPECT_EQ(last_finished_order.load(), 1 + counter);
    EXPECT_EQ(next_frame_order.load(), 2 + counter);
    EXPECT_EQ(finished_count(), 1);
    EXPECT_EQ(newest_frame(), first);
    EXPECT_EQ(first->frame_order, 1);
  }
  EXPECT_EQ(pixels_of(first), pixels);
  EXPECT_EQ(full_redraw_request.load(), 1);  // no frame was finished
  // A phase change makes a frame even with nothing blinking.
  blink_counter = PHASE_ONE;
  build_software_frame();
  EXPECT_EQ(finished_count(), 2);
  EXPECT_EQ(newest_frame()->frame_order, last_finished_order.load());
  EXPECT_EQ(full_redraw_request.load(), 0);
}

// Each frame carries program_holds as its pass began. The first pass inside
// a hold makes a frame even of an unchanged page, so that the paused
// presenter has a frame built while the page stood still; later passes of
// the same hold make none.
TEST_F(FrameBuilderTest, FirstPassInsideAHoldMakesAStampedFrameOfTheUnchangedPage) {
  fill_pattern();
  // An even count means that the program is running, an odd one that it is being held.
  program_holds = 2;
  build_software_frame();
  ASSERT_EQ(finished_count(), 1);
  EXPECT_EQ(newest_frame()->hold_stamp, 2u);
  const std::vector<uint32_t> page_pixels = pixels_of(newest_frame());
  struct pass_case {
    uint32_t holds;
    bool new_frame;
  };
  // After the frame stamped 2, the first pass at 3 makes a frame and the two after it do not.
  // Going to 4 ends the hold and makes none. 5 and 7 are new holds, and 7 counts as new although
  // no pass ran at 6 between them.
  const pass_case passes[] = {{2, false}, {3, true}, {3, false}, {3, false}, {4, false}, {5, true}, {7, true}};
  for (const pass_case& c : passes) {
    const int64_t order_before = newest_frame()->frame_order;
    program_holds = c.holds;
    build_software_frame();
    const frame_slot* newest = newest_frame();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->frame_order != order_before, c.new_frame) << "holds " << c.holds;
    if (c.new_frame) {
      EXPECT_EQ(newest->hold_stamp, c.holds);
    }
    // The page is not touched in between, so a frame made for a hold must repeat the same pixels.
    EXPECT_EQ(pixels_of(newest), page_pixels) << "holds " << c.holds;
  }
  program_holds = 0;
}

TEST_F(FrameBuilderTest, BlinkPhaseFlipRedrawsBlinkingCellsOnly) {
  fill_pattern();
  const cell_set blinking = {{0, 0}, {17, 3}, {79, 24}, {40, 12}};
  const uint8_t attributes[] = {0x9E, 0xC1, 0xFF, 0x87};
  int32_t k = 0;
  // The set is walked in sorted order, not as written: (0, 0) gets 0x9E, (17, 3) gets 0xC1, (40,
  // 12) gets 0xFF and (79, 24) gets 0x87. All four have the blink bit.
  for (const auto& cell : blinking) set_cell(cell.first, cell.second, 'X', attributes[k++]);
  build_software_frame();
  ASSERT_TRUE(frame_matches(newest_frame(), reference_of_page({0})));

  std::vector<uint32_t> before = pixels_of(newest_frame());
  mark_cells();
  blink_counter = PHASE_ONE;
  build_software_frame();
  expect_redrawn_exactly(before, blinking, reference_of_page({1}));
  // In phase 1 a blinking cell is nothing but its background colour.
  const frame_slot* slot = newest_frame();
  // Cell (0, 0) has attribute 0x9E, so its background is (0x9E >> 4) & 7 = 1.
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 1; x < 8; ++x) EXPECT_EQ(slot->pixels[y * 640 + x], palette_256[1]);
  }

  before = pixels_of(newest_frame());
  mark_cells();
  blink_counter = PHASE_ZERO;
  build_software_frame();
  expect_redrawn_exactly(before, blinking, reference_of_page({0}));
}

struct cursor_case {
  int32_t font;
  uint8_t start_line;
  uint8_t end_line;
  uint8_t attribute;
  int32_t first_row;  // rows the cursor fills
  int32_t last_row;
};

TEST_F(FrameBuilderTest, CursorIsDrawnInTheCellsForegroundColourInPhaseOne) {
  const cursor_case cases[] = {
      {16, 4, 4, 0x07, 14, 14},  // the page default: one line on row 14
      {16, 0, 0, 0x1E, 0, 0},
      {16, 5, 2, 0x07, 2, 15},
      {16, 3, 7, 0x4A, 8, 15},   // the bottom half
      {16, 4, 4, 0x9C, 14, 14},  // a hidden blinking character keeps its cursor
      {17, 3, 7, 0x07, 8, 15},   // across the whole double-width cell
      {14, 4, 4, 0x07, 13, 13},
      {8, 0, 3, 0x70, 0, 3},
  };
  for (const cursor_case& c : cases) {
    page()->font_id = static_cast<uint32_t>(c.font);
    // Font and cursor lines differ from case to case, so each one begins with a drawing from
    // scratch.
    previous_cells_valid = 0;
    page()->cursor_visible = 1;
    page()->cursor_start_line = c.start_line;
    page()->cursor_end_line = c.end_line;
    // Column 3, row 2 on the page is cell (2, 1), the one that receives the character below.
    page()->cursor_column = 3;
    page()->cursor_row = 2;
    set_cell(2, 1, 'g', c.attribute);
    blink_counter = PHASE_ONE;
    build_software_frame();
    EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({1, 2, 1, rows_between(c.first_row, c.last_row)})))
        << "font " << c.font << " S=" << int{c.start_line} << " E=" << int{c.end_line};
    // Phase 0: the cursor cell is redrawn without the cursor.
    blink_counter = PHASE_ZERO;
    build_software_frame();
    EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({0})))
        << "font " << c.font << " S=" << int{c.start_line} << " E=" << int{c.end_line};
  }
}

struct cursor_look_case {
  const char* what;
  uint8_t visible_before, start_before, end_before;
  uint8_t visible_after, start_after, end_after;
  uint32_t rows_after;  // the cursor's rows once changed
};

// In one cell and one phase, a cursor turned on or off or reshaped shows in
// the very next frame, in its cell alone.
TEST_F(FrameBuilderTest, CursorShownHiddenOrReshapedInPlaceIsRedrawnAtOnce) {
  const cursor_look_case cases[] = {
      {"turned on", 0, 4, 4, 1, 4, 4, rows_between(14, 14)},
      {"turned off", 1, 4, 4, 0, 4, 4, 0},
      {"line to block", 1, 4, 4, 1, 0, 15, rows_between(0, 15)},
      {"start line only", 1, 0, 15, 1, 2, 15, rows_between(2, 15)},
      {"end line only", 1, 0, 2, 1, 0, 3, rows_between(0, 3)},
  };
  for (const cursor_look_case& c : cases) {
    SCOPED_TRACE(c.what);
    page()->cursor_column = 9;
    page()->cursor_row = 6;
    page()->cursor_visible = c.visible_before;
    page()->cursor_start_line = c.start_before;
    page()->cursor_end_line = c.end_before;
    previous_cells_valid = 0;
    blink_counter = PHASE_ONE;
    build_software_frame();
    const std::vector<uint32_t> before = pixels_of(newest_frame());
    mark_cells();
    page()->cursor_visible = c.visible_after;
    page()->cursor_start_line = c.start_after;
    page()->cursor_end_line = c.end_after;
    // Cells, phase and cursor position are as in the frame before, so the pass can notice the
    // change only by comparing the cursor's visibility and lines with those it last drew.
    build_software_frame();
    expect_redrawn_exactly(before, {{8, 5}}, reference_of_page({1, 8, 5, c.rows_after}));
  }
}

struct pending_case {
  uint8_t pending_newline;
  int16_t column;  // 1-based, as on the page
  int16_t row;
  int32_t shown_column;  // 0-based cell that shows the cursor
  int32_t shown_row;
};

// Value 2 moves the shown cursor without changing the position kept on the page: column 80, row 24
// appears in cell (0, 24), the start of the last row. Value 1 leaves it in place, and so does 2 on
// row 25, which has no row below.
TEST_F(FrameBuilderTest, PendingNewlineTwoShowsTheCursorAtTheStartOfTheNextRow) {
  const pending_case cases[] = {
      {0, 5, 3, 4, 2},
      {1, 80, 3, 79, 2},
      {2, 5, 3, 0, 3},
      {2, 80, 24, 0, 24},
      {2, 7, 25, 6, 24},  // the last row: the cursor stays where it is
  };
  page()->cursor_visible = 1;
  blink_counter = PHASE_ONE;
  for (const pending_case& c : cases) {
    page()->pending_newline = c.pending_newline;
    page()->cursor_column = c.column;
    page()->cursor_row = c.row;
    // The cases follow each other without a fresh start, so a cursor left behind in the previous
    // case's cell would show up as wrong pixels.
    build_software_frame();
    EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({1, c.shown_column, c.shown_row, rows_between(14, 14)})))
        << "pending " << int{c.pending_newline} << " at " << c.column << "," << c.row;
  }
}

TEST_F(FrameBuilderTest, PaletteChangeRedrawsEveryCellInTheNewColours) {
  fill_pattern();
  build_software_frame();
  const std::vector<uint32_t> before = pixels_of(newest_frame());
  mark_cells();
  // Colour 7 is used by only some of the cells, but the builder does not sort them out: all 2000
  // are expected to lose their marks.
  page()->palette[7] = 0xFF123456u;
  build_software_frame();
  cell_set all;
  for (int32_t r = 0; r < 25; ++r) {
    for (int32_t c = 0; c < 80; ++c) all.insert({c, r});
  }
  expected_view view;
  // The page no longer has the built-in colours, so the reference has to read the page's own
  // palette.
  view.palette = page()->palette;
  expect_redrawn_exactly(before, all, reference_of_page(view));
  EXPECT_EQ(palette_copy[7], 0xFF123456u);
}

TEST_F(FrameBuilderTest, SwitchingBetween80And40ColumnsRedrawsAtTheNewSize) {
  const int32_t narrow = image_create(40, 25, 0);
  ASSERT_NE(narrow, 0);
  const int32_t wide = visible_page.image;
  fill_pattern();
  build_software_frame();

  page_reference_set(&visible_page, -1, narrow);
  // Fills the narrow page, since page() now leads to it.
  fill_pattern();
  build_software_frame();
  EXPECT_EQ(newest_frame()->width, 320);
  EXPECT_EQ(newest_frame()->height, 400);
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));

  // 40 cells of 16 pixels make 640 x 400 again, the size of the wide page in font 16. That sets up
  // the switch below, where the frame size alone no longer tells the two pages apart.
  set_page_font(17, narrow);
  previous_cells_valid = 0;
  build_software_frame();
  EXPECT_EQ(newest_frame()->width, 640);
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));

  // Same frame size, another cell count: still drawn from scratch (a kept
  // cell would show its mark).
  mark_cells();
  page_reference_set(&visible_page, 0, wide);
  build_software_frame();
  // The remembered cells must grow with the page, from 40 * 25 * 2 = 2000 bytes to 4000.
  EXPECT_EQ(previous_cells_size, 80 * 25 * 2);
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));
}

TEST_F(FrameBuilderTest, DisplayLockIsGrantedAndNothingIsBuiltWhileItIsHeld) {
  // The lock is a handshake: the program asks, a pass grants it and then builds nothing. Later
  // passes leave it granted until the holder stores IDLE.
  display_lock_state = DISPLAY_LOCK_REQUESTED;
  build_software_frame();
  EXPECT_EQ(display_lock_state.load(), DISPLAY_LOCK_GRANTED);
  build_software_frame();
  EXPECT_EQ(display_lock_state.load(), DISPLAY_LOCK_GRANTED);
  // A pass stopped by the lock takes no order number, unlike a pass that finds an unchanged page.
  EXPECT_EQ(next_frame_order.load(), 1);
  EXPECT_EQ(last_finished_order.load(), 0);
  EXPECT_EQ(finished_count(), 0);
  display_lock_state = DISPLAY_LOCK_IDLE;
  build_software_frame();
  EXPECT_EQ(finished_count(), 1);
  EXPECT_EQ(last_finished_order.load(), 1);
}

constexpr int HELD_PASSES = 5;

TEST_F(FrameBuilderTest, ProgramThreadHoldsTheLockAgainstARunningBuilder) {
  // The thread below plays the part of the main loop, so the loop is marked as started before the
  // lock is asked for.
  main_loop_started = 1;
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread builder([&] {
    while (!stop.load()) {
      build_software_frame();
      passes.fetch_add(1);
      sleep_ms(1);
    }
  });
  const int32_t taken = display_lock_take();
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(display_lock_state.load(), DISPLAY_LOCK_GRANTED);
  // Read only once the lock is granted; before that the builder could still finish a frame and
  // move the number.
  const int64_t held_at = last_finished_order.load();
  // Passes made while the lock is held finish no frame.
  const int passes_before = passes.load();
  // Waiting for further passes proves that the builder kept running and was held off by the lock,
  // not by a slow start.
  EXPECT_TRUE(wait_until([&] { return passes.load() >= passes_before + HELD_PASSES; }));
  EXPECT_EQ(last_finished_order.load(), held_at);
  // Giving back needs the value that taking returned.
  display_lock_give(taken);
  // The time limit turns a builder that never resumes into a failed check below instead of a test
  // that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (last_finished_order.load() == held_at && std::chrono::steady_clock::now() < deadline) sleep_ms(1);
  stop = true;
  builder.join();
  EXPECT_GT(last_finished_order.load(), held_at);
  EXPECT_EQ(display_lock_state.load(), DISPLAY_LOCK_IDLE);
}

TEST_F(FrameBuilderTest, OneFrameRequestIsAnsweredByExactlyOnePass) {
  autodisplay = AUTODISPLAY_ONE_FRAME;
  build_software_frame();
  EXPECT_EQ(autodisplay.load(), 0);
  EXPECT_EQ(finished_count(), 1);
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));
  // Answered even while the display lock keeps the builder from building.
  display_lock_state = DISPLAY_LOCK_GRANTED;
  autodisplay = AUTODISPLAY_ONE_FRAME;
  build_software_frame();
  // The request is answered without a new frame, so a request made while the lock is held does not
  // stay open.
  EXPECT_EQ(autodisplay.load(), 0);
  display_lock_state = DISPLAY_LOCK_IDLE;
  // Manual display stays manual.
  build_software_frame();
  EXPECT_EQ(autodisplay.load(), 0);
}

TEST_F(FrameBuilderTest, HiddenScreenBuildsNothingButAnswersAOneFrameRequest) {
  screen_hidden = 1;
  autodisplay = AUTODISPLAY_ONE_FRAME;
  build_software_frame();
  EXPECT_EQ(autodisplay.load(), 0);
  // A hidden screen ends the pass before an order number is taken, so both counters keep their
  // starting values.
  EXPECT_EQ(next_frame_order.load(), 1);
  EXPECT_EQ(last_finished_order.load(), 0);
  EXPECT_EQ(finished_count(), 0);
}

TEST_F(FrameBuilderTest, NoAvailableSlotAlertsAndEndsThePass) {
  for (frame_slot& slot : frame_pool) {
    // Shown slots belong to the presenter and may not be reused, so with all of them shown the
    // builder has nowhere to draw.
    slot.state = FRAME_SHOWN;
    slot.frame_order = 1;
  }
  autodisplay = AUTODISPLAY_ONE_FRAME;
  build_software_frame();
  // Set before the assertion, so that TearDown accepts the alert even if the test stops early.
  expected_boxes = 1;
  ASSERT_EQ(recorded_boxes().size(), 1u);
  EXPECT_EQ(recorded_boxes()[0].text, NO_SLOT_ALERT);
  EXPECT_EQ(recorded_boxes()[0].caption, "Alert");
  EXPECT_EQ(recorded_boxes()[0].style, MB_OK);
  EXPECT_EQ(autodisplay.load(), AUTODISPLAY_ONE_FRAME);  // left for the next pass
  EXPECT_EQ(last_finished_order.load(), 0);
  EXPECT_EQ(next_frame_order.load(), 1);
}

TEST_F(FrameBuilderTest, MissingPreviousFrameAlertsAndRedrawsTheWholePage) {
  fill_pattern();
  build_software_frame();
  frame_pool_reset();  // the finished frame is gone; previous_cells still valid
  set_cell(3, 3, 'Z', 0x1E);
  build_software_frame();
  expected_boxes = 1;
  ASSERT_EQ(recorded_boxes().size(), 1u);
  EXPECT_EQ(recorded_boxes()[0].text, NO_SOURCE_ALERT);
  EXPECT_EQ(recorded_boxes()[0].caption, "Alert");
  // The kept cells have no frame to be copied from, so a full match shows that the whole page was
  // drawn and not just the edited cell (3, 3).
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));
}

TEST_F(FrameBuilderTest, LayerZeroSkipsIncrementalPassesButNotAFirstDrawing) {
  build_software_frame();
  software_screen_layer = 0;
  set_cell(0, 0, 'A', 0x07);
  build_software_frame();
  EXPECT_EQ(finished_count(), 1);
  // The skipped pass still counts as finished, although the edit to cell (0, 0) is not on any
  // frame yet.
  EXPECT_EQ(last_finished_order.load(), 2);
  previous_cells_valid = 0;
  build_software_frame();
  EXPECT_EQ(finished_count(), 2);
  // The full drawing includes the letter that the skipped pass left out.
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));
}

TEST_F(FrameBuilderTest, NoPageOrAPixelPageGivesTheSlotUp) {
  image_record* text_page = page();
  // Image 0 leaves the reference without a page.
  page_reference_set(&visible_page, 0, 0);
  build_software_frame();
  EXPECT_EQ(last_finished_order.load(), 1);
  EXPECT_EQ(finished_count(), 0);
  page_reference_set(&visible_page, 0, page_table[0]);
  ASSERT_EQ(page(), text_page);
  text_page->screen_mode = 13;
  build_software_frame();
  EXPECT_EQ(last_finished_order.load(), 2);
  EXPECT_EQ(finished_count(), 0);
  // The slot taken for the pass has to go back to free. If it stayed marked as being built, each
  // such pass would use up one more slot of the pool.
  for (const frame_slot& slot : frame_pool) EXPECT_EQ(slot.state.load(), FRAME_FREE);
  text_page->screen_mode = 0;
}

// A layout with the same cell count and frame size (40 x 50 in font 9 after
// 80 x 25 in font 16) shows every cell somewhere else: the whole page is
// drawn afresh, even with the cells and previous_cells still alike.
TEST_F(FrameBuilderTest, SameSizeLayoutChangeRedrawsTheWholePage) {
  fill_pattern();
  build_software_frame();
  // Leaves further frames of the wide layout behind, each with one more edited cell, so that a
  // kept cell taken from any of them would show.
  for (int32_t k = 0; k < 4; ++k) {
    set_cell(k * 7, k, static_cast<uint8_t>('a' + k), 0x1E);
    build_software_frame();
  }
  const int32_t wide = visible_page.image;
  image_record* wide_page = page();
  const int32_t tall = image_create(40, 50, 0);
  ASSERT_NE(tall, 0);
  // 40 * 16 by 50 * 8 is again 640 x 400, and 40 * 50 is again 2000 cells, so neither size gives
  // the change away.
  set_page_font(9, tall);
  image_record* tall_page = image_lookup(tall);
  std::memcpy(tall_page->cells, wide_page->cells, 80 * 25 * 2);
  const int32_t changed[] = {5, 1234};
  // Only two cells differ from the remembered ones. A pass that trusted the comparison would
  // redraw these two and keep the rest in the wrong places: cell 100 is column 20 of row 1 on the
  // wide page but column 20 of row 2 on the tall one.
  for (int32_t i : changed) tall_page->cells[i * 2] = 0x01;

  page_reference_set(&visible_page, -1, tall);
  build_software_frame();
  // The cells must still count as valid here, or the full drawing would prove nothing about the
  // layout check.
  ASSERT_EQ(previous_cells_valid.load(), 1);
  ASSERT_EQ(newest_frame()->width, 640);
  ASSERT_EQ(newest_frame()->height, 400);
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));

  // Back to the first layout with the very cells just drawn: nothing in
  // previous_cells differs, yet every cell moves (a kept cell shows its mark).
  mark_cells();
  std::memcpy(wide_page->cells, tall_page->cells, 80 * 25 * 2);
  page_reference_set(&visible_page, 0, wide);
  build_software_frame();
  EXPECT_TRUE(frame_matches(newest_frame(), reference_of_page({})));
}

// Random edits, cursor moves, phase changes, palette changes and presenter
// selections: the newest frame always equals a full drawing of the page.
TEST_F(FrameBuilderTest, IncrementalFramesStayExactOverManyPasses) {
  // The fixed seed repeats the same steps on each run, so a reported step can be reached again.
  // Adding or moving a call to random() changes everything after it.
  std::mt19937 random(12345);
  fill_pattern();
  page()->cursor_visible = 1;
  struct shape {
    uint8_t start, end;
    uint32_t rows;
  };
  const shape shapes[] = {{4, 4, rows_between(14, 14)}, {0, 0, rows_between(0, 0)}, {3, 7, rows_between(8, 15)}};
  uint32_t cursor_rows = shapes[0].rows;
  int32_t presented = 0;
  for (int32_t step = 0; step < 300; ++step) {
    const int32_t edits = static_cast<int32_t>(random() % 4);
    for (int32_t e = 0; e < edits; ++e) {
      set_cell(static_cast<int32_t>(random() % 80), static_cast<int32_t>(random() % 25),
               static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
    }
    if (random() % 4 == 0) {  // shape and visibility only change with a move
      const shape& s = shapes[random() % 3];
      page()->cursor_start_line = s.start;
      page()->cursor_end_line = s.end;
      page()->cursor_visible = static_cast<uint8_t>(random() % 2);
      cursor_rows = page()->cursor_visible ? s.rows : 0;
      // Column and row together repeat only after 400 steps, the least common multiple of 80 and
      // 25. With 300 steps the cursor therefore never returns to a cell set here before.
      page()->cursor_column = static_cast<int16_t>(1 + step % 80);
      page()->cursor_row = static_cast<int16_t>(1 + step % 25);
    }
    if (step % 37 == 36) page()->palette[random() % 16] = 0xFF000000u | (random() & 0xFFFFFFu);
    // Adds at most 5, less than the 8 counts of a phase, so no phase is jumped over and passes
    // with and without a flip are mixed.
    blink_counter += random() % 6;
    build_software_frame();
    // The selection runs on about half the steps because && checks the random number first. It
    // marks a slot as shown, so the builder has to find its next slot and its source frame around
    // it.
    if (random() % 2 == 0 && select_frame_for_presentation().newest >= 0) ++presented;
    const int32_t phase = (blink_counter.load() >> 3) & 1;
    // Page positions become 0-based, and the rows are dropped in phase 0, when the cursor is not
    // drawn.
    expected_view view{phase, page()->cursor_column - 1, page()->cursor_row - 1, phase == 1 ? cursor_rows : 0};
    view.palette = page()->palette;
    ASSERT_TRUE(frame_matches(newest_frame(), reference_of_page(view))) << "step " << step;
  }
  EXPECT_GT(presented, 100);
}

// The builder and the presenter on two threads: the presenter's frame is
// never one being built, and is always a whole frame of some earlier page.
TEST_F(FrameBuilderTest, BuilderAndPresenterOnTwoThreadsNeverShareASlot) {
  constexpr int32_t RING = 64;
  struct snapshot {
    int64_t order = 0;
    std::vector<uint8_t> cells;
  };
  // The builder files the cells of each pass under its order modulo 64, and the checker looks them
  // up by the order of the frame it was given.
  std::vector<snapshot> ring(RING);
  std::mutex ring_mutex;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> passes{0};
  const int32_t cell_bytes = 80 * 25 * 2;

  std::thread builder([&] {
    std::mt19937 random(777);
    while (!stop.load()) {
      if (random() % 8 == 0) {
        // Blocks in a single colour over the whole page make a frame mixed from two passes easy to
        // detect. The attribute stays below 128 because the reference is drawn without blinking.
        const uint8_t attribute = static_cast<uint8_t>(random() % 128);
        for (int32_t i = 0; i < 80 * 25; ++i) set_cell(i % 80, i / 80, 0xDB, attribute);
      } else {
        for (int32_t e = 0; e < 3; ++e)
          set_cell(static_cast<int32_t>(random() % 80), static_cast<int32_t>(random() % 25),
                   static_cast<uint8_t>(random()), static_cast<uint8_t>(random() % 128));
      }
      // Only this thread builds, so the number read here is the one the coming pass will take.
      const int64_t order = next_frame_order.load();
      {
        std::lock_guard<std::mutex> lock(ring_mutex);
        snapshot& s = ring[order % RING];
        s.order = order;
        // The copy has to be filed before the pass runs, since the other thread may select the
        // frame the moment it is finished.
        s.cells.assign(page()->cells, page()->cells + cell_bytes);
      }
      build_software_frame();
      passes.fetch_add(1);
    }
  });

  int32_t checked = 0;
  int32_t wrong_frames = 0;
  int32_t bad_states = 0;
  // About half a second, longer if checking is slow (sanitizer builds).
  const auto start = std::chrono::steady_clock::now();
  const auto running = [&] {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Goes on for half a second and until 50 frames are checked, but never beyond 20 seconds, so a
    // stalled builder cannot hang the test.
    return (elapsed < std::chrono::milliseconds(500) || checked < 50) && elapsed < std::chrono::seconds(20);
  };
  while (running()) {
    const presented_frame p = select_frame_for_presentation();
    // The lock keeps the slots from changing hands during the count; without it the loop could see
    // one slot before a change and another after it.
    pthread_mutex_lock(&frame_pool_lock);
    int32_t building = 0;
    int32_t shown = 0;
    for (const frame_slot& slot : frame_pool) {
      building += slot.state.load() == FRAME_BUILDING;
      shown += slot.state.load() == FRAME_SHOWN;
    }
    pthread_mutex_unlock(&frame_pool_lock);
    // One builder and one presenter can each hold a single slot, so a second one in either state
    // means that a slot was not given back.
    if (building > 1 || shown > 1) ++bad_states;
    if (p.newest < 0) continue;
    const frame_slot& slot = frame_pool[p.newest];
    if (slot.state.load() != FRAME_SHOWN) ++bad_states;
    std::vector<uint8_t> cells;
    {
      std::lock_guard<std::mutex> lock(ring_mutex);
      const snapshot& s = ring[slot.frame_order % RING];
      // An entry is reused every 64 orders: order 70 and order 134 both use entry 6. The stored
      // order tells whether the cells still belong to this frame.
      if (s.order == slot.frame_order) cells = s.cells;
    }
    if (cells.empty()) continue;  // the builder has lapped the ring since
    const std::vector<uint32_t> expected = reference_frame(cells.data(), 80, 25, 16, {});
    // The pixels are read without the lock. This relies on the rule under test, that a shown slot
    // is left alone until this thread selects again.
    if (!frame_matches(&slot, expected)) ++wrong_frames;
    if (slot.state.load() != FRAME_SHOWN) ++bad_states;  // still ours after reading it
    ++checked;
  }
  stop = true;
  // Joined before the final checks, so the builder no longer touches the locals it captured by
  // reference.
  builder.join();
  EXPECT_EQ(bad_states, 0);
  EXPECT_EQ(wrong_frames, 0);
  EXPECT_GE(checked, 50);
  EXPECT_GT(passes.load(), checked);
}

}  // namespace
