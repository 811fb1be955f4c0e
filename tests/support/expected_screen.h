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
