// The 640 x 400 picture that the 80 x 25 page must show, drawn here from the
// glyph table and palette alone, independently of the frame builder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_session.h"

struct expected_cursor {
  int column;  // 1-based
  int row;
  bool shown;
};

// rows[i] is the text of row i + 1 in light grey on black.
screenshot expected_screen(const std::vector<std::string>& rows, expected_cursor cursor);

// The picture as a window of width x height shows it: the frame 1:1 at the
// top left, black elsewhere (a window larger than the frame that the program
// may not resize, such as a kiosk's).
screenshot in_corner_of(const screenshot& frame, int width, int height);

// Where the frame lands in a window, in window pixels.
struct placement {
  int x1, y1, width, height;
};
// The picture of a window_width x window_height window that shows the frame
// at `at` with each frame pixel a whole block (nearest sampling at a whole
// scale), black outside it.
screenshot in_blocks(const screenshot& frame, int window_width, int window_height, placement at);
// One 8-bit channel of a 0xRRGGBB pixel (shift 16, 8 or 0).
inline int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Number of pixels that differ (-1: the sizes differ). first_difference says
// how: for two 640 x 400 pages the rows of text that differ, "row 9: ' 1 2 3'
// vs ' 1 2 4'" (a first, b second); for other pictures the first pixel.
int count_differences(const screenshot& a, const screenshot& b, std::string* first_difference);

// Waits up to wait_ms until the window, read where it is (grab_window),
// shows one of the two pictures (e.g. both cursor phases; the same one twice
// for a single picture); `difference` describes the last mismatch.
bool window_shows_picture(x_session& session, Window window, const screenshot& expected_on,
                          const screenshot& expected_off, int wait_ms, std::string* difference);
// Waits up to wait_ms until the window shows the rows with the cursor at
// (column, row) in either blink phase; difference describes the last mismatch.
bool window_shows(x_session& session, Window window, const std::vector<std::string>& rows, int column, int row,
                  int wait_ms, std::string* difference);
