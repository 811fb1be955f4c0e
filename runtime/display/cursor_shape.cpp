// The text cursor's rows within a cell, from the page's start and end lines.
#include "runtime/display/software_frame.h"

namespace {

constexpr int32_t MASK_ROWS = 32;
constexpr int32_t LINE_SMALL_LIMIT = 3;  // start and end lines up to here map 1:1
constexpr int32_t TALL_CELL_HEIGHT = 16;
constexpr int32_t TALL_CELL_BOTTOM_ROW = 14;  // 16-row cells keep the last row clear

// Rows first..last, clipped to the cell.
uint32_t row_range(int32_t first, int32_t last, int32_t cell_height) {
  if (first < 0) first = 0;
  if (last > cell_height - 1) last = cell_height - 1;
  if (last > MASK_ROWS - 1) last = MASK_ROWS - 1;
  uint32_t rows = 0;
  for (int32_t row = first; row <= last; ++row) rows |= 1u << row;
  return rows;
}

// n rows going upwards from the cell's bottom row.
uint32_t bottom_run(int32_t n, int32_t cell_height) {
  const int32_t start = cell_height == TALL_CELL_HEIGHT ? TALL_CELL_BOTTOM_ROW : cell_height - 1;
  return row_range(start - n + 1, start, cell_height);
}

}  // namespace

uint32_t cursor_shape_rows(int32_t start_line, int32_t end_line, int32_t cell_height) {
  const int32_t s = start_line;
  const int32_t e = end_line;
  const int32_t h = cell_height;
  if (e == 0) return s == 0 ? row_range(0, 0, h) : 0;
  if (e < s) return row_range(e, h - 1, h);
  if (s == e) return s <= LINE_SMALL_LIMIT ? row_range(s, s, h) : bottom_run(1, h);
  // From here on s < e.
  if (s >= LINE_SMALL_LIMIT) {
    if (e == s + 1) return bottom_run(2, h);
    if (e == s + 2) return bottom_run(3, h);
    return row_range(h - h / 2, h - 1, h);  // the bottom half, without the 16-row rule
  }
  if (s <= 1) return e <= LINE_SMALL_LIMIT ? row_range(s, e, h) : row_range(s, h - 1, h);
  // s == 2
  if (e == 3) return row_range(2, 3, h);
  if (e == 4) return bottom_run(3, h);
  return row_range(2, h - 1, h);
}
