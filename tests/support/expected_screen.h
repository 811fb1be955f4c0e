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

// Number of pixels that differ; first_difference describes the first one.
int count_differences(const screenshot& a, const screenshot& b, std::string* first_difference);

// Waits up to wait_ms until the window shows the rows with the cursor at
// (column, row) in either blink phase; difference describes the last mismatch.
bool window_shows(x_session& session, Window window, const std::vector<std::string>& rows, int column, int row,
                  int wait_ms, std::string* difference);
